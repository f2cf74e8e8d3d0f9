/*
 * Checks how a feature switch settles on its state: a default, a release threshold and a marker in
 * the settings folder are combined when the switch is built. The tests place markers in the
 * fixture's folder, build the switch with stdout captured, then compare its state and the note it
 * printed. A marker therefore has to exist before the switch is constructed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempHome.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreFeatureFlags.h"
#include "qorvcommon/settings/ReleaseVersion.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
// The local release stays below this value, so a switch built with it keeps its default unless a
// marker exists.
constexpr uint64 NEVER_REACHED = 0xFFFFFFFFFFFFFFFFULL;

// Built while this program's static objects are built: no marker can exist in the real home folder for it.
const ConditionalFeature _featureAtLoad(0, 99999001, true, NEVER_REACHED);
} // namespace

class ConditionalFeatureTest : public TempHomeTest
{
protected:
   // Folder and name are joined without a separator, so the folder path has to end in one. The
   // temporary stream closes at the end of the statement, which puts the marker on disk before the
   // call returns.
   void CreateMarker(const std::string& name) { std::ofstream(SettingsFolder() + name) << ""; }
};

TEST_F(ConditionalFeatureTest, BuiltDuringStaticInitialisation)
{
   EXPECT_TRUE(_featureAtLoad.IsEnabled());
}

TEST_F(ConditionalFeatureTest, MarkerNamesFollowTheDefaultState)
{
   // The prefix names the change away from the default: a switch that is off gets an enable
   // marker, one that is on a disable marker.
   EXPECT_STREQ(GetConditionalFeatureMarkerName(0, 10390, false).Cstr(), "enable_fogbugz_10390");
   EXPECT_STREQ(GetConditionalFeatureMarkerName(0, 17405, true).Cstr(), "disable_fogbugz_17405");
   EXPECT_STREQ(GetConditionalFeatureMarkerName(0, 4294967295u, true).Cstr(), "disable_fogbugz_4294967295");
   // The namespace count is itself one past the last valid index, and an index out of range yields
   // an empty name.
   EXPECT_TRUE(GetConditionalFeatureMarkerName(NUM_CONDITIONAL_FEATURE_NAMESPACES, 1, true).IsEmpty());
}

TEST_F(ConditionalFeatureTest, DefaultThresholdAndMarkerDecideTheState)
{
   const uint64 local = GetLocalCoreReleaseVersion();
   struct Case
   {
      const char* what;
      uint32 number;
      bool defaultState;
      uint64 threshold;
      const char* marker; // null: none
      bool expected;
      const char* expectedNote;
   };
   // Row 506 shows the order: the default is off, the reached threshold turns it on, and the
   // marker turns it off again. The marker is still called enable_ because its name follows the
   // default, while the note reports the result. Distinct numbers keep a marker left by one row
   // from affecting the next.
   const Case cases[] = {
       {"default off, no marker", 501, false, NEVER_REACHED, nullptr, false, ""},
       {"default off, enable marker", 502, false, NEVER_REACHED, "enable_fogbugz_502", true,
        "Note:  Enabling fogbugz #502\n"},
       {"default on, disable marker", 17405, true, NEVER_REACHED, "disable_fogbugz_17405", false,
        "Note:  Disabling fogbugz #17405\n"},
       {"default on, marker of the other kind", 504, true, NEVER_REACHED, "enable_fogbugz_504", true, ""},
       {"threshold reached", 505, false, local, nullptr, true, ""},
       {"threshold reached, marker turns it back", 506, false, local, "enable_fogbugz_506", false,
        "Note:  Disabling fogbugz #506\n"},
       {"threshold just above the local release", 507, false, local + 1, nullptr, false, ""},
   };
   for (const Case& c : cases)
   {
      if (c.marker) CreateMarker(c.marker);
      testing::internal::CaptureStdout();
      const ConditionalFeature feature(0, c.number, c.defaultState, c.threshold);
      const std::string note = testing::internal::GetCapturedStdout();
      EXPECT_EQ(feature.IsEnabled(), c.expected) << c.what;
      EXPECT_EQ(note, c.expectedNote) << c.what;
   }
}

TEST_F(ConditionalFeatureTest, FolderMarkerCountsAsWell)
{
   // The check is for existence, so a directory of the right name works like an empty file.
   ASSERT_EQ(mkdir((SettingsFolder() + "enable_fogbugz_10390").c_str(), 0777), 0);
   testing::internal::CaptureStdout();
   const ConditionalFeature feature(0, 10390, false, NEVER_REACHED);
   EXPECT_EQ(testing::internal::GetCapturedStdout(), "Note:  Enabling fogbugz #10390\n");
   EXPECT_TRUE(feature.IsEnabled());
}

TEST_F(ConditionalFeatureTest, FeaturesOfDiscoveryConnectionAndMetering)
{
   struct Case
   {
      ConditionalFeatureInfo info;
      const char* marker;
   };
   const Case cases[] = {
       {FEATURE_INFO_10390, "enable_fogbugz_10390"},
       {FEATURE_INFO_17405, "disable_fogbugz_17405"},
       {FEATURE_INFO_10853, "disable_fogbugz_10853"},
       {FEATURE_INFO_10389, "disable_fogbugz_10389"},
   };
   for (const Case& c : cases)
   {
      EXPECT_STREQ(c.info.GetMarkerName().Cstr(), c.marker);
      testing::internal::CaptureStdout();
      // MakeFeature() builds a new switch and looks for the marker again, so the same info gives
      // the default here and the opposite once the marker exists.
      EXPECT_EQ(c.info.MakeFeature().IsEnabled(), c.info.defaultState) << c.marker;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.marker;

      CreateMarker(c.marker);
      testing::internal::CaptureStdout();
      EXPECT_EQ(c.info.MakeFeature().IsEnabled(), !c.info.defaultState) << c.marker;
      const std::string note = testing::internal::GetCapturedStdout();
      EXPECT_EQ(note, std::string("Note:  ") + (c.info.defaultState ? "Disabling" : "Enabling") + " fogbugz #" +
                          std::to_string(c.info.featureNumber) + "\n");
   }
}
