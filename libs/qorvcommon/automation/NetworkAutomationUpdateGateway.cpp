/*
 * Turns a subscriber's requests into command messages and passes them to a transmitter, and in the
 * other direction frames incoming updates with batch callbacks and forwards connection changes.
 * Commands go through SendMessageToGateway, which adds them to the pending batch while an
 * operation batch is open and transmits them otherwise. Titles of sent batches wait in a queue
 * until their tracking pings are answered, so a ping has to follow its batch directly. Callbacks
 * can unlink the one subscriber, which is why its pointer is tested again after them.
 */
#include "qorvcommon/automation/NetworkAutomationUpdateGateway.h"

#include "corvid/regex/PathClauses.h"
#include "corvid/regex/RegexTokens.h"
#include "corvid/system/ArgumentParsing.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/automation/AutomationTags.h"

namespace qorvcommon
{

using corvid::B_BAD_ARGUMENT;
using corvid::B_BAD_DATA;
using corvid::B_BAD_OBJECT;
using corvid::B_NO_ERROR;
using corvid::B_OUT_OF_MEMORY;
using corvid::ConstRef;
using corvid::GetMessageFromPool;
using corvid::Message;
using corvid::MessageRef;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::status_t;
using corvid::String;

// Marks a ping as the one sent behind a titled batch. HandlePong looks for the same field in the
// pong, so the name has to come back unchanged.
const String TRACK_BATCHES_TAG("_natbt");

namespace
{

// Read by gateways of the library's threads until the process is gone.
const corvid::ProcessWide<String> SUBSCRIBE_PREFIX("SUBSCRIBE:");

/** A pooled message, or null after the out-of-memory warning. */
MessageRef NewMessage(uint32 what)
{
   MessageRef m = GetMessageFromPool(what);
   if (m() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return m;
}

} // namespace

NetworkAutomationUpdateGateway::NetworkAutomationUpdateGateway(bool plainProtocol, bool trackBatches,
                                                               INetworkTransmitter* transmitter, void* cookie)
    : _plainProtocol(plainProtocol), _transmitter(transmitter), _cookie(cookie)
{
   if (trackBatches)
   {
      MessageRef ping = GetMessageFromPool(AUTOMATION_CMD_PING);
      // Kept only once the field is in it. If that fails, _trackingPing stays null and batches go
      // out without their titles being followed.
      if ((ping()) && (ping()->AddBool(TRACK_BATCHES_TAG, true).IsOK())) _trackingPing = ping;
   }
}

String NetworkAutomationUpdateGateway::DecoratePath(const String& path) const
{
   // "a/b" becomes "csproj/a/b", or stays "a/b" under the plain protocol.
   return _plainProtocol ? path : ("csproj/" + path);
}

status_t NetworkAutomationUpdateGateway::ConvertPathToUserSpace(String& path) const
{
   if (_plainProtocol) return B_NO_ERROR;
   // The prefix is expected as the clause at depth 3 with at least one clause after it. On every
   // failure path is left untouched, so callers can simply skip the entry.
   if (corvid::GetPathDepth(path.Cstr()) < 4) return B_BAD_ARGUMENT;
   const char* clause = corvid::GetPathClause(3, path.Cstr());
   if ((clause == nullptr) || (strncmp(clause, "csproj", 6) != 0)) return B_BAD_ARGUMENT;
   const char* slash = strchr(clause, '/');
   if (slash == nullptr) return B_BAD_ARGUMENT;
   // slash points into the text of path itself, so the new string is built completely before it is
   // assigned. From "csproj/a/b" this leaves "a/b".
   path = String(slash + 1);
   return B_NO_ERROR;
}

// --- operation batches and sending --------------------------------------------------------------------------

void NetworkAutomationUpdateGateway::BeginGatewayOperationBatch(const char* title)
{
   // Only the outermost level sets the title; titles of nested batches are ignored.
   if (_depth == 0) _batchTitle = String(title);
   _depth++;
}

void NetworkAutomationUpdateGateway::EndGatewayOperationBatch(const char* title)
{
   if (_depth == 0) return; // unbalanced: nothing is open
   // Inner levels just count down, and the commands gathered so far wait for the outermost end.
   if (--_depth > 0) return;

   if (_pendingBatch())
   {
      // A title given at the end replaces the one from the beginning.
      if (title) _batchTitle = String(title);
      if (_batchTitle.Length() > 0)
      {
         // The title needs a batch message to carry it, so a pending message that is some other
         // command is first wrapped in one.
         if (_pendingBatch()->what != AUTOMATION_CMD_BATCH)
         {
            MessageRef wrapper = GetMessageFromPool(AUTOMATION_CMD_BATCH);
            if ((wrapper()) && (wrapper()->AddMessage("!SnKy", _pendingBatch).IsOK())) _pendingBatch = wrapper;
         }
         (void)_pendingBatch()->AddString("undotitle", _batchTitle);
      }

      // The local reference keeps the message while the member is emptied. The depth is 0 by now,
      // so SendMessageToGateway transmits the batch instead of adding it to a pending one.
      const MessageRef batch = _pendingBatch;
      _pendingBatch.Reset();
      // The order of this chain matters: the ping goes out only after the batch, and the title is
      // queued only when its ping was sent, so pongs and titles stay paired. The name is announced
      // here only when nothing else is in flight; if "A" still waits, "B" is announced by the pong
      // for "A".
      if ((SendMessageToGateway(batch, nullptr).IsOK()) && (_trackingPing()) && (_batchTitle.Length() > 0) &&
          (SendMessageToGateway(_trackingPing, nullptr).IsOK()) && (_titlesInFlight.AddTail(_batchTitle).IsOK()) &&
          (_titlesInFlight.GetNumItems() == 1) && (_transmitter))
         _transmitter->CurrentBatchNameChanged(_titlesInFlight.Head());
   }
   // Cleared last because the chain above still needs the title, and also when nothing was
   // pending, so that it cannot leak into a later batch.
   _batchTitle.Clear();
   _pendingBatch.Reset();
}

status_t NetworkAutomationUpdateGateway::SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* sub)
{
   (void)sub;
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   // Inside a batch, success means only that the command was added; the result of the later
   // transmission does not reach this caller.
   if (_depth > 0) return corvid::AssembleBatchMessage(_pendingBatch, msg, false);
   return _transmitter ? _transmitter->SendMessageToNetwork(msg, _cookie) : B_BAD_OBJECT;
}

void NetworkAutomationUpdateGateway::GatewayShutdown()
{
   // A second shutdown finds no subscriber and does nothing.
   if (_subscriber == nullptr) return;
   _subscriber->AutomationGatewayShuttingDown();
   _subscriber = nullptr;
   _subscriberInBatch = false;
}

void NetworkAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* sub)
{
   // Anyone but the linked subscriber is ignored, so a former one cannot cut the link of its
   // successor.
   if ((sub == nullptr) || (sub != _subscriber)) return;
   _subscriber = nullptr;
   // Without this a subscriber linked later would count as already in a batch and miss the
   // beginning callback.
   _subscriberInBatch = false;
}

