// Lets many local automation subscribers share one upstream automation gateway: merges their subscriptions per
// path into one upstream subscription, gives each subscriber only the nodes its own paths and filters accept,
// routes answers to requests and pings back to the subscriber that asked, and fans out status messages and
// index notifications.
#ifndef QORVCOMMON_AUTOMATION_BASICAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_AUTOMATION_BASICAUTOMATIONUPDATEGATEWAY_H

#include <utility>

#include "corvid/regex/StringMatcher.h"
#include "qorvcommon/automation/BasicSubscriberInfo.h"
#include "qorvcommon/automation/ProxyAutomationUpdateGateway.h"

namespace qorvcommon
{

/** One subscription on a path, as the subscriber gave it. */
struct SubscriberAndQueryFilter
{
   IAutomationSubscriber* subscriber = nullptr;
   corvid::ConstRef<corvid::QueryFilter> filter; // may be null
   bool quietly = false;

   void SwapContents(SubscriberAndQueryFilter& other)
   {
      std::swap(subscriber, other.subscriber);
      const corvid::ConstRef<corvid::QueryFilter> f = filter;
      filter = other.filter;
      other.filter = f;
      std::swap(quietly, other.quietly);
   }
};

class BasicAutomationUpdateGateway : public ProxyAutomationUpdateGateway
{
public:
   /** plainProtocol names the dialect of the link below; this layer speaks neither dialect itself (the network
    *  gateway does), so it only takes the flag. */
   BasicAutomationUpdateGateway(const IAccessPolicyProvider* provider, IAutomationUpdateGateway* upstream,
                                bool plainProtocol);
   ~BasicAutomationUpdateGateway() override;

   // Gateway side.
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;
   void GatewayShutdown() override;
   bool IsConnected() const override { return _connected; }
   corvid::status_t AddAutomationSubscription(const corvid::String& path,
                                              const corvid::ConstRef<corvid::QueryFilter>& filter,
                                              IAutomationSubscriber* subscriber, bool quietly) override;
   corvid::status_t RemoveAutomationSubscription(const corvid::String& path,
                                                 const corvid::ConstRef<corvid::QueryFilter>& filter,
                                                 IAutomationSubscriber* subscriber) override;
   corvid::status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) override;
   corvid::status_t RequestAutomationNodeSubtrees(const corvid::Queue<corvid::String>& paths,
                                                  const corvid::Queue<corvid::ConstRef<corvid::QueryFilter>>& filters,
                                                  const corvid::String& tag, uint32 maxDepth,
                                                  IAutomationSubscriber* subscriber) override;
   corvid::status_t CancelAutomationNodeSubtreesRequest(const corvid::String& tag,
                                                        IAutomationSubscriber* subscriber) override;
   corvid::status_t UploadAutomationNodeValue(const corvid::String& path, const corvid::MessageRef& value,
                                              IAutomationSubscriber* subscriber, AutomationUploadFlags flags,
                                              const char* before, const char* cowKey) override;
   corvid::status_t PingServer(const corvid::String& tag, bool throughCore, IAutomationSubscriber* subscriber) override;
   corvid::status_t SetSubscriberStatusSubscriptionString(const corvid::String& pattern,
                                                          IAutomationSubscriber* subscriber) override;
   bool IsRegisteredSubscriber(const IAutomationSubscriber* subscriber) const override;
   void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
   void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;
   bool IsAccessAllowed(int32 accessKind, const ControlPointAddress* address) const override;

   /** A disabled gateway counts as disconnected whatever its upstream says. */
   void SetEnabled(bool enabled);
   bool IsEnabled() const { return _enabled; }

   /** Tells every registered subscriber to ask IsAccessAllowed() again. */
   void CallAccessPoliciesChangedOnAllSubscribers();

   // Subscriber side: callbacks from the upstream.
   corvid::status_t MiscMessageReceivedFromGateway(const corvid::MessageRef& msg) override;
   void AutomationUpdateBatchBeginning() override {}
   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& node) override;
   void AutomationNodesRequestReturned(const corvid::String& tag, const corvid::MessageRef& results) override;
   void AutomationUpdateBatchEnding() override;
   void AutomationGatewayConnectionStateChanged() override { UpdateConnected(); }
   void AutomationGatewayShuttingDown() override;
   void NodeIndexCleared(const corvid::String& path) override;
   void NodeIndexEntryInserted(const corvid::String& path, uint32 index, const corvid::String& key) override;
   void NodeIndexEntryRemoved(const corvid::String& path, uint32 index, const corvid::String& key) override;
   void ServerPonged(const corvid::String& tag) override;
   void StatusUpdateReceived(const corvid::MessageRef& status) override;

   /** This gateway as the subscriber of its upstream. */
   IAutomationSubscriber* GetSubscriberPart() { return this; }

protected:
   /** Sends the merged subscription of the path upstream (or removes it when the path has none left). */
   corvid::status_t UpdateSubscription(const corvid::String& path, IAutomationSubscriber* subscriber, bool quietly);

   /** Forgets every subscription, keeping the subscribers registered; nothing is sent or told. */
   void ClearSubscriptionsTable();

   /** Follows the upstream's connection state (and the enabled flag). */
   void UpdateConnected();

   /** Gives a node update to every receiver whose paths and filters accept it, except excluded. */
   void AutomationEntryUpdatedAux(const corvid::String& path, const corvid::MessageRef& node,
                                  IAutomationSubscriber* excluded);

   void UpdateSubscriber(IAutomationSubscriber* subscriber, BasicSubscriberInfo& info, const corvid::String& path,
                         const corvid::MessageRef& node);
   bool DoesPathMatch(IAutomationSubscriber* subscriber, const corvid::PathMatcher* matcher, const corvid::String& path,
                      const corvid::Message* node) const;
   void EnsureSubscriberInBatchGroup(IAutomationSubscriber* subscriber);

   /** Sends the combined status pattern of every subscriber upstream. */
   corvid::status_t UpdateWantsStatusUpdates();
   void DoIndexNotifications(const corvid::String& path, char kind, uint32 index, const corvid::String& key);
   void DoIndexNotificationAux(IAutomationSubscriber* subscriber, const corvid::String& path, char kind, uint32 index,
                               const corvid::String& key);

   IAutomationUpdateGateway* Upstream() const { return GetAutomationGateway(); }

   /** The registered subscriber at this address, or null: addresses decoded from tags are looked up here before
    *  any use. */
   IAutomationSubscriber* FindRegisteredSubscriber(const void* who) const;

private:
   using SubscriberSet = corvid::Hashtable<IAutomationSubscriber*, corvid::Void>;

   /** The subscribers that receive node updates and index notifications: the source subscribers while there are
    *  any, else every registered one. */
   void GetReceivers(corvid::Queue<IAutomationSubscriber*>& ret) const;

   const IAccessPolicyProvider* _provider;
   corvid::Hashtable<IAutomationSubscriber*, corvid::Ref<BasicSubscriberInfo>> _subscribers;
   SubscriberSet _batchGroup;
   corvid::Hashtable<IAutomationSubscriber*, corvid::Queue<corvid::String>> _pendingRequestTags;
   corvid::Hashtable<corvid::String, corvid::Queue<SubscriberAndQueryFilter>> _subscriptions;
   bool _enabled = true;
   bool _connected = false;
   SubscriberSet _sourceSubscribers;
   corvid::Hashtable<IAutomationSubscriber*, corvid::StringMatcher> _statusMatchers;
};

} // namespace qorvcommon

#endif
