/*
 * Turns control-point gateway calls into command messages for a network transmitter, and turns
 * replies from the network into downstream updates. Most value writes are not sent at once: they
 * gather in a pending table until the connection polls for them or another operation flushes them,
 * so operations that depend on earlier writes flush first. Each outgoing message ends in Send().
 * The pending values, their merged flags and the batch name belong together: a flush sends all
 * three as one command and keeps them when sending fails. Replies arrive through
 * MessageReceivedFromNetwork(), which rebuilds their sets before passing them on.
 */
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"

#include "corvid/util/Queue.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/sets/ReceivedSetSpan.h"
#include "qorvcommon/sets/SetCombining.h"
#include "qorvcommon/sets/SetWalkBudget.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/TableSets.h"

namespace qorvcommon
{

using corvid::B_BAD_ARGUMENT;
using corvid::B_BAD_DATA;
using corvid::B_BAD_OBJECT;
using corvid::B_NO_ERROR;
using corvid::B_OUT_OF_MEMORY;
using corvid::GetMessageFromPool;
using corvid::MessageRef;
using corvid::Ref;
using corvid::status_t;
using corvid::String;

namespace
{

/** A counting writable handle to a set that was just read from a reply and that nothing else holds. */
template <typename T>
Ref<T> Writable(const corvid::ConstRef<T>& set)
{
   return Ref<T>(const_cast<T*>(set()), true);
}

/** The reply's address and value sets; false when either is missing or unreadable, with one line (under the link's
 *  rate, where the connection dispatches it) when a set was there but could not be read. */
bool ReadReplySets(const corvid::Message& msg, const char* dropped, ConstAddressSetRef& addresses,
                   ConstValueSetRef& values)
{
   status_t why;
   // The value set is read only once the address set is there, so the status describes the first
   // set that failed, and the log line below can tell which one it was by testing the address set
   // alone.
   addresses = GetAddressSet(msg, 0, nullptr, &why);
   if (addresses()) values = GetValueSet(msg, 0, nullptr, &why);
   if ((addresses()) && (values())) return true;
   const ReceivedSetSpan* span = ReceivedSetSpan::GetCurrent();
   // The walk-limit wording needs the current span to describe the refusal; without a span the
   // same error falls through to the general line with its status text. A set that is simply
   // absent logs nothing.
   if ((why == B_SET_WALK_LIMIT) && (span))
      LogTime(corvid::LOG_LEVEL_WARNINGS,
              "NetworkControlPointValueUpdateGateway:  Dropped %s whose sets would take more than %s to read.\n",
              dropped, span->DescribeRefusal().Cstr());
   else if (why != corvid::B_DATA_NOT_FOUND)
      LogTime(corvid::LOG_LEVEL_WARNINGS,
              "NetworkControlPointValueUpdateGateway:  Dropped %s whose %s set could not be read [%s].\n", dropped,
              addresses() ? "value" : "address", why());
   return false;
}

} // namespace

NetworkControlPointValueUpdateGateway::NetworkControlPointValueUpdateGateway(
    INetworkTransmitter* transmitter, const Ref<IControlPointValueUpdateGateway>& proxy, void* cookie,
    uint32 chunkLimit)
    : ProxyControlPointValueUpdateGateway(proxy, corvid::B_UNIMPLEMENTED), _transmitter(transmitter), _cookie(cookie),
      _chunkLimit(chunkLimit)
{
}

// Starts without a proxy or a transmitter. While the transmitter is null, Send() and
// SetControlPointValues() answer B_BAD_OBJECT, and the operation batch calls only track depth and
// name.
NetworkControlPointValueUpdateGateway::NetworkControlPointValueUpdateGateway(void* cookie, uint32 chunkLimit)
    : ProxyControlPointValueUpdateGateway(corvid::B_UNIMPLEMENTED), _transmitter(nullptr), _cookie(cookie),
      _chunkLimit(chunkLimit)
{
}

NetworkControlPointValueUpdateGateway::~NetworkControlPointValueUpdateGateway()
{
   // Values still pending at this point are discarded, not sent; an owner that wants them
   // delivered must flush before destruction.
   _batchName.ClearAndFlush();
   _pendingValues.Clear(true);
}

// ---- Operation batches ----

void NetworkControlPointValueUpdateGateway::BeginGatewayOperationBatch(const char* batchName)
{
   if (_transmitter) _transmitter->BeginNetworkSendBatch(_cookie);
   // Values still pending from an earlier batch keep that batch's name until they are flushed.
   if ((_operationBatchDepth++ == 0) && (_pendingValues.IsEmpty())) _batchName.Clear();
   // The first name given wins while the batch is open: an outer "Fade" followed by an inner
   // "Step" keeps "Fade", unless a command has already taken the name.
   if ((batchName) && (_batchName.IsEmpty())) _batchName = batchName;
}

void NetworkControlPointValueUpdateGateway::EndGatewayOperationBatch(const char* batchName)
{
   // Only the outermost close may rename the batch, hence the test for depth 1 before the
   // decrement. The name is set before the transmitter's batch ends, so a flush made from there on
   // carries it.
   if ((batchName) && (_operationBatchDepth == 1)) _batchName = batchName;
   if (_transmitter) _transmitter->EndNetworkSendBatch(_cookie);
   // The guard keeps an unmatched end from wrapping the depth below zero, after which no later
   // begin would count as outermost.
   if (_operationBatchDepth > 0) _operationBatchDepth--;
}

// ---- Sending ----

status_t NetworkControlPointValueUpdateGateway::Send(const MessageRef& msg)
{
   // The last step of each outgoing message. It tests only for a transmitter, not for a
   // connection; whether a message is accepted while the link is down is the transmitter's answer.
   return _transmitter ? _transmitter->SendMessageToNetwork(msg, _cookie) : B_BAD_OBJECT;
}

status_t NetworkControlPointValueUpdateGateway::SendMessageToGatewayAux(const MessageRef& msg)
{
   // Unlike SendMessageToGateway(), this does not flush, so pending values may reach the system
   // after this message.
   return Send(msg);
}

status_t NetworkControlPointValueUpdateGateway::SendMessageToGateway(const MessageRef& msg,
                                                                     IUpdateGatewaySubscriber* subscriber)
{
   (void)subscriber;
   // Pending values go out first, so the message can not overtake writes that the caller made
   // before it.
   FlushPendingOutputs();
   return Send(msg);
}

String NetworkControlPointValueUpdateGateway::GenerateUndoKeyForSet(uint32 whatCode,
                                                                    const IControlPointAddressSet* addresses,
                                                                    const IControlPointValueSet* values,
                                                                    const IControlPointAddressSet* otherAddresses)
{
   // The name is handed out once: the first command after it is set takes it, and later commands
   // get an empty name until a batch call sets another. FlushPendingOutputs() therefore copies the
   // name before sending.
   const String name = std::move(_batchName);
   _batchName.Clear();
   return _transmitter ? _transmitter->GenerateUndoKeyForSet(whatCode, addresses, values, otherAddresses, name)
                       : String();
}

status_t NetworkControlPointValueUpdateGateway::SendSetsCommand(uint32 whatCode,
                                                                const IControlPointAddressSet* addresses,
                                                                const IControlPointValueSet* values, MixerFlags flags)
{
   // Either set may be null: subscriptions carry addresses only, and unsubscribing from everything
   // carries neither.
   MessageRef msg = MakeSetsCommand(whatCode, addresses, values, flags);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   const String undoKey = GenerateUndoKeyForSet(whatCode, addresses, values, nullptr);
   // An empty key means the command has no undo entry to name, so the field is left out rather
   // than sent empty.
   if (undoKey.HasChars())
   {
      const status_t ret = msg()->AddString(CP_FIELD_UNDO_KEY, undoKey);
      if (ret.IsError()) return ret;
   }
   return Send(msg);
}

status_t NetworkControlPointValueUpdateGateway::SendEventCommand(uint32 whatCode, const String& eventName)
{
   MessageRef msg = GetMessageFromPool(whatCode);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   const status_t ret = msg()->AddString(CP_FIELD_EVENT_NAME, eventName);
   return ret.IsError() ? ret : Send(msg);
}

// ---- Subscriptions ----

status_t NetworkControlPointValueUpdateGateway::DoSubscribeOperationAux(uint32 whatCode,
                                                                        const IControlPointAddressSet& addresses)
{
   // An empty set counts as success without sending a message. With a chunk limit of 1000, a set
   // of 1000 addresses goes out as one command, and a set of 1001 is chopped first.
   const uint32 n = addresses.GetSize();
   if (n == 0) return B_NO_ERROR;
   if (n <= _chunkLimit) return SendSetsCommand(whatCode, &addresses, nullptr, MixerFlags());

   corvid::Queue<AddressSetRef> pieces;
   // The temporary reference does not count, because the set belongs to the caller and may not be
   // reference counted at all. It must not outlive this call.
   const status_t ret = ChopControlPointAddressSet(ConstAddressSetRef(&addresses, false), pieces, _chunkLimit);
   if (ret.IsError()) return ret;
   for (const AddressSetRef& piece : pieces)
   {
      const status_t r = SendSetsCommand(whatCode, piece(), nullptr, MixerFlags());
      if (r.IsError()) return r;
   }
   return B_NO_ERROR;
}

status_t NetworkControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                     IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   // Writes made before the subscription are sent before it, so the system handles them in the
   // order the caller made them.
   FlushPendingOutputs();
   const status_t ret = DoSubscribeOperationAux(CP_COMMAND_SUBSCRIBE, addresses);
   if (ret.IsOK()) _subscriptionsSent = true;
   return ret;
}

