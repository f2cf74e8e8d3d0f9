/*
 * Forwards each call one link along a chain of gateways, holding no values or subscriptions of its
 * own. Commands and queries go down to _proxy, while updates, events, request results and
 * connection changes go up to _reverseProxy. With no _proxy, a command that returns a status gives
 * _fixedStatus, a query gives false, 0 or null, and a void call does nothing; a callback with no
 * _reverseProxy is dropped silently. A subclass overrides the calls it wants to handle itself and
 * inherits the forwarding of the others, as NetworkControlPointValueUpdateGateway does when it
 * turns commands into messages but leaves ControlPointsUpdated as it is here.
 */
#include "qorvcommon/gateways/ProxyControlPointValueUpdateGateway.h"

namespace qorvcommon
{

using corvid::MessageRef;
using corvid::Ref;
using corvid::status_t;
using corvid::String;

ProxyControlPointValueUpdateGateway::~ProxyControlPointValueUpdateGateway()
{
   // Releasing both links by hand fixes the order, upward link first, whatever order the members
   // are declared in.
   _reverseProxy.Reset();
   _proxy.Reset();
}

void ProxyControlPointValueUpdateGateway::BeginGatewayOperationBatch(const char* batchName)
{
   // _proxy is looked up again in each call, so begin and end reach the same link only if _proxy
   // stays the same between them. A link may count depth, so every begin needs its end.
   if (_proxy()) _proxy()->BeginGatewayOperationBatch(batchName);
}

void ProxyControlPointValueUpdateGateway::EndGatewayOperationBatch(const char* batchName)
{
   if (_proxy()) _proxy()->EndGatewayOperationBatch(batchName);
}

status_t ProxyControlPointValueUpdateGateway::SendMessageToGateway(const MessageRef& msg,
                                                                   IUpdateGatewaySubscriber* subscriber)
{
   return _proxy() ? _proxy()->SendMessageToGateway(msg, subscriber) : _fixedStatus;
}

void ProxyControlPointValueUpdateGateway::BeginGatewayMessageReceivedBatch()
{
   // The base class opens its batch first, and does so even with no reverse proxy, so this link is
   // already inside the batch when the links above hear of it.
   IControlPointValueUpdateGateway::BeginGatewayMessageReceivedBatch();
   if (_reverseProxy()) _reverseProxy()->BeginGatewayMessageReceivedBatch();
}

void ProxyControlPointValueUpdateGateway::EndGatewayMessageReceivedBatch()
{
   // Reverse order of the begin, so that batches nest. With links A and B, where B is A's reverse
   // proxy, the base batches open as A, B and close as B, A; swapping these two lines would close
   // A while B is still open.
   if (_reverseProxy()) _reverseProxy()->EndGatewayMessageReceivedBatch();
   IControlPointValueUpdateGateway::EndGatewayMessageReceivedBatch();
}

void ProxyControlPointValueUpdateGateway::GatewayShutdown()
{
   // Shutdown travels down with the commands, unlike the other Gateway... notifications here,
   // which travel up.
   if (_proxy()) _proxy()->GatewayShutdown();
}

bool ProxyControlPointValueUpdateGateway::IsConnected() const
{
   return _proxy() ? _proxy()->IsConnected() : false;
}

status_t ProxyControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                   IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->AddMixerSubscription(addresses, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                      IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->RemoveMixerSubscription(addresses, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->RemoveAllMixerSubscriptions(subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values,
                                                                    IControlPointValueSubscriber* subscriber,
                                                                    MixerFlags flags)
{
   // The status is that of the next link and need not mean the values have left: a network link
   // may hold them until its connection polls.
   return _proxy() ? _proxy()->SetControlPointValues(addresses, values, subscriber, flags) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::AddControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& deltas,
                                                                    const IControlPointValueSet* minimums,
                                                                    const IControlPointValueSet* maximums,
                                                                    IControlPointValueSubscriber* subscriber)
{
   // minimums and maximums are pointers and go on unchecked, so a null reaches the next link as
   // null.
   return _proxy() ? _proxy()->AddControlPointValues(addresses, deltas, minimums, maximums, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::RequestControlPointValues(const String& requestTag,
                                                                        const Ref<IControlPointAddressSet>& addresses,
                                                                        MixerFlags flags,
                                                                        IControlPointValueSubscriber* subscriber)
{
   // The status covers only the handing over of the request. The values come back later through
   // ControlPointValuesRequestReturned, which carries a requestTag to match the answer to its
   // request.
   return _proxy() ? _proxy()->RequestControlPointValues(requestTag, addresses, flags, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& requestTag,
                                                                              IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->CancelControlPointValuesRequest(requestTag, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::CopyControlPointValues(const Ref<IControlPointAddressSet>& sources,
                                                                     const Ref<IControlPointAddressSet>& destinations)
{
   return _proxy() ? _proxy()->CopyControlPointValues(sources, destinations) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::SendTriggerEvent(const String& eventName)
{
   return _proxy() ? _proxy()->SendTriggerEvent(eventName) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::AddEventSubscription(const String& eventName,
                                                                   IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->AddEventSubscription(eventName, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::RemoveEventSubscription(const String& eventName,
                                                                      IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->RemoveEventSubscription(eventName, subscriber) : _fixedStatus;
}

status_t ProxyControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
   return _proxy() ? _proxy()->RemoveAllEventSubscriptions(subscriber) : _fixedStatus;
}

void ProxyControlPointValueUpdateGateway::ControlPointsUpdated(const IControlPointAddressSet& addresses,
                                                               const IControlPointValueSet& values)
{
   if (_reverseProxy()) _reverseProxy()->ControlPointsUpdated(addresses, values);
}

void ProxyControlPointValueUpdateGateway::EventsOccurred(const MessageRef& events)
{
   if (_reverseProxy()) _reverseProxy()->EventsOccurred(events);
}

bool ProxyControlPointValueUpdateGateway::IsUpdateFromLocal() const
{
   // Asked of _proxy although it concerns updates, which arrive from that side; the links above
   // cannot answer it.
   return _proxy() ? _proxy()->IsUpdateFromLocal() : false;
}

void ProxyControlPointValueUpdateGateway::ControlPointValuesRequestReturned(
    const String& requestTag, const Ref<IControlPointAddressSet>& addresses, const Ref<IControlPointValueSet>& values)
{
   if (_reverseProxy()) _reverseProxy()->ControlPointValuesRequestReturned(requestTag, addresses, values);
}

const ControlPointValue*
ProxyControlPointValueUpdateGateway::GetSubscribedLocalValue(const ControlPointAddress& address) const
{
   // The pointer is passed on without a copy, so its lifetime is set by the link that answered.
   // Null is also the result when there is no proxy.
   return _proxy() ? _proxy()->GetSubscribedLocalValue(address) : nullptr;
}

bool ProxyControlPointValueUpdateGateway::IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& address,
                                                                                    int64 time) const
{
   return _proxy() ? _proxy()->IsSubscribedLocalValueTimeDependentAtTime(address, time) : false;
}

bool ProxyControlPointValueUpdateGateway::IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const
{
   // Registrations are not recorded here, so without a proxy this stays false even after
   // RegisterSubscriber.
   return _proxy() ? _proxy()->IsRegisteredSubscriber(subscriber) : false;
}

void ProxyControlPointValueUpdateGateway::GatewayDisconnected()
{
   // Only passes the news up. No connection state is kept here, and IsConnected asks _proxy afresh
   // each time.
   if (_reverseProxy()) _reverseProxy()->GatewayDisconnected();
}

void ProxyControlPointValueUpdateGateway::GatewayConnected()
{
   if (_reverseProxy()) _reverseProxy()->GatewayConnected();
}

int64 ProxyControlPointValueUpdateGateway::GetSystemTime() const
{
   // Without a proxy the time is 0, which a caller cannot tell from a link that reports 0 itself.
   return _proxy() ? _proxy()->GetSystemTime() : 0;
}

void ProxyControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsBatchCompletions)
{
   if (_proxy()) _proxy()->RegisterSubscriber(subscriber, wantsBatchCompletions);
}

void ProxyControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
   if (_proxy()) _proxy()->UnregisterSubscriber(subscriber);
}

IControlPointValueUpdateGateway* GetDummyMixerGateway()
{
   // Built on the first call and shared by all callers, who must not delete it. It is given a
   // status but no proxy, so it can stand in where a gateway pointer must not be null.
   static ProxyControlPointValueUpdateGateway dummy(corvid::B_UNIMPLEMENTED);
   return &dummy;
}

} // namespace qorvcommon
