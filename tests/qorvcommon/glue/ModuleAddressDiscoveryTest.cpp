// The blocking module query against the simulated system in a private network, and what a reply must carry to
// be accepted.
#include <gtest/gtest.h>

#include "DiscoveryNetworkSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/ModuleAddressDiscovery.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace discovery_test;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using qorvcommon::IPAddressAndPortKey;

// Calls the matching rule directly on hand-built messages, so no network or running system is
// needed. A reply passes only if the system pattern, the module pattern and the type all accept
// it; most failing rows break just one of the three.
TEST(ModuleAddressDiscoveryTest, RepliesMatchByPatternsAndType)
{
   Message full;
   (void)full.AddString("systemname", "Studio Rig");
   (void)full.AddString("mlname", "Engine-2");
   (void)full.AddInt32("mltype", 7);
   // Carries none of the three fields. The rows using it show that a missing name still passes the
   // pattern "*", while a missing type fails as soon as a particular type is wanted.
   const Message bare;

   const struct
   {
      const char* name;
      const Message* reply;
      const char* systemPattern;
      const char* modulePattern;
      // 0 accepts every type, even a missing one; another value must equal the reply's "mltype",
      // so 7 passes against the full reply and 8 does not.
      uint32 type;
      bool matches;
   } cases[] = {
       {"patterns and type", &full, "Studio*", "*-2", 7, true},
       {"any type", &full, "*", "*", 0, true},
       {"other type", &full, "*", "*", 8, false},
       {"other module", &full, "*", "*-1", 0, false},
       {"other system", &full, "Hall", "*", 0, false},
       {"no fields, any", &bare, "*", "*", 0, true},
       {"no fields, a type wanted", &bare, "*", "*", 7, false},
   };
   for (const auto& tc : cases)
   {
      const StringMatcher systemMatcher(tc.systemPattern), moduleMatcher(tc.modulePattern);
      EXPECT_EQ(qorvcommon::ModuleReplyMatches(*tc.reply, systemMatcher, moduleMatcher, tc.type), tc.matches)
          << tc.name;
   }
}

TEST(ModuleAddressDiscoveryTest, FindsTheSimulatedModuleAndItsPortKey)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // The querying side and the simulated system must use the same port delta to meet, so it
          // is set here and again in the configuration.
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          simsystem::SimSystemConfig config;
          config.systemName = "Studio";
          config.portDelta = TEST_PORT_DELTA;
          config.portKey = 0x02010000;
          // The name in a reply has a suffix: with the two serial numbers below, the query for
          // "*-2" expects "Engine-2", not this bare name.
          config.moduleName = "Engine";
          config.moduleType = 7;
          config.interfaceIndex = if_nametoindex("cv0");
          config.meterStreams = 0;
          (void)config.serialNumbers.AddTail(1001);
          (void)config.serialNumbers.AddTail(1002);
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "sim start");

          MessageRef reply;
          // The answers end the calls long before their (long) time-outs; the bounds are generous for a busy machine.
          const uint64 start = GetRunTime64();
          // The pattern "*-2" singles out one of the system's modules. The time-out is in the unit
          // of GetRunTime64(), so the bound checked next is a third of it.
          const IPAddressAndPortKey found = qorvcommon::DiscoverModuleIPAddress("Stu*", "*-2", 7, 60000000, &reply);
          c.Expect(GetRunTime64() - start < 20000000, "answered long before the time-out");
          c.Expect(found.GetIPAddress().IsValid(), "an address");
          c.Expect(found.GetPortKey() == 0x02010000, "port key");
          String module;
          // The null test comes first because the reply stays null when nothing matched, and
          // reading a field through it would then crash the test.
          c.Expect((reply() != nullptr) && reply()->FindString("mlname", module).IsOK() && (module == "Engine-2"),
                   "the reply of the module asked for");

          // The address is the system's: a link client reaches its control-point port there.
          const ConstSocketRef link =
              Connect(found.GetIPAddress(), sim.GetSystem()->GetLinkPort(simsystem::LinkKind::ControlPoints), nullptr,
                      nullptr, true, 2000000);
          c.Expect(link() != nullptr, "the system answers at the address found");

          // The system answers every socket of the query, from an address scoped to each interface: the call
          // stops as soon as the maximum of distinct addresses has answered.
          const uint64 t2 = GetRunTime64();
          const auto two = qorvcommon::DiscoverModuleIPAddresses("Studio", "", 0, 2, 60000000);
          c.Expect(two.GetNumItems() == 2, "stops at the maximum: " + std::to_string(two.GetNumItems()));
          c.Expect(GetRunTime64() - t2 < 20000000, "long before the time-out");
          // Both entries are addresses of the one simulated system, so each must carry the port
          // key configured above.
          for (auto it = two.GetIterator(); it.HasCurrent(); it++)
             c.Expect(it.CurrentKey().GetPortKey() == 0x02010000, "port key of every entry");

          // Starts null and must still be null afterwards: a query without a match leaves the
          // caller's reference alone.
          MessageRef untouched;
          const uint64 t0 = GetRunTime64();
          const IPAddressAndPortKey none = qorvcommon::DiscoverModuleIPAddress("Hall", "", 0, 400000, &untouched);
          const uint64 waited = GetRunTime64() - t0;
          c.Expect((!none.GetIPAddress().IsValid()) && (none.GetPortKey() == 0) && (untouched() == nullptr),
                   "nothing for another system");
          // A system that doesn't match can't end the call early, so the whole time-out is spent;
          // that is why it is short here.
          c.Expect(waited >= 400000, "waits out the time-out");

          const uint64 t1 = GetRunTime64();
          // The simulated system is still running, yet with no time to wait the result is an
          // invalid address.
          c.Expect(!qorvcommon::DiscoverModuleIPAddress("", "", 0, 0).GetIPAddress().IsValid(), "time-out 0");
          c.Expect(GetRunTime64() - t1 < 5000000, "time-out 0 returns at once"); // generous; a wait would hang
       });
}
