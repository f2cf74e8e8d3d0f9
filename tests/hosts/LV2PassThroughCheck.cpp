// A minimal LV2 host that checks the plug-in's audio path bit for bit: it loads the bundle's binary, instantiates
// the plug-in with the features it requires (URID map, options with the block sizes, bounded block length),
// connects every port as the port list says, and runs one second of stereo float noise through it in blocks of
// uneven length. lv2apply cannot stand in: it hosts no plug-in with atom ports, and the plug-in always has two. Then
// it saves the instance's state and restores it, and restores a state whose text announces a size that the
// framework's decoder would make room for before anything reads it (all of memory): that one must be refused, and
// leave the state as it was.
//   tesserix_lv2_check <binary.so> <bundle-folder> <uri> <ports>
// <ports>: comma-separated "index:kind[=value]", kind ai/ao (audio in/out), si/so (atom sequence in/out),
// ci/co (control in/out, with its default value).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "Lv2HostFeatures.h"

namespace
{

struct Port
{
   std::uint32_t index;
   std::string kind;
   float value;
};

bool parsePorts(const std::string& text, std::vector<Port>& ports)
{
   std::stringstream stream(text);
   std::string item;
   while (std::getline(stream, item, ','))
   {
      const auto colon = item.find(':');
      if (colon == std::string::npos) return false;
      Port port{static_cast<std::uint32_t>(std::strtoul(item.substr(0, colon).c_str(), nullptr, 10)),
                item.substr(colon + 1), 0.0f};
      const auto equals = port.kind.find('=');
      if (equals != std::string::npos)
      {
         port.value = std::strtof(port.kind.substr(equals + 1).c_str(), nullptr);
         port.kind = port.kind.substr(0, equals);
      }
      ports.push_back(port);
   }
   return !ports.empty();
}

int fail(const char* what)
{
   std::fprintf(stderr, "tesserix_lv2_check: %s\n", what);
   return 1;
}

/** The values of a saved state, by key, as a host keeps them. */
struct SavedValues
{
   struct Value
   {
      std::string bytes;
      std::uint32_t type;
      std::uint32_t flags;
   };
   std::map<std::uint32_t, Value> values;

   static LV2_State_Status store(LV2_State_Handle self, std::uint32_t key, const void* value, std::size_t size,
                                 std::uint32_t type, std::uint32_t flags)
   {
      static_cast<SavedValues*>(self)->values[key] = {std::string(static_cast<const char*>(value), size), type, flags};
      return LV2_STATE_SUCCESS;
   }

   static const void* retrieve(LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                               std::uint32_t* flags)
   {
      const auto& values = static_cast<SavedValues*>(self)->values;
      const auto found = values.find(key);
      if (found == values.end()) return nullptr;
      *size = found->second.bytes.size();
      *type = found->second.type;
      *flags = found->second.flags;
      return found->second.bytes.data();
   }
};

/** Saves, restores the save, and restores a text announcing (size_t) -1 bytes under the same key; empty when the
 *  first restore worked, the second was refused and the state is as saved. */
std::string checkState(const LV2_Descriptor& descriptor, LV2_Handle instance)
{
   const auto* state = static_cast<const LV2_State_Interface*>(descriptor.extension_data(LV2_STATE__interface));
   if (state == nullptr) return "the plug-in has no state interface";
   SavedValues saved, again;
   if (state->save(instance, SavedValues::store, &saved, LV2_STATE_IS_POD, nullptr) != LV2_STATE_SUCCESS ||
       saved.values.size() != 1)
      return "the state was not saved as one value";
   if (state->restore(instance, SavedValues::retrieve, &saved, 0, nullptr) != LV2_STATE_SUCCESS)
      return "the saved state did not restore";
   SavedValues hostile = saved;
   hostile.values.begin()->second.bytes = std::string("-1.AAAA", 8);
   if (state->restore(instance, SavedValues::retrieve, &hostile, 0, nullptr) == LV2_STATE_SUCCESS)
      return "a state text announcing all of memory was restored";
   if (state->save(instance, SavedValues::store, &again, LV2_STATE_IS_POD, nullptr) != LV2_STATE_SUCCESS ||
       again.values.size() != 1 || again.values.begin()->second.bytes != saved.values.begin()->second.bytes)
      return "the state changed after a refused restore";
   return {};
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 5) return fail("usage: tesserix_lv2_check <binary.so> <bundle-folder/> <uri> <ports>");
   std::vector<Port> ports;
   if (!parsePorts(argv[4], ports)) return fail("cannot read the port list");

