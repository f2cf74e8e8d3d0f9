/*
 * Holds the same subscriptions in two forms: a queue per path, from which UpdateSubscription
 * builds the one upstream subscription, and a record per subscriber, which decides what nodes that
 * subscriber gets. Adding and removing change both; additions made while disconnected are only
 * stored, and UpdateConnected sends them later. Node updates are matched for each receiver and
 * open a batch for a subscriber on its first callback, which AutomationUpdateBatchEnding closes. A
 * subscriber must be registered before it can subscribe.
 */
#include "qorvcommon/automation/BasicAutomationUpdateGateway.h"

#include "corvid/regex/MultiQueryFilter.h"
#include "qorvcommon/util/PointerTags.h"

namespace qorvcommon
{

using corvid::B_BAD_ARGUMENT;
using corvid::B_DATA_NOT_FOUND;
using corvid::B_NO_ERROR;
using corvid::B_OUT_OF_MEMORY;
using corvid::ConstRef;
using corvid::HashtableIterator;
using corvid::Message;
using corvid::MessageRef;
using corvid::OrQueryFilter;
using corvid::PathMatcher;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::Ref;
using corvid::status_t;
using corvid::String;

// The provider is kept as a plain pointer that is not deleted here, so it must outlive the gateway
// unless it is null.
BasicAutomationUpdateGateway::BasicAutomationUpdateGateway(const IAccessPolicyProvider* provider,
                                                           IAutomationUpdateGateway* upstream, bool /* plainProtocol */)
    : ProxyAutomationUpdateGateway(upstream, corvid::B_UNIMPLEMENTED), _provider(provider)
{
}

BasicAutomationUpdateGateway::~BasicAutomationUpdateGateway()
{
   ClearSubscriptionsTable();
}

IAutomationSubscriber* BasicAutomationUpdateGateway::FindRegisteredSubscriber(const void* who) const
{
   if (who == nullptr) return nullptr;
   // The address is used only as a key to compare. It comes back as a subscriber only when the
   // table still holds it, since a tag can name one that is already gone.
   IAutomationSubscriber* key = static_cast<IAutomationSubscriber*>(const_cast<void*>(who));
   return _subscribers.ContainsKey(key) ? key : nullptr;
}

bool BasicAutomationUpdateGateway::IsRegisteredSubscriber(const IAutomationSubscriber* subscriber) const
{
   return _subscribers.ContainsKey(const_cast<IAutomationSubscriber*>(subscriber));
}

void BasicAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
   // Registering twice must not put a null record over the one that holds the subscriber's
   // subscriptions. A null record means registered without subscriptions; the first subscription
   // makes a real one.
   if ((subscriber == nullptr) || (_subscribers.ContainsKey(subscriber))) return;
   (void)_subscribers.Put(subscriber, Ref<BasicSubscriberInfo>());
}

