/*
 * Turns queued Messages into framed bytes and framed bytes back into Messages. Output pops a
 * message, builds its frame and holds that frame in the send buffer until it is written out; input
 * collects a frame in the receive buffer, decodes it and hands the result to the receiver. Both
 * directions keep offsets between calls, so a frame may take several calls to pass over a stream.
 * The two codecs carry compression history from frame to frame, which is why frames must be
 * encoded and decoded in stream order. Most failures mark the gateway broken, after which both
 * directions return -1.
 */
#include "corvid/iogateway/MessageIOGateway.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

const String PR_NAME_SYNC_PING_NUMBER("_miosp");
const String PR_NAME_PACKET_REMOTE_LOCATION("_rl");

namespace
{

// Frames up to this size (header included) are received into the gateway's one reusable buffer.
constexpr uint32 SCRATCH_RECEIVE_BUFFER_SIZE = 2048;

// A larger frame's buffer starts at most this big and doubles as its bytes arrive, so that a peer that merely
// announces a big body costs little memory.
constexpr uint32 INITIAL_LARGE_FRAME_BUFFER_SIZE = 64 * 1024;

// The range test and the level arithmetic in GetCodec() both rely on the nine compressed encodings
// being consecutive numbers directly after the plain one.
bool IsCompressedEncoding(uint32 encoding)
{
   return (encoding >= MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_1) && (encoding <= MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9);
}

// Byte totals are counted as uint32 but returned as int32, where a negative value means failure. A
// total of 3,000,000,000 is therefore reported as 2,147,483,647 and not as a negative number.
int32 ClampToInt32(uint32 n)
{
   return (n > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int32>(n);
}

} // namespace

MessageIOGateway::MessageIOGateway(uint32 outgoingEncoding) : _outgoingEncoding(outgoingEncoding) {}

MessageIOGateway::~MessageIOGateway() = default;

// A frame that has left the queue but is not fully written still counts as output, so a caller
// that polls this keeps going until the last byte is out.
bool MessageIOGateway::HasBytesToOutput() const
{
   return (!IsBroken()) && ((_sendBuffer()) || (GetOutgoingMessageQueue().HasItems()));
}

// Adds the unwritten rest of the current frame to the base class's figure, since that message has
// already been popped. With 300 bytes of a 1000-byte frame written, 700 are added.
uint64 MessageIOGateway::GetNumOutgoingBytes() const
{
   const uint64 unsent = _sendBuffer() ? (_sendBuffer()->GetNumBytes() - _sendOffset) : 0;
   return AbstractMessageIOGateway::GetNumOutgoingBytes() + unsent;
}

// Codecs and partial frames go together: a new stream must neither continue the old compression
// history nor resume in the middle of an old frame. The scratch buffer is kept, as it holds no
// state between frames.
void MessageIOGateway::Reset()
{
   AbstractMessageIOGateway::Reset();
   _sendCodec.Reset();
   _recvCodec.Reset();
   _sendBuffer.Reset();
   _sendOffset = 0;
   _recvBuffer.Reset();
   _recvOffset = 0;
   _recvFrameSize = 0;
}

void MessageIOGateway::SetDataIO(const DataIORef& dataIO)
{
   // The comparison has to come before the base class call, which replaces the stream. Setting the
   // same stream again keeps the codecs, because the peer's compression history is still running.
   const bool changed = (dataIO() != GetDataIO()());
   AbstractMessageIOGateway::SetDataIO(dataIO);
   if (changed)
   {
      // The peer at the other end starts its streams afresh, so must we.
      _sendCodec.Reset();
      _recvCodec.Reset();
   }
}

status_t MessageIOGateway::PopNextOutgoingMessage(MessageRef& retMsg)
{
   return RemoveNextOutgoingMessage(retMsg);
}

// The exchange bypasses the normal add and remove calls, so the base class's byte figures are
// recounted afterwards, once the new contents are in place.
void MessageIOGateway::SwapOutgoingMessageQueue(Queue<MessageRef>& other)
{
   GetWritableOutgoingMessageQueue().SwapContents(other);
   RecountOutgoingBytes();
}

// Returns the codec for a compressed encoding, creating it on first use, or null for a plain
// encoding or when memory runs out. An existing codec is kept while the level stays the same,
// because its history is needed for the next block. Sender and receiver both come through here, so
// when a sender moves from level 3 to level 6, the receiver sees the new encoding in the header
// and starts a fresh stream at the same frame.
ZLibCodec* MessageIOGateway::GetCodec(uint32 encoding, ZLibCodecRef& codec) const
{
   if (!IsCompressedEncoding(encoding)) return nullptr;

   // The distance from the plain encoding is the zlib level, so 'Enc6' gives 6.
   const int level = static_cast<int>(encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
   if ((codec()) && (codec()->GetCompressionLevel() == level)) return codec();

   codec.Reset(); // a new level starts a new stream
   ZLibCodec* newCodec = newnothrow ZLibCodec(level);
   if (newCodec == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return nullptr;
   }
   codec.SetRef(newCodec);
   return newCodec;
}

// On a byte stream this is the codec that continues the peer's history. In packet mode one codec
// of whatever level serves every compressed datagram, with its inflate stream reset each time.
ZLibCodec* MessageIOGateway::GetReceiveCodec(uint32 encoding) const
{
   if (GetMaximumPacketSize() == 0) return GetCodec(encoding, _recvCodec);

   // Datagrams can be lost, repeated or reordered and come from any number of senders, so none of them may be read
   // against the history of another: each block is inflated from a fresh stream, whatever its level or magic. A
   // block that continues a stream then has nothing to refer back to and is refused, never inflated wrongly.
   if (!IsCompressedEncoding(encoding)) return nullptr;
   ZLibCodec* codec = _recvCodec() ? _recvCodec() : GetCodec(encoding, _recvCodec);
   if ((codec) && (codec->ResetInflateStream().IsError()))
   {
      _recvCodec.Reset(); // unusable for good: the next datagram gets a new one
      return nullptr;
   }
   return codec;
}

// Refuses an unknown encoding before its length is considered, so DoStreamInput() can stop at the
// header without buffering a body it could not decode. A length of 0x80000000 comes out negative
// and is refused by the same test.
int32 MessageIOGateway::GetBodySize(const uint8* header) const
{
   const uint32 encoding = LoadLittleEndian<uint32>(header + 4);
   if ((encoding != MESSAGE_IO_GATEWAY_ENCODING_DEFAULT) && (!IsCompressedEncoding(encoding))) return -1;
   return static_cast<int32>(LoadLittleEndian<uint32>(header)); // 2 GiB or more reads as negative
}

// Flattens the message behind a gap left for the header, deflates the body if required, and fills
// in the header last, when the final length and encoding are known. On a stream, compressing
// advances the send codec, so each compressed frame built must be sent, once and in order.
ConstByteBufferRef MessageIOGateway::FlattenHeaderAndMessage(const MessageRef& msgRef) const
{
   const Message* msg = msgRef();
   if (msg == nullptr) return ConstByteBufferRef();

   const uint32 flatSize = msg->FlattenedSize();
   // Keeps the sum of header and body from wrapping around in uint32, which would allocate a tiny
   // buffer for a huge message.
   if (flatSize > 0xFFFFFFFF - MESSAGE_IO_GATEWAY_HEADER_SIZE) return ConstByteBufferRef();
   ByteBufferRef frame = GetByteBufferFromPool(MESSAGE_IO_GATEWAY_HEADER_SIZE + flatSize);
   if (frame() == nullptr) return ConstByteBufferRef();
   msg->Flatten(frame()->GetBuffer() + MESSAGE_IO_GATEWAY_HEADER_SIZE);

   uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT;
   // The threshold includes the header, so a flat message of 24 bytes (24 + 8 = 32) is the
   // smallest that gets compressed. Smaller ones go out plain and leave the codec's history
   // untouched on both sides.
   if ((frame()->GetNumBytes() >= MESSAGE_IO_GATEWAY_MIN_COMPRESSED_FRAME_SIZE) &&
       (IsCompressedEncoding(_outgoingEncoding)))
   {
      // Without a codec the frame simply goes out plain: the encoding is still 'Enc0', and the
      // peer decides by each frame's own header.
      if (ZLibCodec* codec = GetCodec(_outgoingEncoding, _sendCodec))
      {
         // A datagram must be readable alone: it may be the only one of its sender's that arrives.
         const bool independent = (AreOutgoingMessagesIndependent()) || (GetMaximumPacketSize() > 0);
         // The last argument reserves room for the header at the front of the deflated buffer, so
         // the header can be written in place below without copying the body.
         ByteBufferRef deflated = codec->Deflate(frame()->GetBuffer() + MESSAGE_IO_GATEWAY_HEADER_SIZE, flatSize,
                                                 independent, MESSAGE_IO_GATEWAY_HEADER_SIZE);
         if (deflated() == nullptr) return ConstByteBufferRef();
         frame = deflated;
         encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT + static_cast<uint32>(codec->GetCompressionLevel());
      }
   }

   uint8* header = frame()->GetBuffer();
   // The length is taken from the final buffer, so for a compressed frame it is the deflated size
   // and not the flat one.
   StoreLittleEndian<uint32>(header, frame()->GetNumBytes() - MESSAGE_IO_GATEWAY_HEADER_SIZE);
   StoreLittleEndian<uint32>(header + 4, encoding);
   return frame;
}

// Expects exactly one whole frame. On a stream a compressed frame also advances the receive codec,
// so each frame must be decoded once, in the order of arrival.
MessageRef MessageIOGateway::UnflattenHeaderAndMessage(const ConstByteBufferRef& frame) const
{
   if (frame() == nullptr) return MessageRef();
   MessageRef msg = GetMessageFromPool();
   if (msg() == nullptr) return MessageRef();

   const uint8* bytes = frame()->GetBuffer();
   const uint32 numBytes = frame()->GetNumBytes();
   if (numBytes < MESSAGE_IO_GATEWAY_HEADER_SIZE)
   {
      LogTime(LOG_LEVEL_DEBUG, "MessageIOGateway %p:  Frame of %u bytes is shorter than its header\n", this, numBytes);
      return MessageRef();
   }

   const uint32 bodyLength = LoadLittleEndian<uint32>(bytes);
   const uint32 numBodyBytes = numBytes - MESSAGE_IO_GATEWAY_HEADER_SIZE;
   // The header must account for every byte: a 100-byte frame has to announce a body of 92. This
   // catches datagrams that were cut short or carry trailing bytes.
   if (bodyLength != numBodyBytes)
   {
      LogTime(LOG_LEVEL_DEBUG, "MessageIOGateway %p:  Unexpected lhb size %u, expected %i\n", this, bodyLength,
              static_cast<int>(numBodyBytes));
      return MessageRef();
   }

   const uint8* body = bytes + MESSAGE_IO_GATEWAY_HEADER_SIZE;
   const uint32 encoding = LoadLittleEndian<uint32>(bytes + 4);
   if (ZLibCodec* codec = GetReceiveCodec(encoding))
   {
      // The inflated message is held to the same limit as a plain body, so a small block cannot expand into a huge
      // allocation.
      ByteBufferRef inflated = codec->Inflate(body, numBodyBytes, _maxIncomingBodySize);
      if (inflated() == nullptr)
      {
         LogTime(LOG_LEVEL_DEBUG, "MessageIOGateway %p:  Error inflating compressed byte buffer!\n", this);
         return MessageRef();
      }
      return msg()->Unflatten(inflated()->GetBuffer(), inflated()->GetNumBytes()).IsOK() ? msg : MessageRef();
   }
   if ((IsCompressedEncoding(encoding)) && (GetMaximumPacketSize() > 0))
   {
      LogTime(LOG_LEVEL_DEBUG, "MessageIOGateway %p:  Error inflating compressed byte buffer!\n", this);
      return MessageRef(); // no codec to inflate it with
   }
   return msg()->Unflatten(body, numBodyBytes).IsOK() ? msg : MessageRef();
}

// Returns the frame to send for a non-null message, reusing one already built when the message
// carries a reuse tag. A cached frame is returned without looking at the message again, so changes
// made to a tagged message after its first framing are not sent.
ConstByteBufferRef MessageIOGateway::GetFrameFor(const MessageRef& msg)
{
   Ref<RefCountable> tagRef;
   MessageReuseTag* tag = nullptr;
   // A tag of another type under this name makes the cast yield null, and the message is then
   // framed as if it had no tag.
   if (msg()->FindTag(PR_NAME_MESSAGE_REUSE_TAG, 0, tagRef).IsOK()) tag = dynamic_cast<MessageReuseTag*>(tagRef());
   if (tag == nullptr) return FlattenHeaderAndMessage(msg);

   // Held from the lookup to the store, so gateways that share a tagged message do not both build
   // its frame or touch the cached reference at the same time.
   MutexGuard mg(GetMessageReuseTagMutex());
   if (tag->_cachedFrame()) return tag->_cachedFrame;

   ConstByteBufferRef frame = FlattenHeaderAndMessage(msg);
   // A compressed frame continues this gateway's own deflate stream, which no other peer can inflate: only plain
   // frames are shared.
   if ((frame()) && (frame()->GetNumBytes() >= MESSAGE_IO_GATEWAY_HEADER_SIZE) &&
       (LoadLittleEndian<uint32>(frame()->GetBuffer() + 4) == MESSAGE_IO_GATEWAY_ENCODING_DEFAULT))
      tag->_cachedFrame = frame;
   return frame;
}

// Writes frames until the byte budget is used up, the queue is empty or the stream accepts no
// more. An unfinished frame stays in the send buffer and is resumed before another message is
// popped, which keeps frames whole and in order.
int32 MessageIOGateway::DoOutputImplementation(uint32 maxBytes)
{
   if (maxBytes == 0) return IsBroken() ? -1 : 0;

   uint32 remaining = maxBytes;
   uint32 written = 0;
   while (!IsBroken())
   {
      if (_sendBuffer() == nullptr)
      {
         MessageRef next;
         // An error here means the queue is empty, which is the normal end of the work and not a
         // failure.
         if (PopNextOutgoingMessage(next).IsError()) return ClampToInt32(written);
         Message* msg = next();
         if (msg == nullptr) continue;

         bool movedAddress = false;
         // Cleared for each message, so that one without an address goes to the packet stream's
         // default Write() and not to the previous message's destination. It is a member because
         // the frame may have to wait for a later call.
         _nextPacketDest = IPAddressAndPort();
         if (GetMaximumPacketSize() > 0)
         {
            IPAddressAndPort dest;
            if ((msg->GetFieldTypeForName(PR_NAME_PACKET_REMOTE_LOCATION) == IPAddressAndPort::TypeCode()) &&
                (msg->FindFlat(PR_NAME_PACKET_REMOTE_LOCATION, 0, dest).IsOK()))
            {
               _nextPacketDest = dest;
               // The address is only for local routing, so it is taken out while the frame is
               // built and does not travel in it. It is moved back right after framing, as others
               // may still hold the same message.
               movedAddress = msg->MoveName(PR_NAME_PACKET_REMOTE_LOCATION, _addressHolder).IsOK();
            }
         }
         _sendOffset = 0;
         _sendBuffer = GetFrameFor(next);
         if (movedAddress) (void)_addressHolder.MoveName(PR_NAME_PACKET_REMOTE_LOCATION, *msg);
         if (_sendBuffer() == nullptr)
         {
            SetBroken();
            return -1;
         }
      }

      const uint8* frameBytes = _sendBuffer()->GetBuffer();
      const uint32 frameSize = _sendBuffer()->GetNumBytes();
      if (PacketDataIO* pio = GetPacketDataIO())
      {
         const bool haveDest = (_nextPacketDest.GetIPAddress() != invalidIP) && (_nextPacketDest.GetPort() != 0);
         const int32 r =
             haveDest ? pio->WriteTo(frameBytes, frameSize, _nextPacketDest) : pio->Write(frameBytes, frameSize);
         if (r < 0)
         {
            SetBroken();
            break;
         }
         if (r == 0) break; // the frame waits for the next call
         written += static_cast<uint32>(r);
         // A datagram cannot be split, so the budget is a soft limit here: with 100 bytes left, a
         // 300-byte frame is still offered whole, and the remainder becomes 0 instead of wrapping
         // around.
         remaining = (static_cast<uint32>(r) >= remaining) ? 0 : (remaining - static_cast<uint32>(r));
         _sendBuffer.Reset();
      }
      else
      {
         DataIO* dio = GetDataIO()();
         if (dio == nullptr)
         {
            SetBroken();
            break;
         }
         const uint32 left = frameSize - _sendOffset;
         const uint32 want = (remaining < left) ? remaining : left;
         const int32 r = dio->Write(frameBytes + _sendOffset, want);
         if (r < 0)
         {
            SetBroken();
            break;
         }
         remaining -= static_cast<uint32>(r);
         written += static_cast<uint32>(r);
         _sendOffset += static_cast<uint32>(r);
         if (_sendOffset >= frameSize)
         {
            _sendBuffer.Reset();
            _sendOffset = 0;
         }
         // A short write ends the call, since trying again at once would only spin on a full
         // stream. _sendOffset marks where the next call goes on.
         if (static_cast<uint32>(r) < want) break; // the stream is full for now
      }
      if (remaining == 0) break;
   }
   // A break during this call wins over the bytes written before it: the caller gets -1, not a
   // partial count.
   return IsBroken() ? -1 : ClampToInt32(written);
}

// Starts a new frame with empty offsets. Up to 2048 bytes the scratch buffer is shared out; a
// larger request, such as a big maximum packet size, gets a pooled buffer. False means that no
// buffer could be had.
bool MessageIOGateway::PrepareReceiveBuffer(uint32 wantedBytes)
{
   // The previous frame may have cut the scratch buffer down to its own size, so the full size is
   // restored; the old contents need not be kept.
   if ((_scratchRecvBuffer()) && (_scratchRecvBuffer()->SetNumBytes(SCRATCH_RECEIVE_BUFFER_SIZE, false).IsError()))
      _scratchRecvBuffer.Reset();
   if (_scratchRecvBuffer() == nullptr) _scratchRecvBuffer = GetByteBufferFromPool(SCRATCH_RECEIVE_BUFFER_SIZE);
   if (_scratchRecvBuffer() == nullptr) return false;

   _recvOffset = 0;
   _recvFrameSize = 0;
   _recvBuffer = (wantedBytes <= SCRATCH_RECEIVE_BUFFER_SIZE) ? _scratchRecvBuffer : GetByteBufferFromPool(wantedBytes);
   return _recvBuffer() != nullptr;
}

void MessageIOGateway::FinishReceivedFrame()
{
   _recvBuffer.Reset();
   _recvOffset = 0;
   _recvFrameSize = 0;
   // The gateway's own reference to the frame was released above, so a count over 1 means someone
   // else kept the buffer. Letting go of it makes the next frame use a new one instead of
   // overwriting theirs.
   if ((_scratchRecvBuffer()) && (_scratchRecvBuffer()->GetRefCount() > 1)) _scratchRecvBuffer.Reset(); // still in use
}

// Called once per frame, when exactly the header has been received. Both branches keep those 8
// bytes at the front, because decoding later needs the whole frame in one buffer.
bool MessageIOGateway::SetUpBodyBuffer()
{
   ByteBuffer* buf = _recvBuffer();
   // Compares with the allocated size, so a small frame stays in the scratch buffer and is sized
   // in one step to its full length, with no growth later.
   if (_recvFrameSize <= buf->GetNumAllocatedBytes()) return buf->SetNumBytes(_recvFrameSize, true).IsOK();

   // Too big for the current buffer: start a buffer of its own, sized to the bytes that are likely to come soon.
   const uint32 initial =
       (_recvFrameSize < INITIAL_LARGE_FRAME_BUFFER_SIZE) ? _recvFrameSize : INITIAL_LARGE_FRAME_BUFFER_SIZE;
   ByteBufferRef bigger = GetByteBufferFromPool(initial);
   if (bigger() == nullptr) return false;
   memcpy(bigger()->GetBuffer(), buf->GetBuffer(), MESSAGE_IO_GATEWAY_HEADER_SIZE);
   _recvBuffer = bigger;
   return true;
}

// Called when the buffer is full but the frame is not complete. A 200,000-byte frame grows from
// 65,536 to 131,072 and then to exactly 200,000. The doubling is done in uint64 so that it cannot
// wrap, and the received bytes are kept.
bool MessageIOGateway::GrowBodyBuffer()
{
   ByteBuffer* buf = _recvBuffer();
   const uint64 doubled = static_cast<uint64>(buf->GetNumBytes()) * 2;
   const uint32 newSize = (doubled < _recvFrameSize) ? static_cast<uint32>(doubled) : _recvFrameSize;
   return buf->SetNumBytes(newSize, true).IsOK();
}

// Runs as a small state machine over _recvOffset and _recvFrameSize: collect the header, size the
// buffer, collect the body, deliver. It can stop at any byte and go on from there in the next
// call. After a malformed frame there is no way to find the next frame's start, so a stream breaks
// where a datagram would just be dropped.
int32 MessageIOGateway::DoStreamInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   uint32 remaining = maxBytes;
   uint32 numRead = 0;
   while ((!IsBroken()) && (remaining > 0))
   {
      if ((_recvBuffer() == nullptr) && (!PrepareReceiveBuffer(MESSAGE_IO_GATEWAY_HEADER_SIZE)))
      {
         SetBroken();
         break;
      }
      DataIO* dio = GetDataIO()();
      if (dio == nullptr)
      {
         SetBroken();
         break;
      }

      // Reads towards the given offset of the receive buffer: -1 when the stream broke, 0 when it had less
      // than asked for, 1 when it gave all of it.
      auto readUpTo = [&](uint32 limit) -> int
      {
         const uint32 left = limit - _recvOffset;
         const uint32 want = (remaining < left) ? remaining : left;
         const int32 r = dio->Read(_recvBuffer()->GetBuffer() + _recvOffset, want);
         if (r < 0) return -1;
         _recvOffset += static_cast<uint32>(r);
         remaining -= static_cast<uint32>(r);
         numRead += static_cast<uint32>(r);
         return (static_cast<uint32>(r) < want) ? 0 : 1;
      };

      if (_recvOffset < MESSAGE_IO_GATEWAY_HEADER_SIZE)
      {
         const int got = readUpTo(MESSAGE_IO_GATEWAY_HEADER_SIZE);
         if (got < 0) SetBroken();
         if (got <= 0) break;
         // A full read may still leave the header short when the budget was smaller: with 5 bytes
         // allowed, 5 are read, the loop ends, and the other 3 are read in the next call.
         if (_recvOffset < MESSAGE_IO_GATEWAY_HEADER_SIZE) continue;
      }

      // Zero can serve as the "not known yet" mark because a known frame size is at least the 8
      // header bytes, even for an empty body.
      if (_recvFrameSize == 0) // the header has just come in
      {
         const int32 bodySize = GetBodySize(_recvBuffer()->GetBuffer());
         // An int32 body size leaves room for the header in a uint32 frame size.
         if ((bodySize < 0) || (static_cast<uint32>(bodySize) > _maxIncomingBodySize))
         {
            LogTime(LOG_LEVEL_DEBUG, "MessageIOGateway %p:  bodySize %i is out of range, limit is %u\n", this,
                    static_cast<int>(bodySize), _maxIncomingBodySize);
            SetBroken();
            break;
         }
         _recvFrameSize = MESSAGE_IO_GATEWAY_HEADER_SIZE + static_cast<uint32>(bodySize);
         if (!SetUpBodyBuffer())
         {
            SetBroken();
            break;
         }
      }

      if (_recvOffset < _recvFrameSize)
      {
         if (remaining == 0) break;
         // The buffer grows only once the announced bytes have actually filled it, so memory use
         // follows what was received.
         if ((_recvOffset == _recvBuffer()->GetNumBytes()) && (!GrowBodyBuffer()))
         {
            SetBroken();
            break;
         }
         const int got = readUpTo(_recvBuffer()->GetNumBytes());
         if (got < 0) SetBroken();
         if (got <= 0) break;
      }

      if (_recvOffset == _recvFrameSize)
      {
         const MessageRef msg = UnflattenHeaderAndMessage(_recvBuffer);
         // Done before delivery, so the gateway holds no finished frame while the receiver's code
         // runs.
         FinishReceivedFrame();
         if (msg() == nullptr)
         {
            SetBroken();
            break;
         }
         receiver.DeliverReceivedMessage(msg, nullptr);
         if (receiver.IsInputTimeSliceExpired()) break; // the rest waits for the next call
      }
   }
   return IsBroken() ? -1 : ClampToInt32(numRead);
}

// Reads one datagram per round and treats each as a complete frame, so nothing partial is carried
// over. The budget is a soft limit, as a datagram is read whole even when it exceeds what remains.
int32 MessageIOGateway::DoPacketInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   uint32 remaining = maxBytes;
   uint32 numRead = 0;
   const uint32 maxPacketSize = GetMaximumPacketSize();
   while ((!IsBroken()) && (remaining > 0))
   {
      if ((_recvBuffer() == nullptr) && (!PrepareReceiveBuffer(maxPacketSize)))
      {
         SetBroken();
         break;
      }
      PacketDataIO* pio = GetPacketDataIO();
      // The buffer may be left over from a call that found nothing to read, so its size is set
      // again to hold the largest datagram.
      if ((pio == nullptr) || (_recvBuffer()->SetNumBytes(maxPacketSize, false).IsError()))
      {
         SetBroken();
         break;
      }

      IPAddressAndPort source;
      const int32 r = pio->ReadFrom(_recvBuffer()->GetBuffer(), maxPacketSize, source);
      if (r < 0)
      {
         SetBroken();
         break;
      }
      if (r == 0) break;
      const uint32 n = static_cast<uint32>(r);
      remaining = (n >= remaining) ? 0 : (remaining - n);
      numRead += n;

      (void)_recvBuffer()->SetNumBytes(n, true); // never grows: the datagram fit
      const MessageRef msg = UnflattenHeaderAndMessage(_recvBuffer);
      FinishReceivedFrame();
      if (msg() == nullptr) continue; // a bad datagram is dropped; the gateway stays usable

      // The address comes from the socket, not from the message: a "_rl" field that the sender put
      // in is replaced, or removed when the source is unknown. A reply that keeps this field goes
      // back to the sender.
      if ((source.GetIPAddress() != invalidIP) && (source.GetPort() != 0))
         (void)msg()->ReplaceFlat(true, PR_NAME_PACKET_REMOTE_LOCATION, 0, source);
      else
         (void)msg()->RemoveName(PR_NAME_PACKET_REMOTE_LOCATION);
      receiver.DeliverReceivedMessage(msg, nullptr);
      if (receiver.IsInputTimeSliceExpired()) break; // the rest waits for the next call
   }
   return IsBroken() ? -1 : ClampToInt32(numRead);
}