   void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
   if (library == nullptr) return fail(dlerror());
   const auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
   if (descriptorOf == nullptr) return fail("the binary exports no lv2_descriptor");
   const LV2_Descriptor* descriptor = nullptr;
   for (std::uint32_t i = 0; const LV2_Descriptor* d = descriptorOf(i); ++i)
      if (std::strcmp(d->URI, argv[3]) == 0) descriptor = d;
   if (descriptor == nullptr) return fail("the binary has no plug-in of that URI");

   constexpr int sampleRate = 48000;
   constexpr std::int32_t sequenceBytes = Lv2HostFeatures::sequenceBytes;
   Lv2HostFeatures features;

   LV2_Handle instance = descriptor->instantiate(descriptor, sampleRate, argv[2], features.get());
   if (instance == nullptr) return fail("the plug-in did not instantiate");

   // Stereo noise with full-scale and denormal samples, one second long.
   constexpr int frames = sampleRate;
   std::vector<float> input[2], output[2];
   std::mt19937 random(37);
   std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
   for (int channel = 0; channel < 2; ++channel)
   {
      for (int i = 0; i < frames; ++i) input[channel].push_back(noise(random));
      output[channel].assign(frames, 0.0f);
   }
   input[0][0] = 1.0f;
   input[1][0] = -1.0f;
   input[0][1] = 1e-40f;

   std::vector<float> controls(ports.size());
   std::vector<std::vector<std::uint8_t>> sequences(ports.size());
   const LV2_URID sequenceType = features.map(LV2_ATOM__Sequence);
   const LV2_URID chunkType = features.map(LV2_ATOM__Chunk);
   int audioIns = 0, audioOuts = 0;
   for (std::size_t p = 0; p < ports.size(); ++p)
   {
      const Port& port = ports[p];
      if (port.kind == "ci" || port.kind == "co")
      {
         controls[p] = port.value;
         descriptor->connect_port(instance, port.index, &controls[p]);
      }
      else if (port.kind == "si" || port.kind == "so")
      {
         sequences[p].assign(sequenceBytes, 0);
         descriptor->connect_port(instance, port.index, sequences[p].data());
      }
      else if (port.kind == "ai" && audioIns < 2)
         ++audioIns;
      else if (port.kind == "ao" && audioOuts < 2)
         ++audioOuts;
      else
         return fail("unexpected port kind or more than two audio ports a side");
   }
   if (audioIns != 2 || audioOuts != 2) return fail("the plug-in has not two audio inputs and two outputs");

   if (descriptor->activate != nullptr) descriptor->activate(instance);
   const int blockLengths[] = {512, 37, 1, 256, 500};
   for (int done = 0, b = 0; done < frames; ++b)
   {
      const int length = std::min(blockLengths[b % 5], frames - done);
      int in = 0, out = 0;
      for (std::size_t p = 0; p < ports.size(); ++p)
      {
         const Port& port = ports[p];
         if (port.kind == "ai") descriptor->connect_port(instance, port.index, input[in++].data() + done);
         if (port.kind == "ao") descriptor->connect_port(instance, port.index, output[out++].data() + done);
         if (port.kind == "si")
         {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequences[p].data());
            sequence->atom = {sizeof(LV2_Atom_Sequence_Body), sequenceType};
            sequence->body = {0, 0};
         }
         if (port.kind == "so")
         {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequences[p].data());
            sequence->atom = {static_cast<std::uint32_t>(sequenceBytes - sizeof(LV2_Atom)), chunkType};
         }
      }
      descriptor->run(instance, static_cast<std::uint32_t>(length));
      done += length;
   }
   const std::string stateProblem = checkState(*descriptor, instance);
   if (descriptor->deactivate != nullptr) descriptor->deactivate(instance);
   descriptor->cleanup(instance);
   if (!stateProblem.empty()) return fail(stateProblem.c_str());

   for (int channel = 0; channel < 2; ++channel)
      if (std::memcmp(input[channel].data(), output[channel].data(), frames * sizeof(float)) != 0)
      {
         for (int i = 0; i < frames; ++i)
            if (std::memcmp(&input[channel][i], &output[channel][i], sizeof(float)) != 0)
            {
               std::fprintf(stderr, "tesserix_lv2_check: channel %d frame %d: in %g, out %g\n", channel, i,
                            input[channel][i], output[channel][i]);
               break;
            }
         return 1;
      }
   std::printf("tesserix_lv2_check: %d stereo frames passed through unchanged; its state restores, and a state text "
               "announcing all of memory is refused\n",
               frames);
   return 0;
}