status_t BasicAutomationUpdateGateway::UpdateSubscription(const String& path, IAutomationSubscriber* subscriber,
                                                          bool quietly)
{
   IAutomationUpdateGateway* up = Upstream();
   const Queue<SubscriberAndQueryFilter>* subs = _subscriptions.Get(path);
   // An empty queue counts as no subscription, because RemoveAutomationSubscription calls this
   // before it drops the emptied queue from the table.
   if ((subs == nullptr) || (subs->IsEmpty()))
      return up->RemoveAutomationSubscription(path, ConstRef<QueryFilter>(), GetSubscriberPart());

   // The source names whom the upstream data is for: the one subscriber that caused the change,
   // or, when subscriber is null, all of the path's. If A subscribed before B, the text is B's
   // pointer text, a comma and A's. A "sub_src" list read by MiscMessageReceivedFromGateway has
   // the same form.
   String source;
   if (subscriber)
      source = PointerToASCII(subscriber);
   else
   {
      for (uint32 i = subs->GetNumItems(); i > 0; i--)
      {
         if (source.Length() > 0) source += ',';
         source += PointerToASCII((*subs)[i - 1].subscriber);
      }
   }

   // Newest first: one filter passes as it is, several become one OR filter, and any subscription without a
   // filter means the whole path is wanted.
   ConstRef<QueryFilter> merged;
   Ref<OrQueryFilter> orFilter;
   bool haveFilter = false;
   for (uint32 i = subs->GetNumItems(); i > 0; i--)
   {
      const ConstRef<QueryFilter>& f = (*subs)[i - 1].filter;
      if (f() == nullptr)
      {
         // This also throws away a merge already begun: the filters collected so far would hold
         // back nodes that the unfiltered subscription wants.
         merged.Reset();
         break;
      }
      // With filters added in the order f1, f2, f3, merged is first f3, then an OR filter of f3
      // and f2, and f1 is then appended to that same OR filter.
      if (!haveFilter)
      {
         merged = f;
         haveFilter = true;
         continue;
      }
      if (orFilter() == nullptr)
      {
         orFilter.SetRef(newnothrow OrQueryFilter);
         if (orFilter() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            continue;
         }
         (void)orFilter()->GetChildren().AddTail(merged);
         merged = orFilter;
      }
      (void)orFilter()->GetChildren().AddTail(f);
   }

   // The tag goes up first, because the add call has no parameter for it.
   up->SetSubscriptionSourceTag(source);
   return up->AddAutomationSubscription(path, merged, GetSubscriberPart(), quietly);
}

