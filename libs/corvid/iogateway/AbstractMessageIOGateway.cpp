/*
 * Carries messages between an outgoing queue, a stream and a receiver, leaving the framing to
 * subclasses. DoOutput() and DoInput() wrap the subclass implementations, adding the flush on
 * empty and the closing of batches, while DeliverReceivedMessage() opens a batch at its first
 * message. ExecuteSynchronousMessaging() runs both from one loop, with a proxy that passes
 * notifications through the gateway's hooks. The last functions mark a message whose frame several
 * gateways can share.
 */
#include "corvid/iogateway/AbstractMessageIOGateway.h"

#include "corvid/util/ProcessWide.h"
#include "corvid/util/SocketMultiplexer.h"

namespace corvid
{

void AbstractGatewayMessageReceiver::DeliverReceivedMessage(const MessageRef& msg, void* userData)
{
   // Opening the batch here rather than in DoInput() means that a call which delivers nothing
   // announces no batch. A delivery made outside DoInput() gets none either, as nothing would
   // close it.
   if ((_inputNest.IsInBatch()) && (!_inBatch))
   {
      // Set before the callback, so that a delivery made from inside it does not open a second
      // batch.
      _inBatch = true;
      BeginMessageReceivedFromGatewayBatch();
   }
   MessageReceivedFromGateway(msg, userData);
   AfterMessageReceivedFromGateway(msg, userData);
}

void QueueGatewayMessageReceiver::MessageReceivedFromGateway(const MessageRef& msg, void* /*userData*/)
{
   (void)_messages.AddTail(msg);
}

status_t AbstractMessageIOGateway::AddOutgoingMessage(const MessageRef& msg)
{
   if (_broken) return B_BAD_OBJECT;
   const status_t ret = _outgoingMessages.AddTail(msg);
   if (ret.IsError()) return ret;

   const uint64 size = msg() ? msg()->FlattenedSize() : 0;
   // When the message is alone in the queue the count restarts from its size, dropping leftovers
   // from messages that a subclass took off directly. With a stale count of 500, adding 40 bytes
   // to an empty queue gives 40, not 540.
   _outgoingBytes = (_outgoingMessages.GetNumItems() > 1) ? (_outgoingBytes + size) : size;
   return B_NO_ERROR;
}

status_t AbstractMessageIOGateway::RemoveNextOutgoingMessage(MessageRef& retMsg)
{
   const status_t ret = _outgoingMessages.RemoveHead(retMsg);
   if (ret.IsError()) return ret;

   const uint64 size = retMsg() ? retMsg()->FlattenedSize() : 0;
   // The size is measured again here and may differ from the one added, so the subtraction is
   // guarded against wrapping: a count of 100 less a message now measuring 120 gives 0.
   _outgoingBytes = ((_outgoingMessages.HasItems()) && (size < _outgoingBytes)) ? (_outgoingBytes - size) : 0;
   return B_NO_ERROR;
}

void AbstractMessageIOGateway::RecountOutgoingBytes()
{
   uint64 total = 0;
   for (uint32 i = 0; i < _outgoingMessages.GetNumItems(); i++)
      if (_outgoingMessages[i]()) total += _outgoingMessages[i]()->FlattenedSize();
   _outgoingBytes = total;
}

uint64 AbstractMessageIOGateway::GetNumOutgoingBytes() const
{
   // Subclasses may take messages off the queue directly; an empty queue holds nothing, whatever the count says.
   return _outgoingMessages.HasItems() ? _outgoingBytes : 0;
}

uint64 AbstractMessageIOGateway::GetOutputStallLimit() const
{
   return _dataIO() ? _dataIO()->GetOutputStallLimit() : CORVID_TIME_NEVER;
}

void AbstractMessageIOGateway::Shutdown()
{
   if (_dataIO()) _dataIO()->Shutdown();
}

void AbstractMessageIOGateway::Reset()
{
   _outgoingMessages.Clear();
   _outgoingBytes = 0;
   _broken = false;
}

void AbstractMessageIOGateway::FlushOutput()
{
   if (_dataIO()) _dataIO()->FlushOutput();
}

void AbstractMessageIOGateway::SetDataIO(const DataIORef& dataIO)
{
   _dataIO = dataIO;
   // A plain pointer into the stream that _dataIO refers to, so both must change together. The
   // cast yields null for a null or non-packet stream, which also sets the packet size to 0.
   _packetDataIO = dynamic_cast<PacketDataIO*>(_dataIO());
   _maxPacketSize = _packetDataIO ? _packetDataIO->GetMaximumPacketSize() : 0;
}

int32 AbstractMessageIOGateway::DoOutput(uint32 maxBytes)
{
   const int32 ret = DoOutputImplementation(maxBytes);
   // Flushing waits until nothing is pending, so output split over several budgeted calls is not
   // pushed out piece by piece. A call that wrote nothing does not flush.
   if ((ret > 0) && (_flushOnEmpty) && (!HasBytesToOutput())) FlushOutput();
   return ret;
}

int32 AbstractMessageIOGateway::DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   (void)receiver._inputNest.Increment();
   const int32 ret = DoInputImplementation(receiver, maxBytes);
   // A nested DoInput() with the same receiver leaves the batch open; the outermost one closes it,
   // also when the implementation returned -1.
   if ((receiver._inputNest.Decrement()) && (receiver._inBatch))
   {
      receiver._inBatch = false; // cleared first, so that a DoInput() made by the callback opens a batch of its own
      receiver.EndMessageReceivedFromGatewayBatch();
   }
   return ret;
}

