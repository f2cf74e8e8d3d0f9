// The owner side of discovery: what targets receive at each dispatch, the cache of known systems, sleep and
// wake, and attaching and detaching, with the worker side's reports fed in directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DiscoveryTestSupport.h"
#include "corvid/system/SocketCallbackMechanism.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

using namespace discovery_test;
using Calls = std::vector<std::string>;

namespace
{

MessageRef Result(int numUnits)
{
   return MakeResult(numUnits);
}

class DiscoveryModuleTest : public ::testing::Test
{
protected:
   // One callback tells everything here, however slow the machine (the slice test sets a clock of its own).
   DiscoveryModuleTest() : _module(&_mechanism) { _module.SetDispatchSlice(DispatchSliceSetting{CORVID_TIME_NEVER}); }

   void Report(const char* name, const MessageRef& result)
   {
      _module.GetImplementation()->ReportSystemUpdate(name, result);
   }
   void Dispatch() { _mechanism.DispatchCallbacks(); }

   SocketCallbackMechanism _mechanism;
   CoreDiscoveryModule _module;
};

uint64 discoverySliceNow = 0; // the owner's slice clock in the slice test: moved on by the targets only

uint64 DiscoverySliceClock()
{
   return discoverySliceNow;
}

} // namespace

TEST_F(DiscoveryModuleTest, ALateTargetGetsTheKnownSystemsFirstAndEachSystemOnce)
{
   RecordingTarget early(&_module);
   Dispatch();
   EXPECT_TRUE(early.GetCalls().empty()) << "nothing known yet";

   Report("Studio", Result(1));
   Report("Booth", Result(1));
   Dispatch();
   EXPECT_EQ(early.GetCalls(), (Calls{"Studio:1", "Booth:1"}));

   early.Clear();
   RecordingTarget late(&_module);
   Report("Booth", Result(2)); // in both the cache and the batch: once, with the batch value
   Report("Hall", Result(1));
   Dispatch();
   EXPECT_EQ(late.GetCalls(), (Calls{"Studio:1", "Booth:2", "Hall:1"}));
   EXPECT_EQ(early.GetCalls(), (Calls{"Booth:2", "Hall:1"}));
   EXPECT_EQ(_module.GetSystemCache().GetNumItems(), 3u);
}

// A system's changes between dispatches collapse to the latest; its coming and going does not.
TEST_F(DiscoveryModuleTest, ChangesBetweenDispatchesCollapseToTheLatest)
{
   RecordingTarget t(&_module);
   Report("Studio", Result(1));
   Report("Booth", Result(1));
   Report("Studio", Result(2));
   Report("Booth", MessageRef()); // found and lost before the owner saw it
   Dispatch();
   EXPECT_EQ(t.GetCalls(), (Calls{"Studio:2", "Booth:1", "Booth:gone"}));
   EXPECT_TRUE(_module.GetSystemCache().ContainsKey("Studio"));
   EXPECT_FALSE(_module.GetSystemCache().ContainsKey("Booth"));

   Report("Studio", MessageRef());
   Dispatch();
   EXPECT_EQ(_module.GetSystemCache().GetNumItems(), 0u);
}

TEST_F(DiscoveryModuleTest, SleepAndWakeComeAfterTheUpdatesAndOnlyTheLaterOfTheTwo)
{
   RecordingTarget a(&_module), b(&_module);
   CoreDiscoveryManagerSession manager(_module.GetImplementation(), 500000);
   Dispatch();

   Report("Studio", Result(1));
   manager.ComputerIsAboutToSleep();
   Dispatch();
   EXPECT_EQ(a.GetCalls(), (Calls{"Studio:1", "sleep"}));
   EXPECT_EQ(b.GetCalls(), a.GetCalls());

   a.Clear();
   manager.ComputerIsAboutToSleep();
   manager.ComputerJustWokeUp();
   Dispatch();
   EXPECT_EQ(a.GetCalls(), (Calls{"wake"}));

   a.Clear();
   manager.ComputerJustWokeUp();
   manager.ComputerIsAboutToSleep();
   Dispatch();
   EXPECT_EQ(a.GetCalls(), (Calls{"sleep"}));
}

