// The hub's event subscriptions: counted per name and per subscriber, one upstream subscription per distinct
// name, and each event delivered at most once to every registered subscriber whose names match it.
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"

using namespace corvid;

namespace qorvcommon
{

// Two sets of counts are kept in step: each subscriber's own table of names, and
// _eventSubscribers, which maps a name to its holders; _eventMatchers adds one matcher per name.
// AddEventSubscription raises the own count first and the holder count last, with any upstream
// call in between, and undoes its steps on failure. RemoveEventSubscription lowers both and, once
// a name has no holder left, drops its matcher and tells a connected proxy.
// RemoveAllEventSubscriptions repeats that removal until nothing is left or a step fails.
// EventsOccurred runs incoming names through the matchers and calls the holders it finds.
status_t BasicControlPointValueUpdateGateway::SubscribedEventsTable::RemoveEventSubscription(const String& eventName)
{
   uint32* count = counts.Get(eventName);
   if (count == nullptr) return B_DATA_NOT_FOUND;
   if (--(*count) == 0) (void)counts.Remove(eventName);
   return B_NO_ERROR;
}

status_t BasicControlPointValueUpdateGateway::AddEventSubscription(const String& eventName,
                                                                   IControlPointValueSubscriber* subscriber)
{
   // An unknown subscriber is a caller's mistake, not a lack of memory.
   SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if (info == nullptr) return B_BAD_ARGUMENT;
   if (info->events() == nullptr)
   {
      SubscribedEventsTable* t = newnothrow SubscribedEventsTable;
      if (t == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      info->events.SetRef(t);
   }
   const Ref<SubscribedEventsTable> events = info->events;
   // The own count goes up before the shared tables are touched, so each later failure has to give
   // it back.
   uint32* own = events()->counts.GetOrPut(eventName, 0u);
   if (own == nullptr) return B_OUT_OF_MEMORY;
   (*own)++;

   // Set when this call adds the matcher, so that the undo below leaves alone one that an earlier
   // subscription put there.
   bool madeMatcher = false;
   if (!_eventMatchers.ContainsKey(eventName))
   {
      StringMatcher* m = newnothrow StringMatcher;
      if (m == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      const Ref<StringMatcher> matcher(m);
      if (m) (void)m->SetPattern(eventName, true);
      if ((m == nullptr) || (_eventMatchers.Put(eventName, matcher).IsError()))
      {
         (void)events()->RemoveEventSubscription(eventName);
         return B_OUT_OF_MEMORY;
      }
      madeMatcher = true;
   }

   bool ok = false;
   Hashtable<IControlPointValueSubscriber*, uint32>* holders = _eventSubscribers.GetOrPut(eventName);
   if (holders)
   {
      // Read before GetOrPut adds this subscriber; afterwards the table has an item in any case,
      // and a first holder could not be told from a later one.
      const bool hadSubscribers = holders->HasItems();
      uint32* count = holders->GetOrPut(subscriber, 0u);
      if (count)
      {
         // Upstream is asked when the first holder arrives while connected. Without a connection
         // the tables are enough, as UpdateConnected subscribes to the names in _eventSubscribers
         // once the hub connects.
         if ((hadSubscribers) || (!_connected))
            ok = true;
         else
         {
            ok = ProxyControlPointValueUpdateGateway::AddEventSubscription(eventName, nullptr).IsOK();
            holders = _eventSubscribers.Get(eventName); // the proxy may have called back into us
            count = holders ? holders->Get(subscriber) : nullptr;
            if (count == nullptr) ok = false;
         }
         if ((ok) && (count)) (*count)++;
      }
   }
   if (ok) return B_NO_ERROR;

   // Undo everything this call did, so the subscriber may try again.
   if (Hashtable<IControlPointValueSubscriber*, uint32>* h = _eventSubscribers.Get(eventName))
   {
      const uint32* count = h->Get(subscriber);
      // A count of 0 marks an entry whose subscription was not completed; a higher count stands
      // for earlier subscriptions and must stay.
      if ((count) && (*count == 0)) (void)h->Remove(subscriber);
      if (h->IsEmpty()) (void)_eventSubscribers.Remove(eventName);
   }
   (void)events()->RemoveEventSubscription(eventName);
   if ((madeMatcher) && (!_eventSubscribers.ContainsKey(eventName))) (void)_eventMatchers.Remove(eventName);
   return B_ERROR;
}

status_t BasicControlPointValueUpdateGateway::RemoveEventSubscription(const String& eventName,
                                                                      IControlPointValueSubscriber* subscriber)
{
   const SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if ((info == nullptr) || (info->events() == nullptr)) return B_DATA_NOT_FOUND;
   // The own table decides first: a name this subscriber does not hold ends here, before the
   // shared counts are touched.
   if (info->events()->RemoveEventSubscription(eventName).IsError()) return B_DATA_NOT_FOUND;

   Hashtable<IControlPointValueSubscriber*, uint32>* holders = _eventSubscribers.Get(eventName);
   uint32* count = holders ? holders->Get(subscriber) : nullptr;
   if (count)
   {
      if (--(*count) == 0) (void)holders->Remove(subscriber);
      // If A subscribed twice and B once, the holders are A:2 and B:1. Two removals by A leave B:1
      // and send nothing; B's removal empties the table and ends the upstream subscription.
      if (holders->IsEmpty())
      {
         (void)_eventSubscribers.Remove(eventName);
         (void)_eventMatchers.Remove(eventName);
         if (_connected) return ProxyControlPointValueUpdateGateway::RemoveEventSubscription(eventName, nullptr);
      }
   }
   return B_NO_ERROR;
}

status_t BasicControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
   BeginGatewayOperationBatch(nullptr);
   status_t ret = B_NO_ERROR;
   if (subscriber)
   {
      const SubscriberInfo* info = GetSubscriberInfo(subscriber);
      if (info == nullptr)
         ret = B_ERROR;
      else
      {
         const Ref<SubscribedEventsTable> events = info->events;
         while ((events()) && (events()->counts.HasItems()))
         {
            // Copied, since the removal can destroy the key it was read from. One round takes off
            // one count, so a name subscribed to three times needs three rounds.
            const String name = *events()->counts.GetFirstKey();
            if (RemoveEventSubscription(name, subscriber).IsError())
            {
               ret = B_ERROR;
               break;
            }
         }
      }
   }
   else
   {
      while (_eventSubscribers.HasItems())
      {
         const Hashtable<IControlPointValueSubscriber*, uint32>* holders = _eventSubscribers.GetFirstValue();
         if ((holders == nullptr) || (holders->IsEmpty()))
         {
            ret = B_ERROR;
            break;
         }
         // The key is a registered subscriber and so not null, which takes the nested call into
         // the branch above.
         if (RemoveAllEventSubscriptions(*holders->GetFirstKey()).IsError())
         {
            ret = B_ERROR;
            break;
         }
      }
   }
   EndGatewayOperationBatch(nullptr);
   return ret;
}

void BasicControlPointValueUpdateGateway::EventsOccurred(const MessageRef& events)
{
   if (events() == nullptr) return;
   String eventName;
   for (uint32 i = 0; events()->FindString("evn", i, eventName).IsOK(); i++)
   {
      // Recipients are gathered before the first call; an event delivered from inside a callback gathers its own.
      Hashtable<IControlPointValueSubscriber*, uint32> recipients;
      for (auto it = _eventSubscribers.GetIterator(); it.HasCurrent(); it++)
      {
         const Ref<StringMatcher>* m = _eventMatchers.Get(it.CurrentKey());
         if ((m == nullptr) || ((*m)() == nullptr) || (!(*m)()->Match(eventName))) continue;
         for (auto s = it.CurrentValue().GetIterator(); s.HasCurrent(); s++)
            if (!recipients.ContainsKey(s.CurrentKey())) (void)recipients.Put(s.CurrentKey(), 0u);
      }
      // Registration is checked again before each call, because an earlier recipient's callback
      // may have unregistered this one.
      for (auto it = recipients.GetIterator(); it.HasCurrent(); it++)
         if (IsRegisteredSubscriber(it.CurrentKey())) it.CurrentKey()->EventOccurred(eventName);
   }
}

} // namespace qorvcommon
