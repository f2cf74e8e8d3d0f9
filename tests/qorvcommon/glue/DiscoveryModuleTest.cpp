// The owner side of discovery: what targets receive at each dispatch, the cache of known systems, sleep and
// wake, and attaching and detaching, with the worker side's reports fed in directly.
#include <gtest/gtest.h>

#include "DiscoveryTestSupport.h"
#include "corvid/system/SocketCallbackMechanism.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

using namespace discovery_test;
using Calls = std::vector<std::string>;

namespace
{

MessageRef Result(int numUnits, int32 extra = 0)
{
   MessageRef r = GetMessageFromPool();
   for (int i = 0; i < numUnits; i++) (void)r()->AddMessage("modinfo", MakeReply(100 + i, "x", extra));
   return r;
}

class DiscoveryModuleTest : public ::testing::Test
{
protected:
   DiscoveryModuleTest() : _module(&_mechanism) {}

   void Report(const char* name, const MessageRef& result)
   {
      _module.GetImplementation()->ReportSystemUpdate(name, result);
   }
   void Dispatch() { _mechanism.DispatchCallbacks(); }

   SocketCallbackMechanism _mechanism;
   CoreDiscoveryModule _module;
};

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

TEST_F(DiscoveryModuleTest, ChangesBetweenDispatchesCollapseToTheLatest)
{
   RecordingTarget t(&_module);
   Report("Studio", Result(1));
   Report("Booth", Result(1));
   Report("Studio", Result(2));
   Report("Booth", MessageRef()); // found and lost before the owner saw it
   Dispatch();
   EXPECT_EQ(t.GetCalls(), (Calls{"Studio:2", "Booth:gone"}));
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
   // The first detaches the third (never called in this dispatch) and itself (its own turn runs to its end).
   first._onUpdate = [&](const String&, const MessageRef&)
   {
      third.SetDiscoveryModule(nullptr);
      first.SetDiscoveryModule(nullptr);
   };
   Report("Studio", Result(1));
   Report("Booth", Result(1));
   Dispatch();
   EXPECT_EQ(first.GetCalls(), (Calls{"Studio:1", "Booth:1"}));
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
   Hashtable<String, MessageRef> pending;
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
   Hashtable<String, MessageRef> pending;
   module.GetImplementation()->SwapPendingUpdates(pending);
   EXPECT_EQ(pending.GetNumItems(), 1u) << "one pending change per name";
   EXPECT_TRUE(t.GetCalls().empty());
   t.SetDiscoveryModule(nullptr);
}
