// What an OSC packet's matching work costs, kind by kind, and the costliest packets that can be built.
//
// First the calibration: for each kind of matching work (OSCMatchWorkKind), packets where that kind is most of the
// work, in the address space where it costs most (a table of a million methods, which the caches do not hold, for
// the look-ups and visits); each packet's processor time, less what the kinds measured before it in like conditions
// cost there, divided by the number of its kind, is that kind's cost (its other work counted in, so it errs high). The
// charge a kind should have is its costliest figure in quarter nanoseconds, rounded up (OSC_MATCH_WORK_UNITS takes the
// median of three calibrations), next to the charge it has.
//
// Then the costliest packets (at most the 2048 bytes of a datagram) against address spaces of 10 000 methods (names of
// 200 and of 8 characters) and of a million, each accepted by a fresh receiver, with what became of it, its
// processor time and the units of matching work its addresses were charged; a packet that spends its budget should
// take about a second, whatever its shape. Last, what the queue's bounds cost a packet: bundles due later that take
// room from other senders, or are refused.
//
// Times are the processor time of this thread: the least of some runs (--runs), each repeating a packet until it has
// taken a tenth of a second. Not Google Benchmark: only the worst matters.
// The packets are measured by their units alone (no ceiling of processor time, unless --ceiling gives one); the table
// says how often each read the thread's clock for the ceiling's check, and what those reads cost it.
//   qorvcommon_OSCWorstPacketBench [--quick] [--runs CALIBRATION TABLE] [--only PACKET] [--in SPACE] [--ceiling S]
// --quick: one run of each, no million methods; --runs: the runs of a calibration packet (3) and of a costly one (1);
// --only: the costliest packets whose names hold the text, and nothing else ("calibration", "queue": that part alone);
// --in: only against the address spaces whose names hold the text.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ThreadClock.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTestPackets.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

uint64 _calls = 0;

void CountCall(const OSCMethodCallbackArgs&)
{
   _calls++;
}

/** "/" and the number, padded with the padding's characters in turn to the length. */
std::string NumberedName(int i, size_t length, const char* padding = "x")
{
   std::string name = "/";
   name += std::to_string(i);
   for (size_t p = 0; name.size() < length; p++) name += padding[p % strlen(padding)];
   return name;
}

/** Methods whose names are "/" and a number, padded to the length with 'x' (none ends in 'c'), or with the padding
 *  given ("ab": every set, list and alternative of the shapes below that names a or b matches, and the shapes' 'x'
 *  at the end does not). */
OSCContainerRef Space(int count, size_t length, const char* padding = "x")
{
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < count; i++)
      (void)root()->AddMethod(
          Ref<OSCMethod>(new OSCMethod(CountCall, nullptr, NumberedName(i, length, padding).c_str())));
   return root;
}

/** Methods of 200 characters: "/" and a number, padded with letters drawn at random from the given ones (so that
 *  sets and lists of those letters match some characters and not others, the branches of every step unforeseeable). */
OSCContainerRef RandomSpace(int count, size_t length, const char* letters, unsigned seed)
{
   std::mt19937 rnd(seed);
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < count; i++)
   {
      std::string name = std::string("/").append(std::to_string(i));
      while (name.size() < length) name += letters[rnd() % strlen(letters)];
      (void)root()->AddMethod(Ref<OSCMethod>(new OSCMethod(CountCall, nullptr, name.c_str())));
   }
   return root;
}

/** Methods of eight segments of random lengths (1 to maxLength) and random letters and digits. */
OSCContainerRef RandomSegmentedSpace(int count, int maxLength, unsigned seed)
{
   std::mt19937 rnd(seed);
   static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < count; i++)
   {
      std::string name;
      for (int s = 0; s < 8; s++)
      {
         name += '/';
         const int length = 1 + static_cast<int>(rnd() % static_cast<unsigned>(maxLength));
         for (int k = 0; k < length; k++) name += alphabet[rnd() % 36];
      }
      (void)root()->AddMethod(Ref<OSCMethod>(new OSCMethod(CountCall, nullptr, name.c_str())));
   }
   return root;
}

/** The longest address of a one-message packet with no arguments: 2043 characters (its NUL, then ",", padded). */
constexpr size_t LONGEST_ADDRESS = 2043;

/** The piece repeated to fill the longest address between the head and the tail. */
std::string Filled(const std::string& head, const std::string& piece, const std::string& tail)
{
   const size_t count = (LONGEST_ADDRESS - head.size() - tail.size()) / piece.size();
   return String(head.c_str()).Append(piece.c_str(), static_cast<uint32>(count)).Append(tail.c_str()).Cstr();
}

