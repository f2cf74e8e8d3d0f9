// Reads arbitrary bytes as the flat form of an archived geometry, as a peer sends it inside a value. Whatever the
// archive holds, reading never fails; the geometry it gives writes an archive that reads back into an equal
// geometry with the same checksum and text, and writing that one again gives the same archive.
#include "FuzzSupport.h"
#include "qorvcommon/core/CoreGeometry.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message archive;
   if (archive.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   CoreGeometry g;
   FUZZ_CHECK(g.SetFromArchive(archive).IsOK());
   (void)g.ToString(true);
   const String text = g.ToString(false);

   Message written;
   FUZZ_CHECK(g.SaveToArchive(written).IsOK());
   CoreGeometry back;
   FUZZ_CHECK(back.SetFromArchive(written).IsOK());
   FUZZ_CHECK(back == g);
   FUZZ_CHECK(back.CalculateChecksum() == g.CalculateChecksum());
   FUZZ_CHECK(back.ToString(false) == text);

   Message again;
   FUZZ_CHECK(back.SaveToArchive(again).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(again) == corvid_fuzz::FlattenChecked(written));
   return 0;
}
