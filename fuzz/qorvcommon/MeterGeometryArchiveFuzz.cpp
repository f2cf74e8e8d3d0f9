// Reads arbitrary bytes as the flat form of a meter geometry archive ('mtgm'), as the system sends it inside a
// control-point value. Reading fails on the content only past the bounds of blocks and streams, and then changes
// nothing; the geometry it gives is within them and writes an archive that reads back into an equal geometry with the
// same table order and text, and writing that one again gives the same archive.
#include "FuzzSupport.h"
#include "qorvcommon/mcast/MeterGeometry.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message archive;
   if (archive.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   MeterGeometry g;
   const status_t ret = g.SetFromArchive(archive);
   if (ret == B_METER_GEOMETRY_TOO_LARGE)
   {
      FUZZ_CHECK(g == MeterGeometry());
      return 0;
   }
   FUZZ_CHECK(ret.IsOK());
   FUZZ_CHECK(g.GetChunks().GetNumItems() <= MAX_METER_GEOMETRY_BLOCKS);
   FUZZ_CHECK(g.CountStreams() <= MAX_METER_GEOMETRY_STREAMS);
   const String text = g.ToString();
   for (uint32 s = 0; s < 256; s += 51)
   {
      const IPAddressAndPort loc = g.GetMulticastStreamLocation(static_cast<uint8>(s));
      FUZZ_CHECK((loc.GetPort() == 0) || (loc.GetPort() >= 20000));
   }

   Message written;
   FUZZ_CHECK(g.SaveToArchive(written).IsOK());
   FUZZ_CHECK(written.what == METER_GEOMETRY_TYPE_CODE);
   MeterGeometry back;
   FUZZ_CHECK(back.SetFromArchive(written).IsOK());
   FUZZ_CHECK(back == g);
   FUZZ_CHECK(back.ToString() == text); // the text lists the table in order, so the order survived too

   Message again;
   FUZZ_CHECK(back.SaveToArchive(again).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(again) == corvid_fuzz::FlattenChecked(written));
   return 0;
}
