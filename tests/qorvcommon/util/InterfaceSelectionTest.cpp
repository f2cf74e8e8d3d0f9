/*
 * Checks which network interfaces are chosen for multicast and which discovery addresses follow
 * from that choice, using real links in a private network. Each case looks up interface indices
 * there, changes a link, a pattern list or a switch, and compares the whole selection with the
 * expected indices. Effects of patterns and switches are read back directly, while link changes
 * are polled because they settle later. When nothing is selected, the discovery list falls back to
 * one node-local group.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <string>
#include <vector>

#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "support/PrivateNetwork.h"

using namespace corvid;
using namespace qorvcommon;
using corvid_test::Checks;
using corvid_test::RunCommand;

// Each case runs in a private network holding "lo" and the veth pair "cv0"/"cv1"; what a case changes (patterns,
// switches, links) stays inside its own namespace process.
namespace
{

std::vector<uint32> ToVector(const Queue<uint32>& q)
{
   std::vector<uint32> v;
   for (uint32 i = 0; i < q.GetNumItems(); i++) v.push_back(q[i]);
   return v;
}

std::vector<uint32> Sorted(std::vector<uint32> v)
{
   std::sort(v.begin(), v.end());
   return v;
}

// Asks for the selection afresh on each call, so it reflects the patterns, switches and links of
// that moment. The order is kept, so comparing it with a sorted vector also checks that the
// indices ascend.
std::vector<uint32> Selected()
{
   return ToVector(GetAppropriateMulticastInterfaceIndices(true));
}

// The two groups differ only in their first 16 bits: ff12 marks a transient multicast address of
// link-local scope, ff11 one of node-local scope. Neither constant carries an interface index; the
// cases add one where it is expected.
const IPAddress _linkLocalGroup = Inet_AtoN("ff12::bead:cede:deed:feed");
const IPAddress _nodeLocalGroup = Inet_AtoN("ff11::bead:cede:deed:feed");

/** The discovery list holds exactly the node-local group without an interface, with the given port. */
bool IsFallbackOnly(uint16 port)
{
   // Starts from an empty queue, as the discovery call appends to what it is given. An error
   // counts as "not the fall-back", and the size is checked before the first entry is read.
   Queue<IPAddressAndPort> out;
   if (GetDiscoveryMulticastAddresses(out).IsError() || (out.GetNumItems() != 1)) return false;
   return (out[0].GetIPAddress() == _nodeLocalGroup) && (out[0].GetPort() == port);
}

/** Polls the selection until it equals what is expected (link changes take a moment to settle, longer on a busy
 *  machine). */
bool SelectionBecomes(const std::vector<uint32>& expected)
{
   // At most 400 waits of 50 ms, so a failing expectation takes about 20 seconds. The check comes
   // before the wait, so a selection that already fits returns at once.
   for (int i = 0; i < 400; i++)
   {
      if (Selected() == expected) return true;
      usleep(50000);
   }
   return false;
}

} // namespace

TEST(InterfaceSelectionTest, DiscoveryGroupsOnEveryMulticastInterface)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // The indices belong to the private network, so they are looked up inside the case and
          // not once for the whole test program.
          const uint32 cv0 = if_nametoindex("cv0"), cv1 = if_nametoindex("cv1"), lo = if_nametoindex("lo");
          // Which end of the veth pair has the lower index is not assumed, hence the sorting.
          const std::vector<uint32> both = Sorted({cv0, cv1});
          c.Expect(Selected() == both, "both veth ends, ascending; lo (no multicast) left out");
          c.Expect(ToVector(GetLoopbackInterfaceIndices()) == std::vector<uint32>{lo}, "loopback indices");

          // A second address on one interface still gives its index once.
          c.Expect(RunCommand("ip -6 addr add fd00::1/64 dev cv0 nodad"), "second address");
          c.Expect(Selected() == both, "one index per interface");

          Queue<IPAddressAndPort> out;
          const IPAddressAndPort earlier(Inet_AtoN("::1"), 9);
          c.Expect(out.AddTail(earlier).IsOK(), "prefill");
          c.Expect(GetDiscoveryMulticastAddresses(out).IsOK(), "discovery list");
          c.Expect(out.GetNumItems() == 3, "appended after what was there");
          // The count is tested again so that the indexing below stays within the three entries
          // when the check above has failed.
          if (out.GetNumItems() == 3)
          {
             c.Expect(out[0] == earlier, "earlier entry kept");
             // The discovery entries follow the ascending order of the selection: out[1] belongs
             // to both[0] and out[2] to both[1], behind the earlier entry in out[0].
             for (uint32 i = 0; i < 2; i++)
                c.Expect(out[i + 1] == IPAddressAndPort(_linkLocalGroup.WithInterfaceIndex(both[i]), 36000),
                         "ff12 group on each interface, port 36000");
          }
       });
}

