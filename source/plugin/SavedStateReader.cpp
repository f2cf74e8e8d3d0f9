#include "plugin/SavedStateReader.h"

#include "plugin/ValueTreeStreamCheck.h"
#include "util/LogRate.h"
#include "util/PluginLog.h"

namespace SavedStateReader
{

namespace
{

bool refusedUnlessWellFormed(const ValueTreeStreamCheck::Result& check, std::size_t size)
{
   if (check.wellFormed) return false;
   reportRefusal(check.problem, check.length, size);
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

void reportRefusal(const char* problem, std::size_t at, std::size_t size, LogRate* rate)
{
   if (rate != nullptr && !rate->allow(PluginLog::Level::warn, __FILE__, __LINE__)) return;
   TESSERIX_LOG_WARN("Saved state not restored, the instance keeps its own: {} (at byte {} of {})", problem, at, size);
}

} // namespace SavedStateReader
