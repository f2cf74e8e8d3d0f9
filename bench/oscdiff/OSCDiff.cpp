// One side of the OSC differential: address spaces of ordinary and costly shapes (mixer channels, names of 200
// characters of 'x', of "ab" and of a to c at random, 10 000 short names, tens of thousands of 16 characters of a to
// c, names of eight segments) and, against each, ordinary packets (exact, unmatched, prefixes, sets, lists, bundles),
// the costliest 2 KB patterns, and bundles of star runs with sets or lists; for each it prints whether the receiver
// ran the packet or dropped it for its matching work, a hash of the methods it called in their order, how many, and
// the processor time it took. Compiled against the library of one tree; bench/oscdiff/run compares two trees' output.
// Uses only calls that every version of the receiver has.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OSCTestPackets.h"
#include "ThreadClock.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

uint64 _hash = 1469598103934665603ull;
uint64 _calls = 0;

void Called(const OSCMethodCallbackArgs& args)
{
   const uint64 id = reinterpret_cast<uintptr_t>(args.context);
   for (int b = 0; b < 8; b++) _hash = (_hash ^ ((id >> (8 * b)) & 0xFF)) * 1099511628211ull;
   _calls++;
}

OSCContainerRef Space(int count, const std::function<std::string(int)>& name)
{
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < count; i++)
      (void)root()->AddMethod(Ref<OSCMethod>(
          new OSCMethod(Called, reinterpret_cast<void*>(static_cast<uintptr_t>(i) + 1), name(i).c_str())));
   return root;
}

std::string Padded(int i, size_t length, const char* padding)
{
   std::string name = std::string("/").append(std::to_string(i));
   for (size_t p = 0; name.size() < length; p++) name += padding[p % strlen(padding)];
   return name;
}

/** Names of "/" and the number, then letters drawn at random from a to c up to the length. */
std::function<std::string(int)> RandomNames(size_t length, unsigned seed)
{
   auto rnd = std::make_shared<std::mt19937>(seed);
   return [rnd, length](int i)
   {
      std::string name = std::string("/").append(std::to_string(i));
      while (name.size() < length) name += "abc"[(*rnd)() % 3];
      return name;
   };
}

/** Eight segments of one to four random letters and digits. */
std::function<std::string(int)> SegmentedNames(unsigned seed)
{
   auto rnd = std::make_shared<std::mt19937>(seed);
   return [rnd](int)
   {
      static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
      std::string name;
      for (int s = 0; s < 8; s++)
      {
         name += '/';
         const int length = 1 + static_cast<int>((*rnd)() % 4);
         for (int k = 0; k < length; k++) name += alphabet[(*rnd)() % 36];
      }
      return name;
   };
}

/** The piece repeated to fill the longest address of a one-message packet (2043 bytes) between the head and the tail.
 */
std::string Filled(const std::string& head, const std::string& piece, const std::string& tail)
{
   const size_t count = (2043 - head.size() - tail.size()) / piece.size();
   return String(head.c_str()).Append(piece.c_str(), static_cast<uint32>(count)).Append(tail.c_str()).Cstr();
}

Bytes Packet(const std::vector<std::string>& addresses)
{
   if (addresses.size() == 1) return OSCMessage(addresses[0], ",");
   std::vector<Bytes> messages;
   for (const std::string& address : addresses) messages.push_back(OSCMessage(address, ","));
   return Bundle(1, messages);
}

std::string Repeated(const std::string& piece, int count)
{
   std::string s;
   for (int i = 0; i < count; i++) s += piece;
   return s;
}

} // namespace

