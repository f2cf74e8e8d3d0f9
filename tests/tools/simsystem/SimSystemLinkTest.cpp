// The two links of the simulated system, seen by clients with the link gateway: keepalive and ping echoes, the
// control-point store's answers and notifications, and the automation tree's.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "simsystem/LinkSession.h"

using namespace simsystem_test;
using corvid_test::Checks;
using corvid_test::LinkClient;
using corvid_test::SimSystemFixture;

namespace sim_link_test
{

// By the way the tests use them, QNT1 subscribes to control points and QNT2 unsubscribes, QNT4
// writes, QNTD adds, QNTA copies and QNT7 requests a value; QNTL subscribes to an event and QNTH
// triggers one. On the way back, QNR1 carries both the answer to a subscription and later change
// notices, QNR2 answers a request and QNR5 reports an event.
const uint32 QNT1 = 0x716E7431, QNT2 = 0x716E7432, QNT4 = 0x716E7434, QNT7 = 0x716E7437, QNTA = 0x716E7441,
             QNTD = 0x716E7444, QNTH = 0x716E7448, QNTL = 0x716E744C, QNR1 = 0x716E7231, QNR2 = 0x716E7232,
             QNR5 = 0x716E7235;
// PING is answered by PONG and CORE_PING by CORE_PONG, so the code of the reply also shows which
// of the two handlers answered.
const uint32 PING = 0x21506339, PONG = 0x21507235, CORE_PING = 0x4375654E, CORE_PONG = 0x43726583;

// Two separate addresses let a test subscribe a link to one of them and show that changes of the
// other stay away from it.
const ControlPointAddress inputLevel(0x800A, 0x8018, 3), outputLevel(0x800B, 0x8018, 5);

// Takes the port from the configuration and the kind of link, so both links share this helper. A
// failure is recorded in the checks and also returned, because the caller has to decide whether
// the rest of its steps still make sense without the client.
bool ConnectLink(Checks& c, LinkClient& client, const SimSystemConfig& config, LinkKind kind, const char* what)
{
   const bool ok = client.Connect(localhostIP_IPv6, ComputeLinkPort(config, kind)).IsOK();
   c.Expect(ok, std::string("connect ") + what);
   return ok;
}

// The first value of a 'qnr1' or 'qnr2' for the address, as a float; -999 when absent.
float ValueIn(const MessageRef& reply, const ControlPointAddress& address)
{
   // A null reply, one that ReadReply refuses and one without the address all end in -999, so a
   // caller can pass the result of a timed-out wait straight in. Levels used in these tests must
   // therefore stay away from -999.
   Queue<ControlPointAddress> a;
   Queue<ControlPointValue> v;
   if ((reply() == nullptr) || !ReadReply(*reply(), a, v)) return -999.0f;
   // Stopping at the shorter queue means an address that came without a value gives -999 instead
   // of an index past the end.
   for (uint32 i = 0; (i < a.GetNumItems()) && (i < v.GetNumItems()); i++)
      if (a[i] == address) return v[i].GetValueFloat(-999.0f);
   return -999.0f;
}

// Builds the message without sending it. No values are passed, since a subscription names
// addresses alone; unsubscribing uses the same shape with QNT2.
MessageRef Subscribe(const Queue<ControlPointAddress>& a)
{
   return MakeSetsMessage(QNT1, a);
}

// A round trip on the link: everything the client sent before has been handled when it returns true.
bool Sync(LinkClient& client)
{
   // This relies on a link handling its messages in the order they were sent. It says nothing
   // about other links: a notice caused by this client may still be on its way to another one when
   // the pong arrives.
   MessageRef ping = GetMessageFromPool(PING);
   (void)ping()->AddString("tag", "sync");
   return client.Send(ping).IsOK() && (client.WaitForWhat(PONG)() != nullptr);
}

// Sends each kind of ping on each link and expects the matching reply code with the ping's own
// field in it.
TEST(SimSystemLinkTest, EchoesKeepalivesAndPingsOnBothLinks)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          // The expected port is written out as a sum, 38312, rather than taken from the
          // configuration, so a change in how ComputeLinkPort derives it shows up here.
          c.Expect(ComputeLinkPort(config, LinkKind::Automation) == 38001 + 100 + 211, "automation port, bank 1");
          // Three rows share PING and differ in the field, because the reply has to carry back
          // whichever field came in; the last row covers the second pair of codes.
          const struct
          {
             uint32 what;
             const char* field;
             uint32 replyWhat;
          } pings[] = {
              {PING, "ccs_kip", PONG}, {PING, "_natbt", PONG}, {PING, "tag", PONG}, {CORE_PING, "tag", CORE_PONG}};
          for (const LinkKind kind : {LinkKind::Automation, LinkKind::ControlPoints})
          {
             LinkClient client;
             // Going on to the next kind keeps a failure on one link from hiding the result of the
             // other.
             if (!ConnectLink(c, client, config, kind, "link")) continue;
             for (const auto& p : pings)
             {
                MessageRef ping = GetMessageFromPool(p.what);
                // The tag travels as a string and the other fields as a flag, so the echo is tried
                // with two field types.
                if (strcmp(p.field, "tag") == 0)
                   (void)ping()->AddString(p.field, "0x1234:7");
                else
                   (void)ping()->AddBool(p.field, true);
                c.Expect(client.Send(ping).IsOK(), "send ping");
                const MessageRef pong = client.WaitForWhat(p.replyWhat);
                // GetInfo shows that the field came back; its value is not compared.
                c.Expect((pong() != nullptr) && pong()->GetInfo(p.field).IsOK(),
                         std::string("echo of ") + p.field + " on link " + std::to_string(static_cast<int>(kind)));
             }
          }
       });
}

