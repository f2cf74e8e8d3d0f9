/*
 * Filters the meter datagrams of one system, keeps the newest of each packet kind and hands the
 * payloads to the subclass when a batch ends. Kinds that stay away too long are decoded once more
 * as blank. The wanted streams and roles are rebuilt when marked dirty, and they decide which
 * packets pass the filter. Streams that fail to open are kept for later tries and count as silent
 * in the panic status. None of this takes a lock, so calls into one receiver must not overlap.
 */
#include "qorvcommon/mcast/UDPPacketReceiver.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "corvid/util/Queue.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

bool _debugMeters = false;

namespace
{

// 0: every packet is received; N: only one of every N packets of a kind (and clock updates) gets through.
uint32 _packetDropCadence = 0;

// Packets older than this many sequence numbers count as a restarted sender.
constexpr int32 SEQUENCE_WINDOW = 25;

// A sender's clock record expires after its period times this many microseconds without packets.
constexpr uint64 CLOCK_RECORD_LIFETIME_PER_PERIOD = 5000;

// Inflated payloads may be up to 20 times the packet's size plus this many bytes.
constexpr uint32 INFLATE_EXTRA_ROOM = 560;
constexpr uint32 INFLATE_RATIO = 20;

void ReadProcessSettingsOnce()
{
   static const bool _done = []()
   {
      _debugMeters = IsDebugFlagEnabled("debug_meters");
      String cadenceText;
      if (IsDebugFlagEnabled("disable_receive_meter_packets_cadence", cadenceText))
      {
         _packetDropCadence = ParseMeterPacketDropCadence(cadenceText);
         printf("Warning: Deliberately not receiving %i of every %i UDP metering packets due to "
                "disable_receive_meter_packets_cadence setting.\n",
                static_cast<int>(_packetDropCadence - 1), static_cast<int>(_packetDropCadence));
      }
      return true;
   }();
   (void)_done;
}

// The 256 bits as one hexadecimal number without leading zeros (empty when no bit is set).
String RolesToHex(const BitChord<256>& roles)
{
   String ret;
   bool started = false;
   for (int32 w = BitChord<256>::NUM_WORDS - 1; w >= 0; w--)
   {
      // Zero words are skipped until the first set one, and later words are padded to eight digits
      // to keep their place: word 1 = 0x10 and word 0 = 1 give "1000000001".
      const uint32 word = roles.GetWord(static_cast<uint32>(w));
      if ((!started) && (word == 0)) continue;
      char buf[16];
      snprintf(buf, sizeof(buf), started ? "%08x" : "%x", static_cast<unsigned>(word));
      ret += buf;
      started = true;
   }
   return ret;
}

} // namespace

// Yields a cadence of at least 1: "3" gives 3 and "5x" gives 5, while zero, negative values and
// text without a leading number give 2. Values above 32 bits are capped at 0xFFFFFFFF.
uint32 ParseMeterPacketDropCadence(const String& valueText)
{
   const char* text = valueText.Cstr();
   char* end = nullptr;
   const long long v = strtoll(text, &end, 10);
   if ((end == text) || (v <= 0)) return 2;
   return (v > 0xFFFFFFFFLL) ? 0xFFFFFFFF : static_cast<uint32>(v);
}

uint32 GetMeterPacketDropCadence()
{
   ReadProcessSettingsOnce();
   return _packetDropCadence;
}

UDPPacketReceiver::UDPPacketReceiver(const MeterGeometry& geometry, IMulticastUDPSocketProvider& provider)
    : _geometry((ReadProcessSettingsOnce(), geometry)), _provider(&provider)
{
   const IPAddress sender = provider.GetMeterStreamSender();
   if (sender != invalidIP) _panicLines = GetMeterStreamLineRate(sender);
   // Without a known sender the receiver gets a rate of its own. The allocation can still fail, so
   // SetStreamIsPanicked() tests the pointer.
   if (_panicLines() == nullptr) _panicLines.SetRef(newnothrow MeterStreamLineRate);
}

UDPPacketReceiver::~UDPPacketReceiver() = default;

