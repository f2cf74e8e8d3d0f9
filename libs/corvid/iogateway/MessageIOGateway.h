// The gateway that frames flattened Messages with an 8-byte header on byte streams and one frame per datagram.
#ifndef CORVID_IOGATEWAY_MESSAGEIOGATEWAY_H
#define CORVID_IOGATEWAY_MESSAGEIOGATEWAY_H

#include "corvid/iogateway/AbstractMessageIOGateway.h"
#include "corvid/message/MessageTypeCodes.h"
#include "corvid/util/IPAddress.h"
#include "corvid/zlib/ZLibCodec.h"

namespace corvid
{

/** Encodings of a frame's body: 'Enc0' is the flat message itself; 'Enc1' to 'Enc9' are one zlib block at that
 *  compression level. On a byte stream the blocks continue the sender's deflate stream; in a datagram each block
 *  stands alone, since datagrams can be lost, repeated or reordered. */
inline constexpr uint32 MESSAGE_IO_GATEWAY_ENCODING_DEFAULT = MakeTypeCode("Enc0");
inline constexpr uint32 MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_1 = MakeTypeCode("Enc1");
inline constexpr uint32 MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9 = MakeTypeCode("Enc9");

/** Bytes of a frame header: the body length, then the encoding (both uint32, little-endian). */
inline constexpr uint32 MESSAGE_IO_GATEWAY_HEADER_SIZE = 8;

/** Frames shorter than this (header included) are never compressed. */
inline constexpr uint32 MESSAGE_IO_GATEWAY_MIN_COMPRESSED_FRAME_SIZE = 32;

/** The default limit on an incoming frame's body (and on a compressed body's inflated size): 8 MiB. */
inline constexpr uint32 MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE = 8 * 1024 * 1024;

/** What-codes of the synchronous ping and its answer, and the field that carries the ping number. */
inline constexpr uint32 PR_COMMAND_SYNCHRONOUS_PING = MakeTypeCode("!Pc9");
inline constexpr uint32 PR_RESULT_SYNCHRONOUS_PONG = MakeTypeCode("!Pr5");
extern const String PR_NAME_SYNC_PING_NUMBER; // "_miosp"

/** In packet mode: the field that names a message's peer address ('IPaP'), "_rl". */
extern const String PR_NAME_PACKET_REMOTE_LOCATION;

/** Carries Messages over a DataIO. Each outgoing message becomes one frame: the 8-byte header (body length,
 *  encoding) and the flattened message, deflated when the encoding asks for it and the frame is at least 32 bytes.
 *  On a stream, partial reads and writes carry over between calls and compressed frames share one deflate stream
 *  per direction; on a packet stream each datagram holds one frame, compressed frames are independent blocks and
 *  each incoming datagram is inflated on its own, an outgoing message's "_rl" field chooses its destination, and
 *  incoming messages get "_rl" set to their sender. Incoming bodies above the maximum incoming body size break the
 *  gateway (a stream) or are dropped (a datagram). */
class MessageIOGateway : public AbstractMessageIOGateway
{
public:
   /** outgoingEncoding: 'Enc0' for plain frames, 'Enc1' to 'Enc9' for compressed ones. */
   explicit MessageIOGateway(uint32 outgoingEncoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
   ~MessageIOGateway() override;

   bool HasBytesToOutput() const override;
   uint64 GetNumOutgoingBytes() const override;
   void Reset() override;

   /** A new stream starts new deflate and inflate streams: the codecs of the old one are dropped. */
   void SetDataIO(const DataIORef& dataIO) override;

   /** Queues a ping behind the caller's messages and runs until the peer's pong comes back. With a null receiver
    *  the replies are read and discarded. */
   status_t ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* optReceiver,
                                        uint64 timeoutPeriod = CORVID_TIME_NEVER) override;

   /** Builds one frame for the message; null for a null message or on failure. */
   virtual ConstByteBufferRef FlattenHeaderAndMessage(const MessageRef& msg) const;

   /** Decodes one complete frame; null when it is not a valid frame. */
   virtual MessageRef UnflattenHeaderAndMessage(const ConstByteBufferRef& frame) const;

   virtual uint32 GetHeaderSize() const { return MESSAGE_IO_GATEWAY_HEADER_SIZE; }

   /** The body length of a header, or -1 when its encoding is not 'Enc0' to 'Enc9' (or the length does not fit
    *  an int32). */
   virtual int32 GetBodySize(const uint8* header) const;

   /** A pooled '!Pc9' message with "_miosp" = number; null on failure. */
   virtual MessageRef CreateSynchronousPingMessage(uint32 number) const;

   /** Whether the message is a '!Pr5' whose "_miosp" equals number. */
   virtual bool IsSynchronousPongMessage(const MessageRef& msg, uint32 number) const;