int32 MessageIOGateway::DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   if (maxBytes == 0) return IsBroken() ? -1 : 0;
   return (GetMaximumPacketSize() > 0) ? DoPacketInput(receiver, maxBytes) : DoStreamInput(receiver, maxBytes);
}

// When the new message is the only one queued, the count is set to its size instead of added to,
// so any drift from messages changed while queued ends there.
status_t CountedMessageIOGateway::AddOutgoingMessage(const MessageRef& msg)
{
   const status_t ret = MessageIOGateway::AddOutgoingMessage(msg);
   if (ret.IsError()) return ret;

   const uint32 size = msg() ? msg()->FlattenedSize() : 0;
   _outgoingByteCount = (GetOutgoingMessageQueue().GetNumItems() >= 2) ? (_outgoingByteCount + size) : size;
   return B_NO_ERROR;
}

// Output pops through this override, so the count follows each message that leaves the queue. With
// 100 and 50 bytes queued, it goes from 150 to 50 and then to 0. If the first message grew to 200
// bytes while queued, the subtraction stops at 0 instead of wrapping.
status_t CountedMessageIOGateway::PopNextOutgoingMessage(MessageRef& retMsg)
{
   const status_t ret = MessageIOGateway::PopNextOutgoingMessage(retMsg);
   if (ret.IsError()) return ret;

   if (GetOutgoingMessageQueue().HasItems())
   {
      const uint32 size = retMsg() ? retMsg()->FlattenedSize() : 0;
      _outgoingByteCount = (size < _outgoingByteCount) ? (_outgoingByteCount - size) : 0;
   }
   else
      _outgoingByteCount = 0;
   return B_NO_ERROR;
}

// The swapped-in queue has no known count, so it is summed afresh, skipping null entries. The sum
// is kept in uint64 and capped at the largest uint32.
void CountedMessageIOGateway::SwapOutgoingMessageQueue(Queue<MessageRef>& other)
{
   MessageIOGateway::SwapOutgoingMessageQueue(other);
   uint64 total = 0;
   const Queue<MessageRef>& q = GetOutgoingMessageQueue();
   for (uint32 i = 0; i < q.GetNumItems(); i++)
      if (q[i]()) total += q[i]()->FlattenedSize();
   _outgoingByteCount = (total > 0xFFFFFFFF) ? 0xFFFFFFFF : static_cast<uint32>(total);
}

void CountedMessageIOGateway::Reset()
{
   MessageIOGateway::Reset();
   _outgoingByteCount = 0;
}

} // namespace corvid
