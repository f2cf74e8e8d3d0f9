// The rate of log lines that peers' input may cause: a burst, then a few lines a second for each address, a limit
// for all addresses together, one line saying how many were left out, a bounded table of addresses, and the scope
// through which every line a thread logs passes the limit.
#include <gtest/gtest.h>

#include <string>

#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "support/LogCapture.h"

using namespace corvid;

namespace
{

IPAddress Host(uint32 n)
{
   return IPAddress(0x0A000000u + n);
}

/** Lines of the address allowed at now, of as many asked. */
uint32 Allowed(PeerLogLimiter& limiter, const IPAddress& peer, uint64 now, uint32 asked)
{
   uint32 n = 0;
   for (uint32 i = 0; i < asked; i++) n += limiter.AllowLine(peer, now, LOG_LEVEL_ERRORS) ? 1 : 0;
   return n;
}

} // namespace

TEST(PeerLogLimiterTest, AnAddressLogsABurstThenAFewLinesASecond)
{
   LogCapture log;
   PeerLogLimiter limiter;
   const uint64 start = SecondsToMicros(1000);
   EXPECT_EQ(Allowed(limiter, Host(1), start, 100), PEER_LOG_BURST);
   EXPECT_EQ(Allowed(limiter, Host(2), start, 100), PEER_LOG_BURST); // another address has a limit of its own
   EXPECT_EQ(limiter.GetNumLinesLeftOut(), 180u);
   EXPECT_TRUE(log.events.empty()) << log.text;

   // Half a second on, one more line, preceded by the one saying how many were left out (at their level).
   EXPECT_TRUE(limiter.AllowLine(Host(1), start + 500000, LOG_LEVEL_WARNINGS));
   ASSERT_EQ(log.events.size(), 1u);
   EXPECT_EQ(log.events[0].text,
             "90 log lines caused by 10.0.0.1 left out (a sender logs at most 10 lines at once, then 2 a second).\n");
   EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);

   // Asked every 10 ms for ten seconds: a line a second and, before each, the line saying how many were left out.
   log.events.clear();
   uint32 allowed = 0;
   for (uint64 t = start + 510000; t <= start + SecondsToMicros(10) + 500000; t += 10000)
      allowed += Allowed(limiter, Host(1), t, 1);
   EXPECT_EQ(allowed, 10u);
   ASSERT_EQ(log.events.size(), 10u);
   EXPECT_EQ(log.events[0].text,
             "99 log lines caused by 10.0.0.1 left out (a sender logs at most 10 lines at once, then 2 a second).\n");

   // Quiet for as long as a burst takes at the rate, the address logs a full burst again.
   EXPECT_EQ(Allowed(limiter, Host(1), start + SecondsToMicros(20), 100), PEER_LOG_BURST);

   // A clock that went back silences an address for no longer than bursts take (its own and all addresses').
   EXPECT_EQ(Allowed(limiter, Host(1), start, 1), 0u);
   uint32 afterGoingBack = 0;
   for (uint64 t = start + 100000; t <= start + SecondsToMicros(10); t += 100000)
      afterGoingBack += Allowed(limiter, Host(1), t, 1);
   EXPECT_GE(afterGoingBack, 1u);
}

TEST(PeerLogLimiterTest, ManyAddressesTogetherAndTheTableAreBounded)
{
   LogCapture log;
   uint64 leftOutAtEnd = 0;
   {
      PeerLogLimiter limiter;
      const uint64 start = SecondsToMicros(1000);
      uint32 allowed = 0;
      for (uint32 host = 0; host < 1000; host++) allowed += Allowed(limiter, Host(host), start, 1);
      EXPECT_EQ(allowed, PEER_LOG_ALL_BURST);
      EXPECT_EQ(limiter.GetNumPeers(), PEER_LOG_MAX_PEERS);
      EXPECT_TRUE(log.events.empty()) << log.text;

      // The addresses forgotten to keep the table bounded had 1000 - 256 - 40 lines left out: said in one line before
      // the next line to go out; an address still followed says its own.
      EXPECT_TRUE(limiter.AllowLine(Host(0), start + SecondsToMicros(100), LOG_LEVEL_ERRORS));
      EXPECT_TRUE(limiter.AllowLine(Host(999), start + SecondsToMicros(100), LOG_LEVEL_ERRORS));
      ASSERT_EQ(log.events.size(), 2u) << log.text;
      EXPECT_EQ(log.events[0].text, "705 log lines caused by senders no longer followed left out.\n");
      EXPECT_EQ(
          log.events[1].text,
          "1 log line caused by 10.0.3.231 left out (a sender logs at most 10 lines at once, then 2 a second).\n");
      leftOutAtEnd = 960 - 705 - 1;
      EXPECT_EQ(limiter.GetNumLinesLeftOut(), 960u);
   }
   // What was left out and not yet said is said when the limiter goes.
   ASSERT_EQ(log.events.size(), 3u) << log.text;
   EXPECT_EQ(log.events[2].text,
             std::to_string(leftOutAtEnd) + " log lines caused by senders' input left out and not yet reported.\n");
}

TEST(PeerLogLimiterTest, EveryLineLoggedInAScopePassesTheLimit)
{
   LogCapture log;
   PeerLogLimiter limiter;
   {
      const PeerLogScope scope(limiter, Host(1), SecondsToMicros(5));
      for (int i = 0; i < 50; i++) LogTime(LOG_LEVEL_WARNINGS, "from host 1\n");
      {
         const PeerLogScope inner(limiter, Host(2), SecondsToMicros(5)); // the innermost scope decides
         for (int i = 0; i < 50; i++) (void)Log(LOG_LEVEL_INFO, "from host 2\n");
      }
      LogTime(LOG_LEVEL_ERRORS, "from host 1\n");
   }
   for (int i = 0; i < 50; i++) LogTime(LOG_LEVEL_WARNINGS, "outside\n");
   EXPECT_EQ(log.events.size(), 2 * PEER_LOG_BURST + 50) << log.text;
   EXPECT_EQ(limiter.GetNumLinesLeftOut(), 81u);
}

TEST(PeerLogLimiterTest, DetailNoThresholdWritesCostsNoLines)
{
   ASSERT_LT(GetMaxLogLevel(), LOG_LEVEL_DEBUG); // the thresholds as a program starts: debug lines written nowhere
   LogCapture log;
   PeerLogLimiter limiter;
   {
      const PeerLogScope scope(limiter, Host(1), SecondsToMicros(5));
      for (int i = 0; i < 100; i++) LogTime(LOG_LEVEL_DEBUG, "detail\n");
      LogTime(LOG_LEVEL_WARNINGS, "the warning\n");
   }
   EXPECT_EQ(limiter.GetNumLinesLeftOut(), 0u);
   ASSERT_FALSE(log.events.empty());
   EXPECT_EQ(log.events.back().text, "the warning\n");
}
