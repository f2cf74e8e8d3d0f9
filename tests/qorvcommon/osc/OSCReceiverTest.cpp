#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "OSCReceiverFixture.h"
#include "OSCTestPackets.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/osc/OSCPatternMatch.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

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
       // Bytes above 0x7F are compared as signed characters: a range from a high byte to a low one takes both ends.
       {"/[\xf0-z]", "/a", true},
       {"/[\xf0-z]", "/\xf5", true},
       {"/[\xf0-z]", "/\xe0", false},
       {"/[a-\xf6]", "/b", false},
       {"/[!\x01-\xff]", "/a", true},
       {"/[\xe4-\xf6]x", "/\xf0x", true},
       {"/[!\xe4-\xf6]", "/\xf0", false},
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
   // Stars and alternatives that a backtracking match would retry exponentially often: the automaton's steps stay
   // within pattern length times name length.
   std::string stars = "/";
   for (int i = 0; i < 400; i++) stars += "*a";
   stars += "b";
   std::string lists = "/";
   for (int i = 0; i < 200; i++) lists += "{a,aa,aaa}";
   lists += "b";
   const std::string name = "/" + std::string(120, 'a');
   const std::string longName = "/" + std::string(1000, 'a') + "b";

   OSCPatternMatcher starMatcher(stars.c_str());
   OSCPatternMatcher listMatcher(lists.c_str());
   EXPECT_FALSE(starMatcher.Match(name.c_str()));
   EXPECT_FALSE(listMatcher.Match(name.c_str()));
   EXPECT_TRUE(starMatcher.Match(longName.c_str()));
   EXPECT_LE(starMatcher.GetNumSteps(), 4 * stars.size() * (name.size() + longName.size()));
   EXPECT_LE(listMatcher.GetNumSteps(), 4 * lists.size() * name.size());
   EXPECT_TRUE(OSCPatternMatch(stars.c_str(), longName.c_str())); // the one-off form has no step limit
}

TEST(OSCPatternMatchTest, StepsFollowTheLiveStatesNotThePatternLength)
{
   // 2000 characters of pattern, of which only a few states are alive at a time: a run of '*' is one state.
   const std::string stars = "/m1" + std::string(2000, '*');
   const std::string literal = "/" + std::string(2000, 'x') + "*";
   OSCMatchWork starWork, literalWork;
   OSCPatternMatcher starMatcher(stars.c_str(), &starWork);
   OSCPatternMatcher literalMatcher(literal.c_str(), &literalWork);
   uint64 nameCharacters = 0, matched = 0;
   for (int i = 0; i < 1000; i++)
   {
      const std::string method = "/m" + std::to_string(i);
      nameCharacters += method.size() + 1;
      matched += starMatcher.Match(method.c_str()) ? 1 : 0;
      EXPECT_FALSE(literalMatcher.Match(method.c_str()));
   }
   EXPECT_EQ(matched, 111u); // 1, 10-19, 100-199
   EXPECT_LE(starMatcher.GetNumSteps(), 8 * nameCharacters);
   EXPECT_LE(literalMatcher.GetNumSteps(), 8 * nameCharacters);
   EXPECT_FALSE(starMatcher.IsOutOfWork());

   // A pattern that keeps hundreds of states alive costs more steps, within its bound, and matches.
   const std::string costly = "/{" +
                              []
   {
      std::string alts;
      for (int i = 0; i < 500; i++) alts += "a,";
      return alts;
   }() + "b}";
   OSCMatchWork costlyWork;
   OSCPatternMatcher costlyMatcher(costly.c_str(), &costlyWork);
   EXPECT_TRUE(costlyMatcher.Match("/b"));
   EXPECT_TRUE(costlyMatcher.Match("/a"));
   EXPECT_FALSE(costlyMatcher.Match("/c"));
   EXPECT_FALSE(costlyMatcher.IsOutOfWork());
}

