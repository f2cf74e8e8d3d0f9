// What every program that links the library gets without naming it. This program names only the values, never a
// geometry, so the geometry kind is linked into it (and installed) by the library's link interface alone.
#include <gtest/gtest.h>

#include <vector>

#include "qorvcommon/controlpoints/ControlPointValue.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

std::vector<uint8> Flat(const ControlPointValue& v)
{
   std::vector<uint8> bytes(v.FlattenedSize());
   v.Flatten(bytes.data());
   return bytes;
}

TEST(LinkedValueKinds, GeometryValuesReadFromBytesGetAGeometry)
{
   // A geometry value's flat form: the header byte, then the geometry's archive (a foreign one: the geometry keeps
   // what it can read of it, here nothing).
   Message archive(0x1234);
   std::vector<uint8> flat(1 + archive.FlattenedSize());
   flat[0] = VALUE_TYPE_GEOMETRY;
   archive.Flatten(flat.data() + 1);

   ControlPointValue v;
   ASSERT_TRUE(v.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   ASSERT_EQ(v.GetValueType(), VALUE_TYPE_GEOMETRY);
   const IValueGeometry* geometry = v.GetValueCoreGeometry()();
   ASSERT_NE(geometry, nullptr);
   EXPECT_GE(geometry->ToString(false).IndexOf("Begin CoreGeometry"), 0) << geometry->ToString(false).Cstr();

   // Written back it holds the geometry's own archive, which reads to an equal geometry.
   const std::vector<uint8> again = Flat(v);
   ControlPointValue copy;
   ASSERT_TRUE(copy.Unflatten(again.data(), static_cast<uint32>(again.size())).IsOK());
   ASSERT_NE(copy.GetValueCoreGeometry()(), nullptr);
   EXPECT_NE(copy.GetValueCoreGeometry()(), geometry);
   EXPECT_TRUE(copy.IsDeeplyEqualTo(v));
   EXPECT_EQ(Flat(copy), again);
}

} // namespace
