// Reads arbitrary text as a value's persistence text or as a deck key string. Byte 0: bit 7 selects the deck key
// string, bits 0-3 the value kind; bytes 1-4 are the deck numbers u, f, d and t; the rest is the text. A value read
// from text must write a text that reads back to the same value (bool, numbers, strings, bytes) or to the same text
// (float, point, address); a parsed deck key always puts the token 5 in front.
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ReelbankDeckKeyString.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 5) return 0;
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data + 5), static_cast<uint32>(size - 5)).IsError()) return 0;

   if (data[0] & 0x80)
   {
      const ControlPointAddress sentinel(1, 2, 3);
      ControlPointAddress a = sentinel;
      ControlPointValue v;
      const status_t ret =
          ParseReelbankControlDeckKeyString(text, a, v, static_cast<int8>(data[1]), static_cast<int8>(data[2]),
                                            static_cast<int8>(data[3]), static_cast<int8>(data[4]));
      if (text.IndexOf('=') < 0) FUZZ_CHECK((ret == B_BAD_ARGUMENT) && (a == sentinel));
      if (ret.IsOK()) FUZZ_CHECK(a.GetToken(0) == 5);
      (void)v.SaveValueToString(true);
      return 0;
   }

   const ValueType kind = static_cast<ValueType>(data[0] & 0x0F);
   ControlPointValue v;
   v.SetValueFromString(text, kind);
   const String saved = v.SaveValueToString(false);
   (void)v.SaveValueToString(true);

   ControlPointValue w;
   w.SetValueFromString(saved, kind);
   switch (kind)
   {
   case VALUE_TYPE_BOOL:
   case VALUE_TYPE_INT32:
   case VALUE_TYPE_INT64:
   case VALUE_TYPE_STRING:
   case VALUE_TYPE_BYTES:
      FUZZ_CHECK(w.IsDeeplyEqualTo(v));
      break;
   case VALUE_TYPE_FLOAT:
   case VALUE_TYPE_POINT:
   case VALUE_TYPE_ADDRESS:
      FUZZ_CHECK(w.SaveValueToString(false) == saved);
      break;
   default:
      FUZZ_CHECK(w.GetValueType() == v.GetValueType());
      break;
   }
   return 0;
}