// --- commands ---------------------------------------------------------------------------------------------------

status_t NetworkAutomationUpdateGateway::SendSourcePing(const String& source)
{
   MessageRef ping = NewMessage(AUTOMATION_CMD_PING);
   if (ping() == nullptr) return B_OUT_OF_MEMORY;
   // An empty source is valid and is what closes a bracket opened with a non-empty one.
   if (const status_t r = ping()->AddString("sub_src", source); r.IsError()) return r;
   return SendMessageToGateway(ping, nullptr);
}

status_t NetworkAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                   const ConstRef<QueryFilter>& filter,
                                                                   IAutomationSubscriber* sub, bool quietly)
{
   if (IsMismatch(sub)) return B_BAD_OBJECT;

   MessageRef archive;
   // Archived before the first source ping, so that a filter which cannot be archived does not
   // leave an opening ping without its closing one.
   if (filter())
   {
      archive = corvid::GetArchiveMessageFromPool(*filter());
      if (archive() == nullptr) return B_BAD_DATA;
   }

   const String source = GetSubscriptionSourceTag();
   // With a source tag the subscribe command is sent between two pings, the first naming the
   // source and the second empty. As their pongs are passed on too, the subscriber can tell which
   // replies lie between them.
   if (source.Length() > 0)
   {
      if (const status_t r = SendSourcePing(source); r.IsError()) return r;
   }

   // From here on a failure is kept in ret instead of being returned, because the closing ping
   // must go out even when the subscribe command could not.
   status_t ret = B_NO_ERROR;
   MessageRef cmd = GetMessageFromPool(AUTOMATION_CMD_SUBSCRIBE);
   if (cmd() == nullptr)
      ret = B_OUT_OF_MEMORY;
   else
   {
      // For "a/b" the field is named "SUBSCRIBE:csproj/a/b", or "SUBSCRIBE:a/b" under the plain
      // protocol. Its value is the archived filter, or true when there is none.
      const String key = SUBSCRIBE_PREFIX.Get() + DecoratePath(path);
      ret = archive() ? cmd()->AddMessage(key, archive) : cmd()->AddBool(key, true);
      if ((ret.IsOK()) && (quietly)) ret = cmd()->AddBool("!SnQs", true);
      if (ret.IsOK()) ret = SendMessageToGateway(cmd, nullptr);
   }

   if (source.Length() > 0)
   {
      // A failed closing ping is reported even if the subscription itself was sent.
      if (const status_t r = SendSourcePing(String()); r.IsError()) ret = r;
   }
   return ret;
}

