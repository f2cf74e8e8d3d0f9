// Ordinary OSC packets through the whole receiver (accepted, matched against the address space and their methods
// called), in an address space of 10 000 methods: the figures that a budget on matching work must leave as they were.
//   space "ch"    10 000 methods "/mixer/ch<i>/level" (i from 0 to 9999)
//   space "long"  10 000 methods of 200 characters ("/" and a number, padded with 'x')
// Each packet is timed per packet accepted; its methods do nothing but count their calls, which every run checks.
//   qorvcommon_OSCDispatchBench [--benchmark_repetitions=3]
#include <cstring>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTestPackets.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

// Running total shared by all the cases: CountCall adds to it, and AcceptPackets reads it before
// and after its loop to prove that the matching reached the right methods.
corvid::uint64 _calls = 0;

void CountCall(const OSCMethodCallbackArgs&)
{
   _calls++;
}

// The number has no leading zeros, and the counts in Cases depend on that: "ch12" begins the names
// of 12, 120 to 129 and 1200 to 1299.
std::string ChannelMethod(int i)
{
   std::string name = "/mixer/ch";
   name += std::to_string(i);
   return name + "/level";
}

std::string LongMethod(int i)
{
   std::string name = "/";
   name += std::to_string(i);
   // The 200 characters include the slash. The padding is no digit, so names stay distinct and a
   // numeric prefix selects just as it does among the channel names.
   name.resize(200, 'x');
   return name;
}

/** An address space of 10 000 methods, made once per kind. */
const OSCContainer& Space(bool longNames)
{
   auto make = [](bool useLong)
   {
      OSCContainerRef root(new OSCContainer);
      for (int i = 0; i < 10000; i++)
      {
         const std::string name = useLong ? LongMethod(i) : ChannelMethod(i);
         (void)root()->AddMethod(Ref<OSCMethod>(new OSCMethod(CountCall, nullptr, name.c_str())));
      }
      return root;
   };
   // Both spaces are built on the first call, whichever is asked for. They are static so that the
   // returned reference stays valid until the program ends.
   static OSCContainerRef channels = make(false);
   static OSCContainerRef longNames10000 = make(true);
   return longNames ? *longNames10000() : *channels();
}

struct Case
{
   // Also the name the benchmark is registered under and the key its time is looked up by, so it
   // must be unique among the cases.
   const char* name;
   bool longNames;
   Bytes packet;
   corvid::uint64 methodsReached; // per packet
};

Bytes Message(const std::string& address)
{
   return IntMessage(address, 1);
}

std::vector<Case> Cases()
{
   std::vector<Case> cases;
   cases.push_back({"exact", false, Message(ChannelMethod(5000)), 1});
   // One past the last channel, 9999, so the look-up fails.
   cases.push_back({"unmatched exact", false, Message("/mixer/ch10000/level"), 0});
   cases.push_back({"prefix and *", false, Message("/mixer/ch12*"), 111});
   cases.push_back({"* in the middle", false, Message("/mixer/ch*/level"), 10000});
   cases.push_back({"set", false, Message("/mixer/ch[0-9]/level"), 10});
   cases.push_back({"list", false, Message("/mixer/ch{1,22,333,4444}/level"), 4});
   // The question marks are escaped because two of them followed by a slash form a trigraph for a
   // backslash. Exactly two more characters must follow 12, so only 1200 to 1299 match: 100
   // methods.
   cases.push_back({"?", false, Message("/mixer/ch12\?\?/level"), 100});
   // Time tag 1 means "immediately" in OSC, so the bundle's methods are due at once and can be
   // counted right after the loop.
   cases.push_back({"bundle of 16 exact", false,
                    Bundle(1, {Message(ChannelMethod(1)), Message(ChannelMethod(2)), Message(ChannelMethod(3)),
                               Message(ChannelMethod(4)), Message(ChannelMethod(5)), Message(ChannelMethod(6)),
                               Message(ChannelMethod(7)), Message(ChannelMethod(8)), Message(ChannelMethod(9)),
                               Message(ChannelMethod(10)), Message(ChannelMethod(11)), Message(ChannelMethod(12)),
                               Message(ChannelMethod(13)), Message(ChannelMethod(14)), Message(ChannelMethod(15)),
                               Message(ChannelMethod(16))}),
                    16});
   // Each leading digit reaches 1 + 10 + 100 + 1000 = 1111 methods; for 1 these are 1, 10 to 19,
   // 100 to 199 and 1000 to 1999.
   cases.push_back(
       {"bundle of 4 prefix and *", false,
        Bundle(1, {Message("/mixer/ch1*"), Message("/mixer/ch2*"), Message("/mixer/ch3*"), Message("/mixer/ch4*")}),
        4 * 1111});
   cases.push_back({"200-char names: /*", true, Message("/*"), 10000});
   cases.push_back({"200-char names: prefix and *", true, Message("/12*"), 111});
   return cases;
}

void AcceptPackets(benchmark::State& state, const Case& c)
{
   // Fetched before the timed loop, so that building the methods is not measured.
   const OSCContainer& root = Space(c.longNames);
   OSCReceiveState receiver;
   const corvid::uint64 before = _calls;
   corvid::uint64 packets = 0;
   for (auto _ : state)
   {
      // Each iteration fills a new buffer, so the allocation and the copy are part of the reported
      // time.
      OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(c.packet.size()));
      memcpy(packet()->packetData, c.packet.data(), c.packet.size());
      OSCAcceptPacket(receiver, root, packet);
      packets++;
   }
   if (_calls - before != packets * c.methodsReached) state.SkipWithError("wrong number of methods reached");
}

} // namespace

int main(int argc, char** argv)
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   SetOSCUnknownPatternWarningsEnabled(false);
   // The registered lambdas hold references to these elements and run only inside RunAll, so the
   // vector must outlive that call and must not be resized.
   const std::vector<Case> cases = Cases();
   for (const Case& c : cases)
      benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { AcceptPackets(state, c); })
          ->Unit(benchmark::kMicrosecond);

   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   printf("\nMicroseconds per packet accepted (10 000 methods)\n");
   printf("%-32s %10s %12s\n", "packet", "methods", "us");
   for (const Case& c : cases)
   {
      printf("%-32s %10llu", c.name, static_cast<unsigned long long>(c.methodsReached));
      corvid_bench::PrintCell(reporter.Time(c.name), " %12.2f");
      printf("\n");
   }
   return 0;
}
