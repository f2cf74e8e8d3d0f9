// Reads arbitrary bytes as a template (a flat message) followed by a message written against that template:
// [uint32 little-endian template length][template's flat form][templated payload]. What is accepted must have
// the template's shape and read back from what it writes.
#include "FuzzSupport.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < sizeof(uint32)) return 0;
   const uint32 templateSize = LoadLittleEndian<uint32>(data);
   if (templateSize > size - sizeof(uint32)) return 0;

   Message tmpl;
   if (tmpl.Unflatten(data + sizeof(uint32), templateSize).IsError()) return 0;
   const uint8* payload = data + sizeof(uint32) + templateSize;
   const uint32 payloadSize = static_cast<uint32>(size - sizeof(uint32) - templateSize);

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
