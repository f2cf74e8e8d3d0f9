// A VST3 host that restores states through the library's component, as hosts do with sessions and presets: through a
// stream that tells its size and one that does not and gives its bytes a few at a time. The component's own chunk
// (the processor's state and the framework's trailer) restores and reads back unchanged, and so does that chunk with
// the trailer's bypass flag set, which only the framework's reading of its trailer restores. Chunks that a corrupt or
// crafted session holds are refused (the call fails) and leave the instance's state as it was: a trailer announcing
// a private size larger than the chunk (by one byte, 2^63, 2^64 - 1), the trailer's size and identifier alone, a
// private tree announcing more children than memory holds, and a chunk far larger than any state, of which no more is
// read than the largest chunk taken and one byte. Each refusal is told in one warning on standard error, which the
// caller counts (scripts/check-plugin; they are fewer than a burst of the plug-in's log rate). Without the component's
// guard the framework reads outside the chunk for some of these (an AddressSanitizer report in the sanitized build).
//   tesserix_vst3_state_check <vst3-binary.so>
// The last line on standard output: "... N hostile chunks refused, ...".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "PluginLibraries.h"
#include "vst3/StateChunkCheck.h"

namespace
{

using plugin_hosts::InterfaceId;
using plugin_hosts::interfaceId;
using plugin_hosts::Result;
using plugin_hosts::resultOk;
using plugin_hosts::UnknownMethods;

constexpr Result noInterface = -1;
constexpr Result resultFalse = 1;
constexpr Result invalidArgument = 2;

constexpr InterfaceId streamId = interfaceId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr InterfaceId sizeableStreamId = interfaceId(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);

bool sameId(const char* id, const InterfaceId& expected)
{
   return std::memcmp(id, expected.data(), expected.size()) == 0;
}

struct StreamMethods
{
   UnknownMethods unknown;
   Result (*read)(void* self, void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead);
   Result (*write)(void* self, const void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten);
   Result (*seek)(void* self, std::int64_t position, std::int32_t mode, std::int64_t* result);
   Result (*tell)(void* self, std::int64_t* position);
};

struct SizeableStreamMethods
{
   UnknownMethods unknown;
   Result (*getStreamSize)(void* self, std::int64_t* size);
   Result (*setStreamSize)(void* self, std::int64_t size);
};

/** How a host's stream gives its bytes. */
enum class Kind
{
   sized,   // tells its size, gives all that is asked
   trickle, // tells no size, gives at most a few bytes a read
};

const char* nameOf(Kind kind)
{
   return kind == Kind::sized ? "a stream that tells its size" : "a stream that tells no size, a few bytes a read";
}

/** The host's stream over bytes in memory, of the host's own making (no class of the plug-in's). */
class HostStream
{
public:
   HostStream(Kind kind, std::string bytes) : bytes(std::move(bytes)), kind(kind) {}
   HostStream(const HostStream&) = delete;
   HostStream& operator=(const HostStream&) = delete;

   /** The stream interface, as the plug-in gets it. */
   void* get() { return &stream; }
   const std::string& getBytes() const { return bytes; }
   /** Bytes the plug-in read, and references it holds, now. */
   std::size_t getBytesGiven() const { return given; }
   std::int32_t getReferencesHeld() const { return references - 1; }

private:
   /** One of its interfaces: a table of methods, and the stream it belongs to. */
   template <typename Methods>
   struct Facet
   {
      const Methods* methods;
      HostStream* owner;
   };

   static HostStream& of(void* self) { return *static_cast<Facet<StreamMethods>*>(self)->owner; }

   static Result queryInterface(void* self, const char* id, void** object)
   {
      HostStream& owner = of(self);
      if (sameId(id, streamId) || sameId(id, plugin_hosts::unknownId))
         *object = &owner.stream;
      else if (owner.kind == Kind::sized && sameId(id, sizeableStreamId))
         *object = &owner.sizeable;
      else
      {
         *object = nullptr;
         return noInterface;
      }
      ++owner.references;
      return resultOk;
   }
   static std::uint32_t addRef(void* self) { return static_cast<std::uint32_t>(++of(self).references); }
   static std::uint32_t release(void* self) { return static_cast<std::uint32_t>(--of(self).references); }

   static Result read(void* self, void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead)
   {
      HostStream& owner = of(self);
      if (numBytes < 0) return invalidArgument;
      std::size_t count = std::min(static_cast<std::size_t>(numBytes), owner.bytes.size() - owner.position);
      if (owner.kind == Kind::trickle) count = std::min<std::size_t>(count, 7);
      std::memcpy(buffer, owner.bytes.data() + owner.position, count);
      owner.position += count;
      owner.given += count;
      if (numBytesRead != nullptr) *numBytesRead = static_cast<std::int32_t>(count);
      return resultOk;
   }

