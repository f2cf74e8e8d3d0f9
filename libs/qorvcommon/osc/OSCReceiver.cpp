#include "qorvcommon/osc/OSCReceiver.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char NULL_ADDRESS[6] = {'/', 'n', 'u', 'l', 'l', '\0'};

std::atomic<bool> _unknownOSCPatternWarningsEnabled(true);

ObjectPool<OSCQueuedData>& GetQueuedDataPool()
{
   static ProcessWide<ObjectPool<OSCQueuedData>> pool;
   return pool.Get();
}

/** Puts the packet (its item) on the list of those to log, if it noted problems since its last line. */
void ReportLater(OSCReceiveState& state, OSCQueuedData& item)
{
   OSCQueuedData& packetItem = item.GetPacketItem();
   OSCReceivedPacket& received = packetItem.received;
   if ((received.reportPending) || (!received.problems.HasAny())) return;
   if (state.packetsToReport.AddTail(OSCQueuedDataRef(&packetItem)).IsOK()) received.reportPending = true;
}

/** Logs each packet's problems since its last line: one line a packet, and once the last of its items is done, one
 *  more for what its bundles due later did; each line within its address's rate of lines. */
void ReportPackets(OSCReceiveState& state)
{
   OSCQueuedDataRef packetItem;
   while (state.packetsToReport.RemoveHead(packetItem).IsOK())
   {
      OSCReceivedPacket& received = packetItem()->received;
      received.reportPending = false;
      if ((received.numLines > 0) && (received.numQueued > 0)) continue; // gathered until its last item is done
      const OSCPacketBuffer& packet = *received.packet();
      if (state.logLimiter.AllowLine(packet.clientKey.address.GetIPAddress(), OSCTT_ToMicros(state.lastInvokeTime),
                                     received.problems.GetLogLevel()))
      {
         received.problems.Log(packet.clientKey, packet.dataSize, received.numLines > 0);
         state.packetProblemLines++;
      }
      else
         state.packetProblemLinesLeftOut++;
      received.numLines++;
      received.problems.Clear();
   }
}

/** Takes the item out of the bounds' count, if it was in it. */
void StopWaiting(OSCReceiveState& state, OSCQueuedData& item)
{
   if (!item.waiting) return;
   item.waiting = false;
   OSCReceivedPacket& received = item.GetReceived();
   OSCPendingShare& share = *received.share();
   uint64 bytes = OSC_PENDING_ITEM_BYTES;
   if (--received.numWaiting == 0) bytes += OSC_PENDING_PACKET_BYTES;
   state.numWaitingItems--;
   state.numWaitingBytes -= bytes;
   share.items--;
   share.bytes -= bytes;
   if (state.largestShare == &share) state.largestShare = nullptr; // perhaps no longer the largest
   if (received.numWaiting > 0) return;
   if (share.items == 0) (void)state.pendingShares.Remove(share.sender);
   received.share.Reset();
}

/** Done with an item taken out of the queue; the packet's gathered problems are logged after its last item. */
void FinishItem(OSCReceiveState& state, OSCQueuedData& item)
{
   StopWaiting(state, item);
   ReleaseCallbackList(item.callbacks);
   OSCReceivedPacket& received = item.GetReceived();
   if ((received.numQueued > 0) && (--received.numQueued == 0)) ReportLater(state, item);
}

/** Drops the packet's items still queued, unrun. */
void DropRestOfPacket(OSCReceiveState& state, OSCQueuedData& packetItem)
{
   for (uint32 i = state.pendingQueue.GetNumItems(); i-- > 0;)
      if (&state.pendingQueue.GetItemAt(i)()->GetPacketItem() == &packetItem)
      {
         OSCQueuedDataRef item = state.pendingQueue.RemoveItemAt(i);
         FinishItem(state, *item());
      }
}

/** The address whose waiting bundles keep the most bytes: known until it loses some, else found among all. */
OSCPendingShare* GetLargestShare(OSCReceiveState& state)
{
   if (state.largestShare != nullptr) return state.largestShare;
   for (auto it = state.pendingShares.GetIterator(); it.HasCurrent(); it++)
   {
      OSCPendingShare* share = it.CurrentValue()();
      if ((state.largestShare == nullptr) || (share->bytes > state.largestShare->bytes)) state.largestShare = share;
   }
   return state.largestShare;
}

