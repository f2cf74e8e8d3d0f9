/*
 * Decides which datagrams of one meter stream are kept and when the stream counts as silent.
 * TakeDatagram() stores an accepted record in two tables: _latest, which ExpireRecords() trims and
 * which supplies the sequence numbers for comparison, and _batch, which waits for the caller to
 * empty it. GetDeadline() tells the caller how long to wait, and after the wait WaitEnded() must
 * come before UpdateSilence() to have its effect.
 */
#include "qorvcommon/glue/MeterStreamFilter.h"

#include "corvid/util/HashtableIterator.h"

namespace qorvcommon
{

MeterStreamFilter::MeterStreamFilter(uint32 systemKey, uint8 meterStream, uint32 dropCadence, bool reportSilence)
    : _systemKey(systemKey), _meterStream(meterStream), _dropCadence(dropCadence), _reportSilence(reportSilence)
{
}

void MeterStreamFilter::Start(uint64 now)
{
   _lastReceive = now;
   _silent = false;
}

uint64 MeterStreamFilter::GetDeadline() const
{
   // A silent stream adds no deadline of its own, as one already past would end every wait at
   // once.
   uint64 ret = _silent ? CORVID_TIME_NEVER : (_lastReceive + METER_STREAM_SILENCE_LIMIT);
   for (HashtableIterator<uint32, ReceivedMeterData> iter(_latest); iter.HasCurrent(); iter++)
      if (iter.CurrentValue().expTime < ret) ret = iter.CurrentValue().expTime;
   return ret;
}

void MeterStreamFilter::WaitEnded(uint64 deadline, uint64 now)
{
   // Testing now > deadline first keeps the unsigned subtraction from wrapping.
   if ((deadline != CORVID_TIME_NEVER) && (now > deadline) && ((now - deadline) > METER_STREAM_SILENCE_LIMIT))
      _lastReceive = now;
}

bool MeterStreamFilter::TakeDatagram(const IPAddressAndPort& from, const ConstByteBufferRef& data, uint64 now)
{
   // Counted before parsing, so foreign datagrams advance the cadence too. With cadence 3, two are
   // dropped and the third goes on.
   if (_dropCadence != 0)
   {
      if (++_dropCounter < _dropCadence) return false;
      _dropCounter = 0;
   }

   const ByteBuffer* buf = data();
   UDPPacketHeaderInfo header;
   if ((buf == nullptr) || (ParseUDPPacketHeaderInfo(buf->GetBuffer(), buf->GetNumBytes(), header).IsError()))
      return false;
   if ((header.systemID != _systemKey) || (header.meterStreamID != _meterStream)) return false;
   _lastReceive = now;

   const uint32 key = header.GetPacketKey();
   if (ReceivedMeterData* held = _latest.Get(key))
   {
      // The 16-bit difference survives wrap-around: held 65535 and new 2 give 3, which is newer.
      // With 100 held, 90 is refused as late; 50 is refused too but becomes the held number, so 51
      // is taken next.
      const int16 diff = static_cast<int16>(static_cast<uint16>(header.packetSeqNum - held->header.packetSeqNum));
      if ((diff < -METER_SEQUENCE_WINDOW) || (diff > 0)) held->header.packetSeqNum = header.packetSeqNum;
      if (diff <= 0) return false;
   }
   else if (_latest.GetNumItems() >= MAX_METER_STREAM_KINDS)
      return false;

   const ReceivedMeterData record(from, header, data, now + METER_RECORD_LIFETIME);
   if (_latest.Put(key, record).IsError()) return false;
   if (_batch.Put(key, record).IsError()) return false;
   return true;
}

bool MeterStreamFilter::ExpireRecords(uint64 now)
{
   bool expired = false;
   // Only _latest is trimmed; an expired record still in _batch stays there for its hand-off.
   for (HashtableIterator<uint32, ReceivedMeterData> iter(_latest); iter.HasCurrent(); iter++)
   {
      if (iter.CurrentValue().expTime <= now)
      {
         (void)_latest.Remove(iter.CurrentKey());
         expired = true;
      }
   }
   return expired;
}

MeterStreamFilter::SilenceChange MeterStreamFilter::UpdateSilence(uint64 now)
{
   // A now earlier than the last reception would wrap the subtraction into a huge silence, hence
   // the comparison first.
   const bool silentNow =
       (_reportSilence) && (now >= _lastReceive) && ((now - _lastReceive) >= METER_STREAM_SILENCE_LIMIT);
   if (silentNow == _silent) return SilenceChange::NONE;
   _silent = silentNow;
   return silentNow ? SilenceChange::BECAME_SILENT : SilenceChange::BECAME_ALIVE;
}

void MeterStreamFilter::SetSystemKey(uint32 systemKey, uint64 now)
{
   _systemKey = systemKey;
   // The old sequence numbers must go, or the new system's datagrams would be judged against them.
   Clear();
   Start(now);
}

void MeterStreamFilter::Clear()
{
   _latest.Clear();
   _batch.Clear();
}

} // namespace qorvcommon
