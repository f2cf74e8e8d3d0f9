// The VST3 edit controller as the host gets it from the factory: the framework's controller, whose editor view is made
// only when the plug-in has an X display for it (plugin/EditorDisplay.h: none, the reason told, when it has none) and
// comes guarded (vst3/ViewGuard.h). Every other call, and every other interface the host asks of it, is the framework
// controller's own.
#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "vst3/Guard.h"

class ControllerGuard final : public Guard<ControllerGuard, Steinberg::Vst::IEditController, Steinberg::IPluginBase>
{
public:
   /** Takes over the reference to the framework's controller. */
   explicit ControllerGuard(Steinberg::Vst::IEditController* framework) : Guard(framework) {}

   Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
   Steinberg::tresult PLUGIN_API terminate() override;

   Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
   Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
   Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
   Steinberg::int32 PLUGIN_API getParameterCount() override;
   Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;
   Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                                                       Steinberg::Vst::String128 text) override;
   Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* text,
                                                       Steinberg::Vst::ParamValue& value) override;
   Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                Steinberg::Vst::ParamValue value) override;
   Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                Steinberg::Vst::ParamValue value) override;
   Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
   Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                    Steinberg::Vst::ParamValue value) override;
   Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
   /** The framework's editor view, guarded; none without a display. Other views are the framework's. */
   Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

private:
   friend class Guard<ControllerGuard, Steinberg::Vst::IEditController, Steinberg::IPluginBase>;
   ~ControllerGuard();
};