status_t NetworkAutomationUpdateGateway::RemoveAutomationSubscriptionAux(const String& pattern)
{
   MessageRef cmd = NewMessage(AUTOMATION_CMD_UNSUBSCRIBE);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   if (const status_t r = cmd()->AddString("!SnKy", SUBSCRIBE_PREFIX.Get() + DecoratePath(pattern)); r.IsError())
      return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                      const ConstRef<QueryFilter>& filter,
                                                                      IAutomationSubscriber* sub)
{
   (void)filter;
   if (IsMismatch(sub)) return B_BAD_ARGUMENT;
   // The command takes a pattern, so wildcards in the path are escaped: removing "a*" must drop
   // the subscription with that very text and not also the one on "ab".
   return RemoveAutomationSubscriptionAux(corvid::EscapeRegexTokens(path, nullptr));
}

status_t NetworkAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* sub)
{
   if (IsMismatch(sub)) return B_BAD_ARGUMENT;
   return RemoveAutomationSubscriptionAux("*");
}

status_t NetworkAutomationUpdateGateway::RequestAutomationNodeValues(const String& path,
                                                                     const ConstRef<QueryFilter>& filter)
{
   MessageRef archive;
   if (filter())
   {
      archive = corvid::GetArchiveMessageFromPool(*filter());
      if (archive() == nullptr) return B_BAD_DATA;
   }
   MessageRef cmd = NewMessage(AUTOMATION_CMD_GET_VALUES);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   status_t r = cmd()->AddString("!SnKy", DecoratePath(path));
   if ((r.IsOK()) && (archive())) r = cmd()->AddMessage("!SnFl", archive);
   return r.IsOK() ? SendMessageToGateway(cmd, nullptr) : r;
}

