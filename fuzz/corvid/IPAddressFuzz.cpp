// Reads arbitrary bytes as address texts ("address", "address@index", "host:port", "[host]:port", ...) and
// as the flat forms of an address and of an address with a port. Whatever parses must print as a text that
// parses back to the same value. Name lookups stay off: nothing here touches the network.
#include "FuzzSupport.h"
#include "corvid/util/IPAddress.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const uint32 n = static_cast<uint32>(size);
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), n).IsError()) return 0;

   IPAddress a;
   if (a.SetFromString(text).IsOK())
   {
      IPAddress b;
      FUZZ_CHECK(b.SetFromString(a.ToString(false)).IsOK());
      FUZZ_CHECK(b == a);
      FUZZ_CHECK(Inet_AtoN(a.ToString(true).Cstr()).EqualsIgnoreInterfaceIndex(a) || a.IsIPv4());
   }
   (void)Inet_AtoN(text.Cstr());

   const uint16 defaultPort = (size > 0) ? data[0] : 0;
   IPAddressAndPort ap;
   if (ap.SetFromString(text, defaultPort, false).IsOK())
   {
      // Port 0 is not printed: the default port of the second reading stands in for it.
      IPAddressAndPort again;
      FUZZ_CHECK(again.SetFromString(ap.ToString(true, false), ap.GetPort(), false).IsOK());
      FUZZ_CHECK(again == ap);
   }

   // The flat forms: whatever is read writes back to the same bytes.
   IPAddress flat;
   if (flat.Unflatten(data, n).IsOK())
   {
      uint8 out[20];
      flat.Flatten(out);
      FUZZ_CHECK(memcmp(out, data, sizeof(out)) == 0);
   }
   IPAddressAndPort flatAP;
   if (flatAP.Unflatten(data, n).IsOK())
   {
      uint8 out[22];
      flatAP.Flatten(out);
      FUZZ_CHECK(memcmp(out, data, sizeof(out)) == 0);
   }
   return 0;
}