// Whether an interface can carry discovery is a state: every target learns it, also one attached after it was
// found, and learns when it ends; a report that changes nothing tells nobody, and of two reports before a dispatch
// only the later one counts.
TEST_F(DiscoveryModuleTest, NoInterfaceIsAStateThatLateTargetsLearnAndThatEnds)
{
   RecordingTarget early(&_module);
   CoreDiscoveryImplementation& worker = *_module.GetImplementation();
   worker.ReportInterfaces(true);
   Dispatch();
   EXPECT_TRUE(early.GetCalls().empty()) << "an interface was there all along";
   EXPECT_FALSE(_module.HasNoInterface());

   Report("Studio", Result(1));
   worker.ReportInterfaces(false);
   Dispatch();
   EXPECT_EQ(early.GetCalls(), (Calls{"Studio:1", "no interface"}));
   EXPECT_TRUE(_module.HasNoInterface());

   RecordingTarget late(&_module);
   Dispatch();
   EXPECT_EQ(late.GetCalls(), (Calls{"Studio:1", "no interface"})) << "attached later, told with the known systems";
   EXPECT_EQ(early.GetCalls().size(), 2u) << "told nothing again";

   early.Clear();
   late.Clear();
   worker.ReportInterfaces(true);
   worker.ReportInterfaces(false); // the later report wins
   Dispatch();
   EXPECT_EQ(early.GetCalls(), (Calls{"no interface"}));

   early.Clear();
   late.Clear();
   worker.ReportInterfaces(false);
   worker.ReportInterfaces(true);
   Dispatch();
   EXPECT_EQ(early.GetCalls(), (Calls{"interface"}));
   EXPECT_EQ(late.GetCalls(), (Calls{"interface"}));
   EXPECT_FALSE(_module.HasNoInterface());

   RecordingTarget after(&_module);
   worker.ReportInterfaces(true);
   Dispatch();
   EXPECT_EQ(after.GetCalls(), (Calls{"Studio:1"})) << "nothing about interfaces once one can carry";
   EXPECT_EQ(late.GetCalls().size(), 1u);
}

TEST_F(DiscoveryModuleTest, DetachingInsideACallback)
{
   RecordingTarget first(&_module), second(&_module), third(&_module);
   Dispatch();
   // The first detaches the third (never called in this dispatch) and itself (called no more).
   first._onUpdate = [&](const String&, const MessageRef&)
   {
      third.SetDiscoveryModule(nullptr);
      first.SetDiscoveryModule(nullptr);
   };
   Report("Studio", Result(1));
   Report("Booth", Result(1));
   Dispatch();
   EXPECT_EQ(first.GetCalls(), (Calls{"Studio:1"}));
   EXPECT_EQ(second.GetCalls(), (Calls{"Studio:1", "Booth:1"}));
   EXPECT_TRUE(third.GetCalls().empty());
   EXPECT_FALSE(_module.IsTargetRegistered(&first));
   EXPECT_EQ(first.GetDiscoveryModule(), nullptr);
}

TEST_F(DiscoveryModuleTest, MovingATargetAndStopping)
{
   SocketCallbackMechanism otherMechanism;
   CoreDiscoveryModule other(&otherMechanism);
   RecordingTarget t(&_module);
   Report("Studio", Result(1));
   Dispatch();

   t.SetDiscoveryModule(&_module); // the current one: nothing
   Dispatch();
   EXPECT_EQ(t.GetCalls(), (Calls{"Studio:1"}));

   t.SetDiscoveryModule(&other);
   EXPECT_FALSE(_module.IsTargetRegistered(&t));
   EXPECT_TRUE(other.IsTargetRegistered(&t));
   Report("Booth", Result(1));
   Dispatch();
   EXPECT_EQ(t.GetCalls(), (Calls{"Studio:1"})) << "no notice from the module it left";

   // Stop drops the pending changes and the known systems, and keeps the targets.
   _module.Stop();
   EXPECT_EQ(_module.GetSystemCache().GetNumItems(), 0u);
   Hashtable<String, SystemReports> pending;
   _module.GetImplementation()->SwapPendingUpdates(pending);
   EXPECT_EQ(pending.GetNumItems(), 0u);
}

TEST(DiscoveryModuleLifetimeTest, TargetsThatOutliveTheModuleAreDetached)
{
   SocketCallbackMechanism mechanism;
   RecordingTarget t;
   {
      CoreDiscoveryModule module(&mechanism);
      t.SetDiscoveryModule(&module);
      ASSERT_EQ(t.GetDiscoveryModule(), &module);
   }
   EXPECT_EQ(t.GetDiscoveryModule(), nullptr);
   // Attaching elsewhere and detaching must not touch the destroyed module.
   CoreDiscoveryModule next(&mechanism);
   t.SetDiscoveryModule(&next);
   EXPECT_TRUE(next.IsTargetRegistered(&t));
   t.SetDiscoveryModule(nullptr);
   EXPECT_FALSE(next.IsTargetRegistered(&t));
}

TEST(DiscoveryModuleLifetimeTest, WithoutAMechanismNothingIsDelivered)
{
   CoreDiscoveryModule module(nullptr);
   RecordingTarget t(&module);
   module.GetImplementation()->ReportSystemUpdate("Studio", Result(1));
   module.GetImplementation()->ReportSystemUpdate("Studio", Result(2));
   Hashtable<String, SystemReports> pending;
   module.GetImplementation()->SwapPendingUpdates(pending);
   ASSERT_EQ(pending.GetNumItems(), 1u);
   EXPECT_EQ(pending.Get("Studio")->GetNumReports(), 1u) << "a change coalesces into the found before it";
   EXPECT_EQ(NumModInfos(pending.Get("Studio")->GetLatest()), 2);
   EXPECT_TRUE(t.GetCalls().empty());
   t.SetDiscoveryModule(nullptr);
}

