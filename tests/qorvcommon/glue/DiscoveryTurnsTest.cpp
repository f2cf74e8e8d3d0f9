// Discovery's owner running one callback per turn, as a host's message loop does, with the worker's reports fed in
// between the turns: a target may leave or be destroyed inside any call it gets, and every target hears what it would
// have heard had each report been handed on at once (the order systems were first seen, every coming and going).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "corvid/system/SocketCallbackMechanism.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

using namespace discovery_test;
using Calls = std::vector<std::string>;

namespace
{

uint64 turnTicks = 0;

/** Moves on at every read: a slice of n ticks is spent after n calls. */
uint64 TickClock()
{
   return ++turnTicks;
}

/** An owner and its discovery; each Turn() is one callback of the owner's loop. */
struct Owner
{
   /** callsPerTurn 0: a turn tells everything. */
   explicit Owner(uint64 callsPerTurn = 1)
   {
      module.SetDispatchSlice(callsPerTurn ? DispatchSliceSetting{callsPerTurn, &TickClock}
                                           : DispatchSliceSetting{CORVID_TIME_NEVER});
   }

   void Report(const std::string& name, const MessageRef& result)
   {
      module.GetImplementation()->ReportSystemUpdate(name.c_str(), result);
   }
   void Turn() { mechanism.DispatchCallbacks(); }
   /** Far more turns than anything here has calls to make (a turn with nothing to do does nothing). */
   void Drain()
   {
      for (int i = 0; i < 1000; i++) Turn();
   }

   SocketCallbackMechanism mechanism;
   CoreDiscoveryModule module{&mechanism};
};

using Systems = std::vector<std::pair<std::string, const Message*>>;

/** The systems a target knows from what it was told, in the order it was told of them; a report of the loss of a
 *  system it did not know fails the test. */
Systems ViewOf(const RecordingTarget& t)
{
   Systems view;
   for (const auto& update : t.GetUpdates())
   {
      const std::string& name = update.first;
      const MessageRef& result = update.second;
      auto it = std::find_if(view.begin(), view.end(), [&](const auto& s) { return s.first == name; });
      if (result() == nullptr)
      {
         EXPECT_NE(it, view.end()) << "told " << name << " is gone without knowing it";
         if (it != view.end()) view.erase(it);
      }
      else if (it == view.end())
         view.emplace_back(name, result());
      else
         it->second = result();
   }
   return view;
}

Systems KnownTo(const CoreDiscoveryModule& module)
{
   Systems known;
   for (auto it = module.GetSystemCache().GetIterator(); it.HasCurrent(); it++)
      known.emplace_back(it.CurrentKey().Cstr(), it.CurrentValue()());
   return known;
}

Calls Found(const std::vector<std::string>& names, int numUnits = 1)
{
   Calls ret;
   for (const std::string& n : names) ret.push_back(n + ":" + std::to_string(numUnits));
   return ret;
}

Calls operator+(Calls a, const Calls& b)
{
   a.insert(a.end(), b.begin(), b.end());
   return a;
}

const std::vector<std::string> TEN{"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"};

enum class End
{
   DESTROYED,
   DETACHED
};

/** Ends itself (destroyed or only detached) inside the first call of the kind given; records every call. */
class EndingTarget : public IDiscoveryNotificationTarget
{
public:
   EndingTarget(CoreDiscoveryModule* module, Calls& heard, End how, std::string endsIn, bool& destroyed)
       : IDiscoveryNotificationTarget(module), _heard(heard), _how(how), _endsIn(std::move(endsIn)),
         _destroyed(destroyed)
   {
   }
   ~EndingTarget() override { _destroyed = true; }

   void DiscoveryUpdate(const String& systemName, const MessageRef& result) override
   {
      Heard(Describe(systemName, result), "update");
   }
   void NoInterfaceCanCarryDiscovery() override { Heard("no interface", "no interface"); }
   void ComputerIsAboutToSleep() override { Heard("sleep", "sleep"); }

private:
   void Heard(const std::string& call, const std::string& kind)
   {
      _heard.push_back(call);
      if (kind != _endsIn) return;
      if (_how == End::DESTROYED)
         delete this;
      else
         SetDiscoveryModule(nullptr);
   }

   Calls& _heard;
   const End _how;
   const std::string _endsIn;
   bool& _destroyed;
};

} // namespace

