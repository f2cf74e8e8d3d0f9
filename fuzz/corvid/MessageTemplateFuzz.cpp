// Reads arbitrary bytes as a template (a flat message) followed by a message written against that template:
// [uint32 little-endian template length][template's flat form][templated payload]. What is accepted must have
// the template's shape and read back from what it writes.
#include "FuzzSupport.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const uint8 *flatTemplate, *payload;
   uint32 templateSize, payloadSize;
   if (!corvid_fuzz::SplitLengthPrefixed(data, size, flatTemplate, templateSize, payload, payloadSize)) return 0;

   Message tmpl;
   if (tmpl.Unflatten(flatTemplate, templateSize).IsError()) return 0;

   Message msg;
   if (msg.TemplatedUnflatten(tmpl, payload, payloadSize).IsError()) return 0;
   FUZZ_CHECK(msg.TemplateHashCode64() == tmpl.TemplateHashCode64());

   std::vector<uint8> written(msg.TemplatedFlattenedSize(tmpl));
   msg.TemplatedFlatten(tmpl, written.data());
   Message again;
   FUZZ_CHECK(again.TemplatedUnflatten(tmpl, written.data(), static_cast<uint32>(written.size())).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(again) == corvid_fuzz::FlattenChecked(msg));
   return 0;
}