/** Where in the queue the waiting bundle lies whose room a bundle due at timeTag may take: of those due later than it
 *  (of the one address's, when given), the one due last of the address holding the most; -1 when none is due later.
 *  The queue is read from its end down to the time tag, or until a bundle of an address holding as much as any. */
int32 FindRoomDueLater(OSCReceiveState& state, uint64 timeTag, const OSCPendingShare* only)
{
   const OSCPendingShare* largest = (only != nullptr) ? only : GetLargestShare(state);
   int32 found = -1;
   const OSCPendingShare* holder = nullptr;
   for (uint32 i = state.pendingQueue.GetNumItems(); i-- > 0;)
   {
      OSCQueuedData& item = *state.pendingQueue.GetItemAt(i)();
      if (item.timeTag <= timeTag) break; // this and all before it are due no later
      if (!item.waiting) continue;
      const OSCPendingShare* share = item.GetReceived().share();
      if ((only != nullptr) && (share != only)) continue;
      if ((holder == nullptr) || (share->bytes > holder->bytes))
      {
         holder = share;
         found = static_cast<int32>(i); // read from the end: its bundle due last
      }
      if ((largest != nullptr) && (share->bytes >= largest->bytes)) break; // none holds more
   }
   return found;
}

/** Drops the waiting bundle at that place in the queue, unrun, for another due before it. */
void DropForRoom(OSCReceiveState& state, uint32 index)
{
   OSCQueuedDataRef dropped = state.pendingQueue.RemoveItemAt(index);
   state.bundlesDroppedForRoom++;
   dropped()->GetReceived().problems.NoteDroppedForRoom();
   ReportLater(state, *dropped());
   FinishItem(state, *dropped());
}

/** The bytes a bundle of the packet counts when it starts waiting: its item, and the packet's when it is the first
 *  of it to wait. */
uint64 WaitingBytesOf(const OSCReceivedPacket& received)
{
   return OSC_PENDING_ITEM_BYTES + ((received.numWaiting == 0) ? OSC_PENDING_PACKET_BYTES : 0);
}

/** Whether a bundle due at timeTag of that packet may wait: within its address's share and within the bounds, taking
 *  the room of bundles due later than it where they are full; noted in the packet's problems when not. */
bool MakeRoomForWaiting(OSCReceiveState& state, OSCReceivedPacket& received, uint64 timeTag)
{
   constexpr uint32 shareItems = OSC_MAX_PENDING_ITEMS / OSC_PENDING_SHARE_DIVISOR;
   constexpr uint64 shareBytes = OSC_MAX_PENDING_BYTES / OSC_PENDING_SHARE_DIVISOR;
   const IPAddress& sender = received.packet()->clientKey.address.GetIPAddress();
   while (true)
   {
      const Ref<OSCPendingShare>* found = state.pendingShares.Get(sender);
      const OSCPendingShare* own = (found != nullptr) ? (*found)() : nullptr;
      const uint32 ownItems = (own != nullptr) ? own->items : 0;
      const uint64 ownBytes = (own != nullptr) ? own->bytes : 0;
      if ((ownItems + 1 <= shareItems) && (ownBytes + WaitingBytesOf(received) <= shareBytes)) break;
      const int32 index = FindRoomDueLater(state, timeTag, own);
      if (index < 0)
      {
         received.problems.NoteRefused("its address's waiting bundles hold %u items and %llu bytes, of the %u and %llu "
                                       "an address may hold, and none of them is due after it",
                                       ownItems, static_cast<unsigned long long>(ownBytes), shareItems,
                                       static_cast<unsigned long long>(shareBytes));
         return false;
      }
      DropForRoom(state, static_cast<uint32>(index));
   }
   while ((state.numWaitingItems + 1 > OSC_MAX_PENDING_ITEMS) ||
          (state.numWaitingBytes + WaitingBytesOf(received) > OSC_MAX_PENDING_BYTES))
   {
      const int32 index = FindRoomDueLater(state, timeTag, nullptr);
      if (index < 0)
      {
         received.problems.NoteRefused("the receive queue is full (%u waiting bundles holding %llu bytes, of %u and "
                                       "%llu) and none of them is due after it",
                                       state.numWaitingItems, static_cast<unsigned long long>(state.numWaitingBytes),
                                       OSC_MAX_PENDING_ITEMS, static_cast<unsigned long long>(OSC_MAX_PENDING_BYTES));
         return false;
      }
      DropForRoom(state, static_cast<uint32>(index));
   }
   return true;
}

