// The automation gateway family: the gateway interface through which clients follow, request and change nodes
// of the automation database, and the subscriber interface through which they hear about them.
#ifndef QORVCOMMON_GATEWAYS_IAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_IAUTOMATIONUPDATEGATEWAY_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/gateways/IUpdateGateway.h"

namespace qorvcommon
{

/** Number of bits of AutomationUploadFlags. */
inline constexpr uint32 NUM_AUTOMATION_UPLOAD_FLAGS = 2;

/** Bits of AutomationUploadFlags. */
enum
{
   AUTOMATION_UPLOAD_FLAG_INDEX_INSERT = 0, // insert into the index when the path ends in "/"
   AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY,   // the server does not echo the change back
};

struct AutomationUploadFlagsTag;
using AutomationUploadFlags = corvid::BitChord<NUM_AUTOMATION_UPLOAD_FLAGS, AutomationUploadFlagsTag>;

class IAutomationSubscriber;

class IAutomationUpdateGateway : public IUpdateGateway
{
public:
   IAutomationUpdateGateway() = default;
   ~IAutomationUpdateGateway() override = default;

   virtual corvid::status_t AddAutomationSubscription(const corvid::String& path,
                                                      const corvid::ConstRef<corvid::QueryFilter>& filter,
                                                      IAutomationSubscriber* subscriber, bool quietly) = 0;
   virtual corvid::status_t RemoveAutomationSubscription(const corvid::String& path,
                                                         const corvid::ConstRef<corvid::QueryFilter>& filter,
                                                         IAutomationSubscriber* subscriber) = 0;
   virtual corvid::status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) = 0;
   virtual corvid::status_t RequestAutomationNodeValues(const corvid::String& path,
                                                        const corvid::ConstRef<corvid::QueryFilter>& filter) = 0;
   virtual corvid::status_t
   RequestAutomationNodeSubtrees(const corvid::Queue<corvid::String>& paths,
                                 const corvid::Queue<corvid::ConstRef<corvid::QueryFilter>>& filters,
                                 const corvid::String& tag, uint32 maxDepth, IAutomationSubscriber* subscriber) = 0;
   virtual corvid::status_t CancelAutomationNodeSubtreesRequest(const corvid::String& tag,
                                                                IAutomationSubscriber* subscriber) = 0;
   virtual corvid::status_t UploadAutomationNodeValues(const corvid::String& path,
                                                       const corvid::MessageRef& values) = 0;
   virtual corvid::status_t UploadAutomationNodeValue(const corvid::String& path, const corvid::MessageRef& value,
                                                      IAutomationSubscriber* subscriber, AutomationUploadFlags flags,
                                                      const char* before, const char* cowKey) = 0;
   virtual corvid::status_t RemoveAutomationNodes(const corvid::String& path,
                                                  const corvid::ConstRef<corvid::QueryFilter>& filter) = 0;
   virtual corvid::status_t UpdateLastInsertedNodes(const corvid::MessageRef& nodes) = 0;
   virtual corvid::status_t MoveIndexEntry(const corvid::String& path, const char* before) = 0;
   virtual corvid::status_t PingServer(const corvid::String& tag, bool throughCore,
                                       IAutomationSubscriber* subscriber) = 0;
   virtual corvid::status_t SetSubscriberStatusSubscriptionString(const corvid::String& pattern,
                                                                  IAutomationSubscriber* subscriber) = 0;
   virtual uint32 GetUpdateBatchAutomationAddsCounter() const = 0;
   virtual bool IsRegisteredSubscriber(const IAutomationSubscriber* subscriber) const = 0;
   virtual void RegisterSubscriber(IAutomationSubscriber* subscriber) = 0;
   virtual void UnregisterSubscriber(IAutomationSubscriber* subscriber) = 0;

   /** Names the local subscribers on whose behalf the next AddAutomationSubscription() is made: one pointer
    *  text, or several joined by ','. Set by the gateway downstream just before the call. */
   void SetSubscriptionSourceTag(const corvid::String& tag) { _subscriptionSourceTag = tag; }
   const corvid::String& GetSubscriptionSourceTag() const { return _subscriptionSourceTag; }

private:
   corvid::String _subscriptionSourceTag;
};

/** The process-wide automation gateway that refuses everything; stands for "no gateway". */
IAutomationUpdateGateway* GetDummyAutomationGateway();

/** Listens to an automation gateway. Every callback does nothing by default, except that a shutting-down
 *  gateway is forgotten. */
class IAutomationSubscriber : public IUpdateGatewaySubscriber
{
public:
   /** Registers with the gateway when one is given. */
   explicit IAutomationSubscriber(IAutomationUpdateGateway* gateway = nullptr) : _automationGateway(gateway)
   {
      if (_automationGateway) _automationGateway->RegisterSubscriber(this);
   }

   /** Unregisters from the gateway it still holds. */
   ~IAutomationSubscriber() override;

   IAutomationSubscriber(const IAutomationSubscriber&) = delete;
   IAutomationSubscriber& operator=(const IAutomationSubscriber&) = delete;

   virtual void AutomationUpdateBatchBeginning() {}
   virtual void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& node)
   {
      (void)path;
      (void)node;
   }
   virtual void AutomationNodesRequestReturned(const corvid::String& tag, const corvid::MessageRef& results)
   {
      (void)tag;
      (void)results;
   }
   virtual void AutomationUpdateBatchEnding() {}
   virtual void AutomationGatewayConnectionStateChanged() {}

   /** The gateway forgets its subscribers itself, so this only drops the link, without unregistering. */
   virtual void AutomationGatewayShuttingDown() { _automationGateway = nullptr; }
   virtual void NodeIndexCleared(const corvid::String& path) { (void)path; }
   virtual void NodeIndexEntryInserted(const corvid::String& path, uint32 index, const corvid::String& key)
   {
      (void)path;
      (void)index;
      (void)key;
   }
   virtual void NodeIndexEntryRemoved(const corvid::String& path, uint32 index, const corvid::String& key)
   {
      (void)path;
      (void)index;
      (void)key;
   }
   virtual void ServerPonged(const corvid::String& tag) { (void)tag; }
   virtual void StatusUpdateReceived(const corvid::MessageRef& status) { (void)status; }
   virtual void AccessPoliciesChanged() {}

   /** Moves the subscriber to another gateway (or none); the same gateway again does nothing. */
   void SetAutomationGateway(IAutomationUpdateGateway* gateway);

   /** The gateway, or the dummy gateway when there is none, so callers never test for null. */
   IAutomationUpdateGateway* GetAutomationGateway() const
   {
      return _automationGateway ? _automationGateway : GetDummyAutomationGateway();
   }

   /** True when attached to a real gateway, not to none or the dummy. */
   bool IsAutomationGatewayValid() const { return GetAutomationGateway() != GetDummyAutomationGateway(); }

private:
   IAutomationUpdateGateway* _automationGateway;
};

} // namespace qorvcommon

#endif
