// Reads arbitrary bytes as address text: the first byte picks the one-based form (bit 0) and the null translator
// (bit 1), the rest is the text. A failed parse must leave the address alone; a parsed address must print as a
// text that reads back to it, and survive the display-order and flat-form round trips.
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

using namespace corvid;
using namespace qorvcommon;

static int Sign(int v)
{
   return (v > 0) - (v < 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const bool userFriendly = (data[0] & 1) != 0;
   const IAddressProtocolTranslator* t = (data[0] & 2) ? ControlPointAddress::GetNullTranslator() : nullptr;
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data + 1), static_cast<uint32>(size - 1)).IsError()) return 0;

   const ControlPointAddress sentinel(0x8018, 1, 2, 3, 4, 5, 6, 7);
   ControlPointAddress a = sentinel;
   if (a.FromString(text, userFriendly, t).IsError())
   {
      FUZZ_CHECK(a == sentinel);
      return 0;
   }

   // Printed text reads back. The one-based form writes -1 and 32765 both as "0", so there the second
   // reading must print the same text; the plain form gives the very same address.
   const String printed = a.ToString(userFriendly, t);
   ControlPointAddress b;
   FUZZ_CHECK(b.FromString(printed, userFriendly, t).IsOK());
   if (userFriendly)
      FUZZ_CHECK(b.ToString(userFriendly, t) == printed);
   else
      FUZZ_CHECK(b == a);

   // The canonical form goes to the display order and back, over the length and over all eight positions.
   const ControlPointAddress canonical = a.FromUserFriendly(-1);
   const int32 n = static_cast<int32>(canonical.GetLength());
   FUZZ_CHECK(canonical.ToUserFriendly(n).FromUserFriendly(n) == canonical);
   FUZZ_CHECK(canonical.ToUserFriendly(8).FromUserFriendly(8) == canonical);
   FUZZ_CHECK(canonical.CategoryMatches(canonical));

   // The orders are antisymmetric.
   FUZZ_CHECK(a.SmartCompare(canonical) == -canonical.SmartCompare(a));
   FUZZ_CHECK(Sign(a.UserFriendlyCompare(canonical)) == -Sign(canonical.UserFriendlyCompare(a)));
   FUZZ_CHECK((a.SmartCompare(canonical) == 0) || (a != canonical));

   uint8 flat[16];
   a.Flatten(flat);
   ControlPointAddress c;
   FUZZ_CHECK(c.Unflatten(flat, sizeof(flat)).IsOK());
   FUZZ_CHECK(c == a);
   FUZZ_CHECK(c.HashCode() == a.HashCode());
   return 0;
}
