// Message gateways: the base that turns a byte stream into Messages and back, and the receivers it delivers to.
#ifndef CORVID_IOGATEWAY_ABSTRACTMESSAGEIOGATEWAY_H
#define CORVID_IOGATEWAY_ABSTRACTMESSAGEIOGATEWAY_H

#include "corvid/dataio/PacketDataIO.h"
#include "corvid/message/Message.h"
#include "corvid/support/Mutex.h"
#include "corvid/util/NestCount.h"
#include "corvid/util/PulseNode.h"
#include "corvid/util/Queue.h"

namespace corvid
{

/** A byte budget of "no limit". */
inline constexpr uint32 CORVID_NO_BYTE_LIMIT = 0xFFFFFFFF;

class AbstractMessageIOGateway;

/** Something that gateways hand their incoming messages to. Deliveries made inside an outermost DoInput() are
 *  bracketed by one BeginMessageReceivedFromGatewayBatch() / EndMessageReceivedFromGatewayBatch() pair. */
class AbstractGatewayMessageReceiver
{
public:
   AbstractGatewayMessageReceiver() = default;
   virtual ~AbstractGatewayMessageReceiver() = default;

   AbstractGatewayMessageReceiver(const AbstractGatewayMessageReceiver&) = delete;
   AbstractGatewayMessageReceiver& operator=(const AbstractGatewayMessageReceiver&) = delete;

   /** Called for each complete incoming message. userData is null for messages from gateways. */
   virtual void MessageReceivedFromGateway(const MessageRef& msg, void* userData) = 0;

   /** Called right after MessageReceivedFromGateway() for the same message. */
   virtual void AfterMessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/) {}

   /** Called before the first message of a batch. */
   virtual void BeginMessageReceivedFromGatewayBatch() {}

   /** Called once after the last message of a batch. */
   virtual void EndMessageReceivedFromGatewayBatch() {}

   /** Asked by gateways after each message they deliver: true makes the running DoInput() stop there and leave
    *  the rest for a later call, so that one busy stream cannot hold its owner. Never by default. */
   virtual bool IsInputTimeSliceExpired() const { return false; }

   /** What a gateway calls for each complete message: opens a batch when inside DoInput() and none is open yet,
    *  then calls MessageReceivedFromGateway() and AfterMessageReceivedFromGateway(). */
   void DeliverReceivedMessage(const MessageRef& msg, void* userData = nullptr);

   /** Whether a batch has been announced and not yet closed. */
   bool IsInBatch() const { return _inBatch; }

private:
   friend class AbstractMessageIOGateway;

   bool _inBatch = false;
   NestCount _inputNest; // DoInput() calls running with this receiver
};

/** Keeps every message it receives, oldest first. */
class QueueGatewayMessageReceiver : public AbstractGatewayMessageReceiver
{
public:
   /** Appends the message (lost when the queue cannot grow). */
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   Queue<MessageRef>& GetMessages() { return _messages; }
   const Queue<MessageRef>& GetMessages() const { return _messages; }

private:
   Queue<MessageRef> _messages;
};

/** The base of all gateways: the queue of messages waiting to go out, the stream they travel on, and the broken
 *  state. The owner calls DoOutput() when the stream can take bytes and DoInput() when bytes have arrived, each
 *  with a byte budget; subclasses do the framing in DoOutputImplementation() and DoInputImplementation().
 *  A gateway belongs to the thread that drives it. */
class AbstractMessageIOGateway : public RefCountable, public AbstractGatewayMessageReceiver, public PulseNode
{
public:
   AbstractMessageIOGateway() = default;
   ~AbstractMessageIOGateway() override = default;

   AbstractMessageIOGateway(const AbstractMessageIOGateway&) = delete;
   AbstractMessageIOGateway& operator=(const AbstractMessageIOGateway&) = delete;

   /** Queues the message for output. B_BAD_OBJECT while broken, B_OUT_OF_MEMORY when the queue cannot grow. */
   virtual status_t AddOutgoingMessage(const MessageRef& msg);

   /** Whether the owner should watch for input on this gateway's behalf. */
   virtual bool IsReadyForInput() const { return true; }

   /** Whether a message or part of a frame waits to be written. */
   virtual bool HasBytesToOutput() const = 0;

   /** About how many bytes wait to go out: the flattened sizes of the queued messages (frame headers and
    *  compression not included); subclasses add what is left of a partly written frame. */
   virtual uint64 GetNumOutgoingBytes() const;

   /** The stream's output stall limit; never without a stream. */
   virtual uint64 GetOutputStallLimit() const;

   /** Shuts the stream down; the queue is kept. */
   virtual void Shutdown();

   /** Empties the outgoing queue and clears the broken state; the stream is kept. */
   virtual void Reset();

   /** Pushes out what the stream holds back. */
   virtual void FlushOutput();

   /** Sets the stream (counting or not, as the reference holds it); a packet stream switches on packet mode. */
   virtual void SetDataIO(const DataIORef& dataIO);

