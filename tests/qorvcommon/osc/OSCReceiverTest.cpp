#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "OSCTestPackets.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/osc/OSCPatternMatch.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

// An address space whose methods record, in order, which of them ran and what they were given.
class ReceiverFixture : public ::testing::Test
{
protected:
   struct Call
   {
      std::string method;
      Bytes arguments;
      const OSCClientKey* clientKey;
   };

   struct MethodContext
   {
      ReceiverFixture* fixture;
      std::string name;
   };

   static void Record(const OSCMethodCallbackArgs& args)
   {
      const MethodContext* ctx = static_cast<const MethodContext*>(args.context);
      const uint8* p = reinterpret_cast<const uint8*>(args.arguments);
      ctx->fixture->calls.push_back({ctx->name, Bytes(p, p + args.argumentSize), args.clientKey});
   }

   void AddMethod(const char* name)
   {
      _contexts.push_back(std::make_unique<MethodContext>(MethodContext{this, name}));
      ASSERT_TRUE(root.AddMethod(Ref<OSCMethod>(new OSCMethod(Record, _contexts.back().get(), name))).IsOK());
   }

   OSCPacketBufferRef MakePacket(const Bytes& bytes)
   {
      OSCPacketBufferRef p = OSCAllocPacketBuffer(static_cast<uint32>(bytes.size()));
      EXPECT_NE(p(), nullptr);
      if (p()) memcpy(p()->packetData, bytes.data(), bytes.size());
      return p;
   }

   void Accept(const Bytes& bytes) { OSCAcceptPacket(state, root, MakePacket(bytes)); }

   std::vector<std::string> Methods() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls) ret.push_back(c.method);
      return ret;
   }

   OSCReceiveState state;
   OSCContainer root;
   std::vector<Call> calls;

private:
   std::vector<std::unique_ptr<MethodContext>> _contexts;
};

using Names = std::vector<std::string>;

} // namespace

