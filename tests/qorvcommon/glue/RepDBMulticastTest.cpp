// The replicated-database groups and port of a system, and the data I/O made for them, in a private network.
#include <gtest/gtest.h>

#include "DiscoveryNetworkSupport.h"
#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/glue/RepDBMulticast.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/util/SystemVocabulary.h"
#include "support/PrivateNetwork.h"

using namespace discovery_test;
using corvid_test::Checks;

namespace
{

// The group of "Studio" while feature 10389 is on: ff12:0:1:0 and the name's 64-bit hash plus 0x8C4738.
uint64 StudioLowBits()
{
   // The length 6 counts the letters of "Studio" without the terminating zero, so another name
   // here needs its own length.
   return CalculateHashCode64("Studio", 6, 0) + 0x8C4738;
}

} // namespace

// Asks for the groups three times, varying the per-system port, the port key and the name in turn,
// and compares the results with each other and with the interface list.
TEST(RepDBMulticastTest, GroupsAndPortsOfASystem)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // Set before anything is looked up, since each port expected below has TEST_PORT_DELTA
          // added to it.
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          // The order of this list matters as well as its length: the groups are expected in the
          // same interface order.
          const Queue<uint32> indices = qorvcommon::GetAppropriateMulticastInterfaceIndices(false);
          c.Expect(indices.GetNumItems() >= 2, "lo and the veth pair");

          // One entry is put in first, so the call must append: with two interfaces the queue ends
          // with three entries, and groups[i] belongs to indices[i - 1].
          Queue<IPAddressAndPort> groups;
          (void)groups.AddTail(IPAddressAndPort(localhostIP, 1)); // entries already there stay
          // The top byte of 0x02000000 is 2, which selects bank 2, while the 5 is the per-system
          // port.
          c.Expect(qorvcommon::GetRepDBMulticastAddressesForSystem(5, "Studio", 0x02000000, groups).IsOK(), "groups");
          c.Expect(groups.GetNumItems() == indices.GetNumItems() + 1, "one group per interface");
          for (uint32 i = 1; i < groups.GetNumItems(); i++)
          {
             const IPAddress& g = groups[i].GetIPAddress();
             c.Expect(g.GetHighBits() == 0xff12000000010000ULL,
                      "prefix and groups 2 to 4: " + std::string(g.ToString().Cstr()));
             c.Expect(g.GetLowBits() == StudioLowBits(), "the name's hash");
             c.Expect(g.GetInterfaceIndex() == indices[i - 1], "interface");
             // Each bank spans 100 ports, so bank 2 and per-system port 5 give 2 * 100 + 5 = 205
             // above the delta.
             c.Expect(groups[i].GetPort() == TEST_PORT_DELTA + 200 + 5, "port of UDP bank 2");
          }

          // With the feature on, the per-system port moves the port only; bits 0-7 of the key take bank 255.
          Queue<IPAddressAndPort> other;
          // Here the low byte of the key is 1 and the result is bank 255, so the port lies 255 *
          // 100 + 9 = 25509 above the delta.
          c.Expect(qorvcommon::GetRepDBMulticastAddressesForSystem(9, "Studio", 0x00000001, other).IsOK(), "other");
          c.Expect(other.GetNumItems() == indices.GetNumItems(), "same count");
          if (other.HasItems())
          {
             // The queue "other" started empty, so its entry 0 matches groups[1]; groups[0] is the
             // loopback entry put in by hand.
             c.Expect(other[0].GetIPAddress() == groups[1].GetIPAddress(), "same groups for another per-system port");
             c.Expect(other[0].GetPort() == TEST_PORT_DELTA + 25500 + 9, "bank 255");
          }
          Queue<IPAddressAndPort> hall;
          (void)qorvcommon::GetRepDBMulticastAddressesForSystem(5, "Hall", 0x02000000, hall);
          c.Expect(hall.HasItems() && (hall[0].GetIPAddress() != groups[1].GetIPAddress()),
                   "another system, other groups");
       });
}