// A target that is destroyed (or leaves) in its first call of a batch of several systems, of its replay of the known
// systems, or of a notice is called no more (under the sanitizers a later call is a use after free); the targets
// before and after it hear everything, in one callback or one call per turn, and so do they the next batch.
TEST(DiscoveryTurnsTest, ATargetEndsItselfInsideItsOwnCall)
{
   const struct
   {
      const char* where;
      const char* endsIn;
   } places[] = {{"first of a batch", "update"},
                 {"first known system", "update"},
                 {"no interface", "no interface"},
                 {"sleep", "sleep"}};
   for (const auto& place : places)
      for (End how : {End::DESTROYED, End::DETACHED})
         for (uint64 callsPerTurn : {uint64(0), uint64(1)})
         {
            SCOPED_TRACE(std::string(place.where) + (how == End::DESTROYED ? ", destroyed" : ", detached") +
                         (callsPerTurn ? ", one call per turn" : ", all in one callback"));
            const std::string where = place.where;
            Owner o(callsPerTurn);
            RecordingTarget before(&o.module);
            Calls beforeHears, afterHears, endingHeard;
            bool destroyed = false;
            if (where == "first known system")
            {
               for (const char* k : {"K0", "K1", "K2"}) o.Report(k, MakeResult(1));
               o.Drain();
               afterHears = Found({"K0", "K1", "K2"});
               beforeHears = afterHears;
            }
            if (where == "no interface")
            {
               o.module.GetImplementation()->ReportInterfaces(false);
               o.Drain();
               afterHears = {"no interface"};
               beforeHears = afterHears;
            }
            auto* ending = new EndingTarget(&o.module, endingHeard, how, place.endsIn, destroyed);
            RecordingTarget after(&o.module);
            if (where == "sleep")
            {
               o.module.GetImplementation()->ReportSleepChange(true);
               beforeHears = {"sleep"};
               afterHears = {"sleep"};
            }
            else
            {
               for (const char* s : {"S0", "S1", "S2", "S3"}) o.Report(s, MakeResult(1));
               beforeHears = beforeHears + Found({"S0", "S1", "S2", "S3"});
               afterHears = afterHears + Found({"S0", "S1", "S2", "S3"});
            }
            o.Drain();
            EXPECT_EQ(endingHeard.size(), 1u) << "called after it ended";
            EXPECT_EQ(destroyed, how == End::DESTROYED);
            EXPECT_FALSE(o.module.IsTargetRegistered(ending));

            o.Report("Later", MakeResult(2));
            o.Drain();
            EXPECT_EQ(before.GetCalls(), beforeHears + Calls{"Later:2"});
            EXPECT_EQ(after.GetCalls(), afterHears + Calls{"Later:2"});
            EXPECT_EQ(endingHeard.size(), 1u);
            if (!destroyed) delete ending;
         }
}

// Reports made while a batch goes out over many turns wait for the next batch, each system's in the order made: the
// targets hear a system gone and back, and one that came and went and came and went, as the worker said it, and one
// attached meanwhile first hears the known systems in the order they were first seen.
TEST(DiscoveryTurnsTest, ComingAndGoingDuringALongBatchIsToldInOrder)
{
   Owner o;
   RecordingTarget a(&o.module), b(&o.module);
   for (const char* k : {"A", "B", "C"}) o.Report(k, MakeResult(1));
   o.Drain();
   const Calls first = Found({"A", "B", "C"});
   ASSERT_EQ(a.GetCalls(), first);

   for (const std::string& s : TEN) o.Report(s, MakeResult(1));
   o.Turn();
   o.Turn();
   ASSERT_EQ(a.GetCalls(), (first + Calls{"S0:1", "S1:1"})) << "one call per turn";
   o.Report("B", MessageRef());
   o.Turn();
   o.Report("B", MakeResult(2));
   o.Turn();
   o.Report("C", MessageRef());
   o.Report("C", MakeResult(3));
   o.Turn();
   o.Report("C", MessageRef());
   RecordingTarget late(&o.module);
   o.Report("A", MakeResult(4));
   o.Drain();

   const Calls next{"B:gone", "B:2", "C:gone", "C:3", "C:gone", "A:4"};
   EXPECT_EQ(a.GetCalls(), first + Found(TEN) + next);
   EXPECT_EQ(b.GetCalls(), a.GetCalls());
   EXPECT_EQ(late.GetCalls(), a.GetCalls()) << "attached during the long batch, it hears what the others heard";
   const Systems known = KnownTo(o.module);
   EXPECT_EQ(known.front().first, "A") << "a change keeps its place";
   EXPECT_EQ(known.back().first, "B") << "gone and back is seen anew";
   for (const RecordingTarget* t : {&a, &b, &late}) EXPECT_EQ(ViewOf(*t), known);
}

// A newly attached target hears each known system once, in the order first seen: one the batch changes with the
// change, one the batch says went and came back as it was known, then as the batch says.
TEST(DiscoveryTurnsTest, ANewTargetHearsTheKnownSystemsInTheOrderFirstSeen)
{
   for (uint64 callsPerTurn : {uint64(0), uint64(1)})
   {
      SCOPED_TRACE(callsPerTurn);
      Owner o(callsPerTurn);
      RecordingTarget early(&o.module);
      for (const char* k : {"A", "B", "C"}) o.Report(k, MakeResult(1));
      o.Drain();
      const Calls first = Found({"A", "B", "C"});
      ASSERT_EQ(early.GetCalls(), first);

      RecordingTarget late(&o.module);
      o.Report("B", MakeResult(2));
      o.Report("A", MessageRef());
      o.Report("A", MakeResult(3));
      o.Drain();
      EXPECT_EQ(early.GetCalls(), (first + Calls{"B:2", "A:gone", "A:3"}));
      EXPECT_EQ(late.GetCalls(), (Calls{"A:1", "B:2", "C:1", "A:gone", "A:3"}));
      EXPECT_EQ(ViewOf(late), KnownTo(o.module));
      EXPECT_EQ(ViewOf(early), KnownTo(o.module));
   }
}

