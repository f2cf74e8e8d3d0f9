/*
 * Runs real event loops over loopback TCP and checks how they treat connections, reconnects,
 * stalled peers, over-limit frames, sessions that fail or quit, and log volume. Most tests start a
 * loop in a ServerThread and reach its ReflectServer only through a lambda given to Run(), which
 * hands results back in captured locals. A listener has to be up first, because ListenOn() yields
 * the port that the clients aim at. ClientSession lives in the connecting loop and notes events in
 * a ClientLog, which the test polls with WaitFor() until the expected state shows up.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SocketMultiplexer.h"
#include "support/EventLoopHarness.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

/** Records what happens to a client session; readable from the test thread. */
struct ClientLog
{
   // Guards the three fields below. It is not recursive, so code that already holds it, like the
   // comparison loop in the first test, has to read the fields directly instead of calling
   // NumReceived() and its siblings.
   std::mutex mutex;
   std::vector<MessageRef> received;
   int connects = 0;
   int closes = 0;

   size_t NumReceived()
   {
      std::lock_guard<std::mutex> lg(mutex);
      return received.size();
   }
   int NumConnects()
   {
      std::lock_guard<std::mutex> lg(mutex);
      return connects;
   }
   int NumCloses()
   {
      std::lock_guard<std::mutex> lg(mutex);
      return closes;
   }
};

/** Sends its queued-up messages as soon as it is connected, and records replies, connects and closes. */
class ClientSession : public AbstractReflectSession
{
public:
   // The log is kept by reference and must outlive the session. A stallLimit of CORVID_TIME_NEVER
   // means that the stream keeps whatever limit it was created with.
   ClientSession(ClientLog& log, std::vector<MessageRef> toSend = {}, uint64 stallLimit = CORVID_TIME_NEVER)
       : _log(log), _toSend(std::move(toSend)), _stallLimit(stallLimit)
   {
   }

   DataIORef CreateDataIO(const ConstSocketRef& socket) override
   {
      DataIORef dio = AbstractReflectSession::CreateDataIO(socket);
      // The static cast is unchecked and relies on the base class creating a TCPSocketDataIO. A
      // null stream skips it and is returned as it is.
      if ((_stallLimit != CORVID_TIME_NEVER) && (dio()))
         static_cast<TCPSocketDataIO*>(dio())->SetOutputStallLimit(_stallLimit);
      return dio;
   }

   void AsyncConnectCompleted() override
   {
      AbstractReflectSession::AsyncConnectCompleted();
      {
         // The lock covers the counter only and is released before the messages are queued below.
         std::lock_guard<std::mutex> lg(_log.mutex);
         _log.connects++;
      }
      // _toSend is not emptied, so every new link sends the whole list again. The reconnect test
      // counts on this for its second reply.
      for (const MessageRef& m : _toSend) EXPECT_EQ(AddOutgoingMessage(m), B_NO_ERROR);
   }

   bool ClientConnectionClosed() override
   {
      {
         std::lock_guard<std::mutex> lg(_log.mutex);
         // Counts failed connection attempts as well as lost links, and does so before the base
         // class settles whether the session ends or reconnects.
         _log.closes++;
      }
      return AbstractReflectSession::ClientConnectionClosed();
   }

   void MessageReceivedFromGateway(const MessageRef& msg, void*) override
   {
      std::lock_guard<std::mutex> lg(_log.mutex);
      _log.received.push_back(msg);
   }

private:
   ClientLog& _log;
   std::vector<MessageRef> _toSend;
   uint64 _stallLimit;
};

// Makes messages that all differ, so that a lost or swapped one fails a comparison. Message 0 has
// an empty text, message 2 has 1000 times 'c', and message 19 has 9500 times 't'.
std::vector<MessageRef> SomeMessages(uint32 count)
{
   std::vector<MessageRef> ret;
   for (uint32 i = 0; i < count; i++)
   {
      MessageRef m = GetMessageFromPool(0x74657374 + i);
      EXPECT_EQ(m()->AddInt32("index", static_cast<int32>(i)), B_NO_ERROR);
      EXPECT_EQ(m()->AddString("text", String(std::string(i * 500, 'a' + (i % 26)).c_str())), B_NO_ERROR);
      ret.push_back(m);
   }
   return ret;
}