// The steps build on one another, so their order matters. The input level goes from its default to
// -6.5, then 1.0, -1.5 and -3.0, and each check expects the value the step before it left behind.
TEST(SimSystemLinkTest, ControlPointStoreAnswersAndNotifies)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          // The three clients differ in what they subscribe to: the listener takes both levels,
          // the bystander the output level alone, and the writer nothing at all.
          LinkClient writer, listener, bystander;
          if (!ConnectLink(c, writer, config, LinkKind::ControlPoints, "writer") ||
              !ConnectLink(c, listener, config, LinkKind::ControlPoints, "listener") ||
              !ConnectLink(c, bystander, config, LinkKind::ControlPoints, "bystander"))
             return;

          // A value never written reads as the catalogue's default for its address.
          (void)listener.Send(Subscribe(QueueOf({inputLevel, outputLevel})));
          // The answer must be taken off the link before the first write. Change notices use the
          // same code, and a leftover answer would be mistaken for one.
          MessageRef r = listener.WaitForWhat(QNR1);
          Queue<ControlPointAddress> a;
          Queue<ControlPointValue> v;
          // Besides the count, the order matters: the next check reads the first value as the
          // input level's because that address was first in the subscription.
          c.Expect((r() != nullptr) && ReadReply(*r(), a, v) && (a.GetNumItems() == 2) && (v.GetNumItems() == 2),
                   "subscription answered with both values");
          if (v.GetNumItems() == 2)
             c.Expect(v[0] == qorvcommon::GetAddressInfo(inputLevel).GetDefaultValue(), "default from the catalogue");
          (void)bystander.Send(Subscribe(QueueOf({outputLevel})));
          // Taking this answer now keeps it from turning up in the short wait further down, which
          // expects no QNR1 at all.
          c.Expect(bystander.WaitForWhat(QNR1)() != nullptr, "bystander subscribed");

          // A write from one link reaches the subscribed link, and only links subscribed to that address.
          const Queue<ControlPointValue> values = QueueOf({FloatValue(-6.5f)});
          (void)writer.Send(MakeSetsMessage(QNT4, QueueOf({inputLevel}), &values));
          // Waiting for the listener first means the write has been handled before the checks for
          // silence begin.
          r = listener.WaitForWhat(QNR1);
          c.Expect(ValueIn(r, inputLevel) == -6.5f, "write reached the subscribed link");
          // Silence can only be shown by waiting a while. The 200 ms start after the listener
          // already has its notice, so a wrongly sent one would have had time to arrive.
          c.Expect(bystander.WaitForWhat(QNR1, 200)() == nullptr, "not the link subscribed elsewhere");
          c.Expect(writer.WaitForWhat(QNR1, 200)() == nullptr, "not the unsubscribed writer");

          // A relative add, clamped by its maximum, and a request answered with its tag.
          const Queue<ControlPointValue> delta = QueueOf({FloatValue(10.0f)}), maximum = QueueOf({FloatValue(1.0f)});
          // The amounts to add go in as the values of the set; limits travel beside them in the
          // same message.
          MessageRef add = MakeSetsMessage(QNTD, QueueOf({inputLevel}), &delta);
          // The maximum is a value set of its own, with one value for the one address, saved into
          // a nested message under "maxv".
          qorvcommon::ListValueSet maxSet;
          (void)maxSet.GetValues().CopyFrom(maximum);
          // A separate archive is needed because the limit is attached as a message field and not
          // merged into the add.
          MessageRef maxArchive = GetMessageFromPool();
          (void)maxSet.SaveToArchive(*maxArchive());
          (void)add()->AddMessage("maxv", maxArchive);
          (void)writer.Send(add);
          // The level was -6.5, so adding 10 would give 3.5; the maximum of 1 holds it at 1.0. The
          // notice carries the resulting level, not the amount added.
          c.Expect(ValueIn(listener.WaitForWhat(QNR1), inputLevel) == 1.0f, "add clamped to the maximum");
          const Queue<ControlPointValue> delta2 = QueueOf({FloatValue(-2.5f)});
          (void)writer.Send(MakeSetsMessage(QNTD, QueueOf({inputLevel}), &delta2));
          // 1.0 minus 2.5 is -1.5. The result also shows that the clamped 1.0 was what the store
          // kept, since an unclamped 3.5 would have led to 1.0 here.
          c.Expect(ValueIn(listener.WaitForWhat(QNR1), inputLevel) == -1.5f, "add without limits");

          // The message is kept in a variable because it is sent a second time at the end, after
          // the malformed one.
          MessageRef request = MakeSetsMessage(QNT7, QueueOf({inputLevel}));
          (void)request()->AddString("k", "req-42");
          (void)writer.Send(request);
          // The writer has no subscription, so this shows that a request is answered on the link
          // that asked, under its own code.
          r = writer.WaitForWhat(QNR2);
          String k;
          c.Expect((r() != nullptr) && r()->FindString("k", k).IsOK() && (k == "req-42"), "request tag returned");
          c.Expect(ValueIn(r, inputLevel) == -1.5f, "request returns the current value");

          // After unsubscribing, writes no longer arrive.
          (void)listener.Send(MakeSetsMessage(QNT2, QueueOf({inputLevel})));
          // The unsubscribe and the next write travel on different links, which have no order
          // between them. Without this round trip the write could be handled first and the
          // listener would rightly be notified.
          c.Expect(Sync(listener), "unsubscribe handled");
          const Queue<ControlPointValue> values2 = QueueOf({FloatValue(-3.0f)});
          (void)writer.Send(MakeSetsMessage(QNT4, QueueOf({inputLevel}), &values2));
          // The listener still holds its subscription to the output level, so this also shows that
          // unsubscribing works per address.
          c.Expect(listener.WaitForWhat(QNR1, 300)() == nullptr, "unsubscribed");

          // Events reach the links subscribed to them.
          MessageRef sub = GetMessageFromPool(QNTL);
          (void)sub()->AddString("evn", "cue-go");
          (void)listener.Send(sub);
          // As with the unsubscribe, the trigger comes from another link and must not overtake the
          // subscription, or the event would pass unheard.
          c.Expect(Sync(listener), "event subscription handled");
          MessageRef trig = GetMessageFromPool(QNTH);
          (void)trig()->AddString("evn", "cue-go");
          (void)writer.Send(trig);
          // The event name is read back from the notice, so an event of another name would not
          // pass.
          r = listener.WaitForWhat(QNR5);
          String evn;
          c.Expect((r() != nullptr) && r()->FindString("evn", evn).IsOK() && (evn == "cue-go"), "event occurred");
          // The bystander holds a control-point subscription but none for the event, so the two
          // kinds are shown to be separate.
          c.Expect(bystander.WaitForWhat(QNR5, 200)() == nullptr, "not to a link without the event");

          // Requests that are no set archive change nothing, and the link stays up.
          MessageRef bad = GetMessageFromPool(QNT4);
          (void)bad()->AddString("a", "not a set");
          (void)writer.Send(bad);
          (void)writer.Send(request);
          // Both messages went over the writer's link, so the answer to the second comes after the
          // malformed one was dealt with. -3.0 is the last proper write, which shows that the
          // level was left as it was.
          c.Expect(ValueIn(writer.WaitForWhat(QNR2), inputLevel) == -3.0f, "still serving after a bad request");
       });
}

