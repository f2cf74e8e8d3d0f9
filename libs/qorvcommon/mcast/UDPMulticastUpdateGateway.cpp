/*
 * Turns multicast meter packets into control-point values and delivers them to the subscribers of
 * each address. Subscriptions fill a table with one callback record per address, and a count of
 * records per block decides which blocks are worth listening to. An arriving packet is matched to
 * its blocks by stream and role, planned against the subscribed addresses under one budget, then
 * decoded and delivered record by record. Clock and fault updates reach subscribers through the
 * same table, under the gateway's own addresses. A subscriber must be registered before it can
 * subscribe, and callbacks may change subscriptions or release the gateway, which is why
 * references are held across them.
 */
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"

#include <cstdlib>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/sets/HeldAddressWalk.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

bool _simulateFlakyClock = IsDebugFlagEnabled("simulate_flaky_udp_clock");

namespace
{
constexpr ValueCategory CATEGORY_BOOL = 3;
constexpr ValueCategory CATEGORY_DECIBELS = 12;
constexpr ValueCategory CATEGORY_MIDI_TIME_CODE = 40;
constexpr ValueCategory CATEGORY_VOLTAGE = 57;
constexpr ValueCategory CATEGORY_SAMPLE_RATE = 73;
} // namespace

// Returns a value with nothing set when the packet is blank, the value has no bytes or too few for
// its category, or the category is not handled here. The caller must make sure that bytesPerValue
// bytes are readable at data.
ControlPointValue DecodeMeterValue(const ControlPointAddress& address, ValueCategory category, const uint8* data,
                                   uint16 bytesPerValue, bool blank)
{
   ControlPointValue v;
   if ((blank) || (bytesPerValue == 0)) return v;
   switch (category)
   {
   case CATEGORY_BOOL:
      v.SetValueBool(data[0] != 0);
      break;
   case CATEGORY_DECIBELS:
      // The two scales read the byte differently. A byte of 200 gives 200 - 127 = 73 for dynamics,
      // but (200 & 0x7F) - 90 = 72 - 90 = -18 elsewhere, where the top bit is not part of the
      // level.
      if ((address.GetToken(1) == MCAST_TOKEN_DYNAMICS) || (address.GetToken(2) == MCAST_TOKEN_DYNAMICS))
         v.SetValueFloat(static_cast<float32>(data[0]) + -127.0f);
      else
         v.SetValueFloat(static_cast<float32>(data[0] & 0x7F) + -90.0f);
      break;
   case CATEGORY_MIDI_TIME_CODE:
   case CATEGORY_SAMPLE_RATE:
      // The four bytes are reinterpreted as signed, so FF FF FF FF becomes -1. Bytes beyond the
      // fourth are ignored.
      if (bytesPerValue >= 4) v.SetValueInt32(static_cast<int32>(LoadLittleEndian<uint32>(data)));
      break;
   case CATEGORY_VOLTAGE:
      if (bytesPerValue >= 2)
      {
         const uint32 u = LoadLittleEndian<uint16>(data);
         // Maps 0..1023 to 0..5: 1023 gives 5.0 and 512 gives 2560 / 1023, about 2.5. The product
         // cannot overflow, since u is at most 65535.
         v.SetValueFloat(static_cast<float32>(u * 5) / static_cast<float32>(1023));
      }
      break;
   default:
      break;
   }
   return v;
}

// Tests the box spanned by the block's first and last address, token by token, and does not ask
// the block whether it really names the address.
bool IsAddressInsideBlockBox(const ControlPointAddress& address, const BlockAddressSet& block)
{
   const ControlPointAddress first = block.GetFirstAddress();
   const ControlPointAddress last = block.GetLastAddress();
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
   {
      const int16 a = first.GetToken(i);
      const int16 b = last.GetToken(i);
      const int16 t = address.GetToken(i);
      // min and max make the order of the corners irrelevant: with tokens 8 and 3 at the corners,
      // 5 is inside and 9 is outside. One token out of range is enough to refuse.
      if ((t < std::min(a, b)) || (t > std::max(a, b))) return false;
   }
   return true;
}

