// The OSC receiver: received packets are unpacked into bundles and messages that wait in a queue ordered by time
// tag, and each message, once due, is dispatched to the methods of an address space whose patterns it matches.
// Addresses that match nothing are counted and reported at most once every 5 seconds.
//
// Matching a packet's addresses has one work budget (OSCMatchWork, OSCReceiveState::matchWorkPerPacket units, about
// a second of the costliest matching work). It is held by the packet's record (OSCReceivedPacket, in the item the
// packet was queued as), which every bundle and message unpacked from the packet, nested ones too, refers to: so all
// of them spend from the one budget whatever their time tags, each when it comes due (a nested bundle due later spends
// what the earlier messages left). An address that matches nothing is counted from the same budget. A message whose
// matching spends the budget runs none of its methods, and the packet's items still queued are dropped at once (the
// messages that ran before it stay run); the packet is counted in packetsOverMatchWork. The budget also has a ceiling
// of the thread's processor time (OSCReceiveState::matchCpuCeiling, corvid::CpuCeiling), counted while the packet's
// addresses are matched: a packet whose matching the units under-charge is dropped the same way once it passes it.
//
// What waits is bounded, and no peer can shut the others out. A peer is its address, whatever its ports (and its
// client key's category and kind). A bundle due later than the latest invoke time waits only while the waiting
// bundles number at most OSC_MAX_PENDING_ITEMS (4096) and keep at most OSC_MAX_PENDING_BYTES (8 MiB: each its item,
// and once each packet it keeps, buffer and item), and while its sender's address holds at most a quarter of each
// (1024 bundles, 2 MiB). Room goes to what is due first: a bundle that finds its address's share full takes the room
// of that address's bundle due last, if that is due later than itself; one that finds the queue full takes the room
// of a bundle due later than itself, the one due last of the address holding the most among those that have one. A
// bundle whose room is taken is dropped unrun; a bundle that finds no bundle due later than itself is refused. So
// bundles tagged far ahead, from however many ports or addresses, never keep out one due before them, and what a
// sender holds does not count against its bundles due first. Bundles and messages due now never wait for room: they
// run as their packet is accepted (or their bundle comes due), whatever waits, and a bundle that comes due gives its
// room to what it holds. Refused and dropped bundles are counted (bundlesRefused, bundlesDroppedForRoom). Finding
// room reads the queue from its end down to the new bundle's time tag (or to the first bundle of an address that holds
// as much as any), once for each bundle dropped: a 2 KB packet of a hundred nested bundles against a full queue takes
// at most a millisecond or two (bench/README.md).
//
// Whatever a packet does wrong (malformed bundles, elements, messages and patterns, bundles not queued or dropped,
// its budget spent) is logged as one line for the packet, with the number of its bad elements and the first one's
// text, once the accept or invoke call that found it has run everything due by then. What its bundles that waited do
// wrong when they come due, or their being dropped for room, is gathered into one more line, logged once the last of
// its items is done. Each line passes the state's PeerLogLimiter under the sender's address, the latest invoke time
// its clock: an address logs a short burst, then a few lines a second, and one line says how many of its lines were
// left out. Bad elements are counted in badElements, the lines in packetProblemLines and those left out in
// packetProblemLinesLeftOut. Unmatched addresses are reported every 5 seconds in at most
// OSC_MAX_UNMATCHED_PATTERNS_LOGGED lines and one line for the rest.
//
// A receive state and its address space are used by one thread at a time.
#ifndef QORVCOMMON_OSC_OSCRECEIVER_H
#define QORVCOMMON_OSC_OSCRECEIVER_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/osc/OSCAddressSpace.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"
#include "qorvcommon/osc/OSCPacketProblems.h"