// Includes the loop's own command session, so a ServerThread without clients gives 1. If Run()
// fails, the result is 0 and the test is marked as failed.
size_t NumSessions(ServerThread& st)
{
   size_t n = 0;
   EXPECT_TRUE(st.Run([&](ReflectServer& s) { n = s.GetSessions().GetNumItems(); }));
   return n;
}

} // namespace

TEST(ReflectServerTest, TwoServersExchangeMessagesOverTCP)
{
   ServerThread listener, connector;
   const uint16 port = ListenOn(listener);
   ASSERT_NE(port, 0);

   ClientLog log;
   const std::vector<MessageRef> sent = SomeMessages(20);
   AbstractReflectSessionRef client(new ClientSession(log, sent));
   status_t ret;
   ASSERT_TRUE(connector.Run([&](ReflectServer& s) { ret = s.AddNewConnectSession(client, localhostIP, port); }));
   ASSERT_EQ(ret, B_NO_ERROR);

   ASSERT_TRUE(WaitFor([&] { return log.NumReceived() == sent.size(); }));
   {
      std::lock_guard<std::mutex> lg(log.mutex);
      // Compares contents, not references, index by index: the replies must come back in the order
      // in which the messages were sent.
      for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(*log.received[i](), *sent[i]()) << i;
   }
   EXPECT_EQ(log.NumConnects(), 1);

   String description;
   ASSERT_TRUE(connector.Run([&](ReflectServer&) { description = client()->GetSessionDescriptionString(); }));
   char expected[64];
   snprintf(expected, sizeof(expected), "ClientSession %u to [::1:%u]", client()->GetSessionID(), port);
   EXPECT_STREQ(description.Cstr(), expected);
   EXPECT_EQ(NumSessions(listener), 2u); // the command session and the accepted echo session

   // The loop has to stop first: that detaches the session and drops the server's reference to it,
   // so that the Reset() below really destroys it.
   connector.Stop();
   EXPECT_EQ(connector.GetLoopResult(), B_NO_ERROR);
   EXPECT_FALSE(client()->IsAttachedToServer());
   client.Reset(); // the last reference: the session's socket closes
   // The listener notices the closed peer and retires its session at the next cycle.
   EXPECT_TRUE(WaitFor([&] { return NumSessions(listener) == 1; }));
   listener.Stop();
   EXPECT_EQ(listener.GetLoopResult(), B_NO_ERROR);
}

TEST(ReflectServerTest, ConnectSessionReconnectsWhenTheListenerComesBack)
{
   ScopedLogCollector logLines("ClientSession");
   ClientLog log;
   AbstractReflectSessionRef client(new ClientSession(log, SomeMessages(1)));
   ServerThread connector;
   uint16 port = 0;
   {
      // The inner scope sets the lifetime of the first listener: leaving it is what cuts the link,
      // while the connector and its session live on.
      ServerThread listener;
      port = ListenOn(listener);
      status_t ret;
      // The last argument is the reconnect delay in microseconds: 50000 appears in the log line
      // below as 50mS.
      ASSERT_TRUE(
          connector.Run([&](ReflectServer& s) { ret = s.AddNewConnectSession(client, localhostIP, port, 50000); }));
      ASSERT_EQ(ret, B_NO_ERROR);
      ASSERT_TRUE(WaitFor([&] { return log.NumReceived() == 1; }));
   } // the listener goes away, and with it the link

   ASSERT_TRUE(
       WaitFor([&] { return logLines->CountContaining("Connection severed, will auto-reconnect in 50mS") == 1; }));
   const std::vector<std::string> lines = logLines->GetLines();
   EXPECT_NE(lines[0].find(client()->GetSessionDescriptionString().Cstr()), std::string::npos) << lines[0];

   // Attempts against the closed port fail quietly and are repeated; once something listens again, it connects.
   ASSERT_TRUE(WaitFor([&] { return log.NumCloses() >= 2; }));
   ServerThread listener2;
   // The session keeps aiming at its original port, so the second listener must get exactly that
   // one.
   ASSERT_EQ(ListenOn(listener2, port), port);
   // One connect for each working link. The failed attempts in between must not count.
   ASSERT_TRUE(WaitFor([&] { return log.NumConnects() == 2; }));
   ASSERT_TRUE(WaitFor([&] { return log.NumReceived() == 2; })); // the new link carries messages
   EXPECT_GE(logLines->CountContaining("is attempting to auto-reconnect"), 1u);
   EXPECT_EQ(NumSessions(connector), 2u); // the session stayed all along
}

