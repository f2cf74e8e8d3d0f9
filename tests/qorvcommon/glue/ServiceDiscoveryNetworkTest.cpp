// The name search in a private network: stray datagrams and replies to other queries never choose where the link
// connects, and a reply with our tag but no "portkey" connects to bank 0.
#include <gtest/gtest.h>
#include <poll.h>

#include "DiscoveryNetworkSupport.h"
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/PrivateNetwork.h"

using namespace discovery_test;
using corvid_test::Checks;
using qorvcommon::ServiceDiscoveryDataIO;

namespace
{

// True when a TCP connection reaches the listener within the timeout. The accepted socket is held
// only by a temporary, so it is released before the function returns.
bool Accepts(const ConstSocketRef& listener, int timeoutMs)
{
   pollfd p = {listener.GetFileDescriptor(), POLLIN, 0};
   return (poll(&p, 1, timeoutMs) > 0) && (Accept(listener)() != nullptr);
}

/** Answers every query that reaches the listener with what make() returns for it. */
void Answer(GroupListener& listener, int ms, const std::function<std::vector<uint8>(const Message&)>& make)
{
   // ReceiveFor runs once, before the first pass of the loop, so replies go out only after the
   // listening time and a query arriving later gets none.
   for (const ReceivedDatagram& d : listener.ReceiveFor(ms))
   {
      Message query;
      if (query.Unflatten(d.bytes.data(), static_cast<uint32>(d.bytes.size())).IsError()) continue;
      // The reply goes to the datagram's source address and port, which is the socket that asked.
      const std::vector<uint8> reply = make(query);
      (void)SendDataUDP(listener.GetSocket(), reply.data(), static_cast<uint32>(reply.size()), false,
                        d.source.GetIPAddress(), d.source.GetPort());
   }
}

} // namespace

// Runs two searches one after the other: the first hears only noise and must end without
// connecting, the second hears one properly tagged reply and must connect.
TEST(ServiceDiscoveryNetworkTest, OnlyATaggedReplyChoosesTheDestination)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          GroupListener listener(DiscoveryGroupOn("cv1"), TEST_DISCOVERY_PORT);
          // Listens on the discovery port, so a link that wrongly connected back to the sender of
          // a stray datagram would show up here.
          const ConstSocketRef strayTarget = CreateAcceptingSocket(TEST_DISCOVERY_PORT);
          // Bank 0 adds nothing to the base port, so the link is expected at 38002 plus the delta.
          const ConstSocketRef linkPort = CreateAcceptingSocket(38002 + TEST_PORT_DELTA);
          if (!listener.IsOK() || (strayTarget() == nullptr) || (linkPort() == nullptr))
             return c.Expect(false, "set-up");

          {
             // The block's scope ends the first search before the second one starts, so their
             // queries do not mix at the listener.
             DataIORef io(new ServiceDiscoveryDataIO("Studio", 38002, MessageRef(), nullptr));
             Answer(listener, 1500,
                    [&](const Message& q)
                    {
                       c.Expect(q.what == 0x21506339, "the query is a '!Pc9'");
                       // Static so that the count carries over between calls: the first query gets
                       // raw text, the second a well-formed reply with a wrong tag, and so on in
                       // turn.
                       static int n = 0;
                       if ((n++ % 2) == 0) return std::vector<uint8>{'n', 'o', 't', ' ', 'f', 'l', 'a', 't'};
                       // The same code as the accepted reply further down, so the tag alone makes
                       // this one wrong.
                       Message wrong(0x21507235);
                       int64 theirs = 0;
                       (void)q.FindInt64("tag", theirs);
                       (void)wrong.AddInt64("tag", theirs + 1); // the reply to someone else's query
                       return FlatBytes(wrong);
                    });
             // A connection made while the queries were being answered would still be waiting in
             // the listener's queue, so it is caught too.
             c.Expect(!Accepts(strayTarget, 1500), "no connect to the sender of stray datagrams");
             uint8 buf[16];
             c.Expect(io()->Read(buf, sizeof(buf)) == -1, "the search ends without a destination");
          }

          {
             // The raw pointer gives access to the search's own methods, while io owns the object;
             // sd is valid only within this block.
             ServiceDiscoveryDataIO* sd = new ServiceDiscoveryDataIO("Studio", 38002, MessageRef(), nullptr);
             DataIORef io(sd);
             const int64 tag = sd->GetTag();
             Answer(listener, 600,
                    [&](const Message&)
                    {
                       Message good(0x21507235);
                       (void)good.AddInt64("tag", tag);
                       return FlatBytes(good);
                    });
             c.Expect(Accepts(linkPort, 3000), "connects to bank 0 of the replying address");
             // The listener can see the connection before the searching side has noted its own
             // success, so this waits up to 300 * 10 ms, about 3 seconds, before its results are
             // read.
             for (int i = 0; (i < 300) && sd->IsSearching(); i++) usleep(10000);
             c.Expect(sd->GetConnectDestination().GetPort() == 38002 + TEST_PORT_DELTA, "destination port");
             const MessageRef reply = sd->GetConnectedReplyMessage();
             // The null test comes first and short-circuits, so GetInfo is not called without a
             // reply.
             c.Expect((reply() != nullptr) && (reply()->GetInfo("portkey", nullptr).IsError()), "the reply acted on");
          }
       });
}