namespace qorvcommon
{

/** Most bundles that may wait for a time tag still to come, in one receive state. */
inline constexpr corvid::uint32 OSC_MAX_PENDING_ITEMS = 4096;

/** Most bytes the waiting bundles may keep (8 MiB): each its item (OSC_PENDING_ITEM_BYTES, about 310), and once each
 *  packet they keep (OSC_PENDING_PACKET_BYTES, its buffer and item, about 2 450): some 3 000 bundles that came in
 *  packets of their own. */
inline constexpr corvid::uint64 OSC_MAX_PENDING_BYTES = 8ULL << 20;

/** An address's share of either bound: its waiting bundles number at most a quarter of OSC_MAX_PENDING_ITEMS and
 *  keep at most a quarter of OSC_MAX_PENDING_BYTES. */
inline constexpr corvid::uint32 OSC_PENDING_SHARE_DIVISOR = 4;

/** Most distinct unmatched address patterns counted between two reports; others are only added to a total. */
inline constexpr corvid::uint32 OSC_MAX_UNMATCHED_PATTERNS = 256;

/** Most unmatched address patterns a report names, a line each; one more line counts the others. */
inline constexpr corvid::uint32 OSC_MAX_UNMATCHED_PATTERNS_LOGGED = 16;

/** Microseconds between two reports of unmatched address patterns. */
inline constexpr corvid::uint64 OSC_UNMATCHED_REPORT_INTERVAL = 5000000;

/** What an address's waiting bundles hold, while it has any. */
class OSCPendingShare : public corvid::RefCountable
{
public:
   corvid::IPAddress sender;
   corvid::uint32 items = 0;
   corvid::uint64 bytes = 0;
};

/** A packet being received: its buffer, its budget of matching work, what it did wrong since its last log line, and
 *  what of it counts against the bounds. Held by the item the packet was queued as. */
struct OSCReceivedPacket
{
   void Reset()
   {
      // The budget is made anew by OSCAcceptPacket for the packet's own item, the only one whose record is used.
      packet.Reset();
      problems.Clear();
      reportPending = false;
      numWaiting = 0;
      numQueued = 0;
      numLines = 0;
      share.Reset();
   }

   OSCPacketBufferRef packet;
   OSCMatchWork matchWork;
   OSCPacketProblems problems;
   bool reportPending = false;         ///< on the list of packets to log
   corvid::uint32 numWaiting = 0;      ///< its items counted against the bounds (queued when due later)
   corvid::uint32 numQueued = 0;       ///< its items in the queue
   corvid::uint32 numLines = 0;        ///< lines logged for it (or left out by the rate of lines)
   corvid::Ref<OSCPendingShare> share; ///< its address's share, while numWaiting is not 0
};

/** A bundle or message waiting for its time tag; its pointers lie inside the packet it came in. The item the packet
 *  was queued as holds the packet's record (and the packet); the items unpacked from it hold that item. Pooled. */
class OSCQueuedData : public corvid::RefCountable
{
public:
   enum : corvid::int32
   {
      ITEM_TYPE_MESSAGE = 0,
      ITEM_TYPE_BUNDLE = 1,
   };

   OSCQueuedData() = default;
   OSCQueuedData(const OSCQueuedData&) = delete;
   OSCQueuedData& operator=(const OSCQueuedData&) = delete;

   /** What its pool does to it when it comes back: as new, without a new one copied over it. */
   void ResetToDefaultState();

   corvid::uint64 timeTag = 0;
   corvid::int32 itemType = ITEM_TYPE_MESSAGE;
   const char* elements = nullptr; ///< a bundle's elements (after "#bundle", its NUL and the time tag)
   corvid::int32 elementsSize = 0;
   const char* addressPattern = nullptr; ///< a message's start
   corvid::int32 messageSize = 0;
   const char* arguments = nullptr; ///< a message's bytes after its padded address, once dispatched
   corvid::int32 argumentsSize = 0;
   corvid::Ref<OSCCallbackList> callbacks;
   bool dispatched = false;
   bool waiting = false;                  ///< counted against the bounds (it was due later when queued)
   OSCReceivedPacket received;            ///< in the item the packet was queued as
   corvid::Ref<OSCQueuedData> packetItem; ///< that item, in the items unpacked from it (null in it)

   /** The item the packet was queued as, its record, the packet and its budget. */
   OSCQueuedData& GetPacketItem() { return (packetItem()) ? *packetItem() : *this; }
   OSCReceivedPacket& GetReceived() { return GetPacketItem().received; }
   const OSCPacketBufferRef& GetPacket() { return GetReceived().packet; }
   OSCMatchWork& GetMatchWork() { return GetReceived().matchWork; }
};

using OSCQueuedDataRef = corvid::Ref<OSCQueuedData>;

/** The waiting items, kept in time-tag order (items with equal tags in the order they came). */
class OSCQueue
{
public:
   /** Puts the item behind every item whose time tag is not later. */
   corvid::status_t Insert(const OSCQueuedDataRef& item);
   /** The smallest time tag waiting; all ones when nothing waits. */
   corvid::uint64 GetEarliestTimeTag() const;
   /** Takes out the item with the smallest time tag (the first of equal ones); null (logged) when empty. */
   OSCQueuedDataRef RemoveEarliest();
   /** The item at that place in time-tag order, and taking it out. */
   const OSCQueuedDataRef& GetItemAt(corvid::uint32 index) const { return _items[index]; }
   OSCQueuedDataRef RemoveItemAt(corvid::uint32 index);
   corvid::uint32 GetNumItems() const { return _items.GetNumItems(); }
   bool IsEmpty() const { return _items.IsEmpty(); }

private:
   corvid::Queue<OSCQueuedDataRef> _items;
};

class OSCReceiveState
{
public:
   OSCReceiveState() = default;
   /** Drops whatever still waits (logging the problems of its packets). */
   ~OSCReceiveState();