TEST(ReflectServerTest, PeerThatStopsReadingIsDisconnectedAtTheStallLimit)
{
   ScopedLogCollector logLines("output stall");
   uint16 port = 0;
   // The system completes the TCP handshake for a listening socket by itself, so the client gets
   // connected although nobody calls accept.
   const ConstSocketRef silent = CreateAcceptingSocket(0, 5, &port, localhostIP); // never accepts, never reads
   ASSERT_TRUE(silent());

   ClientLog log;
   std::vector<MessageRef> lots;
   const std::string bulk(512 * 1024, '\0');
   // 48 messages of 512 KiB make 24 MiB, so output is still pending when the buffers are full and
   // the stall clock can run out.
   for (int i = 0; i < 48; i++) // far more than the socket buffers of both ends hold
   {
      MessageRef m = GetMessageFromPool(1);
      ASSERT_EQ(m()->AddData("bulk", B_RAW_TYPE, bulk.data(), static_cast<uint32>(bulk.size())), B_NO_ERROR);
      lots.push_back(m);
   }
   ServerThread connector;
   AbstractReflectSessionRef client(new ClientSession(log, lots, 300000));
   status_t ret;
   // Taken before the connection exists, so the time measured below can't come out shorter than
   // the stall itself.
   const uint64 start = GetRunTime64();
   ASSERT_TRUE(connector.Run([&](ReflectServer& s) { ret = s.AddNewConnectSession(client, localhostIP, port); }));
   ASSERT_EQ(ret, B_NO_ERROR);
   ASSERT_TRUE(WaitFor([&] { return log.NumCloses() == 1; }));
   EXPECT_GE(GetRunTime64() - start, 300000u);
   EXPECT_TRUE(WaitFor([&] { return NumSessions(connector) == 1; })); // no reconnect delay: the session ended
   // The limit of 300000 microseconds is 0.3 seconds, which the log line shows in whole seconds as
   // 0.
   EXPECT_EQ(logLines->CountContaining("timed out (output stall, no data movement for 0 seconds)"), 1u);
}

TEST(ReflectServerTest, OverLimitFrameBreaksOnlyItsOwnConnection)
{
   ScopedLogCollector logLines("is out of range");
   ServerThread listener;
   const uint16 port = ListenOn(listener);

   // A well-behaved client, connected first.
   MessageIOGateway good;
   good.SetDataIO(DataIORef(new TCPSocketDataIO(Connect(localhostIP, port), false)));

   // A client that announces a body of 1 GiB and sends none of it.
   const ConstSocketRef bad = Connect(localhostIP, port);
   ASSERT_TRUE(bad());
   uint8 header[8];
   // The header is two little-endian 32-bit words, body size and then encoding. 1 << 30 is
   // 1073741824, far above the limit of 8388608, so the size alone must get the frame refused.
   StoreLittleEndian<uint32>(header, 1u << 30);
   StoreLittleEndian<uint32>(header + 4, MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
   ASSERT_EQ(SendData(bad, header, sizeof(header), true), 8);
   // A closed link counts as readable, so this wait ends when the server hangs up, or after 5
   // seconds at the latest.
   SocketMultiplexer sm;
   (void)sm.RegisterForRead(bad.GetFileDescriptor());
   (void)sm.WaitForEvents(GetRunTime64() + 5000000);
   uint8 byte;
   // Without this, the read below could block forever if the server had left the link open.
   ASSERT_EQ(SetSocketBlockingEnabled(bad, false), B_NO_ERROR);
   EXPECT_EQ(ReceiveData(bad, &byte, 1, false), -1); // the server has closed that link

   EXPECT_EQ(logLines->CountContaining("bodySize 1073741824 is out of range, limit is 8388608"), 1u);
   const MessageRef msg = SomeMessages(3)[2];
   ASSERT_EQ(good.AddOutgoingMessage(msg), B_NO_ERROR);
   QueueGatewayMessageReceiver replies;
   ASSERT_EQ(good.ExecuteSynchronousMessaging(&replies, 5000000), B_NO_ERROR);
   // Just the echo: the pong that ends the synchronous run is not passed to the receiver.
   ASSERT_EQ(replies.GetMessages().GetNumItems(), 1u);
   EXPECT_EQ(*replies.GetMessages()[0](), *msg());
}

namespace
{

// Ends itself and the loop at its first pulse.
class QuitterSession : public AbstractReflectSession
{
public:
   // Until the first pulse, 0 asks for a time long past, so the pulse is due at once. Afterwards
   // the base class's time applies; returning 0 still would keep the session due in each cycle.
   uint64 GetPulseTime(const PulseArgs& args) override
   {
      const uint64 t = AbstractReflectSession::GetPulseTime(args);
      return _pulsed ? t : 0;
   }
   void Pulse(const PulseArgs& args) override
   {
      AbstractReflectSession::Pulse(args);
      _pulsed = true;
      EndSession();
      EndServer();
   }
   void AboutToDetachFromServer() override
   {
      // Lets the test check that the session is detached exactly once, though it ends itself and
      // the server in the same pulse.
      detached++;
      AbstractReflectSession::AboutToDetachFromServer();
   }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}
   int detached = 0;

private:
   bool _pulsed = false;
};

} // namespace

