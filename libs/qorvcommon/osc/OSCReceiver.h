// The OSC receiver: received packets are unpacked into bundles and messages that wait in a queue ordered by time
// tag, and each message, once due, is dispatched to the methods of an address space whose patterns it matches.
// Addresses that match nothing are counted and reported at most once every 5 seconds.
//
// Matching a packet's addresses has one work budget (OSCMatchWork, OSCReceiveState::matchWorkPerPacket units). It is
// carried by the item the packet is queued as (its bundle or its message), and every bundle and message unpacked from
// that bundle, nested ones too, keeps a reference to that item: so all of them spend from the one budget whatever
// their time tags, each when it comes due (a nested bundle due later spends what the earlier messages left), and the
// budget lives as long as any of them waits. An address that matches nothing is counted from the same budget (its
// copy into the table of unmatched addresses). A message whose matching spends the budget runs none of its methods, and
// the packet's items that come due after it are dropped unread (the messages that ran before it stay run); the packet
// is logged once and counted in packetsOverMatchWork.
//
// A receive state and its address space are used by one thread at a time. The queue holds at most
// OSC_MAX_PENDING_ITEMS items, so that no sender can make it grow without bound.
#ifndef QORVCOMMON_OSC_OSCRECEIVER_H
#define QORVCOMMON_OSC_OSCRECEIVER_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/osc/OSCAddressSpace.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"

namespace qorvcommon
{

/** Most bundles and messages waiting in one receive state; what comes beyond is logged and dropped. */
inline constexpr corvid::uint32 OSC_MAX_PENDING_ITEMS = 4096;

/** Most distinct unmatched address patterns counted between two reports; others are only added to a total. */
inline constexpr corvid::uint32 OSC_MAX_UNMATCHED_PATTERNS = 256;

/** Microseconds between two reports of unmatched address patterns. */
inline constexpr corvid::uint64 OSC_UNMATCHED_REPORT_INTERVAL = 5000000;

/** A bundle or message waiting for its time tag; its pointers lie inside the packet it keeps alive (the item the
 *  packet was queued as holds the packet and its budget; the items unpacked from it hold that item). Pooled. */
class OSCQueuedData : public corvid::RefCountable
{
public:
   enum : corvid::int32
   {
      ITEM_TYPE_MESSAGE = 0,
      ITEM_TYPE_BUNDLE = 1,
   };

   corvid::uint64 timeTag = 0;
   OSCPacketBufferRef packet; ///< in the item the packet was queued as
   corvid::int32 itemType = ITEM_TYPE_MESSAGE;
   const char* elements = nullptr; ///< a bundle's elements (after "#bundle", its NUL and the time tag)
   corvid::int32 elementsSize = 0;
   const char* addressPattern = nullptr; ///< a message's start
   corvid::int32 messageSize = 0;
   const char* arguments = nullptr; ///< a message's bytes after its padded address, once dispatched
   corvid::int32 argumentsSize = 0;
   corvid::Ref<OSCCallbackList> callbacks;
   bool dispatched = false;
   OSCMatchWork matchWork;                ///< the packet's budget, in the item the packet was queued as
   corvid::Ref<OSCQueuedData> packetItem; ///< that item, in the items unpacked from it (null in it)

   /** The packet the item came in, and its budget. */
   const OSCPacketBufferRef& GetPacket() const { return (packetItem()) ? packetItem()->packet : packet; }
   OSCMatchWork& GetMatchWork() { return (packetItem()) ? packetItem()->matchWork : matchWork; }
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
   corvid::uint32 GetNumItems() const { return _items.GetNumItems(); }
   bool IsEmpty() const { return _items.IsEmpty(); }
   void Clear() { _items.Clear(); }

private:
   corvid::Queue<OSCQueuedDataRef> _items;
};

class OSCReceiveState
{
public:
   OSCQueue pendingQueue;
   corvid::uint64 lastInvokeTime = 1; ///< the time tag of the latest invoke call
   bool invoked = true;               ///< set by every invoke call
   corvid::uint64 lastUnmatchedReportTime = 0;
   corvid::Hashtable<corvid::String, corvid::uint32> unmatchedPatternCounts;
   corvid::uint32 uncountedUnmatchedMessages = 0; ///< unmatched messages beyond OSC_MAX_UNMATCHED_PATTERNS patterns
   corvid::uint64 packetsOverMatchWork = 0;       ///< packets dropped because matching them spent their budget
   corvid::uint64 matchWorkPerPacket = OSC_PACKET_MATCH_WORK; ///< each accepted packet's budget of matching work
   corvid::Hashtable<corvid::String, corvid::String> strings;
};

/** A new empty state, or null (after the out-of-memory warning). */
OSCReceiveState* AllocateOSCReceiveState();
/** Empties and deletes the state (null is allowed). */
void FreeOSCReceiveState(OSCReceiveState* state);

/** Queues the packet's bundle or message, with a budget of matching work of its own, and runs everything that is due
 *  by the latest invoke time. Malformed packets are logged and dropped. */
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