status_t NetworkControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                        IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   // With no subscription recorded on this connection there is nothing to withdraw, and the call
   // succeeds silently. The flag is a plain yes or no, not a count, so removing some addresses
   // leaves it set.
   return _subscriptionsSent ? DoSubscribeOperationAux(CP_COMMAND_UNSUBSCRIBE, addresses) : B_NO_ERROR;
}

status_t NetworkControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
   // No subscribers are tracked here, so only the request for all of them (null) can be expressed
   // as a command.
   if (subscriber)
   {
      LogTime(corvid::LOG_LEVEL_ERRORS, "NetworkControlPointValueUpdateGateway:  Can not RemoveAllMixerSubscriptions() "
                                        "for a specific subscriber!\n");
      return B_BAD_ARGUMENT;
   }
   if (!_subscriptionsSent) return B_NO_ERROR;
   const status_t ret = SendSetsCommand(CP_COMMAND_UNSUBSCRIBE_ALL, nullptr, nullptr, MixerFlags());
   // Cleared only on success, so that a failed attempt can be repeated instead of being skipped by
   // the test above.
   if (ret.IsOK()) _subscriptionsSent = false;
   return ret;
}

// ---- Value writes ----

bool NetworkControlPointValueUpdateGateway::DropPendingValuesWrittenBy(const IControlPointAddressSet& addresses,
                                                                       const IControlPointValueSet& values)
{
   // False means that the sets could not be walked and nothing was removed; the caller must then
   // flush instead.
   if (_pendingValues.IsEmpty()) return true;
   ControlPointAddressSetIterator ai;
   ControlPointValueSetIterator vi;
   if ((addresses.GetIterator(ai).IsError()) || (values.GetIterator(vi).IsError())) return false;
   // Addresses and values are paired by position and the walk ends with the shorter set. For three
   // addresses and two values, the pending value of the third address stays, because this write
   // does not replace it.
   const ControlPointAddress* a;
   while (((a = ai.GetNextAddress()) != nullptr) && (vi.GetNextValue() != nullptr) && (_pendingValues.HasItems()))
      (void)_pendingValues.Remove(*a);
   // Flags describe the values they came with; left behind in an empty table, they would be merged
   // into the next unrelated write.
   if (_pendingValues.IsEmpty()) _pendingFlags.ClearAllBits();
   return true;
}

