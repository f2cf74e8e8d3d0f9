// Reads arbitrary bytes as a flattened Message and restores an address-info record from it. The restore never
// fails, keeps only the 19 flag bits, and a record archived again restores to the same fields and default, and
// from the second round on to the same checksum and text.
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message m;
   if (m.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   ControlPointAddressInfo info;
   FUZZ_CHECK(info.SetFromArchive(m).IsOK());
   FUZZ_CHECK((GetCPFlagsWord(info.GetFlags()) & ~0x7FFFFu) == 0);
   (void)info.GetDefaultValue().ToString(true);

   // A record without a default archives the shared empty value, so its copies own an empty default: compare the
   // fields with the first copy, and checksum and text between the first and the second copy.
   Message again;
   if (info.SaveToArchive(again).IsError()) return 0; // out of memory only
   ControlPointAddressInfo copy;
   FUZZ_CHECK(copy.SetFromArchive(again).IsOK());
   FUZZ_CHECK(copy.GetWindowType() == info.GetWindowType());
   FUZZ_CHECK(copy.GetFlags() == info.GetFlags());
   FUZZ_CHECK(copy.GetNumTokens() == info.GetNumTokens());
   FUZZ_CHECK(copy.GetIsolateCategory2() == info.GetIsolateCategory2());
   // Lists of lists may lose depth; a NaN is unequal to itself, so numbers that hold one compare by their text; a
   // negative subcue means "none" and is carried only beside other context (seed null-reference-default).
   const auto subcueNormalised = [](const ControlPointValue& v)
   {
      ControlPointValue ret = v;
      ValueContextInfo context = ret.GetContextInfo();
      if (context.subcue < 0) context.subcue = -1;
      ret.SetContextInfo(context);
      return ret;
   };
   const ControlPointValue dflt = subcueNormalised(info.GetDefaultValue());
   const ControlPointValue back = subcueNormalised(copy.GetDefaultValue());
   const bool mayHoldNaN = (dflt.GetValueType() == VALUE_TYPE_FLOAT) || (dflt.GetValueType() == VALUE_TYPE_POINT);
   FUZZ_CHECK(back.IsDeeplyEqualTo(dflt) || (dflt.GetValueType() == VALUE_TYPE_VLIST) ||
              (mayHoldNaN && (back.ToString() == dflt.ToString())));

   Message third;
   if (copy.SaveToArchive(third).IsError()) return 0;
   ControlPointAddressInfo copy2;
   FUZZ_CHECK(copy2.SetFromArchive(third).IsOK());
   FUZZ_CHECK(copy2.CalculateChecksum() == copy.CalculateChecksum());
   if (copy.GetDefaultValue().GetValueType() != VALUE_TYPE_MESSAGE) // a message prints as its object's address
      FUZZ_CHECK(copy2.ToString() == copy.ToString());
   return 0;
}
