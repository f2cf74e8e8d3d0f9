// The basic automation gateway's requests, pings, sent messages, status subscriptions, index notifications,
// single-node uploads and access policies.
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/automation/AutomationTags.h"
#include "qorvcommon/automation/BasicAutomationUpdateGateway.h"
#include "qorvcommon/util/PointerTags.h"

namespace qorvcommon
{

using corvid::B_BAD_ARGUMENT;
using corvid::B_BAD_DATA;
using corvid::B_BAD_OBJECT;
using corvid::B_DATA_NOT_FOUND;
using corvid::B_NO_ERROR;
using corvid::B_OUT_OF_MEMORY;
using corvid::B_STRING_TYPE;
using corvid::ConstRef;
using corvid::HashtableIterator;
using corvid::MessageRef;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::Ref;
using corvid::status_t;
using corvid::String;
using corvid::StringMatcher;

namespace
{

/** Removes the first occurrence of tag from the queue; false when it is not there. */
bool RemoveFirstTag(Queue<String>& tags, const String& tag)
{
   // The same tag may be pending more than once, and one answer or cancellation settles just one
   // of them.
   for (uint32 i = 0; i < tags.GetNumItems(); i++)
      if (tags[i] == tag) return tags.RemoveItemAt(i).IsOK();
   return false;
}

} // namespace

status_t BasicAutomationUpdateGateway::RequestAutomationNodeSubtrees(const Queue<String>& paths,
                                                                     const Queue<ConstRef<QueryFilter>>& filters,
                                                                     const String& tag, uint32 maxDepth,
                                                                     IAutomationSubscriber* subscriber)
{
   if (subscriber == nullptr) return B_BAD_ARGUMENT;
   // Unlike a subscription, a request is not stored for a later connection; it is refused.
   if (!_connected) return B_BAD_OBJECT;

   Queue<String>* tags = _pendingRequestTags.GetOrPut(subscriber);
   if (tags == nullptr) return B_OUT_OF_MEMORY;
   // The tag is noted before the request goes up, because an answer may arrive within the upstream
   // call, and one whose tag is not pending is dropped.
   status_t ret = tags->AddTail(tag);
   if (ret.IsOK())
   {
      // The upstream knows only this gateway as the subscriber, so the mark is what leads the
      // answer back. A tag "t1" travels as the subscriber's 16 letters, ':' and "t1".
      ret = Upstream()->RequestAutomationNodeSubtrees(paths, filters, MakeMarkedTag(subscriber, tag), maxDepth,
                                                      GetSubscriberPart());
      if (ret.IsError())
      {
         tags = _pendingRequestTags.Get(subscriber); // the upstream may have called back into us
         // Only the entry added above is taken back, so the tail must still be this tag.
         if ((tags) && (tags->HasItems()) && (tags->Tail() == tag)) (void)tags->RemoveTail();
      }
   }
   // Empty queues are not kept. The queue is looked up again because the answer may already have
   // come and removed it.
   tags = _pendingRequestTags.Get(subscriber);
   if ((tags) && (tags->IsEmpty())) (void)_pendingRequestTags.Remove(subscriber);
   return ret;
}

void BasicAutomationUpdateGateway::AutomationNodesRequestReturned(const String& tag, const MessageRef& results)
{
   const void* who = nullptr;
   String inner;
   // A tag without a mark of the right length names no subscriber here and is ignored.
   if (!SplitMarkedTag(tag, who, inner)) return;
   // Only a subscriber that is still registered can be owed an answer.
   IAutomationSubscriber* s = FindRegisteredSubscriber(who);
   Queue<String>* tags = s ? _pendingRequestTags.Get(s) : nullptr;
   // An answer is passed on only while its tag is pending, so those to requests that were
   // cancelled or forgotten on disconnecting end here.
   if ((tags == nullptr) || (!RemoveFirstTag(*tags, inner))) return;
   // The bookkeeping is finished before the callback, in which the subscriber may make a new
   // request or unregister.
   if (tags->IsEmpty()) (void)_pendingRequestTags.Remove(s);
   s->AutomationNodesRequestReturned(inner, results);
}

status_t BasicAutomationUpdateGateway::CancelAutomationNodeSubtreesRequest(const String& tag,
                                                                           IAutomationSubscriber* subscriber)
{
   if (subscriber == nullptr) return B_BAD_ARGUMENT;
   if (!_connected) return B_BAD_OBJECT;
   Queue<String>* tags = _pendingRequestTags.Get(subscriber);
   if (tags == nullptr) return B_DATA_NOT_FOUND;
   // The tag is dropped before the upstream is asked, so an answer already on its way is ignored
   // even if cancelling fails, unless the same tag is pending a second time.
   if (!RemoveFirstTag(*tags, tag)) return B_DATA_NOT_FOUND;
   if (tags->IsEmpty()) (void)_pendingRequestTags.Remove(subscriber);
   return Upstream()->CancelAutomationNodeSubtreesRequest(MakeMarkedTag(subscriber, tag), GetSubscriberPart());
}

status_t BasicAutomationUpdateGateway::PingServer(const String& tag, bool throughCore,
                                                  IAutomationSubscriber* subscriber)
{
   if (!_connected) return B_BAD_OBJECT;
   // No list of pending pings is kept; the mark alone brings the answer back.
   return Upstream()->PingServer(MakeMarkedTag(subscriber, tag), throughCore, GetSubscriberPart());
}

void BasicAutomationUpdateGateway::ServerPonged(const String& tag)
{
   const void* who = nullptr;
   String inner;
   if (!SplitMarkedTag(tag, who, inner)) return;
   // The answer is dropped when the subscriber has unregistered in the meantime.
   if (IAutomationSubscriber* s = FindRegisteredSubscriber(who)) s->ServerPonged(inner);
}

status_t BasicAutomationUpdateGateway::SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* subscriber)
{
   if (!_connected) return B_BAD_OBJECT;
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   if (subscriber)
   {
      // The "tag" values work as a stack: a layer adds its subscriber at the end, and
      // MiscMessageReceivedFromGateway takes the last one off on the way back. With A added first
      // and B by the next layer, the reply is read as B, then A. The caller's own message is
      // changed by this.
      if (const status_t r = msg()->AddString("tag", PointerToASCII(subscriber)); r.IsError()) return r;
   }
   return Upstream()->SendMessageToGateway(msg, GetSubscriberPart());
}

