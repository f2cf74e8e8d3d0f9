// Control points read from a field of an automation-database node: the venue's network settings, AVB failover
// enables and presentation time, and object names and comments; the field read by its stored type.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>

#include "DerivedTestSupport.h"
#include "corvid/util/BitChord.h"
#include "qorvcommon/derived/DBObjectAttributeCallbackRecords.h"
#include "qorvcommon/util/DatabaseNodePaths.h"

using namespace derived_test;

namespace
{

const ControlPointAddress NETWORK_SETTINGS(tok::System, tok::Network, tok::Settings);
const ControlPointAddress PRESENTATION_TIME(tok::System, tok::AVB, tok::PresentationTime);

// The network number selects a bit of one shared mask, wrapping at 32, so 33 reads the same bit as
// 1.
ControlPointAddress Failover(int n)
{
   return ControlPointAddress(tok::System, tok::AVB, tok::Network, tok::Enable, n);
}

// A subscription through the hub creates the record, which registers itself with the recording
// automation gateway. The tests then hand that record a node directly and read what it published
// from the log.
class DatabaseAttributes : public DerivedFixture
{
protected:
   /** The subscriber the address's record registered with the automation gateway. */
   IAutomationSubscriber* RecordOf(const ControlPointAddress& a) const
   {
      // The hub returns the record by a more general type. The cast gives null when there is no
      // record or it does not listen to automation, and Node checks for that.
      return dynamic_cast<IAutomationSubscriber*>(hub()->GetCallbackRecord(a));
   }
   /** A node update reaching the record of the address (a null node: removed). */
   void Node(const ControlPointAddress& a, const MessageRef& node)
   {
      IAutomationSubscriber* s = RecordOf(a);
      ASSERT_NE(s, nullptr) << a.ToString().Cstr();
      // The path is the venue's whatever the address, so the test of names and comments delivers
      // its cue and trajectory nodes under it too.
      automation()->DeliverBatch(s, {{"default/msetup/venues/10000", node}});
   }
   /** The paths the records subscribed to, in order. */
   std::vector<std::string> SubscribedPaths() const
   {
      std::vector<std::string> ret;
      for (const auto& c : automation()->calls)
         if (c.name == "AddAutomationSubscription") ret.push_back(c.text);
      return ret;
   }
};

} // namespace

TEST_F(DatabaseAttributes, TheVenueFieldsWithTheirDefaults)
{
   Subscribe(NETWORK_SETTINGS);
   Subscribe(PRESENTATION_TIME);
   for (int n : {0, 1, 2, 33}) Subscribe(Failover(n));
   for (const std::string& p : SubscribedPaths()) EXPECT_EQ(p, "default/msetup/venues/10000|loudly");
   // Two settings and four networks: each record subscribes for itself although all read one node.
   // The count also keeps the loop above from passing on an empty list.
   EXPECT_EQ(SubscribedPaths().size(), 6u);
   EXPECT_EQ(log.Last(NETWORK_SETTINGS), ControlPointValue()); // nothing before the first node update

   MessageRef venue = GetMessageFromPool(0);
   ASSERT_TRUE(venue()->AddString("gv_sip", "10.0.0.5").IsOK());
   // 5 is binary 101, so networks 0 and 2 are enabled and 1 is not. The presentation time is left
   // out on purpose, to bring out its default.
   ASSERT_TRUE(venue()->AddInt32("gv_afb", 5).IsOK());
   for (const ControlPointAddress& a :
        {NETWORK_SETTINGS, PRESENTATION_TIME, Failover(0), Failover(1), Failover(2), Failover(33)})
      Node(a, venue);
   EXPECT_EQ(log.Last(NETWORK_SETTINGS), Text("10.0.0.5"));
   EXPECT_EQ(log.Last(PRESENTATION_TIME), I64(2000000));                                   // missing: the default
   const std::pair<int, bool> enabled[] = {{0, true}, {1, false}, {2, true}, {33, false}}; // 33 reads bit 1
   // The fallback passed to GetValueBool is the opposite of the expected value, so an unset or
   // non-boolean value cannot pass by luck.
   for (const auto& e : enabled) EXPECT_EQ(log.Last(Failover(e.first)).GetValueBool(!e.second), e.second) << e.first;

   // The kind follows the field; a mask stored as text enables nothing.
   MessageRef other = GetMessageFromPool(0);
   // A stored 32-bit number is published as 32-bit, whereas the default for the missing field is
   // 64-bit.
   ASSERT_TRUE(other()->AddInt32("gv_avbt", 300).IsOK());
   ASSERT_TRUE(other()->AddString("gv_afb", "5").IsOK());
   Node(PRESENTATION_TIME, other);
   Node(Failover(0), other);
   EXPECT_EQ(log.Last(PRESENTATION_TIME), I32(300));
   EXPECT_FALSE(log.Last(Failover(0)).GetValueBool(true));
   // Without the field the mask is 1: network 0 alone.
   Node(Failover(0), GetMessageFromPool(0));
   EXPECT_TRUE(log.Last(Failover(0)).GetValueBool(false));

   // A removed node unsets the value.
   Node(PRESENTATION_TIME, MessageRef());
   EXPECT_EQ(log.Last(PRESENTATION_TIME), ControlPointValue());
}