   /** Connects to target, sends request and returns the first message the server sent back before answering the
    *  ping, an empty message when it sent none, or null on failure. The gateway is borrowed for the call: its
    *  stream, queued messages, partial frames and codecs are set aside and put back afterwards. */
   MessageRef ExecuteSynchronousMessageRPCCall(const Message& request, const IPAddressAndPort& target,
                                               uint64 timeoutPeriod = CORVID_TIME_NEVER);

   /** Connects to target and returns once the message has been written (replies are not waited for). The gateway
    *  is borrowed as for ExecuteSynchronousMessageRPCCall(). */
   status_t ExecuteSynchronousMessageSend(const Message& msg, const IPAddressAndPort& target,
                                          uint64 timeoutPeriod = CORVID_TIME_NEVER);

   uint32 GetOutgoingEncoding() const { return _outgoingEncoding; }
   void SetOutgoingEncoding(uint32 encoding) { _outgoingEncoding = encoding; }

   /** The largest body (and inflated body) accepted from the peer; larger ones break the gateway. */
   uint32 GetMaxIncomingMessageSize() const { return _maxIncomingBodySize; }
   void SetMaxIncomingMessageSize(uint32 maxBytes) { _maxIncomingBodySize = maxBytes; }

protected:
   int32 DoOutputImplementation(uint32 maxBytes) override;
   int32 DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;
   bool IsStillAwaitingSynchronousMessagingReply() const override;
   void SynchronousMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                              AbstractGatewayMessageReceiver& receiver) override;

   /** Removes the oldest queued message into retMsg; B_DATA_NOT_FOUND when the queue is empty. */
   virtual status_t PopNextOutgoingMessage(MessageRef& retMsg);

   /** Whether each compressed frame restarts the deflate stream; false: frames continue it (on a byte stream;
    *  datagrams are always independent). */
   virtual bool AreOutgoingMessagesIndependent() const { return false; }

   /** Exchanges the outgoing queue with other (a one-shot call sets the queue aside with it). Subclasses that
    *  keep figures about the queue bring them up to date. */
   virtual void SwapOutgoingMessageQueue(Queue<MessageRef>& other);

private:
   // What a one-shot call sets aside while it borrows the gateway for another stream.
   struct BorrowedState
   {
      DataIORef dataIO;
      Queue<MessageRef> outgoing;
      ConstByteBufferRef sendBuffer;
      uint32 sendOffset = 0;
      IPAddressAndPort nextPacketDest;
      ByteBufferRef recvBuffer;
      uint32 recvOffset = 0;
      uint32 recvFrameSize = 0;
      ZLibCodecRef sendCodec;
      ZLibCodecRef recvCodec;
      bool broken = false;
   };

   ConstByteBufferRef GetFrameFor(const MessageRef& msg);
   int32 DoStreamInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes);
   int32 DoPacketInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes);
   bool PrepareReceiveBuffer(uint32 wantedBytes);
   bool SetUpBodyBuffer();
   bool GrowBodyBuffer();
   void FinishReceivedFrame();
   void SwapBorrowedState(BorrowedState& state);
   ZLibCodec* GetCodec(uint32 encoding, ZLibCodecRef& codec) const;
   ZLibCodec* GetReceiveCodec(uint32 encoding) const;

   ConstByteBufferRef _sendBuffer; // the frame being written
   uint32 _sendOffset = 0;
   ByteBufferRef _recvBuffer; // the frame being received
   uint32 _recvOffset = 0;
   uint32 _recvFrameSize = 0; // header plus body of the frame being received; 0 until its header is in
   IPAddressAndPort _nextPacketDest;
   ByteBufferRef _scratchRecvBuffer;
   uint32 _maxIncomingBodySize = MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;
   uint32 _outgoingEncoding;
   Message _addressHolder; // holds an outgoing message's "_rl" while the message is framed
   mutable ZLibCodecRef _sendCodec;
   mutable ZLibCodecRef _recvCodec;
   uint32 _noReplyNest = 0;
   uint32 _nextPingNumber = 0;
   int32 _awaitedPingNumber = -1;
};

using MessageIOGatewayRef = Ref<MessageIOGateway>;

/** A MessageIOGateway that counts the flattened bytes of the messages in its outgoing queue (frame headers and
 *  compression not included). */
class CountedMessageIOGateway : public MessageIOGateway
{
public:
   explicit CountedMessageIOGateway(uint32 outgoingEncoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT)
       : MessageIOGateway(outgoingEncoding)
   {
   }

   status_t AddOutgoingMessage(const MessageRef& msg) override;
   void Reset() override;

   uint32 GetNumOutgoingDataBytes() const { return _outgoingByteCount; }

protected:
   status_t PopNextOutgoingMessage(MessageRef& retMsg) override;
   void SwapOutgoingMessageQueue(Queue<MessageRef>& other) override;

private:
   uint32 _outgoingByteCount = 0;
};

} // namespace corvid

#endif
