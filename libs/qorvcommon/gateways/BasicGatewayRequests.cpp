// The hub's value requests: sent upstream under a tag naming the subscriber, split between the metering gateway and
// the proxy, and handed back only to the registered subscriber that still waits for that tag.
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SetCombining.h"
#include "qorvcommon/sets/TableSets.h"
#include "qorvcommon/util/PointerTags.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
constexpr uint32 POINTER_TEXT_LENGTH = 16;
constexpr char PROXY_TAG_SEPARATOR = ':';
constexpr char METERED_TAG_SEPARATOR = ';'; // never sent to the system: the metering gateway is local
} // namespace

String BasicControlPointValueUpdateGateway::MakeUpstreamTag(const IControlPointValueSubscriber* subscriber,
                                                            const String& tag, bool metered) const
{
   String ret = PointerToASCII(subscriber);
   ret += metered ? METERED_TAG_SEPARATOR : PROXY_TAG_SEPARATOR;
   ret += tag;
   return ret;
}

status_t BasicControlPointValueUpdateGateway::RequestControlPointValues(const String& requestTag,
                                                                        const Ref<IControlPointAddressSet>& addresses,
                                                                        MixerFlags flags,
                                                                        IControlPointValueSubscriber* subscriber)
{
   if ((!_connected) || (!IsRegisteredSubscriber(subscriber)) || (addresses() == nullptr)) return B_ERROR;
   ControlPointAddressSetIterator iter;
   if (addresses()->GetIterator(iter).IsError()) return B_ERROR;

   using AddressTable = Hashtable<ControlPointAddress, Void>;
   TableAddressSet<Void>* meteringPart = newnothrow TableAddressSet<Void>;
   const Ref<IControlPointAddressSet> meteringRef(meteringPart);
   TableAddressSet<Void>* proxyPart = newnothrow TableAddressSet<Void>;
   const Ref<IControlPointAddressSet> proxyRef(proxyPart);
   if ((meteringPart == nullptr) || (proxyPart == nullptr))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }

   SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if (info->requests() == nullptr)
   {
      RequestsTable* t = newnothrow RequestsTable;
      if (t == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_ERROR;
      }
      info->requests.SetRef(t);
   }
   const Ref<RequestsTable> requests = info->requests;
   const bool wasPending = requests()->tags.ContainsKey(requestTag);
   PendingRequest* pending = requests()->tags.GetOrPut(requestTag);
   if (pending == nullptr) return B_ERROR;

   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      AddressTable& target = IsRoutedToMetering(*a) ? meteringPart->GetTable() : proxyPart->GetTable();
      (void)target.Put(*a, Void());
   }
   // A split request is answered once from each side; it stays pending until both answers are in.
   if (!wasPending) pending->answersOutstanding = ((meteringPart->GetSize() > 0) && (proxyPart->GetSize() > 0)) ? 2 : 1;

   const String upstreamTag = MakeUpstreamTag(subscriber, requestTag);
   status_t ret;
   if (meteringPart->GetSize() == 0)
      ret = ProxyControlPointValueUpdateGateway::RequestControlPointValues(upstreamTag, addresses, flags, subscriber);
   else
   {
      ret = B_NO_ERROR;
      if ((proxyPart->GetSize() > 0) &&
          (ProxyControlPointValueUpdateGateway::RequestControlPointValues(upstreamTag, proxyRef, flags, subscriber)
               .IsError()))
         ret = B_ERROR;
      if (ret.IsOK())
      {
         // Noted before asking, as the metering gateway may answer from inside the call.
         IControlPointValueUpdateGateway* meter = GetMixerGateway();
         if (!wasPending)
         {
            if (PendingRequest* p = requests()->tags.Get(requestTag)) p->meteringGateway = meter;
         }
         if (meter
                 ->RequestControlPointValues(MakeUpstreamTag(subscriber, requestTag, true), meteringRef, flags,
                                             subscriber)
                 .IsError())
            ret = B_ERROR;
      }
   }
   if ((ret.IsError()) && (!wasPending)) (void)requests()->tags.Remove(requestTag);
   return ret;
}

status_t BasicControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& requestTag,
                                                                              IControlPointValueSubscriber* subscriber)
{
   SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if ((info == nullptr) || (info->requests() == nullptr) || (info->requests()->tags.Remove(requestTag).IsError()))
      return B_DATA_NOT_FOUND;
   if (_connected)
      (void)ProxyControlPointValueUpdateGateway::CancelControlPointValuesRequest(
          MakeUpstreamTag(subscriber, requestTag), subscriber);
   return B_NO_ERROR;
}

