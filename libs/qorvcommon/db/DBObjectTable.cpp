/*
 * Packs a table of objects into one message and unpacks it into a table of archives. Keys and
 * archives sit in two parallel fields tied together by index alone, so both sides must keep them
 * in step. The description helpers work on the same message.
 */
#include "qorvcommon/db/DBObjectTable.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const FIELD_KEYS = "drg_key";
const char* const FIELD_OBJECTS = "drg_obj";
const char* const FIELD_DESCRIPTION = "drg_desc";
} // namespace

MessageRef MakeDBObjectMessage(const Hashtable<int32, Ref<CoreDBObject>>& table)
{
   if (table.GetNumItems() == 0) return MessageRef();

   MessageRef ret = GetMessageFromPool();
   if (ret.IsNull()) return MessageRef();

   for (auto iter = table.GetIterator(); iter.HasCurrent(); iter++)
   {
      const CoreDBObject* obj = iter.CurrentValue()();
      if (obj == nullptr) return MessageRef();

      // Overwritten on each pass, so the last object's type code remains.
      ret()->what = obj->TypeCode();
      if (ret()->AddInt32(FIELD_KEYS, iter.CurrentKey()).IsError()) return MessageRef();
      if (ret()->AddMessage(FIELD_OBJECTS, GetArchiveMessageFromPool(*obj)).IsError()) return MessageRef();
   }
   return ret;
}

status_t ParseDBObjectMessage(const Message& message, Hashtable<int32, MessageRef>& table)
{
   // The loop has no count to check; it ends at the first index without a usable archive.
   for (uint32 i = 0;; i++)
   {
      MessageRef archive;
      if ((message.FindMessage(FIELD_OBJECTS, i, archive).IsError()) || (archive.IsNull())) return B_NO_ERROR;

      // A key field holding a single value answers a later index with B_BAD_ARGUMENT, an array with
      // B_DATA_NOT_FOUND: either way this archive has no key.
      int32 key = 0;
      if (message.FindInt32(FIELD_KEYS, i, key).IsError()) return B_DATA_NOT_FOUND;
      if (table.Put(key, archive).IsError()) return B_OUT_OF_MEMORY;
   }
}

// Call this after the objects are added, as the count is taken now; a message with none gets the
// plural.
status_t AddDBObjectDescription(Message& message, const String& singular, const String& plural)
{
   return message.AddString(FIELD_DESCRIPTION,
                            (message.GetNumValuesInName(FIELD_OBJECTS, B_ANY_TYPE) == 1) ? singular : plural);
}

status_t ParseDBObjectDescription(const Message& message, String& out)
{
   // Whatever the lookup's error, callers see B_DATA_NOT_FOUND.
   return message.FindString(FIELD_DESCRIPTION, 0, out).IsOK() ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

} // namespace qorvcommon
