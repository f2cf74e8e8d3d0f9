// The VST3 component as the host gets it from the factory: the framework's component, whose setState() first reads the
// host's chunk (no more than one byte past the largest chunk taken), checks it as the framework will read it
// (vst3/StateChunkCheck.h) and hands the framework the same bytes (vst3/ChunkStream.h) only when it can take them. A
// refused chunk is told in one line (rated: a host may offer it again and again), the call returns kResultFalse and
// the instance keeps its state. The framework's wrapper trusts the size in its own trailer, and a crafted or corrupt
// session would make it read outside the chunk. Every other call, and every other interface the host asks of it (the
// audio processor, the connection point its edit controller connects through, units, ...), is the framework
// component's own: the audio path does not pass through here.
#pragma once

#include <optional>

#include <pluginterfaces/vst/ivstcomponent.h>

#include "util/LogRate.h"
#include "vst3/Guard.h"

class PluginProcessor;

class ComponentGuard final : public Guard<ComponentGuard, Steinberg::Vst::IComponent, Steinberg::IPluginBase>
{
public:
   /** Takes over the reference to the framework's component, whose processor (if known) is the one given. */
   ComponentGuard(Steinberg::Vst::IComponent* framework, PluginProcessor* processor)
       : Guard(framework), processor(processor)
   {
   }

   Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
   Steinberg::tresult PLUGIN_API terminate() override;

   Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
   Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
   Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
   Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
   Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                Steinberg::Vst::RoutingInfo& outInfo) override;
   Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::TBool state) override;
   Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
   /** The chunk checked first; a restore is a use of the instance, refused or not. */
   Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
   Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

private:
   friend class Guard<ComponentGuard, Steinberg::Vst::IComponent, Steinberg::IPluginBase>;
   ~ComponentGuard();

   PluginProcessor* const processor;               // the framework component's, living as long as it
   std::optional<LogRate> refusals{std::in_place}; // of the lines that refused chunks cause; gone before the instance
};