// Brings both encodings to one layout, header first and plain payload after it. A plain packet is
// passed on in place; a compressed one is inflated into _inflateBuffer, which the next one
// overwrites, so UDPMeterDataReceived() must not keep the pointer.
status_t UDPPacketReceiver::ParsePacket(const uint8* data, uint32 numBytes, bool blank)
{
   if (!IsMeterPacketHeaderValid(data, numBytes)) return B_BAD_DATA;
   if (data[0] == METER_PACKET_ENCODING_PLAIN)
   {
      UDPMeterDataReceived(data, numBytes, blank);
      return B_NO_ERROR;
   }

   // Datagrams are at most 64 KiB, so the room below stays within 32 bits.
   const uint64 room = static_cast<uint64>(numBytes) * INFLATE_RATIO + INFLATE_EXTRA_ROOM;
   // Keeps the narrowing casts below exact. A packet of 1022 bytes gets room for 1022 * 20 + 560 =
   // 21000 bytes, plus 22 for the header.
   if (room + METER_PACKET_HEADER_SIZE > 0xFFFFFFFFull) return B_BAD_DATA;
   status_t ret;
   if ((ret = _inflateBuffer.SetNumBytes(static_cast<uint32>(room) + METER_PACKET_HEADER_SIZE, false)).IsError())
      return ret;

   const uint32 numToInflate = numBytes - METER_PACKET_HEADER_SIZE;
   uLongf destLen = static_cast<uLongf>(room);
   const int zret = uncompress(_inflateBuffer.GetBuffer() + METER_PACKET_HEADER_SIZE, &destLen,
                               data + METER_PACKET_HEADER_SIZE, numToInflate);
   if (zret != Z_OK)
   {
      if (PassesThreadLogLineGate(LOG_LEVEL_WARNINGS))
         printf("UDPPacketReceiver::ParsePacket():  uncompress() failed! (ret=%i numBytesToInflate=%u destLen=%u)\n",
                zret, static_cast<unsigned>(numToInflate), static_cast<unsigned>(destLen));
      return B_BAD_DATA;
   }
   memcpy(_inflateBuffer.GetBuffer(), data, METER_PACKET_HEADER_SIZE);
   UDPMeterDataReceived(_inflateBuffer.GetBuffer(), METER_PACKET_HEADER_SIZE + static_cast<uint32>(destLen), blank);
   return B_NO_ERROR;
}

void UDPPacketReceiver::MulticastUDPPacketReceived(const ReceivedMeterData& data)
{
   if (!_listening) return;
   const uint64 now = GetReceiverTime();
   const UDPPacketHeaderInfo& header = data.header;
   if (_debugMeters)
      printf("Receiver %p Received [%s] @ %llu: %s\n", static_cast<void*>(this), data.ToString().Cstr(),
             static_cast<unsigned long long>(now), header.ToString().Cstr());

   // The packet key leaves out the system ID, so packets of other systems must stop here or they
   // would mix with this system's kinds.
   if (header.systemID != static_cast<uint32>(_geometry.GetSystemKey())) return;
   const BitChord<256>* roles = _wantedRoles.Get(header.meterStreamID);
   if ((roles == nullptr) || (!roles->IsBitSet(header.packetRoleID))) return;

   const uint32 key = header.GetPacketKey();
   bool store = true;
   ReceivedMeterData* held = _latest.Get(key);
   if (held)
   {
      // The signed 16-bit difference survives wraparound: held 65535 and new 0 give 1, which is
      // newer; held 3 and new 65534 give -5, which is late.
      const int32 diff = static_cast<int16>(static_cast<uint16>(header.packetSeqNum - held->header.packetSeqNum));
      // A step back of more than 25, such as 1000 to 10, moves the held number so that 11 counts
      // as newer, but packet 10 itself is not stored. Duplicates and smaller steps back leave the
      // held packet as it is.
      if ((diff < -SEQUENCE_WINDOW) || (diff > 0)) held->header.packetSeqNum = header.packetSeqNum;
      if (diff <= 0) store = false;
   }
   else if ((_latest.GetNumItems() >= MAX_METER_PACKET_KINDS) || (!_kindShares.Take(data.fromIP.GetIPAddress())))
      store = false; // a new kind while the table, or its sender's share of it, is full
   // Only the address is compared, so a new port is not a new sender. Taking the new share before
   // giving back the old one leaves the counts unchanged on a refusal.
   if (store && (held != nullptr) && (held->fromIP.GetIPAddress() != data.fromIP.GetIPAddress()))
   {
      // Another address sends this kind now: the kind counts against the new sender's share.
      if (_kindShares.Take(data.fromIP.GetIPAddress()))
         _kindShares.Give(held->fromIP.GetIPAddress());
      else
         store = false;
   }
   if (store)
   {
      (void)_batch.Put(key, data);
      // A new kind that could not be stored returns its share; for a held kind the share was
      // already counted.
      if ((_latest.Put(key, data).IsError()) && (held == nullptr)) _kindShares.Give(data.fromIP.GetIPAddress());
   }
   // Duplicates and refused packets get here too, so a sender's clock stays current even when its
   // data is not stored.
   const TimeStampRecord clock(header.sysClock, now, header.period);
   if (_clockRecords.ContainsKey(data.fromIP))
      (void)_clockRecords.Put(data.fromIP, clock);
   else if (_clockRecords.GetNumItems() < MAX_METER_CLOCK_SENDERS)
   {
      if ((_clockShares.Take(data.fromIP.GetIPAddress())) && (_clockRecords.Put(data.fromIP, clock).IsError()))
         _clockShares.Give(data.fromIP.GetIPAddress());
   }
}

