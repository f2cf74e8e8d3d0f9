// The Tessera watcher's triangle-set lookups and matrix-row gains (equal-share spread).
#include <gtest/gtest.h>

#include <cmath>

#include "TesseraTestMaps.h"

using namespace corvid;
using namespace qorvcommon;
using namespace tessera_test;

namespace
{

constexpr uint16 OUT = TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT;
constexpr uint16 AUX = TESSERA_NODE_OUTPUT_CATEGORY_AUX;

/** Triangle A (0,0), B (10,0), C (0,10): nodes 1, 2, 3 on outputs 1, 2, 3 unless a case says otherwise. */
class TesseraGains : public testing::Test
{
protected:
   TesseraWatcher w{1, nullptr};

   void Map(NodePlace a, NodePlace b, NodePlace c, const Entries& more = {})
   {
      Feed(w, {{NodePath(1, 1), Node(a)},
               {NodePath(1, 2), Node(b)},
               {NodePath(1, 3), Node(c)},
               {SetPath(1, 1), Triset(1, 2, 3, "front")}});
      Feed(w, more);
   }
   void Speakers(const Entries& more = {}) { Map({0, 0, 1, 1}, {10, 0, 1, 2}, {0, 10, 1, 3}, more); }

   float32 Gain(Point p, float32 spread, int16 output, uint16 category = OUT, int16 row = 1)
   {
      int32 hint = -1;
      return w.GetMatrixLinearValueForPosition(p, spread, static_cast<int16>(category), row, output, hint);
   }
};

} // namespace

TEST_F(TesseraGains, AVertexTakesEverythingAndTheCentroidSharesEqually)
{
   Speakers();
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 1), 1.0f);
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 2), 0.0f);
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 3), 0.0f);
   for (int16 o = 1; o <= 3; o++) EXPECT_NEAR(Gain(Point(10.0f / 3, 10.0f / 3), 0, o), 0.57735f, 1e-5f);
}

TEST_F(TesseraGains, SpreadSharesWithEverySpeaker)
{
   Speakers({{NodePath(1, 4), Speaker(10, 10, 4)}});
   for (int16 o = 1; o <= 4; o++) EXPECT_NEAR(Gain(Point(2, 3), 1.0f, o), 0.5f, 1e-6f);
   EXPECT_NEAR(Gain(Point(0, 0), 0.5f, 1), 0.79057f, 1e-5f);
   EXPECT_NEAR(Gain(Point(0, 0), 0.5f, 4), std::sqrt(0.125f), 1e-6f);
   // Beyond 1 the triangle part turns negative; a negative power gives gain 0.
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 1.5f, 1), 0.0f);
   EXPECT_NEAR(Gain(Point(0, 0), 1.5f, 4), std::sqrt(0.375f), 1e-6f);
}

TEST_F(TesseraGains, OutsideEveryTrisetIsSilentEvenWithSpread)
{
   Speakers();
   int32 hint = 1;
   EXPECT_EQ(w.GetMatrixLinearValueForPosition(Point(8, 8), 1.0f, OUT, 1, 1, hint), 0.0f);
   EXPECT_EQ(hint, -1);
   hint = 1;
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(8, 8), 2, hint), "none");
   EXPECT_EQ(hint, -1);
}

TEST_F(TesseraGains, AttenuationScalesPowerAndSharedOutputsAdd)
{
   Map({0, 0, 1, 1, OUT, -3.0f}, {10, 0, 1, 2, OUT, -90.0f}, {0, 10, 1, 2});
   EXPECT_NEAR(Gain(Point(0, 0), 0, 1), std::sqrt(0.501187f), 1e-5f);
   EXPECT_FLOAT_EQ(Gain(Point(10, 0), 0, 2), 0.0f);
   // B is silenced; C alone on output 2, then both halves of B-C on it.
   EXPECT_NEAR(Gain(Point(5, 5), 0, 2), std::sqrt(0.5f), 1e-5f);
   w.AutomationEntryUpdated(NodePath(1, 2).c_str(), Node({10, 0, 1, 2}));
   w.EnsureMetaDataUpdated();
   EXPECT_NEAR(Gain(Point(5, 5), 0, 2), 1.0f, 1e-5f);
}

TEST_F(TesseraGains, VirtualVertexPassesItsShareAlongItsLinks)
{
   Map({0, 0, 1, 1}, {10, 0, 1, 2}, {0, 10, 2, -1},
       {{NodePath(1, 5), Speaker(20, 20, 5)},
        {NodePath(1, 6), Speaker(30, 20, 6)},
        {LinkPath(1, 3, 1), Link(5, 1)},
        {LinkPath(1, 3, 2), Link(6, 3)}});
   EXPECT_NEAR(Gain(Point(0, 10), 0, 5), 0.5f, 1e-6f);
   EXPECT_NEAR(Gain(Point(0, 10), 0, 6), std::sqrt(0.75f), 1e-6f);

   // A link to a node that is no speaker passes nothing, though its weight still divides.
   w.AutomationEntryUpdated(NodePath(1, 6).c_str(), Node({30, 20, 4, 6}));
   w.EnsureMetaDataUpdated();
   EXPECT_NEAR(Gain(Point(0, 10), 0, 5), 0.5f, 1e-6f);
   EXPECT_FLOAT_EQ(Gain(Point(0, 10), 0, 6), 0.0f);
}

