#include <gtest/gtest.h>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "support/EventLoopHarness.h"
#include "support/GatewayTestSupport.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

/** Answers pings only. */
class PongOnlySession : public EchoSession
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void* ud) override
   {
      if (msg()->what == PR_COMMAND_SYNCHRONOUS_PING) EchoSession::MessageReceivedFromGateway(msg, ud);
   }
};

/** Answers each message twice, then the ping. */
class DoubleEchoSession : public EchoSession
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void* ud) override
   {
      if (msg()->what != PR_COMMAND_SYNCHRONOUS_PING)
      {
         MessageRef first = GetMessageFromPool(*msg());
         first()->what = 1;
         (void)AddOutgoingMessage(first);
      }
      EchoSession::MessageReceivedFromGateway(msg, ud);
   }
};

/** Hangs up on the first message. */
class HangUpSession : public EchoSession
{
public:
   void MessageReceivedFromGateway(const MessageRef&, void*) override { EndSession(); }
};

MessageRef Request()
{
   MessageRef m = GetMessageFromPool(0x72657121);
   EXPECT_EQ(m()->AddString("q", "hello"), B_NO_ERROR);
   return m;
}

/** A request big and repetitive enough to be compressed, numbered so that replies can be told apart. */
MessageRef BigRequest(int32 number)
{
   MessageRef m = Request();
   EXPECT_EQ(m()->AddInt32("number", number), B_NO_ERROR);
   EXPECT_EQ(m()->AddString("text", String(std::string(500, 'A' + number % 26).c_str())), B_NO_ERROR);
   return m;
}

} // namespace

TEST(SynchronousMessagingTest, PingAgainstEchoServerReturnsItsReplies)
{
   ServerThread server;
   const uint16 port = ListenOn(server);

   MessageIOGateway gw;
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(Connect(localhostIP, port), false)));

   // The bare ping: the pong ends the run and is not handed on.
   RecordingReceiver r;
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
   EXPECT_TRUE(r.messages.empty());

   // Queued messages are answered before the pong.
   const MessageRef req = Request();
   ASSERT_EQ(gw.AddOutgoingMessage(req), B_NO_ERROR);
   ASSERT_EQ(gw.AddOutgoingMessage(req), B_NO_ERROR);
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
   ASSERT_EQ(r.messages.size(), 2u);
   EXPECT_EQ(*r.messages[1](), *req());

   // A pong with another number is an ordinary message.
   MessageRef strayPong = GetMessageFromPool(PR_RESULT_SYNCHRONOUS_PONG);
   ASSERT_EQ(strayPong()->AddInt32(PR_NAME_SYNC_PING_NUMBER, 999), B_NO_ERROR);
   ASSERT_EQ(gw.AddOutgoingMessage(strayPong), B_NO_ERROR);
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
   ASSERT_EQ(r.messages.size(), 3u);
   EXPECT_EQ(r.messages[2]()->what, PR_RESULT_SYNCHRONOUS_PONG);

   // Without a receiver the replies are read and dropped, so the pong still ends the run...
   ASSERT_EQ(gw.AddOutgoingMessage(req), B_NO_ERROR);
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 10000000), B_NO_ERROR);
   // ... and nothing of that run is left over for the next one.
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
   EXPECT_EQ(r.messages.size(), 3u);

   // A time-out of 0 ends a run at once.
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(&r, 0), B_TIMED_OUT);
}

TEST(SynchronousMessagingTest, OneShotCalls)
{
   ServerThread echo, pongOnly, doubleEcho;
   const IPAddressAndPort echoAddr(localhostIP, ListenOn(echo));
   const IPAddressAndPort pongOnlyAddr(localhostIP, ListenOn<PongOnlySession>(pongOnly));
   const IPAddressAndPort doubleAddr(localhostIP, ListenOn<DoubleEchoSession>(doubleEcho));

   MessageIOGateway gw;
   const MessageRef req = Request();
   MessageRef reply = gw.ExecuteSynchronousMessageRPCCall(*req(), echoAddr, 5000000);
   ASSERT_TRUE(reply());
   EXPECT_EQ(*reply(), *req());

   reply = gw.ExecuteSynchronousMessageRPCCall(*req(), doubleAddr, 5000000);
   ASSERT_TRUE(reply());
   EXPECT_EQ(reply()->what, 1u); // the first of the two answers

   reply = gw.ExecuteSynchronousMessageRPCCall(*req(), pongOnlyAddr, 5000000);
   ASSERT_TRUE(reply());
   EXPECT_EQ(reply()->what, 0u);
   EXPECT_EQ(reply()->GetNumNames(), 0u);

   EXPECT_EQ(gw.ExecuteSynchronousMessageSend(*req(), echoAddr, 5000000), B_NO_ERROR);
   EXPECT_FALSE(gw.GetDataIO()()); // the borrowed stream is gone again
   EXPECT_EQ(gw.GetOutgoingMessageQueue().GetNumItems(), 0u);

   // Nobody listens there any more.
   const uint16 deadPort = ListenOn(echo);
   ASSERT_TRUE(
       echo.Run([&](ReflectServer& s) { EXPECT_EQ(s.RemoveAcceptFactory(deadPort, localhostIP), B_NO_ERROR); }));
   EXPECT_FALSE(gw.ExecuteSynchronousMessageRPCCall(*req(), IPAddressAndPort(localhostIP, deadPort), 1000000)());
   EXPECT_EQ(gw.ExecuteSynchronousMessageSend(*req(), IPAddressAndPort(localhostIP, deadPort), 1000000), B_ERROR);
}