void UDPPacketReceiver::EndUDPPacketReceivedBatch()
{
   if (_clockRecords.HasItems())
   {
      if ((_packetDropCadence == 0) || (++_clockCountdown >= _packetDropCadence))
      {
         _clockCountdown = 0;
         UDPPacketSystemClockUpdated(_clockRecords.GetFirstValue()->sysClock);
      }

      const uint64 now = GetReceiverTime();
      // Expired senders are gathered first and removed after the walk. A period of 20 keeps a
      // record for 20 * 5000 = 100000 microseconds after its last packet.
      Queue<IPAddressAndPort> expired;
      for (auto it = _clockRecords.GetIterator(); it.HasCurrent(); it++)
      {
         const TimeStampRecord& r = it.CurrentValue();
         const uint64 age = (now > r.localTime) ? (now - r.localTime) : 0;
         if (age > static_cast<uint64>(r.period) * CLOCK_RECORD_LIFETIME_PER_PERIOD)
            (void)expired.AddTail(it.CurrentKey());
      }
      for (uint32 i = 0; i < expired.GetNumItems(); i++)
      {
         (void)_clockRecords.Remove(expired[i]);
         _clockShares.Give(expired[i].GetIPAddress());
      }
   }

   // The batch is taken out first, so that whatever the subclass does from its callbacks cannot disturb the walk.
   Hashtable<uint32, ReceivedMeterData> batch;
   batch.SwapContents(_batch);
   const uint64 now = GetReceiverTime();
   for (auto it = batch.GetIterator(); it.HasCurrent(); it++)
   {
      const PeerLogScope scope(_logLimiter, it.CurrentValue().fromIP.GetIPAddress(), now);
      const ConstByteBufferRef& buf = it.CurrentValue().data;
      if (buf() == nullptr) continue;
      if (_packetDropCadence > 0)
      {
         uint32* countdown = _dropCountdowns.GetOrPut(it.CurrentKey(), 1u);
         if (countdown == nullptr) continue;
         // The countdown starts at 1, so the first packet of a kind passes; with a cadence of 3
         // the fourth and the seventh follow.
         if (--(*countdown) > 0) continue;
         *countdown = _packetDropCadence;
      }
      (void)ParsePacket(buf()->GetBuffer(), buf()->GetNumBytes(), false);
   }

   RetryFailedStreams();
}

// Takes each expired kind out of _latest, returns its sender's share and decodes its old bytes
// again with blank set, so the subclass hears of the same values as blank. A later packet of that
// kind starts anew, whatever its sequence number.
void UDPPacketReceiver::CheckForStaleUDPStreams()
{
   const uint64 now = GetReceiverTime();
   Queue<uint32> stale;
   for (auto it = _latest.GetIterator(); it.HasCurrent(); it++)
   {
      if (it.CurrentValue().expTime <= now) (void)stale.AddTail(it.CurrentKey());
   }
   for (uint32 i = 0; i < stale.GetNumItems(); i++)
   {
      ReceivedMeterData removed;
      if (_latest.Remove(stale[i], removed).IsError()) continue;
      _kindShares.Give(removed.fromIP.GetIPAddress());
      const PeerLogScope scope(_logLimiter, removed.fromIP.GetIPAddress(), now);
      if (removed.data()) (void)ParsePacket(removed.data()->GetBuffer(), removed.data()->GetNumBytes(), true);
   }

   // Tried from here as well, since a receiver without open streams may see no batch end.
   RetryFailedStreams();
}

