// The costliest OSC packets that can be built against address spaces of 10 000 methods (names of 200 and of 8
// characters) and of a million (whose table and names the caches do not hold): each packet (at most the 2048 bytes of
// a datagram) accepted once by a fresh receiver and timed in the processor time of this thread, with
// what became of it and the units of matching work that its addresses were charged (the same addresses dispatched
// again with one budget, as the receiver does). Not Google Benchmark: only the worst matters.
//   qorvcommon_OSCWorstPacketBench
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTestPackets.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

double ThreadSeconds()
{
   timespec ts{};
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
   return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint64 _calls = 0;

void CountCall(const OSCMethodCallbackArgs&)
{
   _calls++;
}

/** Methods whose names are "/" and a number, padded with 'x' to the length (none ends in 'c'). */
OSCContainerRef Space(int count, size_t length)
{
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < count; i++)
   {
      std::string name = "/";
      name += std::to_string(i);
      if (name.size() < length) name.resize(length, 'x');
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

struct Shape
{
   const char* name;
   std::vector<std::string> addresses; // one message, or a bundle of them
};

std::vector<Shape> Shapes()
{
   std::vector<Shape> shapes;
   shapes.push_back({"/* (ordinary: every method)", {"/*"}});
   shapes.push_back({"/12* (ordinary: a prefix)", {"/12*"}});
   shapes.push_back({"/*{ab,ab,...,c} (the report's)", {Filled("/*{", "ab,", "c}")}});
   shapes.push_back({"/*{a,a,...,c}", {Filled("/*{", "a,", "c}")}});
   shapes.push_back({"/*{,,...,c} (empty alternatives)", {Filled("/*{", ",", "c}")}});
   shapes.push_back({"/*[...]c (2000-member set)", {Filled("/*[", "a", "]c")}});
   shapes.push_back({"/*[...]*[...]c (sets of ranges)", {Filled("/*[", "a-b", "]*[a-b]c")}});
   shapes.push_back({"/*?*?...c", {Filled("/", "*?", "c")}});
   shapes.push_back({"/*x*x...c", {Filled("/", "*x", "c")}});
   shapes.push_back({"/*{x,xx}*{x,xx}...c", {Filled("/", "*{x,xx}", "c")}});
   // Many short messages in one bundle: each visits every method for a few units.
   std::vector<std::string> shortOnes;
   for (int i = 0; i < 120; i++) shortOnes.push_back("/q*");
   shapes.push_back({"bundle of 120 x /q*", shortOnes});
   std::vector<std::string> stars;
   for (int i = 0; i < 100; i++) stars.push_back("/*c");
   shapes.push_back({"bundle of 100 x /*c", stars});
   return shapes;
}

Bytes Packet(const Shape& shape)
{
   if (shape.addresses.size() == 1) return OSCMessage(shape.addresses[0], ",");
   std::vector<Bytes> messages;
   for (const std::string& address : shape.addresses) messages.push_back(OSCMessage(address, ","));
   return Bundle(1, messages);
}

} // namespace

int main()
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   SetOSCUnknownPatternWarningsEnabled(false);
   printf("Each packet accepted once; budget %llu units of matching work a packet\n",
          static_cast<unsigned long long>(OSC_PACKET_MATCH_WORK));
   printf("%-36s %8s %6s %6s %9s %10s %12s %8s\n", "packet", "methods", "names", "bytes", "outcome", "CPU s", "units",
          "ns/unit");
   const std::pair<int, size_t> spaces[] = {{10000, 200}, {10000, 8}, {1000000, 8}};
   for (const auto& [count, length] : spaces)
   {
      const OSCContainerRef root = Space(count, length);
      for (const Shape& shape : Shapes())
      {
         const Bytes bytes = Packet(shape);
         if (bytes.size() > OSC_PACKET_BUFFER_SIZE)
         {
            fprintf(stderr, "%s: %zu bytes, more than a packet holds\n", shape.name, bytes.size());
            return 1;
         }
         OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(bytes.size()));
         memcpy(packet()->packetData, bytes.data(), bytes.size());
         OSCReceiveState receiver;
         const double start = ThreadSeconds();
         OSCAcceptPacket(receiver, *root(), packet);
         const double seconds = ThreadSeconds() - start;

         OSCMatchWork work;
         for (const std::string& address : shape.addresses)
         {
            Ref<OSCCallbackList> list = root()->DispatchMessage(address.c_str(), &work);
            ReleaseCallbackList(list);
         }
         printf("%-36s %8d %6zu %6zu %9s %10.3f %12llu %8.2f\n", shape.name, count, length, bytes.size(),
                receiver.packetsOverMatchWork > 0 ? "dropped" : "run", seconds,
                static_cast<unsigned long long>(work.GetCharged()),
                seconds * 1e9 / static_cast<double>(work.GetCharged()));
      }
   }
   return 0;
}
