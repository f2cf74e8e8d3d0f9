// The simulated system's datagram answers: discovery pings, by-name, module and peer queries, and the
// ping-checker port, each seen by a plain client on the other end of a veth pair.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "simsystem/DiscoveryResponderSession.h"
#include "simsystem/PingResponderSession.h"
#include "support/EventLoopHarness.h"

using namespace simsystem_test;
using corvid_test::Checks;
using corvid_test::DatagramClient;
using corvid_test::SimSystemFixture;

// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
static ::testing::Environment* const setupEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvid_test::SetupEnvironment);

namespace
{

// Carries no name to filter by, so both units of the test system answer it.
MessageRef DiscoveryPing()
{
   MessageRef m = GetMessageFromPool(DISCOVERY_PING);
   (void)m()->AddInt32("dtype", 1);
   return m;
}

// Shares its message code with the plain ping; the fields alone make it a by-name query. The tag
// comes back in the reply, which lets a client match the two.
MessageRef NameQuery(int64 tag, const char* name)
{
   MessageRef m = GetMessageFromPool(DISCOVERY_PING);
   (void)m()->AddInt64("tag", tag);
   (void)m()->AddString("systemname", name);
   return m;
}

// A type of 0 or a null name leaves that field out of the query altogether, so that criterion is
// absent rather than empty. Names may be patterns, such as "Studio*".
MessageRef ModuleQuery(const char* system, const char* module, int32 type)
{
   MessageRef m = GetMessageFromPool(DISCOVERY_PING);
   if (type != 0) (void)m()->AddInt32("mltype", type);
   if (system) (void)m()->AddString("systemname", system);
   if (module) (void)m()->AddString("mlname", module);
   return m;
}

// Joins the serial numbers in order of arrival, each followed by a space. They travel as int32, so
// 2147483650 arrives as -2147483646 and the cast to uint32 restores it. A reply without the field
// adds nothing, which is why the by-name and peer cases expect an empty string although one reply
// is due.
std::string SerialsOf(const std::vector<MessageRef>& replies)
{
   std::string s;
   for (const MessageRef& r : replies)
   {
      int32 sn = 0;
      if (r()->FindInt32("sernum", sn).IsOK()) s += std::to_string(static_cast<uint32>(sn)) + " ";
   }
   return s;
}

} // namespace

// Runs a table of queries against one running system, then looks into the fields of the replies,
// and last sends bytes that are no message.
TEST(SimSystemDiscoveryTest, AnswersEachQueryToThePortItCameFrom)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          const IPAddress group = GroupOnClientSide(qorvcommon::GetDiscoveryMulticastBaseAddress());
          const uint16 port = ComputeDiscoveryPort(config);
          // Pins the computed port to a number, so a change in the computation shows here and not
          // merely as queries without answers.
          c.Expect(port == 36211, "discovery port moved by the delta");

          const struct
          {
             const char* name;
             MessageRef query;
             uint32 replyWhat;
             std::string serials; // of the replies, in order
             size_t numReplies;
          } cases[] = {
              {"discovery ping", DiscoveryPing(), DISCOVERY_REPLY, "4001 2147483650 ", 2},
              {"by-name query", NameQuery(0x1234567890LL, "Studio Rig"), DISCOVERY_REPLY, "", 1},
              {"by-name query of another system", NameQuery(5, "Other Rig"), 0, "", 0},
              {"module query by pattern", ModuleQuery("Studio*", "*-2", 0), DISCOVERY_REPLY, "2147483650 ", 1},
              {"module query of another type", ModuleQuery(nullptr, nullptr, 8), 0, "", 0},
              {"module query of another system", ModuleQuery("Other*", nullptr, 7), 0, "", 0},
              {"peer query", GetMessageFromPool(REPDB_QUERY), REPDB_REPLY, "", 1},
          };
          // For a case with no replies due, only the count is tested in effect: the loop over the
          // replies is empty and the serials of none are the empty string.
          for (const auto& tc : cases)
          {
             // A new client, and so a new socket, for each case: a late reply to one query cannot
             // be counted for the next.
             DatagramClient client;
             c.Expect(client.SendMessageTo(*tc.query(), group, port), std::string(tc.name) + ": send");
             // Due replies get a generous wait that ends when they came; a query without one, a short window.
             const std::vector<MessageRef> replies =
                 tc.numReplies ? client.ReceiveMessages(10000, tc.numReplies) : client.ReceiveMessages(250);
             c.Expect(replies.size() == tc.numReplies,
                      std::string(tc.name) + ": number of replies " + std::to_string(replies.size()));
             // The wrong count has just been recorded as a failure; the remaining checks of this
             // case would only repeat it, so the next case goes on.
             if (replies.size() != tc.numReplies) continue;
             for (const MessageRef& r : replies) c.Expect(r()->what == tc.replyWhat, std::string(tc.name) + ": what");
             c.Expect(SerialsOf(replies) == tc.serials, std::string(tc.name) + ": serials " + SerialsOf(replies));
          }

          // The fields that the clients read.
          DatagramClient client;
          (void)client.SendMessageTo(*DiscoveryPing()(), group, port);
          // From here one client serves several queries, so the replies to each are collected
          // before the next is sent. Otherwise a discovery reply could be taken for the answer to
          // the name query.
          std::vector<MessageRef> r = client.ReceiveMessages(10000, 2);
          c.Expect(r.size() == 2, "two units");
          if (r.size() == 2)
          {
             String name, module;
             int32 portKey = 0;
             c.Expect(r[0]()->FindString("systemname", name).IsOK() && (name == "Studio Rig"), "systemname");
             // The second reply belongs to the second unit, as the replies come in the order of
             // the serials checked above.
             c.Expect(r[1]()->FindString("mlname", module).IsOK() && (module == "Engine-2"), "mlname");
             c.Expect(r[0]()->FindInt32("portkey", portKey).IsOK() && (portKey == 0x02010000), "portkey");
          }
          (void)client.SendMessageTo(*NameQuery(-77, "Studio Rig")(), group, port);
          r = client.ReceiveMessages(10000, 1);
          int64 tag = 0;
          int32 portKey = 0;
          // The size is tested first, so a missing reply fails the check instead of indexing an
          // empty vector. The negative tag shows that the sign survives, where the table's
          // 0x1234567890 needs more than 32 bits.
          c.Expect((r.size() == 1) && r[0]()->FindInt64("tag", tag).IsOK() && (tag == -77), "tag echoed");
          c.Expect((r.size() == 1) && r[0]()->FindInt32("portkey", portKey).IsOK() && (portKey == 0x02010000),
                   "portkey of the name reply");
          (void)client.SendMessageTo(*GetMessageFromPool(REPDB_QUERY)(), group, port);
          r = client.ReceiveMessages(10000, 1);
          MessageRef pin;
          String sna;
          int32 por = 0;
          // The peer reply nests its data in a message of its own under "pin" and uses shorter
          // field names, but gives the same system name and port key as the other replies.
          c.Expect((r.size() == 1) && r[0]()->FindMessage("pin", pin).IsOK() && pin()->FindString("sna", sna).IsOK() &&
                       (sna == "Studio Rig") && pin()->FindInt32("por", por).IsOK() && (por == 0x02010000),
                   "peer entry");

          // Bytes that are no message get nothing, and the responder keeps answering.
          (void)client.SendTo("garbage!", 8, group, port);
          // Nothing is due, so this wait runs its full 200 ms.
          c.Expect(client.ReceiveMessages(200).empty(), "no answer to garbage");
          (void)client.SendMessageTo(*DiscoveryPing()(), group, port);
          // Silence alone could also mean a responder that has stopped; a proper ping answered
          // afterwards rules that out.
          c.Expect(client.ReceiveMessages(10000, 2).size() == 2, "still answering");
       });
}

