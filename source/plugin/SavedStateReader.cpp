/*
 * Puts ValueTreeStreamCheck in front of JUCE's decoders, for the binary state and for its text
 * form. A failed check becomes a warning through reportRefusal(), and read() lets JUCE see the
 * bytes only after they pass. The settings variant logs nothing and returns the refusal instead,
 * so that its caller can report it later.
 */
#include "plugin/SavedStateReader.h"

#include <string>

#include "plugin/ValueTreeStreamCheck.h"
#include "util/LogRate.h"
#include "util/PluginLog.h"

namespace SavedStateReader
{

namespace
{

// True means refused, the reverse of wellFormed: read() stops on it and mayDecodeText() negates
// it.
bool refusedUnlessWellFormed(const ValueTreeStreamCheck::Result& check, std::size_t size, LogRate* rate)
{
   if (check.wellFormed) return false;
   reportRefusal(check.problem, check.length, size, rate);
   return true;
}

} // namespace

juce::ValueTree read(const void* data, int sizeInBytes, const char* rootType, LogRate* rate)
{
   if (data == nullptr || sizeInBytes <= 0) return {};
   const auto size = static_cast<std::size_t>(sizeInBytes);
   const auto* bytes = static_cast<const std::uint8_t*>(data);
   // With no canonical output to fill (nullptr), the walk only checks and builds no copy.
   if (refusedUnlessWellFormed(ValueTreeStreamCheck::check(bytes, size, nullptr, rootType), size, rate)) return {};
   // The stream refers to the caller's bytes without copying them, so they must stay unchanged
   // until the tree is read.
   juce::MemoryInputStream input(data, size, false);
   return juce::ValueTree::readFromStream(input);
}

bool mayDecodeText(const char* text, std::size_t size, LogRate* rate)
{
   return !refusedUnlessWellFormed(ValueTreeStreamCheck::checkText(text, size), size, rate);
}

std::optional<Refusal> takeOutUndecodableText(juce::PropertySet& settings, const juce::String& key)
{
   // As JUCE reads it: from the settings, or else from their fallback (the Standalone's common settings are the same
   // file), which an empty text in the settings themselves hides.
   const std::string text = settings.getValue(key).toStdString();
   const ValueTreeStreamCheck::Result check = ValueTreeStreamCheck::checkText(text.c_str(), text.size());
   if (check.wellFormed) return std::nullopt;
   settings.setValue(key, juce::String());
   return Refusal{check.problem, check.length, text.size()};
}

void reportRefusal(const char* problem, std::size_t at, std::size_t size, LogRate* rate)
{
   // Without a rate every refusal is logged.
   if (rate != nullptr && !rate->allow(PluginLog::Level::warn, __FILE__, __LINE__)) return;
   TESSERIX_LOG_WARN("Saved state not restored, the instance keeps its own: {} (at byte {} of {})", problem, at, size);
}

} // namespace SavedStateReader