status_t NetworkControlPointValueUpdateGateway::CoalesceValues(const IControlPointAddressSet& addresses,
                                                               const IControlPointValueSet& values, MixerFlags flags)
{
   ControlPointAddressSetIterator ai;
   status_t ret = addresses.GetIterator(ai);
   if (ret.IsError()) return ret;
   ControlPointValueSetIterator vi;
   ret = values.GetIterator(vi);
   if (ret.IsError()) return ret;

   // Asked once per fill of the table, and again when a poll found the link refusing the values.
   if ((_pendingValues.IsEmpty()) || (!_pollRequested)) RequestPoll();
   // The poll was requested above because the emptiness test has to see the table before this loop
   // fills it. Pairs are stored until either set runs out, so a surplus address or value is
   // ignored.
   while (true)
   {
      const ControlPointAddress* a = ai.GetNextAddress();
      if (a == nullptr) break;
      const ControlPointValue* v = vi.GetNextValue();
      if (v == nullptr) break;
      if (_pendingValues.Put(*a, *v).IsError()) return B_OUT_OF_MEMORY;
   }
   // One flush sends the whole table with one set of flags. If one write has a flag and the next
   // has none, both are sent with that flag.
   _pendingFlags |= flags;
   return B_NO_ERROR;
}

status_t NetworkControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                      const IControlPointValueSet& values,
                                                                      IControlPointValueSubscriber* subscriber,
                                                                      MixerFlags flags)
{
   (void)subscriber;
   // Tested before anything is stored: CoalesceValues() calls RequestPoll(), which uses the
   // transmitter without a check.
   if (_transmitter == nullptr) return B_BAD_OBJECT;

   if (flags.IsBitSet(MIXER_FLAG_SEND_NOW))
   {
      // Older pending values for the same addresses must not follow this write and overwrite it on the system.
      // When the addresses cannot be walked to drop them, the older values go out first instead.
      if (!DropPendingValuesWrittenBy(addresses, values)) FlushPendingOutputs();
      return SendSetsCommand(CP_COMMAND_SET_VALUES, &addresses, &values, flags);
   }
   // Nothing to store, so no poll is requested. The send-now path above does not stop here and
   // sends a command even for an empty set.
   if (addresses.GetSize() == 0) return B_NO_ERROR;
   if (flags.IsBitSet(MIXER_FLAG_FLUSH_FIRST))
   {
      // Sends the older values as their own command first, so that this write is the later one
      // wherever both touch an address.
      FlushPendingOutputs();
      return SendSetsCommand(CP_COMMAND_SET_VALUES, &addresses, &values, flags);
   }
   return CoalesceValues(addresses, values, flags);
}