// Takes a reference only if someone already owns the gateway. With a count of zero, taking and
// dropping one would delete an object that no reference owns.
UDPMulticastUpdateGateway::SelfHold::SelfHold(UDPMulticastUpdateGateway* gw)
    : _gw((gw->GetRefCount() > 0) ? gw : nullptr)
{
   if (_gw) _gw->IncrementRefCount();
}

UDPMulticastUpdateGateway::SelfHold::~SelfHold()
{
   // This may delete the gateway, so a method must not touch its members once its hold has gone
   // out of scope.
   if ((_gw) && (_gw->DecrementRefCount())) delete _gw;
}

namespace
{
uint16 GetPacketKind(uint8 meterStreamID, uint8 packetRoleID)
{
   // The stream fills the high byte and the role the low one, so no two pairs collide: stream 2
   // with role 5 gives 0x0205, or 517.
   return static_cast<uint16>((static_cast<uint16>(meterStreamID) << 8) | packetRoleID);
}
} // namespace

UDPMulticastUpdateGateway::UDPMulticastUpdateGateway(const MeterGeometry& geometry,
                                                     IMulticastUDPSocketProvider& provider)
    : UDPPacketReceiver(geometry, provider), _lastClockLocalTime(GetRunTime64())
{
   // The geometry never changes for this gateway, so its entries stay where they are.
   for (auto it = GetMeterGeometry().GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      const MeterDataLocation& loc = it.CurrentValue();
      // Several blocks may share one stream and role, so each packet kind has a queue of blocks,
      // kept in the geometry's order.
      Queue<MeterChunk>* chunks = _chunksByKind.GetOrPut(GetPacketKind(loc.group, loc.page));
      if ((chunks == nullptr) || (chunks->AddTail(MeterChunk{&it.CurrentKey(), &loc}).IsError()))
         CORVID_WARN_OUT_OF_MEMORY;
      // Without the blocks' counts every block is listened to: none missed, at worst some for nothing.
      if ((_chunkIndices.Put(&it.CurrentKey(), _recordsInChunk.GetNumItems()).IsError()) ||
          (_recordsInChunk.AddTail(0u).IsError()) || (_chunkBlocks.AddTail(&it.CurrentKey()).IsError()))
         _chunkCountsIncomplete = true;
   }
}

// Drops the tables without notifying subscribers. Finished requests are detached as well as active
// ones, because others may still hold references to them.
UDPMulticastUpdateGateway::~UDPMulticastUpdateGateway()
{
   _records.Clear(true);
   _fastClockSubscribers.Clear(true);
   _subscribers.Clear(true);
   // The requests must not call back into a gateway that is going away.
   for (uint32 i = 0; i < _finishedRequests.GetNumItems(); i++) _finishedRequests[i]()->ClearMixerGatewayPointer();
   for (uint32 i = 0; i < _activeRequests.GetNumItems(); i++) _activeRequests[i]()->ClearMixerGatewayPointer();
   _finishedRequests.Clear(true);
   _activeRequests.Clear(true);
}

void UDPMulticastUpdateGateway::RebuildListenerSet()
{
   // Inside an operation batch the set is only marked dirty, and the update waits for the
   // outermost EndGatewayOperationBatch. Many subscription changes then cost one update.
   SetListenerSetDirty();
   if (!GetOperationBatchNestCount().IsInBatch()) EnsureListenerSetUpdated();
}

void UDPMulticastUpdateGateway::SetListeningAndRebuild(bool listening)
{
   // The flag must change first, since the rebuild may update the listener set at once.
   SetListening(listening);
   RebuildListenerSet();
}

// ---- receiver side ----

