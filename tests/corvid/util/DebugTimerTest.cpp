#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvid/util/DebugTimer.h"
#include "corvid/util/TimeUtilityFunctions.h"

using namespace corvid;

namespace
{

// Reports of a timer printed to stdout (negative debug level).
std::string Report(uint64 minLogTime, void (*body)(DebugTimer&))
{
   testing::internal::CaptureStdout();
   {
      DebugTimer t(String("T"), minLogTime, 0, -1);
      body(t);
   }
   return testing::internal::GetCapturedStdout();
}

void Mode0ThenMode1(DebugTimer& t)
{
   (void)Snooze64(2500);
   t.SetMode(1); // mode 1 ends at once: well under a millisecond
}

// Report(minLogTime, Mode0ThenMode1) until mode 1 took under a millisecond, as it does unless a busy machine put
// the thread off between the timer's two readings of the clock; quick tells from the report whether it did. A
// timer that reports the short mode wrongly fails every try.
std::string ReportWithAQuickMode1(uint64 minLogTime, const std::function<bool(const std::string&)>& quick)
{
   std::string out;
   for (int i = 0; i < 50; i++)
      if (quick(out = Report(minLogTime, Mode0ThenMode1))) break;
   return out;
}

} // namespace

TEST(DebugTimerTest, ReportsEachModeInItsUnit)
{
   const std::string both =
       ReportWithAQuickMode1(0, [](const std::string& s)
                             { return s.find(" microseconds elapsed\n", s.find("T: mode 1: ")) != std::string::npos; });
   const size_t m0 = both.find("T: mode 0: "), m1 = both.find("T: mode 1: ");
   ASSERT_NE(m0, std::string::npos) << both;
   ASSERT_NE(m1, std::string::npos) << both;
   EXPECT_LT(m0, m1);
   EXPECT_NE(both.find(" milliseconds elapsed\n", m0), std::string::npos) << both;
   EXPECT_LT(both.find(" milliseconds elapsed\n", m0), m1) << both;
   EXPECT_NE(both.find(" microseconds elapsed\n", m1), std::string::npos) << both;
   const unsigned long long millis = std::stoull(both.substr(m0 + 11));
   EXPECT_GE(millis, 2u);

   const std::string onlyLong =
       ReportWithAQuickMode1(1000, [](const std::string& s) { return s.find("T: mode 1: ") == std::string::npos; });
   EXPECT_NE(onlyLong.find("T: mode 0: "), std::string::npos) << onlyLong;
   EXPECT_EQ(onlyLong.find("T: mode 1: "), std::string::npos) << onlyLong;
}

TEST(DebugTimerTest, ReturningToAModeAddsToItAndKeepsItsPlace)
{
   const std::string out = Report(0,
                                  [](DebugTimer& t)
                                  {
                                     t.SetMode(0); // the current mode: no change
                                     t.SetMode(7);
                                     t.SetMode(0);
                                     (void)Snooze64(1500);
                                     t.SetMode(7);
                                  });
   const size_t m0 = out.find("T: mode 0: "), m7 = out.find("T: mode 7: ");
   ASSERT_NE(m0, std::string::npos) << out;
   ASSERT_NE(m7, std::string::npos) << out;
   EXPECT_LT(m0, m7);                                                    // first entered first
   EXPECT_EQ(out.find("T: mode 0: ", m0 + 1), std::string::npos) << out; // one line per mode
   EXPECT_NE(out.find("milliseconds", m0), std::string::npos) << out;    // the second stay in mode 0 counted
}

TEST(DebugTimerTest, ReportsToTheLogAtItsLevel)
{
   testing::internal::CaptureStdout();
   {
      DebugTimer t(String("Logged"), 0, 3, LOG_LEVEL_INFO);
   }
   {
      DebugTimer quiet(String("Quiet"), 0, 3, LOG_LEVEL_DEBUG); // above the console threshold
   }
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("] Logged: mode 3: "), std::string::npos) << out; // with the log preamble
   EXPECT_EQ(out.find("Quiet"), std::string::npos) << out;
}
