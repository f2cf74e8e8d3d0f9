#include "qorvcommon/osc/OSCReceiver.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ObjectPool.h"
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
   static ObjectPool<OSCQueuedData> pool;
   return pool;
}

/** Queues the bytes (inside packet) as a bundle or a message due no earlier than the enclosing tag: the packet's
 *  item (holding the packet and a budget of its own) when packetItem is null, else one unpacked from that item
 *  (sharing both). */
void InsertItem(OSCReceiveState& state, const OSCPacketBufferRef& packet, const OSCQueuedDataRef& packetItem,
                const char* data, uint32 numBytes, uint64 enclosingTimeTag)
{
   const bool isBundle = (numBytes >= 8) && (memcmp(data, OSC_BUNDLE_MARKER, sizeof(OSC_BUNDLE_MARKER)) == 0);
   if ((isBundle) && (numBytes < 16))
   {
      LogTime(LOG_LEVEL_ERRORS, "Bundle message too small (%u bytes) for time tag.\n", numBytes);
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
         LogTime(LOG_LEVEL_ERRORS, "Time tag of sub-bundle (%llu) is before time tag of enclosing bundle (%llu).\n",
                 static_cast<unsigned long long>(timeTag), static_cast<unsigned long long>(enclosingTimeTag));
         return;
      }
   }

   if (state.pendingQueue.GetNumItems() >= OSC_MAX_PENDING_ITEMS)
   {
      LogTime(LOG_LEVEL_ERRORS, "OSC receive queue is full (%u items); dropping a %s.\n",
              state.pendingQueue.GetNumItems(), isBundle ? "bundle" : "message");
      return;
   }
   OSCQueuedDataRef item(GetQueuedDataPool().ObtainObject());
   if (item() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "Not enough memory for queued data!\n"); // the pool has warned as well
      return;
   }
   OSCQueuedData& d = *item();
   if (packetItem())
      d.packetItem = packetItem;
   else
   {
      d.packet = packet;
      d.matchWork = OSCMatchWork(state.matchWorkPerPacket);
   }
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
   if (state.pendingQueue.Insert(item).IsError()) LogTime(LOG_LEVEL_ERRORS, "Not enough memory for queued data!\n");
}

/** Queues every element of a due bundle with the bundle's time tag; a bad element size ends the walk. */
void UnpackBundle(OSCReceiveState& state, const OSCQueuedDataRef& bundleItem)
{
   const OSCQueuedData& bundle = *bundleItem();
   const OSCQueuedDataRef& packetItem = (bundle.packetItem()) ? bundle.packetItem : bundleItem;
   const char* p = bundle.elements;
   uint32 remaining = static_cast<uint32>(bundle.elementsSize);
   while (remaining >= 4)
   {
      const uint32 size = LoadBigEndian<uint32>(p);
      p += 4;
      remaining -= 4;
      if ((size % 4) != 0)
      {
         LogTime(LOG_LEVEL_ERRORS, "Bad size count %u in bundle (not a multiple of 4).\n", size);
         return;
      }
      if (size > remaining)
      {
         LogTime(LOG_LEVEL_ERRORS, "Bad size count %u in bundle (only %u bytes left in entire bundle).\n", size,
                 remaining);
         return;
      }
      InsertItem(state, bundle.GetPacket(), packetItem, p, size, bundle.timeTag);
      p += size;
      remaining -= size;
   }
}

void ReportUnmatchedPatterns(OSCReceiveState& state)
{
   if (!_unknownOSCPatternWarningsEnabled.load(std::memory_order_relaxed)) return;
   for (auto it = state.unmatchedPatternCounts.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentKey() != "/interface")
         LogTime(LOG_LEVEL_WARNINGS,
                 "Message pattern \"%s\" did not correspond to any address in the OSC subsystem (%u instances of this "
                 "error).\n",
                 it.CurrentKey().Cstr(), it.CurrentValue());
   if (state.uncountedUnmatchedMessages > 0)
      LogTime(LOG_LEVEL_WARNINGS,
              "%u more messages matched no address in the OSC subsystem (too many patterns to "
              "list).\n",
              state.uncountedUnmatchedMessages);
}

/** Counts an address that matched nothing, paid from the packet's work (it is copied into a key once, hashed and
 *  compared); nothing is counted when the work does not allow it. */
