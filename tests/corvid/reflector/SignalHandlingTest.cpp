#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

#include "corvid/reflector/SignalHandlerSession.h"
#include "support/EventLoopHarness.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

class CountingHandler : public ISignalHandler
{
public:
   void SignalHandlerFunc(int signalNumber) override
   {
      last = signalNumber;
      count++;
   }
   std::atomic<int> last{0};
   std::atomic<int> count{0};
};

class USR1Handler : public CountingHandler
{
public:
   status_t GetNthSignalNumber(uint32 n, int& signalNumber) const override
   {
      if (n > 0) return B_BAD_ARGUMENT;
      signalNumber = SIGUSR1;
      return B_NO_ERROR;
   }
};

bool HasDefaultAction(int signalNumber)
{
   struct sigaction sa;
   return (sigaction(signalNumber, nullptr, &sa) == 0) && (sa.sa_handler == SIG_DFL);
}

std::vector<int> CurrentSet()
{
   const Queue<int> q = SignalMultiplexer::GetSignalMultiplexer().GetCurrentSignalSet();
   std::vector<int> ret;
   for (int sig : q) ret.push_back(sig);
   return ret;
}

} // namespace

TEST(SignalHandlingTest, InstalledSetFollowsTheHandlers)
{
   SignalMultiplexer& sm = SignalMultiplexer::GetSignalMultiplexer();
   CountingHandler h1, h2;
   EXPECT_EQ(sm.RemoveHandler(&h1), B_DATA_NOT_FOUND);

   ASSERT_EQ(sm.AddHandler(&h1), B_NO_ERROR);
   EXPECT_EQ(CurrentSet(), (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));
   EXPECT_FALSE(HasDefaultAction(SIGINT));
   ASSERT_EQ(sm.AddHandler(&h2), B_NO_ERROR);
   EXPECT_EQ(CurrentSet(), (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));

   const uint32 before = sm.GetTotalSignalCount();
   ASSERT_EQ(raise(SIGHUP), 0);
   EXPECT_EQ(h1.last, SIGHUP);
   EXPECT_EQ(h2.count, 1);
   sm.CallSignalHandlers(40); // above 31: counted only in the total
   EXPECT_EQ(sm.GetTotalSignalCount(), before + 2);
   EXPECT_EQ(h2.last, 40);

   ASSERT_EQ(sm.RemoveHandler(&h1), B_NO_ERROR);
   EXPECT_FALSE(HasDefaultAction(SIGTERM));
   ASSERT_EQ(sm.RemoveHandler(&h2), B_NO_ERROR);
   EXPECT_TRUE(CurrentSet().empty());
   EXPECT_TRUE(HasDefaultAction(SIGHUP) && HasDefaultAction(SIGINT) && HasDefaultAction(SIGTERM));
}

TEST(SignalHandlingTest, HandlersCanComeAndGoWhileSignalsArrive)
{
   // A steady stream of signals while another thread registers and removes handlers: the signal handler reads the
   // list without a lock, so the list must never be reallocated under it, and a removed handler never called.
   SignalMultiplexer& sm = SignalMultiplexer::GetSignalMultiplexer();
   USR1Handler anchor;
   ASSERT_EQ(sm.AddHandler(&anchor), B_NO_ERROR);

   std::atomic<bool> stop{false};
   std::thread shooter(
       [&]
       {
          while (!stop) (void)raise(SIGUSR1);
       });
   // Keep changing the list until plenty of signals have been dispatched meanwhile; a loaded machine may take long.
   const uint64 deadline = GetRunTime64() + 30000000;
   for (int round = 0; ((round < 50) || (anchor.count < 1000)) && (GetRunTime64() < deadline); round++)
   {
      std::vector<std::unique_ptr<USR1Handler>> extra;
      for (int i = 0; i < 10; i++)
      {
         extra.emplace_back(new USR1Handler);
         ASSERT_EQ(sm.AddHandler(extra.back().get()), B_NO_ERROR);
      }
      for (auto& h : extra) ASSERT_EQ(sm.RemoveHandler(h.get()), B_NO_ERROR);
   } // the handlers are destroyed right after their removal
   stop = true;
   shooter.join();
   EXPECT_GE(anchor.count, 1000);
   ASSERT_EQ(sm.RemoveHandler(&anchor), B_NO_ERROR);
   EXPECT_TRUE(HasDefaultAction(SIGUSR1));
}

TEST(SignalHandlingTest, SigIntEndsTheLoopThroughTheSignalSession)
{
   ScopedLogCollector logLines("received, ending event loop");
   ServerThread st;
   status_t ret;
   ASSERT_TRUE(
       st.Run([&](ReflectServer& s) { ret = s.AddNewSession(AbstractReflectSessionRef(new SignalHandlerSession)); }));
   ASSERT_EQ(ret, B_NO_ERROR);
   ASSERT_EQ(CurrentSet(), (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));

   // A signal the session does not want reaches it but sends nothing.
   USR1Handler usr1;
   ASSERT_EQ(SignalMultiplexer::GetSignalMultiplexer().AddHandler(&usr1), B_NO_ERROR);
   ASSERT_EQ(raise(SIGUSR1), 0);
   EXPECT_EQ(usr1.count, 1);
   EXPECT_FALSE(WasSignalCaught());

   ASSERT_EQ(raise(SIGINT), 0);
   ASSERT_TRUE(WaitFor([&] { return st.IsLoopDone(); }));
   EXPECT_EQ(st.GetLoopResult(), B_NO_ERROR);
   EXPECT_TRUE(WasSignalCaught());
   EXPECT_EQ(logLines->GetLines(), (std::vector<std::string>{"Signal 2 received, ending event loop!"}));

   st.Stop(); // detaching the session removes its handler
   ASSERT_EQ(SignalMultiplexer::GetSignalMultiplexer().RemoveHandler(&usr1), B_NO_ERROR);
   EXPECT_TRUE(CurrentSet().empty());
   EXPECT_TRUE(HasDefaultAction(SIGINT));
}