// The set is keyed by stream, so repeated reports count once. The rate below limits the log line
// alone; the status is updated on every call.
void UDPPacketReceiver::SetStreamIsPanicked(uint8 meterStreamID, bool isPanicked)
{
   if (isPanicked)
      (void)_panickedStreams.Put(meterStreamID, Void());
   else
      (void)_panickedStreams.Remove(meterStreamID);

   // A sender that sends and pauses by turns makes a stream go silent and alive as often as it likes: these lines pass
   // a rate of their own (a sender's), and the next line that goes out says how many were left out.
   uint64 numLeftOut = 0;
   if ((_panicLines()) && (_panicLines()->TakeLine(GetReceiverTime(), numLeftOut)))
   {
      char leftOut[96] = "";
      if (numLeftOut > 0)
         snprintf(leftOut, sizeof(leftOut), " (%llu earlier such %s left out)",
                  static_cast<unsigned long long>(numLeftOut), (numLeftOut == 1) ? "line" : "lines");
      LogTime(LOG_LEVEL_INFO, "UDPPacketReceiver:  Meter stream %u is %s (panic count is now %u/%u)%s\n",
              static_cast<unsigned>(meterStreamID), isPanicked ? "now PANICKED" : "no longer panicked",
              static_cast<unsigned>(_panickedStreams.GetNumItems()),
              static_cast<unsigned>(_streamSockets.GetNumItems()), leftOut);
   }
   UpdatePanicStatus(true);
}

void UDPPacketReceiver::UpdatePanicStatus(bool fromStreamReport)
{
   // A stream that could not be opened counts as silent.
   const uint32 numWanted = _streamSockets.GetNumItems() + _failedStreams.GetNumItems();
   // With two streams open, both silent, and a third one failed, this is 3 > 0 and 2 == 2, so it
   // is true; with no stream wanted it is false. Comparing sizes works only while _panickedStreams
   // holds nothing but open streams.
   const bool allPanicked = (numWanted > 0) && (_panickedStreams.GetNumItems() == _streamSockets.GetNumItems());
   bool report;
   if (fromStreamReport)
      report = (allPanicked != _panicStatus);
   else
   {
      // Streams that failed to open have no producer that could ever report them: when they leave every
      // wanted stream silent, say so once, even though the status started out panicked.
      report = allPanicked && _failedStreams.HasItems() && ((!_panicStatus) || (!_panicReported));
   }
   if (!report) return;
   // The status is stored before the callback, so code that calls back into this receiver sees the
   // new state.
   _panicStatus = allPanicked;
   _panicReported = true;
   PanicStatusChanged(allPanicked);
}

void UDPPacketReceiver::SetFastSystemClockUpdatesRequired(bool required)
{
   if (required == _fastClockRequired) return;
   _fastClockRequired = required;
   _listenerSetDirty = true;
   if (!_operationBatchNest.IsInBatch()) EnsureListenerSetUpdated();
}

// Builds the wanted roles for each stream, applies them, then drops the streams not among them.
// When not listening, the wanted table stays empty and all streams are dropped.
void UDPPacketReceiver::EnsureListenerSetUpdated()
{
   if (!_listenerSetDirty) return;
   // Cleared first, so that a change made while the sockets are set up marks the set again.
   _listenerSetDirty = false;

   Hashtable<uint8, BitChord<256>> wanted;
   if (_listening && IsInterestedInAnything())
   {
      if (_fastClockRequired)
      {
         BitChord<256> clockRole;
         clockRole.SetBit(0);
         (void)wanted.Put(static_cast<uint8>(255), clockRole);
      }
      for (auto it = _geometry.GetChunks().GetIterator(); it.HasCurrent(); it++)
      {
         if (!IsInterestedInChunk(it.CurrentKey())) continue;
         BitChord<256>* roles = wanted.GetOrPut(it.CurrentValue().group);
         if (roles) roles->SetBit(it.CurrentValue().page);
      }
   }

   for (auto it = wanted.GetIterator(); it.HasCurrent(); it++)
      (void)SetMulticastReceiverPageRoleIDsChord(it.CurrentKey(), it.CurrentValue());

   // Stream IDs are collected before dropping, since the call below removes entries from the
   // tables walked here.
   Queue<uint8> toDrop;
   for (auto it = _streamSockets.GetIterator(); it.HasCurrent(); it++)
   {
      if (!wanted.ContainsKey(it.CurrentKey())) (void)toDrop.AddTail(it.CurrentKey());
   }
   for (auto it = _failedStreams.GetIterator(); it.HasCurrent(); it++)
   {
      if (!wanted.ContainsKey(it.CurrentKey())) (void)toDrop.AddTail(it.CurrentKey());
   }
   for (uint32 i = 0; i < toDrop.GetNumItems(); i++)
      (void)SetMulticastReceiverPageRoleIDsChord(toDrop[i], BitChord<256>());

   UpdatePanicStatus(false);
}