void CountUnmatchedAddress(OSCReceiveState& state, const char* address, OSCMatchWork& work)
{
   const size_t length = strlen(address);
   if (!work.Charge(GetOSCExactAddressWork(length))) return;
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
   const char* const start = msg.addressPattern;
   const char* error = "";
   const char* after = OSCDataAfterAlignedString(start, start + msg.messageSize, &error);
   if (after == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "Bad message name string: %s\n", error);
      return;
   }
   msg.arguments = after;
   msg.argumentsSize = static_cast<int32>(msg.messageSize - (after - start));
   msg.dispatched = true;
   OSCMatchWork& work = msg.GetMatchWork();
   msg.callbacks = root.DispatchMessage(start, &work);
   const bool matched = (msg.callbacks() != nullptr);
   if ((!matched) && (!work.IsSpent())) CountUnmatchedAddress(state, start, work);
   if (work.IsSpent())
   {
      // Once for the packet: its items still waiting are dropped unread when they come due.
      state.packetsOverMatchWork++;
      LogTime(LOG_LEVEL_ERRORS,
              "OSC packet dropped: matching its addresses takes more than %llu units of work (message \"%.80s\" and "
              "the rest of the packet not run)\n",
              static_cast<unsigned long long>(work.GetBudget()), start);
      return;
   }
   if (!matched) return;
   const OSCClientKey* clientKey = &msg.GetPacket()()->clientKey;
   for (const OSCCallbackList* node = msg.callbacks(); node != nullptr; node = node->next())
   {
      if (node->callback == nullptr) continue;
      const OSCMethodCallbackArgs args = {node->callback, node->context, msg.argumentsSize, msg.arguments, clientKey};
      node->callback(args);
   }
}
} // namespace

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

OSCReceiveState* AllocateOSCReceiveState()
{
   OSCReceiveState* state = newnothrow OSCReceiveState;
   if (state == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return state;
}

void FreeOSCReceiveState(OSCReceiveState* state)
{
   if (state == nullptr) return;
   state->pendingQueue.Clear();
   state->unmatchedPatternCounts.Clear();
   state->strings.Clear();
   delete state;
}

void OSCAcceptPacket(OSCReceiveState& state, const OSCContainer& root, const OSCPacketBufferRef& packet)
{
   const OSCPacketBuffer* buf = packet();
   if (buf == nullptr) return;
   if (buf->dataSize > OSC_PACKET_BUFFER_SIZE)
   {
      LogTime(LOG_LEVEL_ERRORS, "OSC packet size (%u bytes) is larger than a packet buffer (%u bytes).\n",
              buf->dataSize, OSC_PACKET_BUFFER_SIZE);
      return;
   }
   if ((buf->dataSize % 4) != 0)
   {
      LogTime(LOG_LEVEL_ERRORS, "OSC packet size (%u bytes) not a multiple of 4.\n", buf->dataSize);
      return;
   }
   InsertItem(state, packet, OSCQueuedDataRef(), reinterpret_cast<const char*>(buf->packetData), buf->dataSize,
              OSCTT_Immediately());
   while (OSCInvokeMessagesThatAreReady(state, root, state.lastInvokeTime))
   {
   }
}

bool OSCInvokeMessagesThatAreReady(OSCReceiveState& state, const OSCContainer& root, uint64 now)
{
   state.lastInvokeTime = now;
   state.invoked = true;
   if ((state.pendingQueue.IsEmpty()) || (state.pendingQueue.GetEarliestTimeTag() > now)) return false;

   const uint64 due = state.pendingQueue.GetEarliestTimeTag();
   while ((!state.pendingQueue.IsEmpty()) && (state.pendingQueue.GetEarliestTimeTag() == due))
   {
      OSCQueuedDataRef item = state.pendingQueue.RemoveEarliest();
      if (item() == nullptr) break;
      // The rest of a packet whose matching spent its work is dropped unread (the packet was logged once).
      const bool packetDropped = item()->GetMatchWork().IsSpent();
      if ((!packetDropped) && (item()->itemType == OSCQueuedData::ITEM_TYPE_BUNDLE))
         UnpackBundle(state, item);
      else if ((!packetDropped) && (!item()->dispatched))
         DispatchAndInvoke(state, root, *item());
      ReleaseCallbackList(item()->callbacks);
   }
   return (!state.pendingQueue.IsEmpty()) && (state.pendingQueue.GetEarliestTimeTag() <= now);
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
