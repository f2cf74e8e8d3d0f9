// OSC packets from the network through the receiver: the first byte picks what the rest is read as.
//   0: one received packet (at most 2048 bytes), accepted into a fresh receive state whose address space holds
//      exact and pattern-matched methods, and a thousand more ("/m0" to "/m999") so that a wildcard pattern is read
//      against many methods; everything queued is then run
//   1: an address pattern and a name (split at the first NUL), matched directly
// Every queued item must run once all time tags are due, leaving nothing counted against the queue's bounds; a packet
// is dropped for its matching work at most once and logged in at most two lines (when accepted, and when its bundles
// due later have run); a one-message packet is dropped exactly when dispatching its address with a packet's budget
// spends it, or counting it among the unmatched addresses does (its work then stops at the budget), and otherwise
// runs the methods that dispatch gives, which for a wildcard address are those the unlimited matcher matches. The
// packets' budget is 2^22 units (a 2048th of the receiver's default, about a millisecond of the costliest work
// optimised: "/*" against every method takes two fifths of it), so that long patterns reach both outcomes against this
// small address space and an input costs at most some milliseconds; a pattern without special characters matches
// exactly the same text; the matcher charging a packet's work answers as the unlimited one, within its bound of pattern
// times name, and charges every step it counts.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"
#include "qorvcommon/osc/OSCPatternMatch.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

uint32 _numCalls = 0;

/** Reads its arguments the way a method would: with an empty address in front, as a message. */
void ParseArguments(const OSCMethodCallbackArgs& args)
{
   _numCalls++;
   FUZZ_CHECK(args.argumentSize >= 0);
   FUZZ_CHECK(args.clientKey != nullptr);
   uint8 message[OSC_PACKET_BUFFER_SIZE + 4] = {};
   FUZZ_CHECK(static_cast<uint32>(args.argumentSize) <= OSC_PACKET_BUFFER_SIZE);
   memcpy(message + 4, args.arguments, static_cast<size_t>(args.argumentSize));
   (void)ParseOSCArgs(message, static_cast<uint32>(args.argumentSize) + 4);
}

const std::vector<String>& GetMethodNames()
{
   static const std::vector<String> names = []
   {
      std::vector<String> ret;
      for (const char* name : {"/a", "/ab", "/a/b/c", "/mixer/level", "/b", "/x*y", "/interface"}) ret.push_back(name);
      for (int i = 0; i < 1000; i++) ret.push_back(String("/m%1").Arg(i));
      return ret;
   }();
   return names;
}

const OSCContainer& GetRoot()
{
   static OSCContainerRef root = []
   {
      OSCContainerRef r(new OSCContainer);
      for (const String& name : GetMethodNames())
         (void)r()->AddMethod(Ref<OSCMethod>(new OSCMethod(ParseArguments, nullptr, name)));
      return r;
   }();
   return *root();
}

/** The address of a packet that is one message the receiver dispatches (not a bundle, not "/null", its address
 *  padded and beginning with '/'), or null. */
const char* SingleMessageAddress(const uint8* bytes, uint32 n)
{
   const char* start = reinterpret_cast<const char*>(bytes);
   if (((n % 4) != 0) || (n < 4) || (start[0] != '/')) return nullptr;
   if ((n >= 6) && (memcmp(start, "/null", 6) == 0)) return nullptr;
   return (OSCDataAfterAlignedString(start, start + n) != nullptr) ? start : nullptr;
}

