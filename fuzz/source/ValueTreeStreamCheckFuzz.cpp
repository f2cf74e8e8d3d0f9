// Walks arbitrary bytes as a saved state chunk. What must hold: the walk stays inside the bytes; a refusal names
// its reason; what is accepted has a canonical form that is itself accepted whole, with the same form again (the
// walk reads back what it writes); and the bytes after the tree never change what it holds.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "plugin/ValueTreeStreamCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   std::string canonical;
   const ValueTreeStreamCheck::Result first = ValueTreeStreamCheck::check(data, size, &canonical);
   FUZZ_CHECK(first.length <= size);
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

   std::string again;
   const auto* bytes = reinterpret_cast<const std::uint8_t*>(canonical.data());
   const ValueTreeStreamCheck::Result second = ValueTreeStreamCheck::check(bytes, canonical.size(), &again);
   FUZZ_CHECK(second.wellFormed);
   FUZZ_CHECK(second.length == canonical.size());
   FUZZ_CHECK(again == canonical);
   return 0;
}
