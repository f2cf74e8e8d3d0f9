#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/util/PulseNode.h"

using namespace corvid;

namespace
{

// A node that wants one pulse at a settable time and records every pulse into a shared log.
class TestNode : public PulseNode
{
public:
   TestNode(std::string name, std::vector<std::string>& log, uint64 when = CORVID_TIME_NEVER)
       : _name(std::move(name)), _log(log), _when(when)
   {
   }

   uint64 GetPulseTime(const PulseArgs& args) override
   {
      _numAsked++;
      _lastScheduledArg = args.GetScheduledTime();
      return std::min(PulseNode::GetPulseTime(args), _when);
   }

   void Pulse(const PulseArgs& args) override
   {
      PulseNode::Pulse(args);
      _log.push_back(_name + "@" + std::to_string(args.GetCallTime()));
      _when = CORVID_TIME_NEVER; // one-shot
   }

   void SetWhen(uint64 when)
   {
      _when = when;
      InvalidatePulseTime();
   }

   int _numAsked = 0;
   uint64 _lastScheduledArg = 0;

private:
   std::string _name;
   std::vector<std::string>& _log;
   uint64 _when;
};

// Driver cycles until nothing is scheduled: ask for the earliest time, jump the clock there, pulse what is due.
void RunUntilIdle(PulseNode& root, uint64& now)
{
   while (true)
   {
      uint64 next = CORVID_TIME_NEVER;
      root.GetPulseTimeAux(now, next);
      if (next == CORVID_TIME_NEVER) return;
      now = std::max(now, next);
      root.PulseAux(now);
   }
}

} // namespace

TEST(PulseNodeTest, PulsesInTimeOrderAcrossLevels)
{
   std::vector<std::string> log;
   TestNode root("root", log, 250);
   TestNode a("a", log, 300), b("b", log, 100), c("c", log, 200), c1("c1", log, 50), c2("c2", log, 400);
   root.PutPulseChild(&a);
   root.PutPulseChild(&b);
   root.PutPulseChild(&c);
   c.PutPulseChild(&c1);
   c.PutPulseChild(&c2);

   uint64 now = 0;
   RunUntilIdle(root, now);
   EXPECT_EQ(log, (std::vector<std::string>{"c1@50", "b@100", "c@200", "root@250", "a@300", "c2@400"}));
   EXPECT_EQ(root.GetAggregatePulseTime(), CORVID_TIME_NEVER);

   // Rescheduling a deep node after everything went idle brings it back into the timed order.
   log.clear();
   c2.SetWhen(500);
   a.SetWhen(450);
   RunUntilIdle(root, now);
   EXPECT_EQ(log, (std::vector<std::string>{"a@450", "c2@500"}));
}

TEST(PulseNodeTest, TiesIdleNodesAndNotDueParents)
{
   std::vector<std::string> log;
   TestNode root("root", log);
   TestNode idle("idle", log), x("x", log, 100), y("y", log, 100), parent("p", log, 900), kid("kid", log, 100);
   root.PutPulseChild(&idle);
   root.PutPulseChild(&x);
   root.PutPulseChild(&y);
   root.PutPulseChild(&parent);
   parent.PutPulseChild(&kid);

   uint64 next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(0, next);
   EXPECT_EQ(next, 100u); // the idle child does not hold the aggregate at never, nor raise it
   root.PulseAux(100);
   // All three due nodes pulse in one pass; the parent itself is not due yet.
   ASSERT_EQ(log.size(), 3u);
   EXPECT_EQ(std::count(log.begin(), log.end(), "kid@100"), 1);
   EXPECT_EQ(std::count(log.begin(), log.end(), "x@100"), 1);
   EXPECT_EQ(std::count(log.begin(), log.end(), "y@100"), 1);

   next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(100, next);
   EXPECT_EQ(next, 900u); // the parent's own time survives its children's pulses

   idle.SetWhen(150);
   next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(100, next);
   EXPECT_EQ(next, 150u);
}

TEST(PulseNodeTest, CachingInvalidationAndScheduledArgument)
{
   std::vector<std::string> log;
   TestNode root("root", log), n("n", log, 1000);
   root.PutPulseChild(&n);

   uint64 next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(0, next);
   root.GetPulseTimeAux(10, next);
   EXPECT_EQ(n._numAsked, 1); // unchanged nodes are not asked again
   EXPECT_EQ(n._lastScheduledArg, CORVID_TIME_NEVER);

   n.InvalidatePulseTime(false); // keep the previous answer for the next call
   n.InvalidatePulseTime(true);  // already pending: no effect, so the previous answer is still kept
   root.GetPulseTimeAux(20, next);
   EXPECT_EQ(n._numAsked, 2);
   EXPECT_EQ(n._lastScheduledArg, 1000u);

   n.InvalidatePulseTime(true);
   root.GetPulseTimeAux(30, next);
   EXPECT_EQ(n._lastScheduledArg, CORVID_TIME_NEVER);
}

TEST(PulseNodeTest, ChildManagement)
{
   std::vector<std::string> log;
   TestNode root("root", log), other("other", log), n("n", log, 100);
   EXPECT_EQ(other.RemovePulseChild(&n), B_BAD_ARGUMENT);

   root.PutPulseChild(&n);
   other.PutPulseChild(&n); // moves it
   EXPECT_EQ(n.GetPulseParent(), &other);
   EXPECT_EQ(root.RemovePulseChild(&n), B_BAD_ARGUMENT);

   uint64 next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(0, next);
   EXPECT_EQ(next, CORVID_TIME_NEVER);

   root.SetCycleStartTime(77);
   {
      TestNode mid("mid", log, 500);
      root.PutPulseChild(&mid);
      mid.PutPulseChild(&n);
      EXPECT_EQ(n.GetCycleStartTime(), 77u); // read from the root
      next = CORVID_TIME_NEVER;
      root.GetPulseTimeAux(0, next);
      EXPECT_EQ(next, 100u);
   } // destroying mid detaches it and frees n as a root

   EXPECT_EQ(n.GetPulseParent(), nullptr);
   next = CORVID_TIME_NEVER;
   root.GetPulseTimeAux(0, next);
   EXPECT_EQ(next, CORVID_TIME_NEVER);

   root.PutPulseChild(&n);
   root.PutPulseChild(&other);
   root.ClearPulseChildren();
   EXPECT_EQ(n.GetPulseParent(), nullptr);
   EXPECT_EQ(other.GetPulseParent(), nullptr);
}
