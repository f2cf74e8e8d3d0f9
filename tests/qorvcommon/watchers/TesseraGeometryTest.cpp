// The Tessera watcher's hull, containment, triangle weights, areas and warning word.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "TesseraTestMaps.h"

using namespace corvid;
using namespace qorvcommon;
using namespace tessera_test;

namespace
{

std::vector<int32> HullOf(const TesseraWatcher& w)
{
   EXPECT_TRUE(w.RecomputeConvexHull().IsOK());
   std::vector<int32> ret;
   for (uint32 i = 0; i < w.hull.GetNumItems(); i++) ret.push_back(w.hull[i]);
   return ret;
}

/** Square 1 (0,0), 2 (10,0), 3 (10,10), 4 (0,10) of speakers on outputs 0 to 3. */
Entries Square()
{
   return {{NodePath(1, 1), Speaker(0, 0, 0)},
           {NodePath(1, 2), Speaker(10, 0, 1)},
           {NodePath(1, 3), Speaker(10, 10, 2)},
           {NodePath(1, 4), Speaker(0, 10, 3)}};
}

} // namespace

TEST(TesseraHull, KeepsTheCornersCounterClockwiseFromTheSmallestPoint)
{
   TesseraWatcher w(1, nullptr);
   // Table order on purpose not sorted; 5 is inside, 6 on an edge, 7 on a corner's spot.
   Feed(w, {{NodePath(1, 3), Speaker(10, 10, 0)},
            {NodePath(1, 5), Speaker(5, 5, 0)},
            {NodePath(1, 1), Speaker(0, 0, 0)},
            {NodePath(1, 6), Speaker(5, 0, 0)},
            {NodePath(1, 4), Speaker(0, 10, 0)},
            {NodePath(1, 2), Speaker(10, 0, 0)},
            {NodePath(1, 7), Speaker(10, 10, 0)}});
   // Of two coincident corners, the later one in sorted order (the larger id) stays.
   const std::vector<int32> hull = HullOf(w);
   EXPECT_EQ(hull, (std::vector<int32>{1, 2, 7, 4}));

   for (size_t i = 0; i < hull.size(); i++)
   {
      const Point& a = (*w.nodes.Get(hull[i]))()->GetPosition();
      const Point& b = (*w.nodes.Get(hull[(i + 1) % hull.size()]))()->GetPosition();
      const Point& c = (*w.nodes.Get(hull[(i + 2) % hull.size()]))()->GetPosition();
      EXPECT_GT((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()), 0.0f);
   }
}

TEST(TesseraHull, ThreeCandidatesStayInTableOrder)
{
   TesseraWatcher w(1, nullptr);
   Feed(w,
        {{NodePath(1, 9), Speaker(0, 0, 0)}, {NodePath(1, 2), Speaker(0, 10, 1)}, {NodePath(1, 5), Speaker(10, 0, 2)}});
   EXPECT_EQ(HullOf(w), (std::vector<int32>{9, 2, 5}));
}

TEST(TesseraHull, FedSpeakersAndTargetsOfVirtualNodesStayOutUnlessATrisetUsesThem)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, Square());
   Feed(w, {{NodePath(1, 5), Node({20, 5, 3})},   // fed speaker, far right
            {NodePath(1, 6), Speaker(5, -20, 4)}, // only a virtual node's target, far below
            {NodePath(1, 7), Node({5, 5, 2})},    // the virtual node
            {LinkPath(1, 7, 1), Link(6, 1)}});
   w.EnsureMetaDataUpdated();
   EXPECT_EQ(HullOf(w), (std::vector<int32>{1, 2, 3, 4}));

   Feed(w, {{SetPath(1, 1), Triset(1, 2, 6)}});
   EXPECT_EQ(HullOf(w), (std::vector<int32>{1, 6, 2, 3, 4}));
}

