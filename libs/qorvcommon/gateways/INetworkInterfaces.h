// The three interfaces between the network gateways and the connection that carries their messages.
#ifndef QORVCOMMON_GATEWAYS_INETWORKINTERFACES_H
#define QORVCOMMON_GATEWAYS_INETWORKINTERFACES_H

#include "corvid/message/Message.h"
#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** Implemented by the connection: where a network gateway hands its messages. The cookie selects the link. */
class INetworkTransmitter
{
public:
   INetworkTransmitter() = default;
   virtual ~INetworkTransmitter() = default;

   virtual void BeginNetworkSendBatch(void* cookie) { (void)cookie; }
   virtual corvid::status_t SendMessageToNetwork(const corvid::MessageRef& msg, void* cookie) = 0;
   virtual void EndNetworkSendBatch(void* cookie) { (void)cookie; }

   /** True when a gateway may send its coalesced data now. */
   virtual bool IsOutputQueueEmpty(void* cookie) const = 0;

   virtual void CurrentBatchNameChanged(const corvid::String& name) { (void)name; }

   /** The gateway has coalesced data: call HasPendingData() and GeneratePendingData() on it later, from its
    *  own thread. */
   virtual void SetDataIsPending(void* cookie) = 0;

   /** The undo key for a command about to be sent; empty by default. */
   virtual corvid::String GenerateUndoKeyForSet(corvid::uint32 whatCode, const IControlPointAddressSet* addresses,
                                                const IControlPointValueSet* values,
                                                const IControlPointAddressSet* otherAddresses,
                                                const corvid::String& batchName)
   {
      (void)whatCode;
      (void)addresses;
      (void)values;
      (void)otherAddresses;
      (void)batchName;
      return corvid::String();
   }
};

/** Implemented by a network gateway: what the connection feeds it. */
class INetworkReceiver
{
public:
   INetworkReceiver() = default;
   virtual ~INetworkReceiver() = default;

   virtual void BeginNetworkReceiveBatch(void* cookie) = 0;
   virtual corvid::status_t MessageReceivedFromNetwork(const corvid::MessageRef& msg, void* cookie) = 0;
   virtual void EndNetworkReceiveBatch(void* cookie) = 0;
   virtual void ConnectedToNetwork(void* cookie) = 0;
   virtual void DisconnectedFromNetwork(void* cookie) = 0;
};

/** Implemented by a network gateway that coalesces data: the connection polls it when told data is pending. */
class INetworkDataGenerator
{
public:
   INetworkDataGenerator() = default;
   virtual ~INetworkDataGenerator() = default;

   virtual bool HasPendingData() const = 0;
   virtual void GeneratePendingData() = 0;
};

} // namespace qorvcommon

#endif
