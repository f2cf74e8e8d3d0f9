// The catalogue reads its debug flags when the library loads, so each case runs in a freshly started copy of this
// program whose settings folder holds the case's markers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qorvcommon/db/ModuleTypeInfo.h"
#include "qorvcommon/db/ModuleTypeQueries.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "support/FreshSettingsProcess.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// PL_60 and PL_60R are catalogue rows 9 and 10, and PL_RBKM is row 4; the checks below use both
// the types and the row numbers.
constexpr uint32 PL_30 = 0x00100D0B, PL_60 = 0x0018170B, PL_60R = 0x0018130B, PL_RBKM = 0x0000130B;
constexpr uint32 ZEPHYRINE = 0x0000140B, AES3_TRIO = 0x00050505;

using corvid_test::ChildChecks;
using FlagCase = corvid_test::SettingsFlagCase;
using ModuleTypeLoadFlagsDeathTest = corvid_test::FreshSettingsProcessTest;

} // namespace

// Each case names the marker files to place in the settings folder and the checks to run in the
// new process. A case without markers comes first and fixes the baseline that the others depart
// from.
TEST_F(ModuleTypeLoadFlagsDeathTest, MarkersPresentAtLoadChangeTheCatalogue)
{
   const FlagCase cases[] = {
       {"no markers",
        {},
        [](ChildChecks& k)
        {
           k.Expect(!IsModuleTypePublic(PL_60) && !IsModuleTypePublic(PL_60R), "rows 9 and 10 private");
           k.Expect(GetDefaultModuleType(0) == PL_30, "default PL-30");
           k.Expect(GetNumPhysicalAudioJacksForModuleType(AES3_TRIO, 0, true) == 0, "no analog AES3 jacks");
           k.Expect(GetModuleTypeString(PL_30, false) == "PL-30", "model code shown");
        }},
       {"enable_vep",
        {"enable_vep"},
        [](ChildChecks& k)
        {
           k.Expect(GetModuleTypeLoadFlags().enableVep, "flag read at load");
           k.Expect(IsModuleTypePublic(PL_60) && IsModuleTypePublic(PL_60R), "rows 9 and 10 public");
           // 3 sets bit 0 (public) and bit 1, which accompanies it on these rows, so the marker
           // changes the stored row and not just the answer to the public question.
           k.Expect(GetModuleTypeInfoByIndex(9)->flags == 3 && GetModuleTypeInfoByIndex(10)->flags == 3, "flags 3");
           k.Expect(!IsModuleTypePublic(PL_RBKM), "row 4 still private");
           k.Expect(GetDefaultModuleType(0) == PL_60R && GetDefaultModuleType(1) == PL_60R, "default PL-60R");
           // The changed default reaches system types 0 and 1 but not 4.
           k.Expect(GetDefaultModuleType(4) == PL_30, "system type 4 keeps PL-30");
        }},
       {"enable_core_rbkm",
        {"enable_core_rbkm"},
        [](ChildChecks& k)
        {
           k.Expect(IsModuleTypePublic(PL_RBKM), "row 4 public");
           // Only system type 1 is affected. When enable_vep is present too, as in the next case,
           // PL_60R takes this place.
           k.Expect(GetDefaultModuleType(1) == PL_RBKM, "system type 1 gets the RBKM module");
           k.Expect(GetDefaultModuleType(2) == PL_30, "other system types keep PL-30");
        }},
       {"enable_vep and enable_core_rbkm",
        {"enable_vep", "enable_core_rbkm"},
        [](ChildChecks& k) { k.Expect(GetDefaultModuleType(1) == PL_60R, "the VEP default wins"); }},
       {"pretend_kelm_has_analog_jacks",
        {"pretend_kelm_has_analog_jacks"},
        [](ChildChecks& k)
        {
           // All 12 physical input jacks of the AES3 card now count as analog. CobraNet, which
           // also has 12 and none analog, must stay at 0.
           k.Expect(GetNumPhysicalAudioJacksForModuleType(AES3_TRIO, 0, true) == 12, "AES3 analog jacks");
           k.Expect(GetNumPhysicalAudioJacksForModuleType(0x00040404, 0, true) == 0, "CobraNet unchanged");
        }},
       {"show_private_module_types",
        {"show_private_module_types"},
        [](ChildChecks& k)
        {
           k.Expect(IsModuleTypePublic(ZEPHYRINE), "private row shown");
           // Covers even type 0 and a type without a catalogue row, both of which are private
           // otherwise.
           k.Expect(IsModuleTypePublic(0) && IsModuleTypePublic(0x0000150C), "every type public");
           // The marker overrides the query and leaves the stored flags alone, so code that reads
           // the flags directly still sees a private row.
           k.Expect(GetModuleTypeInfoByIndex(3)->flags == 0, "the row itself unchanged");
        }},
       {"model codes switched off",
        {GetConditionalFeatureMarkerName(0, 9712, true).Cstr()},
        [](ChildChecks& k)
        {
           // Only printing changes, and only where a model code would appear: PL-30 turns into its
           // short name PN30. Abbreviations, the numeric form and the reading of model codes stay
           // as they were.
           k.Expect(GetModuleTypeString(PL_30, false) == "PN30", "short name shown");
           k.Expect(GetModuleTypeString(PL_30, true) == "30", "abbreviation unchanged");
           k.Expect(GetModuleTypeString(0x0000150C, false) == "MISC-12-21-0-0", "numeric form unchanged");
           k.Expect(GetModuleTypeFromString("PL-60") == PL_60, "model codes still read");
        }},
   };
   // The flags are fixed once per process, so cases can't share one.
   for (const FlagCase& c : cases) RunInFreshProcess(c);
}

// A marker made after the library loaded changes nothing in this process.
TEST_F(ModuleTypeLoadFlagsDeathTest, MarkersMadeLaterAreIgnored)
{
   // Compared with later instead of assuming false, because this process may itself have started
   // with markers in its settings folder.
   const bool before = IsModuleTypePublic(PL_60);
   TempFolder home;
   // Has to come before the settings path is requested, so that the folder is found under the
   // temporary home.
   setenv("HOME", home.Path().c_str(), 1);
   const std::string folder = GetSettingsFolderPath().Cstr();
   ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
   TempFolder::WriteFile(folder + "enable_vep", "");
   TempFolder::WriteFile(folder + "show_private_module_types", "");
   // Proves that the marker is visible now. Without this, an unchanged answer could simply mean
   // that the file was put in the wrong place.
   ASSERT_TRUE(IsDebugFlagEnabled("enable_vep"));
   EXPECT_EQ(IsModuleTypePublic(PL_60), before);
   // The expected default follows the flags stored at load, whatever they were, and not the
   // markers just written.
   EXPECT_EQ(GetDefaultModuleType(0), GetModuleTypeLoadFlags().enableVep ? PL_60R : PL_30);
}
