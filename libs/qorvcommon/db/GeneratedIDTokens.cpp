#include "qorvcommon/db/GeneratedIDTokens.h"

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char TOKEN_PREFIX[] = "%lgid=";
constexpr uint32 TOKEN_PREFIX_LENGTH = sizeof(TOKEN_PREFIX) - 1;
} // namespace

String GetLastGeneratedIDTokenForType(const String& type)
{
   String ret = String(TOKEN_PREFIX) + type + "%";
   (void)ret.Replace('/', '_');
   return ret;
}

status_t ExpandLastGeneratedIDTokens(String& text, const Hashtable<String, uint32>& lastIDs, bool inBatch)
{
   String firstMissing; // the first token whose type has no ID yet
   uint32 from = 0;     // where the search for the next token starts
   while (text.HasChars())
   {
      const int32 p = text.IndexOf(TOKEN_PREFIX, from);
      if ((p < 0) || (text.Length() <= static_cast<uint32>(p) + TOKEN_PREFIX_LENGTH + 1)) break;

      // The first character after the prefix always belongs to the type, even when it is a '%'.
      const int32 q = text.IndexOf('%', static_cast<uint32>(p) + TOKEN_PREFIX_LENGTH + 1);
      if (q < 0) break;

      if (!inBatch)
      {
         LogTime(LOG_LEVEL_CRITICAL, "ExpandLastGeneratedIDTokens:  Tried to expand [%s] outside of a command batch!\n",
                 text.Cstr());
         return B_BAD_OBJECT;
      }

      const String token = text.Substring(static_cast<uint32>(p), static_cast<uint32>(q) + 1);
      String type = text.Substring(static_cast<uint32>(p) + TOKEN_PREFIX_LENGTH, static_cast<uint32>(q));
      (void)type.Replace('_', '/');

      const uint32* id = lastIDs.Get(type);
      if (id == nullptr)
      {
         // Leave this one as it is and go on with the tokens after it.
         if (firstMissing.IsEmpty()) firstMissing = token;
         from = static_cast<uint32>(q) + 1;
         continue;
      }

      const String idText = String("%1").Arg(*id, "%u");
      if (text.Replace(token, idText, UINT32_MAX, static_cast<uint32>(p)) < 0) return B_BAD_ARGUMENT;
      from = static_cast<uint32>(p) + idText.Length();
   }

   if (firstMissing.HasChars())
   {
      LogTime(LOG_LEVEL_ERRORS, "ExpandLastGeneratedIDTokens:  No ID was generated for [%s], so [%s] cannot be sent!\n",
              firstMissing.Cstr(), text.Cstr());
      return B_DATA_NOT_FOUND;
   }
   return B_NO_ERROR;
}

const String& GetCreateObjectMagicIDToken()
{
   static const String token("^TBD^"); // built once, also when two threads ask first at the same time
   return token;
}

} // namespace qorvcommon
