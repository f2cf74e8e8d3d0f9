// The network end of the automation chain: turns each gateway operation into a message of the automation
// protocol for the connection's transmitter, gathers the commands of an operation batch into one titled batch
// message, and turns the system's replies into callbacks of its one subscriber.
#ifndef QORVCOMMON_AUTOMATION_NETWORKAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_AUTOMATION_NETWORKAUTOMATIONUPDATEGATEWAY_H

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/INetworkInterfaces.h"

namespace qorvcommon
{

/** The bool field that marks the ping sent after each titled batch. */
extern const corvid::String TRACK_BATCHES_TAG;

/** What codes of the automation protocol. */
enum : uint32
{
   AUTOMATION_CMD_SUBSCRIBE = 0x21506331,             // '!Pc1'
   AUTOMATION_CMD_UNSUBSCRIBE = 0x21506333,           // '!Pc3'
   AUTOMATION_CMD_SET_NODE = 0x21506334,              // '!Pc4'
   AUTOMATION_CMD_GET_VALUES = 0x21506335,            // '!Pc5'
   AUTOMATION_CMD_REMOVE_NODES = 0x21506336,          // '!Pc6'
   AUTOMATION_CMD_INSERT_NODE = 0x21506338,           // '!Pc8'
   AUTOMATION_CMD_PING = 0x21506339,                  // '!Pc9'
   AUTOMATION_CMD_BATCH = 0x2150633D,                 // '!Pc='
   AUTOMATION_CMD_MOVE_INDEX_ENTRY = 0x2150633F,      // '!Pc?'
   AUTOMATION_CMD_GET_SUBTREES = 0x21506343,          // '!PcC'
   AUTOMATION_CMD_CANCEL_SUBTREES = 0x21506344,       // '!PcD'
   AUTOMATION_CORE_SET_NODE = 0x43756542,             // 'CueB'
   AUTOMATION_CORE_INSERT_NODE = 0x43756543,          // 'CueC'
   AUTOMATION_CORE_MOVE_INDEX_ENTRY = 0x43756544,     // 'CueD'
   AUTOMATION_CORE_UPDATE_LAST_INSERTED = 0x43756545, // 'CueE'
   AUTOMATION_CORE_REMOVE_NODES = 0x43756548,         // 'CueH'
   AUTOMATION_CORE_SET_NODES = 0x43756549,            // 'CueI'
   AUTOMATION_CORE_PING = 0x4375654E,                 // 'CueN'
   AUTOMATION_CORE_STATUS_PATTERN = 0x4375657D,       // 'Cue}'
   AUTOMATION_REPLY_NODES = 0x21507232,               // '!Pr2'
   AUTOMATION_REPLY_INDEX = 0x21507234,               // '!Pr4'
   AUTOMATION_REPLY_PONG = 0x21507235,                // '!Pr5'
   AUTOMATION_REPLY_SUBTREES = 0x21507237,            // '!Pr7'
   AUTOMATION_CORE_REPLY_PONG = 0x43726583,           // 'Cre' 0x83
   AUTOMATION_CORE_REPLY_STATUS = 0x43726587,         // 'Cre' 0x87
};

class NetworkAutomationUpdateGateway : public IAutomationUpdateGateway, public INetworkReceiver
{
public:
   /** plainProtocol false selects the core dialect; trackBatches sends a ping after each titled batch. */
   NetworkAutomationUpdateGateway(bool plainProtocol, bool trackBatches, INetworkTransmitter* transmitter,
                                  void* cookie);
   ~NetworkAutomationUpdateGateway() override = default;

   void BeginGatewayOperationBatch(const char* title) override;
   void EndGatewayOperationBatch(const char* title) override;
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* sub) override;
   void GatewayShutdown() override;
   bool IsConnected() const override { return _connected; }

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
   uint32 GetUpdateBatchAutomationAddsCounter() const override { return _receivedEntryCount; }
   bool IsRegisteredSubscriber(const IAutomationSubscriber*) const override { return false; }
   void RegisterSubscriber(IAutomationSubscriber* sub) override { _subscriber = sub; }
   void UnregisterSubscriber(IAutomationSubscriber* sub) override;

   void BeginNetworkReceiveBatch(void* cookie) override;
   corvid::status_t MessageReceivedFromNetwork(const corvid::MessageRef& msg, void* cookie) override;
   void EndNetworkReceiveBatch(void* cookie) override;
   void ConnectedToNetwork(void* cookie) override;
   void DisconnectedFromNetwork(void* cookie) override;

   /** Cuts a reply's node path back to the part after its "csproj" clause (core dialect); B_BAD_ARGUMENT, path
    *  unchanged, when it has no such clause. */
   corvid::status_t ConvertPathToUserSpace(corvid::String& path) const;

   /** The path as the system wants it: "csproj/" in front in the core dialect. */
   corvid::String DecoratePath(const corvid::String& path) const;

   /** Opens or closes the subscriber's receive batch when that changes its state. */
   void SetSubscriberInBatch(bool inBatch);

   IAutomationSubscriber* GetSubscriber() const { return _subscriber; }
   bool IsPlainProtocol() const { return _plainProtocol; }
   const corvid::Queue<corvid::String>& GetTitlesInFlight() const { return _titlesInFlight; }

   /** The largest index a '!Pr4' entry may carry; larger ones are refused. */
   static constexpr uint32 MAX_INDEX_VALUE = 0x7FFFFFFF;

private:
   corvid::status_t RemoveAutomationSubscriptionAux(const corvid::String& pattern);
   corvid::status_t SendSourcePing(const corvid::String& source);
   bool IsMismatch(const IAutomationSubscriber* sub) const { return sub != _subscriber; }

   corvid::status_t HandleNodes(const corvid::Message& msg);
   corvid::status_t HandleIndex(const corvid::Message& msg);
   corvid::status_t HandlePong(const corvid::MessageRef& msg);
   corvid::status_t HandleSubtrees(const corvid::Message& msg);
   corvid::status_t HandleOther(const corvid::MessageRef& msg);

   bool _connected = false;
   bool _subscriberInBatch = false;
   bool _plainProtocol;
   INetworkTransmitter* _transmitter;
   void* _cookie;
   uint32 _depth = 0;
   corvid::MessageRef _pendingBatch;
   corvid::String _batchTitle;
   IAutomationSubscriber* _subscriber = nullptr;
   corvid::MessageRef _trackingPing;
   corvid::Queue<corvid::String> _titlesInFlight;
   uint32 _receivedEntryCount = 0;
};

} // namespace qorvcommon

#endif
