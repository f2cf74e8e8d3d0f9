// Reads arbitrary bytes as the flat form of a meter geometry archive ('mtgm'), as the system sends it inside a
// control-point value. Reading never fails on the content; the geometry it gives writes an archive that reads back
// into an equal geometry with the same table order and text, and writing that one again gives the same archive.
#include "FuzzSupport.h"
#include "qorvcommon/mcast/MeterGeometry.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message archive;
   if (archive.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   MeterGeometry g;
   FUZZ_CHECK(g.SetFromArchive(archive).IsOK());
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