void UDPMulticastUpdateGateway::EndUDPPacketReceivedBatch()
{
   SelfHold hold(this);

   // Only subscribers registered with wantsBatchCompletions are told.
   for (HashtableIterator<IControlPointValueSubscriber*, bool> iter(_subscribers); iter.HasCurrent(); iter++)
      if (iter.CurrentValue()) iter.CurrentKey()->ControlPointValueUpdateBatchCompleted();

   // Newest first; a callback may shrink the queue, so the index is checked against its current size each time.
   const uint64 now = GetRunTime64();
   // i is one more than the index it stands for, which lets the unsigned counter run down to zero
   // without wrapping.
   for (uint32 i = _activeRequests.GetNumItems(); i > 0; i--)
   {
      if (i > _activeRequests.GetNumItems())
      {
         // One too many on purpose, because continue still runs the decrement. If i is 4 and only
         // 2 requests remain, i becomes 3, then 2, and the walk resumes at index 1.
         i = _activeRequests.GetNumItems() + 1;
         continue;
      }
      // The copy keeps the request alive while it expires, as completion can take it out of the
      // queue.
      const Ref<UDPControlPointsRequest> r = _activeRequests[i - 1];
      if ((r()) && (r()->GetExpiryTime() <= now)) r()->Expire();
   }

   UDPPacketReceiver::EndUDPPacketReceivedBatch();
}

void UDPMulticastUpdateGateway::CheckForStaleUDPStreams()
{
   SelfHold hold(this);
   UDPPacketReceiver::CheckForStaleUDPStreams();
}

void UDPMulticastUpdateGateway::SetStreamIsPanicked(uint8 meterStreamID, bool isPanicked)
{
   SelfHold hold(this);
   UDPPacketReceiver::SetStreamIsPanicked(meterStreamID, isPanicked);
}

// When debugging, or when the counts are incomplete, every block is wanted. Otherwise a block is
// wanted while at least one subscribed address lies inside its box.
bool UDPMulticastUpdateGateway::IsInterestedInChunk(const BlockAddressSet& chunk) const
{
   if ((_debugMeters) || (_chunkCountsIncomplete)) return true;
   const uint32* i = _chunkIndices.Get(&chunk);
   return (i != nullptr) && (_recordsInChunk[*i] > 0);
}

// Returns true only if some block went from no records to one or from one to none, which is when
// the set of wanted blocks changes. With incomplete counts every block is wanted anyway, so
// nothing can change.
bool UDPMulticastUpdateGateway::CountRecordInChunks(const ControlPointAddress& address, bool added)
{
   // The geometry's blocks are few and fixed; a record is counted in each block that holds it, so that whether a
   // block is wanted is known without going through the records (the cost of an address is its blocks, not the
   // table).
   if (_chunkCountsIncomplete) return false;
   // The gateway's own addresses are its own to answer: a block that names them (the hub follows the fault flag
   // whatever else it follows) is no reason to open its stream.
   if ((address == MCAST_METER_FAULT_ADDRESS) || (address == MCAST_SYSTEM_CLOCK_ADDRESS)) return false;
   // With counts 0 and 3, adding an address that lies in both blocks gives 1 and 4 and returns
   // true because of the first. Adding another gives 2 and 5 and returns false.
   bool changed = false;
   for (uint32 i = 0; i < _chunkBlocks.GetNumItems(); i++)
   {
      if (!IsAddressInsideBlockBox(address, *_chunkBlocks[i])) continue;
      // The add compares the old count with zero and the removal compares the new one. The n > 0
      // test keeps the unsigned count from wrapping.
      uint32& n = _recordsInChunk[i];
      if (added)
         changed |= (n++ == 0);
      else if (n > 0)
         changed |= (--n == 0);
   }
   return changed;
}

void UDPMulticastUpdateGateway::RemoveRecordEntry(ControlPointAddress address)
{
   // By value: the caller's may be the table's own key, gone with the entry.
   if (_records.Remove(address).IsOK()) (void)CountRecordInChunks(address, false);
}

// Any record counts here, even one for the clock or fault address, which CountRecordInChunks
// leaves out. The gateway can therefore be interested while no block is.
bool UDPMulticastUpdateGateway::IsInterestedInAnything() const
{
   return (_records.HasItems()) || (IsFastSystemClockUpdatesRequired());
}