/** What the receiver must have done with a one-message packet: as its address dispatched with a packet's budget. */
void CheckSingleMessage(const char* address, const OSCReceiveState& state, uint32 calls)
{
   OSCMatchWork work(state.matchWorkPerPacket);
   Ref<OSCCallbackList> list = GetRoot().DispatchMessage(address, &work);
   uint32 listed = 0;
   for (const OSCCallbackList* node = list(); node != nullptr; node = node->next()) listed++;
   ReleaseCallbackList(list);
   // The receiver counts an address that matched nothing from the same work.
   if ((listed == 0) && (!work.IsSpent())) (void)ChargeOSCExactAddress(work, strlen(address), OSC_WORK_UNMATCHED);
   FUZZ_CHECK(work.GetCharged() <= work.GetBudget());
   if (work.IsSpent())
   {
      FUZZ_CHECK((listed == 0) && (calls == 0) && (state.packetsOverMatchWork == 1));
      return;
   }
   FUZZ_CHECK((listed == calls) && (state.packetsOverMatchWork == 0));
   if (!DoesOSCPatternContainWildCardCharacters(address)) return;
   OSCPatternMatcher unlimited(address);
   uint32 matched = 0;
   for (const String& name : GetMethodNames()) matched += unlimited.Match(name.Cstr()) ? 1 : 0;
   FUZZ_CHECK(matched == listed);
}

bool HasSpecialCharacters(const char* s)
{
   return strpbrk(s, "*?[]{}\\") != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static QuietLog quiet;
   if ((size == 0) || (size > OSC_PACKET_BUFFER_SIZE + 1)) return 0;
   const uint8* body = data + 1;
   const uint32 n = static_cast<uint32>(size - 1);

   if ((data[0] & 1) == 0)
   {
      OSCPacketBufferRef packet = OSCAllocPacketBuffer(n);
      FUZZ_CHECK(packet() != nullptr);
      if (n > 0) memcpy(packet()->packetData, body, n);
      OSCReceiveState state;
      state.matchWorkPerPacket = 1ULL << 22;
      _numCalls = 0;
      OSCAcceptPacket(state, GetRoot(), packet);
      OSCInvokeAllMessagesThatAreReady(state, GetRoot(), OSCTT_BiggestPossibleTimeTag());
      FUZZ_CHECK(state.pendingQueue.IsEmpty());
      FUZZ_CHECK(state.unmatchedPatternCounts.GetNumItems() <= OSC_MAX_UNMATCHED_PATTERNS);
      FUZZ_CHECK(state.packetsOverMatchWork <= 1);
      FUZZ_CHECK(state.packetProblemLines <= 2);
      FUZZ_CHECK((state.numWaitingItems == 0) && (state.numWaitingBytes == 0) && (state.pendingShares.IsEmpty()));
      const char* address = SingleMessageAddress(body, n);
      if (address != nullptr) CheckSingleMessage(address, state, _numCalls);
      return 0;
   }

   // A pattern and a name, each at most the rest of the input.
   const char* text = reinterpret_cast<const char*>(body);
   const char* nul = static_cast<const char*>(memchr(text, '\0', n));
   const String pattern(text, nul ? static_cast<uint32>(nul - text) : n);
   const String name = nul ? String(nul + 1, n - static_cast<uint32>(nul + 1 - text)) : String();
   const bool match = OSCPatternMatch(pattern.Cstr(), name.Cstr());
   // The receiver's matcher, charging a packet's work, gives the same answer within the bound of pattern length times
   // name length, which a packet's budget holds many times over for texts of this size; its work is what it read and
   // stepped.
   OSCMatchWork work;
   OSCPatternMatcher charged(pattern.Cstr(), &work);
   FUZZ_CHECK(charged.Match(name.Cstr()) == match);
   FUZZ_CHECK(!charged.IsOutOfWork());
   FUZZ_CHECK(charged.GetNumSteps() <= GetOSCPatternStepBound(strlen(pattern.Cstr()), strlen(name.Cstr())));
   FUZZ_CHECK(work.GetCount(OSC_WORK_PATTERN_BYTE) == strlen(pattern.Cstr()) + 1);
   FUZZ_CHECK(work.GetCount(OSC_WORK_STEP) == charged.GetNumSteps());
   if (!HasSpecialCharacters(pattern.Cstr())) FUZZ_CHECK(match == (pattern == name));
   FUZZ_CHECK(OSCPatternMatch(name.Cstr(), name.Cstr()) || HasSpecialCharacters(name.Cstr()));
   return 0;
}
