/*
 * Pins the plug-in identifiers to literal numbers. An identifier is the base of its type plus the
 * input layout's table position in the second-lowest byte and the output layout's in the lowest.
 * The later tests build on that sum: the same layout on both sides adds a multiple of 0x0101,
 * cycle counts are looked up by the finished identifier, and the text functions make it and its
 * type readable. A log capture shows which lookups warn.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/PluginIds.h"
#include "source/support/SpdlogCapture.h"

using juce::AudioChannelSet;
using PluginIds::Type;

// Mono is position 1 and stereo 2, so mono to stereo with the TI base is 0x71767261 + 0x0102 =
// 0x71767363.
TEST(PluginIdsTest, IdentifierIsTheTypeBasePlusBothLayoutIndices)
{
   struct Case
   {
      const char* name;
      AudioChannelSet in, out;
      Type type;
      juce::int32 expected;
   };
   // Positions are hexadecimal: third-order ambisonic is the 18th layout, 0x12, and 7.0 SDDS the
   // 12th, 0x0C. A disabled input adds 0. The 7.1.4 row expects the bare base, with no position
   // added. An unknown type gives 0 for the whole identifier, even though stereo has a position.
   const std::vector<Case> cases = {
       {"stereo native", AudioChannelSet::stereo(), AudioChannelSet::stereo(), PluginIds::Native, 0x6A636161 + 0x0202},
       {"mono to stereo TI", AudioChannelSet::mono(), AudioChannelSet::stereo(), PluginIds::TI, 0x71767261 + 0x0102},
       {"disabled to stereo", AudioChannelSet::disabled(), AudioChannelSet::stereo(), PluginIds::Native,
        0x6A636161 + 0x0002},
       {"5.1 audiosuite", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), PluginIds::AudioSuite,
        0x6A796161 + 0x0707},
       {"ambisonic 3 to 7.0 SDDS", AudioChannelSet::ambisonic(3), AudioChannelSet::create7point0SDDS(),
        PluginIds::Native, 0x6A636161 + 0x120C},
       {"7.1.4 is not in the table", AudioChannelSet::create7point1point4(), AudioChannelSet::create7point1point4(),
        PluginIds::Native, 0x6A636161},
       {"unknown type", AudioChannelSet::stereo(), AudioChannelSet::stereo(), static_cast<Type>(3), 0},
   };
   for (const Case& c : cases)
      EXPECT_EQ(PluginIds::getAAXPluginIDForMainBusConfigAux(c.in, c.out, c.type), c.expected) << c.name;
}

TEST(PluginIdsTest, EveryLayoutOfTheTableHasItsOwnIdentifier)
{
   // The order is that of the positions, starting at 1, so moving or inserting an entry changes
   // the number expected for those after it.
   const std::vector<AudioChannelSet> sets = {AudioChannelSet::mono(),
                                              AudioChannelSet::stereo(),
                                              AudioChannelSet::createLCR(),
                                              AudioChannelSet::createLCRS(),
                                              AudioChannelSet::quadraphonic(),
                                              AudioChannelSet::create5point0(),
                                              AudioChannelSet::create5point1(),
                                              AudioChannelSet::create6point0(),
                                              AudioChannelSet::create6point1(),
                                              AudioChannelSet::create7point0(),
                                              AudioChannelSet::create7point1(),
                                              AudioChannelSet::create7point0SDDS(),
                                              AudioChannelSet::create7point1SDDS(),
                                              AudioChannelSet::create7point0point2(),
                                              AudioChannelSet::create7point1point2(),
                                              AudioChannelSet::ambisonic(1),
                                              AudioChannelSet::ambisonic(2),
                                              AudioChannelSet::ambisonic(3)};
   std::set<juce::int32> ids;
   for (size_t i = 0; i < sets.size(); ++i)
   {
      const juce::int32 id = PluginIds::getIdForSet(sets[i], PluginIds::TI);
      // Mono gives 0x71767261 + 0x0101 = 0x71767362, and the last layout adds 18 * 0x0101 =
      // 0x1212, which makes 0x71768473.
      EXPECT_EQ(id, 0x71767261 + static_cast<juce::int32>(i + 1) * 0x0101) << sets[i].getDescription();
      ids.insert(id);
   }
   // A set drops duplicates, so the sizes agree only if no two layouts share an identifier.
   EXPECT_EQ(ids.size(), sets.size());
}

TEST(PluginIdsTest, CycleCountsExistOnlyForTIIdentifiersWithEqualLayouts)
{
   // Attached before the first lookup, so the two counts below cover all the lookups of this test.
   SpdlogCapture log;
   using Pair = std::pair<juce::int32, juce::int32>;
   EXPECT_EQ(PluginIds::getCycleCountForPluginId(PluginIds::getIdForSet(AudioChannelSet::mono(), PluginIds::TI)),
             Pair(84, 67));
   EXPECT_EQ(PluginIds::getCycleCountForPluginId(PluginIds::getIdForSet(AudioChannelSet::stereo(), PluginIds::TI)),
             Pair(121, 69));
   EXPECT_EQ(
       PluginIds::getCycleCountForPluginId(PluginIds::getIdForSet(AudioChannelSet::create7point1(), PluginIds::TI)),
       Pair(344, 69));
   EXPECT_EQ(PluginIds::getCycleCountForPluginId(PluginIds::getIdForSet(AudioChannelSet::ambisonic(3), PluginIds::TI)),
             Pair(641, 66));
   // Has to stay ahead of the failing lookups, whose warnings go into the same capture.
   EXPECT_EQ(log.count(PluginLog::Level::warn, ""), 0);

   // Three ways to have no cycle count: the right type with unequal layouts, equal layouts with
   // another type, and the right type with no layout.
   const juce::int32 stereoToMono =
       PluginIds::getAAXPluginIDForMainBusConfigAux(AudioChannelSet::stereo(), AudioChannelSet::mono(), PluginIds::TI);
   const juce::int32 nativeStereo = PluginIds::getIdForSet(AudioChannelSet::stereo(), PluginIds::Native);
   const juce::int32 tiDisabled = PluginIds::getIdForSet(AudioChannelSet::disabled(), PluginIds::TI);
   for (juce::int32 id : {stereoToMono, nativeStereo, tiDisabled})
      EXPECT_EQ(PluginIds::getCycleCountForPluginId(id), Pair(0, 0)) << std::hex << id;
   // One warning for each of the three failed lookups; the pair of zeros alone would not tell a
   // caller's log that something was missing.
   EXPECT_EQ(log.count(PluginLog::Level::warn, "Invalid cycle count numbers returned!"), 3);
}

TEST(PluginIdsTest, Texts)
{
   // The characters come out from the highest byte to the lowest: 0x6A is j, 0x63 is c and 0x61 is
   // a.
   EXPECT_EQ(PluginIds::fourCharIntToString(0x6A636161), "jcaa");
   // The stereo sum 0x71767261 + 0x0202 is 0x71767463, so the added positions turn the last two
   // letters, r and a, into t and c.
   EXPECT_EQ(PluginIds::fourCharIntToString(PluginIds::getIdForSet(AudioChannelSet::stereo(), PluginIds::TI)), "qvtc");
   EXPECT_EQ(PluginIds::typeToString(PluginIds::Native), "Native");
   EXPECT_EQ(PluginIds::typeToString(PluginIds::AudioSuite), "AudioSuite");
   EXPECT_EQ(PluginIds::typeToString(PluginIds::TI), "TI");
   // The casts make values with no named type, one above the named ones and one below zero; both
   // get the fallback text.
   EXPECT_EQ(PluginIds::typeToString(static_cast<Type>(3)), "n/a");
   EXPECT_EQ(PluginIds::typeToString(static_cast<Type>(-1)), "n/a");

   // Created after the text checks, so only what test() logs can fail the last expectation.
   SpdlogCapture log;
   PluginIds::test();
   EXPECT_TRUE(log.lines().empty());
}