TEST(OSCPatternMatchTest, StepsStayWithinTheBoundOfPatternTimesName)
{
   // Patterns built to keep as many states alive as they can, each against names that match and names that do not:
   // no match may take more steps than the bound of pattern length times name length, and every step is charged to
   // the matcher's work.
   auto repeat = [](const std::string& piece, int n)
   {
      std::string ret;
      for (int i = 0; i < n; i++) ret += piece;
      return ret;
   };
   auto alternatives = [](int n)
   {
      std::string ret = "{";
      for (int i = 1; i <= n; i++) ret += std::to_string(i) + ((i < n) ? "," : "}");
      return ret;
   };
   const std::string patterns[] = {
       "/" + alternatives(64),
       "/" + alternatives(1000),
       "/" + repeat("*?", 300),
       "/" + repeat("*[a-z0-9]", 200),
       "/" + repeat("[!x]", 400),
       "/" + repeat("*{a,b,ab,ba}", 100),
       "/*" + repeat("{a,aa,aaa}?", 100) + "*",
       "/" + repeat("*a", 500) + "b",
       "/" + repeat("*[abcdefghijklmnopqrstuvwxyz]", 50) + "{" + repeat("a,", 300) + "b}",
   };
   const std::string names[] = {
       "/", "/5", "/64", "/1000", "/b", "/ab", "/" + std::string(300, 'a'), "/" + std::string(200, 'a') + "b",
   };
   for (const std::string& pattern : patterns)
   {
      OSCMatchWork work;
      OSCPatternMatcher matcher(pattern.c_str(), &work);
      for (const std::string& name : names)
      {
         const uint64 before = matcher.GetNumSteps();
         const bool matched = matcher.Match(name.c_str());
         EXPECT_EQ(matched, OSCPatternMatch(pattern.c_str(), name.c_str())) << pattern << " " << name;
         EXPECT_LE(matcher.GetNumSteps() - before, GetOSCPatternStepBound(pattern.size(), name.size()))
             << pattern << " " << name;
      }
      EXPECT_FALSE(matcher.IsOutOfWork()) << pattern;
      // Every step is charged, and so is reading the pattern.
      EXPECT_EQ(work.GetCount(OSC_WORK_PATTERN_BYTE), pattern.size() + 1) << pattern;
      EXPECT_EQ(work.GetCount(OSC_WORK_STEP), matcher.GetNumSteps()) << pattern;
   }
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

   // However many patterns a sender makes up, the table stays bounded, and so does the report: a line for each of the
   // first patterns, one for the rest.
   for (uint32 i = 0; i < OSC_MAX_UNMATCHED_PATTERNS + 50; i++) Accept(Padded("/p" + std::to_string(i)));
   EXPECT_EQ(state.unmatchedPatternCounts.GetNumItems(), OSC_MAX_UNMATCHED_PATTERNS);
   EXPECT_EQ(state.uncountedUnmatchedMessages, 50u);
   log.events.clear();
   state.lastUnmatchedReportTime -= OSC_UNMATCHED_REPORT_INTERVAL;
   Accept(Padded("/last"));
   ASSERT_EQ(log.events.size(), OSC_MAX_UNMATCHED_PATTERNS_LOGGED + 1);
   EXPECT_NE(log.events.back().text.find("291 more messages (of 240 more patterns counted) matched no address"),
             std::string::npos)
       << log.events.back().text;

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

   // An address's bundles due later wait within its share (here of the bytes: each keeps a packet of its own).
   const Bytes future = Bundle(1000ULL << 32, {IntMessage("/a", 1)});
   const uint32 share = static_cast<uint32>((OSC_MAX_PENDING_BYTES / OSC_PENDING_SHARE_DIVISOR) /
                                            (OSC_PENDING_ITEM_BYTES + OSC_PENDING_PACKET_BYTES));
   for (uint32 i = 0; i < share + 10; i++) Accept(future);
   EXPECT_EQ(state.pendingQueue.GetNumItems(), share);
   EXPECT_EQ(state.bundlesRefused, 10u);
   EXPECT_TRUE(log.Contains("1 bundle due later not queued: its address's waiting bundles hold")) << log.text;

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

TEST_F(ReceiverFixture, LongWildcardPatternsAgainstManyMethodsCostLittle)
{
   // 3000 methods and 200 messages whose 2 KB patterns keep at most a few states alive: reading each pattern again
   // for every method and stepping every position of it for every character took minutes here.
   for (int i = 0; i < 3000; i++) AddMethod(("/m" + std::to_string(i)).c_str());
   const std::string stars = "/m1" + std::string(2000, '*');
   const std::string literal = "/" + std::string(2000, 'x') + "*";
   const auto start = std::chrono::steady_clock::now();
   for (int i = 0; i < 100; i++)
   {
      Accept(OSCMessage(stars, ",", {}));
      Accept(OSCMessage(literal, ",", {}));
   }
   EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)); // generous: about a second here
   EXPECT_EQ(calls.size(), 100u * 1111u);                                         // 1, 10-19, 100-199, 1000-1999
}

TEST_F(ReceiverFixture, ListsOfManyAlternativesMatchTheirMethods)
{
   // Each alternative keeps a state alive at the list's first character: the message must still reach exactly the
   // methods its list names, whatever the number of alternatives (a fixed number of steps per name character dropped
   // these).
   for (int i = 1; i <= 2000; i++) AddMethod(("/" + std::to_string(i)).c_str());
   AddMethod("/a");
   auto list = [](int n)
   {
      std::string ret = "/{";
      for (int i = 1; i <= n; i++) ret += std::to_string(i) + ((i < n) ? "," : "}");
      return ret;
   };
   auto sortedCalls = [this]
   {
      std::vector<int> ret;
      for (const Call& c : calls) ret.push_back(std::stoi(c.method.substr(1)));
      std::sort(ret.begin(), ret.end());
      return ret;
   };
   auto oneTo = [](int n)
   {
      std::vector<int> ret;
      for (int i = 1; i <= n; i++) ret.push_back(i);
      return ret;
   };

   LogCapture log;
   Accept(OSCMessage(list(64), ",", {}));
   EXPECT_EQ(sortedCalls(), oneTo(64));

   // A list of 1000 is longer than a packet holds: it goes straight to the address space.
   calls.clear();
   Ref<OSCCallbackList> found = root.DispatchMessage(list(1000).c_str());
   for (const OSCCallbackList* node = found(); node != nullptr; node = node->next())
      Record(OSCMethodCallbackArgs{node->callback, node->context, 0, nullptr, nullptr});
   ReleaseCallbackList(found);
   EXPECT_EQ(sortedCalls(), oneTo(1000));

   calls.clear();
   std::string costly = "/{";
   for (int i = 0; i < 500; i++) costly += "x,";
   costly += "a}";
   Accept(OSCMessage(costly, ",", {}));
   EXPECT_EQ(Methods(), Names{"/a"});
   EXPECT_EQ(state.packetsOverMatchWork, 0u);
   EXPECT_FALSE(log.Contains("dropped")) << log.text; // the receiver's "packet dropped", dispatch's "message dropped"
}
