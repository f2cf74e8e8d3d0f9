// How the network automation gateway reads the system's replies and notifications.
#include "qorvcommon/automation/AutomationTags.h"
#include "qorvcommon/automation/NetworkAutomationUpdateGateway.h"

namespace qorvcommon
{

using corvid::B_ANY_TYPE;
using corvid::B_BAD_ARGUMENT;
using corvid::B_BAD_DATA;
using corvid::B_BAD_OBJECT;
using corvid::B_MESSAGE_TYPE;
using corvid::B_NO_ERROR;
using corvid::B_STRING_TYPE;
using corvid::GetMessageFromPool;
using corvid::Message;
using corvid::MessageFieldNameIterator;
using corvid::MessageRef;
using corvid::status_t;
using corvid::String;

namespace
{

/** Reads the decimal index of an index entry ("i7:key", "r3"): digits only, up to the ':' or the end, at most
 *  maxValue. False for anything else. */
bool ParseIndexEntry(const char* text, uint32 maxValue, uint32& retIndex)
{
   // Callers pass the text after the kind letter, so "i7:key" arrives as "7:key" and gives 7. The
   // 64-bit value cannot wrap: it is at most a 32-bit maximum before it is multiplied by ten.
   uint64_t value = 0;
   const char* p = text;
   for (; (*p != '\0') && (*p != ':'); p++)
   {
      if ((*p < '0') || (*p > '9')) return false;
      value = (value * 10) + static_cast<uint64_t>(*p - '0');
      // Tested at each digit, so an endless run of digits ends the scan early instead of
      // overflowing.
      if (value > maxValue) return false;
   }
   // No digits at all, as in ":key" or an empty text, is refused rather than read as index 0.
   if (p == text) return false;
   retIndex = static_cast<uint32>(value);
   return true;
}

} // namespace

status_t NetworkAutomationUpdateGateway::MessageReceivedFromNetwork(const MessageRef& msg, void* cookie)
{
   (void)cookie;
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   // HandlePong counts on this test: it passes "sub_src" pongs to the subscriber without looking
   // at the pointer again.
   if (_subscriber == nullptr) return B_BAD_OBJECT;

   switch (msg()->what)
   {
   case AUTOMATION_REPLY_NODES:
      return HandleNodes(*msg());
   case AUTOMATION_REPLY_INDEX:
      return HandleIndex(*msg());
   case AUTOMATION_REPLY_PONG:
   case AUTOMATION_CORE_REPLY_PONG:
      return HandlePong(msg);
   case AUTOMATION_REPLY_SUBTREES:
      return HandleSubtrees(*msg());
   case AUTOMATION_CORE_REPLY_STATUS:
      SetSubscriberInBatch(true);
      // Opening the batch calls the subscriber, which may unregister itself there, so the pointer
      // is tested again.
      if (_subscriber) _subscriber->StatusUpdateReceived(msg);
      return B_NO_ERROR;
   default:
      return HandleOther(msg);
   }
}

status_t NetworkAutomationUpdateGateway::HandleNodes(const Message& msg)
{
   uint32 count = msg.GetNumNames(B_ANY_TYPE);
   // The list of removed paths is a field but not an entry: three names with "!SnRd" among them
   // count as two. Names are counted, not values, so a path with several nodes counts once.
   if ((count > 0) && (msg.GetNumValuesInName("!SnRd", B_ANY_TYPE) > 0)) count--;
   _receivedEntryCount += count;

   // Removals are told before the new nodes, so a path that is in both parts of one message ends
   // up with its node present.
   const uint32 numRemoved = msg.GetNumValuesInName("!SnRd", B_STRING_TYPE);
   for (uint32 i = 0; i < numRemoved; i++)
   {
      String path;
      // A path that cannot be converted is skipped, and the rest of the message is still handled.
      if ((msg.FindString("!SnRd", i, path).IsError()) || (ConvertPathToUserSpace(path).IsError())) continue;
      SetSubscriberInBatch(true);
      if (_subscriber == nullptr) return B_NO_ERROR; // unregistered from inside a callback
      // A null message tells the subscriber that the node is gone.
      _subscriber->AutomationEntryUpdated(path, MessageRef());
   }

   // Only message fields are visited, which keeps the strings of "!SnRd" out of this loop.
   for (MessageFieldNameIterator it(msg, B_MESSAGE_TYPE); it.HasData(); it++)
   {
      String path = it.GetFieldName();
      if (ConvertPathToUserSpace(path).IsError()) continue;
      const uint32 n = msg.GetNumValuesInName(it.GetFieldName(), B_MESSAGE_TYPE);
      // Several nodes under one path are handed over one by one in their order, so the last one is
      // what the subscriber is left with.
      for (uint32 i = 0; i < n; i++)
      {
         MessageRef node;
         if (msg.FindMessage(it.GetFieldName(), i, node).IsError()) continue;
         SetSubscriberInBatch(true);
         if (_subscriber == nullptr) return B_NO_ERROR;
         _subscriber->AutomationEntryUpdated(path, node);
      }
   }
   return B_NO_ERROR;
}

status_t NetworkAutomationUpdateGateway::HandleIndex(const Message& msg)
{
   for (MessageFieldNameIterator it(msg, B_STRING_TYPE); it.HasData(); it++)
   {
      String path = it.GetFieldName();
      if (ConvertPathToUserSpace(path).IsError()) continue;
      const uint32 n = msg.GetNumValuesInName(it.GetFieldName(), B_STRING_TYPE);
      for (uint32 i = 0; i < n; i++)
      {
         const String* s = nullptr;
         if (msg.FindString(it.GetFieldName(), i, &s).IsError()) continue;
         // The first character selects the operation. An empty string gives '\0', which ends in
         // the default case and calls nothing.
         const char kind = (s->Length() > 0) ? (*s)[0] : '\0';
         uint32 index = 0;
         if ((kind == 'i') || (kind == 'r'))
         {
            // The index comes from the remote side: an entry whose index does not read cleanly is dropped.
            if (!ParseIndexEntry(s->Cstr() + 1, MAX_INDEX_VALUE, index)) continue;
         }
         // The key is what follows the first colon: "i7:key" gives index 7 and "key", while "r3"
         // gives index 3 and an empty key. Further colons stay part of the key.
         const int32 colon = s->IndexOf(':');
         const String key = (colon >= 0) ? s->Substring(static_cast<uint32>(colon) + 1) : String();

         SetSubscriberInBatch(true);
         // Both the batch start above and the callback of an earlier turn may have unlinked the
         // subscriber, hence the test in each turn.
         if (_subscriber == nullptr) return B_NO_ERROR;
         switch (kind)
         {
         case 'c':
            _subscriber->NodeIndexCleared(path);
            break;
         case 'i':
            _subscriber->NodeIndexEntryInserted(path, index, key);
            break;
         case 'r':
            _subscriber->NodeIndexEntryRemoved(path, index, key);
            break;
         default:
            break;
         }
      }
   }
   return B_NO_ERROR;
}

status_t NetworkAutomationUpdateGateway::HandlePong(const MessageRef& msg)
{
   // These pongs answer SendSourcePing and go straight on, without opening an update batch.
   if (msg()->GetNumValuesInName("sub_src", B_STRING_TYPE) > 0) return _subscriber->MiscMessageReceivedFromGateway(msg);

   String tag;
   (void)msg()->FindString("tag", 0, tag);
   const void* who = nullptr;
   String inner;
   // The address taken from the tag is only compared, never followed, so a pong meant for another
   // subscriber is not delivered as this one's.
   if ((SplitMarkedTag(tag, who, inner)) && (who != nullptr) && (who == static_cast<const void*>(_subscriber)))
   {
      SetSubscriberInBatch(true);
      if (_subscriber) _subscriber->ServerPonged(inner);
      return B_NO_ERROR;
   }

   // Pongs are matched to titles by order alone. With "A" and "B" in flight the first pong drops
   // "A" and announces "B", and the second announces an empty name. When no title is waiting, the
   // pong is treated like other messages.
   if ((msg()->GetNumValuesInName(TRACK_BATCHES_TAG, B_ANY_TYPE) > 0) && (_titlesInFlight.RemoveHead().IsOK()) &&
       (_transmitter))
   {
      _transmitter->CurrentBatchNameChanged(_titlesInFlight.HasItems() ? _titlesInFlight.Head() : String());
      return B_NO_ERROR;
   }
   return HandleOther(msg);
}

status_t NetworkAutomationUpdateGateway::HandleSubtrees(const Message& msg)
{
   String id;
   const void* who = nullptr;
   String tag;
   // A result marked for someone else is dropped and still reported as handled, since nothing is
   // wrong with the message itself.
   if ((msg.FindString("!TRid", 0, id).IsError()) || (!SplitMarkedTag(id, who, tag)) || (who == nullptr) ||
       (who != static_cast<const void*>(_subscriber)))
      return B_NO_ERROR;

   MessageRef results = GetMessageFromPool(0);
   if (results() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_NO_ERROR;
   }
   // The fields are put under their converted paths; those that do not convert are left out, so
   // the subscriber may be given an empty result for its tag.
   for (MessageFieldNameIterator it(msg, B_MESSAGE_TYPE); it.HasData(); it++)
   {
      String path = it.GetFieldName();
      if (ConvertPathToUserSpace(path).IsOK()) (void)msg.ShareName(it.GetFieldName(), *results(), path);
   }
   SetSubscriberInBatch(true);
   if (_subscriber) _subscriber->AutomationNodesRequestReturned(tag, results);
   return B_NO_ERROR;
}

status_t NetworkAutomationUpdateGateway::HandleOther(const MessageRef& msg)
{
   // Without a string "tag" the message is refused, and neither a batch start nor the message
   // reaches the subscriber.
   if (msg()->GetNumValuesInName("tag", B_STRING_TYPE) == 0) return B_BAD_DATA;
   SetSubscriberInBatch(true);
   return _subscriber ? _subscriber->MiscMessageReceivedFromGateway(msg) : B_BAD_OBJECT;
}

} // namespace qorvcommon