void UDPMulticastUpdateGateway::UDPMeterDataReceived(const uint8* data, uint32 numBytes, bool blank)
{
   UDPPacketHeaderInfo header;
   if (ParseUDPPacketHeaderInfo(data, numBytes, header).IsError()) return;

   // A packet whose stream and role match no block of the geometry is ignored without a message.
   const Queue<MeterChunk>* chunks = _chunksByKind.Get(GetPacketKind(header.meterStreamID, header.packetRoleID));
   if (chunks == nullptr) return;

   SelfHold hold(this);
   // Every block the packet carries is planned under the packet's one budget before anyone hears a value: a packet
   // whose blocks would take more is refused whole. Only the subscribed addresses of a block are visited, however
   // many the block names. One block (the common case) needs no list of plans. A meter subscribed from a callback is
   // met in the blocks after as the plain walk meets it: each walk asks about what was subscribed since its plan.
   SetWalkBudget budget(_receivedSetCpuCeiling);
   // The budget is sized from the packet's length and the number of subscribed addresses, and all
   // blocks of the packet draw on it.
   budget.Size(numBytes, _records.GetNumItems());
   const auto carried = [numBytes](const MeterChunk& chunk)
   {
      const MeterDataLocation& loc = *chunk.location;
      // All values of the block must lie within the packet, because WalkChunk reads them without a
      // further check. With offset 16 and 40 values of 2 bytes the extent is 96, so a 95-byte
      // packet does not carry the block. The 64-bit arithmetic keeps large fields from wrapping.
      const uint64 extent = static_cast<uint64>(loc.byteOffset) +
                            (static_cast<uint64>(loc.numValues) * static_cast<uint64>(loc.bytesPerValue));
      return (loc.bytesPerValue != 0) && (extent <= numBytes);
   };
   status_t refused;
   if (chunks->GetNumItems() == 1)
   {
      const MeterChunk& chunk = chunks->Head();
      if (!carried(chunk)) return;
      HeldWalk walk(*chunk.block, budget, &_recordAdditions);
      const status_t planned = PlanChunk(walk, chunk);
      // Only a limit is recorded as a refusal. After any other planning error the block is skipped
      // without a log line.
      if (planned == B_SET_WALK_LIMIT)
         refused = planned;
      else if (planned.IsOK())
         refused = WalkChunk(walk, chunk, data, blank);
   }
   else
   {
      Queue<Ref<HeldWalk>> walks; // null for a block not walked
      for (const MeterChunk& chunk : *chunks)
      {
         Ref<HeldWalk> walk;
         if (carried(chunk))
         {
            // The plans must outlive this loop, since delivery starts only after every block has
            // been planned. That is why each walk is allocated here and not kept on the stack.
            walk.SetRef(newnothrow HeldWalk(*chunk.block, budget, &_recordAdditions));
            if (walk() == nullptr)
            {
               CORVID_WARN_OUT_OF_MEMORY;
               return;
            }
            const status_t planned = PlanChunk(*walk(), chunk);
            if (planned == B_SET_WALK_LIMIT)
            {
               refused = planned;
               // Leaving with refused set keeps the delivery loop below from starting, so no value
               // of this packet has been sent.
               break;
            }
            if (planned.IsError()) walk.Reset();
         }
         // A null entry is added too, so that walks[i] always belongs to (*chunks)[i].
         if (walks.AddTail(walk).IsError())
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return;
         }
      }
      // Stops at the first block whose walk fails. Values already delivered from earlier blocks
      // stay delivered.
      for (uint32 i = 0; (refused.IsOK()) && (i < walks.GetNumItems()); i++)
         if (walks[i]()) refused = WalkChunk(*walks[i](), (*chunks)[i], data, blank);
   }
   if (refused == B_SET_WALK_LIMIT)
      LogTime(LOG_LEVEL_WARNINGS,
              "UDPMulticastUpdateGateway:  Dropped a meter packet (stream %u, role %u) whose blocks would take more "
              "than %s against the %u addresses subscribed.\n",
              static_cast<unsigned>(header.meterStreamID), static_cast<unsigned>(header.packetRoleID),
              budget.DescribeRefusal().Cstr(), _records.GetNumItems());
   else if (refused == B_SET_WALK_STOPPED)
      LogTime(LOG_LEVEL_WARNINGS,
              "UDPMulticastUpdateGateway:  Dropped the rest of a meter packet (stream %u, role %u): the subscriptions "
              "made while it was delivered would take more than %s.\n",
              static_cast<unsigned>(header.meterStreamID), static_cast<unsigned>(header.packetRoleID),
              budget.DescribeRefusal().Cstr());
}

