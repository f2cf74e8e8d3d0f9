// Helpers of the value and set tests: flat forms as byte vectors, and values built in one expression.
#ifndef QORVCOMMON_TESTS_CONTROLPOINTS_VALUETESTSUPPORT_H
#define QORVCOMMON_TESTS_CONTROLPOINTS_VALUETESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace value_test
{

using Bytes = std::vector<corvid::uint8>;

/** The object's flat form, with a guard byte after it that must stay untouched. */
template <typename T>
Bytes Flat(const T& obj)
{
   const corvid::uint32 n = obj.FlattenedSize();
   Bytes b(n + 1, 0xEE);
   obj.Flatten(b.data());
   if (b[n] != 0xEE) ADD_FAILURE() << "Flatten wrote past FlattenedSize()";
   b.pop_back();
   return b;
}

/** Little-endian bytes of an integer. */
template <typename T>
Bytes LE(T v)
{
   Bytes b(sizeof(T));
   corvid::StoreLittleEndian(b.data(), v);
   return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
   Bytes out;
   for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
   return out;
}

inline qorvcommon::ControlPointValue Int32Value(corvid::int32 i, corvid::int64 ts = 0)
{
   qorvcommon::ControlPointValue v;
   v.SetValueInt32(i);
   v.SetTimeStamp(ts);
   return v;
}

inline qorvcommon::ControlPointValue FloatValue(corvid::float32 f, corvid::int64 ts = 0)
{
   qorvcommon::ControlPointValue v;
   v.SetValueFloat(f);
   v.SetTimeStamp(ts);
   return v;
}

/** "0x" and the pointer's hex digits, independent of the code under test. */
inline std::string HexPointer(const void* p)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
   return buf;
}

} // namespace value_test

#endif