// Unlike discovery, this port is asked directly on the local host with framed messages, and each
// pong must itself be exactly one frame.
TEST(SimSystemDiscoveryTest, PingCheckerPortPongsEachFramedPing)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          const uint16 port = ComputePingPort(config);
          c.Expect(port == 37411, "UDP bank 2 and the delta");
          const ByteBufferRef ping = MakeFrame(GetMessageFromPool());
          c.Expect(ping() != nullptr, "frame");
          // The frame is dereferenced below, so the check stops here if it could not be made.
          if (ping() == nullptr) return;

          DatagramClient client;
          // Each pong is awaited before the next ping goes out, so the three rounds show that the
          // port keeps answering and that no pong is counted for another round.
          for (int i = 0; i < 3; i++)
          {
             c.Expect(client.SendTo(ping()->GetBuffer(), ping()->GetNumBytes(), localhostIP_IPv6, port), "send ping");
             const std::vector<uint8> pong = client.Receive(10000);
             c.Expect(IsOneFramedMessage(pong.data(), static_cast<uint32>(pong.size())),
                      "pong " + std::to_string(i) + " is one framed message");
          }
          // A datagram that is no frame gets no pong.
          (void)client.SendTo("xyz", 3, localhostIP_IPv6, port);
          c.Expect(client.Receive(200).empty(), "no pong for garbage");
       });
}

// Holds the rule the ping port depends on: a datagram counts only if one frame fills it exactly,
// with no byte missing and none left over.
TEST(SimSystemDiscoveryTest, FramesAreRecognisedOnlyWhole)
{
   const ByteBufferRef frame = MakeFrame(GetMessageFromPool(1234));
   ASSERT_NE(frame(), nullptr);
   // Copied into a vector so that the shortened and the doubled input can be derived from the same
   // good frame.
   const std::vector<uint8> bytes(frame()->GetBuffer(), frame()->GetBuffer() + frame()->GetNumBytes());
   EXPECT_TRUE(IsOneFramedMessage(bytes.data(), static_cast<uint32>(bytes.size())));
   EXPECT_FALSE(IsOneFramedMessage(bytes.data(), static_cast<uint32>(bytes.size() - 1))) << "cut short";
   std::vector<uint8> two = bytes;
   two.insert(two.end(), bytes.begin(), bytes.end());
   EXPECT_FALSE(IsOneFramedMessage(two.data(), static_cast<uint32>(two.size()))) << "two frames";
   // A null pointer with length 0 is valid input and simply no frame. An empty vector, as a client
   // gets when no pong came, may pass just that.
   EXPECT_FALSE(IsOneFramedMessage(nullptr, 0)) << "nothing";
}
