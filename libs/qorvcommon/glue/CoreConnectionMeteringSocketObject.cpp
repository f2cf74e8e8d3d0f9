#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/util/HashtableIterator.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/glue/MeterStreamFilter.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

ByteBufferPool& GetCoreMeterByteBufferPool()
{
   static ProcessWide<ByteBufferPool> _udpByteBufferPool(100);
   return _udpByteBufferPool.Get();
}

uint32 ParseCoreMeterPacketDropCadence(const String& contents, String& retWarning)
{
   const int32 n = static_cast<int32>(atol(contents.Cstr()));
   char buf[256];
   if (n <= 0)
      snprintf(buf, sizeof(buf),
               "Core Warning: core_disable_receive_meter_packets_cadence was set to 0, it will have no effect.");
   else
      snprintf(buf, sizeof(buf),
               "Core Warning: Deliberately not receiving %i of every %i UDP metering packets due to "
               "core_disable_receive_meter_packets_cadence setting.\n",
               n - 1, n);
   retWarning = buf;
   return (n < 0) ? 0 : static_cast<uint32>(n);
}

uint32 GetCoreMeterPacketDropCadence()
{
   static const uint32 _packetDropCadence = []
   {
      String contents;
      if (!IsDebugFlagEnabled("core_disable_receive_meter_packets_cadence", contents)) return 0u;
      String warning;
      const uint32 ret = ParseCoreMeterPacketDropCadence(contents, warning);
      printf("%s", warning.Cstr());
      return ret;
   }();
   return _packetDropCadence;
}

namespace
{

// The owner's message to the worker that the stream is taken over by another system key ("mskey" holds it).
constexpr uint32 METERING_SOCKET_COMMAND_RETARGET = 0x6d737274; // 'msrt'

// Silence reports, on unless the marker disable_fogbugz_17405 is present.
bool IsSilenceReportingEnabled()
{
   static const ConditionalFeature _fb17405(0, 17405, true, ~static_cast<uint64>(0));
   return _fb17405.IsEnabled();
}

} // namespace

CoreConnectionMeteringSocketObject::CoreConnectionMeteringSocketObject(ICallbackMechanism* mechanism,
                                                                       const ConstSocketRef& socket, uint32 systemKey,
                                                                       uint8 meterStream, IUDPPacketReceiver* receiver,
                                                                       const DispatchSliceSetting& slice)
    : Thread(mechanism, true), _socket(socket), _systemKey(systemKey), _meterStream(meterStream), _receiver(receiver),
      _dropCadence(GetCoreMeterPacketDropCadence()), _reportSilence(IsSilenceReportingEnabled()), _slice(slice)
{
   _numLive.fetch_add(1, std::memory_order_relaxed);
   status_t ret = RegisterInternalThreadSocket(_socket, SOCKET_SET_READ);
   _socketRegistered = ret.IsOK();
   if (ret.IsOK()) ret = StartInternalThread();
   if (ret.IsError())
      LogTime(LOG_LEVEL_ERRORS,
              "CoreConnectionMeteringSocketObject:  Couldn't start metering-notification thread! [%s]\n", ret());
}

std::atomic<uint32> CoreConnectionMeteringSocketObject::_numLive{0};

CoreConnectionMeteringSocketObject::~CoreConnectionMeteringSocketObject()
{
   ShutdownInternalThread(true);
   _handOff.Clear();
   _dispatch.Clear();
   _socket.Reset();
   _numLive.fetch_sub(1, std::memory_order_relaxed);
}

