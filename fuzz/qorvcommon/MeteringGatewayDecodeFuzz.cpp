// Feeds arbitrary geometries and meter packets to the multicast metering gateway's decoder, as packets arrive
// from the network against a geometry that came from a system. Input: byte 0 picks 1 to 4 blocks (with bit 7 set:
// 1 to 128, as a system's geometry may hold many); each block is
// 8 bytes [template, first index, last index (both signed), group, page, byte offset, numValues, bytesPerValue];
// the rest is the packet (its first two bytes are forced to 'G', 'M'). Every address of every block is subscribed.
// What must hold: exactly the addresses of the matching blocks whose extent lies inside the packet are delivered,
// at most numValues per block, in block order, each with the value its own slot decodes to; a blank pass delivers
// the same addresses with empty values; nothing is read past the packet.
#include <vector>

#include "FuzzSupport.h"
#include "NullSocketProvider.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/sets/BlockAddressSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Provider = corvid_fuzz::NullSocketProvider;

class Recorder : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override
   {
      heard.push_back({a, v});
   }
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> heard;
};

// Input Meter n, Input Dynamics Meter n, GPIO Analog Input Voltage n, System TimeCode n.
ControlPointAddress FromTemplate(uint8 t, int16 index)
{
   switch (t % 4)
   {
   case 0:
      return ControlPointAddress(0x800A, 0x801E, index);
   case 1:
      return ControlPointAddress(0x800A, 0x8023, 0x801E, index);
   case 2:
      return ControlPointAddress(0x8009, 0x8000, 0x8000, index); // no catalogue row: empty values
   default:
      return ControlPointAddress(0x8009, 0x8010, index);
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const uint32 numBlocks = (data[0] & 0x80) ? (data[0] & 0x7F) + 1u : (data[0] % 4) + 1u;
   if (size < 1 + (numBlocks * 8)) return 0;

   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 0x51);
   const uint8* p = data + 1;
   for (uint32 i = 0; i < numBlocks; i++, p += 8)
   {
      const BlockAddressSet block(FromTemplate(p[0], static_cast<int8>(p[1])),
                                  FromTemplate(p[0], static_cast<int8>(p[2])));
      (void)g.PutChunk(block, MeterDataLocation(p[3] % 2, p[4] % 4, p[5], p[6], p[7] % 6));
   }
   std::vector<uint8> packet(p, data + size);
   if (packet.size() >= 2)
   {
      packet[0] = 'G';
      packet[1] = 'M';
   }
   const uint32 n = static_cast<uint32>(packet.size());
   UDPPacketHeaderInfo header;
   const bool parses = ParseUDPPacketHeaderInfo(packet.data(), n, header).IsOK();

   Provider provider;
   Ref<UDPMulticastUpdateGateway> gw(new UDPMulticastUpdateGateway(g, provider));
   Recorder rec;
   rec.SetMixerGateway(gw(), false);

   // The expected deliveries, worked out from the slots; every block address is subscribed.
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> expected;
   std::vector<ControlPointAddress> expectedBlank;
   for (auto it = g.GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      FUZZ_CHECK(gw()->AddMixerSubscription(it.CurrentKey(), &rec).IsOK());
      const MeterDataLocation& loc = it.CurrentValue();
      if ((!parses) || (loc.group != header.meterStreamID) || (loc.page != header.packetRoleID)) continue;
      if ((loc.bytesPerValue == 0) || (loc.byteOffset + (loc.numValues * loc.bytesPerValue) > n)) continue;
      const ValueCategory cat = GetAddressInfo(it.CurrentKey().GetFirstAddress()).GetValueCategory();
      ControlPointAddressSetIterator ai;
      FUZZ_CHECK(it.CurrentKey().GetIterator(ai).IsOK());
      uint32 k = 0;
      for (const ControlPointAddress* a = ai.GetNextAddress(); (a != nullptr) && (k < loc.numValues);
           a = ai.GetNextAddress(), k++)
      {
         const uint32 at = loc.byteOffset + (k * loc.bytesPerValue);
         FUZZ_CHECK(at + loc.bytesPerValue <= n);
         expected.push_back({*a, DecodeMeterValue(*a, cat, packet.data() + at, loc.bytesPerValue, false)});
         expectedBlank.push_back(*a);
      }
   }
   rec.heard.clear();

   // On the heap at its exact size, so that a read past the packet is caught.
   uint8* exact = new uint8[n > 0 ? n : 1];
   if (n > 0) memcpy(exact, packet.data(), n);
   gw()->UDPMeterDataReceived(exact, n, false);
   FUZZ_CHECK(rec.heard == expected);

   rec.heard.clear();
   gw()->UDPMeterDataReceived(exact, n, true);
   FUZZ_CHECK(rec.heard.size() == expectedBlank.size());
   for (size_t i = 0; i < rec.heard.size(); i++)
   {
      FUZZ_CHECK(rec.heard[i].first == expectedBlank[i]);
      FUZZ_CHECK(rec.heard[i].second == ControlPointValue());
   }
   delete[] exact;

   rec.SetMixerGateway(nullptr, false);
   FUZZ_CHECK(gw()->GetNumRecords() == 0);
   return 0;
}