void BasicControlPointValueUpdateGateway::ControlPointValuesRequestReturned(
    const String& requestTag, const Ref<IControlPointAddressSet>& addresses, const Ref<IControlPointValueSet>& values)
{
   FlushControlPointUpdates(); // updates received before the result are delivered first

   if (requestTag == FAKE_TIME_QUERY_TAG)
   {
      TakeFakeTimeAnswer(addresses, values);
      return;
   }
   // The proxy's half: the first ':' ends the pointer text. The metering gateway's half: ';' right after it.
   const bool metered =
       (requestTag.Length() > POINTER_TEXT_LENGTH) && (requestTag[POINTER_TEXT_LENGTH] == METERED_TAG_SEPARATOR);
   const int32 separator = metered ? static_cast<int32>(POINTER_TEXT_LENGTH) : requestTag.IndexOf(PROXY_TAG_SEPARATOR);
   if (separator < 0) return;

   // The decoded pointer comes from outside text: it is only a key (hashed by its value, never followed) and is
   // used as a subscriber only once the registry has it.
   IControlPointValueSubscriber* subscriber = static_cast<IControlPointValueSubscriber*>(ASCIIToPointer(requestTag));
   if (subscriber == nullptr) return;
   TakeRequestAnswer(subscriber, requestTag.Substring(separator + 1), metered, addresses, values);
}

void BasicControlPointValueUpdateGateway::TakeRequestAnswer(IControlPointValueSubscriber* subscriber, const String& tag,
                                                            bool metered, const Ref<IControlPointAddressSet>& addresses,
                                                            const Ref<IControlPointValueSet>& values)
{
   SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if ((info == nullptr) || (info->requests() == nullptr)) return;
   const Ref<RequestsTable> requests = info->requests;
   PendingRequest* pending = requests()->tags.Get(tag);
   if (pending == nullptr) return;
   if (metered)
   {
      if (pending->meteringGateway == nullptr) return; // that half has already ended
      pending->meteringGateway = nullptr;
   }
   if (pending->answersOutstanding > 1)
   {
      // The first half of a split request: keep what it holds and wait for the other half.
      pending->answersOutstanding--;
      pending->addresses = addresses;
      pending->values = values;
      return;
   }

   Ref<IControlPointAddressSet> allAddresses = pending->addresses;
   Ref<IControlPointValueSet> allValues = pending->values;
   (void)requests()->tags.Remove(tag);
   if ((allAddresses() == nullptr) || (allValues() == nullptr) || (addresses() == nullptr) || (values() == nullptr))
   {
      // A half without results adds nothing; the other half's results stand alone.
      if ((addresses()) && (values()))
      {
         allAddresses = addresses;
         allValues = values;
      }
   }
   else if ((CombineAddressSets(allAddresses, addresses).IsError()) || (CombineValueSets(allValues, values).IsError()))
   {
      allAddresses = addresses; // cannot join them: the later half alone, rather than nothing
      allValues = values;
   }
   subscriber->ControlPointValuesRequestResultsReturned(tag, allAddresses, allValues);
}

void BasicControlPointValueUpdateGateway::FailAbandonedMeteredRequests()
{
   const IControlPointValueUpdateGateway* current = _udpMulticastDisabled ? nullptr : GetMixerGatewayPointer();
   struct Abandoned
   {
      IControlPointValueSubscriber* subscriber;
      String tag;
   };
   Queue<Abandoned> abandoned;
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
   {
      const RequestsTable* requests = it.CurrentValue().requests();
      if (requests == nullptr) continue;
      for (auto t = requests->tags.GetIterator(); t.HasCurrent(); t++)
      {
         const IControlPointValueUpdateGateway* gw = t.CurrentValue().meteringGateway;
         if ((gw != nullptr) && (gw != current))
            if (abandoned.AddTail(Abandoned{it.CurrentKey(), t.CurrentKey()}).IsError()) CORVID_WARN_OUT_OF_MEMORY;
      }
   }
   // Answered one at a time, each looked up again: a subscriber's callback may change the tables.
   for (uint32 i = 0; i < abandoned.GetNumItems(); i++)
      TakeRequestAnswer(abandoned[i].subscriber, abandoned[i].tag, true, Ref<IControlPointAddressSet>(),
                        Ref<IControlPointValueSet>());
}

void BasicControlPointValueUpdateGateway::ClearPendingControlPointValuesRequests(bool notify)
{
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
   {
      IControlPointValueSubscriber* subscriber = it.CurrentKey();
      const Ref<RequestsTable> requests = it.CurrentValue().requests;
      it.CurrentValue().requests.Reset();
      if ((!notify) || (requests() == nullptr)) continue;
      for (auto t = requests()->tags.GetIterator(); t.HasCurrent(); t++)
         subscriber->ControlPointValuesRequestResultsReturned(t.CurrentKey(), Ref<IControlPointAddressSet>(),
                                                              Ref<IControlPointValueSet>());
   }
}

} // namespace qorvcommon