TEST(InterfaceSelectionTest, PortDeltaShiftsTheDiscoveryPort)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          struct Case
          {
             int16 delta;
             uint16 port;
          };
          // The port is 36000 plus the delta in 16 bits: -100 gives 35900, and 30000 gives 66000,
          // which wraps to 66000 - 65536 = 464.
          for (const Case k : {Case{-100, 35900}, Case{0, 36000}, Case{30000, 464}})
          {
             SetCorePortDelta(k.delta);
             Queue<IPAddressAndPort> out;
             c.Expect(GetDiscoveryMulticastAddresses(out).IsOK() && (out.GetNumItems() == 2),
                      "two groups with delta " + std::to_string(k.delta));
             for (uint32 i = 0; i < out.GetNumItems(); i++)
                c.Expect(out[i].GetPort() == k.port, "port with delta " + std::to_string(k.delta));
          }
       });
}

TEST(InterfaceSelectionTest, PatternListsExcludeAndInclude)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const uint32 cv0 = if_nametoindex("cv0"), cv1 = if_nametoindex("cv1");
          // These are references to the library's own lists, so each change below takes effect in
          // the next call of Selected().
          Queue<StringMatcher>& exclude = GetExcludeInterfacePatterns();
          Queue<StringMatcher>& include = GetIncludeInterfacePatterns();

          (void)exclude.AddTail(StringMatcher("cv0"));
          c.Expect(Selected() == std::vector<uint32>{cv1}, "excluded by name");

          (void)include.AddTail(StringMatcher("cv*"));
          (void)exclude.AddTail(StringMatcher("*1"));
          // The exclude list now holds "cv0" and "*1", which between them match both ends of the
          // pair.
          c.Expect(Selected().empty(), "both excluded although included");
          // Only the exclude list is emptied. "cv*" stays in the include list, so cv0 passes while
          // cv1 is taken by both lists and left out.
          exclude.Clear();
          (void)exclude.AddTail(StringMatcher("*1"));
          c.Expect(Selected() == std::vector<uint32>{cv0}, "exclusion wins over inclusion");

          // Both lists must be empty here, so that the empty selection below can only come from
          // the include list matching neither the veth ends nor lo.
          exclude.Clear();
          include.Clear();
          (void)include.AddTail(StringMatcher("eth*"));
          c.Expect(Selected().empty(), "nothing matches the include list, loopback fall-back included");
          c.Expect(IsFallbackOnly(36000), "node-local group without interface");
       });
}

TEST(InterfaceSelectionTest, InterfacesThatCannotSendAreLeftOut)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // An interface keeps its index when it goes down or changes its flags, so the values
          // read here stay valid for the whole case.
          const uint32 cv0 = if_nametoindex("cv0"), cv1 = if_nametoindex("cv1");

          c.Expect(RunCommand("ip link set cv1 multicast off"), "multicast off");
          c.Expect(SelectionBecomes({cv0}), "an interface without multicast is left out");
          c.Expect(RunCommand("ip link set cv1 multicast on"), "multicast on");
          c.Expect(SelectionBecomes(Sorted({cv0, cv1})), "and comes back");

          // cv0 down: cv1 loses its link (not running) and cv0 is not listed at all.
          c.Expect(RunCommand("ip link set cv0 down"), "cv0 down");
          c.Expect(SelectionBecomes({}), "no interface with a link");
          c.Expect(IsFallbackOnly(36000), "fall-back group");
       });
}

TEST(InterfaceSelectionTest, NamesBeginningWithLlw0AreAlwaysLeftOut)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // Renaming keeps the index too: cv1 goes on standing for the same interface while it is
          // called llw0x and later llw.
          const uint32 cv0 = if_nametoindex("cv0"), cv1 = if_nametoindex("cv1");
          (void)GetIncludeInterfacePatterns().AddTail(StringMatcher("*"));

          // The link is taken down first because many Linux kernels refuse to rename an interface
          // that is up. While it is down, cv0 has no link either, so the result is polled.
          c.Expect(RunCommand("ip link set cv1 down && ip link set cv1 name llw0x && ip link set llw0x up"),
                   "rename to llw0x");
          c.Expect(SelectionBecomes({cv0}), "llw0x left out even though the include list takes it");

          c.Expect(RunCommand("ip link set llw0x down && ip link set llw0x name llw && ip link set llw up"),
                   "rename to llw");
          c.Expect(SelectionBecomes(Sorted({cv0, cv1})), "a three-letter llw is not");
       });
}

TEST(InterfaceSelectionTest, ForcedNodeLocalTakesLoopbackOnly)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetForceAllMulticastToLocalNodeOnly(true);
          // Forcing node-local scope narrows the selection to loopback interfaces, and lo fails
          // the multicast condition, so nothing is left.
          c.Expect(Selected().empty(), "veth interfaces are not loopback; lo cannot send multicast");
          c.Expect(IsFallbackOnly(36000), "node-local fall-back group");

          Queue<IPAddress> groups;
          Queue<uint32> indices;
          (void)indices.AddTail(if_nametoindex("cv0"));
          // Indices handed in directly are not filtered by the switch: cv0 is accepted although it
          // is not a loopback interface, and only the prefix of its group changes to ff11.
          c.Expect(MakeIPv6MulticastAddresses(GetDiscoveryMulticastBaseAddress(), indices, groups).IsOK() &&
                       (groups.GetNumItems() == 1) &&
                       (groups[0] == _nodeLocalGroup.WithInterfaceIndex(if_nametoindex("cv0"))),
                   "groups are node-local");
          SetForceAllMulticastToLocalNodeOnly(false);
       });
}
