// The debug flags "enable_dbap" (read when the program loads) and "bary_power" (read at the first weighted
// containment test): each case runs in a freshly started copy of this program whose settings folder holds the
// case's markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TesseraTestMaps.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "support/FreshSettingsProcess.h"

using namespace corvid;
using namespace qorvcommon;
using namespace tessera_test;

namespace
{

using corvid_test::ChildChecks;
using FlagCase = corvid_test::SettingsFlagCase;
using TesseraLoadFlagsDeathTest = corvid_test::FreshSettingsProcessTest;

float32 Gain(const TesseraWatcher& w, Point p, float32 spread, int16 output)
{
   int32 hint = -1;
   return w.GetMatrixLinearValueForPosition(p, spread, static_cast<int16>(TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT), 1,
                                            output, hint);
}

/** Two speakers at (0, 0) and (2, 0), no trisets. */
void CheckTwoSpeakers(ChildChecks& k, bool dbap)
{
   k.Expect(_enableDBAP == dbap, "flag read at load");
   TesseraWatcher w(1, nullptr);
   Feed(w, {{NodePath(1, 1), Speaker(0, 0, 0)}, {NodePath(1, 2), Speaker(2, 0, 1)}});
   w.EnsureMetaDataUpdated();
   k.Expect(w.hullDirty != dbap, "hull kept current only with DBAP");
   const float32 on = dbap ? 1.0f : 0.0f;
   k.Near(Gain(w, Point(1, 0), 1.0f, 0), on * 0.707107f, 1e-5f, "on the hull, output 0");
   k.Near(Gain(w, Point(1, 0), 1.0f, 1), on * 0.707107f, 1e-5f, "on the hull, output 1");
   k.Near(Gain(w, Point(1, 2), 1.0f, 0), on * 0.594604f, 1e-5f, "two units off the hull");
   k.Near(Gain(w, Point(1, 2), 1.0f, 1), on * 0.594604f, 1e-5f, "two units off the hull, output 1");
   k.Near(Gain(w, Point(1, 2), 0.0f, 1), 0.0f, 0.0f, "no spread");
}

/** The weights of (5, 3) in the triangle (0, 0), (10, 0), (0, 10): 200, 500, 300 before the exponent. */
void CheckWeights(ChildChecks& k, float32 a, float32 b, float32 c)
{
   TesseraWatcher w(1, nullptr);
   Feed(w,
        {{NodePath(1, 1), Speaker(0, 0, 0)}, {NodePath(1, 2), Speaker(10, 0, 1)}, {NodePath(1, 3), Speaker(0, 10, 2)}});
   float32 wt[3] = {0, 0, 0};
   k.Expect(w.TrisetContainsPoint(CoreTriset(1, 2, 3), Point(5, 3), wt), "contained");
   k.Near(wt[0], a, 0.01f, "weight A");
   k.Near(wt[1], b, 0.01f, "weight B");
   k.Near(wt[2], c, 0.01f, "weight C");
}

} // namespace

TEST_F(TesseraLoadFlagsDeathTest, EnableDBAPPansTheSpreadByDistance)
{
   const FlagCase cases[] = {
       {"no marker", {}, [](ChildChecks& k) { CheckTwoSpeakers(k, false); }},
       {"enable_dbap", {{"enable_dbap", ""}}, [](ChildChecks& k) { CheckTwoSpeakers(k, true); }},
   };
   for (const FlagCase& c : cases) RunInFreshProcess(c);
}

TEST_F(TesseraLoadFlagsDeathTest, BaryPowerRaisesTheWeights)
{
   const float32 third = 1000.0f / 3;
   // Squared: 0.04, 0.25, 0.09 of 0.38.
   const float32 a2 = 40.0f / 0.38f, b2 = 250.0f / 0.38f, c2 = 90.0f / 0.38f;
   const FlagCase cases[] = {
       {"no marker", {}, [](ChildChecks& k) { CheckWeights(k, 200, 500, 300); }},
       {"2", {{"bary_power", "2\n"}}, [=](ChildChecks& k) { CheckWeights(k, a2, b2, c2); }},
       {"empty file", {{"bary_power", ""}}, [=](ChildChecks& k) { CheckWeights(k, third, third, third); }},
       {"folder", {{"bary_power", "", true}}, [=](ChildChecks& k) { CheckWeights(k, third, third, third); }},
       {"negative", {{"bary_power", "-3"}}, [=](ChildChecks& k) { CheckWeights(k, third, third, third); }},
       {"text", {{"bary_power", "square"}}, [=](ChildChecks& k) { CheckWeights(k, third, third, third); }},
       // So large that every raised weight underflows: the largest weight takes everything.
       {"1000", {{"bary_power", "1000"}}, [](ChildChecks& k) { CheckWeights(k, 0, 1000, 0); }},
   };
   for (const FlagCase& c : cases) RunInFreshProcess(c);
}

TEST_F(TesseraLoadFlagsDeathTest, AFractionalPowerOfAWeightJustBelowZeroIsNoNumber)
{
   // With the exponent 0.5, a point a hair outside edge A-B (weight of C slightly negative, within the
   // tolerance) still gets finite weights that sum to 1000.
   RunInFreshProcess({"0.5",
                      {{"bary_power", "0.5"}},
                      [](ChildChecks& k)
                      {
                         TesseraWatcher w(1, nullptr);
                         Feed(w, {{NodePath(1, 1), Speaker(0, 0, 0)},
                                  {NodePath(1, 2), Speaker(1, 0, 1)},
                                  {NodePath(1, 3), Speaker(0, 1, 2)}});
                         float32 wt[3] = {0, 0, 0};
                         const bool in = w.TrisetContainsPoint(CoreTriset(1, 2, 3), Point(0.5f, -2e-7f), wt);
                         k.Expect(in, "contained within the tolerance");
                         k.Expect(std::isfinite(wt[0]) && std::isfinite(wt[1]) && std::isfinite(wt[2]),
                                  "finite weights");
                         k.Near(wt[0] + wt[1] + wt[2], 1000.0f, 0.01f, "sum");
                         k.Near(wt[2], 0.0f, 0.0f, "the negative weight counts as 0");
                      }});
}
