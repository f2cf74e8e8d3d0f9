/*
 * Translates messages in place between the prefixed paths of core-dialect clients and the bare
 * paths of the single database. An incoming request is stripped first, and the returned flag tells
 * whether it held such a path. Replies get the absolute root in front, once only, since a second
 * pass would add it again.
 */
#include "simsystem/AutomationDialect.h"

namespace simsystem
{

namespace
{

const String SUBSCRIBE_CORE_PREFIX = String("SUBSCRIBE:") + CORE_DIALECT_PREFIX;
const uint32 MAX_NESTED_REQUESTS = 2; // a batch holds requests, never batches of batches

// What-codes of the replies whose field names are paths.
const uint32 RESULT_NODES = 0x21507232;    // '!Pr2'
const uint32 RESULT_INDEX = 0x21507234;    // '!Pr4'
const uint32 RESULT_SUBTREES = 0x21507237; // '!Pr7'

/** The text without the core prefix (after "SUBSCRIBE:" too), or the text itself when it has none. */
bool Strip(const String& text, String& retStripped)
{
   if (text.StartsWith(CORE_DIALECT_PREFIX))
   {
      retStripped = text.Substring(static_cast<uint32>(strlen(CORE_DIALECT_PREFIX)));
      return true;
   }
   if (text.StartsWith(SUBSCRIBE_CORE_PREFIX))
   {
      // "SUBSCRIBE:csproj/a/b" becomes "SUBSCRIBE:a/b": the marker stays in front and only the
      // prefix behind it goes.
      retStripped = String("SUBSCRIBE:") + text.Substring(SUBSCRIBE_CORE_PREFIX.Length());
      return true;
   }
   return false;
}

bool StripAux(Message& request, uint32 depth)
{
   bool found = false;
   // The names are copied out first, because renaming changes the field table that the iterator
   // walks.
   Queue<String> names;
   for (MessageFieldNameIterator it = request.GetFieldNameIterator(); it.HasData(); it++)
      (void)names.AddTail(it.GetFieldName());
   for (uint32 i = 0; i < names.GetNumItems(); i++)
   {
      String stripped;
      if (Strip(names[i], stripped) && request.Rename(names[i], stripped).IsOK()) found = true;
   }

   for (const char* field : {"!SnKy", "cowkey"})
   {
      const String* text;
      for (uint32 i = 0; request.FindString(field, i, &text).IsOK(); i++)
      {
         String stripped;
         if (Strip(*text, stripped) && request.ReplaceString(false, field, i, stripped).IsOK()) found = true;
      }
   }

   // The request itself is depth 0, so messages down to depth 2 are stripped; whatever those nest
   // stays as sent.
   if (depth < MAX_NESTED_REQUESTS)
   {
      MessageRef nested;
      for (uint32 i = 0; request.FindMessage("!SnKy", i, nested).IsOK(); i++)
         if (nested() && StripAux(*nested(), depth + 1)) found = true;
   }
   return found;
}

} // namespace

bool StripCoreDialectPaths(Message& request)
{
   return StripAux(request, 0);
}

status_t AddCoreDialectPaths(Message& reply)
{
   if ((reply.what != RESULT_NODES) && (reply.what != RESULT_INDEX) && (reply.what != RESULT_SUBTREES))
      return B_NO_ERROR;

   // Again collected before renaming. A node "a/b" becomes "/simsystem/core/csproj/a/b". An error
   // returns at once, leaving the fields already renamed in their new form.
   Queue<String> names;
   for (MessageFieldNameIterator it = reply.GetFieldNameIterator(); it.HasData(); it++)
      if (!it.GetFieldName().StartsWith('!')) (void)names.AddTail(it.GetFieldName());
   status_t ret;
   for (uint32 i = 0; i < names.GetNumItems(); i++)
      if ((ret = reply.Rename(names[i], String(CORE_DIALECT_REPLY_ROOT) + names[i])).IsError()) return ret;

   // Removed paths are string values, not field names, so they are replaced one by one at their
   // index.
   const String* removed;
   for (uint32 i = 0; reply.FindString("!SnRd", i, &removed).IsOK(); i++)
      if ((ret = reply.ReplaceString(false, "!SnRd", i, String(CORE_DIALECT_REPLY_ROOT) + *removed)).IsError())
         return ret;
   return B_NO_ERROR;
}

} // namespace simsystem