TEST(TesseraHull, InsideOnTheOutlineAndClosestPoints)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, Square());
   (void)HullOf(w);
   EXPECT_TRUE(w.IsPointInsideConvexHull(Point(5, 5)));
   EXPECT_TRUE(w.IsPointInsideConvexHull(Point(10, 5)));
   EXPECT_TRUE(w.IsPointInsideConvexHull(Point(0, 0)));
   EXPECT_FALSE(w.IsPointInsideConvexHull(Point(10.01f, 5)));
   EXPECT_FALSE(w.IsPointInsideConvexHull(Point(-1, -1)));

   float32 e = 0;
   Point c = w.GetClosestPointOnConvexHullTo(Point(5, -3), e);
   EXPECT_EQ(c, Point(5, 0));
   EXPECT_FLOAT_EQ(e, 9.0f);
   c = w.GetClosestPointOnConvexHullTo(Point(13, 14), e);
   EXPECT_EQ(c, Point(10, 10));
   EXPECT_FLOAT_EQ(e, 25.0f);

   EXPECT_EQ(w.GetClosestPointOnLineSegmentTo(Point(0, 0), 1, 99), Point(FLT_MAX, FLT_MAX));
   EXPECT_EQ(w.GetClosestPointOnLineSegmentTo(Point(3, 7), 1, 1), Point(0, 0));

   TesseraWatcher two(1, nullptr);
   Feed(two, {{NodePath(1, 1), Speaker(0, 0, 0)}, {NodePath(1, 2), Speaker(2, 0, 1)}});
   (void)HullOf(two);
   EXPECT_FALSE(two.IsPointInsideConvexHull(Point(1, 0)));
   c = two.GetClosestPointOnConvexHullTo(Point(1, 2), e);
   EXPECT_EQ(c, Point(1, 0));
   EXPECT_FLOAT_EQ(e, 4.0f);

   TesseraWatcher none(1, nullptr);
   EXPECT_EQ(none.GetClosestPointOnConvexHullTo(Point(1, 2), e), Point(0, 0));
   EXPECT_EQ(e, FLT_MAX);
}

class TesseraTriangle : public testing::Test
{
protected:
   TesseraWatcher w{1, nullptr};
   void SetUp() override
   {
      Feed(w, {{NodePath(1, 1), Speaker(0, 0, 0)},
               {NodePath(1, 2), Speaker(10, 0, 1)},
               {NodePath(1, 3), Speaker(0, 10, 2)},
               {NodePath(1, 4), Speaker(0, 0, 0)},
               {NodePath(1, 5), Speaker(1, 0, 0)},
               {NodePath(1, 6), Speaker(0, 1, 0)},
               {NodePath(1, 7), Node({0.0f, std::numeric_limits<float32>::quiet_NaN(), 1, 0})}});
   }
   bool Contains(const CoreTriset& t, Point p, float32* weights = nullptr) const
   {
      return w.TrisetContainsPoint(t, p, weights);
   }
};

TEST_F(TesseraTriangle, WeightsAreBarycentricPerMille)
{
   const CoreTriset t(1, 2, 3);
   float32 wt[3];
   ASSERT_TRUE(Contains(t, Point(0, 0), wt));
   EXPECT_FLOAT_EQ(wt[0], 1000.0f);
   EXPECT_FLOAT_EQ(wt[1], 0.0f);
   EXPECT_FLOAT_EQ(wt[2], 0.0f);

   ASSERT_TRUE(Contains(t, Point(10.0f / 3, 10.0f / 3), wt));
   for (float32 x : wt) EXPECT_NEAR(x, 1000.0f / 3, 0.01f);

   ASSERT_TRUE(Contains(t, Point(5, 0), wt));
   EXPECT_NEAR(wt[0], 500.0f, 0.001f);
   EXPECT_NEAR(wt[1], 500.0f, 0.001f);
   EXPECT_NEAR(wt[2], 0.0f, 0.001f);
   EXPECT_TRUE(Contains(t, Point(5, 0)));
}

TEST_F(TesseraTriangle, APointJustOutsideAnEdgeIsRejectedThoughInsideTheBox)
{
   const CoreTriset t(1, 2, 3);
   EXPECT_FALSE(Contains(t, Point(5, -0.0005f)));
   EXPECT_FALSE(Contains(t, Point(5, -0.002f)));
   EXPECT_FALSE(Contains(t, Point(6, 6)));
   EXPECT_FALSE(Contains(t, Point(std::numeric_limits<float32>::quiet_NaN(), 1)));
}

TEST_F(TesseraTriangle, ATinyWeightMovesToItsNeighbours)
{
   float32 wt[3];
   ASSERT_TRUE(Contains(CoreTriset(4, 5, 6), Point(0.3f, 4e-7f), wt));
   EXPECT_EQ(wt[2], 0.0f);
   EXPECT_NEAR(wt[1], 300.0005f, 1e-4f);
   EXPECT_NEAR(wt[0], 700.0001f, 2e-4f);
}