   /** Drives this gateway from the calling thread until IsStillAwaitingSynchronousMessagingReply() turns false or
    *  the time-out (microseconds, CORVID_TIME_NEVER for none) passes. With a null receiver nothing is read.
    *  B_BAD_OBJECT without a usable stream, B_TIMED_OUT, or B_IO_ERROR when a transfer fails before the reply. */
   virtual status_t ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* optReceiver,
                                                uint64 timeoutPeriod = CORVID_TIME_NEVER);

   /** Writes queued output within the budget; returns the bytes written, or -1 when the gateway is broken.
    *  Flushes the stream when this call emptied the output and flush-on-empty is set. */
   int32 DoOutput(uint32 maxBytes = CORVID_NO_BYTE_LIMIT);

   /** Reads input within the budget and delivers complete messages to the receiver, in one batch; returns the
    *  bytes read, or -1 when the gateway is broken. */
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes = CORVID_NO_BYTE_LIMIT);

   /** As a receiver (relay case): queues what another gateway read; a refusal is dropped. */
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   const DataIORef& GetDataIO() const { return _dataIO; }

   /** The stream as a packet stream, or null. */
   PacketDataIO* GetPacketDataIO() const { return _packetDataIO; }

   /** The packet stream's maximum packet size; 0 means stream mode. */
   uint32 GetMaximumPacketSize() const { return _maxPacketSize; }

   void SetFlushOnEmpty(bool flush) { _flushOnEmpty = flush; }
   bool GetFlushOnEmpty() const { return _flushOnEmpty; }

   bool IsBroken() const { return _broken; }

   const Queue<MessageRef>& GetOutgoingMessageQueue() const { return _outgoingMessages; }

protected:
   /** Sums the flattened sizes of the queued messages again, after the queue was replaced as a whole. */
   void RecountOutgoingBytes();

   /** Writes at most about maxBytes bytes of queued messages; the bytes written, 0, or -1 when broken. */
   virtual int32 DoOutputImplementation(uint32 maxBytes) = 0;

   /** Reads at most maxBytes bytes and delivers each complete message with DeliverReceivedMessage(); the bytes
    *  read, or -1 when broken. */
   virtual int32 DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) = 0;

   /** Whether a synchronous run must go on; by default while output is pending. */
   virtual bool IsStillAwaitingSynchronousMessagingReply() const { return HasBytesToOutput(); }

   // The notifications of a synchronous run pass through these before they reach the caller's receiver.
   virtual void SynchronousMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                                      AbstractGatewayMessageReceiver& receiver);
   virtual void SynchronousAfterMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                                           AbstractGatewayMessageReceiver& receiver);
   virtual void SynchronousBeginMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver& receiver);
   virtual void SynchronousEndMessageReceivedFromGatewayBatch(AbstractGatewayMessageReceiver& receiver);

   Queue<MessageRef>& GetWritableOutgoingMessageQueue() { return _outgoingMessages; }

   /** Removes the oldest queued message into retMsg and takes its size off the outgoing byte count;
    *  B_DATA_NOT_FOUND when the queue is empty. */
   status_t RemoveNextOutgoingMessage(MessageRef& retMsg);

   void SetBroken(bool broken = true) { _broken = broken; }

private:
   friend class ScratchProxyReceiver;

   Queue<MessageRef> _outgoingMessages;
   uint64 _outgoingBytes = 0; // flattened sizes of the queued messages
   DataIORef _dataIO;
   PacketDataIO* _packetDataIO = nullptr;
   uint32 _maxPacketSize = 0;
   bool _broken = false;
   bool _flushOnEmpty = true;
};

using AbstractMessageIOGatewayRef = Ref<AbstractMessageIOGateway>;

/** Routes the notifications of a synchronous run through the gateway's synchronous hooks to the final receiver.
 *  Lives on the stack of ExecuteSynchronousMessaging() only. */
class ScratchProxyReceiver : public AbstractGatewayMessageReceiver
{
public:
   ScratchProxyReceiver(AbstractMessageIOGateway* gateway, AbstractGatewayMessageReceiver* finalReceiver)
       : _gateway(gateway), _finalReceiver(finalReceiver)
   {
   }

   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
   void AfterMessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
   void BeginMessageReceivedFromGatewayBatch() override;
   void EndMessageReceivedFromGatewayBatch() override;

private:
   AbstractMessageIOGateway* _gateway;
   AbstractGatewayMessageReceiver* _finalReceiver;
};

/** Attached to a message that goes out through several gateways: the first gateway that frames it without
 *  compression keeps the frame here, and the others send that frame as it is. */
class MessageReuseTag : public RefCountable
{
public:
   ConstByteBufferRef _cachedFrame; // guarded by GetMessageReuseTagMutex()
};

/** The name of the tag field, "_mrutag". */
extern const String PR_NAME_MESSAGE_REUSE_TAG;

/** The process-wide lock around reading and filling a MessageReuseTag's cache. */
Mutex& GetMessageReuseTagMutex();

/** Marks a message that is about to be sent through several gateways, so that it is framed once.
 *  B_BAD_ARGUMENT for a null message; nothing changes when it is marked already. */
status_t OptimizeMessageForTransmissionToMultipleGateways(const MessageRef& msg);

/** Whether the message carries the mark. */
bool IsMessageOptimizedForTransmissionToMultipleGateways(const MessageRef& msg);

} // namespace corvid

#endif