void AbstractMessageIOGateway::MessageReceivedFromGateway(const MessageRef& msg, void* /*userData*/)
{
   (void)AddOutgoingMessage(msg);
}

void AbstractMessageIOGateway::SynchronousMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                                                     AbstractGatewayMessageReceiver& receiver)
{
   // Calls the receiver directly instead of DeliverReceivedMessage(), because the proxy has
   // already done the batching; the receiver's own IsInBatch() is not changed by this.
   receiver.MessageReceivedFromGateway(msg, userData);
}

void AbstractMessageIOGateway::SynchronousAfterMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                                                          AbstractGatewayMessageReceiver& receiver)
{
   receiver.AfterMessageReceivedFromGateway(msg, userData);
}

void AbstractMessageIOGateway::SynchronousBeginMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver& receiver)
{
   receiver.BeginMessageReceivedFromGatewayBatch();
}

void AbstractMessageIOGateway::SynchronousEndMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver& receiver)
{
   receiver.EndMessageReceivedFromGatewayBatch();
}

status_t AbstractMessageIOGateway::ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* optReceiver,
                                                               uint64 timeoutPeriod)
{
   const DataIO* dio = _dataIO();
   if (dio == nullptr) return B_BAD_OBJECT;
   const int readFD = dio->GetReadSelectSocket().GetFileDescriptor();
   const int writeFD = dio->GetWriteSelectSocket().GetFileDescriptor();
   if ((readFD < 0) || (writeFD < 0)) return B_BAD_OBJECT;

   ScratchProxyReceiver proxy(this, optReceiver);
   // The saturated sum keeps a time-out of CORVID_TIME_NEVER from wrapping round to a deadline in
   // the past.
   const uint64 deadline = AddTimeSaturated(GetRunTime64(), timeoutPeriod);
   SocketMultiplexer multiplexer;
   while (IsStillAwaitingSynchronousMessagingReply())
   {
      if (GetRunTime64() >= deadline) return B_TIMED_OUT;

      if (optReceiver) (void)multiplexer.RegisterForRead(readFD);
      const bool wantsOutput = HasBytesToOutput();
      // Writability is watched only while output is pending; an idle socket is nearly always
      // writable and would end every wait at once, turning the loop into a busy one.
      if (wantsOutput) (void)multiplexer.RegisterForWrite(writeFD);
      if (multiplexer.WaitForEvents(deadline) < 0) break;

      if ((wantsOutput) && (multiplexer.IsReadyForWrite(writeFD)) && (DoOutput(CORVID_NO_BYTE_LIMIT) < 0)) break;
      if ((optReceiver) && (multiplexer.IsReadyForRead(readFD)) && (DoInput(proxy, CORVID_NO_BYTE_LIMIT) < 0)) break;
   }
   // Asked again after a break, because the reply may have arrived in the same call that failed.
   // If a peer answers and then closes, DoInput() may return -1 with the reply already delivered,
   // and the run still counts as a success.
   return IsStillAwaitingSynchronousMessagingReply() ? B_IO_ERROR : B_NO_ERROR;
}

void ScratchProxyReceiver::MessageReceivedFromGateway(const MessageRef& msg, void* userData)
{
   if (_finalReceiver) _gateway->SynchronousMessageReceivedFromGateway(msg, userData, *_finalReceiver);
}

void ScratchProxyReceiver::AfterMessageReceivedFromGateway(const MessageRef& msg, void* userData)
{
   if (_finalReceiver) _gateway->SynchronousAfterMessageReceivedFromGateway(msg, userData, *_finalReceiver);
}

void ScratchProxyReceiver::BeginMessageReceivedFromGatewayBatch()
{
   if (_finalReceiver) _gateway->SynchronousBeginMessageReceivedFromGatewayBatch(*_finalReceiver);
}

void ScratchProxyReceiver::EndMessageReceivedFromGatewayBatch()
{
   if (_finalReceiver) _gateway->SynchronousEndMessageReceivedFromGatewayBatch(*_finalReceiver);
}

const String PR_NAME_MESSAGE_REUSE_TAG("_mrutag");

Mutex& GetMessageReuseTagMutex()
{
   static ProcessWide<Mutex> reuseTagMutex; // gateways of the library's threads lock it until the process is gone
   return reuseTagMutex.Get();
}

status_t OptimizeMessageForTransmissionToMultipleGateways(const MessageRef& msg)
{
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   // A second call keeps the existing tag, and with it any frame already cached there.
   if (IsMessageOptimizedForTransmissionToMultipleGateways(msg)) return B_NO_ERROR;

   MessageReuseTag* tag = newnothrow MessageReuseTag;
   if (tag == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return msg()->AddTag(PR_NAME_MESSAGE_REUSE_TAG, Ref<RefCountable>(tag));
}

bool IsMessageOptimizedForTransmissionToMultipleGateways(const MessageRef& msg)
{
   uint32 type = 0;
   // The type is checked too, so an ordinary field that happens to have this name does not count
   // as the mark.
   return (msg() != nullptr) && (msg()->GetInfo(PR_NAME_MESSAGE_REUSE_TAG, &type).IsOK()) && (type == B_TAG_TYPE);
}

} // namespace corvid
