// Feeds arbitrary bytes to the meter packet parser and the packet receiver, as datagrams arrive from the network.
// The input is a run of datagrams, each [uint16 little-endian length][bytes] (a length past the end takes the
// rest), as many as the metering socket reads in one wake-up. Each datagram goes through ParsePacket() on its own and
// then, when its header parses, into a receiver batch. What must hold: the header parses exactly when it looks like
// one; a plain packet is handed over as is; a compressed one is handed over exactly when zlib inflates it within the
// stated bound, as its header followed by what zlib gives; a batch hands over at most one packet per kind, each a
// packet handed over by ParsePacket().
#include <zlib.h>

#include <map>
#include <set>

#include "FuzzSupport.h"
#include "NullSocketProvider.h"
#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Provider = corvid_fuzz::NullSocketProvider;

class Receiver : public UDPPacketReceiver
{
public:
   Receiver(const MeterGeometry& g, IMulticastUDPSocketProvider& p) : UDPPacketReceiver(g, p) {}

   bool IsInterestedInChunk(const BlockAddressSet&) const override { return true; }
   void UDPMeterDataReceived(const uint8* data, uint32 numBytes, bool) override
   {
      delivered.emplace_back(data, data + numBytes);
   }
   void PanicStatusChanged(bool) override {}

   std::vector<std::vector<uint8>> delivered;
};

// What zlib makes of the payload with room for room bytes; false when it fails.
bool Inflate(const uint8* payload, uint32 n, uint64 room, std::vector<uint8>& out)
{
   out.assign(room + 1, 0);
   uLongf len = static_cast<uLongf>(room);
   if (uncompress(out.data(), &len, payload, n) != Z_OK) return false;
   out.resize(len);
   return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   std::vector<std::vector<uint8>> datagrams;
   size_t pos = 0;
   while ((pos + 2 <= size) && (datagrams.size() < CORE_METER_MAX_DATAGRAMS_PER_WAKEUP))
   {
      size_t len = LoadLittleEndian<uint16>(data + pos);
      pos += 2;
      if (len > size - pos) len = size - pos;
      datagrams.emplace_back(data + pos, data + pos + len);
      pos += len;
   }
   if (datagrams.empty()) return 0;

   // The geometry's key is the first datagram's system ID, so that the receiver takes its packets.
   UDPPacketHeaderInfo first;
   (void)ParseUDPPacketHeaderInfo(datagrams[0].data(), static_cast<uint32>(datagrams[0].size()), first);
   Provider provider;
   Receiver r(MeterGeometry(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), static_cast<int32>(first.systemID)),
              provider);
   BitChord<256> allRoles;
   allRoles.SetAllBits();

   std::set<std::vector<uint8>> handedOver;
   r.BeginUDPPacketReceivedBatch();
   std::set<uint32> kinds;
   for (const std::vector<uint8>& d : datagrams)
   {
      const uint32 n = static_cast<uint32>(d.size());
      UDPPacketHeaderInfo h;
      const bool parses = ParseUDPPacketHeaderInfo(d.data(), n, h).IsOK();
      FUZZ_CHECK(parses == ((n >= 22) && ((d[0] == 'G') || (d[0] == 'Z')) && (d[1] == 'M')));

      r.delivered.clear();
      const status_t ret = r.ParsePacket(d.data(), n, false);
      FUZZ_CHECK(ret.IsOK() == (r.delivered.size() == 1));
      if (!parses)
      {
         FUZZ_CHECK(ret.IsError());
         continue;
      }
      if (d[0] == 'G')
      {
         FUZZ_CHECK(ret.IsOK() && (r.delivered[0] == d));
      }
      else
      {
         std::vector<uint8> inflated;
         const bool inflates = Inflate(d.data() + 22, n - 22, static_cast<uint64>(n) * 20 + 560, inflated);
         FUZZ_CHECK(inflates == ret.IsOK());
         if (inflates)
         {
            std::vector<uint8> expected(d.begin(), d.begin() + 22);
            expected.insert(expected.end(), inflated.begin(), inflated.end());
            FUZZ_CHECK(r.delivered[0] == expected);
         }
      }
      if (ret.IsOK()) handedOver.insert(r.delivered[0]);

      FUZZ_CHECK(r.SetMulticastReceiverPageRoleIDsChord(h.meterStreamID, allRoles).IsOK());
      (void)kinds.insert(h.GetPacketKey());
      r.MulticastUDPPacketReceived(ReceivedMeterData(IPAddressAndPort(IPAddress(0x0a000001, 0), 5000), h,
                                                     GetByteBufferFromPool(n, d.data()), 0));
   }
   (void)r.ToString();
   r.delivered.clear();
   r.EndUDPPacketReceivedBatch();
   FUZZ_CHECK(r.delivered.size() <= kinds.size());
   for (const std::vector<uint8>& p : r.delivered) FUZZ_CHECK(handedOver.count(p) == 1);

   // Every kind has expired (expTime 0): each is handed over once more, as blank.
   r.delivered.clear();
   r.CheckForStaleUDPStreams();
   FUZZ_CHECK(r.delivered.size() <= kinds.size());
   r.delivered.clear();
   r.CheckForStaleUDPStreams();
   FUZZ_CHECK(r.delivered.empty());
   return 0;
}