// One subscription lasts through the whole test. Each case puts the same field into a fresh node
// with another type, and the record must choose the conversion from the type it finds.
TEST_F(DatabaseAttributes, TheFieldIsReadByItsStoredType)
{
   Subscribe(NETWORK_SETTINGS);
   MessageRef inner = GetMessageFromPool(7);
   BitChord<32> bits;
   // Bits 0 and 31 make 0x80000001, which as a signed 32-bit value is negative; this shows that
   // the top bit survives the conversion.
   bits.SetBit(0);
   bits.SetBit(31);
   uint8 flatBits[BitChord<32>::FlattenedSize()];
   bits.Flatten(flatBits);
   const char mimeText[] = {'a', 'b', 'c'}; // no terminating NUL
   const uint8 raw[] = {1, 2, 3};

   ControlPointValue pointValue, messageValue;
   pointValue.SetValuePoint(Point(1.5f, -2.0f));
   messageValue.SetValueMessage(inner);

   // Narrow integers widen to 32 bits, and a double becomes a float, with 1e300 held at FLT_MAX
   // instead of turning infinite. A bit chord cut to 2 bytes, a type with no conversion and a
   // missing field all give empty text.
   const struct
   {
      const char* what;
      std::function<status_t(Message&)> add;
      ControlPointValue expected;
   } cases[] = {
       {"bool", [](Message& m) { return m.AddBool("gv_sip", true); }, Bool(true)},
       {"point", [](Message& m) { return m.AddPoint("gv_sip", Point(1.5f, -2.0f)); }, pointValue},
       {"bit chord", [&](Message& m) { return m.AddData("gv_sip", MakeTypeCode("BTCH"), flatBits, sizeof(flatBits)); },
        I32(static_cast<int32>(0x80000001u))},
       {"short bit chord", [&](Message& m) { return m.AddData("gv_sip", MakeTypeCode("BTCH"), flatBits, 2); },
        Text("")},
       {"int8", [](Message& m) { return m.AddInt8("gv_sip", -3); }, I32(-3)},
       {"int16", [](Message& m) { return m.AddInt16("gv_sip", -300); }, I32(-300)},
       {"int32", [](Message& m) { return m.AddInt32("gv_sip", 70000); }, I32(70000)},
       {"int64", [](Message& m) { return m.AddInt64("gv_sip", 1ll << 40); }, I64(1ll << 40)},
       {"float", [](Message& m) { return m.AddFloat("gv_sip", 0.25f); }, F32(0.25f)},
       {"double", [](Message& m) { return m.AddDouble("gv_sip", 2.5); }, F32(2.5f)},
       {"huge double", [](Message& m) { return m.AddDouble("gv_sip", 1e300); }, F32(FLT_MAX)},
       {"string", [](Message& m) { return m.AddString("gv_sip", "x"); }, Text("x")},
       {"mime", [&](Message& m) { return m.AddData("gv_sip", MakeTypeCode("MIME"), mimeText, sizeof(mimeText)); },
        Text("abc")},
       {"message", [&](Message& m) { return m.AddMessage("gv_sip", inner); }, messageValue},
       {"unknown type", [](Message& m) { return m.AddRect("gv_sip", Rect(0, 0, 1, 1)); }, Text("")},
       {"missing", [](Message& m) { return m.AddInt32("other", 1); }, Text("")},
   };
   for (const auto& c : cases)
   {
      // A new node for each case, so that no field of an earlier type remains beside the one under
      // test.
      MessageRef node = GetMessageFromPool(0);
      ASSERT_TRUE(c.add(*node()).IsOK()) << c.what;
      Node(NETWORK_SETTINGS, node);
      EXPECT_EQ(log.Last(NETWORK_SETTINGS), c.expected) << c.what;
   }

   // Raw bytes arrive as a byte buffer holding the item.
   MessageRef node = GetMessageFromPool(0);
   ASSERT_TRUE(node()->AddData("gv_sip", B_RAW_TYPE, raw, sizeof(raw)).IsOK());
   Node(NETWORK_SETTINGS, node);
   const ControlPointValue got = log.Last(NETWORK_SETTINGS);
   // These two checks must stop the test on failure, since the comparison below reads sizeof(raw)
   // bytes through this pointer.
   ASSERT_NE(got.GetValueBytes()(), nullptr);
   ASSERT_EQ(got.GetValueBytes()()->GetNumBytes(), sizeof(raw));
   EXPECT_EQ(memcmp(got.GetValueBytes()()->GetBuffer(), raw, sizeof(raw)), 0);
}

