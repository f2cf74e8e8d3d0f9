// What waits about one system for the owner of discovery: every coming and going is kept up to the cap, changes
// coalesce, and past the cap a name that flaps holds no more while its first reports and latest state stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "qorvcommon/glue/SystemReports.h"

using namespace discovery_test;

namespace
{

constexpr int GONE = -1; // a report in a sequence: GONE, or a found whose result carries this extra value

MessageRef Report(int token)
{
   return (token == GONE) ? MessageRef() : MakeResult(1, token);
}

int Token(const MessageRef& result)
{
   if (result() == nullptr) return GONE;
   MessageRef unit;
   int32 extra = -2;
   if (result()->FindMessage("modinfo", unit).IsOK()) (void)unit()->FindInt32("extra", extra);
   return extra;
}

std::vector<int> Kept(const std::vector<int>& reports)
{
   SystemReports kept;
   for (int token : reports) kept.Add(Report(token));
   std::vector<int> ret;
   for (uint32 i = 0; i < kept.GetNumReports(); i++) ret.push_back(Token(kept.GetReport(i)));
   EXPECT_EQ(Token(kept.GetLatest()), ret.empty() ? GONE : ret.back());
   return ret;
}

} // namespace

TEST(SystemReportsTest, KeepsComingAndGoingAndCoalescesTheRest)
{
   const int G = GONE;
   const struct
   {
      std::vector<int> reports, kept;
   } cases[] = {
       {{}, {}},
       {{1, 2, 3}, {3}},                        // changes: the latest
       {{G}, {G}},                              // gone of a system the owner may know
       {{G, G}, {G}},                           // a second gone says nothing
       {{1, G}, {1, G}},                        // found and gone before the owner looked: both
       {{G, 1, 2}, {G, 2}},                     // gone and back, then changed
       {{1, G, 2, G}, {1, G, 2, G}},            // up to the cap, all
       {{1, G, 2, G, 3}, {1, G, 3}},            // past it the latest round trip cancels
       {{G, 1, G, 2, G}, {G, 1, G}},            //
       {{G, 1, G, 2, G, 3}, {G, 1, G, 3}},      //
       {{G, 1, G, 2, G, 3, 4, 5}, {G, 1, G, 5}} // a change at the cap still coalesces
   };
   for (const auto& c : cases) EXPECT_EQ(Kept(c.reports), c.kept) << ::testing::PrintToString(c.reports);
}

// Whatever a host on the network makes of a name: the reports kept are at most the cap and alternate, the first ones
// are those made, the last is the latest state, and a system that went (and came back) is told it went (and came
// back).
TEST(SystemReportsTest, AnySequenceIsBoundedAndKeepsWhatATargetMustHear)
{
   std::mt19937 random(105);
   for (int round = 0; round < 2000; round++)
   {
      std::vector<int> reports(random() % 40);
      for (size_t i = 0; i < reports.size(); i++) reports[i] = (random() % 3 == 0) ? GONE : static_cast<int>(i);
      const std::vector<int> kept = Kept(reports);
      SCOPED_TRACE(::testing::PrintToString(reports));

      ASSERT_LE(kept.size(), SystemReports::MAX_REPORTS);
      for (size_t i = 1; i < kept.size(); i++) ASSERT_NE(kept[i] == GONE, kept[i - 1] == GONE) << "alternate";
      if (reports.empty()) continue;
      EXPECT_EQ(kept.back(), reports.back());
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(kept.front() == GONE, reports.front() == GONE);

      bool wentAway = false, cameBack = false;
      for (size_t i = 0; i < reports.size(); i++)
      {
         wentAway = wentAway || (reports[i] == GONE);
         cameBack = cameBack || ((wentAway) && (reports[i] != GONE));
      }
      const auto firstGone = std::find(kept.begin(), kept.end(), GONE);
      EXPECT_EQ(firstGone != kept.end(), wentAway);
      if (cameBack) EXPECT_TRUE(std::find_if(firstGone, kept.end(), [](int t) { return t != GONE; }) != kept.end());
   }
}