/** Counts the item, queued due later, against the bounds and its address's share. */
void StartWaiting(OSCReceiveState& state, OSCQueuedData& item)
{
   OSCReceivedPacket& received = item.GetReceived();
   const uint64 bytes = WaitingBytesOf(received);
   if (received.share() == nullptr)
   {
      const IPAddress& sender = received.packet()->clientKey.address.GetIPAddress();
      Ref<OSCPendingShare>* found = state.pendingShares.Get(sender);
      if (found != nullptr)
         received.share = *found;
      else
      {
         Ref<OSCPendingShare> share(new OSCPendingShare);
         share()->sender = sender;
         if (state.pendingShares.Put(sender, share).IsError()) return; // out of memory: left uncounted
         received.share = share;
      }
   }
   item.waiting = true;
   received.numWaiting++;
   state.numWaitingItems++;
   state.numWaitingBytes += bytes;
   OSCPendingShare* share = received.share();
   share->items++;
   share->bytes += bytes;
   if ((state.largestShare != nullptr) && (share->bytes > state.largestShare->bytes)) state.largestShare = share;
}

/** Queues the bytes (inside the packet) as a bundle or a message due no earlier than the enclosing tag: as the
 *  packet's item itself when they are the whole packet, else as an item unpacked from it. */
void InsertItem(OSCReceiveState& state, const OSCQueuedDataRef& packetItemRef, bool wholePacket, const char* data,
                uint32 numBytes, uint64 enclosingTimeTag)
{
   OSCReceivedPacket& received = packetItemRef()->received;
   const bool isBundle = (numBytes >= 8) && (memcmp(data, OSC_BUNDLE_MARKER, sizeof(OSC_BUNDLE_MARKER)) == 0);
   if ((isBundle) && (numBytes < 16))
   {
      state.badElements++;
      received.problems.NoteBadElement(LOG_LEVEL_ERRORS, "Bundle message too small (%u bytes) for time tag.", numBytes);
      return;
   }
   if ((!isBundle) && (numBytes >= sizeof(NULL_ADDRESS)) && (memcmp(data, NULL_ADDRESS, sizeof(NULL_ADDRESS)) == 0))
      return; // messages to "/null" are meant to go nowhere

   uint64 timeTag = enclosingTimeTag;
   if (isBundle)
   {
      timeTag = LoadBigEndian<uint64>(data + 8);
      if ((timeTag > 1) && (timeTag < enclosingTimeTag))
      {
         state.badElements++;
         received.problems.NoteBadElement(
             LOG_LEVEL_ERRORS, "Time tag of sub-bundle (%llu) is before time tag of enclosing bundle (%llu).",
             static_cast<unsigned long long>(timeTag), static_cast<unsigned long long>(enclosingTimeTag));
         return;
      }
   }

   // What is due now never waits for room; what is due later waits within the bounds.
   const bool later = (timeTag > state.lastInvokeTime);
   if ((later) && (!MakeRoomForWaiting(state, received, timeTag)))
   {
      state.bundlesRefused++;
      return;
   }
   OSCQueuedDataRef unpacked;
   if (!wholePacket)
   {
      unpacked.SetRef(GetQueuedDataPool().ObtainObject());
      if (unpacked() == nullptr)
      {
         LogTime(LOG_LEVEL_ERRORS, "Not enough memory for queued data!\n"); // the pool has warned as well
         return;
      }
      unpacked()->packetItem = packetItemRef;
   }
   const OSCQueuedDataRef& item = (wholePacket) ? packetItemRef : unpacked;
   OSCQueuedData& d = *item();
   d.timeTag = timeTag;
   if (isBundle)
   {
      d.itemType = OSCQueuedData::ITEM_TYPE_BUNDLE;
      d.elements = data + 16;
      d.elementsSize = static_cast<int32>(numBytes - 16);
   }
   else
   {
      d.itemType = OSCQueuedData::ITEM_TYPE_MESSAGE;
      d.addressPattern = data;
      d.messageSize = static_cast<int32>(numBytes);
      d.dispatched = false;
   }
   if (later) StartWaiting(state, d);
   if (state.pendingQueue.Insert(item).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "Not enough memory for queued data!\n");
      StopWaiting(state, d);
      return;
   }
   received.numQueued++;
}