TEST(OSCPatternMatchTest, Patterns)
{
   struct Case
   {
      const char* pattern;
      const char* name;
      bool match;
   };
   const Case cases[] = {
       {"/a/*", "/a/b", true},
       {"/a/*", "/a/", true},
       {"/a/?", "/a/bc", false},
       {"/a/?", "/a/b", true},
       {"/[a-c]x", "/bx", true},
       {"/[!a-c]x", "/bx", false},
       {"/[!a-c]x", "/dx", true},
       {"/[ab]", "/[", false},
       {"/[ab]", "/b", true},
       {"/{foo,bar}", "/bar", true},
       {"/{foo,bar}", "/baz", false},
       {"/{foo,bar}x", "/x", false},
       {"/{foo,bar}x", "/foox", true},
       {"/a\\*", "/a*", true},
       {"/a\\*", "/ab", false},
       {"/a*b*c", "/aXbYc", true},
       {"/a*b*c", "/aXbY", false},
       {"/a**", "/a", true},
       {"/a", "/a", true},
       {"/a", "/ab", false},
       {"/ab", "/a", false},
       {"/{,x}y", "/y", true},
       {"/{a,ab}c", "/abc", true},
       {"/*{x,y}", "/zzy", true},
       {"/[a-]", "/-", false},
       {"", "", true},
       {"*", "", true},
       {"/a\\", "/a", false},
       {"/[]x]", "/x", false},
       {"/*[0-9]", "/abc7", true},
   };
   for (const Case& c : cases) EXPECT_EQ(OSCPatternMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;

   LogCapture log;
   EXPECT_FALSE(OSCPatternMatch("/[ab", "/a"));
   EXPECT_TRUE(log.Contains("Unterminated [ in pattern \".../[ab/...\"")) << log.text;
   EXPECT_FALSE(OSCPatternMatch("/{ab", "/a"));
   EXPECT_TRUE(log.Contains("Unterminated { in pattern \".../{ab/...\"")) << log.text;
   EXPECT_FALSE(OSCPatternMatch("/a]", "/a]"));
   EXPECT_TRUE(log.Contains("Spurious ] in pattern \".../]/...\"")) << log.text;

   EXPECT_TRUE(DoesOSCPatternContainWildCardCharacters("/a/{b}"));
   EXPECT_FALSE(DoesOSCPatternContainWildCardCharacters("/a/b"));
}

TEST(OSCPatternMatchTest, WorkIsBoundedWhateverThePattern)
{
   // Stars and alternatives that a backtracking match would retry exponentially often.
   std::string stars = "/";
   for (int i = 0; i < 400; i++) stars += "*a";
   stars += "b";
   std::string lists = "/";
   for (int i = 0; i < 200; i++) lists += "{a,aa,aaa}";
   lists += "b";
   const std::string name = "/" + std::string(120, 'a');

   const auto start = std::chrono::steady_clock::now();
   for (int i = 0; i < 20; i++)
   {
      EXPECT_FALSE(OSCPatternMatch(stars.c_str(), name.c_str()));
      EXPECT_FALSE(OSCPatternMatch(lists.c_str(), name.c_str()));
   }
   EXPECT_TRUE(OSCPatternMatch(stars.c_str(), (std::string(1000, 'a') + "b").insert(0, "/").c_str()));
   // Well under a second on a quiet machine; the bound is generous for a busy one, and a backtracking match would
   // not end in years.
   EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(ReceiverFixture, DispatchOrderAndArguments)
{
   AddMethod("/a");
   AddMethod("/b");
   Accept(OSCMessage("/?", ",i", BigEndian32(9)));
   EXPECT_EQ(Methods(), (Names{"/b", "/a"})); // the method matched last runs first
   ASSERT_EQ(calls.size(), 2u);
   EXPECT_EQ(calls[0].arguments, Join({Padded(",i"), BigEndian32(9)}));

   calls.clear();
   const OSCClientKey key(IPAddressAndPort(localhostIP_IPv4, 7000), "desk", OSC_CLIENT_KIND_UDP_OSC);
   OSCPacketBufferRef packet = OSCAllocPacketBuffer(12, key);
   ASSERT_NE(packet(), nullptr);
   const Bytes a = IntMessage("/a", 1);
   memcpy(packet()->packetData, a.data(), a.size());
   OSCAcceptPacket(state, root, packet);
   ASSERT_EQ(Methods(), (Names{"/a"}));
   EXPECT_EQ(calls[0].clientKey, &packet()->clientKey);
   EXPECT_EQ(state.pendingQueue.GetNumItems(), 0u);
}

TEST_F(ReceiverFixture, DroppedPackets)
{
   AddMethod("/nullx");
   LogCapture log;
   Accept(Padded("/null"));
   Accept(Padded("/nullx"));
   EXPECT_EQ(Methods(), (Names{"/nullx"}));
   EXPECT_TRUE(state.unmatchedPatternCounts.IsEmpty()); // "/null" goes nowhere, silently
   EXPECT_TRUE(log.text.empty()) << log.text;

   OSCPacketBufferRef six = MakePacket(Bytes{'/', 'a', 0, 0, 0, 0});
   OSCAcceptPacket(state, root, six);
   EXPECT_TRUE(log.Contains("OSC packet size (6 bytes) not a multiple of 4.")) << log.text;

   Accept(Join({Padded("#bundle"), Bytes{0, 0, 0, 0}}));
   EXPECT_TRUE(log.Contains("Bundle message too small (12 bytes) for time tag.")) << log.text;

   Accept(Bytes{'/', 'a', 0, 'z'});
   EXPECT_TRUE(log.Contains("Bad message name string: Incorrectly padded string.")) << log.text;

   Accept(Padded("ab"));
   EXPECT_TRUE(log.Contains("Invalid address: \"ab\" does not begin with /")) << log.text;

   OSCPacketBufferRef oversized = MakePacket(Padded("/nullx"));
   oversized()->dataSize = OSC_PACKET_BUFFER_SIZE + 4; // never read past the buffer, whatever the size says
   OSCAcceptPacket(state, root, oversized);
   EXPECT_EQ(calls.size(), 1u);
   EXPECT_EQ(state.pendingQueue.GetNumItems(), 0u);
}

TEST_F(ReceiverFixture, TimeTagsOrderTheQueue)
{
   AddMethod("/a");
   AddMethod("/b");
   AddMethod("/c");
   const uint64 t = 1000ULL << 32;
   Accept(Bundle(t + 2, {IntMessage("/c", 0)}));
   Accept(Bundle(t, {IntMessage("/a", 0), IntMessage("/b", 0)}));
   Accept(Bundle(t + 2, {IntMessage("/a", 0)}));
   EXPECT_TRUE(calls.empty());
   EXPECT_EQ(OSCGetNextEventTime(state), t);

   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(state, root, t - 1));
   EXPECT_TRUE(calls.empty());
   OSCInvokeAllMessagesThatAreReady(state, root, t);
   EXPECT_EQ(Methods(), (Names{"/a", "/b"}));
   EXPECT_EQ(OSCGetNextEventTime(state), t + 2);
   OSCInvokeAllMessagesThatAreReady(state, root, OSCTT_BiggestPossibleTimeTag());
   EXPECT_EQ(Methods(), (Names{"/a", "/b", "/c", "/a"})); // equal tags keep their order of arrival
   EXPECT_EQ(OSCGetNextEventTime(state), OSCTT_BiggestPossibleTimeTag());
   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(state, root, OSCTT_BiggestPossibleTimeTag()));

   // Once the receiver knows a later time, packets due by then run as they arrive.
   calls.clear();
   Accept(Bundle(t + 1, {IntMessage("/b", 0)}));
   EXPECT_EQ(Methods(), (Names{"/b"}));
}