   OSCReceiveState(const OSCReceiveState&) = delete;
   OSCReceiveState& operator=(const OSCReceiveState&) = delete;

   OSCQueue pendingQueue;
   corvid::uint64 lastInvokeTime = 1; ///< the time tag of the latest invoke call
   bool invoked = true;               ///< set by every invoke call
   corvid::uint64 lastUnmatchedReportTime = 0;
   corvid::Hashtable<corvid::String, corvid::uint32> unmatchedPatternCounts;
   corvid::uint32 uncountedUnmatchedMessages = 0; ///< unmatched messages beyond OSC_MAX_UNMATCHED_PATTERNS patterns
   corvid::uint64 packetsOverMatchWork = 0;       ///< packets dropped because matching them spent their budget
   corvid::uint64 matchWorkPerPacket = OSC_PACKET_MATCH_WORK; ///< each accepted packet's budget of matching work
   corvid::uint64 matchCpuCeiling = corvid::DEFAULT_CPU_CEILING_NANOS; ///< and its ceiling of processor time, ns
   corvid::uint64 badElements = 0;               ///< malformed packets, bundles, elements, messages and patterns
   corvid::uint64 packetProblemLines = 0;        ///< lines logged for what packets did wrong
   corvid::uint64 packetProblemLinesLeftOut = 0; ///< such lines left out by their sender's rate of lines
   corvid::uint64 bundlesRefused = 0;            ///< bundles due later that were not queued
   corvid::uint64 bundlesDroppedForRoom = 0;     ///< waiting bundles dropped for bundles due before them
   corvid::uint32 numWaitingItems = 0;           ///< bundles counted against the bounds
   corvid::uint64 numWaitingBytes = 0;           ///< what they keep
   corvid::Hashtable<corvid::IPAddress, corvid::Ref<OSCPendingShare>> pendingShares; ///< addresses with waiting bundles
   OSCPendingShare* largestShare = nullptr;                   ///< of them, the one holding the most bytes, when known
   corvid::Queue<corvid::Ref<OSCQueuedData>> packetsToReport; ///< the packets' items, to log when nothing is due
   corvid::PeerLogLimiter logLimiter;                         ///< the rate of each address's lines
   corvid::Hashtable<corvid::String, corvid::String> strings;
};

/** The bytes a waiting bundle counts for itself, and once for the packet buffer and the packet's item it keeps. */
inline constexpr corvid::uint64 OSC_PENDING_ITEM_BYTES = sizeof(OSCQueuedData);
inline constexpr corvid::uint64 OSC_PENDING_PACKET_BYTES = sizeof(OSCPacketBuffer) + sizeof(OSCQueuedData);

/** A new empty state, or null (after the out-of-memory warning). */
OSCReceiveState* AllocateOSCReceiveState();
/** Empties and deletes the state (null is allowed). */
void FreeOSCReceiveState(OSCReceiveState* state);

/** Queues the packet's bundle or message, with a budget of matching work of its own, and runs everything that is due
 *  by the latest invoke time. Malformed packets are logged (one line a packet) and dropped. */
void OSCAcceptPacket(OSCReceiveState& state, const OSCContainer& root, const OSCPacketBufferRef& packet);

/** Runs the items due at the earliest waiting time tag if that is not later than now; true when more are due by
 *  now. */
bool OSCInvokeMessagesThatAreReady(OSCReceiveState& state, const OSCContainer& root, corvid::uint64 now);
/** Runs everything due by now. */
void OSCInvokeAllMessagesThatAreReady(OSCReceiveState& state, const OSCContainer& root, corvid::uint64 now);

/** The earliest time tag waiting, all ones when nothing waits. */
corvid::uint64 OSCGetNextEventTime(const OSCReceiveState& state);

/** Whether unmatched address patterns are reported in the log (process-wide; initially on). */
void SetOSCUnknownPatternWarningsEnabled(bool enabled);
bool GetOSCUnknownPatternWarningsEnabled();

} // namespace qorvcommon

#endif
