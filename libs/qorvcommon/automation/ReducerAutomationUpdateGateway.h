// Sits between one subscriber and one upstream automation gateway: gathers subscription changes made inside
// operation batches (merging repeated adds) and replays them when the batch ends or before any other operation,
// and marks the tags of requests and pings with its subscriber so that only that subscriber's replies come back.
#ifndef QORVCOMMON_AUTOMATION_REDUCERAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_AUTOMATION_REDUCERAUTOMATIONUPDATEGATEWAY_H

#include "qorvcommon/automation/ProxyAutomationSubscriber.h"

namespace qorvcommon
{

/** One subscription change held back inside an operation batch. */
struct SubscriptionEntry
{
   enum
   {
      KIND_ADD = 0,
      KIND_REMOVE,
      KIND_REMOVE_ALL,
   };

   SubscriptionEntry() = default;
   SubscriptionEntry(const corvid::String& p, const corvid::ConstRef<corvid::QueryFilter>& f, int k)
       : path(p), filter(f), kind(k)
   {
   }

   corvid::String path;                          // empty for a remove-all
   corvid::String tags;                          // for an add: the source tags of every merged add, joined by ','
   corvid::ConstRef<corvid::QueryFilter> filter; // may be null
   int32 kind = KIND_ADD;
   bool quiet = true; // for an add: true while every merged add asked to be quiet
};

class ReducerAutomationUpdateGateway : public IAutomationUpdateGateway, public ProxyAutomationSubscriber
{
public:
   explicit ReducerAutomationUpdateGateway(IAutomationUpdateGateway* upstream)
       : ProxyAutomationSubscriber(upstream, nullptr)
   {
   }
   ~ReducerAutomationUpdateGateway() override = default;

   void BeginGatewayOperationBatch(const char* title) override;
   void EndGatewayOperationBatch(const char* title) override;
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* sub) override;
   void GatewayShutdown() override;
   bool IsConnected() const override { return Upstream()->IsConnected(); }

   corvid::status_t AddAutomationSubscription(const corvid::String& path,
                                              const corvid::ConstRef<corvid::QueryFilter>& filter,
                                              IAutomationSubscriber* sub, bool quietly) override;
   corvid::status_t RemoveAutomationSubscription(const corvid::String& path,
                                                 const corvid::ConstRef<corvid::QueryFilter>& filter,
                                                 IAutomationSubscriber* sub) override;
   corvid::status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* sub) override;
   corvid::status_t RequestAutomationNodeValues(const corvid::String& path,
                                                const corvid::ConstRef<corvid::QueryFilter>& filter) override;
   corvid::status_t RequestAutomationNodeSubtrees(const corvid::Queue<corvid::String>& paths,
                                                  const corvid::Queue<corvid::ConstRef<corvid::QueryFilter>>& filters,
                                                  const corvid::String& tag, uint32 maxDepth,
                                                  IAutomationSubscriber* sub) override;
   corvid::status_t CancelAutomationNodeSubtreesRequest(const corvid::String& tag, IAutomationSubscriber* sub) override;
   corvid::status_t UploadAutomationNodeValues(const corvid::String& path, const corvid::MessageRef& values) override;
   corvid::status_t UploadAutomationNodeValue(const corvid::String& path, const corvid::MessageRef& value,
                                              IAutomationSubscriber* sub, AutomationUploadFlags flags,
                                              const char* before, const char* cowKey) override;
   corvid::status_t RemoveAutomationNodes(const corvid::String& path,
                                          const corvid::ConstRef<corvid::QueryFilter>& filter) override;
   corvid::status_t UpdateLastInsertedNodes(const corvid::MessageRef& nodes) override;
   corvid::status_t MoveIndexEntry(const corvid::String& path, const char* before) override;
   corvid::status_t PingServer(const corvid::String& tag, bool throughCore, IAutomationSubscriber* sub) override;
   corvid::status_t SetSubscriberStatusSubscriptionString(const corvid::String& pattern,
                                                          IAutomationSubscriber* sub) override;
   uint32 GetUpdateBatchAutomationAddsCounter() const override
   {
      return Upstream()->GetUpdateBatchAutomationAddsCounter();
   }
   bool IsRegisteredSubscriber(const IAutomationSubscriber* sub) const override
   {
      return (sub != nullptr) && (sub == GetProxy());
   }
   void RegisterSubscriber(IAutomationSubscriber* sub) override;
   void UnregisterSubscriber(IAutomationSubscriber* sub) override;

   // Replies are let through only when their mark names the current subscriber.
   void AutomationNodesRequestReturned(const corvid::String& tag, const corvid::MessageRef& results) override;
   void ServerPonged(const corvid::String& tag) override;

   /** Replays the held-back subscription changes upstream, oldest first; the last error, or B_NO_ERROR. */
   corvid::status_t FlushPendingSubscriptions();

   uint32 GetNumPendingSubscriptions() const { return _pending.GetNumItems(); }

private:
   IAutomationSubscriber* SubscriberPart() { return this; }
   IAutomationUpdateGateway* Upstream() const { return GetAutomationGateway(); }
   bool IsForeign(const IAutomationSubscriber* sub) const { return sub != GetProxy(); }

   /** Unwraps a reply's tag: true, with the inner tag, only when its mark names the current subscriber. */
   bool UnmarkReplyTag(const corvid::String& tag, corvid::String& retInner) const;

   uint32 _depth = 0;
   corvid::Queue<SubscriptionEntry> _pending;
};

} // namespace qorvcommon

#endif
