/*
 * Sends link-local IPv6 multicast from one interface of a private network to the other and checks
 * which interface each step uses. The receiver binds first, since its system-chosen port is the
 * target of each send, and joins the group on cv1 before anything is sent. The sender then names
 * its interface in two ways, through the destination address or through a socket option. Leaving
 * the group comes last, as it ends reception.
 */
#include <gtest/gtest.h>

#include <net/if.h>

#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SocketMultiplexer.h"
#include "support/PrivateNetwork.h"

using namespace corvid;
using corvid_test::Checks;

namespace
{

// One datagram within the time limit, or -1.
int32 ReceiveWithin(const ConstSocketRef& s, uint64 micros, char* buf, uint32 size, IPAddress& from)
{
   SocketMultiplexer m;
   m.RegisterForRead(s.GetFileDescriptor());
   // WaitForEvents() takes a point in time, not a duration, hence the sum. A result of 0 or less,
   // or a wake-up without this socket being ready, counts as nothing received.
   if ((m.WaitForEvents(GetRunTime64() + micros) <= 0) || !m.IsReadyForRead(s.GetFileDescriptor())) return -1;
   return ReceiveDataUDP(s, buf, size, false, &from);
}

} // namespace

TEST(MulticastTest, ScopedIPv6GroupIsSentAndReceived)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const uint32 idx0 = if_nametoindex("cv0"), idx1 = if_nametoindex("cv1");
          // The low 64 bits come first, then the high 64 bits.
          const IPAddress group(0xBEEF, 0xFF12000000000000ULL); // ff12::beef, link-local scope

          ConstSocketRef rx = CreateUDPSocket(), tx = CreateUDPSocket();
          uint16 port = 0;
          c.Expect(BindUDPSocket(rx, 0, &port, invalidIP, true).IsOK(), "bind");
          c.Expect(SetSocketBlockingEnabled(rx, false).IsOK(), "non-blocking");
          c.Expect(AddSocketToMulticastGroup(rx, group.WithInterfaceIndex(idx1)).IsOK(), "join on cv1");
          c.Expect(SetSocketMulticastTimeToLive(tx, 1).IsOK(), "hop limit");

          // Sent through cv0 (switching the socket's interface for this one datagram), it arrives on cv1.
          c.Expect(SendDataUDP(tx, "hello", 5, true, group.WithInterfaceIndex(idx0), port) == 5, "send");
          // Index 0 means that no interface is set, which was the state before the send.
          c.Expect(GetSocketMulticastSendInterfaceIndex(tx) == 0, "send interface restored");

          char buf[16];
          IPAddress from;
          c.Expect(ReceiveWithin(rx, 20000000, buf, sizeof(buf), from) == 5, "receive");
          c.Expect(memcmp(buf, "hello", 5) == 0, "payload");
          // The scope is that of the receiving side: cv1's index, although the datagram left
          // through cv0.
          c.Expect(from.IsSelfAssigned() && (from.GetInterfaceIndex() == idx1),
                   "sender's link-local address and scope");

          // A socket that is set to the interface keeps it.
          c.Expect(SetSocketMulticastSendInterfaceIndex(tx, idx0).IsOK(), "set interface");
          // The group carries no index here, so the socket's own setting has to pick cv0.
          c.Expect(SendDataUDP(tx, "again", 5, true, group, port) == 5, "send on the socket's interface");
          c.Expect(ReceiveWithin(rx, 20000000, buf, sizeof(buf), from) == 5, "receive again");
          c.Expect(GetSocketMulticastSendInterfaceIndex(tx) == idx0, "interface kept");

          // After leaving the group nothing arrives.
          c.Expect(RemoveSocketFromMulticastGroup(rx, group.WithInterfaceIndex(idx1)).IsOK(), "leave");
          c.Expect(SendDataUDP(tx, "gone", 4, true, group.WithInterfaceIndex(idx0), port) == 4, "send after leave");
          // Success here means sitting out the whole wait, so it is 0.2 seconds instead of the 20
          // seconds allowed for datagrams that should arrive.
          c.Expect(ReceiveWithin(rx, 200000, buf, sizeof(buf), from) == -1, "nothing after leaving");
       });
}