TEST(SynchronousMessagingTest, CompressingGatewayCallsNewPeersInARow)
{
   ServerThread echo;
   const IPAddressAndPort echoAddr(localhostIP, ListenOn(echo));

   // Every call is a new connection, whose peer starts reading a new deflate stream.
   MessageIOGateway gw(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9);
   for (int32 call = 0; call < 3; call++)
   {
      const MessageRef req = BigRequest(call);
      const MessageRef reply = gw.ExecuteSynchronousMessageRPCCall(*req(), echoAddr, 5000000);
      ASSERT_TRUE(reply()) << "call " << call;
      EXPECT_EQ(*reply(), *req()) << "call " << call;
      EXPECT_EQ(gw.ExecuteSynchronousMessageSend(*req(), echoAddr, 5000000), B_NO_ERROR) << "call " << call;
   }
}

TEST(SynchronousMessagingTest, OneShotCallsLeaveTheGatewaysOwnTrafficAlone)
{
   ServerThread home, other, hangUp;
   const uint16 homePort = ListenOn(home);
   const IPAddressAndPort otherAddr(localhostIP, ListenOn(other));
   const IPAddressAndPort hangUpAddr(localhostIP, ListenOn<HangUpSession>(hangUp));

   for (const uint32 encoding : {MESSAGE_IO_GATEWAY_ENCODING_DEFAULT, MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9})
   {
      SCOPED_TRACE(encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
      CountedMessageIOGateway gw(encoding);
      const DataIORef homeIO(new TCPSocketDataIO(Connect(localhostIP, homePort), false));
      gw.SetDataIO(homeIO);

      // Some traffic of its own first, so that its peer holds deflate history.
      RecordingReceiver r;
      ASSERT_EQ(gw.AddOutgoingMessage(BigRequest(0)), B_NO_ERROR);
      ASSERT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
      ASSERT_EQ(r.messages.size(), 1u);

      // Two messages wait in its queue while one-shot calls go elsewhere.
      const std::vector<MessageRef> queued = {BigRequest(1), BigRequest(2)};
      for (const MessageRef& m : queued) ASSERT_EQ(gw.AddOutgoingMessage(m), B_NO_ERROR);
      const uint32 queuedBytes = gw.GetNumOutgoingDataBytes();
      ASSERT_GT(queuedBytes, 0u);
      const uint64 waitingBytes = gw.GetNumOutgoingBytes(); // what the event loop's backpressure reads

      const MessageRef req = BigRequest(3);
      const MessageRef reply = gw.ExecuteSynchronousMessageRPCCall(*req(), otherAddr, 5000000);
      ASSERT_TRUE(reply());
      EXPECT_EQ(*reply(), *req()); // its own reply, not the echo of a queued message
      EXPECT_EQ(gw.ExecuteSynchronousMessageSend(*req(), otherAddr, 5000000), B_NO_ERROR);
      EXPECT_FALSE(gw.ExecuteSynchronousMessageRPCCall(*req(), hangUpAddr, 5000000)()); // the call's stream fails

      EXPECT_FALSE(gw.IsBroken()); // ... but the gateway's own is fine
      EXPECT_EQ(gw.GetDataIO()(), homeIO());
      ASSERT_EQ(gw.GetOutgoingMessageQueue().GetNumItems(), queued.size());
      for (uint32 i = 0; i < queued.size(); i++) EXPECT_EQ(gw.GetOutgoingMessageQueue()[i](), queued[i]());
      EXPECT_EQ(gw.GetNumOutgoingDataBytes(), queuedBytes);
      EXPECT_EQ(gw.GetNumOutgoingBytes(), waitingBytes);

      // The queued messages go to the gateway's own peer, which reads them on from its deflate history.
      ASSERT_EQ(gw.ExecuteSynchronousMessaging(&r, 5000000), B_NO_ERROR);
      ASSERT_EQ(r.messages.size(), 3u);
      EXPECT_EQ(*r.messages[1](), *queued[0]());
      EXPECT_EQ(*r.messages[2](), *queued[1]());
   }
}

TEST(SynchronousMessagingTest, NeedsAUsableStream)
{
   MessageIOGateway gw;
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 0), B_BAD_OBJECT);
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(ConstSocketRef(), false)));
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 0), B_BAD_OBJECT);
   EXPECT_FALSE(gw.HasBytesToOutput()); // no ping was queued
}