TEST(ReflectServerTest, EndServerFromAPulseFinishesTheCycleAndReturnsOK)
{
   ScopedLogCollector logLines("QuitterSession");
   ReflectServer server;
   QuitterSession* quitter = new QuitterSession;
   // Keeps the session alive after the server has dropped it, so that the raw pointer can still be
   // used once the loop has returned.
   const AbstractReflectSessionRef ref(quitter);
   ASSERT_EQ(server.AddNewSession(ref), B_NO_ERROR); // no socket: timers only
   EXPECT_TRUE(quitter->IsFullyAttachedToServer());
   EXPECT_STREQ(quitter->GetTypeName(), "QuitterSession");
   // Runs the loop in the test's own thread and blocks until the pulse calls EndServer().
   EXPECT_EQ(server.ServerProcessLoop(), B_NO_ERROR);
   EXPECT_EQ(quitter->detached, 1);
   EXPECT_FALSE(quitter->IsAttachedToServer());
   EXPECT_EQ(server.GetSessions().GetNumItems(), 0u);
   EXPECT_EQ(logLines->CountContaining("Closed QuitterSession"), 1u);
   server.Cleanup();
}

TEST(ReflectServerTest, SuggestedTimeSliceOfTheCurrentCycle)
{
   ServerThread st;
   uint64 defaultSlice = 0;
   // Each flag starts as the opposite of the expected result, so a value that was never written
   // fails the test.
   bool atStart = true, afterSleep = false, unlimited = true;
   // Everything happens in one callback, hence within one cycle: the time used so far carries over
   // while only the limit changes.
   ASSERT_TRUE(st.Run(
       [&](ReflectServer& s)
       {
          defaultSlice = s.GetSuggestedTimeSliceMicros();
          s.SetSuggestedTimeSliceMicros(60000000); // far longer than a busy machine may hold this thread
          atStart = s.IsSuggestedTimeSliceExpired();
          (void)Snooze64(25000);
          // The sleep took at least 25000 microseconds of this cycle, so a limit of 20000 is
          // already exceeded when it is set.
          s.SetSuggestedTimeSliceMicros(20000);
          afterSleep = s.IsSuggestedTimeSliceExpired();
          s.SetSuggestedTimeSliceMicros(CORVID_TIME_NEVER);
          unlimited = s.IsSuggestedTimeSliceExpired();
       }));
   EXPECT_EQ(defaultSlice, 50000u);
   EXPECT_FALSE(atStart);
   EXPECT_TRUE(afterSleep);
   EXPECT_FALSE(unlimited);
}

