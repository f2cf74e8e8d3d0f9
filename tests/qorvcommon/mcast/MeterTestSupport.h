// Helpers of the metering tests: meter packets, a receiver that records what it is handed, and a socket provider
// whose streams can be told to fail.
#ifndef TESTS_QORVCOMMON_MCAST_METERTESTSUPPORT_H
#define TESTS_QORVCOMMON_MCAST_METERTESTSUPPORT_H

#include <zlib.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"

namespace meter_test
{

using namespace qorvcommon;

inline constexpr int32 SYSTEM_KEY = 0x51;

/** Header fields of a test packet. */
struct PacketFields
{
   char encoding = 'G';
   uint32 systemID = SYSTEM_KEY;
   uint8 configID = 0;
   uint8 stream = 1;
   uint8 role = 3;
   uint8 setSize = 1;
   uint16 seq = 1;
   uint16 period = 10;
   uint64 sysClock = 1000;
};

/** A packet of stream 1, role 3 unless told otherwise, with the given sequence number. */
inline PacketFields Seq(uint16 seq, uint8 stream = 1, uint8 role = 3)
{
   PacketFields s;
   s.seq = seq;
   s.stream = stream;
   s.role = role;
   return s;
}

inline void WriteHeader(const PacketFields& s, uint8* out)
{
   out[0] = static_cast<uint8>(s.encoding);
   out[1] = 'M';
   StoreLittleEndian<uint32>(out + 2, s.systemID);
   out[6] = s.configID;
   out[7] = s.stream;
   out[8] = s.role;
   out[9] = s.setSize;
   StoreLittleEndian<uint16>(out + 10, s.seq);
   StoreLittleEndian<uint16>(out + 12, s.period);
   StoreLittleEndian<uint64>(out + 14, s.sysClock);
}

/** The header, then the payload as is ('G') or compressed with zlib's compress() ('Z'). */
inline std::vector<uint8> MakePacket(const PacketFields& s, const std::vector<uint8>& payload = {})
{
   std::vector<uint8> ret(22);
   WriteHeader(s, ret.data());
   if (s.encoding == 'Z')
   {
      uLongf n = compressBound(static_cast<uLong>(payload.size()));
      std::vector<uint8> z(n);
      EXPECT_EQ(compress(z.data(), &n, payload.data(), static_cast<uLong>(payload.size())), Z_OK);
      ret.insert(ret.end(), z.begin(), z.begin() + static_cast<long>(n));
   }
   else
      ret.insert(ret.end(), payload.begin(), payload.end());
   return ret;
}

/** The datagram as a producer hands it over. */
inline ReceivedMeterData MakeData(const std::vector<uint8>& bytes, uint64 expTime = CORVID_TIME_NEVER,
                                  const IPAddressAndPort& from = IPAddressAndPort(IPAddress(0x0a000001, 0), 5000))
{
   UDPPacketHeaderInfo h;
   EXPECT_TRUE(ParseUDPPacketHeaderInfo(bytes.data(), static_cast<uint32>(bytes.size()), h).IsOK());
   return ReceivedMeterData(from, h, GetByteBufferFromPool(static_cast<uint32>(bytes.size()), bytes.data()), expTime);
}

/** A stream handle that counts how many are alive. */
class CountedSocketObject : public IMulticastUDPSocketObject
{
public:
   explicit CountedSocketObject(int& live) : _live(live) { _live++; }
   ~CountedSocketObject() override { _live--; }

private:
   int& _live;
};

/** Opens every stream not listed in failing; records each request. */
class FakeProvider : public IMulticastUDPSocketProvider
{
public:
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver*, const MeterGeometry&,
                                                        uint8 stream) override
   {
      requests.push_back(stream);
      if (failing.count(stream) > 0) return Ref<IMulticastUDPSocketObject>();
      Ref<IMulticastUDPSocketObject> ret(new CountedSocketObject(live));
      objects[stream] = ret();
      return ret;
   }

   std::vector<uint8> requests;
   std::map<uint8, const void*> objects; // the last handle made per stream
   std::set<uint8> failing;
   int live = 0;
};

/** Records everything a receiver hands its subclass; its clock is set by the test. */
class RecordingReceiver : public UDPPacketReceiver
{
public:
   RecordingReceiver(const MeterGeometry& g, IMulticastUDPSocketProvider& p) : UDPPacketReceiver(g, p) {}

   struct Delivery
   {
      std::vector<uint8> bytes;
      bool blank;
   };

   bool IsInterestedInChunk(const BlockAddressSet& b) const override { return interest(b); }
   void UDPMeterDataReceived(const uint8* data, uint32 numBytes, bool blank) override
   {
      deliveries.push_back({std::vector<uint8>(data, data + numBytes), blank});
   }
   void UDPPacketSystemClockUpdated(uint64 sysClock) override { clocks.push_back(sysClock); }
   void PanicStatusChanged(bool isPanicked) override { panics.push_back(isPanicked); }

   /** One batch of the given datagrams. */
   void Batch(const std::vector<ReceivedMeterData>& datagrams)
   {
      BeginUDPPacketReceivedBatch();
      for (const ReceivedMeterData& d : datagrams) MulticastUDPPacketReceived(d);
      EndUDPPacketReceivedBatch();
   }

   using UDPPacketReceiver::GetOperationBatchNestCount;
   using UDPPacketReceiver::SetListenerSetDirty;
   using UDPPacketReceiver::SetListening;

   std::function<bool(const BlockAddressSet&)> interest = [](const BlockAddressSet&) { return true; };
   std::vector<Delivery> deliveries;
   std::vector<uint64> clocks;
   std::vector<bool> panics;
   uint64 now = 1000000;
   bool realTime = false;

protected:
   uint64 GetReceiverTime() const override { return realTime ? GetRunTime64() : now; }
};

/** Stream 1 role 3 carries box (1,0)-(1,3); stream 2 role 0 carries box (2,0)-(2,1); stream 1 role 5 carries
 *  (3,0). */
inline MeterGeometry MakeTestGeometry()
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(1, 0), ControlPointAddress(1, 3)),
                    MeterDataLocation(1, 3, 22, 4, 4));
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(2, 0), ControlPointAddress(2, 1)),
                    MeterDataLocation(2, 0, 22, 2, 2));
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(3, 0)), MeterDataLocation(1, 5, 40, 1, 4));
   return g;
}

} // namespace meter_test

#endif