status_t BasicAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                 const ConstRef<QueryFilter>& filter,
                                                                 IAutomationSubscriber* subscriber, bool quietly)
{
   if ((subscriber == nullptr) || (!_subscribers.ContainsKey(subscriber))) return B_BAD_ARGUMENT;

   Queue<SubscriberAndQueryFilter>* subs = _subscriptions.GetOrPut(path);
   if (subs == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // Duplicates are not merged: subscribing twice with the same path and filter queues two
   // entries, and each removal takes out one.
   SubscriberAndQueryFilter entry;
   entry.subscriber = subscriber;
   entry.filter = filter;
   entry.quietly = quietly;
   if (subs->AddTail(entry).IsError()) return B_OUT_OF_MEMORY;

   status_t ret = B_NO_ERROR;
   bool addedToInfo = false;
   Ref<BasicSubscriberInfo>* info = _subscribers.Get(subscriber);
   // This is the subscriber's first subscription, or its first since it had none left, because an
   // emptied record is dropped. While connected, it is told to look at the connection state at
   // this point.
   if ((info) && ((*info)() == nullptr))
   {
      Ref<BasicSubscriberInfo> newInfo(newnothrow BasicSubscriberInfo);
      if ((newInfo() == nullptr) || (_subscribers.Put(subscriber, newInfo).IsError()))
      {
         if (newInfo() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
         ret = B_OUT_OF_MEMORY;
      }
      else if (_connected)
         subscriber->AutomationGatewayConnectionStateChanged();
   }

   if (ret.IsOK())
   {
      // The callback above may have changed the tables: look again.
      info = _subscribers.Get(subscriber);
      if ((info == nullptr) || ((*info)() == nullptr))
         ret = B_BAD_ARGUMENT;
      else
      {
         // The record is filled before the upstream is asked, so that nodes arriving during that
         // call already find a match.
         ret = (*info)()->AddSubscription(path, filter);
         addedToInfo = ret.IsOK();
      }
   }

   // While disconnected nothing is sent. The entry keeps its quietly flag for UpdateConnected to
   // use.
   if ((ret.IsOK()) && (_connected)) ret = UpdateSubscription(path, subscriber, quietly);
   if (ret.IsOK()) return B_NO_ERROR;

   // Roll back: the subscription leaves no trace.
   info = _subscribers.Get(subscriber);
   if ((info) && ((*info)()))
   {
      // If this subscription never reached the record, removing it could take out an older one
      // with the same path and filter; addedToInfo prevents that.
      if (addedToInfo) (void)(*info)()->RemoveSubscription(path, filter, true);
      if ((*info)()->GetEntries().IsEmpty()) (*info).Reset();
   }
   subs = _subscriptions.Get(path);
   if (subs)
   {
      // The failed entry was added at the tail, so the walk starts there and leaves an older
      // duplicate in place.
      for (uint32 i = subs->GetNumItems(); i > 0; i--)
      {
         const SubscriberAndQueryFilter& e = (*subs)[i - 1];
         if ((e.subscriber == subscriber) && (e.filter() == filter()))
         {
            (void)subs->RemoveItemAt(i - 1);
            break;
         }
      }
      if (subs->IsEmpty()) (void)_subscriptions.Remove(path);
   }
   return ret;
}

status_t BasicAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                    const ConstRef<QueryFilter>& filter,
                                                                    IAutomationSubscriber* subscriber)
{
   Queue<SubscriberAndQueryFilter>* subs = _subscriptions.Get(path);
   // A path that nobody subscribes to is no error, while a known path without this subscriber and
   // filter gives B_DATA_NOT_FOUND.
   if (subs == nullptr) return B_NO_ERROR;

   uint32 found = subs->GetNumItems();
   for (uint32 i = 0; i < subs->GetNumItems(); i++)
   {
      const SubscriberAndQueryFilter& e = (*subs)[i];
      // Filters are compared by address, so the caller must pass the same filter object it
      // subscribed with; an equal copy is not found. Null matches null.
      if ((e.subscriber == subscriber) && (e.filter() == filter()))
      {
         found = i;
         break;
      }
   }
   if (found == subs->GetNumItems()) return B_DATA_NOT_FOUND;
   (void)subs->RemoveItemAt(found);

   // The subscriber's own record goes first, so that the nodes sent again because of the change are judged by
   // the subscriptions it still has.
   if (Ref<BasicSubscriberInfo>* info = _subscribers.Get(subscriber); (info) && ((*info)()))
   {
      (void)(*info)()->RemoveSubscription(path, filter);
      // Without a record the subscriber stays registered, but AutomationEntryUpdatedAux passes it
      // over until it subscribes again.
      if ((*info)()->GetEntries().IsEmpty()) (*info).Reset();
   }

   (void)UpdateSubscription(path, subscriber, false);

   // The upstream call can lead to callbacks that change the table, so the queue is looked up anew
   // and dropped only if it is still empty.
   subs = _subscriptions.Get(path);
   if ((subs) && (subs->IsEmpty())) (void)_subscriptions.Remove(path);
   return B_NO_ERROR;
}

status_t BasicAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
   // A null subscriber stands for everyone, which takes a single upstream call instead of one for
   // each path.
   if (subscriber == nullptr)
   {
      if (_connected) (void)Upstream()->RemoveAllAutomationSubscriptions(GetSubscriberPart());
      ClearSubscriptionsTable();
      return B_NO_ERROR;
   }

   status_t ret = B_NO_ERROR;
   // The batch encloses all the removals and has to be closed at the end, so an error is
   // remembered instead of returned at once.
   BeginGatewayOperationBatch(nullptr);
   const Ref<BasicSubscriberInfo>* info = _subscribers.Get(subscriber);
   if ((info) && ((*info)()))
   {
      // The walk uses a separate list, because each removal changes the record and the last one
      // drops it.
      Queue<SubscribedPathAndFilter> pairs;
      (*info)()->GetSubscriptions(pairs);
      for (uint32 i = pairs.GetNumItems(); i > 0; i--)
      {
         const status_t r = RemoveAutomationSubscription(pairs[i - 1].path, pairs[i - 1].filter, subscriber);
         if (r.IsError()) ret = r; // the earliest pair's error wins, as the walk goes backwards
      }
   }
   EndGatewayOperationBatch(nullptr);
   return ret;
}

