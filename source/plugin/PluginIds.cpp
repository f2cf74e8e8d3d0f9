/*
 * Builds a plug-in identifier by adding two positions in one layout table, the input's and the
 * output's, to a base value chosen by type. The same positions index the cycle counts, so both
 * tables have to stay in step. The reverse lookup rebuilds the identifiers that have equal input
 * and output layouts and compares them, rather than taking the given number apart.
 */
#include "plugin/PluginIds.h"

#include <array>

#include "util/PluginLog.h"

namespace PluginIds
{

namespace
{

constexpr int numLayouts = 19;

/** The layouts by index; the first equal one gives a set its index. */
const std::array<juce::AudioChannelSet, numLayouts>& layouts()
{
   using S = juce::AudioChannelSet;
   // A layout's position here goes into its identifiers and picks its cycle counts, so moving or
   // inserting an entry changes the identifiers of the layouts after it.
   static const std::array<S, numLayouts> table = {
       S::disabled(),
       S::mono(),
       S::stereo(),
       S::createLCR(),
       S::createLCRS(),
       S::quadraphonic(),
       S::create5point0(),
       S::create5point1(),
       S::create6point0(),
       S::create6point1(),
       S::create7point0(),
       S::create7point1(),
       S::create7point0SDDS(),
       S::create7point1SDDS(),
       S::create7point0point2(),
       S::create7point1point2(),
       S::ambisonic(1),
       S::ambisonic(2),
       S::ambisonic(3),
   };
   return table;
}

int layoutIndex(const juce::AudioChannelSet& set)
{
   const auto& table = layouts();
   for (int i = 0; i < numLayouts; ++i)
      if (table[static_cast<size_t>(i)] == set) return i;
   return 0;
}

struct CycleCounts
{
   juce::int32 first, second;
};

// For the TI identifiers of layout i used both ways, i = 1 to 18.
constexpr std::array<CycleCounts, numLayouts> cycleCounts = {{
    {0, 0},    {84, 67},  {121, 69}, {158, 68}, {195, 69}, {195, 71}, {233, 67}, {270, 69}, {270, 67}, {307, 65},
    {307, 66}, {344, 69}, {307, 67}, {344, 69}, {381, 64}, {418, 69}, {195, 73}, {381, 69}, {641, 66},
}};

constexpr juce::int32 base(Type type)
{
   // The 0 after the switch marks an unknown type, which callers test for before adding any
   // offset.
   switch (type)
   {
   case Native:
      return 0x6A636161; // 'jcaa'
   case AudioSuite:
      return 0x6A796161; // 'jyaa'
   case TI:
      return 0x71767261; // 'qvra'
   }
   return 0;
}

} // namespace

juce::int32 getAAXPluginIDForMainBusConfigAux(const juce::AudioChannelSet& mainInput,
                                              const juce::AudioChannelSet& mainOutput, Type type)
{
   const juce::int32 typeBase = base(type);
   if (typeBase == 0) return 0;
   // Stereo in (2) and mono out (1) give the Native identifier 0x6A636161 + 0x0201 = 0x6A636362,
   // 'jccb'. The highest index, 18, carries out of neither low byte, so pairings cannot run into
   // each other or into another type's range.
   return typeBase + ((layoutIndex(mainInput) << 8) | layoutIndex(mainOutput));
}

juce::int32 getIdForSet(const juce::AudioChannelSet& set, Type type)
{
   return getAAXPluginIDForMainBusConfigAux(set, set, type);
}

juce::String fourCharIntToString(int code)
{
   const auto bits = static_cast<juce::uint32>(code);
   juce::String text;
   for (int shift = 24; shift >= 0; shift -= 8) text += juce::String::charToString((bits >> shift) & 0xFF);
   return text;
}

juce::String typeToString(Type type)
{
   switch (type)
   {
   case Native:
      return "Native";
   case AudioSuite:
      return "AudioSuite";
   case TI:
      return "TI";
   }
   return "n/a";
}

std::pair<juce::int32, juce::int32> getCycleCountForPluginId(int pluginId)
{
   for (int i = 1; i < numLayouts; ++i)
   {
      // Multiplying by 0x0101 puts i in both low bytes, as equal layouts do: for mono, 0x71767261
      // + 0x0101 = 0x71767362 yields (84, 67). The loop starts at 1, so the bare base, index 0,
      // ends in the warning.
      if (pluginId == base(TI) + i * 0x0101)
      {
         const CycleCounts& counts = cycleCounts[static_cast<size_t>(i)];
         return {counts.first, counts.second};
      }
   }
   TESSERIX_LOG_WARN("Invalid cycle count numbers returned!");
   return {0, 0};
}

void test()
{
   juce::String tiIds;
   for (const juce::AudioChannelSet& set : layouts())
   {
      (void)getIdForSet(set, Native);
      (void)getIdForSet(set, AudioSuite);
      if (tiIds.isNotEmpty()) tiIds << ", ";
      tiIds << fourCharIntToString(getIdForSet(set, TI));
   }
}

} // namespace PluginIds
