/*
 * Checks that a server holds back new connections while the computer sleeps, and that it aborts
 * expendable sessions whose queued output exceeds 5 MiB. The sleep test runs two loops in their
 * own threads and follows them through the connect counters of its sessions. The memory test needs
 * no loop: it fills the queues by hand and calls DumpBoggedSessions() directly.
 */
#include <gtest/gtest.h>

#include "support/EventLoopHarness.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

class CountingSession : public AbstractReflectSession
{
public:
   void AsyncConnectCompleted() override
   {
      AbstractReflectSession::AsyncConnectCompleted();
      connects++;
   }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}
   // Atomic because the loop's thread raises it while the test thread polls it.
   std::atomic<int> connects{0};
};

} // namespace

TEST(SleepAndMemoryTest, ConnectWhileAsleepWaitsForTheWakeUpAndLoopbackLinksStay)
{
   ScopedLogCollector logLines("ReflectServer");
   ServerThread listener, st;
   const uint16 port = ListenOn(listener);

   CountingSession* early = new CountingSession;
   CountingSession* late = new CountingSession;
   // These references keep both sessions alive to the end of the test, so the raw pointers above
   // stay valid.
   const AbstractReflectSessionRef earlyRef(early), lateRef(late);
   ASSERT_TRUE(st.Run([&](ReflectServer& s)
                      { EXPECT_EQ(s.AddNewConnectSession(earlyRef, localhostIP, port, 50000), B_NO_ERROR); }));
   // The link has to exist before the sleep begins, or there would be nothing to survive it.
   ASSERT_TRUE(WaitFor([&] { return early->connects == 1; }));

   ASSERT_TRUE(st.Run(
       [&](ReflectServer& s)
       {
          s.ComputerIsAboutToSleep();
          s.ComputerIsAboutToSleep();        // a second call changes nothing and logs nothing
          EXPECT_TRUE(early->IsConnected()); // a loopback link survives a sleep
          EXPECT_EQ(s.AddNewConnectSession(lateRef, localhostIP, port, 50000), B_NO_ERROR);
          EXPECT_TRUE(late->IsThisSessionScheduledForPostSleepReconnect());
          EXPECT_FALSE(late->GetDataIO()()); // dormant: no stream yet
       }));
   (void)Snooze64(100000);
   // The 100 ms pause is twice the reconnect delay of 50 ms, so a session that ignored the sleep
   // would have had time to connect.
   EXPECT_EQ(late->connects, 0);

   ASSERT_TRUE(st.Run([&](ReflectServer& s) { s.ComputerJustWokeUp(); }));
   ASSERT_TRUE(WaitFor([&] { return late->connects == 1; }));
   EXPECT_FALSE(late->IsThisSessionScheduledForPostSleepReconnect());
   // Still 1, so the early link was kept and not rebuilt.
   EXPECT_EQ(early->connects, 1);

   EXPECT_EQ(logLines->CountContaining("This computer is about to go to sleep."), 1u);
   EXPECT_EQ(logLines->CountContaining("Disconnected"), 0u);
   EXPECT_EQ(logLines->CountContaining("This computer just woke up."), 1u);
   EXPECT_EQ(logLines->CountContaining("Auto-reconnected 1 sessions."), 1u);
}

TEST(SleepAndMemoryTest, BoggedExpendableSessionsAreAbortedAboveFiveMiB)
{
   ReflectServer server;
   const uint32 limit = 5 * 1024 * 1024;
   const std::string bulk(limit, 'b');

   // The limit itself is still allowed: 5242880 queued bytes abort nothing, one more aborts the
   // session, and a session that isn't expendable is spared even then.
   struct Case
   {
      uint32 queuedBytes;
      bool expendable;
      uint32 expectAborted;
   } cases[] = {{limit, true, 0}, {limit + 1, true, 1}, {limit + 1, false, 0}};
   for (const Case& c : cases)
   {
      CountingSession* session = new CountingSession;
      const AbstractReflectSessionRef ref(session);
      // No socket is given, so the test supplies the gateway itself; the queue to be measured
      // lives there.
      session->SetGateway(AbstractMessageIOGatewayRef(new MessageIOGateway));
      session->SetExpendable(c.expendable);
      ASSERT_EQ(server.AddNewSession(ref), B_NO_ERROR);

      // Two messages whose flattened sizes add up to the wanted amount.
      MessageRef a = GetMessageFromPool(1), b = GetMessageFromPool(2);
      ASSERT_EQ(b()->AddData("x", B_RAW_TYPE, bulk.data(), 1000), B_NO_ERROR);
      ASSERT_EQ(a()->AddData("x", B_RAW_TYPE, bulk.data(), 1000), B_NO_ERROR);
      // What the message needs besides its payload. Both messages use the same field name, so b
      // takes 1000 + overhead bytes, and a needs a payload of queuedBytes - 1000 - 2 * overhead.
      // That is always less than the size of bulk, so the copy stays within it.
      const uint32 overhead = a()->FlattenedSize() - 1000;
      ASSERT_EQ(a()->RemoveName("x"), B_NO_ERROR);
      ASSERT_EQ(a()->AddData("x", B_RAW_TYPE, bulk.data(), c.queuedBytes - b()->FlattenedSize() - overhead),
                B_NO_ERROR);
      // Confirms that the overhead did not change with the payload size; otherwise the one-byte
      // difference between the cases would mean nothing.
      ASSERT_EQ(a()->FlattenedSize() + b()->FlattenedSize(), c.queuedBytes);
      ASSERT_EQ(session->AddOutgoingMessage(a), B_NO_ERROR);
      ASSERT_EQ(session->AddOutgoingMessage(MessageRef()), B_NO_ERROR); // an empty entry counts 0
      ASSERT_EQ(session->AddOutgoingMessage(b), B_NO_ERROR);

      EXPECT_EQ(server.DumpBoggedSessions(), c.expectAborted) << c.queuedBytes << " " << c.expendable;
      session->GetGateway()()->Reset(); // out of the way of the next case
   }
   server.Cleanup();
}
