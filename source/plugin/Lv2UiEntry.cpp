#include "plugin/Lv2UiEntry.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/EditorDisplay.h"

namespace
{

const LV2UI_Descriptor* lv2UiFramework = nullptr; // set once, before the wrapped descriptor is handed out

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

} // namespace

const LV2UI_Descriptor* Lv2UiEntry::wrap(const LV2UI_Descriptor* framework)
{
   static const LV2UI_Descriptor* const wrapped = [framework]() -> const LV2UI_Descriptor*
   {
      if (framework == nullptr) return nullptr;
      lv2UiFramework = framework;
      static const LV2UI_Descriptor descriptor{framework->URI, instantiateLv2Ui, framework->cleanup,
                                               framework->port_event, framework->extension_data};
      return &descriptor;
   }();
   return wrapped;
}
