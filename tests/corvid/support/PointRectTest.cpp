/*
 * Checks the default values, ordering and byte form of points and rectangles, and the properties
 * of two small marker types.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "corvid/support/NotCopyable.h"
#include "corvid/support/Point.h"
#include "corvid/support/Rect.h"
#include "corvid/support/Void.h"
#include "corvid/util/DefaultObject.h"

using namespace corvid;

TEST(PointRectTest, DefaultsOrderAndFlatForm)
{
   EXPECT_EQ(GetDefaultObjectForType<Point>(), Point(0.0f, 0.0f));
   EXPECT_EQ(GetDefaultObjectForType<Rect>(), Rect(0.0f, 0.0f, -1.0f, -1.0f));
   EXPECT_FALSE(Point(1.0f, 2.0f) == Point(1.0f, 3.0f));

   // Points order by x, then y.
   EXPECT_TRUE(Point(0.0f, 9.0f) < Point(1.0f, 5.0f));
   EXPECT_TRUE(Point(1.0f, 4.0f) < Point(1.0f, 5.0f));
   EXPECT_FALSE(Point(1.0f, 5.0f) < Point(1.0f, 5.0f));
   EXPECT_FALSE(Point(2.0f, 0.0f) < Point(1.0f, 5.0f));

   // Little-endian floats in storage order; short input is refused.
   const Point p(1.0f, -2.0f);
   // Sized for the larger type, 16 bytes, so it also holds the 8 bytes of a point.
   uint8 buf[Rect::FlattenedSize()];
   p.Flatten(buf);
   const uint8 expectedPoint[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0};
   EXPECT_EQ(memcmp(buf, expectedPoint, sizeof(expectedPoint)), 0);
   Point q;
   EXPECT_EQ(q.Unflatten(buf, 7), B_BAD_DATA);
   // The refused read, one byte short, must leave the target as it was.
   EXPECT_EQ(q, Point());
   ASSERT_TRUE(q.Unflatten(buf, 8).IsOK());
   EXPECT_EQ(q, p);

   const Rect r(1.0f, 2.0f, 3.0f, 4.0f);
   r.Flatten(buf);
   // Two floats of four bytes come first, so offset 8 is the third value.
   EXPECT_EQ(LoadLittleEndian<float32>(buf + 8), 3.0f);
   Rect s;
   EXPECT_EQ(s.Unflatten(buf, 15), B_BAD_DATA);
   ASSERT_TRUE(s.Unflatten(buf, 16).IsOK());
   EXPECT_EQ(s, r);
}

TEST(PointRectTest, SmallMarkerTypes)
{
   EXPECT_TRUE(Void() == Void());
   // All Void objects are equal, so none may order before another.
   EXPECT_FALSE(Void() < Void());
   // Private inheritance is enough to take copying away, while default construction stays
   // possible.
   class Owner : private NotCopyable
   {
   };
   static_assert(!std::is_copy_constructible_v<Owner> && !std::is_copy_assignable_v<Owner>);
   static_assert(std::is_default_constructible_v<Owner>);
}
