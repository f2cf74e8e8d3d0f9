#include "qorvcommon/osc/TextCommandReferences.h"

#include "corvid/support/Void.h"
#include "corvid/util/AsciiCharacters.h"
#include "qorvcommon/osc/TextCommandLines.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The decimal number at the start of the text, or -1 when it is past the int32 range. */
int32 LeadingNumber(const String& text)
{
   int64 n = 0;
   for (uint32 i = 0; (i < text.Length()) && (IsAsciiDigit(text[i])); i++)
   {
      n = n * 10 + (text[i] - '0');
      if (n > INT32_MAX) return -1;
   }
   return static_cast<int32>(n);
}
} // namespace

status_t AddTextCommandReferencesForString(const String& line, Hashtable<String, Queue<int32>>& references)
{
   // The numbers each key holds, as a set: looking each new number up in the key's list would cost the whole list
   // every time. A key's set is filled from what the table held before on its first use.
   Hashtable<String, Hashtable<int32, Void>> known;

   // Split exactly as the commands are run, so that what runs is what is found.
   const Queue<String> commands = GetTextCommandsFromLine(line.ToLowerCase());
   for (const String& command : commands)
   {
      const Queue<String> words = GetTextCommandWords(command);
      if (words.GetNumItems() < 3) continue;
      if ((words[0] != "recall") && (words[0] != "update")) continue;
      if ((words[1] != "cue") && (words[1] != "subcue")) continue;
      if (!IsAsciiDigit(words[2][0])) continue;

      const int32 n = LeadingNumber(words[2]);
      if (n < 0) continue;
      Queue<int32>* ids = references.GetOrPut(words[1]);
      Hashtable<int32, Void>* seen = ids ? known.Get(words[1]) : nullptr;
      if ((ids) && (seen == nullptr))
      {
         seen = known.PutAndGet(words[1]);
         if (seen)
            for (const int32 id : *ids)
               if (seen->Put(id, Void()).IsError()) return B_OUT_OF_MEMORY;
      }
      if ((ids == nullptr) || (seen == nullptr))
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if (seen->ContainsKey(n)) continue;
      if ((seen->Put(n, Void()).IsError()) || (ids->AddTail(n).IsError())) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