TEST_F(ReceiverFixture, BundleContents)
{
   AddMethod("/a");
   AddMethod("/b");
   LogCapture log;
   Accept(Bundle(9, {IntMessage("/a", 1), Bundle(5, {IntMessage("/b", 1)}), Bundle(1, {IntMessage("/b", 2)})}));
   OSCInvokeAllMessagesThatAreReady(state, root, 9);
   EXPECT_EQ(Methods(), (Names{"/b", "/a"})); // the sub-bundle tagged "immediately" is due before its enclosing one
   EXPECT_TRUE(log.Contains("Time tag of sub-bundle (5) is before time tag of enclosing bundle (9).")) << log.text;

   calls.clear();
   Bytes bad = Bundle(1, {IntMessage("/a", 1)});
   const Bytes six = BigEndian32(6);
   bad.insert(bad.end(), six.begin(), six.end());
   bad.insert(bad.end(), {0, 0, 0, 0, 0, 0, 0, 0});
   Accept(bad);
   EXPECT_EQ(Methods(), (Names{"/a"})); // the element before the bad size still runs
   EXPECT_TRUE(log.Contains("Bad size count 6 in bundle (not a multiple of 4).")) << log.text;

   calls.clear();
   Accept(Join({Bundle(1, {IntMessage("/b", 1)}), BigEndian32(0xFFFFFFF0), Bytes(4)}));
   EXPECT_EQ(Methods(), (Names{"/b"}));
   EXPECT_TRUE(log.Contains("Bad size count 4294967280 in bundle (only 4 bytes left in entire bundle).")) << log.text;
}

TEST_F(ReceiverFixture, UnmatchedAddressesAreReportedEvery5Seconds)
{
   const uint64 now = GetRunTime64();
   ASSERT_GE(now, OSC_UNMATCHED_REPORT_INTERVAL);
   state.lastUnmatchedReportTime = now - OSC_UNMATCHED_REPORT_INTERVAL;
   LogCapture log;
   Accept(Padded("/nomatch"));
   EXPECT_TRUE(log.Contains("Message pattern \"/nomatch\" did not correspond to any address in the OSC subsystem (1 "
                            "instances of this error)."))
       << log.text;
   EXPECT_TRUE(state.unmatchedPatternCounts.IsEmpty());

   log.text.clear();
   Accept(Padded("/nomatch"));
   Accept(Padded("/nomatch"));
   Accept(Padded("/interface"));
   EXPECT_TRUE(log.text.empty()) << log.text; // counted silently within the 5 seconds
   EXPECT_EQ(state.unmatchedPatternCounts.GetWithDefault("/nomatch"), 2u);

   state.lastUnmatchedReportTime -= OSC_UNMATCHED_REPORT_INTERVAL;
   Accept(Padded("/other"));
   EXPECT_TRUE(log.Contains("\"/nomatch\" did not correspond to any address in the OSC subsystem (2 instances"));
   EXPECT_TRUE(log.Contains("\"/other\" did not correspond to any address in the OSC subsystem (1 instances"));
   EXPECT_FALSE(log.Contains("/interface")) << log.text;

   // However many patterns a sender makes up, the table stays bounded.
   for (uint32 i = 0; i < OSC_MAX_UNMATCHED_PATTERNS + 50; i++) Accept(Padded("/p" + std::to_string(i)));
   EXPECT_EQ(state.unmatchedPatternCounts.GetNumItems(), OSC_MAX_UNMATCHED_PATTERNS);
   EXPECT_EQ(state.uncountedUnmatchedMessages, 50u);

   log.text.clear();
   SetOSCUnknownPatternWarningsEnabled(false);
   EXPECT_TRUE(log.Contains("Disabling generation of warnings about unknown OSC control patterns.")) << log.text;
   EXPECT_FALSE(GetOSCUnknownPatternWarningsEnabled());
   state.lastUnmatchedReportTime = 0;
   Accept(Padded("/quiet"));
   EXPECT_FALSE(log.Contains("/quiet")) << log.text;
   EXPECT_TRUE(state.unmatchedPatternCounts.IsEmpty()); // emptied all the same
   SetOSCUnknownPatternWarningsEnabled(true);
}

