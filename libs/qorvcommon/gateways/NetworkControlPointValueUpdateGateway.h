// The last link of the control-point chain: turns gateway commands into control-point protocol messages for an
// INetworkTransmitter, and the system's replies fed in through INetworkReceiver into update callbacks for the
// reverse proxy. Value writes are coalesced per address and sent as one message when the connection polls.
#ifndef QORVCOMMON_GATEWAYS_NETWORKCONTROLPOINTVALUEUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_NETWORKCONTROLPOINTVALUEUPDATEGATEWAY_H

#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/gateways/INetworkInterfaces.h"
#include "qorvcommon/gateways/ProxyControlPointValueUpdateGateway.h"

namespace qorvcommon
{

/** What-codes of the control-point protocol, client to system. */
enum : uint32
{
   CP_COMMAND_SUBSCRIBE = 0x716E7431,              // 'qnt1'
   CP_COMMAND_UNSUBSCRIBE = 0x716E7432,            // 'qnt2'
   CP_COMMAND_UNSUBSCRIBE_ALL = 0x716E7433,        // 'qnt3'
   CP_COMMAND_SET_VALUES = 0x716E7434,             // 'qnt4'
   CP_COMMAND_REQUEST_VALUES = 0x716E7437,         // 'qnt7'
   CP_COMMAND_CANCEL_REQUEST = 0x716E743B,         // 'qnt;'
   CP_COMMAND_COPY_VALUES = 0x716E7441,            // 'qntA'
   CP_COMMAND_ADD_VALUES = 0x716E7444,             // 'qntD'
   CP_COMMAND_TRIGGER_EVENT = 0x716E7448,          // 'qntH'
   CP_COMMAND_SUBSCRIBE_EVENT = 0x716E744C,        // 'qntL'
   CP_COMMAND_UNSUBSCRIBE_EVENT = 0x716E744D,      // 'qntM'
   CP_COMMAND_UNSUBSCRIBE_ALL_EVENTS = 0x716E744E, // 'qntN'
};

/** What-codes of the control-point protocol, system to client. */
enum : uint32
{
   CP_REPLY_VALUES_UPDATED = 0x716E7231,  // 'qnr1'
   CP_REPLY_REQUEST_RESULTS = 0x716E7232, // 'qnr2'
   CP_REPLY_EVENTS_OCCURRED = 0x716E7235, // 'qnr5'
};

/** Field names of the control-point protocol beyond those of the sets command. */
inline constexpr const char* CP_FIELD_REQUEST_TAG = "k";
inline constexpr const char* CP_FIELD_EVENT_NAME = "evn";
inline constexpr const char* CP_FIELD_UNDO_KEY = "uk";
inline constexpr const char* CP_FIELD_MINIMUMS = "minv";
inline constexpr const char* CP_FIELD_MAXIMUMS = "maxv";

/** Flag bits of MixerFlags that this gateway acts on. */
inline constexpr uint32 MIXER_FLAG_FLUSH_FIRST = 11;

class NetworkControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                              public INetworkReceiver,
                                              public INetworkDataGenerator
{
public:
   NetworkControlPointValueUpdateGateway(INetworkTransmitter* transmitter,
                                         const corvid::Ref<IControlPointValueUpdateGateway>& proxy, void* cookie,
                                         uint32 chunkLimit);

   /** Without a transmitter: every command that would send fails with B_BAD_OBJECT. */
   NetworkControlPointValueUpdateGateway(void* cookie, uint32 chunkLimit);

   /** Pending values are dropped unsent. */
   ~NetworkControlPointValueUpdateGateway() override;

   void BeginGatewayOperationBatch(const char* batchName) override;
   void EndGatewayOperationBatch(const char* batchName) override;
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;
   bool IsConnected() const override { return _connected; }

   corvid::status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
   corvid::status_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                          IControlPointValueSubscriber* subscriber, MixerFlags flags) override;
   corvid::status_t AddControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                                          const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                                          IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RequestControlPointValues(const corvid::String& requestTag,
                                              const corvid::Ref<IControlPointAddressSet>& addresses, MixerFlags flags,
                                              IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CancelControlPointValuesRequest(const corvid::String& requestTag,
                                                    IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CopyControlPointValues(const corvid::Ref<IControlPointAddressSet>& sources,
                                           const corvid::Ref<IControlPointAddressSet>& destinations) override;
   corvid::status_t SendTriggerEvent(const corvid::String& eventName) override;
   corvid::status_t AddEventSubscription(const corvid::String& eventName,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveEventSubscription(const corvid::String& eventName,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;

   bool IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const override;
   int64 GetSystemTime() const override { return 0; }
   void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions) override;
   void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;

   // INetworkReceiver
   void BeginNetworkReceiveBatch(void* cookie) override;
   corvid::status_t MessageReceivedFromNetwork(const corvid::MessageRef& msg, void* cookie) override;
   void EndNetworkReceiveBatch(void* cookie) override;
   void ConnectedToNetwork(void* cookie) override;
   void DisconnectedFromNetwork(void* cookie) override;

   // INetworkDataGenerator
   bool HasPendingData() const override { return _pendingValues.HasItems(); }

   /** Flushes when the transmitter's output queue is empty, and asks to be polled again when it is not. */
   void GeneratePendingData() override;

   /** Sends every pending value as one 'qnt4'. A failed send keeps the values and their flags for the next
    *  flush and logs the failure; the next write or connect asks for a poll again. */
   void FlushPendingOutputs();

   /** Builds a sets command, adds the undo key when there is one, and sends it. */
   corvid::status_t SendSetsCommand(uint32 whatCode, const IControlPointAddressSet* addresses,
                                    const IControlPointValueSet* values, MixerFlags flags);

   /** Sends a subscribe or unsubscribe command, cut into pieces of at most the chunk limit. */
   corvid::status_t DoSubscribeOperationAux(uint32 whatCode, const IControlPointAddressSet& addresses);

   /** Takes the current batch name (leaving it empty) and asks the transmitter for an undo key. */
   corvid::String GenerateUndoKeyForSet(uint32 whatCode, const IControlPointAddressSet* addresses,
                                        const IControlPointValueSet* values,
                                        const IControlPointAddressSet* otherAddresses);

   /** Sends the message without flushing the pending values first. */
   corvid::status_t SendMessageToGatewayAux(const corvid::MessageRef& msg);

   uint32 GetChunkLimit() const { return _chunkLimit; }
   bool AreSubscriptionsSent() const { return _subscriptionsSent; }
   const MixerFlags& GetPendingFlags() const { return _pendingFlags; }
   uint32 GetNumPendingValues() const { return _pendingValues.GetNumItems(); }
   const corvid::String& GetBatchName() const { return _batchName; }

private:
   corvid::status_t Send(const corvid::MessageRef& msg);
   void RequestPoll();
   corvid::status_t SendEventCommand(uint32 whatCode, const corvid::String& eventName);
   corvid::status_t CoalesceValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                   MixerFlags flags);

   /** Drops from the pending table the addresses that this write gives a value; false when the addresses could
    *  not be walked. */
   bool DropPendingValuesWrittenBy(const IControlPointAddressSet& addresses, const IControlPointValueSet& values);

   INetworkTransmitter* _transmitter;
   void* _cookie;
   bool _connected = false;
   corvid::Hashtable<ControlPointAddress, ControlPointValue> _pendingValues;
   bool _pollRequested = false; // SetDataIsPending was called and GeneratePendingData has not run since
   MixerFlags _pendingFlags;
   uint32 _chunkLimit;
   bool _subscriptionsSent = false;
   uint32 _operationBatchDepth = 0;
   corvid::String _batchName;
};

} // namespace qorvcommon

#endif