status_t NetworkAutomationUpdateGateway::RequestAutomationNodeSubtrees(const Queue<String>& paths,
                                                                       const Queue<ConstRef<QueryFilter>>& filters,
                                                                       const String& tag, uint32 maxDepth,
                                                                       IAutomationSubscriber* sub)
{
   if (IsMismatch(sub)) return B_BAD_ARGUMENT;
   MessageRef cmd = NewMessage(AUTOMATION_CMD_GET_SUBTREES);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;

   for (uint32 i = 0; i < paths.GetNumItems(); i++)
   {
      if (const status_t r = cmd()->AddString("!SnKy", DecoratePath(paths[i])); r.IsError()) return r;
      // Filters belong to paths by position. With three paths and two filters, the third path is
      // sent without one.
      if (i >= filters.GetNumItems()) continue;
      // A null filter is sent as an empty message to hold its place; leaving it out would shift
      // the later filters onto the wrong paths.
      MessageRef archive = NewMessage(0);
      if (archive() == nullptr) return B_OUT_OF_MEMORY;
      if (filters[i]())
      {
         if (const status_t r = filters[i]()->SaveToArchive(*archive()); r.IsError()) return r;
      }
      if (const status_t r = cmd()->AddMessage("!SnFl", archive); r.IsError()) return r;
   }
   // For 0xFFFFFFFF no depth field is sent at all.
   if (maxDepth != 0xFFFFFFFF)
   {
      if (const status_t r = cmd()->AddInt32("!MDep", static_cast<int32>(maxDepth)); r.IsError()) return r;
   }
   // The tag carries a mark of the subscriber, by which HandleSubtrees recognises the result as
   // its own.
   if (const status_t r = cmd()->AddString("!TRid", MakeMarkedTag(sub, tag)); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::CancelAutomationNodeSubtreesRequest(const String& tag,
                                                                             IAutomationSubscriber* sub)
{
   if (IsMismatch(sub)) return B_BAD_ARGUMENT;
   MessageRef cmd = NewMessage(AUTOMATION_CMD_CANCEL_SUBTREES);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   // The mark is built as in the request, so a cancel has to come with the same subscriber and the
   // same tag.
   if (const status_t r = cmd()->AddString("!TRid", MakeMarkedTag(sub, tag)); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::UploadAutomationNodeValues(const String& path, const MessageRef& values)
{
   MessageRef cmd = NewMessage(AUTOMATION_CORE_SET_NODES);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   // Unlike the paths of subscriptions and queries, this one is sent as given, without
   // DecoratePath.
   if (const status_t r = cmd()->AddMessage(path, values); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::UploadAutomationNodeValue(const String& path, const MessageRef& value,
                                                                   IAutomationSubscriber* sub,
                                                                   AutomationUploadFlags flags, const char* before,
                                                                   const char* cowKey)
{
   (void)sub;
   MessageRef cmd = NewMessage(0);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;

   const bool suppress = flags.IsBitSet(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY);
   // The name of the suppressing field depends on the command as well: under the plain protocol it
   // is "!SnQ2" for setting and inserting but "!SnQ3" for removing, and "suppressreply" for all
   // three otherwise.
   const char* suppressName = _plainProtocol ? "!SnQ2" : "suppressreply";
   status_t r;
   // A null value means removal, and this is tested first, so the index flag has no effect on it.
   if (value() == nullptr)
   {
      cmd()->what = _plainProtocol ? AUTOMATION_CMD_REMOVE_NODES : AUTOMATION_CORE_REMOVE_NODES;
      r = cmd()->AddString("!SnKy", path);
      suppressName = _plainProtocol ? "!SnQ3" : "suppressreply";
   }
   else if ((flags.IsBitSet(AUTOMATION_UPLOAD_FLAG_INDEX_INSERT)) && (path.EndsWith('/')))
   {
      // Needs both the flag and a trailing slash: "list/" inserts a child under "list". With the
      // flag but no slash the call is an ordinary set of the node.
      cmd()->what = _plainProtocol ? AUTOMATION_CMD_INSERT_NODE : AUTOMATION_CORE_INSERT_NODE;
      r = cmd()->AddString("!SnKy", path.Substring(0, path.Length() - 1));
      // The field name says where the child goes: in front of the entry named by before, or at the
      // end when before is null.
      if (r.IsOK()) r = cmd()->AddMessage(before ? before : "append", value);
   }
   else
   {
      cmd()->what = _plainProtocol ? AUTOMATION_CMD_SET_NODE : AUTOMATION_CORE_SET_NODE;
      r = cmd()->AddMessage(path, value);
   }
   if ((r.IsOK()) && (suppress)) r = cmd()->AddBool(suppressName, true);
   if ((r.IsOK()) && (cowKey)) r = cmd()->AddString("cowkey", DecoratePath(cowKey));
   // The first failure stays in r and skips the later steps, so an incomplete command is never
   // sent.
   return r.IsOK() ? SendMessageToGateway(cmd, nullptr) : r;
}

status_t NetworkAutomationUpdateGateway::RemoveAutomationNodes(const String& path, const ConstRef<QueryFilter>& filter)
{
   MessageRef archive;
   if (filter())
   {
      archive = corvid::GetArchiveMessageFromPool(*filter());
      if (archive() == nullptr) return B_BAD_ARGUMENT;
   }
   MessageRef cmd = NewMessage(_plainProtocol ? AUTOMATION_CMD_REMOVE_NODES : AUTOMATION_CORE_REMOVE_NODES);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   status_t r = cmd()->AddString("!SnKy", path);
   if ((r.IsOK()) && (archive())) r = cmd()->AddMessage("!SnFl", archive);
   return r.IsOK() ? SendMessageToGateway(cmd, nullptr) : r;
}

status_t NetworkAutomationUpdateGateway::UpdateLastInsertedNodes(const MessageRef& nodes)
{
   // Refused before anything is built, as this command has no plain counterpart here.
   if (_plainProtocol) return corvid::B_UNIMPLEMENTED;
   MessageRef cmd = NewMessage(AUTOMATION_CORE_UPDATE_LAST_INSERTED);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   if (const status_t r = cmd()->AddMessage("!SnKy", nodes); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::MoveIndexEntry(const String& path, const char* before)
{
   MessageRef cmd = NewMessage(_plainProtocol ? AUTOMATION_CMD_MOVE_INDEX_ENTRY : AUTOMATION_CORE_MOVE_INDEX_ENTRY);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   // Here the path is the field name and the position is the value, the other way round from an
   // insertion in UploadAutomationNodeValue.
   if (const status_t r = cmd()->AddString(DecoratePath(path), before ? before : "append"); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::PingServer(const String& tag, bool throughCore, IAutomationSubscriber* sub)
{
   if (IsMismatch(sub)) return B_BAD_ARGUMENT;
   // Either kind of ping is answered through HandlePong, which gives the subscriber its tag back
   // without the mark.
   MessageRef cmd = NewMessage(throughCore ? AUTOMATION_CORE_PING : AUTOMATION_CMD_PING);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   if (const status_t r = cmd()->AddString("tag", MakeMarkedTag(sub, tag)); r.IsError()) return r;
   return SendMessageToGateway(cmd, nullptr);
}

status_t NetworkAutomationUpdateGateway::SetSubscriberStatusSubscriptionString(const String& pattern,
                                                                               IAutomationSubscriber* sub)
{
   (void)sub;
   MessageRef cmd = NewMessage(AUTOMATION_CORE_STATUS_PATTERN);
   if (cmd() == nullptr) return B_OUT_OF_MEMORY;
   // An empty pattern still sends the command, just without a key.
   if (pattern.Length() > 0)
   {
      if (const status_t r = cmd()->AddString("!SnKy", pattern); r.IsError()) return r;
   }
   return SendMessageToGateway(cmd, nullptr);
}

// --- the link ---------------------------------------------------------------------------------------------------

void NetworkAutomationUpdateGateway::SetSubscriberInBatch(bool inBatch)
{
   // Handlers call this before each update; only the first call in a batch gets past this test, so
   // the beginning is told once.
   if ((_subscriber == nullptr) || (inBatch == _subscriberInBatch)) return;
   // Set before the callback, so a call that comes back in from there sees the new state and does
   // not announce it twice.
   _subscriberInBatch = inBatch;
   if (inBatch)
      _subscriber->AutomationUpdateBatchBeginning();
   else
      _subscriber->AutomationUpdateBatchEnding();
}

void NetworkAutomationUpdateGateway::BeginNetworkReceiveBatch(void* cookie)
{
   (void)cookie;
   _receivedEntryCount = 0;
}

void NetworkAutomationUpdateGateway::EndNetworkReceiveBatch(void* cookie)
{
   (void)cookie;
   // The end is told only if some update opened the batch; a receive batch that brought nothing
   // for the subscriber passes unnoticed.
   if ((_subscriber) && (_subscriberInBatch))
   {
      _subscriberInBatch = false;
      _subscriber->AutomationUpdateBatchEnding();
   }
   _receivedEntryCount = 0;
}

void NetworkAutomationUpdateGateway::ConnectedToNetwork(void* cookie)
{
   (void)cookie;
   // The state changes before the subscriber is told, so that what it does in the callback already
   // meets the new state.
   _connected = true;
   if (_subscriber) _subscriber->AutomationGatewayConnectionStateChanged();
}

void NetworkAutomationUpdateGateway::DisconnectedFromNetwork(void* cookie)
{
   (void)cookie;
   // Pongs for these batches are no longer waited for. Titles left in the queue would be taken by
   // the pongs of batches sent after a reconnect, and each name would then be announced for the
   // wrong batch.
   if (_titlesInFlight.HasItems())
   {
      _titlesInFlight.Clear();
      if (_transmitter) _transmitter->CurrentBatchNameChanged(String());
   }
   _connected = false;
   if (_subscriber) _subscriber->AutomationGatewayConnectionStateChanged();
}

} // namespace qorvcommon
