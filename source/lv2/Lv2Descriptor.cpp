// The LV2 library's export: JUCE's LV2 client exports its descriptor under another name in this library (see
// CMakeLists.txt), and the host gets it through the plug-in's LV2 entry (plugin/Lv2Entry.h).
#include <cstdint>

#include <lv2/core/lv2.h>

#include "plugin/Lv2Entry.h"

extern "C" const LV2_Descriptor* tesserixFrameworkLv2Descriptor(std::uint32_t index);

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
   return index == 0 ? Lv2Entry::wrap(tesserixFrameworkLv2Descriptor(0)) : nullptr;
}
