// Reads arbitrary bytes as connection texts of both forms. A long-form text that names a host must print back to
// a text that reads to the same host, port and name; the short form's port must lie in the bank range.
#include "FuzzSupport.h"
#include "qorvcommon/util/CoreHostFunctions.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   String host, name;
   uint32 port = 0;
   GetCoreConnectInfoFromString(text, host, port, name);
   if (text.StartsWith("[") && (text.IndexOf("]:") >= 0))
   {
      String host2, name2;
      uint32 port2 = 1;
      GetCoreConnectInfoFromString(GetCoreConnectInfoString(host, port, name), host2, port2, name2);
      FUZZ_CHECK(host2 == host);
      FUZZ_CHECK(port2 == port);
      FUZZ_CHECK(name2 == name);
   }
   else
      FUZZ_CHECK(host.IsEmpty() && name.IsEmpty() && (port == 0));

   String shortHost;
   uint16 shortPort = 0;
   GetCoreConnectInfoFromString(text, 1000, shortHost, shortPort);
   FUZZ_CHECK((shortPort >= 1000) && (shortPort <= 1000 + 255 * 100));
   FUZZ_CHECK(shortHost.Length() <= text.Length());
   return 0;
}