void CoreConnectionMeteringSocketObject::Retarget(IUDPPacketReceiver* receiver, uint32 systemKey)
{
   _receiver = receiver;
   _dispatch.Clear();
   {
      const MutexGuard mg(_lock);
      _handOff.Clear();
   }
   // The worker filters by the new key from its next wake-up on; what it hands off before is of the old key, which
   // the receiver drops. The new receiver hears that the stream is alive, as from a new stream.
   MessageRef msg = GetMessageFromPool(METERING_SOCKET_COMMAND_RETARGET);
   if ((msg() == nullptr) || (msg()->AddInt32("mskey", static_cast<int32>(systemKey)).IsError()) ||
       (SendMessageToInternalThread(msg).IsError()))
      LogTime(LOG_LEVEL_ERRORS, "CoreConnectionMeteringSocketObject:  Couldn't hand stream %u a new system key!\n",
              static_cast<unsigned>(_meterStream));
}

void CoreConnectionMeteringSocketObject::Detach()
{
   _receiver = nullptr;
   _dispatch.Clear();
}

void CoreConnectionMeteringSocketObject::InternalThreadEntry()
{
   if (!_socketRegistered)
   {
      LogTime(LOG_LEVEL_CRITICAL, "CoreConnectionMeteringSocketObject:  No socket!\n");
      return;
   }

   RequestCallbackInDispatchThread(METERING_SOCKET_BIT_ALIVE, METERING_SOCKET_BIT_SILENT);
   MeterStreamFilter filter(_systemKey, _meterStream, _dropCadence, _reportSilence);
   filter.Start(GetRunTime64());
   bool stop = false;
   while (!stop)
   {
      const uint64 deadline = filter.GetDeadline();
      MessageRef msg;
      if ((WaitForNextMessageFromOwner(msg, deadline) >= 0) && (msg() == nullptr)) break; // null: stop
      const uint64 now = GetRunTime64();
      filter.WaitEnded(deadline, now);
      while (msg())
      {
         int32 key = 0;
         if ((msg()->what == METERING_SOCKET_COMMAND_RETARGET) && (msg()->FindInt32("mskey", key).IsOK()))
         {
            filter.SetSystemKey(static_cast<uint32>(key), now);
            RequestCallbackInDispatchThread(METERING_SOCKET_BIT_ALIVE, METERING_SOCKET_BIT_SILENT);
         }
         msg.Reset();
         stop = (WaitForNextMessageFromOwner(msg, 0) >= 0) && (msg() == nullptr); // null: stop
      }
      if (stop) break;

      if (IsInternalThreadSocketReady(_socket, SOCKET_SET_READ)) ReadDatagrams(filter, now);
      const bool newData = HandOff(filter.GetBatch());
      const bool expired = filter.ExpireRecords(now);
      if (newData) RequestCallbackInDispatchThread(METERING_SOCKET_BIT_NEW_DATA);
      if (expired) RequestCallbackInDispatchThread(METERING_SOCKET_BIT_EXPIRED);

      switch (filter.UpdateSilence(now))
      {
      case MeterStreamFilter::SilenceChange::BECAME_SILENT:
         RequestCallbackInDispatchThread(METERING_SOCKET_BIT_SILENT, METERING_SOCKET_BIT_ALIVE);
         break;
      case MeterStreamFilter::SilenceChange::BECAME_ALIVE:
         RequestCallbackInDispatchThread(METERING_SOCKET_BIT_ALIVE, METERING_SOCKET_BIT_SILENT);
         break;
      default:
         break;
      }
   }
   filter.Clear();
}

void CoreConnectionMeteringSocketObject::ReadDatagrams(MeterStreamFilter& filter, uint64 now)
{
   // Bounded, so that a flood cannot keep the worker from its owner's stop message.
   for (uint32 i = 0; i < CORE_METER_MAX_DATAGRAMS_PER_WAKEUP; i++)
   {
      ByteBufferRef buf = GetByteBufferFromPool(GetCoreMeterByteBufferPool(), CORE_METER_DATAGRAM_BUFFER_SIZE);
      if (buf() == nullptr) return;
      IPAddress fromIP;
      uint16 fromPort = 0;
      const int32 numBytes =
          ReceiveDataUDP(_socket, buf()->GetBuffer(), CORE_METER_DATAGRAM_BUFFER_SIZE, false, &fromIP, &fromPort);
      if (numBytes <= 0) return;
      if (buf()->SetNumBytes(static_cast<uint32>(numBytes), true).IsError()) return;
      (void)filter.TakeDatagram(IPAddressAndPort(fromIP, fromPort), buf, now);
   }
}