void NetworkControlPointValueUpdateGateway::FlushPendingOutputs()
{
   if (_pendingValues.IsEmpty()) return;
   const TableAddressSet<ControlPointValue> addresses(_pendingValues);
   const TableValueSet<ControlPointAddress> values(_pendingValues);
   // SendSetsCommand() uses up the batch name while making the undo key, even when the send then
   // fails. This copy lets the failure path below restore it.
   const String batchName = _batchName;
   const status_t ret = SendSetsCommand(CP_COMMAND_SET_VALUES, &addresses, &values, _pendingFlags);
   if (ret.IsError())
   {
      // Kept, with their flags and the name of their batch, for the next flush.
      if (_batchName.IsEmpty()) _batchName = batchName;
      LogTime(corvid::LOG_LEVEL_WARNINGS,
              "NetworkControlPointValueUpdateGateway:  Could not send %u pending values (%s), keeping them.\n",
              _pendingValues.GetNumItems(), ret());
      return;
   }
   // Reached only after a successful send, so values and flags are forgotten together and the next
   // write starts a new fill.
   _pendingFlags.ClearAllBits();
   _pendingValues.Clear();
}

void NetworkControlPointValueUpdateGateway::RequestPoll()
{
   // Needs a transmitter; each caller has tested for one. The flag is set before the notification,
   // so a poll that ran during that call would still leave it cleared.
   _pollRequested = true;
   _transmitter->SetDataIsPending(_cookie);
}

void NetworkControlPointValueUpdateGateway::GeneratePendingData()
{
   // Cleared before anything else: a busy queue sets it again through RequestPoll(), while after a
   // failed flush it stays false, which is what lets the next write or connect ask for a new poll.
   _pollRequested = false;
   if ((_transmitter == nullptr) || (_pendingValues.IsEmpty())) return;
   // Values waiting for a busy output queue need another poll. Values that a failed send left are not polled
   // for at once, which would spin while the link refuses everything: the next write or connect asks again.
   if (!_transmitter->IsOutputQueueEmpty(nullptr))
      RequestPoll();
   else
      FlushPendingOutputs();
}