// A host that makes a name come and go a thousand times while a batch goes out holds at most the cap of reports: the
// targets hear it went and came back, and end on its latest result.
TEST(DiscoveryTurnsTest, ANameFlappingDuringALongBatchIsToldAtMostTheCap)
{
   Owner o;
   RecordingTarget t(&o.module);
   o.Report("B", MakeResult(1));
   o.Drain();

   for (const std::string& s : TEN) o.Report(s, MakeResult(1));
   o.Turn();
   MessageRef last;
   for (int i = 0; i < 1000; i++)
   {
      o.Report("B", MessageRef());
      last = MakeResult(2, i);
      o.Report("B", last);
   }
   o.Drain();

   const auto updates = t.GetUpdates();
   ASSERT_GE(updates.size(), 1 + TEN.size() + 2);
   const Calls told = t.GetCalls();
   const Calls aboutB(told.begin() + static_cast<std::ptrdiff_t>(1 + TEN.size()), told.end());
   EXPECT_LE(aboutB.size(), SystemReports::MAX_REPORTS);
   EXPECT_EQ(aboutB.front(), "B:gone");
   EXPECT_EQ(aboutB.back(), "B:2");
   EXPECT_EQ(updates.back().second(), last());
   EXPECT_EQ(ViewOf(t), KnownTo(o.module));
}

// Random reports, attachments, departures and turns of one to three calls: each target ends knowing what the module
// knows in the same order, never hears of a loss of a system it did not know or anything after it left, and hears
// every gone and found again that the worker reported after it was attached.
TEST(DiscoveryTurnsTest, AnyInterleavingKeepsEachTargetsViewAndEveryComingAndGoing)
{
   const std::vector<std::string> names{"N0", "N1", "N2", "N3", "N4", "N5"};
   for (uint32 seed = 1; seed <= 30; seed++)
   {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      Owner o(1 + random() % 3);
      struct Attached
      {
         std::unique_ptr<RecordingTarget> target;
         size_t attachedAt = 0;    // reports made before it attached
         size_t heardWhenLeft = 0; // its calls when it left
         bool left = false;
      };
      std::vector<Attached> targets;
      std::vector<std::pair<std::string, bool>> reports; // name, found
      std::map<std::string, bool> present;               // as the worker reported

      for (int step = 0; step < 300; step++)
      {
         const uint32 what = random() % 10;
         if (what < 5)
         {
            const std::string& name = names[random() % names.size()];
            const bool found = !present[name] || (random() % 2 == 0);
            o.Report(name, found ? MakeResult(1 + static_cast<int>(random() % 3), step) : MessageRef());
            present[name] = found;
            reports.emplace_back(name, found);
         }
         else if (what == 5)
         {
            targets.push_back(Attached{std::make_unique<RecordingTarget>(&o.module), reports.size()});
         }
         else if ((what == 6) && (!targets.empty()))
         {
            Attached& leaving = targets[random() % targets.size()];
            if (!leaving.left) leaving.heardWhenLeft = leaving.target->GetCalls().size();
            leaving.left = true;
            leaving.target->SetDiscoveryModule(nullptr);
         }
         else
            o.Turn();
      }
      o.Drain();

      const Systems known = KnownTo(o.module);
      for (const Attached& at : targets)
      {
         const auto heard = at.target->GetUpdates();
         if (at.left)
         {
            EXPECT_EQ(heard.size(), at.heardWhenLeft) << "heard after it left";
            continue;
         }
         EXPECT_EQ(ViewOf(*at.target), known);
         // Every name the worker said went and came back after the target attached, the target heard go and come.
         for (const std::string& name : names)
         {
            bool wentAway = false, cameBack = false;
            for (size_t i = at.attachedAt; i < reports.size(); i++)
               if (reports[i].first == name)
               {
                  cameBack = cameBack || (wentAway && reports[i].second);
                  wentAway = wentAway || !reports[i].second;
               }
            if (!cameBack) continue;
            bool toldGone = false, toldBack = false;
            for (const auto& [n, result] : heard)
               if (n == name)
               {
                  toldBack = toldBack || (toldGone && result());
                  toldGone = toldGone || !result();
               }
            EXPECT_TRUE(toldBack) << name << " went and came back unheard";
         }
      }
   }
}
