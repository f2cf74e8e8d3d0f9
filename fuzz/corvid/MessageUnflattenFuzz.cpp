// Reads arbitrary bytes as a flat message. Whatever is accepted must write back to the same message, copy, and
// print; whatever is refused must be refused without harm.
#include "FuzzSupport.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message msg;
   if (msg.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;
   const std::vector<uint8> flat = corvid_fuzz::CheckRoundTrip(msg);

   const Message copy(msg);
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(copy) == flat);
   (void)msg.ToString();
   return 0;
}