status_t NetworkControlPointValueUpdateGateway::AddControlPointValues(const IControlPointAddressSet& addresses,
                                                                      const IControlPointValueSet& deltas,
                                                                      const IControlPointValueSet* minimums,
                                                                      const IControlPointValueSet* maximums,
                                                                      IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   // A delta applies to the value before it. With 5 pending and a delta of 2, flushing first gives
   // 5 and then 7; a later flush would set the value back to 5.
   FlushPendingOutputs();
   MessageRef msg = MakeSetsCommand(CP_COMMAND_ADD_VALUES, &addresses, &deltas);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   status_t ret;
   // Limits are optional, and a null one leaves its field out. They are added before the undo key
   // is made, so a failure here does not use up the batch name.
   if ((minimums) && ((ret = msg()->AddArchiveMessage(CP_FIELD_MINIMUMS, *minimums)).IsError())) return ret;
   if ((maximums) && ((ret = msg()->AddArchiveMessage(CP_FIELD_MAXIMUMS, *maximums)).IsError())) return ret;
   const String undoKey = GenerateUndoKeyForSet(CP_COMMAND_ADD_VALUES, &addresses, &deltas, nullptr);
   if ((undoKey.HasChars()) && ((ret = msg()->AddString(CP_FIELD_UNDO_KEY, undoKey)).IsError())) return ret;
   return Send(msg);
}

// ---- Requests, copies and events ----

status_t NetworkControlPointValueUpdateGateway::RequestControlPointValues(const String& requestTag,
                                                                          const Ref<IControlPointAddressSet>& addresses,
                                                                          MixerFlags flags,
                                                                          IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   MessageRef msg = MakeSetsCommand(CP_COMMAND_REQUEST_VALUES, addresses(), nullptr, flags);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // The tag is what links the answer to this request: the reply brings one back, and
   // MessageReceivedFromNetwork() passes it on with the sets.
   const status_t ret = msg()->AddString(CP_FIELD_REQUEST_TAG, requestTag);
   return ret.IsError() ? ret : Send(msg);
}

status_t
NetworkControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& requestTag,
                                                                       IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   MessageRef msg = GetMessageFromPool(CP_COMMAND_CANCEL_REQUEST);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // The tag alone identifies the request to cancel, so it must be the same text that was given
   // when requesting.
   const status_t ret = msg()->AddString(CP_FIELD_REQUEST_TAG, requestTag);
   return ret.IsError() ? ret : Send(msg);
}

status_t NetworkControlPointValueUpdateGateway::CopyControlPointValues(const Ref<IControlPointAddressSet>& sources,
                                                                       const Ref<IControlPointAddressSet>& destinations)
{
   if ((sources() == nullptr) || (destinations() == nullptr)) return B_BAD_ARGUMENT;
   // A source or destination with a pending write must have it applied before the copy happens.
   FlushPendingOutputs();
   MessageRef msg = GetMessageFromPool(CP_COMMAND_COPY_VALUES);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   status_t ret;
   // Both sets go into the same field, so only their order tells them apart: sources first,
   // destinations second.
   if ((ret = msg()->AddArchiveMessage(SETS_COMMAND_ADDRESSES_FIELD, *sources())).IsError()) return ret;
   if ((ret = msg()->AddArchiveMessage(SETS_COMMAND_ADDRESSES_FIELD, *destinations())).IsError()) return ret;
   const String undoKey = GenerateUndoKeyForSet(CP_COMMAND_COPY_VALUES, sources(), nullptr, destinations());
   if ((undoKey.HasChars()) && ((ret = msg()->AddString(CP_FIELD_UNDO_KEY, undoKey)).IsError())) return ret;
   return Send(msg);
}

status_t NetworkControlPointValueUpdateGateway::SendTriggerEvent(const String& eventName)
{
   return SendEventCommand(CP_COMMAND_TRIGGER_EVENT, eventName);
}

status_t NetworkControlPointValueUpdateGateway::AddEventSubscription(const String& eventName,
                                                                     IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   return SendEventCommand(CP_COMMAND_SUBSCRIBE_EVENT, eventName);
}

status_t NetworkControlPointValueUpdateGateway::RemoveEventSubscription(const String& eventName,
                                                                        IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
   return SendEventCommand(CP_COMMAND_UNSUBSCRIBE_EVENT, eventName);
}