status_t BasicAutomationUpdateGateway::MiscMessageReceivedFromGateway(const MessageRef& msg)
{
   if (msg() == nullptr) return B_BAD_ARGUMENT;

   const String* sources = nullptr;
   // Such a message is meant for the gateway itself: it replaces the set of source subscribers,
   // which then limits who gets nodes and index changes until AutomationUpdateBatchEnding clears
   // it.
   if (msg()->FindString("sub_src", 0, &sources).IsOK())
   {
      _sourceSubscribers.Clear();
      corvid::StringTokenizer tok(sources->Cstr(), ",", "");
      // The decoded addresses are stored without a lookup and serve only as keys; GetReceivers
      // leaves out those not registered. If none can be decoded, the set stays empty and nobody is
      // excluded.
      for (const char* t; (t = tok.GetNextToken()) != nullptr;)
         if (void* who = ASCIIToPointer(t))
            (void)_sourceSubscribers.Put(static_cast<IAutomationSubscriber*>(who), corvid::Void());
      return B_NO_ERROR;
   }

   const uint32 n = msg()->GetNumValuesInName("tag", B_STRING_TYPE);
   if (n == 0) return B_BAD_DATA;
   // This is a copy, because the value is removed from the message before it is decoded. The
   // subscriber then finds its own layer's tag, if there is one, as the last.
   String last;
   if (msg()->FindString("tag", n - 1, last).IsError()) return B_BAD_DATA;
   (void)msg()->RemoveData("tag", n - 1);
   IAutomationSubscriber* s = FindRegisteredSubscriber(ASCIIToPointer(last));
   return s ? s->MiscMessageReceivedFromGateway(msg) : B_BAD_DATA;
}

status_t BasicAutomationUpdateGateway::SetSubscriberStatusSubscriptionString(const String& pattern,
                                                                             IAutomationSubscriber* subscriber)
{
   if ((subscriber == nullptr) || (!_subscribers.ContainsKey(subscriber))) return B_BAD_ARGUMENT;

   const StringMatcher* current = _statusMatchers.Get(subscriber);
   // Having no stored pattern counts as an empty one, so clearing twice or setting the same
   // pattern again sends nothing upstream.
   if (pattern == (current ? current->GetPattern() : String())) return B_NO_ERROR;

   if (pattern.Length() > 0)
   {
      StringMatcher m;
      (void)m.SetPattern(pattern, true);
      if (_statusMatchers.Put(subscriber, m).IsError()) return B_OUT_OF_MEMORY;
   }
   else
      (void)_statusMatchers.Remove(subscriber);
   return UpdateWantsStatusUpdates();
}

status_t BasicAutomationUpdateGateway::UpdateWantsStatusUpdates()
{
   // The patterns remain stored, and UpdateConnected calls this again once the connection is up.
   if (!IsConnected()) return B_NO_ERROR;

   String combined;
   bool all = false;
   // Collecting the patterns in a table sends equal ones once: "a*", "b*" and "a*" from three
   // subscribers become one "a*" and one "b*", joined by a comma.
   corvid::Hashtable<String, corvid::Void> patterns;
   for (auto it = _statusMatchers.GetIterator(); it.HasCurrent(); it++)
   {
      const String& p = it.CurrentValue().GetPattern();
      if (p.Length() == 0) continue;
      // One subscriber that wants everything makes the other patterns needless.
      if (p == "*")
      {
         all = true;
         break;
      }
      (void)patterns.Put(p, corvid::Void());
   }
   // When no subscriber has a pattern, the combined text is empty and is still sent, so that it
   // takes the place of the earlier one.
   if (all)
      combined = "*";
   else
   {
      for (auto it = patterns.GetIterator(); it.HasCurrent(); it++)
      {
         if (combined.Length() > 0) combined += ',';
         // A backslash at the end would stand right before the joining comma and could escape it,
         // so it is cut off.
         combined += it.CurrentKey().WithoutSuffix('\\');
      }
   }
   return Upstream()->SetSubscriberStatusSubscriptionString(combined, GetSubscriberPart());
}