// Follows a small tree under "cues" through upload, subscription, change, query, index insertion
// and removal. The steps depend on each other: later checks expect "cues/1" and "cues/2" to exist
// because earlier ones created them.
TEST(SimSystemLinkTest, AutomationTreeAnswersSubscriptionsAndUploads)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          // The editor makes the changes and asks the queries, the watcher subscribes. As the
          // editor holds no subscription, a PR2 on its link can be taken as the answer to its own
          // query.
          LinkClient editor, watcher;
          if (!ConnectLink(c, editor, config, LinkKind::Automation, "editor") ||
              !ConnectLink(c, watcher, config, LinkKind::Automation, "watcher"))
             return;
          // As used below, CUEI and PC4 upload nodes, PC1 subscribes, PC5 queries, PCC asks for
          // subtrees, PC6 removes and PC8 inserts into an index. PR2 carries nodes both as answers
          // and as change notices, PR4 index notes and PR7 subtrees.
          const uint32 PC1 = 0x21506331, PC4 = 0x21506334, PC5 = 0x21506335, PC6 = 0x21506336, PC8 = 0x21506338,
                       PCC = 0x21506343, CUEI = 0x43756549, PR2 = 0x21507232, PR4 = 0x21507234, PR7 = 0x21507237;

          // This node is told from the second one by its code, 77 against 78, and by its label.
          // The same message is inserted into the index later.
          MessageRef node = GetMessageFromPool(77);
          (void)node()->AddString("label", "first");
          // The name of the field is the path at which the node is stored, so one upload can hold
          // several nodes.
          MessageRef upload = GetMessageFromPool(CUEI);
          (void)upload()->AddMessage("cues/1", node);
          (void)editor.Send(upload);
          // The watcher subscribes on another link. Unless the upload is known to be handled, its
          // subscription could be answered before the node exists.
          c.Expect(Sync(editor), "upload handled");

          // A subscription is answered with the nodes it covers.
          MessageRef subscribe = GetMessageFromPool(PC1);
          (void)subscribe()->AddBool("SUBSCRIBE:cues/*", true);
          (void)watcher.Send(subscribe);
          // This answer has to be taken before the editor's next change, whose notice comes under
          // the same code.
          MessageRef r = watcher.WaitForWhat(PR2);
          MessageRef got;
          String label;
          c.Expect((r() != nullptr) && r()->FindMessage("cues/1", got).IsOK() &&
                       got()->FindString("label", label).IsOK() && (label == "first"),
                   "subscription answered with the node");

          // A change by another link reaches the subscriber.
          MessageRef changed = GetMessageFromPool(78);
          // The second node goes in with the other upload code, so both ways of storing a node are
          // covered.
          MessageRef set = GetMessageFromPool(PC4);
          (void)set()->AddMessage("cues/2", changed);
          (void)editor.Send(set);
          r = watcher.WaitForWhat(PR2);
          c.Expect((r() != nullptr) && r()->GetInfo("cues/2").IsOK(), "upload notified");

          // A query and a subtree request.
          MessageRef query = GetMessageFromPool(PC5);
          (void)query()->AddString("!SnKy", "cues/2");
          (void)editor.Send(query);
          // The query is sent by the link that uploaded the node, and the answer comes back on
          // that same link.
          r = editor.WaitForWhat(PR2);
          // The code 78 proves that the second node was returned, as the first one carries 77.
          c.Expect((r() != nullptr) && r()->FindMessage("cues/2", got).IsOK() && (got()->what == 78), "query answered");
          MessageRef subtrees = GetMessageFromPool(PCC);
          (void)subtrees()->AddString("!SnKy", "cues");
          (void)subtrees()->AddString("!TRid", "0xabc:9");
          (void)editor.Send(subtrees);
          // One key, "cues", has to bring back both children under their full paths, and the tag
          // lets the sender match the answer to its request.
          r = editor.WaitForWhat(PR7);
          String trid;
          c.Expect((r() != nullptr) && r()->FindString("!TRid", trid).IsOK() && (trid == "0xabc:9") &&
                       r()->GetInfo("cues/1").IsOK() && r()->GetInfo("cues/2").IsOK(),
                   "subtree request returned with its tag");

          // An index insertion gives an index note; a removal gives the removed path.
          MessageRef insert = GetMessageFromPool(PC8);
          (void)insert()->AddString("!SnKy", "cues/list");
          (void)insert()->AddMessage("append", node);
          (void)editor.Send(insert);
          // The note is filed under the path of the parent whose index changed. Its start is
          // compared, which gives position 0 for the first entry appended; what follows the colon
          // is left open.
          r = watcher.WaitForWhat(PR4);
          String note;
          c.Expect((r() != nullptr) && r()->FindString("cues/list", note).IsOK() && note.StartsWith("i0:"),
                   "index note");
          MessageRef remove = GetMessageFromPool(PC6);
          (void)remove()->AddString("!SnKy", "cues/1");
          (void)editor.Send(remove);
          // Matched by its field and not by its code, because other notices, such as one for the
          // inserted node, may reach the watcher first and have to be passed over.
          r = watcher.WaitFor([](const Message& m) { return m.GetInfo("!SnRd").IsOK(); });
          String removed;
          c.Expect((r() != nullptr) && r()->FindString("!SnRd", removed).IsOK() && (removed == "cues/1"),
                   "removal notified");
          (void)editor.Send(query);
          // The earlier query is sent again unchanged, which shows that removing "cues/1" left its
          // sibling in place.
          r = editor.WaitForWhat(PR2);
          c.Expect((r() != nullptr) && r()->GetInfo("cues/2").IsOK(), "other nodes kept");
       });
}