int main()
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   SetOSCUnknownPatternWarningsEnabled(false);
   struct NamedSpace
   {
      const char* name;
      int count;
      std::function<std::string(int)> names;
      bool starRuns; // names of a to c: the star runs are tried against it
   };
   const std::vector<NamedSpace> spaces = {
       {"ch", 10000, [](int i) { return "/mixer/ch" + std::to_string(i) + "/level"; }, false},
       {"x200", 10000, [](int i) { return Padded(i, 200, "x"); }, false},
       {"ab200", 10000, [](int i) { return Padded(i, 200, "ab"); }, true},
       {"abc200", 10000, RandomNames(200, 7), true},
       {"x8", 10000, [](int i) { return Padded(i, 8, "x"); }, false},
       {"abc16-42k", 42000, RandomNames(16, 7), true},
       {"abc16-96k", 96000, RandomNames(16, 7), true},
       {"segments-200k", 200000, SegmentedNames(13), false},
   };

   std::vector<std::string> sixteenExact;
   for (int i = 1; i <= 16; i++) sixteenExact.push_back("/mixer/ch" + std::to_string(i) + "/level");
   const std::vector<std::pair<std::string, std::vector<std::string>>> packets = {
       {"exact", {"/mixer/ch5000/level"}},
       {"exact unmatched", {"/mixer/ch10000/level"}},
       {"prefix", {"/mixer/ch12*"}},
       {"star in the middle", {"/mixer/ch*/level"}},
       {"set", {"/mixer/ch[0-9]/level"}},
       {"list", {"/mixer/ch{1,22,333,4444}/level"}},
       {"question marks", {"/mixer/ch12\?\?/level"}},
       {"bundle of 16 exact", sixteenExact},
       {"bundle of 4 prefixes", {"/mixer/ch1*", "/mixer/ch2*", "/mixer/ch3*", "/mixer/ch4*"}},
       {"every method", {"/*"}},
       {"a number's prefix", {"/12*"}},
       {"eight segments of stars", {"/*/*/*/*/*/*/*/*"}},
       {"2 KB list of ab", {Filled("/*{", "ab,", "c}")}},
       {"2 KB list of empty alternatives", {Filled("/*{", ",", "c}")}},
       {"2 KB set", {Filled("/*[", "a", "]c")}},
       {"2 KB sets of ranges", {Filled("/*[", "a-b", "]*[a-b]c")}},
       {"2 KB star and ?", {Filled("/", "*?", "c")}},
       {"2 KB star and x", {Filled("/", "*x", "c")}},
       {"2 KB star and list of x", {Filled("/", "*{x,xx}", "c")}},
       {"2 KB star and set of abc", {Filled("/", "*[abc]", "x")}},
       {"2 KB star and list of a, b", {Filled("/", "*{a,b}", "x")}},
       {"2 KB star runs of sets", {Filled("/", "*[ab]*[bc]*[ca]", "x")}},
       {"2 KB star runs of lists", {Filled("/", "*{a,b}*{b,c}*{c,a}", "x")}},
       {"2 KB list of pairs", {Filled("/*{", "ab,bc,ca,", "x}")}},
       {"bundle of 40 /q*", std::vector<std::string>(40, "/q*")},
       {"bundle of 40 /*c", std::vector<std::string>(40, "/*c")},
   };
   // Bundles of star runs with sets or lists, as many messages as given.
   std::vector<std::pair<std::string, std::vector<std::string>>> starRuns;
   for (const char* piece : {"*[ab]", "*{a,b}", "*[ab]*[bc]*[ca]", "*{a,b}*{b,c}*{c,a}", "*[abc]", "*{a,b,c}"})
      for (const int pieces : {2, 4})
         for (const int messages : {1, 8, 32})
         {
            const std::string address = "/" + Repeated(piece, pieces) + "c";
            std::vector<std::string> bundle(static_cast<size_t>(messages), address);
            if (Packet(bundle).size() <= OSC_PACKET_BUFFER_SIZE) // as many as a datagram holds
               starRuns.push_back({std::to_string(messages) + " x " + address, std::move(bundle)});
         }

   for (const NamedSpace& space : spaces)
   {
      const OSCContainerRef root = Space(space.count, space.names);
      std::vector<std::pair<std::string, std::vector<std::string>>> cases = packets;
      if (space.starRuns) cases.insert(cases.end(), starRuns.begin(), starRuns.end());
      for (const auto& [name, addresses] : cases)
      {
         const Bytes bytes = Packet(addresses);
         if (bytes.size() > OSC_PACKET_BUFFER_SIZE)
            return fprintf(stderr, "%s: %zu bytes\n", name.c_str(), bytes.size()), 1;
         OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(bytes.size()));
         memcpy(packet()->packetData, bytes.data(), bytes.size());
         OSCReceiveState receiver;
         _hash = 1469598103934665603ull;
         _calls = 0;
         const double start = ThreadSeconds();
         OSCAcceptPacket(receiver, *root(), packet);
         OSCInvokeAllMessagesThatAreReady(receiver, *root(), OSCTT_BiggestPossibleTimeTag());
         const double seconds = ThreadSeconds() - start;
         printf("%s/%s\tpacket\t%s\t%016llx\t%llu\t%.4f\n", space.name, name.c_str(),
                (receiver.packetsOverMatchWork > 0) ? "refused" : "answered", static_cast<unsigned long long>(_hash),
                static_cast<unsigned long long>(_calls), seconds);
         fflush(stdout);
      }
   }
   return 0;
}