   static Result write(void* self, const void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten)
   {
      HostStream& owner = of(self);
      if (numBytes < 0) return invalidArgument;
      owner.bytes.replace(owner.position, std::min(owner.bytes.size() - owner.position, std::size_t(numBytes)),
                          static_cast<const char*>(buffer), static_cast<std::size_t>(numBytes));
      owner.position += static_cast<std::size_t>(numBytes);
      if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
      return resultOk;
   }

   static Result seek(void* self, std::int64_t position, std::int32_t mode, std::int64_t* result)
   {
      HostStream& owner = of(self);
      const auto size = static_cast<std::int64_t>(owner.bytes.size());
      const std::int64_t base = mode == 1 ? static_cast<std::int64_t>(owner.position) : mode == 2 ? size : 0;
      if (position < -size || position > size || base + position < 0 || base + position > size) return resultFalse;
      owner.position = static_cast<std::size_t>(base + position);
      if (result != nullptr) *result = base + position;
      return resultOk;
   }

   static Result tell(void* self, std::int64_t* position)
   {
      *position = static_cast<std::int64_t>(of(self).position);
      return resultOk;
   }

   /** The sizeable interface's own: its facet names the same stream. */
   struct Sizeable
   {
      static void* stream(void* self) { return &static_cast<Facet<SizeableStreamMethods>*>(self)->owner->stream; }
      static Result queryInterface(void* self, const char* id, void** object)
      {
         return HostStream::queryInterface(stream(self), id, object);
      }
      static std::uint32_t addRef(void* self) { return HostStream::addRef(stream(self)); }
      static std::uint32_t release(void* self) { return HostStream::release(stream(self)); }
      static Result getStreamSize(void* self, std::int64_t* size)
      {
         *size = static_cast<std::int64_t>(of(stream(self)).bytes.size());
         return resultOk;
      }
      static Result setStreamSize(void*, std::int64_t) { return resultFalse; }
   };

   static constexpr StreamMethods streamMethods{{queryInterface, addRef, release}, read, write, seek, tell};
   static constexpr SizeableStreamMethods sizeableMethods{
       {Sizeable::queryInterface, Sizeable::addRef, Sizeable::release},
       Sizeable::getStreamSize,
       Sizeable::setStreamSize};