void BasicAutomationUpdateGateway::GetReceivers(Queue<IAutomationSubscriber*>& ret) const
{
   // Callers get a list of their own, so callbacks may change the tables while it is walked. They
   // must therefore look up each receiver's record again before using it.
   ret.Clear();
   if (_sourceSubscribers.IsEmpty())
   {
      for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++) (void)ret.AddTail(it.CurrentKey());
   }
   else
   {
      // The source set holds addresses decoded from text, so only those that are registered are
      // passed on.
      for (auto it = _sourceSubscribers.GetIterator(); it.HasCurrent(); it++)
         if (_subscribers.ContainsKey(it.CurrentKey())) (void)ret.AddTail(it.CurrentKey());
   }
}

bool BasicAutomationUpdateGateway::DoesPathMatch(IAutomationSubscriber* subscriber, const PathMatcher* matcher,
                                                 const String& path, const Message* node) const
{
   // This holds even if the source set has changed since the receiver list was made.
   if ((_sourceSubscribers.HasItems()) && (!_sourceSubscribers.ContainsKey(subscriber))) return false;
   return (matcher != nullptr) && (matcher->MatchesPath(path.Cstr(), node, nullptr));
}

void BasicAutomationUpdateGateway::EnsureSubscriberInBatchGroup(IAutomationSubscriber* subscriber)
{
   // The subscriber enters the set before its callback, so an update made from within that
   // callback does not begin the batch twice. If it cannot be entered, no beginning is announced,
   // because no ending would follow.
   if (_batchGroup.ContainsKey(subscriber)) return;
   if (_batchGroup.Put(subscriber, corvid::Void()).IsError()) return;
   subscriber->AutomationUpdateBatchBeginning();
}

void BasicAutomationUpdateGateway::UpdateSubscriber(IAutomationSubscriber* subscriber, BasicSubscriberInfo& info,
                                                    const String& path, const MessageRef& node)
{
   // The record remembers which paths were delivered. A null node is passed on only when
   // ForgetDeliveredPath returns true, so a subscriber does not hear of the removal of a node it
   // never got.
   if (node())
   {
      if (!info.NoteDeliveredPath(path)) return;
      EnsureSubscriberInBatchGroup(subscriber);
      subscriber->AutomationEntryUpdated(path, node);
   }
   else if (info.ForgetDeliveredPath(path))
   {
      EnsureSubscriberInBatchGroup(subscriber);
      subscriber->AutomationEntryUpdated(path, MessageRef());
   }
}

void BasicAutomationUpdateGateway::AutomationEntryUpdatedAux(const String& path, const MessageRef& node,
                                                             IAutomationSubscriber* excluded)
{
   Queue<IAutomationSubscriber*> receivers;
   GetReceivers(receivers);
   for (uint32 i = 0; i < receivers.GetNumItems(); i++)
   {
      IAutomationSubscriber* r = receivers[i];
      if (r == excluded) continue;
      const Ref<BasicSubscriberInfo>* infoPtr = _subscribers.Get(r); // may have gone in an earlier callback
      if ((infoPtr == nullptr) || ((*infoPtr)() == nullptr)) continue;
      const Ref<BasicSubscriberInfo> info = *infoPtr; // kept alive through the callback
      const bool matched = DoesPathMatch(r, info(), path, node());
      // A failed match still leads to a call: if a node changes so that a filter no longer accepts
      // it, a subscriber that had it must learn that it is gone, and gets a null node.
      UpdateSubscriber(r, *info(), path, matched ? node : MessageRef());
   }
}

void BasicAutomationUpdateGateway::AutomationEntryUpdated(const String& path, const MessageRef& node)
{
   AutomationEntryUpdatedAux(path, node, nullptr);
}

void BasicAutomationUpdateGateway::AutomationUpdateBatchEnding()
{
   // Each subscriber leaves the set before its callback, so an update made there can open a new
   // batch, which this loop closes too. One that is unregistered by an earlier callback is out of
   // the set and is not called.
   while (_batchGroup.HasItems())
   {
      IAutomationSubscriber* s = *_batchGroup.GetFirstKey();
      (void)_batchGroup.RemoveFirstEntry();
      s->AutomationUpdateBatchEnding();
   }
   // The restriction to source subscribers ends with the batch; after it every registered
   // subscriber is considered again.
   _sourceSubscribers.Clear();
}

