// Common bases of both gateway families and of their subscribers, and the access-policy question every gateway
// answers.
#ifndef QORVCOMMON_GATEWAYS_IUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_IUPDATEGATEWAY_H

#include "corvid/message/Message.h"
#include "corvid/util/NestCount.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace qorvcommon
{

using corvid::int32;
using corvid::int64;
using corvid::uint32;

/** Answers whether an access of some kind is allowed; allowed unless a provider says otherwise. */
class IAccessPolicyProvider
{
public:
   IAccessPolicyProvider() = default;
   virtual ~IAccessPolicyProvider() = default;

   virtual bool IsAccessAllowed(int32 accessKind, const ControlPointAddress* address) const
   {
      (void)accessKind;
      (void)address;
      return true;
   }
};

/** Common base of every subscriber to a gateway. */
class IUpdateGatewaySubscriber
{
public:
   IUpdateGatewaySubscriber() = default;
   virtual ~IUpdateGatewaySubscriber() = default;

   /** A message from the remote side that no other callback covers. */
   virtual corvid::status_t MiscMessageReceivedFromGateway(const corvid::MessageRef& msg)
   {
      (void)msg;
      return corvid::B_UNIMPLEMENTED;
   }
};

/** Common base of every gateway: reference counted, an access-policy provider, and a bracket for received
 *  batches of messages that numbers each outermost batch. */
class IUpdateGateway : public corvid::RefCountable, public IAccessPolicyProvider
{
public:
   IUpdateGateway() = default;
   ~IUpdateGateway() override = default;

   virtual void BeginGatewayOperationBatch(const char* batchName) { (void)batchName; }
   virtual void EndGatewayOperationBatch(const char* batchName) { (void)batchName; }
   virtual corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg,
                                                 IUpdateGatewaySubscriber* subscriber) = 0;

   /** Enters a received batch; an outermost entry advances the generation, skipping 0. */
   virtual void BeginGatewayMessageReceivedBatch();

   /** Leaves a received batch; leaving one that is not open aborts the process. */
   virtual void EndGatewayMessageReceivedBatch();

   virtual void GatewayShutdown() = 0;
   virtual bool IsConnected() const = 0;

   /** Number of the current (or last) outermost received batch; 0 before the first. */
   uint32 GetReceivedBatchGeneration() const { return _receivedBatchGeneration; }

   /** Depth of nested received batches. */
   uint32 GetReceivedBatchNestDepth() const { return static_cast<uint32>(_receivedBatchNestCount.GetCount()); }

   bool IsInsideReceivedBatch() const { return _receivedBatchNestCount.IsInBatch(); }

protected:
   /** Lets tests and subclasses place the generation counter, e.g. just before it wraps. */
   void SetReceivedBatchGeneration(uint32 generation) { _receivedBatchGeneration = generation; }

private:
   uint32 _receivedBatchGeneration = 0;
   corvid::NestCount _receivedBatchNestCount;
};

} // namespace qorvcommon

#endif
