// Reads arbitrary bytes as typed index-sequence texts. Every parsed list within the printable range must print to
// a text that parses back to the same list, and the comparison must agree with itself.
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/IndexSequenceText.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   for (int16 offset : {static_cast<int16>(0), static_cast<int16>(1)})
   {
      const Queue<int16> list = ParseIndexSequenceFromString(text, offset, nullptr);
      FUZZ_CHECK(list.GetNumItems() <= 1024 * 1024);
      bool printable = true;
      for (uint32 i = 0; i < list.GetNumItems(); i++)
      {
         FUZZ_CHECK(list[i] >= -1);
         if (list[i] > 32767 - offset) printable = false;
      }
      FUZZ_CHECK(CompareIndexSequences(list, list) == 0);
      if (!printable) continue;

      const Queue<int16> again =
          ParseIndexSequenceFromString(GetIndexSequenceAsString(list, offset, nullptr), offset, nullptr);
      FUZZ_CHECK(CompareIndexSequences(list, again) == 0);
   }
   return 0;
}
