// An automation subscriber that passes every callback on to one settable target, opening the target's update
// batch only just before the first callback that actually reaches it.
#ifndef QORVCOMMON_AUTOMATION_PROXYAUTOMATIONSUBSCRIBER_H
#define QORVCOMMON_AUTOMATION_PROXYAUTOMATIONSUBSCRIBER_H

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

class ProxyAutomationSubscriber : public IAutomationSubscriber
{
public:
   ProxyAutomationSubscriber(IAutomationUpdateGateway* gateway, IAutomationSubscriber* target)
       : IAutomationSubscriber(gateway), _target(target)
   {
   }
   ~ProxyAutomationSubscriber() override = default;

   /** Points the callbacks elsewhere; neither the old nor the new target is called. */
   void SetProxy(IAutomationSubscriber* target);
   IAutomationSubscriber* GetProxy() const { return _target; }

   /** Opens or closes the target's update batch when that changes its state. */
   void SetSubscriberInBatch(bool inBatch);

   corvid::status_t MiscMessageReceivedFromGateway(const corvid::MessageRef& msg) override;
   void AutomationUpdateBatchBeginning() override {}
   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& node) override;
   void AutomationNodesRequestReturned(const corvid::String& tag, const corvid::MessageRef& results) override;
   void AutomationUpdateBatchEnding() override;
   void AutomationGatewayConnectionStateChanged() override;

   /** Passed on; this subscriber keeps its own gateway link. */
   void AutomationGatewayShuttingDown() override;
   void NodeIndexCleared(const corvid::String& path) override;
   void NodeIndexEntryInserted(const corvid::String& path, uint32 index, const corvid::String& key) override;
   void NodeIndexEntryRemoved(const corvid::String& path, uint32 index, const corvid::String& key) override;
   void ServerPonged(const corvid::String& tag) override;
   void StatusUpdateReceived(const corvid::MessageRef& status) override;

   /** Drops the link to the gateway without telling it: for owners that are tearing the chain down. */
   void ForgetAutomationGateway() { IAutomationSubscriber::AutomationGatewayShuttingDown(); }

private:
   /** Tells the target its batch begins, unless it already did. */
   void Begin();

   IAutomationSubscriber* _target;
   bool _targetInBatch = false;
};

} // namespace qorvcommon

#endif