// Reads what the system publishes about itself through ordinary control-point subscriptions: first
// the geometry and the fault together, then the fault as the meters stop, then a run of clock
// values.
TEST(SimSystemLinkTest, PublishesItsMeterGeometryFaultAndClock)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SimSystemConfig config = MakeTestConfig();
          // Two streams, to match the loop over the geometry below; with more than one, a location
          // that ignored its stream number would be noticed.
          config.meterStreams = 2;
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          LinkClient client;
          if (!ConnectLink(c, client, config, LinkKind::ControlPoints, "client")) return;
          (void)client.Send(Subscribe(QueueOf({METER_GEOMETRY_ADDRESS, METER_FAULT_ADDRESS})));
          // Both values are expected in one reply and in the order of the subscription: the
          // geometry is read from the first and the fault from the second.
          MessageRef r = client.WaitForWhat(QNR1);
          Queue<ControlPointAddress> a;
          Queue<ControlPointValue> v;
          c.Expect((r() != nullptr) && ReadReply(*r(), a, v) && (v.GetNumItems() == 2), "both values");
          // A failed check does not leave the function, so this return is what keeps the indexed
          // reads below within the queue.
          if (v.GetNumItems() != 2) return;

          // The geometry archive names the target, the key and, per stream, a box and its location.
          const MessageRef g = v[0].GetValueMessage();
          c.Expect((g() != nullptr) && (g()->what == 0x6D74676D), "a geometry archive");
          // The fields below are read through this reference, so a missing archive has to end the
          // test here.
          if (g() == nullptr) return;
          int32 key = 0;
          IPAddressAndPort target;
          c.Expect(g()->FindInt32("mg_sk", key).IsOK() && (key == config.systemKey), "system key");
          // The target is compared by port and address separately, against the same settings that
          // place the streams.
          c.Expect(g()->FindFlat("mg_mt", 0, target).IsOK() && (target.GetPort() == config.meterBasePort) &&
                       (target.GetIPAddress() == config.meterBaseAddress),
                   "multicast target");
          // The stream number doubles as the index into both fields: entry n of each belongs to
          // stream n.
          for (uint32 stream = 0; stream < 2; stream++)
          {
             // The pointers start as null so that an entry that was not found skips the byte
             // checks below.
             const void* loc = nullptr;
             const void* box = nullptr;
             uint32 locSize = 0, boxSize = 0;
             c.Expect(g()->FindData("mg_mdl", 0x6D74646C, stream, &loc, &locSize).IsOK() && (locSize == 8),
                      "location of stream " + std::to_string(stream));
             c.Expect(g()->FindData("mg_cps", 0x63736932, stream, &box, &boxSize).IsOK() && (boxSize == 36),
                      "box of stream " + std::to_string(stream));
             if ((loc == nullptr) || (box == nullptr)) continue;
             const uint8* l = static_cast<const uint8*>(loc);
             // Each number is compared with a single byte, so the test configuration has to keep
             // valuesPerStream at 255 or less for this check to hold.
             c.Expect((l[0] == stream) && (l[1] == 1) && (l[2] == METER_HEADER_SIZE) &&
                          (l[4] == config.valuesPerStream) && (l[6] == 2),
                      "group, page, offset, count and width");
             qorvcommon::ListAddressSet corners;
             // The two corners are inclusive, hence the minus one: with 8 values, a box from 0 to
             // 7 has a difference of 7.
             c.Expect(corners.Unflatten(static_cast<const uint8*>(box), boxSize).IsOK() &&
                          (corners.GetAddresses().GetNumItems() == 2) &&
                          (corners.GetAddresses()[1].GetToken(2) - corners.GetAddresses()[0].GetToken(2) ==
                           config.valuesPerStream - 1),
                      "the box spans one stream's values");
          }

          // The fault follows the meters; the clock advances.
          c.Expect(!v[1].GetValueBool(true), "no fault while the meters run");
          sim.GetSystem()->SetMetersRunning(false);
          r = client.WaitForWhat(QNR1);
          // Emptied first so that the heads checked next can come from this reply alone.
          a.Clear();
          v.Clear();
          c.Expect((r() != nullptr) && ReadReply(*r(), a, v) && (a.HeadWithDefault() == METER_FAULT_ADDRESS) &&
                       v.HeadWithDefault().GetValueBool(false),
                   "fault raised when the meters stop");
          sim.GetSystem()->SetMetersRunning(true);
          (void)client.Send(Subscribe(QueueOf({TIME_BASE_ADDRESS})));
          // The first reading has nothing to be compared with, and -1 keeps it from being counted.
          // Six readings thus give at most five advances.
          int64 last = -1;
          int advances = 0;
          for (int i = 0; i < 6; i++)
          {
             // Starting the meters again may bring a fault notice under the same code, so replies
             // are picked by their address as well.
             r = client.WaitFor(
                 [](const Message& m)
                 {
                    Queue<ControlPointAddress> ma;
                    Queue<ControlPointValue> mv;
                    return (m.what == QNR1) && ReadReply(m, ma, mv) && (ma.HeadWithDefault() == TIME_BASE_ADDRESS);
                 });
             a.Clear();
             v.Clear();
             // Giving up on a missing reply is enough here, because the count checked after the
             // loop then falls short.
             if ((r() == nullptr) || !ReadReply(*r(), a, v)) break;
             const int64 clock = v.HeadWithDefault().GetValueInt64(-1);
             if ((last >= 0) && (clock > last)) advances++;
             last = clock;
          }
          // Three of the five possible advances are asked for, which leaves room for readings that
          // did not move.
          c.Expect(advances >= 3, "the clock advances: " + std::to_string(advances));
       });
}

