#include "plugin/SavedStateReader.h"

#include "plugin/ValueTreeStreamCheck.h"
#include "util/PluginLog.h"

namespace SavedStateReader
{

juce::ValueTree read(const void* data, int sizeInBytes)
{
   if (data == nullptr || sizeInBytes <= 0) return {};
   const auto size = static_cast<std::size_t>(sizeInBytes);
   const ValueTreeStreamCheck::Result check = ValueTreeStreamCheck::check(static_cast<const std::uint8_t*>(data), size);
   if (!check.wellFormed)
   {
      TESSERIX_LOG_WARN("Saved state not read: {} (at byte {} of {})", check.problem, check.length, size);
      return {};
   }
   juce::MemoryInputStream input(data, size, false);
   return juce::ValueTree::readFromStream(input);
}

} // namespace SavedStateReader
