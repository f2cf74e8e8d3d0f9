// The synchronous side of MessageIOGateway: a run ends when the peer answers the ping sent after the caller's
// messages, and the one-shot calls that connect, send and wait.
#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/util/NetworkUtilityFunctions.h"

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
   return AbstractMessageIOGateway::ExecuteSynchronousMessaging(optReceiver, timeoutPeriod);
}

void MessageIOGateway::DropPartialTransfers()
{
   // What remains of a borrowed stream's traffic must not leak onto the restored stream.
   _sendBuffer.Reset();
   _sendOffset = 0;
   _recvBuffer.Reset();
   _recvOffset = 0;
   _recvFrameSize = 0;
}

namespace
{

uint64 TimeLeft(uint64 startTime, uint64 timeoutPeriod)
{
   if (timeoutPeriod == CORVID_TIME_NEVER) return CORVID_TIME_NEVER;
   const uint64 elapsed = GetRunTime64() - startTime;
   return (elapsed < timeoutPeriod) ? (timeoutPeriod - elapsed) : 0;
}

} // namespace

MessageRef MessageIOGateway::ExecuteSynchronousMessageRPCCall(const Message& request, const IPAddressAndPort& target,
                                                              uint64 timeoutPeriod)
{
   const uint64 startTime = GetRunTime64();
   const ConstSocketRef sock = Connect(target.GetIPAddress(), target.GetPort(), nullptr, nullptr, true, timeoutPeriod);
   if (sock() == nullptr) return MessageRef();

   const uint64 timeLeft = TimeLeft(startTime, timeoutPeriod);
   const DataIORef oldDataIO = GetDataIO();
   TCPSocketDataIO stream(sock, false);
   SetDataIO(DataIORef(&stream, false));

   QueueGatewayMessageReceiver replies;
   const MessageRef requestRef(const_cast<Message*>(&request), false);
   MessageRef result;
   if ((AddOutgoingMessage(requestRef).IsOK()) && (ExecuteSynchronousMessaging(&replies, timeLeft).IsOK()))
      result = replies.GetMessages().HasItems() ? replies.GetMessages().Head() : GetMessageFromPool();

   (void)GetWritableOutgoingMessageQueue().RemoveAllInstancesOf(
       requestRef); // the caller's message must not outlive the call
   DropPartialTransfers();
   SetDataIO(oldDataIO);
   return result;
}

status_t MessageIOGateway::ExecuteSynchronousMessageSend(const Message& msg, const IPAddressAndPort& target,
                                                         uint64 timeoutPeriod)
{
   const uint64 startTime = GetRunTime64();
   const ConstSocketRef sock = Connect(target.GetIPAddress(), target.GetPort(), nullptr, nullptr, true, timeoutPeriod);
   if (sock() == nullptr) return B_ERROR;

   const uint64 timeLeft = TimeLeft(startTime, timeoutPeriod);
   const DataIORef oldDataIO = GetDataIO();
   TCPSocketDataIO stream(sock, false);
   SetDataIO(DataIORef(&stream, false));

   QueueGatewayMessageReceiver replies;
   const MessageRef msgRef(const_cast<Message*>(&msg), false);
   status_t ret = B_ERROR;
   if (AddOutgoingMessage(msgRef).IsOK())
   {
      _noReplyNest++;
      ret = ExecuteSynchronousMessaging(&replies, timeLeft);
      _noReplyNest--;
   }

   (void)GetWritableOutgoingMessageQueue().RemoveAllInstancesOf(msgRef);
   DropPartialTransfers();
   SetDataIO(oldDataIO);
   return ret;
}

} // namespace corvid