/** As many of the addresses (taken in turn) as a bundle of messages without arguments holds in a packet. */
std::vector<std::string> AsManyAsFit(const std::vector<std::string>& addresses)
{
   std::vector<std::string> ret;
   size_t size = 16;
   for (size_t i = 0;; i++)
   {
      const std::string& a = addresses[i % addresses.size()];
      const size_t add = 4 + Padded(a).size() + 4;
      if (size + add > OSC_PACKET_BUFFER_SIZE) return ret;
      size += add;
      ret.push_back(a);
   }
}

Bytes Packet(const std::vector<std::string>& addresses)
{
   if (addresses.size() == 1) return OSCMessage(addresses[0], ",");
   std::vector<Bytes> messages;
   for (const std::string& address : addresses) messages.push_back(OSCMessage(address, ","));
   return Bundle(1, messages);
}

OSCPacketBufferRef MakePacket(const Bytes& bytes)
{
   if (bytes.size() > OSC_PACKET_BUFFER_SIZE)
   {
      fprintf(stderr, "OSCWorstPacketBench: a packet of %zu bytes, more than a packet holds\n", bytes.size());
      exit(1);
   }
   OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(bytes.size()));
   memcpy(packet()->packetData, bytes.data(), bytes.size());
   return packet;
}

/** The packets' ceiling of processor time: none unless given (--ceiling), so that the units alone are measured. */
uint64 _ceiling = UINT64_MAX;

struct Measured
{
   double seconds = 0;                                 // a packet, least of the runs
   bool dropped = false;                               // for its matching work
   OSCMatchWork work{OSC_PACKET_MATCH_WORK, _ceiling}; // what its addresses were charged (again with one budget)
};

int _runs = 3;

/** The packet accepted by fresh receivers, timed as the file's head says, and its work counted. */
Measured Measure(const OSCContainer& root, const std::vector<std::string>& addresses)
{
   const OSCPacketBufferRef packet = MakePacket(Packet(addresses));
   Measured m;
   m.seconds = 1e9;
   for (int run = 0; run < _runs; run++)
   {
      uint64 count = 0;
      double spent = 0;
      do {
         OSCReceiveState receiver;
         receiver.matchCpuCeiling = _ceiling;
         const double start = ThreadSeconds();
         OSCAcceptPacket(receiver, root, packet);
         spent += ThreadSeconds() - start;
         count++;
         m.dropped = (receiver.packetsOverMatchWork > 0);
      } while (spent < 0.1);
      m.seconds = std::min(m.seconds, spent / static_cast<double>(count));
   }
   m.work = OSCMatchWork(OSC_PACKET_MATCH_WORK, _ceiling);
   for (const std::string& address : addresses)
   {
      Ref<OSCCallbackList> list = root.DispatchMessage(address.c_str(), &m.work);
      m.work.EndSpan();
      ReleaseCallbackList(list);
      if ((list() == nullptr) && (!m.work.IsSpent()))
         (void)ChargeOSCExactAddress(m.work, address.size(), OSC_WORK_UNMATCHED);
   }
   return m;
}

const char* const KIND_NAMES[OSC_NUM_MATCH_WORK_KINDS] = {"address", "byte",    "pattern byte", "unmatched",
                                                          "method",  "matched", "step"};

struct Calibration
{
   OSCMatchWorkKind kind;
   const char* what;
   const OSCContainer* root;
   std::vector<std::string> addresses;
   std::vector<OSCMatchWorkKind> known; // taken off at their figures so far; the other kinds' work is counted in
};

std::vector<std::string> Distinct(int count, int first, size_t length)
{
   std::vector<std::string> ret;
   for (int i = 0; i < count; i++) ret.push_back(NumberedName(first + i * 4999, length));
   return ret;
}

} // namespace