   Facet<StreamMethods> stream{&streamMethods, this};
   Facet<SizeableStreamMethods> sizeable{&sizeableMethods, this};
   std::string bytes;
   std::size_t position = 0;
   std::size_t given = 0;
   std::int32_t references = 1; // the host's
   const Kind kind;
};

/** The chunk with the trailer's size field replaced. */
std::string withPrivateSize(std::string chunk, std::uint64_t size)
{
   const std::size_t field = chunk.size() - StateChunkCheck::identifierBytes - StateChunkCheck::sizeFieldBytes;
   for (std::size_t i = 0; i < StateChunkCheck::sizeFieldBytes; ++i)
      chunk[field + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
   return chunk;
}

class StateCheck
{
public:
   explicit StateCheck(plugin_hosts::Component* component) : component(component) {}

   bool run(std::string& error)
   {
      std::string own;
      if (!getState(own, error) || !ownChunkHasTrailer(own, error)) return false;
      for (const Kind kind : {Kind::sized, Kind::trickle})
         if (!restores(kind, own, own, error)) return false;
      std::string bypassed;
      if (!withBypass(own, bypassed, error) || !restores(Kind::trickle, bypassed, bypassed, error) ||
          !restores(Kind::sized, own, own, error))
         return false;

      struct Hostile
      {
         const char* what;
         std::string chunk;
         Kind kind;
      };
      const std::size_t privateSizeThatFits = own.size() - StateChunkCheck::trailerBytes;
      static constexpr char tooManyChildren[] = "JUCEPrivateData\0\0\x04\xFF\xFF\xFF\x7F"; // no property
      const std::string treeHoldingTooMuch(tooManyChildren, sizeof tooManyChildren - 1);
      const std::string trailerFields =
          withPrivateSize(std::string(StateChunkCheck::sizeFieldBytes, '\0') + StateChunkCheck::identifier, 0);
      const std::vector<Hostile> hostile = {
          {"a private size one byte larger than fits", withPrivateSize(own, privateSizeThatFits + 1), Kind::sized},
          {"a private size of 2^63", withPrivateSize(own, std::uint64_t(1) << 63), Kind::trickle},
          {"a private size of 2^64 - 1", withPrivateSize(own, ~std::uint64_t(0)), Kind::sized},
          {"the trailer's size and identifier alone", trailerFields, Kind::trickle},
          {"a private tree announcing 2^31 - 1 children",
           withPrivateSize(std::string(8, '\0') + treeHoldingTooMuch + trailerFields, treeHoldingTooMuch.size()),
           Kind::sized},
          {"a chunk of 1 MiB", std::string(1 << 20, '\x01') + own, Kind::sized},
      };
      for (const Hostile& h : hostile)
         if (!refuses(h.what, h.kind, h.chunk, own, error)) return false;
      std::printf("the component's own chunk (%zu bytes) restores through both kinds of stream, with its trailer; "
                  "%zu hostile chunks refused, the state kept\n",
                  own.size(), hostile.size());
      return true;
   }

private:
   bool getState(std::string& chunk, std::string& error)
   {
      HostStream stream(Kind::sized, {});
      if (component->methods->getState(component, stream.get()) != resultOk)
      {
         error = "getState failed";
         return false;
      }
      chunk = stream.getBytes();
      return true;
   }

   /** Sets the chunk through a stream of that kind and reads the state back: expected, and every reference to the
    *  stream given back. */
   bool setAndGet(Kind kind, const std::string& chunk, Result& result, std::string& after, std::size_t& given,
                  std::string& error)
   {
      HostStream stream(kind, chunk);
      result = component->methods->setState(component, stream.get());
      given = stream.getBytesGiven();
      if (stream.getReferencesHeld() != 0)
      {
         error = "setState kept " + std::to_string(stream.getReferencesHeld()) + " references to the host's stream";
         return false;
      }
      return getState(after, error);
   }

   bool ownChunkHasTrailer(const std::string& own, std::string& error)
   {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(own.data());
      const StateChunkCheck::Result check = StateChunkCheck::check(bytes, own.size());
      if (check.accepted && check.trailered && check.stateBytes > 0 && check.privateBytes > 0) return true;
      error = "the component's own chunk of " + std::to_string(own.size()) +
              " bytes does not hold a state and the framework's trailer with its private tree";
      return false;
   }

   /** The chunk with the private tree's bypass flag set: the framework's own trailer, as it writes it when the
    *  instance is bypassed. */
   static bool withBypass(const std::string& own, std::string& bypassed, std::string& error)
   {
      const std::string off("Bypass\0\x01\x01\x03", 10);
      const std::size_t at = own.rfind(off);
      if (at == std::string::npos)
      {
         error = "the framework's private tree holds no bypass flag that is off";
         return false;
      }
      bypassed = own;
      bypassed[at + off.size() - 1] = '\x02';
      return true;
   }

   bool restores(Kind kind, const std::string& chunk, const std::string& expected, std::string& error)
   {
      Result result = 0;
      std::string after;
      std::size_t given = 0;
      if (!setAndGet(kind, chunk, result, after, given, error)) return false;
      if (result == resultOk && after == expected) return true;
      error = std::string("a chunk of the component's own, set through ") + nameOf(kind) + ", " +
              (result != resultOk ? "was refused" : "did not read back as it was set");
      return false;
   }

   bool refuses(const char* what, Kind kind, const std::string& chunk, const std::string& own, std::string& error)
   {
      Result result = 0;
      std::string after;
      std::size_t given = 0;
      if (!setAndGet(kind, chunk, result, after, given, error)) return false;
      const std::string prefix = std::string("a chunk with ") + what + " (through " + nameOf(kind) + ") ";
      if (result == resultOk)
         error = prefix + "was taken";
      else if (after != own)
         error = prefix + "changed the instance's state";
      else if (given > StateChunkCheck::maxChunkBytes + 1)
         error = prefix + "was read to byte " + std::to_string(given) + ", past the largest chunk taken and one byte";
      return error.empty();
   }

   plugin_hosts::Component* const component;
};

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_vst3_state_check: %s\n", what.c_str());
   return 1;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 2) return fail("usage: tesserix_vst3_state_check <vst3.so>");
   plugin_hosts::Vst3Library vst3;
   std::string error;
   if (!vst3.open(argv[1], error)) return fail(error);
   const bool checked =
       vst3.useAnInstance(error, plugin_hosts::Use::initialize,
                          [&vst3](std::string& why) { return StateCheck(vst3.getComponent()).run(why); });
   if (!checked) return fail(error);
   if (!vst3.close(error)) return fail(error);
   return 0;
}
