/*
 * Three predicates on triangles, each given as an array of three corners, are tried here: point in
 * triangle, triangle in triangle, and overlap. Containment counts the boundary as inside, while
 * overlap needs shared interior, so triangles that merely touch do not overlap. Points are tried
 * against both windings and overlaps in both argument orders, since neither may change the answer.
 * Triangles without area get their own test, because they still contain the points they are made
 * of.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qorvcommon/db/TriangleGeometry.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct Triangle
{
   Point p[3];
};

// The inside is x >= 0, y >= 0 and x + y <= 4: (2, 2) sums to exactly 4 and is in, (2.01, 2) sums
// to 4.01 and is out.
const Triangle RIGHT = {{Point(0, 0), Point(4, 0), Point(0, 4)}};
const Triangle RIGHT_CW = {{Point(0, 0), Point(0, 4), Point(4, 0)}}; // the other winding

} // namespace

TEST(TriangleGeometryTest, PointInTriangle)
{
   struct Case
   {
      Point point;
      bool inside;
   };
   const Case cases[] = {
       {Point(1, 1), true},                              // interior
       {Point(0, 0), true},                              // a corner
       {Point(4, 0), true},                              // another corner
       {Point(2, 0), true},                              // middle of an edge
       {Point(2, 2), true},                              // middle of the hypotenuse
       {Point(2, -0.001f), false},                       // just beyond an edge
       {Point(2.01f, 2), false},                         // just beyond the hypotenuse
       {Point(-1, -1), false},     {Point(5, 0), false}, // on an edge's line, past its end
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(DoesTriangleContainPoint(RIGHT.p, c.point), c.inside) << c.point.x() << "," << c.point.y();
      EXPECT_EQ(DoesTriangleContainPoint(RIGHT_CW.p, c.point), c.inside) << c.point.x() << "," << c.point.y();
   }
}

TEST(TriangleGeometryTest, TrianglesWithoutAreaContainOnlyTheirCornersAndEdges)
{
   // Every edge has zero length, so a cross product with any point is 0; side tests alone would
   // accept the whole plane.
   const Triangle point = {{Point(1, 1), Point(1, 1), Point(1, 1)}};
   EXPECT_TRUE(DoesTriangleContainPoint(point.p, Point(1, 1)));
   EXPECT_FALSE(DoesTriangleContainPoint(point.p, Point(0, 0)));
   EXPECT_FALSE(DoesTriangleContainPoint(point.p, Point(1, 1.5f)));

   // (3, 3) lies on the line of all three edges, so only a check of the extent can reject it.
   const Triangle line = {{Point(0, 0), Point(1, 1), Point(2, 2)}};
   struct Case
   {
      Point point;
      bool inside;
   };
   const Case lineCases[] = {
       {Point(0, 0), true},    {Point(0.5f, 0.5f), true},
       {Point(2, 2), true},    {Point(3, 3), false}, // on the line, beyond the segment
       {Point(-1, -1), false},                       // on the line, before the segment
       {Point(1, 0), false},                         // off the line
   };
   for (const Case& c : lineCases)
      EXPECT_EQ(DoesTriangleContainPoint(line.p, c.point), c.inside) << c.point.x() << "," << c.point.y();

   // Two coinciding corners and a third elsewhere: only the segment between the two places counts.
   const Triangle segment = {{Point(0, 0), Point(0, 0), Point(0, 2)}};
   EXPECT_TRUE(DoesTriangleContainPoint(segment.p, Point(0, 1)));
   EXPECT_FALSE(DoesTriangleContainPoint(segment.p, Point(0, 3)));
   EXPECT_FALSE(DoesTriangleContainPoint(segment.p, Point(1, 1)));

   // A degenerate triangle no longer swallows every other triangle.
   EXPECT_FALSE(DoesTriangleContainTriangle(point.p, RIGHT.p));
   const Triangle farPoint = {{Point(9, 9), Point(9, 9), Point(9, 9)}};
   EXPECT_FALSE(DoTrianglesOverlap(farPoint.p, RIGHT.p));
   EXPECT_FALSE(DoTrianglesOverlap(RIGHT.p, farPoint.p));
   EXPECT_TRUE(DoTrianglesOverlap(point.p, RIGHT.p)); // (1,1) lies inside
}

TEST(TriangleGeometryTest, TriangleInTriangle)
{
   const Triangle inner = {{Point(1, 1), Point(2, 1), Point(1, 2)}};
   // Two corners are inside RIGHT, but (5, 1) sums to 6, past the hypotenuse; one corner outside
   // is enough to refuse.
   const Triangle poking = {{Point(1, 1), Point(5, 1), Point(1, 2)}};
   EXPECT_TRUE(DoesTriangleContainTriangle(RIGHT.p, inner.p));
   EXPECT_TRUE(DoesTriangleContainTriangle(RIGHT.p, RIGHT_CW.p));
   EXPECT_FALSE(DoesTriangleContainTriangle(inner.p, RIGHT.p));
   EXPECT_FALSE(DoesTriangleContainTriangle(RIGHT.p, poking.p));
}

TEST(TriangleGeometryTest, Overlap)
{
   struct Case
   {
      const char* what;
      Triangle a, b;
      bool overlap;
   };
   // In the star no corner of either triangle lies inside the other, so only crossing edges reveal
   // the overlap. The copy must overlap although its corners lie on the boundary, not strictly
   // inside.
   const Case cases[] = {
       {"a copy", RIGHT, RIGHT, true},
       {"shared edge, opposite sides", RIGHT, {{Point(4, 0), Point(0, 4), Point(4, 4)}}, false},
       {"edges crossing inside", RIGHT, {{Point(1, -1), Point(1, 5), Point(6, 2)}}, true},
       {"touching at a corner", RIGHT, {{Point(4, 0), Point(6, 0), Point(5, 2)}}, false},
       {"corner on the other's edge", RIGHT, {{Point(2, 0), Point(3, -2), Point(1, -2)}}, false},
       {"one inside the other", RIGHT, {{Point(1, 1), Point(2, 1), Point(1, 2)}}, true},
       {"far apart", RIGHT, {{Point(10, 10), Point(11, 10), Point(10, 11)}}, false},
       {"star of David",
        {{Point(0, 0), Point(6, 0), Point(3, 5)}},
        {{Point(0, 3.5f), Point(6, 3.5f), Point(3, -1.5f)}},
        true},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(DoTrianglesOverlap(c.a.p, c.b.p), c.overlap) << c.what;
      // The swapped call catches a test that looks only for corners of one triangle within the
      // other.
      EXPECT_EQ(DoTrianglesOverlap(c.b.p, c.a.p), c.overlap) << c.what << " (swapped)";
   }
}