// Holds the system's loop busy with far more changes than a link may queue, and watches the queue
// lengths from inside that loop while it happens.
TEST(SimSystemLinkTest, AStalledClientCannotMakeTheQueueGrowWithoutBound)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SimSystemConfig config = MakeTestConfig();
          // The small limit is reached early in the run, and it is the number the final check
          // compares with.
          config.maxQueuedMessagesPerLink = 50;
          config.meterStreams = 0;
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          LinkClient stalled, reader;
          if (!ConnectLink(c, stalled, config, LinkKind::ControlPoints, "stalled") ||
              !ConnectLink(c, reader, config, LinkKind::ControlPoints, "reader"))
             return;
          // Both clients take the answer to their subscription first, so whatever comes after it
          // stems from the updates.
          for (LinkClient* client : {&stalled, &reader})
          {
             (void)client->Send(Subscribe(QueueOf({inputLevel})));
             c.Expect(client->WaitForWhat(QNR1)() != nullptr, "subscribed");
          }

          // Far more updates than the socket buffers and the queue hold, while the stalled client reads nothing.
          simsystem::SimSystem& system = *sim.GetSystem();
          // Written inside the loop call and read after it, so both must outlive the function
          // handed over, which holds them by reference.
          uint32 maxQueued = 0;
          uint64 dropped = 0;
          c.Expect(system
                       .RunInLoop(
                           [&]
                           {
                              // Each value differs from the one before, as floats hold whole
                              // numbers of this size exactly. A repeated value would not do, since
                              // a write that changes nothing sends no notice.
                              for (int i = 0; i < 60000; i++)
                              {
                                 (void)system.GetStore().SetValue(inputLevel, FloatValue(static_cast<float>(i)));
                                 // The sessions are fetched anew in each round, so no pointer is
                                 // held from one update to the next.
                                 Queue<simsystem::LinkSession*> links;
                                 system.GetLinkSessions(LinkKind::ControlPoints, links);
                                 for (uint32 j = 0; j < links.GetNumItems(); j++)
                                 {
                                    // Taken after each write and over the links together, so a
                                    // short peak in one of them is caught too.
                                    if (links[j]->GetNumQueuedMessages() > maxQueued)
                                       maxQueued = links[j]->GetNumQueuedMessages();
                                    if (links[j]->GetNumDroppedMessages() > dropped)
                                       dropped = links[j]->GetNumDroppedMessages();
                                 }
                              }
                           })
                       .IsOK(),
                   "updates ran");
          // A queue filled to exactly 50 is within the limit; 51 would fail.
          c.Expect(maxQueued <= 50, "queue bounded: " + std::to_string(maxQueued));
          // Without this check the bound would prove little, as a queue that never filled up would
          // also stay below 50.
          c.Expect(dropped > 0, "the surplus was dropped");
          // The link still works once the client reads again.
          c.Expect(!stalled.BreaksWithin(100) && (stalled.WaitForWhat(QNR1)() != nullptr), "still connected");
       });
}

