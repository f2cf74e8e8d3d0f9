// The synchronous side of MessageIOGateway: a run ends when the peer answers the ping sent after the caller's
// messages, and the one-shot calls that connect, send and wait.
#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/util/NetworkUtilityFunctions.h"

#include <utility>

namespace corvid
{

MessageRef MessageIOGateway::CreateSynchronousPingMessage(uint32 number) const
{
   MessageRef ping = GetMessageFromPool(PR_COMMAND_SYNCHRONOUS_PING);
   if ((ping()) && (ping()->AddInt32(PR_NAME_SYNC_PING_NUMBER, static_cast<int32>(number)).IsError())) ping.Reset();
   return ping;
}

bool MessageIOGateway::IsSynchronousPongMessage(const MessageRef& msg, uint32 number) const
{
   int32 n = 0;
   return (msg()) && (msg()->what == PR_RESULT_SYNCHRONOUS_PONG) &&
          (msg()->FindInt32(PR_NAME_SYNC_PING_NUMBER, 0, n).IsOK()) && (static_cast<uint32>(n) == number);
}

bool MessageIOGateway::IsStillAwaitingSynchronousMessagingReply() const
{
   return (_noReplyNest > 0) ? HasBytesToOutput() : (_awaitedPingNumber >= 0);
}

void MessageIOGateway::SynchronousMessageReceivedFromGateway(const MessageRef& msg, void* userData,
                                                             AbstractGatewayMessageReceiver& receiver)
{
   if ((_awaitedPingNumber >= 0) && (IsSynchronousPongMessage(msg, static_cast<uint32>(_awaitedPingNumber))))
      _awaitedPingNumber = -1; // the pong ends the run and goes no further
   else
      AbstractMessageIOGateway::SynchronousMessageReceivedFromGateway(msg, userData, receiver);
}

namespace
{

// Takes the replies of a run whose caller wants none.
class DiscardingReceiver : public AbstractGatewayMessageReceiver
{
public:
   void MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/) override {}
};

// Keeps the first reply of a one-shot call and drops the rest, so that a talkative peer costs no memory.
class FirstReplyReceiver : public AbstractGatewayMessageReceiver
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void* /*userData*/) override
   {
      if (_first() == nullptr) _first = msg;
   }

   const MessageRef& GetFirstReply() const { return _first; }

private:
   MessageRef _first;
};

uint64 TimeLeft(uint64 startTime, uint64 timeoutPeriod)
{
   if (timeoutPeriod == CORVID_TIME_NEVER) return CORVID_TIME_NEVER;
   const uint64 elapsed = GetRunTime64() - startTime;
   return (elapsed < timeoutPeriod) ? (timeoutPeriod - elapsed) : 0;
}

} // namespace

status_t MessageIOGateway::ExecuteSynchronousMessaging(AbstractGatewayMessageReceiver* optReceiver,
                                                       uint64 timeoutPeriod)
{
   const DataIO* dio = GetDataIO()();
   if ((dio == nullptr) || (dio->GetReadSelectSocket().GetFileDescriptor() < 0) ||
       (dio->GetWriteSelectSocket().GetFileDescriptor() < 0))
      return B_BAD_OBJECT;

   // The number stays below 2^31 so that the ping's int32 field and the awaited number agree after a wrap.
   const uint32 pingNumber = _nextPingNumber & 0x7FFFFFFF;
   const MessageRef ping = CreateSynchronousPingMessage(pingNumber);
   if (ping() == nullptr) return status_t("CreateSynchronousPingMessage() failed");
   const status_t ret = AddOutgoingMessage(ping);
   if (ret.IsError()) return ret;

   _nextPingNumber++;
   _awaitedPingNumber = static_cast<int32>(pingNumber);

   // The run ends only when the pong has been read, so replies are read even when nobody wants them.
   DiscardingReceiver discard;
   return AbstractMessageIOGateway::ExecuteSynchronousMessaging((optReceiver) ? optReceiver : &discard, timeoutPeriod);
}

void MessageIOGateway::SwapBorrowedState(BorrowedState& state)
{
   const DataIORef otherIO = state.dataIO;
   state.dataIO = GetDataIO();
   const ZLibCodecRef sendCodec = _sendCodec; // SetDataIO() drops them
   const ZLibCodecRef recvCodec = _recvCodec;
   SetDataIO(otherIO);
   _sendCodec = state.sendCodec;
   _recvCodec = state.recvCodec;
   state.sendCodec = sendCodec;
   state.recvCodec = recvCodec;

   SwapOutgoingMessageQueue(state.outgoing);
   std::swap(_sendBuffer, state.sendBuffer);
   std::swap(_sendOffset, state.sendOffset);
   std::swap(_nextPacketDest, state.nextPacketDest);
   std::swap(_recvBuffer, state.recvBuffer);
   std::swap(_recvOffset, state.recvOffset);
   std::swap(_recvFrameSize, state.recvFrameSize);

   const bool wasBroken = IsBroken();
   SetBroken(state.broken);
   state.broken = wasBroken;
}

MessageRef MessageIOGateway::ExecuteSynchronousMessageRPCCall(const Message& request, const IPAddressAndPort& target,
                                                              uint64 timeoutPeriod)
{
   if (IsBroken()) return MessageRef();
   const uint64 startTime = GetRunTime64();
   const ConstSocketRef sock = Connect(target.GetIPAddress(), target.GetPort(), nullptr, nullptr, true, timeoutPeriod);
   if (sock() == nullptr) return MessageRef();

   const uint64 timeLeft = TimeLeft(startTime, timeoutPeriod);
   TCPSocketDataIO stream(sock, false);

   // The gateway's own traffic (queued messages, partial frames, deflate streams) waits for the call to end: none
   // of it goes to the RPC's peer, and none of the call's goes to the gateway's.
   BorrowedState mine;
   mine.dataIO.SetRef(&stream, false);
   SwapBorrowedState(mine);

   FirstReplyReceiver replies;
   MessageRef result;
   if ((AddOutgoingMessage(MessageRef(const_cast<Message*>(&request), false)).IsOK()) &&
       (ExecuteSynchronousMessaging(&replies, timeLeft).IsOK()))
      result = replies.GetFirstReply()() ? replies.GetFirstReply() : GetMessageFromPool();

   SwapBorrowedState(mine); // what is left of the call (the caller's message among it) goes with `mine`
   return result;
}

status_t MessageIOGateway::ExecuteSynchronousMessageSend(const Message& msg, const IPAddressAndPort& target,
                                                         uint64 timeoutPeriod)
{
   if (IsBroken()) return B_ERROR;
   const uint64 startTime = GetRunTime64();
   const ConstSocketRef sock = Connect(target.GetIPAddress(), target.GetPort(), nullptr, nullptr, true, timeoutPeriod);
   if (sock() == nullptr) return B_ERROR;

   const uint64 timeLeft = TimeLeft(startTime, timeoutPeriod);
   TCPSocketDataIO stream(sock, false);
   BorrowedState mine;
   mine.dataIO.SetRef(&stream, false);
   SwapBorrowedState(mine);

   DiscardingReceiver replies;
   status_t ret = B_ERROR;
   if (AddOutgoingMessage(MessageRef(const_cast<Message*>(&msg), false)).IsOK())
   {
      _noReplyNest++;
      ret = ExecuteSynchronousMessaging(&replies, timeLeft);
      _noReplyNest--;
   }

   SwapBorrowedState(mine);
   return ret;
}

} // namespace corvid