status_t UDPMulticastUpdateGateway::PlanChunk(HeldWalk& walk, const MeterChunk& chunk)
{
   // At most numValues addresses: a block with more addresses than values has no bytes for the rest.
   const status_t ret = walk.Prepare(_records.GetNumItems(), chunk.location->numValues, nullptr);
   return ret.IsError() ? ret : walk.Plan(_records);
}

status_t UDPMulticastUpdateGateway::WalkChunk(HeldWalk& walk, const MeterChunk& chunk, const uint8* data, bool blank)
{
   const MeterDataLocation& loc = *chunk.location;
   // Looked up once, from the block's first address, and used for every value, so a block is
   // decoded as a single category.
   const ValueCategory category = GetAddressInfo(chunk.block->GetFirstAddress()).GetValueCategory();
   return walk.Make(_records,
                    [&](uint32 n, const ControlPointAddress& a, const Ref<CallbackRecord>& found)
                    {
                       // Copied, because a callback may remove the table entry that a refers to.
                       const ControlPointAddress address = a;
                       const Ref<CallbackRecord> record = found; // held across the callbacks
                       // n is the address's position in the block: with offset 16 and 2 bytes per
                       // value, position 5 starts at byte 26. It stays in bounds because PlanChunk
                       // limits the walk to numValues and the packet was checked to carry them
                       // all.
                       const uint8* value = data + loc.byteOffset + static_cast<uint64>(n) * loc.bytesPerValue;
                       record()->SetValue(DecodeMeterValue(address, category, value, loc.bytesPerValue, blank));
                       record()->CallbackRecordControlPointValueUpdated(nullptr, nullptr, nullptr);
                       return true;
                    });
}

void UDPMulticastUpdateGateway::UDPPacketSystemClockUpdated(uint64 sysClock)
{
   _lastSystemClock = static_cast<int64>(sysClock);
   // Stored together with the clock, so that GetSystemTime can add the local time passed since
   // this update.
   _lastClockLocalTime = GetRunTime64();
   // Skips about four of five notifications when the debug flag is set. The stored clock is
   // already updated by then, so GetSystemTime is not affected.
   if ((_simulateFlakyClock) && ((rand() % 5) != 0)) return;

   SelfHold hold(this);
   ControlPointValue v;
   v.SetValueInt64(_lastSystemClock);
   NotifySubscribersOfUpdate(MCAST_SYSTEM_CLOCK_ADDRESS, v);
}

void UDPMulticastUpdateGateway::PanicStatusChanged(bool isPanicked)
{
   SelfHold hold(this);
   _panicked = isPanicked;
   ControlPointValue v;
   v.SetValueBool(isPanicked);
   NotifySubscribersOfUpdate(MCAST_METER_FAULT_ADDRESS, v);
   // Completes the batch at once, so subscribers need not wait for a packet to learn that the
   // fault value is final. The qualified name bypasses any override.
   UDPMulticastUpdateGateway::EndUDPPacketReceivedBatch();
}

// ---- gateway side ----

void UDPMulticastUpdateGateway::BeginGatewayOperationBatch(const char*)
{
   (void)GetOperationBatchNestCount().Increment();
}

void UDPMulticastUpdateGateway::EndGatewayOperationBatch(const char*)
{
   // Decrement is true only when the outermost batch ends, so nested batches cause one update.
   // Each Begin needs its matching End, or the update never runs.
   if (GetOperationBatchNestCount().Decrement()) EnsureListenerSetUpdated();
}

status_t UDPMulticastUpdateGateway::SendMessageToGateway(const MessageRef&, IUpdateGatewaySubscriber*)
{
   return B_UNIMPLEMENTED;
}

