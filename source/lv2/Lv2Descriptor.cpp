// The LV2 library's exports: JUCE's LV2 client exports its plug-in and UI descriptors under other names in this
// library (see CMakeLists.txt), and the host gets them through the plug-in's LV2 entries (plugin/Lv2Entry.h,
// plugin/Lv2UiEntry.h).
#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "plugin/Lv2Entry.h"
#include "plugin/Lv2UiEntry.h"

extern "C" const LV2_Descriptor* tesserixFrameworkLv2Descriptor(std::uint32_t index);
extern "C" const LV2UI_Descriptor* tesserixFrameworkLv2UiDescriptor(std::uint32_t index);

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
   return index == 0 ? Lv2Entry::wrap(tesserixFrameworkLv2Descriptor(0)) : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
   return index == 0 ? Lv2UiEntry::wrap(tesserixFrameworkLv2UiDescriptor(0)) : nullptr;
}