// Builds one data I/O for a host-local system and one for a real system with the same name, key
// and port, compares where each sends, then passes a datagram from the real one to the host-local
// one.
TEST(RepDBMulticastTest, HostLocalSystemsSendToOneLoopbackGroupAndStayOnTheHost)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          // Uses the same port 5, name and key 0 as both data I/O calls below, so this list is the
          // reference for their destinations.
          Queue<IPAddressAndPort> groups;
          (void)qorvcommon::GetRepDBMulticastAddressesForSystem(5, "Studio", 0, groups);
          const Queue<uint32> loopbacks = qorvcommon::GetLoopbackInterfaceIndices();

          const ConstSocketRef virtualSocket = CreateUDPSocket();
          const Ref<UDPSocketDataIO> local = qorvcommon::CreateRepDBMulticastUDPDataIO(
              qorvcommon::SYSTEM_TYPE_VIRTUAL, "Studio", 0, "test", virtualSocket, 5, true, 0);
          c.Expect(local() != nullptr, "host-local data I/O");
          // The pointer is tested again after the expectation, so that a failure is recorded
          // without a null dereference following it.
          if (local())
          {
             const Queue<IPAddressAndPort>& dests = local()->GetPacketSendDestinations();
             c.Expect(dests.GetNumItems() == 1, "one destination");
             // The first group on a loopback interface, else the first group.
             IPAddressAndPort expected = groups.HeadWithDefault();
             // The search stops at the first match, so the order of the groups decides between
             // several loopback ones; without a match, expected keeps the head of the list.
             for (uint32 i = 0; i < groups.GetNumItems(); i++)
                if (loopbacks.Contains(groups[i].GetIPAddress().GetInterfaceIndex()))
                {
                   expected = groups[i];
                   break;
                }
             c.Expect(dests.HasItems() && (dests[0] == expected), "the loopback-scoped group, or the first");
             // A multicast datagram with hop limit 0 is not sent out of the host, which is what
             // keeps a host-local system's traffic there.
             c.Expect(GetSocketMulticastTimeToLive(virtualSocket) == 0, "hop limit 0");
          }

          const ConstSocketRef actualSocket = CreateUDPSocket();
          const Ref<UDPSocketDataIO> real = qorvcommon::CreateRepDBMulticastUDPDataIO(
              qorvcommon::SYSTEM_TYPE_ACTUAL, "Studio", 0, nullptr, actualSocket, 5, true, 0);
          c.Expect(real() != nullptr, "real-system data I/O");
          if (real())
          {
             c.Expect(real()->GetPacketSendDestinations().GetNumItems() == groups.GetNumItems(), "all groups");
             // Only a change to 0 is ruled out, so the check does not depend on the platform's
             // default.
             c.Expect(GetSocketMulticastTimeToLive(actualSocket) != 0, "hop limit left alone");
          }

          // Each end hears what the other sends to the groups.
          const uint8 hello[] = {'h', 'i'};
          if ((local()) && (real()))
          {
             // The expected return is 2, the size of one payload, however many groups it goes to.
             c.Expect(real()->Write(hello, sizeof(hello)) == sizeof(hello), "send");
             uint8 buf[16];
             IPAddressAndPort from;
             int32 n = 0;
             // Tries up to 100 times with 10 ms of sleep between, about one second in all, and
             // leaves as soon as a read yields bytes.
             for (int i = 0; (i < 100) && (n <= 0); i++)
             {
                n = local()->ReadFrom(buf, sizeof(buf), from);
                if (n <= 0) usleep(10000);
             }
             c.Expect(n == 2, "received on the joined groups");
          }

          c.Expect(qorvcommon::CreateRepDBMulticastUDPDataIO(1, "Studio", 0, nullptr, ConstSocketRef(), 5, true, 0)() ==
                       nullptr,
                   "no socket, no data I/O");
       });
}