TEST_F(TesseraGains, SilentVertexLosesItsWeightAndShrinksTheOthers)
{
   Map({0, 0, 1, 1}, {10, 0, 1, 2}, {0, 10, 4, 3});
   // Weights 300, 300, 400: f = 0.6, so 180 per mille each.
   EXPECT_NEAR(Gain(Point(3, 4), 0, 1), std::sqrt(0.18f), 1e-5f);
   EXPECT_NEAR(Gain(Point(3, 4), 0, 2), std::sqrt(0.18f), 1e-5f);
   EXPECT_FLOAT_EQ(Gain(Point(3, 4), 0, 3), 0.0f);
}

TEST_F(TesseraGains, FedSpeakerTakesItsTargetsShares)
{
   Speakers({{NodePath(1, 7), Node({50, 50, 3, 7})}, {LinkPath(1, 7, 1), Link(1, 0.5f)}});
   // A holds 400 per mille at (6, 0).
   EXPECT_NEAR(Gain(Point(6, 0), 0, 7), std::sqrt(0.2f), 1e-5f);
   EXPECT_NEAR(Gain(Point(6, 0), 0, 1), std::sqrt(0.4f), 1e-5f);
}

TEST_F(TesseraGains, AuxSpeakersAreReadWithTheAuxCategoryOnly)
{
   Map({0, 0, 1, 2, AUX}, {10, 0, 1, 2}, {0, 10, 1, 3});
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 2, AUX), 1.0f);
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 2, OUT), 0.0f);
}

TEST_F(TesseraGains, ARowIsCachedUntilTheMapChanges)
{
   Speakers();
   const float32 before = Gain(Point(0, 0), 0, 1);
   ASSERT_FLOAT_EQ(before, 1.0f);
   const LookupResult* row = w.lookupCache.Get(1);
   ASSERT_NE(row, nullptr);

   // Stored, but not yet applied: the same lookup is served from the cache, other outputs of the row too.
   w.AutomationEntryUpdated(NodePath(1, 1).c_str(), Node({0, 0, 1, 1, OUT, -100.0f}));
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 1), before);
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 2), 0.0f);
   EXPECT_EQ(w.lookupCache.Get(1), row);

   // Once the change is applied (as a batch end of a downloaded map does), the row is computed anew.
   w.EnsureMetaDataUpdated();
   EXPECT_TRUE(w.lookupCache.IsEmpty());
   EXPECT_FLOAT_EQ(Gain(Point(0, 0), 0, 1), 0.0f);

   // Another row key keeps its own entry.
   EXPECT_FLOAT_EQ(Gain(Point(10, 0), 0, 2, OUT, 2), 1.0f);
   EXPECT_EQ(w.lookupCache.GetNumItems(), 2u);
}

TEST_F(TesseraGains, TrisetNamesAndHints)
{
   Speakers({{NodePath(1, 4), Speaker(10, 10, 4)}, {SetPath(1, 2), Triset(2, 4, 3)}, {SetPath(1, 3), Triset(1, 2, 4)}});
   int32 hint = -1;
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(1, 1), 1, hint), "front");
   EXPECT_EQ(hint, 1);
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(9, 9), 2, hint), "default");
   EXPECT_EQ(hint, 2);

   // (6, 2) lies in trisets 1 and 3: the hint picks 3, the table order picks 1.
   hint = 3;
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(6, 2), 3, hint), "default");
   EXPECT_EQ(hint, 3);
   hint = -1;
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(6, 2), 4, hint), "front");
   EXPECT_EQ(hint, 1);

   const TrisetNameLookupResult* r = w.GetTrisetNameLookupResult(Point(20, 20), 5, -1);
   ASSERT_NE(r, nullptr);
   EXPECT_EQ(r->trisetID, -1);
   EXPECT_EQ(r->trisetName, "none");
   EXPECT_EQ(r->weights[0], -1.0f);
}

TEST(TesseraLookupResult, CopiesMovesAndCooks)
{
   const float32 wts[3] = {100, 200, 700};
   LookupResult a(Point(1, 2), 0.5f, wts, 7);
   ASSERT_TRUE(a.outputGains.Put(3, 0.25f).IsOK());
   ASSERT_TRUE(a.auxGains.Put(1, -2.0f).IsOK());
   LookupResult b;
   EXPECT_EQ(b.trisetID, -1);
   EXPECT_EQ(b.weights[2], -1.0f);
   b = a;
   EXPECT_EQ(b.outputGains.GetWithDefault(3), 0.25f);
   LookupResult c;
   c = std::move(b);
   EXPECT_EQ(c.trisetID, 7);
   EXPECT_EQ(c.weights[1], 200.0f);
   EXPECT_EQ(c.outputGains.GetWithDefault(3), 0.25f);
   LookupResult::CookValuesAux(c.outputGains);
   LookupResult::CookValuesAux(c.auxGains);
   EXPECT_FLOAT_EQ(c.outputGains.GetWithDefault(3), 0.5f);
   EXPECT_EQ(c.auxGains.GetWithDefault(1), 0.0f);
   c.ClearResults();
   EXPECT_TRUE(c.outputGains.IsEmpty() && c.auxGains.IsEmpty());
}