TEST(ReflectServerTest, AttachFailureAndFactoryReplacement)
{
   class RefusingSession : public AbstractReflectSession
   {
   public:
      status_t AttachedToServer() override { return B_ACCESS_DENIED; }
      void MessageReceivedFromGateway(const MessageRef&, void*) override {}
   };
   ServerThread st;
   ASSERT_TRUE(st.Run(
       [&](ReflectServer& s)
       {
          const AbstractReflectSessionRef refusing(new RefusingSession);
          EXPECT_EQ(s.AddNewSession(refusing), B_ACCESS_DENIED);
          EXPECT_FALSE(refusing()->IsAttachedToServer());
          // Just the loop's own session is left: the refused one must not stay in the table.
          EXPECT_EQ(s.GetSessions().GetNumItems(), 1u);
          EXPECT_EQ(s.AddNewSession(AbstractReflectSessionRef()), B_BAD_ARGUMENT);

          uint16 port = 0;
          const ReflectSessionFactoryRef first(new SimpleFactory<>), second(new SimpleFactory<>);
          // Port 0 lets the system pick a free port, which is written to port and is the key for
          // the calls below.
          EXPECT_EQ(s.PutAcceptFactory(0, first, invalidIP, &port), B_NO_ERROR);
          EXPECT_NE(port, 0);
          EXPECT_EQ(s.GetFactory(port)(), first());
          EXPECT_EQ(s.PutAcceptFactory(port, second), B_NO_ERROR); // replaces the first
          EXPECT_FALSE(first()->IsAttachedToServer());
          EXPECT_EQ(s.GetFactory(port)(), second());
          // Flipping the lowest bit gives a neighbouring port, such as 50001 for 50000, at which
          // no factory was put.
          EXPECT_EQ(s.RemoveAcceptFactory(static_cast<uint16>(port ^ 1)), B_DATA_NOT_FOUND);
          EXPECT_EQ(s.RemoveAcceptFactory(port), B_NO_ERROR);
          EXPECT_FALSE(second()->IsAttachedToServer());
       }));
}

namespace
{

// Written by the loop's thread and polled by the test's. It is global, so the test sets it to 0
// before any client connects.
std::atomic<uint32> _chattyMessages{0};

// Logs a line for its attachment and for every message it is sent: lines its peer causes.
class ChattySession : public AbstractReflectSession
{
public:
   status_t AttachedToServer() override
   {
      LogTime(LOG_LEVEL_INFO, "ChattySession: attached\n");
      return AbstractReflectSession::AttachedToServer();
   }
   void MessageReceivedFromGateway(const MessageRef&, void*) override
   {
      LogTime(LOG_LEVEL_INFO, "ChattySession: message\n");
      // Raised after the logging call, so when the test sees 200, the lines of all 200 messages
      // have already been through the log.
      _chattyMessages++;
   }
};

} // namespace

TEST(ReflectServerTest, AHostsConnectionsAndInputLogAFewLines)
{
   // One host opens 50 connections and sends 200 messages on one of them: what they make the loop log passes the
   // host's rate of lines (a burst, then a few a second), however many connections and ports it uses.
   ScopedLogCollector logLines("ChattySession: "); // its own lines, not the loop's debug detail (written nowhere)
   ServerThread listener;
   const uint16 port = ListenOn<ChattySession>(listener);
   _chattyMessages = 0;
   const uint64 start = GetRunTime64();

   MessageIOGateway loud;
   loud.SetDataIO(DataIORef(new TCPSocketDataIO(Connect(localhostIP, port), false)));
   for (const MessageRef& m : SomeMessages(200)) ASSERT_EQ(loud.AddOutgoingMessage(m), B_NO_ERROR);
   while (loud.HasBytesToOutput()) ASSERT_GE(loud.DoOutput(), 0);
   // Holds the sockets open; if they closed, their sessions would be retired and the count of 51
   // might never be reached.
   std::vector<ConstSocketRef> others;
   for (int i = 0; i < 50; i++) others.push_back(Connect(localhostIP, port));
   ASSERT_TRUE(WaitFor([] { return _chattyMessages == 200; }, 60000));
   ASSERT_TRUE(WaitFor([&] { return NumSessions(listener) == 1 + 51; }, 60000)); // the loop's own, and the 51

   // Adds 1 for the started second: 2.4 seconds count as 3. Unlimited logging would give 251
   // lines, 51 for attachments and 200 for messages.
   const uint64 seconds = (GetRunTime64() - start) / 1000000 + 1;
   EXPECT_LE(logLines->GetLines().size(), PEER_LOG_BURST + PEER_LOG_LINES_PER_SECOND * seconds)
       << logLines->GetLines().size() << " lines in about " << seconds << " s";
}
