#include "plugin/SavedStateReader.h"

#include "plugin/ValueTreeStreamCheck.h"
#include "util/PluginLog.h"

namespace SavedStateReader
{

namespace
{

bool refusedUnlessWellFormed(const ValueTreeStreamCheck::Result& check, std::size_t size)
{
   if (check.wellFormed) return false;
   TESSERIX_LOG_WARN("Saved state not restored, the instance keeps its own: {} (at byte {} of {})", check.problem,
                     check.length, size);
   return true;
}

} // namespace

juce::ValueTree read(const void* data, int sizeInBytes, const char* rootType)
{
   if (data == nullptr || sizeInBytes <= 0) return {};
   const auto size = static_cast<std::size_t>(sizeInBytes);
   const auto* bytes = static_cast<const std::uint8_t*>(data);
   if (refusedUnlessWellFormed(ValueTreeStreamCheck::check(bytes, size, nullptr, rootType), size)) return {};
   juce::MemoryInputStream input(data, size, false);
   return juce::ValueTree::readFromStream(input);
}

bool mayDecodeText(const char* text, std::size_t size)
{
   return !refusedUnlessWellFormed(ValueTreeStreamCheck::checkText(text, size), size);
}

} // namespace SavedStateReader
