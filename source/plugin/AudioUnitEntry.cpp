/*
 * Gives a host one plug-in processor per instance, created by either of two routes. The factory
 * returns an unopened instance, which the host opens through the function table at its start; the
 * entry function's open selector allocates and opens in one step. Both routes share the same open
 * and close functions, and closing frees the instance, so its pointer must not be used afterwards.
 */
#include "plugin/AudioUnitEntry.h"

#include <memory>
#include <new>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

// One opened component: the framework's GUI support lives as long as the processor, as the wrapper keeps it.
struct Instance
{
   TesserixAUPlugInInterface table; // first, so the host's pointer to the table is the instance
   void* componentInstance = nullptr;
   std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
   std::unique_ptr<juce::AudioProcessor> processor;
};

TesserixAUStatus openInstance(void* self, void* componentInstance)
{
   auto* instance = static_cast<Instance*>(self);
   if (instance == nullptr) return kTesserixAUParamErr;
   // A repeated open succeeds but changes nothing: the first component instance and processor
   // stay.
   if (instance->processor != nullptr) return kTesserixAUNoErr;
   instance->componentInstance = componentInstance;
   // JUCE must be up before the processor is constructed, so closing releases the two in reverse.
   instance->juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
   instance->processor.reset(createPluginFilter());
   return instance->processor != nullptr ? kTesserixAUNoErr : kTesserixAUOutOfMemory;
}

TesserixAUStatus closeInstance(void* self)
{
   auto* instance = static_cast<Instance*>(self);
   if (instance == nullptr) return kTesserixAUParamErr;
   instance->processor.reset();
   instance->juce.reset();
   delete instance;
   return kTesserixAUNoErr;
}

void* lookup(std::int16_t)
{
   return nullptr; // no host of this platform dispatches Audio Unit selectors
}

Instance* newInstance()
{
   auto* instance = new (std::nothrow) Instance();
   if (instance != nullptr) instance->table = {openInstance, closeInstance, lookup, nullptr};
   return instance;
}

} // namespace

extern "C" void* Tesserix_PluginAUFactory(const void*)
{
   return newInstance();
}

extern "C" TesserixAUStatus Tesserix_PluginAUEntry(TesserixAUComponentParameters* params, void* storage)
{
   if (params == nullptr) return kTesserixAUParamErr;
   switch (params->what)
   {
   case kTesserixAUOpenSelect:
   {
      Instance* instance = newInstance();
      if (instance == nullptr) return kTesserixAUOutOfMemory;
      const TesserixAUStatus status = openInstance(instance, params->params[0]);
      if (status != kTesserixAUNoErr)
      {
         // A failed open has already started JUCE, so the full close is needed here; params[1]
         // stays unwritten.
         closeInstance(instance);
         return status;
      }
      params->params[1] = instance;
      return kTesserixAUNoErr;
   }
   case kTesserixAUCloseSelect:
      return closeInstance(storage);
   case kTesserixAUVersionSelect:
      return kTesserixAUVersion;
   case kTesserixAUCanDoSelect:
   {
      // The selector is the pointer's own value, cut to 16 bits: 0x10002 is read as 2.
      const auto asked = static_cast<std::int16_t>(reinterpret_cast<std::intptr_t>(params->params[0]));
      return (asked == kTesserixAUOpenSelect || asked == kTesserixAUCloseSelect || asked == kTesserixAUCanDoSelect ||
              asked == kTesserixAUVersionSelect)
                 ? 1
                 : 0;
   }
   default:
      return kTesserixAUBadSelector;
   }
}

extern "C" void* Tesserix_PluginAUProcessor(void* self)
{
   auto* instance = static_cast<Instance*>(self);
   // Null until opened. The instance keeps ownership, and callers must cast back to
   // juce::AudioProcessor*.
   return instance != nullptr ? instance->processor.get() : nullptr;
}
