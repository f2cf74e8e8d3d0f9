// The alias resolver against the simulated system's automation tree in a private network: aliases stored in the
// tree reach the resolver through a real connection and expand the '$' words of text commands.
#include <gtest/gtest.h>

#include "../glue/ConnectionTestSupport.h"
#include "TextCommandTestSupport.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace corvid;
using namespace qorvcommon;
using connection_test::PumpUntil;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using textcmd_test::CountingTarget;

namespace
{

constexpr int16 DELTA = 181;

// Gives the archive form in which an alias is uploaded to a tree node, or an empty reference when
// no message can be had or the archive fails.
MessageRef UploadedAlias(const char* name, std::initializer_list<const char*> values)
{
   CoreAlias a;
   a.SetName(name);
   for (const char* v : values) (void)a.GetValues().AddTail(v);
   // The enabled bit is among these six. With it cleared, the resolver would file the alias under
   // its disabled ones and GetAliases() would not hold it.
   a.SetPermissionWord(0x3F);
   MessageRef msg = GetMessageFromPool();
   if ((msg() == nullptr) || (a.SaveToArchive(*msg()).IsError())) return MessageRef();
   return msg;
}

} // namespace

TEST(AliasResolverSystemTest, AliasesOfTheSystemsTreeExpandTextCommands)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // Set before the system and the connection module are made, and with the same delta as
          // the system's configuration, so that both sides agree on it.
          SetCorePortDelta(DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Aliases", DELTA, 0x00030000, 0, 78))
                  .IsError())
             return c.Expect(false, "simulated system starts");

          SocketCallbackMechanism mechanism;
          // 196608 is 0x00030000 in decimal, the value given to the system's configuration above.
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          CountingTarget target;
          // Declared after the module and the target, so it is destroyed before them: it holds
          // pointers to both.
          AliasResolver resolver(module.GetAutomationGateway(), &target);
          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return module.GetAutomationGateway()->IsConnected(); }, 10000),
                   "connected");
          c.Expect(resolver.Start().IsOK(), "the resolver subscribes");
          c.Expect(PumpUntil(
                       mechanism, [&] { return resolver.IsStartupPongReceived(); }, 20000),
                   "the startup ping is answered");

          // Another client of the system stores two aliases and one outside the ipaliases node.
          IAutomationUpdateGateway* gw = module.GetAutomationGateway();
          // Node ids are appended straight to this path, so it has to end with a slash.
          const String base = resolver.GetSubscriptionPath();
          c.Expect(gw->UploadAutomationNodeValue(base + "11", UploadedAlias("players", {"1", "2"}), nullptr,
                                                 AutomationUploadFlags(), nullptr, nullptr)
                       .IsOK(),
                   "upload one alias");
          // "players" is itself an alias and "7" is not, so resolving "cues" takes a second step
          // for the first value and keeps the other as it stands.
          c.Expect(gw->UploadAutomationNodeValue(base + "12", UploadedAlias("cues", {"players", "7"}), nullptr,
                                                 AutomationUploadFlags(), nullptr, nullptr)
                       .IsOK(),
                   "upload another");
          c.Expect(gw->UploadAutomationNodeValue("default/msetup/venues/1/ipaliases/13", UploadedAlias("x", {"y"}),
                                                 nullptr, AutomationUploadFlags(), nullptr, nullptr)
                       .IsOK(),
                   "upload one elsewhere");
          // An accepted upload is not yet an alias here: the table fills as the subscribed nodes
          // come back while the mechanism is pumped.
          c.Expect(PumpUntil(
                       mechanism, [&] { return resolver.GetAliases().GetNumItems() == 2; }, 10000),
                   "both aliases arrive");
          // No exact count, because the target is told once per batch and the two aliases may come
          // in one batch or in two.
          c.Expect(target.count > 0, "the target is told");

          Hashtable<String, Void> results;
          // "c*" matches only "cues", which gives "players" and "7"; "players" gives "1" and "2",
          // hence three results.
          c.Expect(resolver.ResolveAddressesFromString("c*", results).IsOK() && (results.GetNumItems() == 3),
                   "the cues alias resolves through the players alias");
          const std::string packet =
              textcmd_test::DescribePacket(GenerateOSCPacketForTextCommand("go $players", &resolver, nullptr));
          // The command's numbers count from 1 and the packet's from 0, so values 1 and 2 go out
          // as 0 and 1.
          c.Expect(packet == "#bundle(1) { /go ,i 0 | /go ,i 1 }", "each player gets its command: " + packet);
       });
}