/** Queues every element of a due bundle with the bundle's time tag; a bad element size ends the walk. */
void UnpackBundle(OSCReceiveState& state, OSCQueuedData& bundle)
{
   OSCQueuedDataRef packetItem(&bundle.GetPacketItem());
   OSCReceivedPacket& received = packetItem()->received;
   const char* p = bundle.elements;
   uint32 remaining = static_cast<uint32>(bundle.elementsSize);
   while (remaining >= 4)
   {
      const uint32 size = LoadBigEndian<uint32>(p);
      p += 4;
      remaining -= 4;
      if ((size % 4) != 0)
      {
         state.badElements++;
         received.problems.NoteBadElement(LOG_LEVEL_ERRORS, "Bad size count %u in bundle (not a multiple of 4).", size);
         return;
      }
      if (size > remaining)
      {
         state.badElements++;
         received.problems.NoteBadElement(
             LOG_LEVEL_ERRORS, "Bad size count %u in bundle (only %u bytes left in entire bundle).", size, remaining);
         return;
      }
      InsertItem(state, packetItem, false, p, size, bundle.timeTag);
      p += size;
      remaining -= size;
   }
}

void ReportUnmatchedPatterns(OSCReceiveState& state)
{
   if (!_unknownOSCPatternWarningsEnabled.load(std::memory_order_relaxed)) return;
   uint32 logged = 0;
   uint32 otherPatterns = 0;
   uint64 otherMessages = state.uncountedUnmatchedMessages;
   for (auto it = state.unmatchedPatternCounts.GetIterator(); it.HasCurrent(); it++)
   {
      if (it.CurrentKey() == "/interface") continue;
      if (logged++ < OSC_MAX_UNMATCHED_PATTERNS_LOGGED)
         LogTime(LOG_LEVEL_WARNINGS,
                 "Message pattern \"%s\" did not correspond to any address in the OSC subsystem (%u instances of this "
                 "error).\n",
                 it.CurrentKey().Cstr(), it.CurrentValue());
      else
      {
         otherPatterns++;
         otherMessages += it.CurrentValue();
      }
   }
   if (otherMessages > 0)
      LogTime(LOG_LEVEL_WARNINGS,
              "%llu more messages (of %u more patterns counted) matched no address in the OSC subsystem.\n",
              static_cast<unsigned long long>(otherMessages), otherPatterns);
}

/** Counts an address that matched nothing, paid from the packet's work (it is copied into a key once, hashed and
 *  compared); nothing is counted when the work does not allow it. */
void CountUnmatchedAddress(OSCReceiveState& state, const char* address, OSCMatchWork& work)
{
   const size_t length = strlen(address);
   if (!ChargeOSCExactAddress(work, length, OSC_WORK_UNMATCHED)) return;
   String key(address, static_cast<uint32>(length));
   uint32* count = (state.unmatchedPatternCounts.GetNumItems() < OSC_MAX_UNMATCHED_PATTERNS)
                       ? state.unmatchedPatternCounts.GetOrPut(std::move(key), 0u)
                       : state.unmatchedPatternCounts.Get(key);
   if (count != nullptr)
      (*count)++;
   else
      state.uncountedUnmatchedMessages++;

   const uint64 now = GetRunTime64();
   if ((now >= state.lastUnmatchedReportTime) && (now - state.lastUnmatchedReportTime < OSC_UNMATCHED_REPORT_INTERVAL))
      return;
   ReportUnmatchedPatterns(state);
   state.unmatchedPatternCounts.Clear();
   state.uncountedUnmatchedMessages = 0;
   state.lastUnmatchedReportTime = now;
}