// A batch of many changes goes out over several callbacks, each for at most its slice and one call: every target has
// its turn in order and hears each change once; a target attached in the middle is told of the known systems in the
// order first seen (one the batch loses too, before it hears the loss), then of the whole batch; one detached in the
// middle hears no more; and the batch joins the known systems once every target has had its turn.
TEST_F(DiscoveryModuleTest, ALongBatchGoesOutInSlices)
{
   constexpr uint64 SLICE = 4000, COST = 1000;
   _module.SetDispatchSlice(DispatchSliceSetting{SLICE, &DiscoverySliceClock});
   RecordingTarget a(&_module), b(&_module), leaving(&_module);
   const auto costly = [](RecordingTarget& t)
   { t._onUpdate = [](const String&, const MessageRef&) { discoverySliceNow += COST; }; };
   costly(a);
   costly(b);
   costly(leaving);
   const auto callsOfAll = [&](const std::vector<const RecordingTarget*>& targets)
   {
      size_t n = 0;
      for (const RecordingTarget* t : targets) n += t->GetCalls().size();
      return n;
   };
   // Each callback: at most the slice and one call.
   const auto dispatchUntil = [&](const std::vector<const RecordingTarget*>& targets, size_t calls)
   {
      for (int callbacks = 0; callsOfAll(targets) < calls; callbacks++)
      {
         ASSERT_LT(callbacks, 100);
         const size_t before = callsOfAll(targets);
         Dispatch();
         EXPECT_LE(callsOfAll(targets) - before, SLICE / COST);
      }
   };
   for (const char* name : {"K0", "K1", "K2", "K3", "K4"}) Report(name, Result(1));
   dispatchUntil({&a, &b, &leaving}, 15);

   a.Clear();
   b.Clear();
   leaving.Clear();
   Calls batch;
   for (int i = 0; i < 40; i++)
   {
      const std::string name = "S" + std::to_string(i);
      Report(name.c_str(), Result(2));
      batch.push_back(name + ":2");
   }
   Report("K1", MessageRef());
   batch.push_back("K1:gone");

   Dispatch();
   EXPECT_EQ(a.GetCalls().size(), SLICE / COST);
   EXPECT_TRUE(b.GetCalls().empty());
   EXPECT_FALSE(_module.GetSystemCache().ContainsKey("S0")) << "not before every target has had its turn";
   leaving.SetDiscoveryModule(nullptr);
   RecordingTarget late(&_module);
   costly(late);
   dispatchUntil({&a, &b, &leaving, &late}, 3 * batch.size() + 5);
   Dispatch();

   EXPECT_EQ(a.GetCalls(), batch);
   EXPECT_EQ(b.GetCalls(), batch);
   EXPECT_TRUE(leaving.GetCalls().empty());
   Calls known{"K0:1", "K1:1", "K2:1", "K3:1", "K4:1"};
   known.insert(known.end(), batch.begin(), batch.end());
   EXPECT_EQ(late.GetCalls(), known);
   EXPECT_EQ(_module.GetSystemCache().GetNumItems(), 44u);
   EXPECT_FALSE(_module.GetSystemCache().ContainsKey("K1"));
}

// A target attached while no interface can carry discovery learns it after the known systems; when an interface comes
// up before its replay is through, it ends knowing that one can, not the state it was attached in.
TEST_F(DiscoveryModuleTest, ALateTargetsReplaySpanningCallbacksEndsOnTheLatestInterfaceState)
{
   constexpr uint64 SLICE = 4000, COST = 1000;
   _module.SetDispatchSlice(DispatchSliceSetting{SLICE, &DiscoverySliceClock});
   CoreDiscoveryImplementation& worker = *_module.GetImplementation();
   RecordingTarget early(&_module);
   for (int i = 0; i < 12; i++) Report(("K" + std::to_string(i)).c_str(), Result(1));
   worker.ReportInterfaces(false);
   for (int callbacks = 0; (early.GetCalls().size() < 13) && (callbacks < 100); callbacks++) Dispatch();
   ASSERT_EQ(early.GetCalls().back(), "no interface");

   RecordingTarget late(&_module);
   late._onUpdate = [](const String&, const MessageRef&) { discoverySliceNow += COST; };
   Dispatch(); // the first slice of its replay of the twelve
   ASSERT_LT(late.GetCalls().size(), 12u);
   worker.ReportInterfaces(true);
   for (int callbacks = 0; callbacks < 20; callbacks++) Dispatch();
   const Calls told = late.GetCalls();
   EXPECT_EQ(std::count(told.begin(), told.end(), "interface"), 1);
   EXPECT_EQ(std::count(told.begin(), told.end(), "no interface"), 0) << "told the stale state";
   EXPECT_EQ(told.size(), 13u);
   EXPECT_FALSE(_module.HasNoInterface());
}
