// One pending value request of the multicast metering gateway.
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/TableSets.h"

namespace qorvcommon
{

using Request = UDPMulticastUpdateGateway::UDPControlPointsRequest;

// Registers with the owning gateway and subscribes to the requested addresses. Each address first
// gets a default value in _answers, so an address given twice is held, and waited for, once.
Request::UDPControlPointsRequest(UDPMulticastUpdateGateway* gateway, const String& tag,
                                 const IControlPointAddressSet& addresses, IControlPointValueSubscriber* requester)
    : IControlPointValueSubscriber(gateway, false), _owner(gateway),
      _expiryTime(GetRunTime64() + UDP_CONTROL_POINTS_REQUEST_EXPIRY), _tag(tag), _requester(requester),
      _requesterGateway((requester != nullptr) ? requester->GetMixerGateway() : GetDummyMixerGateway()),
      _requesterGatewayAsSubscriber(dynamic_cast<const IControlPointValueSubscriber*>(_requesterGateway))
{
   ControlPointAddressSetIterator iter;
   if (addresses.GetIterator(iter).IsOK())
   {
      for (const ControlPointAddress* a = iter.GetNextAddress(); a != nullptr; a = iter.GetNextAddress())
         if (_answers.Put(*a, ControlPointValue()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   }
   // Set before the subscription below, so that a value delivered while subscribing already finds
   // the count and the table complete.
   _remaining = static_cast<int32>(_answers.GetNumItems());

   _owner->BeginGatewayOperationBatch(nullptr);
   (void)_owner->AddMixerSubscription(addresses, this);
   _owner->EndGatewayOperationBatch(nullptr);
}

Request::~UDPControlPointsRequest()
{
   _answers.Clear(true);
   _answered.Clear(true);
}

// Stores the value, ends the subscription for that address and replies once no address is left.
// With A, B and C requested, values for A, A and B leave _remaining at 1; the value for C brings
// it to 0.
void Request::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
   if (IsFinished()) return;
   ControlPointValue* answer = _answers.Get(address);
   if (answer != nullptr)
   {
      *answer = value;
      // A repeated value for an address already answered replaces it without counting again.
      if ((!_answered.ContainsKey(address)) && (_answered.Put(address, Void()).IsOK())) _remaining--;
   }
   (void)_owner->RemoveMixerSubscription(SingleAddressSet(address), this);
   if (_remaining <= 0) Expire();
}

// Sends the reply with whatever has arrived: an address not yet answered goes out with its default
// value. A second call finds _requesterGateway null, so it neither replies nor reports completion
// again.
void Request::Expire()
{
   if (_requesterGateway != nullptr)
   {
      IControlPointValueUpdateGateway* gw = _requesterGateway;
      _requesterGateway = nullptr; // a reply that re-enters finds the request finished
      // The reply is sent only while the gateway still knows the requester; the owner is told of
      // completion either way.
      if (gw->IsRegisteredSubscriber(_requester))
      {
         TableAddressSet<ControlPointValue>* addresses = newnothrow TableAddressSet<ControlPointValue>(_answers);
         // Each set gets its reference before the null test, so if only one allocation succeeds,
         // that set is still released.
         const Ref<IControlPointAddressSet> addressesRef(addresses);
         TableValueSet<ControlPointAddress>* values = newnothrow TableValueSet<ControlPointAddress>(_answers);
         const Ref<IControlPointValueSet> valuesRef(values);
         if ((addresses == nullptr) || (values == nullptr))
            CORVID_WARN_OUT_OF_MEMORY;
         else
            gw->ControlPointValuesRequestReturned(_tag, addressesRef, valuesRef);
      }
      _owner->UDPControlPointsRequestComplete(this);
   }
   StopListening();
}

// Ends the request without a reply and without telling the owner. Clearing the gateway also keeps
// a later Expire() from sending one.
void Request::Cancel()
{
   _requesterGateway = nullptr;
   StopListening();
}

void Request::StopListening()
{
   // Unregistered as well: a finished request that stayed registered would keep a gateway that no hub uses any
   // more from being flushed, with its streams joined.
   if (GetMixerGatewayPointer() != nullptr) SetMixerGateway(nullptr, false);
}

} // namespace qorvcommon
