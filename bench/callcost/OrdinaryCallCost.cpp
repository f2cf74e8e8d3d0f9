// What ordinary small calls cost, built against the library of any tree (bench/callcost/run compares trees): each kind
// of call runs ROUNDS times inside a function of its own, for callgrind's --toggle-collect (the instructions of the
// calls alone). Uses only calls that every version of the library has.
//   OrdinaryCallCost KIND ROUNDS     KIND: one of the names below
//   alias-line     three text-command lines with '$' words ("trigger $spk12", "go $players", "nop $grp3") against a
//                  table of 100 speakers and groups of them
//   name           three names resolved against that table ("spk12", "SPK40", the wildcard group "grp3")
//   osc-exact      an exact OSC message accepted against 10 000 methods "/mixer/ch<i>/level"
//   osc-unmatched  an exact one that matches none of them
//   osc-bundle     a bundle of 16 exact messages
//   osc-prefix     "/mixer/ch12*" (111 methods)
//   osc-set        "/mixer/ch[0-9]/level" (10 methods)
//   osc-list       "/mixer/ch{1,22,333,4444}/level" (4 methods)
// Prints the number of calls made (instructions per call are the collected total over it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvid/util/SysLog.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTestPackets.h"
#include "qorvcommon/osc/TextCommandPackets.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

uint64 _methodCalls = 0;

void CountCall(const OSCMethodCallbackArgs&)
{
   _methodCalls++;
}

std::string N(const char* prefix, int i)
{
   return std::string(prefix).append(std::to_string(i));
}

/** 80 speakers spk<n> = out<n>, 20 groups grp<k> = spk<k>*, and players = 1, 2. */
void FillAliases(AliasResolver& resolver)
{
   int32 id = 0;
   auto put = [&](const std::string& name, const std::vector<std::string>& values)
   {
      CoreAlias a;
      a.SetName(name.c_str());
      for (const std::string& v : values) (void)a.GetValues().AddTail(String(v.c_str()));
      a.SetPermissionWord(0x3F);
      MessageRef msg = GetMessageFromPool();
      (void)a.SaveToArchive(*msg());
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id++), msg);
   };
   for (int n = 1; n <= 80; n++) put(N("spk", n), {N("out", n)});
   for (int k = 1; k <= 20; k++) put(N("grp", k), {N("spk", k) + "*"});
   put("players", {"1", "2"});
}

OSCContainerRef ChannelSpace()
{
   OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < 10000; i++)
      (void)root()->AddMethod(
          Ref<OSCMethod>(new OSCMethod(CountCall, nullptr, N("/mixer/ch", i).append("/level").c_str())));
   return root;
}

inline uint64 AliasLines(const AliasResolver& resolver, const String* lines, uint32 numLines, uint32 rounds)
{
   uint64 bytes = 0;
   for (uint32 r = 0; r < rounds; r++)
      for (uint32 i = 0; i < numLines; i++)
      {
         const ConstRef<OSCPacketBuffer> p = GenerateOSCPacketForTextCommand(lines[i], &resolver, nullptr);
         if (p() != nullptr) bytes += p()->dataSize;
      }
   return bytes;
}

inline uint64 Names(const AliasResolver& resolver, const String* names, uint32 numNames, uint32 rounds)
{
   uint64 found = 0;
   Hashtable<String, Void> results;
   for (uint32 r = 0; r < rounds; r++)
      for (uint32 i = 0; i < numNames; i++)
      {
         results.Clear();
         if (resolver.ResolveAddressesFromString(names[i], results).IsOK()) found += results.GetNumItems();
      }
   return found;
}

inline uint64 Packets(OSCReceiveState& receiver, const OSCContainer& root, const osc_test::Bytes& packet, uint32 rounds)
{
   for (uint32 r = 0; r < rounds; r++)
   {
      OSCPacketBufferRef buf = OSCAllocPacketBuffer(static_cast<uint32>(packet.size()));
      memcpy(buf()->packetData, packet.data(), packet.size());
      OSCAcceptPacket(receiver, root, buf);
   }
   return _methodCalls;
}

} // namespace

