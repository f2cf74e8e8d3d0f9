// Helpers of the normalizer tests: values in one expression, conversions with no flags, archive round trips.
#ifndef TESTS_QORVCOMMON_NORM_NORMTESTSUPPORT_H
#define TESTS_QORVCOMMON_NORM_NORMTESTSUPPORT_H

#include <gtest/gtest.h>

#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

namespace norm_test
{

using namespace corvid;
using namespace qorvcommon;

inline ControlPointValue F(float32 f)
{
   return MakeFloatValue(f);
}
inline ControlPointValue I(int32 i)
{
   return MakeInt32Value(i);
}
inline ControlPointValue L(int64 i)
{
   return MakeInt64Value(i);
}
inline ControlPointValue B(bool b)
{
   return MakeBoolValue(b);
}
inline ControlPointValue S(const char* s)
{
   return MakeStringValue(s);
}

/** The empty value (no type). */
inline const ControlPointValue EMPTY;

/** A point value. */
inline ControlPointValue P(float32 x, float32 y)
{
   ControlPointValue v;
   v.SetValuePoint(Point(x, y));
   return v;
}

/** Conversion flags from their first word. */
inline NormFlags Flags(uint32 bits)
{
   NormFlags f;
   f.SetWord(0, bits);
   return f;
}

inline ControlPointValue Norm(const IControlPointValueNormalizer& n, const ControlPointValue& v)
{
   return n.NormalizeValue(v, NormFlags());
}
inline ControlPointValue Denorm(const IControlPointValueNormalizer& n, const ControlPointValue& v)
{
   return n.DenormalizeValue(v, NormFlags());
}
inline NormFlags Relative()
{
   NormFlags f;
   f.SetBit(NORM_FLAG_RELATIVE);
   return f;
}

inline bool Has(const Message& m, const char* fieldName)
{
   return m.GetNumValuesInName(fieldName) > 0;
}

inline Message Archive(const IControlPointValueNormalizer& n)
{
   Message m;
   EXPECT_TRUE(n.SaveToArchive(m).IsOK());
   return m;
}

/** The normalizer rebuilt by the factory from its archive; checks the type and the checksum. */
inline ConstControlPointValueNormalizerRef RoundTrip(const IControlPointValueNormalizer& n)
{
   const Message m = Archive(n);
   EXPECT_EQ(m.what, n.TypeCode());
   const ConstControlPointValueNormalizerRef back =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(m);
   EXPECT_TRUE(back());
   if (back())
   {
      EXPECT_EQ(back()->TypeCode(), n.TypeCode());
      EXPECT_EQ(back()->CalculateChecksum(), n.CalculateChecksum());
   }
   return back;
}

} // namespace norm_test

#endif