// Stops the streams first, then cancels requests, detaches subscribers and empties the records.
// The gateway object remains usable by those who still hold it, but with nothing registered.
void UDPMulticastUpdateGateway::GatewayShutdown()
{
   SelfHold hold(this);
   if (IsListening()) SetListeningAndRebuild(false);

   // Requests go without a reply; they leave the registry as they are released.
   Queue<Ref<UDPControlPointsRequest>> requests;
   // Moves the requests to a local queue before cancelling, so nothing called from Cancel can
   // change the queue being walked.
   requests.SwapContents(_activeRequests);
   for (uint32 i = 0; i < requests.GetNumItems(); i++) requests[i]()->Cancel();
   requests.Clear();
   _finishedRequests.Clear();

   for (HashtableIterator<IControlPointValueSubscriber*, bool> iter(_subscribers); iter.HasCurrent(); iter++)
   {
      IControlPointValueSubscriber* s = iter.CurrentKey();
      // A subscriber may be attached to a different gateway than this one, so it is unregistered
      // through the gateway it points to. One with no pointer is simply dropped by the Clear
      // below.
      if (IControlPointValueUpdateGateway* gw = s->GetMixerGatewayPointer())
      {
         gw->UnregisterSubscriber(s);
         s->ClearMixerGatewayPointer();
      }
   }
   _subscribers.Clear();
   // A second walk is needed because fast clock updates can be requested without registering, so a
   // subscriber may be in this table alone.
   for (HashtableIterator<IControlPointValueSubscriber*, Void> iter(_fastClockSubscribers); iter.HasCurrent(); iter++)
   {
      IControlPointValueSubscriber* s = iter.CurrentKey();
      if (IControlPointValueUpdateGateway* gw = s->GetMixerGatewayPointer())
      {
         gw->UnregisterSubscriber(s);
         s->ClearMixerGatewayPointer();
      }
   }
   _fastClockSubscribers.Clear();
   _records.Clear();
   // The counts must follow the records. They are zeroed and not removed, because each position
   // belongs to a block.
   for (uint32& n : _recordsInChunk) n = 0;
}

status_t UDPMulticastUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                         IControlPointValueSubscriber* subscriber)
{
   return SetMixerSubscription(addresses, subscriber, true);
}

status_t UDPMulticastUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                            IControlPointValueSubscriber* subscriber)
{
   return SetMixerSubscription(addresses, subscriber, false);
}

// A null subscriber removes every record of every subscriber, whereas a subscriber that is not
// registered is refused. The listener set is rebuilt even if nothing was removed.
status_t UDPMulticastUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
   if (subscriber == nullptr)
   {
      _records.Clear();
      for (uint32& n : _recordsInChunk) n = 0;
   }
   else if (!_subscribers.ContainsKey(subscriber))
   {
      LogTime(LOG_LEVEL_CRITICAL,
              "UDPMulticastUpdateGateway:  RemoveAllMixerSubscriptions from a subscriber %p that is not registered!\n",
              static_cast<void*>(subscriber));
      return B_BAD_ARGUMENT;
   }
   else
   {
      // Every subscription of the subscriber goes, however many times it subscribed an address: a record must
      // never keep a subscriber that has left.
      for (HashtableIterator<ControlPointAddress, Ref<CallbackRecord>> iter(_records); iter.HasCurrent(); iter++)
      {
         CallbackRecord* record = iter.CurrentValue()();
         record->RemoveAllOfSubscriber(subscriber);
         if (!record->HasMixerSubscribers()) RemoveRecordEntry(iter.CurrentKey());
      }
   }
   RebuildListenerSet();
   return B_NO_ERROR;
}

