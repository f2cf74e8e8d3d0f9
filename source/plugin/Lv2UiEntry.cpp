#include "plugin/Lv2UiEntry.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/EditorDisplay.h"
#include "tessera/JUCECallbackMechanism.h"

namespace
{

const LV2UI_Descriptor* lv2UiFramework = nullptr;         // set once, before the wrapped descriptor is handed out
const LV2UI_Idle_Interface* lv2UiFrameworkIdle = nullptr; // the framework's idle, set with it (null: none)

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
   for (; features != nullptr && *features != nullptr; ++features)
      if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
   return nullptr;
}

LV2UI_Handle instantiateLv2Ui(const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                              LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                              const LV2_Feature* const* features)
{
   const void* parent = featureData(features, LV2_UI__parent);
   std::string why;
   if (parent == nullptr)
      why = "the host gave no window to put it in (ui:parent)";
   else
      (void)EditorDisplay::admit(reinterpret_cast<std::uintptr_t>(parent), why);
   if (!why.empty())
   {
      EditorDisplay::reportRefusal(why);
      return nullptr;
   }
   return lv2UiFramework->instantiate(lv2UiFramework, pluginUri, bundle, write, controller, widget, features);
}

// The framework's idle runs the message loop until nothing is pending: one turn of the plug-in's callbacks, whose
// wake is held once its slice is spent, so that the call returns and the host's loop runs before the rest.
int idleLv2Ui(LV2UI_Handle handle)
{
   const corvid::JUCECallbackMechanism::HostIdleCall call;
   return lv2UiFrameworkIdle->idle(handle);
}

const void* lv2UiExtensionData(const char* uri)
{
   static const LV2UI_Idle_Interface idle{idleLv2Ui};
   if ((uri != nullptr) && (std::strcmp(uri, LV2_UI__idleInterface) == 0))
      return lv2UiFrameworkIdle != nullptr ? &idle : nullptr;
   return lv2UiFramework->extension_data != nullptr ? lv2UiFramework->extension_data(uri) : nullptr;
}

} // namespace

const LV2UI_Descriptor* Lv2UiEntry::wrap(const LV2UI_Descriptor* framework)
{
   static const LV2UI_Descriptor* const wrapped = [framework]() -> const LV2UI_Descriptor*
   {
      if (framework == nullptr) return nullptr;
      lv2UiFramework = framework;
      if (framework->extension_data != nullptr)
         lv2UiFrameworkIdle =
             static_cast<const LV2UI_Idle_Interface*>(framework->extension_data(LV2_UI__idleInterface));
      static const LV2UI_Descriptor descriptor{framework->URI, instantiateLv2Ui, framework->cleanup,
                                               framework->port_event, lv2UiExtensionData};
      return &descriptor;
   }();
   return wrapped;
}
