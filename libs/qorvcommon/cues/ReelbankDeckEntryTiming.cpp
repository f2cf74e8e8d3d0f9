// Where a deck entry lies in time: its length with the loop repeated, and whether two entries sound together.
// Sums that reach past int64 (large or endless loop counts) saturate at INT64_MAX, which stands for no end.
#include <algorithm>
#include <bitset>

#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/cues/SaturatingTime.h"

using namespace corvid;

namespace qorvcommon
{

int64 ReelbankDeckEntry::CalculateLoopedTrackDuration(int64 pre, int64 crossfade, int64 loopCount, int64 loopLength,
                                                      int64 post)
{
   if (loopCount < 0) return (loopLength <= 0) ? SaturatingAdd(pre, post) : INT64_MAX;
   if (loopCount == 1) return SaturatingAdd(SaturatingAdd(pre, post), loopLength);
   if (loopCount == 0)
   {
      // The loop region is left out and the outer parts are spliced together.
      const int64 c = (loopLength > 0) ? std::min({pre / 2, post / 2, crossfade}) : 0;
      const int64 r = SaturatingSubtract(SaturatingAdd(pre, post), c);
      return (r < 0) ? 0 : r;
   }

   // Every pass after the first is shortened by the crossfade at its splice.
   const int64 c = std::min(loopLength / 2, crossfade);
   const int64 passes = SaturatingMultiply(loopCount, SaturatingSubtract(loopLength, c));
   return SaturatingAdd(SaturatingAdd(SaturatingAdd(pre, post), c), passes);
}

int64 ReelbankDeckEntry::GetLoopingPlayLengthNanoseconds(int64 playLength) const
{
   if ((playLength < 0) || (playLength == INT64_MAX) || (_loopCount == 1)) return playLength;
   const int64 pre = (_loopStart < 0) ? 0 : std::min(_loopStart, playLength);
   const int64 post = (_loopEnd < 0) ? 0 : std::clamp<int64>(SaturatingSubtract(playLength, _loopEnd), 0, playLength);
   const int64 loopLength = playLength - pre - post; // pre and post each lie within 0 .. playLength
   return CalculateLoopedTrackDuration(pre, _crossfade, _loopCount, loopLength, post);
}

bool ReelbankDeckEntry::OverlapsWithAux(int64 ownLength, const ReelbankDeckEntry& other, int64 otherLength) const
{
   const bool thisFirst = (_playAtTime <= other._playAtTime);
   const int64 sa = thisFirst ? _playAtTime : other._playAtTime;
   const int64 sb = thisFirst ? other._playAtTime : _playAtTime;
   const int64 la = thisFirst ? ownLength : otherLength;
   const int64 lb = thisFirst ? otherLength : ownLength;

   if (la == INT64_MAX) return true;
   const int64 endA = SaturatingAdd(sa, la);
   if (lb == INT64_MAX) return endA > sb;
   if (sb < endA) return true;
   const int64 endB = SaturatingAdd(sb, lb);
   return (endB > sa) && ((endB <= endA) || (sa >= sb));
}

bool ReelbankDeckEntry::OverlapsWith(int64 ownLength, const ReelbankDeckEntry& other, int64 otherLength) const
{
   if ((&other == this) || (!_enabled) || (!other._enabled)) return false;
   if ((!DoesReelbankActionGenerateSound(_action)) || (!DoesReelbankActionGenerateSound(other._action))) return false;
   if (!OverlapsWithAux(ownLength, other, otherLength)) return false;

   std::bitset<32768> theirs; // the channels 0 and up of the other entry; negative ones never match
   for (int16 ch : other._playChannels)
      if (ch >= 0) theirs.set(static_cast<size_t>(ch));
   for (int16 ch : _playChannels)
      if ((ch >= 0) && (theirs.test(static_cast<size_t>(ch)))) return true;
   return false;
}

} // namespace qorvcommon