int main(int argc, char** argv)
{
   bool quick = false;
   int tableRuns = 1;
   const char* only = nullptr; // the costliest packets whose names hold this, and nothing else
   const char* in = nullptr;   // only against the address spaces whose names hold this
   for (int i = 1; i < argc; i++)
   {
      if (strcmp(argv[i], "--quick") == 0)
         quick = true;
      else if ((strcmp(argv[i], "--only") == 0) && (i + 1 < argc))
         only = argv[++i];
      else if ((strcmp(argv[i], "--in") == 0) && (i + 1 < argc))
         in = argv[++i];
      else if ((strcmp(argv[i], "--ceiling") == 0) && (i + 1 < argc))
         _ceiling = static_cast<uint64>(atof(argv[++i]) * 1e9);
      else if ((strcmp(argv[i], "--runs") == 0) && (i + 2 < argc))
      {
         _runs = atoi(argv[++i]);
         tableRuns = atoi(argv[++i]);
      }
      else
      {
         fprintf(stderr,
                 "usage: %s [--quick] [--runs CALIBRATION TABLE] [--only PACKET] [--in SPACE] [--ceiling SECONDS]\n",
                 argv[0]);
         return 2;
      }
   }
   if (quick) _runs = 1;
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   SetOSCUnknownPatternWarningsEnabled(false);

   const OSCContainerRef empty(new OSCContainer);
   const OSCContainerRef tenThousandLong = Space(10000, 200);
   const OSCContainerRef tenThousandShort = Space(10000, 8);
   const OSCContainerRef tenThousandAB = Space(10000, 200, "ab");
   const OSCContainerRef tenThousandABC = RandomSpace(10000, 200, "abc", 7);
   const OSCContainerRef million = quick ? OSCContainerRef() : Space(1000000, 8);
   const OSCContainerRef segmented = quick ? OSCContainerRef() : RandomSegmentedSpace(650000, 4, 13);
   const OSCContainer& large = quick ? *tenThousandShort() : *million();
   const char* largeName = quick ? "10 000 x 8" : "1 000 000 x 8";

   std::vector<std::string> unmatched;
   for (int i = 0; i < 300; i++) unmatched.push_back("/u" + std::to_string(i));
   // Each row takes off only the kinds measured before it in the like conditions (the bytes and the counting of
   // unmatched addresses do not depend on the methods); what else its packet does is counted in the row's kind, so
   // that a figure errs high: a method's visit counts its few steps in, an exact address its node.
   const std::vector<OSCMatchWorkKind> bytes = {OSC_WORK_BYTE, OSC_WORK_PATTERN_BYTE};
   const std::vector<OSCMatchWorkKind> visits = {OSC_WORK_BYTE, OSC_WORK_PATTERN_BYTE, OSC_WORK_METHOD,
                                                 OSC_WORK_MATCHED};
   std::vector<Calibration> calibrations = {
       {OSC_WORK_BYTE,
        "exact address of 2043 bytes, unmatched",
        empty(),
        {std::string(LONGEST_ADDRESS, 'x').replace(0, 1, "/")},
        {}},
       {OSC_WORK_PATTERN_BYTE, "\"/xx...x*\" of 2043 bytes", empty(), {Filled("/", "x", "*")}, {OSC_WORK_BYTE}},
       {OSC_WORK_PATTERN_BYTE,
        "\"/[][]...[]*\" (a set every 2 bytes)",
        empty(),
        {Filled("/", "[]", "*")},
        {OSC_WORK_BYTE}},
       {OSC_WORK_PATTERN_BYTE,
        "\"/[!-~]...*\" (sets of wide ranges)",
        empty(),
        {Filled("/", "[!-~]", "*")},
        {OSC_WORK_BYTE}},
       {OSC_WORK_PATTERN_BYTE,
        "\"/{,,...,}*\" (an alternative a byte)",
        empty(),
        {Filled("/{", ",", "}*")},
        {OSC_WORK_BYTE}},
       {OSC_WORK_UNMATCHED, "bundle of distinct unmatched addresses", empty(), AsManyAsFit(unmatched), {OSC_WORK_BYTE}},
       {OSC_WORK_METHOD, "bundle of /q* (a visit each)", &large, AsManyAsFit({"/q*"}), bytes},
       {OSC_WORK_METHOD, "bundle of /q* (a visit each)", tenThousandLong(), AsManyAsFit({"/q*"}), bytes},
       {OSC_WORK_MATCHED, "/*", &large, {"/*"}, {OSC_WORK_BYTE, OSC_WORK_PATTERN_BYTE, OSC_WORK_METHOD}},
       {OSC_WORK_ADDRESS,
        "bundle of distinct exact addresses",
        &large,
        AsManyAsFit(Distinct(200, 1, 8)),
        {OSC_WORK_BYTE}},
       {OSC_WORK_ADDRESS,
        "bundle of distinct exact addresses, none there",
        &large,
        AsManyAsFit(Distinct(200, 1, 7)),
        {OSC_WORK_BYTE, OSC_WORK_UNMATCHED}},
       {OSC_WORK_STEP, "bundle of /*c (few states a character)", tenThousandLong(), AsManyAsFit({"/*c"}), visits},
       {OSC_WORK_STEP, "/*", tenThousandLong(), {"/*"}, visits},
       {OSC_WORK_STEP, "/*?*?...c (many states a character)", tenThousandLong(), {Filled("/", "*?", "c")}, visits},
       {OSC_WORK_STEP, "/*x*x...c", tenThousandLong(), {Filled("/", "*x", "c")}, visits},
       {OSC_WORK_STEP, "/*{x,xx}*{x,xx}...c", tenThousandLong(), {Filled("/", "*{x,xx}", "c")}, visits},
       {OSC_WORK_STEP, "/*[aaa...]c (a set of 2000)", tenThousandLong(), {Filled("/*[", "a", "]c")}, visits},
       {OSC_WORK_STEP, "/*[aaa...]c (a set of 2000)", tenThousandShort(), {Filled("/*[", "a", "]c")}, visits},
       {OSC_WORK_STEP, "/*[a-ba-b...]*[a-b]c", tenThousandLong(), {Filled("/*[", "a-b", "]*[a-b]c")}, visits},
       {OSC_WORK_STEP, "/*{,,...,c}", tenThousandLong(), {Filled("/*{", ",", "c}")}, visits},
       {OSC_WORK_STEP, "/*{ab,ab,...,c}", tenThousandLong(), {Filled("/*{", "ab,", "c}")}, visits},
       {OSC_WORK_STEP, "/*{ab,ab,...,c}, names of a and b", tenThousandAB(), {Filled("/*{", "ab,", "c}")}, visits},
       {OSC_WORK_STEP, "/*[abc]*[abc]...x, names of a and b", tenThousandAB(), {Filled("/", "*[abc]", "x")}, visits},
       {OSC_WORK_STEP, "/*{a,b}*{a,b}...x, names of a and b", tenThousandAB(), {Filled("/", "*{a,b}", "x")}, visits},
       {OSC_WORK_STEP,
        "/*[ab]*[bc]*[ca]...x, random names of a to c",
        tenThousandABC(),
        {Filled("/", "*[ab]*[bc]*[ca]", "x")},
        visits},
       {OSC_WORK_STEP,
        "/*{a,b}*{b,c}*{c,a}...x, random names of a to c",
        tenThousandABC(),
        {Filled("/", "*{a,b}*{b,c}*{c,a}", "x")},
        visits},
       {OSC_WORK_STEP,
        "/*{ab,bc,ca,...,x}, random names of a to c",
        tenThousandABC(),
        {Filled("/*{", "ab,bc,ca,", "x}")},
        visits},
       {OSC_WORK_STEP,
        "/*/*/*/*/*/*/*/*, 650 000 of eight segments",
        quick ? tenThousandShort() : segmented(),
        {"/*/*/*/*/*/*/*/*"},
        visits},
   };

   const bool calibrationOnly = (only != nullptr) && (strcmp(only, "calibration") == 0);
   if ((only != nullptr) && (!calibrationOnly)) calibrations.clear();
   printf("Calibration: ns for one of a kind (the packet's time less its known kinds at the figures above it)\n");
   printf("%-14s %-48s %-14s %10s %12s %9s\n", "kind", "packet", "methods", "us", "count", "ns/one");
   double nsPerOne[OSC_NUM_MATCH_WORK_KINDS] = {};
   for (const Calibration& c : calibrations)
   {
      const Measured m = Measure(*c.root, c.addresses);
      double known = 0;
      for (OSCMatchWorkKind k : c.known) known += nsPerOne[k] * 1e-9 * static_cast<double>(m.work.GetCount(k));
      const uint64 count = m.work.GetCount(c.kind);
      const double ns = (count > 0) ? std::max(0.0, m.seconds - known) * 1e9 / static_cast<double>(count) : 0;
      nsPerOne[c.kind] = std::max(nsPerOne[c.kind], ns);
      const char* space = (c.root == empty())              ? "none"
                          : (c.root == tenThousandLong())  ? "10 000 x 200"
                          : (c.root == tenThousandAB())    ? "10 000 x 200 ab"
                          : (c.root == tenThousandABC())   ? "10 000 x 200 abc"
                          : (c.root == segmented())        ? "650 000 x 8 segments"
                          : (c.root == tenThousandShort()) ? "10 000 x 8"
                                                           : largeName;
      printf("%-14s %-48s %-14s %10.1f %12llu %9.3f\n", KIND_NAMES[c.kind], c.what, space, m.seconds * 1e6,
             static_cast<unsigned long long>(count), ns);
   }
   printf("\n%-14s %12s %20s %12s\n", "kind", "ns/one", "units (1/4 ns, up)", "charged");
   for (int k = 0; k < OSC_NUM_MATCH_WORK_KINDS; k++)
      printf("%-14s %12.3f %20.0f %12llu\n", KIND_NAMES[k], nsPerOne[k], std::max(1.0, std::ceil(nsPerOne[k] * 4)),
             static_cast<unsigned long long>(OSC_MATCH_WORK_UNITS[k]));

   if (calibrationOnly) return 0;

   printf("\nThe costliest packets; budget %llu units of matching work a packet\n",
          static_cast<unsigned long long>(OSC_PACKET_MATCH_WORK));
   // What the ceiling's check costs a packet: its reads of the clock (one an interval of units), each timed here.
   const double clockNs = ThreadClockReadNs();
   printf("(a read of the thread's processor clock: %.0f ns; the ceiling %s)\n", clockNs,
          (_ceiling == UINT64_MAX) ? "set to none: the units alone" : "as given");
   printf("%-36s %-16s %6s %9s %10s %12s %8s %6s %8s\n", "packet", "methods x length", "bytes", "outcome", "CPU s",
          "units", "ns/unit", "reads", "check %");
   struct Shape
   {
      const char* name;
      std::vector<std::string> addresses;
   };
   const std::vector<Shape> shapes = {
       {"/* (ordinary: every method)", {"/*"}},
       {"/12* (ordinary: a prefix)", {"/12*"}},
       {"/*{ab,ab,...,c}", {Filled("/*{", "ab,", "c}")}},
       {"/*{a,a,...,c}", {Filled("/*{", "a,", "c}")}},
       {"/*{,,...,c} (empty alternatives)", {Filled("/*{", ",", "c}")}},
       {"/*[...]c (2000-member set)", {Filled("/*[", "a", "]c")}},
       {"/*[...]*[...]c (sets of ranges)", {Filled("/*[", "a-b", "]*[a-b]c")}},
       {"/*?*?...c", {Filled("/", "*?", "c")}},
       {"/*x*x...c", {Filled("/", "*x", "c")}},
       {"/*{x,xx}*{x,xx}...c", {Filled("/", "*{x,xx}", "c")}},
       {"/*[abc]*[abc]...x", {Filled("/", "*[abc]", "x")}},
       {"/*{a,b}*{a,b}...x", {Filled("/", "*{a,b}", "x")}},
       {"/*[ab]*[bc]*[ca]...x", {Filled("/", "*[ab]*[bc]*[ca]", "x")}},
       {"/*{a,b}*{b,c}*{c,a}...x", {Filled("/", "*{a,b}*{b,c}*{c,a}", "x")}},
       {"/*{ab,bc,ca,...,x}", {Filled("/*{", "ab,bc,ca,", "x}")}},
       {"/*/*/*/*/*/*/*/* (eight segments)", {"/*/*/*/*/*/*/*/*"}},
       {"bundle of /q*", AsManyAsFit({"/q*"})},
       {"bundle of /*c", AsManyAsFit({"/*c"})},
       {"bundle of /*", AsManyAsFit({"/*"})},
   };
   std::vector<std::pair<const char*, const OSCContainer*>> spaces = {{"10 000 x 200", tenThousandLong()},
                                                                      {"10 000 x 200 ab", tenThousandAB()},
                                                                      {"10 000 x 200 abc", tenThousandABC()},
                                                                      {"10 000 x 8", tenThousandShort()}};
   if (!quick)
   {
      spaces.push_back({"1 000 000 x 8", million()});
      spaces.push_back({"650 000 x 8 segments", segmented()});
   }
   const int runs = _runs;
   _runs = quick ? 1 : tableRuns;
   bool anyShape = false;
   const auto row = [&](const Shape& shape, const char* space, const OSCContainer& root)
   {
      if ((only != nullptr) && (strstr(shape.name, only) == nullptr)) return;
      if ((in != nullptr) && (strstr(space, in) == nullptr)) return;
      anyShape = true;
      const Measured m = Measure(root, shape.addresses);
      const uint32 reads = m.work.GetCpuCeiling().GetNumReads();
      printf("%-36s %-16s %6zu %9s %10.3f %12llu %8.3f %6u %8.3f\n", shape.name, space, Packet(shape.addresses).size(),
             m.dropped ? "dropped" : "run", m.seconds, static_cast<unsigned long long>(m.work.GetCharged()),
             m.seconds * 1e9 / static_cast<double>(m.work.GetCharged()), reads,
             100.0 * reads * clockNs * 1e-9 / m.seconds);
   };
   for (const auto& [space, root] : spaces)
      for (const Shape& shape : shapes) row(shape, space, *root);
   // Bundles of star runs with lists over tens of thousands of methods
   // (tests/qorvcommon/osc/OrdinaryWorkUnitsTest.cpp): run within a packet's 2^32 units at the charges of then, dropped
   // part way by them at those that came after.
   if (!quick)
   {
      const OSCContainerRef starRunSpace = RandomSpace(96000, 16, "abc", 7);
      const std::vector<std::string> eight(8, "/*{a,b}*{a,b}*{a,b}*{a,b}c");
      row({"bundle of 8 /*{a,b}*{a,b}*{a,b}*{a,b}c", eight}, "96 000 x 16 abc", *starRunSpace());
   }
   _runs = runs;
   if ((only != nullptr) && (strcmp(only, "queue") != 0))
   {
      if (anyShape) return 0;
      fprintf(stderr, "%s: --only %s names no packet, nor \"calibration\" or \"queue\"\n", argv[0], only);
      return 2;
   }

   // The queue, full of bundles due later, then a packet holding as many nested bundles due later as fit, due before
   // those that wait: each takes room from the address holding the most among those with a bundle due after it
   // (the queue read from its end down to its time tag), or from its own address's when its share is full.
   printf("\nThe queue's bounds: a packet of nested bundles due later against a full queue\n");
   const uint64 later = 4000000000ULL << 32;
   std::vector<Bytes> nested((OSC_PACKET_BUFFER_SIZE - 16) / 20);
   for (size_t i = 0; i < nested.size(); i++) nested[i] = Bundle(later + i, {});
   const OSCPacketBufferRef many = MakePacket(Bundle(1, nested));
   struct Fill
   {
      const char* what;
      uint32 addresses;  // packets from addresses 1, 2, ... in turn
      uint32 packets;    // sent in all
      uint32 perPacket;  // bundles nested in each (1: the packet is the bundle)
      bool holderBefore; // address 1's bundles due before the packet's (the queue is read past all the others')
      uint32 from;       // the address of the packet of nested bundles
   };
   const Fill fills[] = {
       {"5 addresses; from a new one", 5, 5000, 1, false, 60000},
       {"5 addresses, the one holding the most due first; from a new one", 5, 5000, 1, true, 60000},
       {"4000 addresses of a bundle each; from a new one", 4000, 4000, 1, false, 60000},
       {"5 addresses; from one of them (its share full)", 5, 5000, 1, false, 2},
       {"80 addresses of 60 nested bundles (the count full); from a new one", 80, 80, 60, false, 60000},
       {"80 addresses of 60 nested, the most held due first; from a new one", 80, 80, 60, true, 60000},
   };
   auto address = [](uint32 n) { return IPAddressAndPort(IPAddress(0x0A000000u + n), 9000); };
   for (const Fill& f : fills)
   {
      double best = 1e9;
      uint64 dropped = 0, refused = 0;
      for (int run = 0; run < _runs; run++)
      {
         OSCReceiveState receiver;
         for (uint32 i = 0; i < f.packets; i++)
         {
            const uint32 n = 1 + i % f.addresses;
            const uint64 tag = ((f.holderBefore) && (n == 1)) ? later - 1 : later + 1000 + i;
            std::vector<Bytes> bundles(f.perPacket, Bundle(tag, {}));
            OSCPacketBufferRef p = MakePacket((f.perPacket == 1) ? bundles[0] : Bundle(1, bundles));
            p()->clientKey.address = address(n);
            OSCAcceptPacket(receiver, *empty(), p);
         }
         many()->clientKey.address = address(f.from);
         const uint64 droppedBefore = receiver.bundlesDroppedForRoom, refusedBefore = receiver.bundlesRefused;
         const double start = ThreadSeconds();
         OSCAcceptPacket(receiver, *empty(), many);
         best = std::min(best, ThreadSeconds() - start);
         dropped = receiver.bundlesDroppedForRoom - droppedBefore;
         refused = receiver.bundlesRefused - refusedBefore;
      }
      printf("%-66s %zu nested bundles: %3llu dropped for room, %3llu refused, %7.1f us\n", f.what, nested.size(),
             static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(refused), best * 1e6);
   }
   return 0;
}