status_t UDPMulticastUpdateGateway::SetMixerSubscription(const IControlPointAddressSet& addresses,
                                                         IControlPointValueSubscriber* subscriber, bool add)
{
   if (!_subscribers.ContainsKey(subscriber))
   {
      LogTime(LOG_LEVEL_CRITICAL,
              "UDPMulticastUpdateGateway:  SetMixerSubscription(%s) from a subscriber %p that is not registered!\n",
              add ? "add" : "remove", static_cast<void*>(subscriber));
      addresses.PrintToStream();
      return B_BAD_ARGUMENT;
   }

   ControlPointAddressSetIterator iter;
   // An address set that cannot be walked is reported before any subscription has changed.
   const status_t iterRet = addresses.GetIterator(iter);
   if (iterRet.IsError()) return iterRet;

   SelfHold hold(this);
   // The streams and roles listened to change only when a block gains its first record or loses its last one.
   const bool hadRecords = _records.HasItems();
   bool blocksChanged = false;
   status_t ret;
   // Stops at the first failure when adding. Addresses handled before it stay subscribed, so an
   // error does not mean that nothing changed.
   for (const ControlPointAddress* a = iter.GetNextAddress(); a != nullptr; a = iter.GetNextAddress())
   {
      const ControlPointAddress address = *a;
      if (!add)
      {
         blocksChanged |= RemoveRecord(address, subscriber);
         continue;
      }
      Ref<CallbackRecord> record = _records.GetWithDefault(address);
      if (record() == nullptr)
      {
         record = GetCallbackRecordFromPool(address, nullptr, nullptr, true);
         if (record() == nullptr)
         {
            ret = B_OUT_OF_MEMORY; // the factory has warned
            break;
         }
         if (_records.Put(address, record).IsError())
         {
            ret = B_OUT_OF_MEMORY;
            break;
         }
         blocksChanged |= CountRecordInChunks(address, true);
         // A packet walk in progress reads these additions, which lets an address subscribed from
         // a callback be met in the blocks still to come.
         _recordAdditions.Note(address);
      }
      ret = record()->AddMixerSubscriber(subscriber, nullptr, nullptr);
      if (ret.IsError())
      {
         // Undoes a record left without subscribers, but only if the table still holds this same
         // record and not another one for the address.
         if ((!record()->HasMixerSubscribers()) && (_records.GetWithDefault(address)() == record()))
            RemoveRecordEntry(address);
         break;
      }
   }
   // The second test covers records that belong to no block: a first subscription to the clock
   // alone changes no count, yet it makes the gateway interested in something.
   if ((blocksChanged) || (hadRecords != _records.HasItems())) RebuildListenerSet();
   return ret;
}

// True means that a block lost its last record, not merely that the subscription or the record was
// removed.
bool UDPMulticastUpdateGateway::RemoveRecord(const ControlPointAddress& address,
                                             IControlPointValueSubscriber* subscriber)
{
   const Ref<CallbackRecord>* r = _records.Get(address);
   if (r == nullptr) return false;
   CallbackRecord* record = (*r)();
   (void)record->RemoveMixerSubscriber(subscriber);
   // The record is owned by the table, so the pointer must not be used after Remove.
   if ((record->HasMixerSubscribers()) || (_records.Remove(address).IsError())) return false;
   return CountRecordInChunks(address, false);
}

void UDPMulticastUpdateGateway::NotifySubscribersOfUpdate(const ControlPointAddress& address,
                                                          const ControlPointValue& value)
{
   const Ref<CallbackRecord> record = _records.GetWithDefault(address); // held across the callbacks
   // Nobody subscribes to the address, so the value is not passed on or kept in a record.
   if (record() == nullptr) return;
   record()->SetValue(value);
   record()->CallbackRecordControlPointValueUpdated(nullptr, nullptr, nullptr);
}

status_t UDPMulticastUpdateGateway::RequestControlPointValues(const String& requestTag,
                                                              const Ref<IControlPointAddressSet>& addresses, MixerFlags,
                                                              IControlPointValueSubscriber* requester)
{
   // Finished requests are released here and not on completion, when the request's own code may
   // still be running.
   _finishedRequests.Clear();
   if (addresses() == nullptr) return B_BAD_ARGUMENT;

   SelfHold hold(this);
   UDPControlPointsRequest* req = newnothrow UDPControlPointsRequest(this, requestTag, *addresses(), requester);
   if (req == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   Ref<UDPControlPointsRequest> ref(req);
   // A request may already be finished when its constructor returns. It then never enters the
   // active queue and goes with ref unless someone else holds it.
   if (!req->IsFinished()) return _activeRequests.AddTail(ref);
   return B_NO_ERROR;
}

bool UDPMulticastUpdateGateway::IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const
{
   return _subscribers.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
}

void UDPMulticastUpdateGateway::GatewayDisconnected()
{
   if (IsListening()) SetListeningAndRebuild(false);
}

void UDPMulticastUpdateGateway::GatewayConnected()
{
   if (!IsListening()) SetListeningAndRebuild(true);
}

// Returns the last network clock plus the local time since it arrived: 1,000,000,000 ns and 250 µs
// later give 1,000,250,000. INT64_MAX is passed through, and is also the result when the sum or
// the conversion would overflow.
int64 UDPMulticastUpdateGateway::GetSystemTime() const
{
   if (_lastSystemClock == INT64_MAX) return INT64_MAX;
   // The clock comes from the network: carry it forward without overflow.
   const uint64 now = GetRunTime64();
   // If local time has not moved past the stored time, nothing is added, which avoids a wrapped
   // unsigned difference.
   const uint64 elapsedMicros = (now > _lastClockLocalTime) ? (now - _lastClockLocalTime) : 0;
   int64 elapsedNanos;
   // The range check comes first because it makes the cast to a signed number valid.
   if ((elapsedMicros > static_cast<uint64>(INT64_MAX / 1000)) ||
       (__builtin_mul_overflow(static_cast<int64>(elapsedMicros), static_cast<int64>(1000), &elapsedNanos)))
      return INT64_MAX;
   int64 ret;
   return __builtin_add_overflow(_lastSystemClock, elapsedNanos, &ret) ? INT64_MAX : ret;
}

void UDPMulticastUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions)
{
   if (subscriber == nullptr) return;
   // Registering again replaces the earlier choice about batch completions.
   if (_subscribers.Put(subscriber, wantsBatchCompletions).IsError()) CORVID_WARN_OUT_OF_MEMORY;
}

void UDPMulticastUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
   if (subscriber == nullptr) return; // not "every subscriber": that would drop every record
   // Subscriptions must go before the registration, because RemoveAllMixerSubscriptions refuses a
   // subscriber it no longer finds in _subscribers.
   SelfHold hold(this);
   (void)RemoveAllMixerSubscriptions(subscriber);
   (void)_subscribers.Remove(subscriber);
   (void)_fastClockSubscribers.Remove(subscriber);
   CancelRequestsOf(subscriber);
   SetFastSystemClockUpdatesRequired(_fastClockSubscribers.HasItems());
}

void UDPMulticastUpdateGateway::CancelRequestsOf(const IControlPointValueSubscriber* subscriber)
{
   if (subscriber == nullptr) return;
   for (uint32 i = _activeRequests.GetNumItems(); i > 0; i--)
   {
      // Cancelling may have shortened the queue, so i counts down until it is within range again.
      if (i > _activeRequests.GetNumItems()) continue;
      const Ref<UDPControlPointsRequest> r = _activeRequests[i - 1];
      if ((r() == nullptr) || (r()->IsFinished())) continue;
      // A request counts as the subscriber's if it made the request itself or is the requester's
      // gateway acting as a subscriber.
      if ((r()->GetRequester() == subscriber) || (r()->GetRequesterGatewayAsSubscriber() == subscriber))
      {
         r()->Cancel();
         // Moves the request to the finished queue. If Cancel has already led to that, the search
         // finds nothing and the call has no effect.
         UDPControlPointsRequestComplete(r());
      }
   }
}

bool UDPMulticastUpdateGateway::HasValidMeterTarget() const
{
   const IPAddressAndPort& t = GetMeterGeometry().GetMulticastTarget();
   return (t.GetPort() != 0) && (t.GetIPAddress().IsValid());
}

void UDPMulticastUpdateGateway::SetSubscriberWantsFastSystemClockUpdates(IControlPointValueSubscriber* subscriber,
                                                                         bool wants)
{
   if (wants)
   {
      if (_fastClockSubscribers.Put(subscriber, Void()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   }
   else
      (void)_fastClockSubscribers.Remove(subscriber);
   // Fast updates stay on as long as at least one subscriber wants them, so one leaving does not
   // switch them off for the others.
   SetFastSystemClockUpdatesRequired(_fastClockSubscribers.HasItems());
}

void UDPMulticastUpdateGateway::UDPControlPointsRequestComplete(UDPControlPointsRequest* request)
{
   // A request that finishes inside its constructor is not in the queue yet, so the loop finds
   // nothing to move.
   for (uint32 i = 0; i < _activeRequests.GetNumItems(); i++)
   {
      if (_activeRequests[i]() == request)
      {
         // Added to the finished queue before it leaves the active one, so the request keeps a
         // reference while its own code may be calling here.
         if (_finishedRequests.AddTail(_activeRequests[i]).IsError()) CORVID_WARN_OUT_OF_MEMORY;
         (void)_activeRequests.RemoveItemAt(i);
         return;
      }
   }
}

} // namespace qorvcommon