void DispatchAndInvoke(OSCReceiveState& state, const OSCContainer& root, OSCQueuedData& msg)
{
   OSCReceivedPacket& received = msg.GetReceived();
   const char* const start = msg.addressPattern;
   const char* error = "";
   const char* after = OSCDataAfterAlignedString(start, start + msg.messageSize, &error);
   if (after == nullptr)
   {
      state.badElements++;
      received.problems.NoteBadElement(LOG_LEVEL_ERRORS, "Bad message name string: %s", error);
      return;
   }
   msg.arguments = after;
   msg.argumentsSize = static_cast<int32>(msg.messageSize - (after - start));
   msg.dispatched = true;
   OSCMatchWork& work = received.matchWork;
   const uint32 badBefore = received.problems.GetNumBadElements();
   if (start[0] == '/')
      msg.callbacks = root.DispatchMessage(start, &work); // notes a malformed pattern in the packet's problems
   else
      received.problems.NoteBadElement(LOG_LEVEL_ERRORS, "Invalid address: \"%.80s\" does not begin with /", start);
   state.badElements += received.problems.GetNumBadElements() - badBefore;
   const bool matched = (msg.callbacks() != nullptr);
   if ((!matched) && (!work.IsSpent())) CountUnmatchedAddress(state, start, work);
   // The methods' calls, and whatever the thread does until the next message, are not matching.
   if (work.EndSpan())
   {
      // Once for the packet: its items still queued are dropped unread.
      state.packetsOverMatchWork++;
      received.problems.NoteOverMatchWork(start, DescribeMatchWorkLimit(work));
      DropRestOfPacket(state, msg.GetPacketItem());
      return;
   }
   if (!matched) return;
   const OSCClientKey* clientKey = &received.packet()->clientKey;
   for (const OSCCallbackList* node = msg.callbacks(); node != nullptr; node = node->next())
   {
      if (node->callback == nullptr) continue;
      const OSCMethodCallbackArgs args = {node->callback, node->context, msg.argumentsSize, msg.arguments, clientKey};
      node->callback(args);
   }
}
} // namespace

void OSCQueuedData::ResetToDefaultState()
{
   timeTag = 0;
   itemType = ITEM_TYPE_MESSAGE;
   elements = nullptr;
   elementsSize = 0;
   addressPattern = nullptr;
   messageSize = 0;
   arguments = nullptr;
   argumentsSize = 0;
   callbacks.Reset();
   dispatched = false;
   waiting = false;
   received.Reset();
   packetItem.Reset();
}

status_t OSCQueue::Insert(const OSCQueuedDataRef& item)
{
   if (item() == nullptr) return B_BAD_ARGUMENT;
   // Binary search for the first item due later than this one.
   uint32 lo = 0, hi = _items.GetNumItems();
   while (lo < hi)
   {
      const uint32 mid = lo + (hi - lo) / 2;
      if (_items[mid]()->timeTag <= item()->timeTag)
         lo = mid + 1;
      else
         hi = mid;
   }
   return _items.InsertItemAt(lo, item);
}

uint64 OSCQueue::GetEarliestTimeTag() const
{
   return _items.IsEmpty() ? OSCTT_BiggestPossibleTimeTag() : _items.Head()()->timeTag;
}

OSCQueuedDataRef OSCQueue::RemoveEarliest()
{
   OSCQueuedDataRef ret;
   if (_items.RemoveHead(ret).IsError()) LogTime(LOG_LEVEL_CRITICAL, "OSCQueueRemoveEarliest: empty queue\n");
   return ret;
}

OSCQueuedDataRef OSCQueue::RemoveItemAt(uint32 index)
{
   OSCQueuedDataRef ret;
   if (index < _items.GetNumItems())
   {
      ret = _items[index];
      (void)_items.RemoveItemAt(index);
   }
   return ret;
}

OSCReceiveState::~OSCReceiveState()
{
   while (!pendingQueue.IsEmpty())
   {
      OSCQueuedDataRef item = pendingQueue.RemoveEarliest();
      FinishItem(*this, *item());
   }
   ReportPackets(*this);
}

