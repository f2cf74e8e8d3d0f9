/*
 * Hands each gateway operation on to whatever gateway Target() yields at that moment, with the
 * arguments unchanged. When there is none, operations that return a status answer _fixedStatus,
 * queries answer false or 0, and void calls do nothing. No call is queued or remembered here, so
 * one made without a target is not replayed later. The end of the file supplies one shared gateway
 * built from a fixed status alone.
 */
#include "qorvcommon/automation/ProxyAutomationUpdateGateway.h"
#include "corvid/util/ProcessWide.h"

namespace qorvcommon
{

using corvid::ConstRef;
using corvid::MessageRef;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::status_t;
using corvid::String;

void ProxyAutomationUpdateGateway::BeginGatewayOperationBatch(const char* batchName)
{
   // Target() is asked again on each call and no open batch is recorded here, so the target has to
   // stay the same until the matching end call, or the end reaches a gateway that never saw the
   // begin.
   if (IAutomationUpdateGateway* t = Target()) t->BeginGatewayOperationBatch(batchName);
}

void ProxyAutomationUpdateGateway::EndGatewayOperationBatch(const char* batchName)
{
   if (IAutomationUpdateGateway* t = Target()) t->EndGatewayOperationBatch(batchName);
}

status_t ProxyAutomationUpdateGateway::SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   // The target's own status comes back unchanged, so a caller cannot tell from the value alone
   // whether a target refused the message or _fixedStatus was used.
   return t ? t->SendMessageToGateway(msg, subscriber) : _fixedStatus;
}

void ProxyAutomationUpdateGateway::GatewayShutdown()
{
   if (IAutomationUpdateGateway* t = Target()) t->GatewayShutdown();
}

bool ProxyAutomationUpdateGateway::IsConnected() const
{
   const IAutomationUpdateGateway* t = Target();
   // Having no target counts as being disconnected.
   return t ? t->IsConnected() : false;
}

status_t ProxyAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                 const ConstRef<QueryFilter>& filter,
                                                                 IAutomationSubscriber* subscriber, bool quietly)
{
   IAutomationUpdateGateway* t = Target();
   // The subscriber pointer goes through as it is, never replaced by this proxy. That matters to a
   // target such as NetworkAutomationUpdateGateway, which holds one registered subscriber and can
   // compare later pointers with it.
   return t ? t->AddAutomationSubscription(path, filter, subscriber, quietly) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                    const ConstRef<QueryFilter>& filter,
                                                                    IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->RemoveAutomationSubscription(path, filter, subscriber) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->RemoveAllAutomationSubscriptions(subscriber) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::RequestAutomationNodeValues(const String& path,
                                                                   const ConstRef<QueryFilter>& filter)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->RequestAutomationNodeValues(path, filter) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::RequestAutomationNodeSubtrees(const Queue<String>& paths,
                                                                     const Queue<ConstRef<QueryFilter>>& filters,
                                                                     const String& tag, uint32 maxDepth,
                                                                     IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   // The two queues are not compared or checked here; any rule on how paths and filters pair up is
   // the target's. Without a target the request is dropped, so a caller waiting for
   // AutomationNodesRequestReturned has to look at the status.
   return t ? t->RequestAutomationNodeSubtrees(paths, filters, tag, maxDepth, subscriber) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::CancelAutomationNodeSubtreesRequest(const String& tag,
                                                                           IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->CancelAutomationNodeSubtreesRequest(tag, subscriber) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::UploadAutomationNodeValues(const String& path, const MessageRef& values)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->UploadAutomationNodeValues(path, values) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::UploadAutomationNodeValue(const String& path, const MessageRef& value,
                                                                 IAutomationSubscriber* subscriber,
                                                                 AutomationUploadFlags flags, const char* before,
                                                                 const char* cowKey)
{
   IAutomationUpdateGateway* t = Target();
   // The before and cowKey pointers are passed on uncopied and without a null check, so they must
   // stay valid at least for the length of the call.
   return t ? t->UploadAutomationNodeValue(path, value, subscriber, flags, before, cowKey) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::RemoveAutomationNodes(const String& path, const ConstRef<QueryFilter>& filter)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->RemoveAutomationNodes(path, filter) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::UpdateLastInsertedNodes(const MessageRef& nodes)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->UpdateLastInsertedNodes(nodes) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::MoveIndexEntry(const String& path, const char* before)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->MoveIndexEntry(path, before) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::PingServer(const String& tag, bool throughCore,
                                                  IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   // As with subtree requests, the status matters to a caller waiting for ServerPonged: without a
   // target no ping is sent.
   return t ? t->PingServer(tag, throughCore, subscriber) : _fixedStatus;
}

status_t ProxyAutomationUpdateGateway::SetSubscriberStatusSubscriptionString(const String& pattern,
                                                                             IAutomationSubscriber* subscriber)
{
   IAutomationUpdateGateway* t = Target();
   return t ? t->SetSubscriberStatusSubscriptionString(pattern, subscriber) : _fixedStatus;
}

uint32 ProxyAutomationUpdateGateway::GetUpdateBatchAutomationAddsCounter() const
{
   const IAutomationUpdateGateway* t = Target();
   return t ? t->GetUpdateBatchAutomationAddsCounter() : 0;
}

bool ProxyAutomationUpdateGateway::IsRegisteredSubscriber(const IAutomationSubscriber* subscriber) const
{
   const IAutomationUpdateGateway* t = Target();
   // False does not prove that a subscriber is unregistered: NetworkAutomationUpdateGateway, as a
   // target, answers false even for the one it holds.
   return t ? t->IsRegisteredSubscriber(subscriber) : false;
}

void ProxyAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber)
{
   // With no target the registration is lost, since the subscriber is not stored here; it has to
   // be registered again once a target exists.
   if (IAutomationUpdateGateway* t = Target()) t->RegisterSubscriber(subscriber);
}

void ProxyAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber)
{
   // Reaches only the current target, so a subscriber should be unregistered before the target it
   // was registered with is swapped out.
   if (IAutomationUpdateGateway* t = Target()) t->UnregisterSubscriber(subscriber);
}

IAutomationUpdateGateway* GetDummyAutomationGateway()
{
   // Built on the first call and shared by all callers, who get the same pointer each time and
   // must not delete it. Its only constructor argument is B_UNIMPLEMENTED; no target gateway is
   // passed in.
   static corvid::ProcessWide<ProxyAutomationUpdateGateway> dummy(corvid::B_UNIMPLEMENTED);
   return &dummy.Get();
}

} // namespace qorvcommon