// Out of line and unmangled, for callgrind to collect within (the warm-up calls go around them).
extern "C" [[gnu::noinline]] uint64 CostAliasLines(const AliasResolver& resolver, const String* lines, uint32 numLines,
                                                   uint32 rounds)
{
   return AliasLines(resolver, lines, numLines, rounds);
}

extern "C" [[gnu::noinline]] uint64 CostNames(const AliasResolver& resolver, const String* names, uint32 numNames,
                                              uint32 rounds)
{
   return Names(resolver, names, numNames, rounds);
}

extern "C" [[gnu::noinline]] uint64 CostPackets(OSCReceiveState& receiver, const OSCContainer& root,
                                                const osc_test::Bytes& packet, uint32 rounds)
{
   return Packets(receiver, root, packet, rounds);
}

int main(int argc, char** argv)
{
   if (argc < 3) return fprintf(stderr, "usage: %s KIND ROUNDS\n", argv[0]), 2;
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   const std::string kind = argv[1];
   const uint32 rounds = static_cast<uint32>(atoi(argv[2]));
   uint64 calls = 0, result = 0, expected = 0;
   if ((kind == "alias-line") || (kind == "name"))
   {
      AliasResolver resolver(nullptr, nullptr);
      FillAliases(resolver);
      if (kind == "alias-line")
      {
         const String lines[] = {"trigger $spk12", "go $players", "nop $grp3"};
         // Warmed once: the first line after the table's changes is no ordinary line.
         expected = AliasLines(resolver, lines, 3, 1) * rounds;
         result = CostAliasLines(resolver, lines, 3, rounds);
         calls = 3ull * rounds;
      }
      else
      {
         const String names[] = {"spk12", "SPK40", "grp3"};
         expected = 13ull * rounds; // out12, out40, and grp3's 11 speakers
         (void)Names(resolver, names, 3, 1);
         result = CostNames(resolver, names, 3, rounds);
         calls = 3ull * rounds;
      }
   }
   else
   {
      SetOSCUnknownPatternWarningsEnabled(false);
      const OSCContainerRef root = ChannelSpace();
      osc_test::Bytes packet;
      uint64 reached = 0;
      if (kind == "osc-exact")
         packet = osc_test::IntMessage("/mixer/ch5000/level", 1), reached = 1;
      else if (kind == "osc-unmatched")
         packet = osc_test::IntMessage("/mixer/ch10000/level", 1);
      else if (kind == "osc-bundle")
      {
         std::vector<osc_test::Bytes> messages;
         for (int i = 1; i <= 16; i++) messages.push_back(osc_test::IntMessage(N("/mixer/ch", i) + "/level", 1));
         packet = osc_test::Bundle(1, messages), reached = 16;
      }
      else if (kind == "osc-prefix")
         packet = osc_test::IntMessage("/mixer/ch12*", 1), reached = 111;
      else if (kind == "osc-set")
         packet = osc_test::IntMessage("/mixer/ch[0-9]/level", 1), reached = 10;
      else if (kind == "osc-list")
         packet = osc_test::IntMessage("/mixer/ch{1,22,333,4444}/level", 1), reached = 4;
      else
         return fprintf(stderr, "unknown kind %s\n", kind.c_str()), 2;
      OSCReceiveState receiver;
      (void)Packets(receiver, *root(), packet, 1); // warmed: the receiver's pools filled once
      _methodCalls = 0;
      result = CostPackets(receiver, *root(), packet, rounds);
      expected = reached * rounds;
      calls = rounds;
   }
   if (result != expected)
      return fprintf(stderr, "%s: %llu where %llu were expected\n", kind.c_str(),
                     static_cast<unsigned long long>(result), static_cast<unsigned long long>(expected)),
             1;
   printf("%llu\n", static_cast<unsigned long long>(calls));
   return 0;
}