TEST_F(DatabaseAttributes, ARepeatedFieldPublishesNothingAndSetsGoNowhere)
{
   Subscribe(NETWORK_SETTINGS);
   MessageRef venue = GetMessageFromPool(0);
   ASSERT_TRUE(venue()->AddString("gv_sip", "a").IsOK());
   Node(NETWORK_SETTINGS, venue);
   Node(NETWORK_SETTINGS, venue);
   // Two deliveries of the same text, one published value: the record compares with what it last
   // published.
   EXPECT_EQ(log.For(NETWORK_SETTINGS).size(), 1u);

   up()->calls.clear();
   // Compared as a count, because the subscription made above is already among the recorded calls.
   const size_t automationCalls = automation()->calls.size();
   // The set reports success although it is dropped: nothing goes upstream or to the automation
   // gateway, and the value from the node stays.
   EXPECT_TRUE(Set(NETWORK_SETTINGS, Text("b")).IsOK());
   EXPECT_TRUE(SentSets().empty());
   EXPECT_EQ(automation()->calls.size(), automationCalls);
   EXPECT_EQ(log.Last(NETWORK_SETTINGS), Text("a"));
}

TEST_F(DatabaseAttributes, NamesAndCommentsReadTheirObjectsNode)
{
   // Addresses count from 0 and nodes from 1, so comment 11 belongs to cue node 12.
   // ONE_BASED_ZERO_TOKEN is the way to reach node 0, which no plain index from 0 up could name.
   const struct
   {
      ControlPointAddress address;
      int16 kind;
      int16 id;
      const char* field;
   } cases[] = {
       {ControlPointAddress(tok::Cue, tok::Comment, 11), tok::Cue, 12, "o_cmt"},
       {ControlPointAddress(tok::Cue, tok::Name, ONE_BASED_ZERO_TOKEN), tok::Cue, 0, "o_name"},
       {ControlPointAddress(tok::Trajectory, tok::Name, 0), tok::Trajectory, 1, "o_name"},
       {ControlPointAddress(tok::Tessera, tok::Comment, 4), tok::Tessera, 5, "o_cmt"},
   };
   for (const auto& c : cases)
   {
      // Cleared for each case, so the list of paths below holds this record's subscription alone.
      automation()->calls.clear();
      Subscribe(c.address);
      const std::string path = GetNodePathForTokenAndID(c.kind, c.id).Cstr();
      // An empty path would leave only the suffix to compare, which says nothing about the node.
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(SubscribedPaths(), std::vector<std::string>{path + "|loudly"}) << c.address.ToString().Cstr();

      MessageRef node = GetMessageFromPool(0);
      // Both fields are present with different texts, so reading the wrong one shows up in the
      // value.
      ASSERT_TRUE(node()->AddString("o_name", "the name").IsOK());
      ASSERT_TRUE(node()->AddString("o_cmt", "the comment").IsOK());
      Node(c.address, node);
      EXPECT_EQ(log.Last(c.address), Text(std::string(c.field) == "o_cmt" ? "the comment" : "the name"));
      Unsubscribe(c.address);
   }
   // An address that is neither a name nor a comment subscribes nothing.
   automation()->calls.clear();
   CallbackRecordRef r;
   // Built by hand and set up directly, to give this record type an address of a kind it does not
   // serve. The reference r keeps it alive until the end of the test.
   NameOrCommentCallbackRecord* rec = newnothrow NameOrCommentCallbackRecord;
   r.SetRef(rec);
   rec->SetupCallbackEx(hub(), ControlPointAddress(tok::Cue, tok::Level, 3), automation());
   EXPECT_TRUE(SubscribedPaths().empty());
   // Undoes the setup while the hub and the gateway still exist, before r lets go of the record.
   rec->ResetCallback();
}
