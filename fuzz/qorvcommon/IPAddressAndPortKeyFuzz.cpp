// Reads arbitrary bytes as a typed system address ("[address]:key", "address:key" or a bare address) and as the
// small vocabulary texts (system types, serial numbers, port banks). Whatever parses to a valid address must print
// as a text that reads back to the same address and key. Name lookups stay off: nothing touches the network.
#include <strings.h>

#include "FuzzSupport.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"
#include "qorvcommon/util/SystemVocabulary.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   const uint32 defaultKey = (size > 0) ? data[0] : 0;
   const IPAddressAndPortKey k(text, defaultKey, false);
   if (k.GetIPAddress().IsValid())
   {
      // A key of 0 is not printed: the default of the second reading stands in for it.
      const IPAddressAndPortKey again(k.ToString(true), k.GetPortKey(), false);
      FUZZ_CHECK(again == k);
      FUZZ_CHECK(again.HashCode() == k.HashCode());
   }

   const uint32 type = GetSystemTypeFromString(text);
   FUZZ_CHECK(type <= 5);
   if (type < 5)
   {
      const char* name = GetSystemTypeString(type);
      FUZZ_CHECK(strncasecmp(text.Cstr(), name, strlen(name)) == 0);
   }

   const uint32 serial = SerialNumberFromString(text);
   FUZZ_CHECK(SerialNumberFromString(SerialNumberToString(serial)) == serial);
   FUZZ_CHECK(SystemPortBankFromString(text) <= 9);
   (void)ModulePortBankFromString(text);
   (void)PortKeyToString(k.GetPortKey());
   return 0;
}
