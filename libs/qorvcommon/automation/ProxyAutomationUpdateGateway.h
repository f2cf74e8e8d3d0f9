// An automation gateway that forwards every operation to a target gateway, with which its subscriber side is
// registered, and answers a fixed status while it has no usable target.
#ifndef QORVCOMMON_AUTOMATION_PROXYAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_AUTOMATION_PROXYAUTOMATIONUPDATEGATEWAY_H

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

// Being a gateway and a subscriber at once lets one object stand on both sides: callers treat it
// as their gateway, while the target sees a subscriber. The target pointer has no field here. The
// IAutomationSubscriber base keeps it, and Target() asks that base again on each call, so there is
// no second copy to keep in step.
class ProxyAutomationUpdateGateway : public IAutomationUpdateGateway, public IAutomationSubscriber
{
public:
   // Names no target: the subscriber base is default-constructed, so Target() depends on what
   // gateway that base holds. Being explicit, it stops a bare status from turning silently into a
   // gateway object.
   explicit ProxyAutomationUpdateGateway(corvid::status_t fixedStatus) : _fixedStatus(fixedStatus) {}
   // The target goes to the base, and a null or dummy one is no error here: Target() then answers
   // null. Since the parameter has the interface type, the target may itself be a proxy, which
   // allows chains.
   ProxyAutomationUpdateGateway(IAutomationUpdateGateway* target, corvid::status_t fixedStatus)
       : IAutomationSubscriber(target), _fixedStatus(fixedStatus)
   {
   }
   ~ProxyAutomationUpdateGateway() override = default;

   // Begin and End return nothing, so the fixed status cannot reach a caller through them; it
   // needs a method that returns status_t.
   void BeginGatewayOperationBatch(const char* batchName) override;
   void EndGatewayOperationBatch(const char* batchName) override;
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;
   void GatewayShutdown() override;
   bool IsConnected() const override;

   corvid::status_t AddAutomationSubscription(const corvid::String& path,
                                              const corvid::ConstRef<corvid::QueryFilter>& filter,
                                              IAutomationSubscriber* subscriber, bool quietly) override;
   corvid::status_t RemoveAutomationSubscription(const corvid::String& path,
                                                 const corvid::ConstRef<corvid::QueryFilter>& filter,
                                                 IAutomationSubscriber* subscriber) override;
   corvid::status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) override;
   corvid::status_t RequestAutomationNodeValues(const corvid::String& path,
                                                const corvid::ConstRef<corvid::QueryFilter>& filter) override;
   corvid::status_t RequestAutomationNodeSubtrees(const corvid::Queue<corvid::String>& paths,
                                                  const corvid::Queue<corvid::ConstRef<corvid::QueryFilter>>& filters,
                                                  const corvid::String& tag, uint32 maxDepth,
                                                  IAutomationSubscriber* subscriber) override;
   corvid::status_t CancelAutomationNodeSubtreesRequest(const corvid::String& tag,
                                                        IAutomationSubscriber* subscriber) override;
   corvid::status_t UploadAutomationNodeValues(const corvid::String& path, const corvid::MessageRef& values) override;
   corvid::status_t UploadAutomationNodeValue(const corvid::String& path, const corvid::MessageRef& value,
                                              IAutomationSubscriber* subscriber, AutomationUploadFlags flags,
                                              const char* before, const char* cowKey) override;
   corvid::status_t RemoveAutomationNodes(const corvid::String& path,
                                          const corvid::ConstRef<corvid::QueryFilter>& filter) override;
   corvid::status_t UpdateLastInsertedNodes(const corvid::MessageRef& nodes) override;
   corvid::status_t MoveIndexEntry(const corvid::String& path, const char* before) override;
   corvid::status_t PingServer(const corvid::String& tag, bool throughCore, IAutomationSubscriber* subscriber) override;
   corvid::status_t SetSubscriberStatusSubscriptionString(const corvid::String& pattern,
                                                          IAutomationSubscriber* subscriber) override;
   uint32 GetUpdateBatchAutomationAddsCounter() const override;
   bool IsRegisteredSubscriber(const IAutomationSubscriber* subscriber) const override;
   void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
   void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

   // Gives the stored value without looking at Target(), so it tells neither whether the target is
   // usable nor how the last operation went.
   corvid::status_t GetFixedStatus() const { return _fixedStatus; }

private:
   /** The target when it is usable (set and not the dummy), else null. */
   IAutomationUpdateGateway* Target() const { return IsAutomationGatewayValid() ? GetAutomationGateway() : nullptr; }

   // Both constructors set it, and a new one must do so too. The choice matters to callers: with
   // B_NO_ERROR an operation that had no target looks like a success, with an error code like a
   // failure.
   corvid::status_t _fixedStatus;
};

} // namespace qorvcommon

#endif