bool CoreConnectionMeteringSocketObject::HandOff(Hashtable<uint32, ReceivedMeterData>& batch)
{
   if (batch.IsEmpty()) return false;
   const MutexGuard mg(_lock);
   const bool wasEmpty = _handOff.IsEmpty();
   bool merged = true;
   for (HashtableIterator<uint32, ReceivedMeterData> iter(batch); iter.HasCurrent(); iter++)
   {
      // A stalled owner must not let the table grow past the kinds a stream can carry.
      if ((!_handOff.ContainsKey(iter.CurrentKey())) && (_handOff.GetNumItems() >= MAX_METER_STREAM_KINDS)) continue;
      if (_handOff.Put(iter.CurrentKey(), iter.CurrentValue()).IsError())
      {
         merged = false; // kept, and merged again next time
         break;
      }
   }
   if (merged) batch.Clear();
   return wasEmpty && _handOff.HasItems();
}

bool CoreConnectionMeteringSocketObject::IsStillWanted(const IUDPPacketReceiver* receiver) const
{
   // Once the receiver has let go (or the stream went to another one), nothing more may be handed to it; nor once
   // no one but the dispatch's own reference holds this object (its last holder dropped it inside a call).
   return (receiver != nullptr) && (_receiver == receiver) && (GetRefCount() > 1);
}

bool CoreConnectionMeteringSocketObject::DeliverNewRecords()
{
   IUDPPacketReceiver* const receiver = _receiver;
   const DispatchSlice slice(_slice, GetDispatchTurn());
   bool spent = false;
   while (!spent)
   {
      // What was taken goes out to its end before more is taken: a kind's records keep their order, and a batch
      // holds each kind once.
      if (_dispatch.IsEmpty())
      {
         const MutexGuard mg(_lock);
         _handOff.SwapContents(_dispatch);
      }
      if (_dispatch.IsEmpty()) break;
      receiver->BeginUDPPacketReceivedBatch();
      while ((!spent) && (_dispatch.HasItems()))
      {
         const ReceivedMeterData record = *_dispatch.GetFirstValue();
         (void)_dispatch.RemoveFirstEntry();
         receiver->MulticastUDPPacketReceived(record);
         spent = slice.IsSpent();
      }
      receiver->EndUDPPacketReceivedBatch();
      if (!IsStillWanted(receiver)) break;
      spent = (spent) || (slice.IsSpent()); // the batch's end counts in the slice too
   }
   return spent;
}

void CoreConnectionMeteringSocketObject::DispatchCallbacks(uint32 bits)
{
   IUDPPacketReceiver* const receiver = _receiver;
   if ((receiver == nullptr) || (GetRefCount() == 0)) return;

   // The receiver may let go of this stream from inside any call: keep the object alive until the end.
   const Ref<CoreConnectionMeteringSocketObject> keep(this);
   // A spent slice asks for the next callback: for what it left, and for records whose request it took without
   // taking them.
   const bool spent = ((bits & METERING_SOCKET_BIT_NEW_DATA) != 0) && (DeliverNewRecords());
   if (!IsStillWanted(receiver)) return;
   if (spent) RequestCallbackInDispatchThread(METERING_SOCKET_BIT_NEW_DATA);
   if (bits & METERING_SOCKET_BIT_EXPIRED) receiver->CheckForStaleUDPStreams();
   if (!IsStillWanted(receiver)) return;
   if (bits & METERING_SOCKET_BIT_SILENT) receiver->SetStreamIsPanicked(_meterStream, true);
   if (!IsStillWanted(receiver)) return;
   if (bits & METERING_SOCKET_BIT_ALIVE) receiver->SetStreamIsPanicked(_meterStream, false);
}

} // namespace qorvcommon