OSCReceiveState* AllocateOSCReceiveState()
{
   OSCReceiveState* state = newnothrow OSCReceiveState;
   if (state == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return state;
}

void FreeOSCReceiveState(OSCReceiveState* state)
{
   delete state; // empties its queue and tables
}

void OSCAcceptPacket(OSCReceiveState& state, const OSCContainer& root, const OSCPacketBufferRef& packet)
{
   const OSCPacketBuffer* buf = packet();
   if (buf == nullptr) return;
   // The packet's item holds its record, whether or not it is queued (then it only carries the problems to log).
   OSCQueuedDataRef packetItem(GetQueuedDataPool().ObtainObject());
   if (packetItem() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "Not enough memory for queued data!\n"); // the pool has warned as well
      return;
   }
   OSCReceivedPacket& received = packetItem()->received;
   received.packet = packet;
   received.matchWork.Reset(state.matchWorkPerPacket, state.matchCpuCeiling, &received.problems);
   if (buf->dataSize > OSC_PACKET_BUFFER_SIZE)
   {
      state.badElements++;
      received.problems.NoteBadElement(LOG_LEVEL_ERRORS,
                                       "OSC packet size (%u bytes) is larger than a packet buffer (%u bytes).",
                                       buf->dataSize, OSC_PACKET_BUFFER_SIZE);
   }
   else if ((buf->dataSize % 4) != 0)
   {
      state.badElements++;
      received.problems.NoteBadElement(LOG_LEVEL_ERRORS, "OSC packet size (%u bytes) not a multiple of 4.",
                                       buf->dataSize);
   }
   else
      InsertItem(state, packetItem, true, reinterpret_cast<const char*>(buf->packetData), buf->dataSize,
                 OSCTT_Immediately());
   ReportLater(state, *packetItem());
   while (OSCInvokeMessagesThatAreReady(state, root, state.lastInvokeTime))
   {
   }
}

bool OSCInvokeMessagesThatAreReady(OSCReceiveState& state, const OSCContainer& root, uint64 now)
{
   state.lastInvokeTime = now;
   state.invoked = true;
   if ((state.pendingQueue.IsEmpty()) || (state.pendingQueue.GetEarliestTimeTag() > now))
   {
      ReportPackets(state);
      return false;
   }

   const uint64 due = state.pendingQueue.GetEarliestTimeTag();
   while ((!state.pendingQueue.IsEmpty()) && (state.pendingQueue.GetEarliestTimeTag() == due))
   {
      OSCQueuedDataRef item = state.pendingQueue.RemoveEarliest();
      if (item() == nullptr) break;
      OSCQueuedData& d = *item();
      if (!d.GetMatchWork().IsSpent()) // a packet that spent its work has nothing left queued; kept as a guard
      {
         if (d.itemType == OSCQueuedData::ITEM_TYPE_BUNDLE)
         {
            StopWaiting(state, d); // its room goes to what it holds
            UnpackBundle(state, d);
         }
         else if (!d.dispatched)
            DispatchAndInvoke(state, root, d);
      }
      ReportLater(state, d);
      FinishItem(state, d);
   }
   if ((!state.pendingQueue.IsEmpty()) && (state.pendingQueue.GetEarliestTimeTag() <= now)) return true;
   ReportPackets(state); // nothing more is due by now
   return false;
}

void OSCInvokeAllMessagesThatAreReady(OSCReceiveState& state, const OSCContainer& root, uint64 now)
{
   while (OSCInvokeMessagesThatAreReady(state, root, now))
   {
   }
}

uint64 OSCGetNextEventTime(const OSCReceiveState& state)
{
   return state.pendingQueue.GetEarliestTimeTag();
}

void SetOSCUnknownPatternWarningsEnabled(bool enabled)
{
   if (_unknownOSCPatternWarningsEnabled.exchange(enabled) != enabled)
      LogTime(LOG_LEVEL_INFO, "%s generation of warnings about unknown OSC control patterns.\n",
              enabled ? "Enabling" : "Disabling");
}

bool GetOSCUnknownPatternWarningsEnabled()
{
   return _unknownOSCPatternWarningsEnabled.load();
}

} // namespace qorvcommon