TEST_F(ReceiverFixture, QueueLimits)
{
   LogCapture log;
   OSCQueue empty;
   EXPECT_EQ(empty.RemoveEarliest()(), nullptr); // logged, and the host goes on
   EXPECT_TRUE(log.Contains("OSCQueueRemoveEarliest: empty queue")) << log.text;

   const Bytes future = Bundle(1000ULL << 32, {IntMessage("/a", 1)});
   for (uint32 i = 0; i < OSC_MAX_PENDING_ITEMS + 10; i++) Accept(future);
   EXPECT_EQ(state.pendingQueue.GetNumItems(), OSC_MAX_PENDING_ITEMS);
   EXPECT_TRUE(log.Contains("OSC receive queue is full")) << log.text;

   OSCReceiveState* allocated = AllocateOSCReceiveState();
   ASSERT_NE(allocated, nullptr);
   EXPECT_EQ(allocated->lastInvokeTime, 1u);
   FreeOSCReceiveState(allocated);
   FreeOSCReceiveState(nullptr);
}

TEST(OSCAddressSpaceTest, AddressStringsAndContexts)
{
   OSCContainerRef root(new OSCContainer);
   OSCContainerRef a(new OSCContainer(root(), "a", "aux"));
   OSCContainerRef b(new OSCContainer(a(), "b", ""));
   ASSERT_TRUE(root()->AddChild(a).IsOK());
   ASSERT_TRUE(a()->AddChild(b).IsOK());

   char out[16];
   ASSERT_TRUE(root()->GetAddressString(out, sizeof(out)));
   EXPECT_STREQ(out, "/");
   ASSERT_TRUE(b()->GetAddressString(out, 6));
   EXPECT_STREQ(out, "/a/b/");
   LogCapture log;
   EXPECT_FALSE(b()->GetAddressString(out, 5));
   EXPECT_STREQ(out, "");
   EXPECT_TRUE(log.Contains("Address string too long (room for 5 chars; need 6)")) << log.text;
   EXPECT_FALSE(root()->GetAddressString(out, 1));

   int oldContext = 0, newContext = 0, otherContext = 0;
   Ref<OSCMethod> m1(new OSCMethod(nullptr, &oldContext, "/x"));
   Ref<OSCMethod> m2(new OSCMethod(nullptr, &oldContext, "/y"));
   Ref<OSCMethod> m3(new OSCMethod(nullptr, &otherContext, "/z"));
   ASSERT_TRUE(root()->AddMethod(m1).IsOK());
   ASSERT_TRUE(b()->AddMethod(m2).IsOK());
   ASSERT_TRUE(b()->AddMethod(m3).IsOK());
   root()->RecursiveChangeMethodContexts(&oldContext, &newContext);
   EXPECT_EQ(m1()->context, &newContext);
   EXPECT_EQ(m2()->context, &newContext);
   EXPECT_EQ(m3()->context, &otherContext);

   // Replacing a method of the same name drops the old one (and the key that pointed into its name).
   Ref<OSCMethod> again(new OSCMethod(nullptr, &otherContext, "/x"));
   ASSERT_TRUE(root()->AddMethod(again).IsOK());
   m1.Reset();
   Ref<OSCCallbackList> list = root()->DispatchMessage("/x");
   ASSERT_NE(list(), nullptr);
   EXPECT_EQ(list()->context, &otherContext);
   EXPECT_EQ(list()->next(), nullptr);
   ReleaseCallbackList(list);
   EXPECT_EQ(list(), nullptr);
   EXPECT_EQ(root()->RemoveMethod("/x"), B_NO_ERROR);
   EXPECT_EQ(root()->RemoveMethod("/x"), B_DATA_NOT_FOUND);
}