TEST_F(TesseraTriangle, DegenerateOrIncompleteTrianglesHoldNothing)
{
   TesseraWatcher line(1, nullptr);
   Feed(line, {{NodePath(1, 1), Speaker(0, 0, 0)},
               {NodePath(1, 2), Speaker(1, 1, 0)},
               {NodePath(1, 3), Speaker(2, 2, 0)},
               {NodePath(1, 4), Speaker(0, 5, 0)},
               {NodePath(1, 5), Speaker(0, 9, 0)}});
   EXPECT_FALSE(line.TrisetContainsPoint(CoreTriset(1, 2, 3), Point(1, 1), nullptr));
   EXPECT_FALSE(line.TrisetContainsPoint(CoreTriset(1, 4, 5), Point(0, 5), nullptr));
   EXPECT_FALSE(Contains(CoreTriset(1, 2, 99), Point(1, 1)));
   // A corner at NaN contains nothing rather than giving weights that are not numbers.
   EXPECT_FALSE(Contains(CoreTriset(7, 2, 3), Point(1, 1)));
   EXPECT_FALSE(Contains(CoreTriset(1, 2, 7), Point(1, 0)));
}

TEST(TesseraAreas, PolygonsAndTrisets)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, Square());
   Feed(w, {{SetPath(1, 1), Triset(1, 2, 3)}, {SetPath(1, 2), Triset(1, 3, 4)}, {SetPath(1, 3), Triset(1, 3, 99)}});
   Queue<int32> poly;
   for (int32 id : {1, 2, 3, 4}) ASSERT_TRUE(poly.AddTail(id).IsOK());
   EXPECT_DOUBLE_EQ(w.CalculateAreaOfConvexHull(poly), 100.0);
   EXPECT_DOUBLE_EQ(w.CalculateSumOfTrisetAreas(), 100.0);
   ASSERT_TRUE(poly.AddTail(42).IsOK());
   EXPECT_DOUBLE_EQ(w.CalculateAreaOfConvexHull(poly), 0.0);
   EXPECT_DOUBLE_EQ(w.CalculateAreaOfConvexHull(Queue<int32>()), 0.0);
}

TEST(TesseraWarnings, WordForEachKindOfFault)
{
   struct Case
   {
      const char* title;
      Entries entries;
      uint32 flags;
   };
   const Entries square = Square();
   auto with = [&](Entries more)
   {
      Entries e = square;
      e.insert(e.end(), more.begin(), more.end());
      return e;
   };
   const Case cases[] = {
       {"nothing yet", {}, 0},
       {"tiled square", with({{SetPath(1, 1), Triset(1, 2, 3)}, {SetPath(1, 2), Triset(1, 3, 4)}}), 0},
       {"no trisets", square, 0x04},
       {"overlapping trisets",
        with({{SetPath(1, 1), Triset(1, 2, 3)}, {SetPath(1, 2), Triset(1, 3, 4)}, {SetPath(1, 3), Triset(2, 3, 4)}}),
        0x08},
       {"gap", with({{SetPath(1, 1), Triset(1, 2, 3)}}), 0x10},
       {"shared output", {{NodePath(1, 1), Speaker(0, 0, 3)}, {NodePath(1, 2), Speaker(1, 0, 3)}}, 0x44},
       {"lone speaker without output", {{NodePath(1, 1), Speaker(0, 0, -1)}}, 0x07},
       {"aux speaker", {{NodePath(1, 1), Node({0, 0, 1, 2, TESSERA_NODE_OUTPUT_CATEGORY_AUX})}}, 0x06},
       {"fed speaker without links", with({{NodePath(1, 9), Node({5, 5, 3, 7})}}), 0x24},
       {"fed speaker with a link", with({{NodePath(1, 9), Node({5, 5, 3, 7})}, {LinkPath(1, 9, 1), Link(1, 1)}}), 0x04},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      TesseraWatcher w(1, nullptr);
      Feed(w, c.entries);
      w.EnsureMetaDataUpdated();
      EXPECT_EQ(w.GetTesseraWarningFlags(), c.flags);
      EXPECT_FALSE(w.warningFlagsDirty);
   }
}

TEST(TesseraWarnings, RecomputedOnlyAfterAChange)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, {{NodePath(1, 1), Speaker(0, 0, 3)}});
   EXPECT_EQ(w.GetTesseraWarningFlags(), 0x04u);
   // An object changed in place behind the watcher's back is not seen until something is stored.
   const_cast<CoreTesseraNode*>((*w.nodes.Get(1))())->SetOutputIndex(-1);
   EXPECT_EQ(w.GetTesseraWarningFlags(), 0x04u);
   Feed(w, {{NodePath(1, 2), Speaker(1, 1, 5)}});
   EXPECT_EQ(w.GetTesseraWarningFlags(), 0x06u);
}