// An empty role set closes the stream and forgets it in all four tables. Otherwise an open stream
// just gets its new roles, while an unopened one needs a handle first.
status_t UDPPacketReceiver::SetMulticastReceiverPageRoleIDsChord(uint8 meterStreamID, const BitChord<256>& roleIDs)
{
   if (!roleIDs.HasAnyBitsSet())
   {
      (void)_streamSockets.Remove(meterStreamID);
      (void)_panickedStreams.Remove(meterStreamID);
      (void)_wantedRoles.Remove(meterStreamID);
      (void)_failedStreams.Remove(meterStreamID);
      return B_NO_ERROR;
   }

   if (!_streamSockets.ContainsKey(meterStreamID))
   {
      const Ref<IMulticastUDPSocketObject> handle = _provider->CreateUDPSocketObject(this, _geometry, meterStreamID);
      if (handle() == nullptr)
      {
         RecordFailedStream(meterStreamID, roleIDs);
         return B_IO_ERROR;
      }
      (void)_failedStreams.Remove(meterStreamID);
      if (_streamSockets.Put(meterStreamID, handle).IsError()) return B_OUT_OF_MEMORY;
   }
   return _wantedRoles.Put(meterStreamID, roleIDs);
}

void UDPPacketReceiver::RecordFailedStream(uint8 meterStreamID, const BitChord<256>& roleIDs)
{
   // Only the first failure sets the time; streams that fail later join that same retry and cannot
   // put it off.
   if (_failedStreams.IsEmpty()) _nextRetryTime = GetReceiverTime() + _retryInterval;
   (void)_failedStreams.Put(meterStreamID, roleIDs);
}

void UDPPacketReceiver::RetryFailedStreams()
{
   if (_failedStreams.IsEmpty() || (!_listening) || (GetReceiverTime() < _nextRetryTime)) return;

   Hashtable<uint8, BitChord<256>> retry;
   // Swapping empties _failedStreams, so a stream that fails again is recorded there without
   // disturbing the table being walked.
   retry.SwapContents(_failedStreams);
   for (auto it = retry.GetIterator(); it.HasCurrent(); it++)
      (void)SetMulticastReceiverPageRoleIDsChord(it.CurrentKey(), it.CurrentValue());
   // Counted from after the attempts, so slow ones do not eat into the wait.
   _nextRetryTime = GetReceiverTime() + _retryInterval;
   UpdatePanicStatus(false);
}

String UDPPacketReceiver::ToString() const
{
   String ret = String("Receiver:  BaseIAP=[%1] systemKey=%2 active=%3 config=%4 inOp=%5 updatePending=%6\n")
                    .Arg(_geometry.GetMulticastTarget().ToString(true, true))
                    .Arg(static_cast<uint32>(_geometry.GetSystemKey()))
                    .Arg(_listening ? "true" : "false")
                    .Arg(static_cast<uint32>(_configID))
                    .Arg(static_cast<uint32>(_operationBatchNest.GetCount()))
                    .Arg(_listenerSetDirty ? "true" : "false");
   char buf[128];
   for (auto it = _streamSockets.GetIterator(); it.HasCurrent(); it++)
   {
      snprintf(buf, sizeof(buf), "sor %u -> %p %s\n", static_cast<unsigned>(it.CurrentKey()),
               static_cast<const void*>(it.CurrentValue()()),
               _panickedStreams.ContainsKey(it.CurrentKey()) ? "(PANICKED!)" : "");
      ret += buf;
   }
   for (auto it = _wantedRoles.GetIterator(); it.HasCurrent(); it++)
   {
      snprintf(buf, sizeof(buf), "chr %u -> ", static_cast<unsigned>(it.CurrentKey()));
      ret += buf;
      ret += RolesToHex(it.CurrentValue());
      ret += "\n";
   }
   for (auto it = _batch.GetIterator(); it.HasCurrent(); it++)
   {
      snprintf(buf, sizeof(buf), "buf %u -> ", static_cast<unsigned>(it.CurrentKey()));
      ret += buf;
      // Appended directly, because text longer than the 128-byte buf would be cut.
      ret += it.CurrentValue().ToString();
      ret += "\n";
   }
   return ret;
}

} // namespace qorvcommon
