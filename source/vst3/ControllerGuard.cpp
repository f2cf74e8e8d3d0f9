/*
 * Stands between the host and the framework's edit controller, handing calls on and returning the
 * framework's results unchanged. Only createView() adds steps: for the editor it obtains a display
 * first, then the framework's view, and joins the two in a ViewGuard. The framework pointer lives
 * in the Guard base, whose reference count decides when the destructor here runs.
 */
#include "vst3/ControllerGuard.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "plugin/EditorDisplay.h"
#include "vst3/ViewGuard.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// The base only stores the pointer and its destructor is defaulted, so without this release the
// framework's controller would leak.
ControllerGuard::~ControllerGuard()
{
   framework->release();
}

tresult PLUGIN_API ControllerGuard::initialize(FUnknown* context)
{
   return framework->initialize(context);
}

tresult PLUGIN_API ControllerGuard::terminate()
{
   return framework->terminate();
}

tresult PLUGIN_API ControllerGuard::setComponentState(IBStream* state)
{
   return framework->setComponentState(state);
}

tresult PLUGIN_API ControllerGuard::setState(IBStream* state)
{
   return framework->setState(state);
}

tresult PLUGIN_API ControllerGuard::getState(IBStream* state)
{
   return framework->getState(state);
}

int32 PLUGIN_API ControllerGuard::getParameterCount()
{
   return framework->getParameterCount();
}

tresult PLUGIN_API ControllerGuard::getParameterInfo(int32 index, ParameterInfo& info)
{
   return framework->getParameterInfo(index, info);
}

tresult PLUGIN_API ControllerGuard::getParamStringByValue(ParamID id, ParamValue value, String128 text)
{
   return framework->getParamStringByValue(id, value, text);
}

tresult PLUGIN_API ControllerGuard::getParamValueByString(ParamID id, TChar* text, ParamValue& value)
{
   return framework->getParamValueByString(id, text, value);
}

ParamValue PLUGIN_API ControllerGuard::normalizedParamToPlain(ParamID id, ParamValue value)
{
   return framework->normalizedParamToPlain(id, value);
}

ParamValue PLUGIN_API ControllerGuard::plainParamToNormalized(ParamID id, ParamValue value)
{
   return framework->plainParamToNormalized(id, value);
}

ParamValue PLUGIN_API ControllerGuard::getParamNormalized(ParamID id)
{
   return framework->getParamNormalized(id);
}

tresult PLUGIN_API ControllerGuard::setParamNormalized(ParamID id, ParamValue value)
{
   return framework->setParamNormalized(id, value);
}

tresult PLUGIN_API ControllerGuard::setComponentHandler(IComponentHandler* handler)
{
   return framework->setComponentHandler(handler);
}

IPlugView* PLUGIN_API ControllerGuard::createView(FIDString name)
{
   // Null is ruled out first because strcmp() cannot take it.
   if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return framework->createView(name);
   std::string why;
   // Opened before the framework makes its view, so a refusal leaves no view to release.
   std::optional<ParentWindowCheck::Target> display = EditorDisplay::open(why);
   if (!display)
   {
      EditorDisplay::reportRefusal(why);
      return nullptr;
   }
   IPlugView* view = framework->createView(name);
   // The guard takes over the view's reference and the display, so neither is released here. If
   // the framework gives no view, the display goes with the local optional.
   return view != nullptr ? new ViewGuard(view, std::move(*display)) : nullptr;
}
