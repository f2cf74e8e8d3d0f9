#include "plugin/Lv2Entry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "plugin/InstantiationScope.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SavedStateReader.h"

namespace
{

/** What the entry knows of a live instance: its processor, and the host's id of the key under which the client
 *  keeps the state's text (0 when the host gave no URID map). */
struct Lv2Instance
{
   PluginProcessor* processor = nullptr;
   LV2_URID stateKey = 0;
};

/** The live instances, by the client's handle. The host's instantiation and state calls only (never its audio
 *  thread) take the lock. */
struct Lv2Instances
{
   std::mutex lock;
   std::map<LV2_Handle, Lv2Instance> instances;

   Lv2Instance find(LV2_Handle handle)
   {
      const std::lock_guard<std::mutex> hold(lock);
      const auto found = instances.find(handle);
      return found != instances.end() ? found->second : Lv2Instance{};
   }
};

Lv2Instances& lv2Instances()
{
   static Lv2Instances instances;
   return instances;
}

const LV2_Descriptor* lv2Framework = nullptr; // set once, before the wrapped descriptor is handed out

/** The client's state interface, or null. */
const LV2_State_Interface* lv2FrameworkState()
{
   static const auto* const framework =
       lv2Framework->extension_data == nullptr
           ? nullptr
           : static_cast<const LV2_State_Interface*>(lv2Framework->extension_data(LV2_STATE__interface));
   return framework;
}

/** The host's id of the key under which the client keeps the state's text: the plug-in's URI and "StateString". */
LV2_URID stateKeyOf(const LV2_Feature* const* features)
{
   for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
   {
      if (std::strcmp((*f)->URI, LV2_URID__map) != 0 || (*f)->data == nullptr) continue;
      const auto* map = static_cast<const LV2_URID_Map*>((*f)->data);
      return map->map(map->handle, (std::string(lv2Framework->URI) + ":StateString").c_str());
   }
   return 0;
}

LV2_Handle instantiateLv2(const LV2_Descriptor*, double sampleRate, const char* bundle,
                          const LV2_Feature* const* features)
{
   // The client's prepare in there is no use (InstantiationScope); what it made is found again by its handle.
   const InstantiationScope scope;
   LV2_Handle handle = lv2Framework->instantiate(lv2Framework, sampleRate, bundle, features);
   if (handle != nullptr && scope.made() != nullptr)
   {
      const Lv2Instance made{scope.made(), stateKeyOf(features)};
      Lv2Instances& instances = lv2Instances();
      const std::lock_guard<std::mutex> lock(instances.lock);
      instances.instances[handle] = made;
   }
   return handle;
}

void activateLv2(LV2_Handle handle)
{
   // The host calls no other instantiation entry of this instance meanwhile, so it stays.
   if (PluginProcessor* processor = lv2Instances().find(handle).processor) processor->startUsing();
   if (lv2Framework->activate != nullptr) lv2Framework->activate(handle);
}

void cleanupLv2(LV2_Handle handle)
{
   {
      Lv2Instances& instances = lv2Instances();
      const std::lock_guard<std::mutex> lock(instances.lock);
      instances.instances.erase(handle);
   }
   lv2Framework->cleanup(handle);
}

/** The host's retrieve function as the client calls it during a restore: the state's text is handed on only when
 *  the client may decode it. */
struct CheckedRetrieval
{
   LV2_State_Retrieve_Function retrieve;
   LV2_State_Handle handle;
   LV2_URID stateKey;
   LogRate* refusals; // the instance's, if there is one
   bool refused = false;

   static const void* call(LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                           std::uint32_t* flags)
   {
      auto& retrieval = *static_cast<CheckedRetrieval*>(self);
      std::size_t valueSize = 0;
      const void* value = retrieval.retrieve(retrieval.handle, key, &valueSize, type, flags);
      if (size != nullptr) *size = valueSize;
      if (value == nullptr || key != retrieval.stateKey) return value;
      if (SavedStateReader::mayDecodeText(static_cast<const char*>(value), valueSize, retrieval.refusals)) return value;
      retrieval.refused = true;
      return nullptr;
   }
};

/** The client's restore, with the state's text checked before the client decodes it: the decoder makes room for
 *  whatever size the text announces. A refused text leaves the instance's state as it was, with one line. */
LV2_State_Status restoreLv2(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle host,
                            std::uint32_t flags, const LV2_Feature* const* features)
{
   const Lv2Instance instance = lv2Instances().find(handle);
   CheckedRetrieval retrieval{retrieve, host, instance.stateKey,
                              instance.processor != nullptr ? &instance.processor->getStateRefusalRate() : nullptr};
   // A restore is a use; the instance's log is there before a refusal is told.
   if (instance.processor != nullptr) instance.processor->startUsing();
   const LV2_State_Status status =
       lv2FrameworkState()->restore(handle, CheckedRetrieval::call, &retrieval, flags, features);
   return retrieval.refused ? LV2_STATE_ERR_UNKNOWN : status;
}

const void* extensionDataLv2(const char* uri)
{
   if (std::strcmp(uri, LV2_STATE__interface) != 0)
      return lv2Framework->extension_data != nullptr ? lv2Framework->extension_data(uri) : nullptr;
   const LV2_State_Interface* framework = lv2FrameworkState();
   if (framework == nullptr || framework->restore == nullptr) return framework;
   static const LV2_State_Interface checked{framework->save, restoreLv2};
   return &checked;
}

} // namespace

const LV2_Descriptor* Lv2Entry::wrap(const LV2_Descriptor* framework)
{
   static const LV2_Descriptor* const wrapped = [framework]() -> const LV2_Descriptor*
   {
      if (framework == nullptr) return nullptr;
      lv2Framework = framework;
      static const LV2_Descriptor descriptor{framework->URI, instantiateLv2,  framework->connect_port,
                                             activateLv2,    framework->run,  framework->deactivate,
                                             cleanupLv2,     extensionDataLv2};
      return &descriptor;
   }();
   return wrapped;
}
