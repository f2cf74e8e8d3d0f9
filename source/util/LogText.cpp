#include "util/LogText.h"

namespace LogText
{

namespace
{

bool isContinuation(unsigned char byte)
{
   return (byte & 0xC0) == 0x80;
}

/** The length of the valid UTF-8 character at the text's start that is written as it stands, or 0 when its first
 *  byte is escaped (a control character, or a byte that starts no valid, shortest-form, non-surrogate sequence). */
std::size_t keptCharacterLength(std::string_view text, std::size_t at) noexcept
{
   const auto lead = static_cast<unsigned char>(text[at]);
   if (lead < 0x20 || lead == 0x7F) return 0;
   const std::size_t length = characterLength(text, at);
   if (lead == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) return 0; // C1 controls
   return length;
}

void appendByteEscape(std::string& out, unsigned char byte)
{
   static constexpr char digits[] = "0123456789abcdef";
   const char escape[] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
   out.append(escape, sizeof(escape));
}

} // namespace

std::size_t characterLength(std::string_view text, std::size_t at) noexcept
{
   if (at >= text.size()) return 0;
   const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
   const unsigned char lead = byteAt(0);
   if (lead < 0x80) return 1;

   std::size_t length = 0;
   unsigned char low = 0x80; // the range of the second byte, narrower after some leads
   unsigned char high = 0xBF;
   if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
   else if (lead >= 0xE0 && lead <= 0xEF)
   {
      length = 3;
      if (lead == 0xE0) low = 0xA0;  // else overlong
      if (lead == 0xED) high = 0x9F; // else a surrogate
   }
   else if (lead >= 0xF0 && lead <= 0xF4)
   {
      length = 4;
      if (lead == 0xF0) low = 0x90;  // else overlong
      if (lead == 0xF4) high = 0x8F; // else beyond U+10FFFF
   }
   else
      return 0; // a continuation byte, an overlong lead (C0, C1) or a lead beyond U+10FFFF

   if (text.size() - at < length) return 0;
   if (byteAt(1) < low || byteAt(1) > high) return 0;
   for (std::size_t i = 2; i < length; ++i)
      if (!isContinuation(byteAt(i))) return 0;
   return length;
}

std::size_t cleanLength(std::string_view text) noexcept
{
   std::size_t at = 0;
   while (at < text.size())
   {
      const std::size_t length = keptCharacterLength(text, at);
      if (length == 0) break;
      at += length;
   }
   return at;
}

std::string_view written(std::string_view text, std::string& storage)
{
   std::size_t at = cleanLength(text);
   if (at == text.size()) return text;
   storage.assign(text.substr(0, at));
   while (at < text.size())
   {
      appendByteEscape(storage, static_cast<unsigned char>(text[at]));
      ++at;
      const std::size_t clean = cleanLength(text.substr(at));
      storage.append(text.substr(at, clean));
      at += clean;
   }
   return storage;
}

std::string quoted(std::string_view name)
{
   std::string inner;
   inner.reserve(name.size());
   for (const char c : name)
   {
      if (c == '"' || c == '\\') inner += '\\';
      inner += c;
   }
   std::string storage;
   const std::string_view form = written(inner, storage);
   std::string out;
   out.reserve(form.size() + 2);
   out += '"';
   out += form;
   out += '"';
   return out;
}

} // namespace LogText