void BasicAutomationUpdateGateway::StatusUpdateReceived(const MessageRef& status)
{
   String name;
   // For a null status or one without this field the name stays empty, so only patterns that
   // accept an empty text let it through.
   if (status()) (void)status()->FindString("mlname", 0, name);
   for (HashtableIterator<IAutomationSubscriber*, StringMatcher> it(_statusMatchers); it.HasCurrent(); it++)
   {
      if (!it.CurrentValue().Match(name)) continue;
      IAutomationSubscriber* s = it.CurrentKey();
      // Status updates count as part of a batch too, so the subscriber gets its ending from
      // AutomationUpdateBatchEnding.
      EnsureSubscriberInBatchGroup(s);
      s->StatusUpdateReceived(status);
   }
}

void BasicAutomationUpdateGateway::NodeIndexCleared(const String& path)
{
   // Clearing has no index or key; the 'c' case does not pass these two values on.
   DoIndexNotifications(path, 'c', 0, String());
}

void BasicAutomationUpdateGateway::NodeIndexEntryInserted(const String& path, uint32 index, const String& key)
{
   DoIndexNotifications(path, 'i', index, key);
}

void BasicAutomationUpdateGateway::NodeIndexEntryRemoved(const String& path, uint32 index, const String& key)
{
   DoIndexNotifications(path, 'r', index, key);
}

void BasicAutomationUpdateGateway::DoIndexNotifications(const String& path, char kind, uint32 index, const String& key)
{
   Queue<IAutomationSubscriber*> receivers;
   GetReceivers(receivers);
   for (uint32 i = 0; i < receivers.GetNumItems(); i++)
   {
      IAutomationSubscriber* r = receivers[i];
      // The record is looked up for each receiver in turn, because an earlier callback may have
      // unregistered it or removed its last subscription.
      const Ref<BasicSubscriberInfo>* infoPtr = _subscribers.Get(r);
      if ((infoPtr == nullptr) || ((*infoPtr)() == nullptr)) continue;
      // An index change carries no node, so the match is made with a null one. Whether the path
      // was delivered before plays no part here.
      if (!(*infoPtr)()->MatchesPath(path.Cstr(), nullptr, nullptr)) continue;
      DoIndexNotificationAux(r, path, kind, index, key);
   }
}

void BasicAutomationUpdateGateway::DoIndexNotificationAux(IAutomationSubscriber* subscriber, const String& path,
                                                          char kind, uint32 index, const String& key)
{
   EnsureSubscriberInBatchGroup(subscriber);
   switch (kind)
   {
   case 'c':
      subscriber->NodeIndexCleared(path);
      break;
   case 'i':
      subscriber->NodeIndexEntryInserted(path, index, key);
      break;
   case 'r':
      subscriber->NodeIndexEntryRemoved(path, index, key);
      break;
   default:
      break;
   }
}

status_t BasicAutomationUpdateGateway::UploadAutomationNodeValue(const String& path, const MessageRef& value,
                                                                 IAutomationSubscriber* subscriber,
                                                                 AutomationUploadFlags flags, const char* before,
                                                                 const char* cowKey)
{
   const status_t ret =
       ProxyAutomationUpdateGateway::UploadAutomationNodeValue(path, value, subscriber, flags, before, cowKey);

   // The system will not echo a suppressed upload, so the other local subscribers hear it from us, but only once
   // it has really been handed on.
   if ((ret.IsOK()) && (flags.IsBitSet(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY)))
   {
      // The other subscribers get the value through the same matching as an update from the
      // upstream; the uploader is left out, as the value is its own.
      AutomationEntryUpdatedAux(path, value, subscriber);
      const Ref<BasicSubscriberInfo>* info = subscriber ? _subscribers.Get(subscriber) : nullptr;
      if ((info) && ((*info)()))
      {
         // The uploader's record still has to follow the change. Without the note, a later removal
         // of the node by somebody else would not be passed on to it by UpdateSubscriber. A null
         // value is itself a removal.
         if (value())
            (void)(*info)()->NoteDeliveredPath(path);
         else
            (void)(*info)()->ForgetDeliveredPath(path);
      }
   }
   return ret;
}

bool BasicAutomationUpdateGateway::IsAccessAllowed(int32 accessKind, const ControlPointAddress* address) const
{
   // Without a provider every access is allowed.
   return _provider ? _provider->IsAccessAllowed(accessKind, address) : true;
}

void BasicAutomationUpdateGateway::CallAccessPoliciesChangedOnAllSubscribers()
{
   for (HashtableIterator<IAutomationSubscriber*, Ref<BasicSubscriberInfo>> it(_subscribers); it.HasCurrent(); it++)
      it.CurrentKey()->AccessPoliciesChanged();
}

} // namespace qorvcommon