status_t NetworkControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
   // As with mixer subscriptions, only null is accepted. Event subscriptions do not touch
   // _subscriptionsSent, so the command below is sent without consulting it.
   if (subscriber)
   {
      LogTime(corvid::LOG_LEVEL_ERRORS, "NetworkControlPointValueUpdateGateway:  Can not RemoveAllEventSubscriptions() "
                                        "for a specific subscriber!\n");
      return B_BAD_ARGUMENT;
   }
   MessageRef msg = GetMessageFromPool(CP_COMMAND_UNSUBSCRIBE_ALL_EVENTS);
   if (msg() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return Send(msg);
}

// ---- Subscribers: this gateway has none of its own ----

bool NetworkControlPointValueUpdateGateway::IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const
{
   (void)subscriber;
   return false;
}

void NetworkControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                               bool wantsBatchCompletions)
{
   (void)subscriber;
   (void)wantsBatchCompletions;
}

void NetworkControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
   (void)subscriber;
}

// ---- INetworkReceiver ----

void NetworkControlPointValueUpdateGateway::BeginNetworkReceiveBatch(void* cookie)
{
   (void)cookie;
   BeginGatewayMessageReceivedBatch();
}

void NetworkControlPointValueUpdateGateway::EndNetworkReceiveBatch(void* cookie)
{
   (void)cookie;
   // Must pair with an earlier BeginNetworkReceiveBatch(), since closing a batch that is not open
   // is a fatal assertion.
   EndGatewayMessageReceivedBatch();
}

void NetworkControlPointValueUpdateGateway::ConnectedToNetwork(void* cookie)
{
   (void)cookie;
   _connected = true;
   // Subscriptions are recorded per connection, so a new link starts with none. The reset precedes
   // the base call below; if that call led to new subscriptions, a later reset would lose the
   // record of them.
   _subscriptionsSent = false;
   // Values kept from a failed send have no poll outstanding, so the new connection asks for one;
   // if a poll is already due, it will pick them up.
   if ((_transmitter) && (_pendingValues.HasItems()) && (!_pollRequested)) RequestPoll();
   ProxyControlPointValueUpdateGateway::GatewayConnected();
}

void NetworkControlPointValueUpdateGateway::DisconnectedFromNetwork(void* cookie)
{
   (void)cookie;
   _connected = false;
   // Until the next subscription succeeds, removals return at once without sending. Pending values
   // are not cleared here and wait for a later flush.
   _subscriptionsSent = false;
   ProxyControlPointValueUpdateGateway::GatewayDisconnected();
}

status_t NetworkControlPointValueUpdateGateway::MessageReceivedFromNetwork(const MessageRef& msg, void* cookie)
{
   (void)cookie;
   // B_BAD_DATA is kept for a null message or an unknown code. A known reply with missing or
   // unreadable contents is dropped and still answers B_NO_ERROR.
   if (msg() == nullptr) return B_BAD_DATA;
   switch (msg()->what)
   {
   case CP_REPLY_EVENTS_OCCURRED:
      EventsOccurred(msg);
      return B_NO_ERROR;

   case CP_REPLY_REQUEST_RESULTS:
   {
      String requestTag;
      // Without its tag a result can not be matched to a request, so it is dropped before the cost
      // of reading its sets.
      if (msg()->FindString(CP_FIELD_REQUEST_TAG, requestTag).IsError()) return B_NO_ERROR;
      ConstAddressSetRef addresses;
      ConstValueSetRef values;
      if (ReadReplySets(*msg(), "the results of a request", addresses, values))
         ControlPointValuesRequestReturned(requestTag, Writable(addresses), Writable(values));
      return B_NO_ERROR;
   }

   case CP_REPLY_VALUES_UPDATED:
   {
      // These local references keep both sets alive during the update call, which receives them as
      // plain references.
      ConstAddressSetRef addresses;
      ConstValueSetRef values;
      if (ReadReplySets(*msg(), "the values of a message", addresses, values))
         ControlPointsUpdated(*addresses(), *values());
      return B_NO_ERROR;
   }

   default:
      return B_BAD_DATA;
   }
}

} // namespace qorvcommon
