// Walks arbitrary bytes as a saved state chunk. What must hold: the walk stays inside the bytes; a refusal names
// its reason; what is accepted has a canonical form that is itself accepted whole, with the same form again (the
// walk reads back what it writes); and the bytes after the tree never change what it holds. The bounds: more bytes
// than maxBytes are refused before any is read, a root of another type than the one asked for right after its type,
// and a walk that asks for the plug-in's root type goes exactly as far as one that asks for none where the types
// agree. The same bytes taken as the state's text form: a text accepted announces no more than maxBytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "plugin/ValueTreeStreamCheck.h"

namespace
{

constexpr const char* rootType = "TesseraControllerState";

void checkTextForm(const std::uint8_t* data, std::size_t size)
{
   const char* text = reinterpret_cast<const char*>(data);
   const ValueTreeStreamCheck::Result result = ValueTreeStreamCheck::checkText(text, size);
   FUZZ_CHECK(result.length <= size);
   FUZZ_CHECK(result.wellFormed == (result.problem == nullptr));
   if (!result.wellFormed) return;
   FUZZ_CHECK(size <= ValueTreeStreamCheck::maxTextBytes);
   const void* dot = std::memchr(text, '.', result.length);
   if (dot == nullptr) return;
   // As the decoder reads it: the digits up to the dot.
   std::size_t announced = 0;
   for (const char* c = text; c != dot; ++c)
   {
      FUZZ_CHECK(*c >= '0' && *c <= '9');
      announced = announced * 10 + static_cast<std::size_t>(*c - '0');
      FUZZ_CHECK(announced <= ValueTreeStreamCheck::maxBytes);
   }
   FUZZ_CHECK(dot != text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   checkTextForm(data, size);

   std::string canonical;
   const ValueTreeStreamCheck::Result first = ValueTreeStreamCheck::check(data, size, &canonical);
   FUZZ_CHECK(first.length <= size);
   const ValueTreeStreamCheck::Result typed = ValueTreeStreamCheck::check(data, size, nullptr, rootType);
   FUZZ_CHECK(typed.length <= first.length);
   const std::size_t typeLength = std::strlen(rootType);
   const bool oursAtTheStart = size > typeLength && std::memcmp(data, rootType, typeLength + 1) == 0;
   if (oursAtTheStart)
   {
      FUZZ_CHECK(typed.wellFormed == first.wellFormed);
      FUZZ_CHECK(typed.length == first.length);
   }
   else
   {
      FUZZ_CHECK(!typed.wellFormed);
   }
   if (size > ValueTreeStreamCheck::maxBytes)
   {
      FUZZ_CHECK(!first.wellFormed && first.length == 0 && typed.length == 0);
      return 0;
   }
   if (!first.wellFormed)
   {
      FUZZ_CHECK(first.problem != nullptr);
      return 0;
   }
   FUZZ_CHECK(first.problem == nullptr);
   FUZZ_CHECK(first.length > 0);

   // The trailing bytes are not part of the tree. They may still decide whether a count of children is
   // believable (a child without type ends the children early), but never what the tree holds.
   std::string alone;
   const ValueTreeStreamCheck::Result prefix = ValueTreeStreamCheck::check(data, first.length, &alone);
   if (prefix.wellFormed)
   {
      FUZZ_CHECK(prefix.length == first.length);
      FUZZ_CHECK(alone == canonical);
   }

   // The canonical form can outgrow the bytes by a few bytes an array (its length written in full): beyond the
   // bound it is refused as any chunk is.
   std::string again;
   const auto* bytes = reinterpret_cast<const std::uint8_t*>(canonical.data());
   const ValueTreeStreamCheck::Result second = ValueTreeStreamCheck::check(bytes, canonical.size(), &again);
   if (canonical.size() > ValueTreeStreamCheck::maxBytes)
   {
      FUZZ_CHECK(!second.wellFormed && second.length == 0);
      return 0;
   }
   FUZZ_CHECK(second.wellFormed);
   FUZZ_CHECK(second.length == canonical.size());
   FUZZ_CHECK(again == canonical);
   return 0;
}