void BasicAutomationUpdateGateway::ClearSubscriptionsTable()
{
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++) it.CurrentValue().Reset();
   _batchGroup.Clear();
   _subscriptions.Clear();
}

void BasicAutomationUpdateGateway::UpdateConnected()
{
   const bool now = _enabled ? Upstream()->IsConnected() : false;
   // Only a change of state counts, so repeated calls do not send the subscriptions again.
   if (now == _connected) return;
   // The flag is set before anything else, because UpdateWantsStatusUpdates and calls made by
   // subscribers from their callbacks depend on it.
   _connected = now;

   BeginGatewayOperationBatch(nullptr);
   // Going down removes only the upstream side. The local subscriptions stay, to be sent on the
   // next connect.
   if (!now)
   {
      (void)Upstream()->RemoveAllAutomationSubscriptions(GetSubscriberPart());
      // With its tag forgotten, a late answer to an earlier request is dropped in
      // AutomationNodesRequestReturned.
      _pendingRequestTags.Clear();
   }
   else
   {
      for (HashtableIterator<String, Queue<SubscriberAndQueryFilter>> it(_subscriptions); it.HasCurrent(); it++)
      {
         const String path = it.CurrentKey();
         const Queue<SubscriberAndQueryFilter>& subs = it.CurrentValue();
         // One entry that is not quiet makes the whole path not quiet: flags of true, true and
         // false give false. The null subscriber passed below names all of the path's subscribers
         // as the source.
         bool allQuiet = true;
         for (uint32 i = 0; i < subs.GetNumItems(); i++)
            if (!subs[i].quietly) allQuiet = false;
         (void)UpdateSubscription(path, nullptr, allQuiet);
      }
   }

   // Subscribers hear of the new state after the subscriptions have been sent or removed. The
   // status patterns follow, since those set while disconnected were only stored.
   for (HashtableIterator<IAutomationSubscriber*, Ref<BasicSubscriberInfo>> it(_subscribers); it.HasCurrent(); it++)
      it.CurrentKey()->AutomationGatewayConnectionStateChanged();
   (void)UpdateWantsStatusUpdates();
   EndGatewayOperationBatch(nullptr);
}

void BasicAutomationUpdateGateway::SetEnabled(bool enabled)
{
   _enabled = enabled;
   UpdateConnected();
}

void BasicAutomationUpdateGateway::GatewayShutdown()
{
   AutomationGatewayShuttingDown();
}

void BasicAutomationUpdateGateway::AutomationGatewayShuttingDown()
{
   // Subscribers are told while their entries still exist. Once the tables are cleared, a late
   // UnregisterSubscriber finds nothing and returns at once.
   for (HashtableIterator<IAutomationSubscriber*, Ref<BasicSubscriberInfo>> it(_subscribers); it.HasCurrent(); it++)
      it.CurrentKey()->AutomationGatewayShuttingDown();

   _subscribers.Clear();
   _statusMatchers.Clear();
   ClearSubscriptionsTable();
   _pendingRequestTags.Clear();
   _sourceSubscribers.Clear();

   SetAutomationGateway(nullptr); // unregisters from the upstream, if there is one
}

void BasicAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
   // The subscriptions go first, because they are found through the subscriber's record. After
   // that, each table keyed by the subscriber has to drop it, since the keys are plain pointers
   // that do not keep the object alive.
   if ((subscriber == nullptr) || (!_subscribers.ContainsKey(subscriber))) return;
   (void)RemoveAllAutomationSubscriptions(subscriber);
   (void)_batchGroup.Remove(subscriber);
   (void)_subscribers.Remove(subscriber);
   (void)_pendingRequestTags.Remove(subscriber);
   (void)_sourceSubscribers.Remove(subscriber);
   // The combined status pattern can only change if this subscriber had one of its own.
   if (_statusMatchers.Remove(subscriber).IsOK()) (void)UpdateWantsStatusUpdates();
}

} // namespace qorvcommon
