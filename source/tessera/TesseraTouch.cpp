/*
 * Translates between a flat scratch index and a subject with its channel, using one table of
 * half-open ranges both ways. Decoding searches for the range that holds the index and keeps the
 * offset as the channel; encoding takes the subject's row and adds the channel to its start.
 * Rejected input leaves the members at zero.
 */
#include "tessera/TesseraTouch.h"

#include <array>
#include <cstdint>

namespace TesseraTouch
{

namespace
{

struct SubjectInfo
{
   const char* name;
   int rangeBegin;
   int rangeEnd;
};

// Rows stand in the order of Subject's values, because a subject's number is used as its row
// index.
constexpr std::array<SubjectInfo, 6> subjects{{
    {"INVALID", 0, 32},
    {"XY", 32, 64},
    {"CROSSFADE", 64, 96},
    {"SPREAD", 96, 128},
    {"RATE", 128, 160},
    {"MIXLEVEL", 160, 161},
}};

bool isKnown(Subject subject)
{
   const int value = static_cast<int>(subject);
   return value >= 0 && value < static_cast<int>(subjects.size());
}

} // namespace

const char* getSubjectName(Subject subject)
{
   return isKnown(subject) ? subjects[static_cast<std::size_t>(subject)].name : "n/a";
}

ScratchIndex::ScratchIndex(int scratchIndex)
{
   for (std::size_t i = 0; i < subjects.size(); ++i)
   {
      const SubjectInfo& info = subjects[i];
      // 70 lies in 64 to 95, so it gives CROSSFADE, channel 6. 0 to 31 match the INVALID row and
      // still get a channel and a range end of 32.
      if (scratchIndex >= info.rangeBegin && scratchIndex < info.rangeEnd)
      {
         subject = static_cast<int>(i);
         rangeBegin = info.rangeBegin;
         rangeEnd = info.rangeEnd;
         channelIndex = scratchIndex - info.rangeBegin;
         return;
      }
   }
}

ScratchIndex::ScratchIndex(Subject s, int channel)
{
   if (channel < 0 || !isKnown(s)) return;
   const SubjectInfo& info = subjects[static_cast<std::size_t>(s)];
   subject = static_cast<int>(s);
   rangeBegin = info.rangeBegin;
   rangeEnd = info.rangeEnd;
   channelIndex = channel;
}

int ScratchIndex::getScratchIndexForSubjectAndIndex(Subject s, int index)
{
   if (index < 0 || !isKnown(s)) return 0;
   return static_cast<std::int16_t>(subjects[static_cast<std::size_t>(s)].rangeBegin + index);
}

juce::String ScratchIndex::toString() const
{
   return juce::String("ScratchIndex subject=") + getSubjectName(getSubject()) +
          ", channelIndex=" + juce::String(channelIndex) + ", scratchIndex=" + juce::String(getScratchIndex());
}

} // namespace TesseraTouch
