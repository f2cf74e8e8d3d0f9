#include "plugin/Lv2Entry.h"

#include <map>
#include <mutex>

#include "plugin/InstantiationScope.h"
#include "plugin/PluginProcessor.h"

namespace
{

/** The processor of each live instance, by the client's handle. The host's instantiation calls only (never its audio
 *  thread) take the lock. */
struct Lv2Instances
{
   std::mutex lock;
   std::map<LV2_Handle, PluginProcessor*> processors;
};

Lv2Instances& lv2Instances()
{
   static Lv2Instances instances;
   return instances;
}

const LV2_Descriptor* lv2Framework = nullptr; // set once, before the wrapped descriptor is handed out

LV2_Handle instantiateLv2(const LV2_Descriptor*, double sampleRate, const char* bundle,
                          const LV2_Feature* const* features)
{
   // The client's prepare in there is no use (InstantiationScope); what it made is found again by its handle.
   const InstantiationScope scope;
   LV2_Handle handle = lv2Framework->instantiate(lv2Framework, sampleRate, bundle, features);
   if (handle != nullptr && scope.made() != nullptr)
   {
      Lv2Instances& instances = lv2Instances();
      const std::lock_guard<std::mutex> lock(instances.lock);
      instances.processors[handle] = scope.made();
   }
   return handle;
}

void activateLv2(LV2_Handle handle)
{
   PluginProcessor* processor = nullptr;
   {
      Lv2Instances& instances = lv2Instances();
      const std::lock_guard<std::mutex> lock(instances.lock);
      const auto found = instances.processors.find(handle);
      if (found != instances.processors.end()) processor = found->second;
   }
   // The host calls no other instantiation entry of this instance meanwhile, so it stays.
   if (processor != nullptr) processor->startUsing();
   if (lv2Framework->activate != nullptr) lv2Framework->activate(handle);
}

void cleanupLv2(LV2_Handle handle)
{
   {
      Lv2Instances& instances = lv2Instances();
      const std::lock_guard<std::mutex> lock(instances.lock);
      instances.processors.erase(handle);
   }
   lv2Framework->cleanup(handle);
}

} // namespace

const LV2_Descriptor* Lv2Entry::wrap(const LV2_Descriptor* framework)
{
   static const LV2_Descriptor* const wrapped = [framework]() -> const LV2_Descriptor*
   {
      if (framework == nullptr) return nullptr;
      lv2Framework = framework;
      static const LV2_Descriptor descriptor{framework->URI, instantiateLv2,           framework->connect_port,
                                             activateLv2,    framework->run,           framework->deactivate,
                                             cleanupLv2,     framework->extension_data};
      return &descriptor;
   }();
   return wrapped;
}