// A client's write or add reaches the other subscribed links and never comes back to the writer's own link, where
// it would land after newer writes and move the value back; a write that changes nothing is not echoed at all. A
// copy is the system's own change, which the writer hears like everybody else.
TEST(SimSystemLinkTest, AWriteIsEchoedOnlyToTheOtherLinks)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          LinkClient writer, listener;
          if (!ConnectLink(c, writer, config, LinkKind::ControlPoints, "writer") ||
              !ConnectLink(c, listener, config, LinkKind::ControlPoints, "listener"))
             return;
          // The writer subscribes as well, because a link without a subscription would hear
          // nothing in any case. The output level is included for the copy, whose change appears
          // there.
          for (LinkClient* client : {&writer, &listener})
          {
             (void)client->Send(Subscribe(QueueOf({inputLevel, outputLevel})));
             c.Expect(client->WaitForWhat(QNR1)() != nullptr, "subscribed");
          }

          // The source is the message's own address set and the destination a second set, nested
          // under "a".
          const auto copyCommand = []
          {
             MessageRef copy = MakeSetsMessage(QNTA, QueueOf({inputLevel}));
             qorvcommon::ListAddressSet destination;
             (void)destination.GetAddresses().AddTail(outputLevel);
             MessageRef archive = GetMessageFromPool();
             (void)destination.SaveToArchive(*archive());
             (void)copy()->AddMessage("a", archive);
             return copy;
          };
          // Kept as named variables because the messages below take their values by pointer.
          const Queue<ControlPointValue> minusFour = QueueOf({FloatValue(-4.0f)}), one = QueueOf({FloatValue(1.0f)});
          // The rows run in order on one level: it becomes -4, stays there on the repeat, and
          // rises to -3 with the add; the copy then puts -3 into the output level. Moving or
          // removing a row changes what the later ones should hear.
          const struct
          {
             const char* what;
             MessageRef command;
             // A reference to one of the two addresses at the top of the namespace, which outlive
             // the table.
             const ControlPointAddress& address;
             float listenerHears; // -999: nothing
             float writerHears;   // -999: nothing
          } steps[] = {
              {"write", MakeSetsMessage(QNT4, QueueOf({inputLevel}), &minusFour), inputLevel, -4.0f, -999.0f},
              {"same write again", MakeSetsMessage(QNT4, QueueOf({inputLevel}), &minusFour), inputLevel, -999.0f,
               -999.0f},
              {"add", MakeSetsMessage(QNTD, QueueOf({inputLevel}), &one), inputLevel, -3.0f, -999.0f},
              {"copy", copyCommand(), outputLevel, -3.0f, -3.0f},
          };
          for (const auto& step : steps)
          {
             (void)writer.Send(step.command);
             // Makes sure the command was handled before the waits start, so the short wait for
             // silence is not spent on a command still in transit.
             c.Expect(Sync(writer), std::string(step.what) + " handled");
             // A due notice gets a generous wait (it may come after the writer's pong); none, a short one.
             const MessageRef heard = listener.WaitForWhat(QNR1, (step.listenerHears == -999.0f) ? 300 : 20000);
             // -999 in the table is also what ValueIn gives for no reply, so one comparison covers
             // both the expected value and the expected silence.
             c.Expect(ValueIn(heard, step.address) == step.listenerHears, std::string(step.what) + ": listener");
             // In the write and add rows the listener may hear a change while this must stay
             // silent; in the copy row both must report -3.
             const MessageRef echoed = writer.WaitForWhat(QNR1, (step.writerHears == -999.0f) ? 300 : 20000);
             c.Expect(ValueIn(echoed, step.address) == step.writerHears, std::string(step.what) + ": writer");
          }
       });
}

} // namespace sim_link_test
