#include <gtest/gtest.h>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "support/GatewayTestSupport.h"
#include "support/EventLoopHarness.h"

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

MessageRef Request()
{
   MessageRef m = GetMessageFromPool(0x72657121);
   EXPECT_EQ(m()->AddString("q", "hello"), B_NO_ERROR);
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

   // Without a receiver nothing is read, so only the time-out ends the run; a time-out of 0 ends it at once.
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 50000), B_TIMED_OUT);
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

TEST(SynchronousMessagingTest, NeedsAUsableStream)
{
   MessageIOGateway gw;
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 0), B_BAD_OBJECT);
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(ConstSocketRef(), false)));
   EXPECT_EQ(gw.ExecuteSynchronousMessaging(nullptr, 0), B_BAD_OBJECT);
   EXPECT_FALSE(gw.HasBytesToOutput()); // no ping was queued
}
