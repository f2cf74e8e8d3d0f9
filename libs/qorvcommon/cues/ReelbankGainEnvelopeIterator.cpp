/*
 * Evaluates a gain envelope along absolute track time and moves its points between loop-relative
 * and absolute form. An iterator maps a time to a segment (the index of a point table), a loop
 * pass and an offset within it; the envelope's search methods use that mapping to find
 * neighbouring points and write them into the iterator. Segment locations must therefore be set
 * before any search. Gains between points are interpolated linearly in fader positions, not
 * decibels. INT64_MAX stands throughout for a time that never comes, and sums saturate there
 * instead of wrapping.
 */
#include "qorvcommon/cues/ReelbankGainEnvelopeIterator.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/cues/SaturatingTime.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
using PointsTable = ReelbankGainEnvelope::PointsTable;

/** Fader positions per second from (t0, g0) to (t1, g1); 0 when the two times coincide. */
float SlopeBetween(int64 t0, float g0, int64 t1, float g1)
{
   // Both times are converted before subtracting, so extreme values cannot overflow. From 0 dB to
   // -10 dB in 2 s the slope is (520 - 760) / 2 = -120 positions per second.
   const double seconds = (static_cast<double>(t1) - static_cast<double>(t0)) / 1e9;
   if (seconds == 0.0) return 0.0f;
   const double positions = static_cast<double>(ReelbankGainEnvelope::ConvertDBtoMM(g1)) -
                            static_cast<double>(ReelbankGainEnvelope::ConvertDBtoMM(g0));
   return static_cast<float>(positions / seconds);
}
} // namespace

// _nextGain is initialized from _gain, so _gain must be declared before it in the class.
ReelbankGainEnvelopeIterator::ReelbankGainEnvelopeIterator(const ReelbankGainEnvelope& envelope, int64 time,
                                                           const ReelbankDeckEntry& entry, int64 lengthHint)
    : _gain(envelope.GetInitialGain()), _position(time), _type(envelope.GetEnvelopeType()), _nextGain(_gain),
      _loopStart(entry.GetLoopStart()), _loopCount(entry.GetLoopCount())
{
   // A negative length means not set, so the loop end falls back to the play length, then to the
   // caller's hint, then to the entry's own hint. With the first two unset and a caller's hint of
   // 10 s, the loop ends at 10 s.
   int64 loopEnd = entry.GetLoopEnd();
   if (loopEnd < 0) loopEnd = entry.GetPlayLength();
   if (loopEnd < 0) loopEnd = (lengthHint >= 0) ? lengthHint : entry.GetLengthHint();
   _loopLength = SaturatingDistance(loopEnd, _loopStart);

   // FindGainAt() maps the position through these segment locations, so they have to be ready
   // first.
   InitSegmentLocations();
   envelope.FindGainAt(*this);
}

void ReelbankGainEnvelopeIterator::InitSegmentLocations()
{
   switch (_type)
   {
   case GAIN_ENVELOPE_TYPE_LOOP_RELATIVE:
   {
      // A loop starting at 2 s, 3 s long and played 4 times, puts the part after it at 2 + 3 * 4 =
      // 14 s. An endless loop that takes time never reaches that part; one of no length takes no
      // time, so that part starts at the loop start.
      int64 lastPassEnd;
      if (_loopLength == INT64_MAX)
         lastPassEnd = INT64_MAX;
      else if (_loopCount >= 0)
         lastPassEnd = SaturatingAdd(_loopStart, SaturatingMultiply(_loopLength, _loopCount));
      else
         lastPassEnd = (_loopLength > 0) ? INT64_MAX : _loopStart; // endless
      _segLength[0] = _loopStart;
      // The length of one pass, not of all passes together; points at or past it do not play.
      _segLength[1] = _loopLength;
      _segLength[2] = INT64_MAX;
      _segStart[0] = 0;
      _segStart[1] = _loopStart;
      _segStart[2] = lastPassEnd;
      break;
   }

   case GAIN_ENVELOPE_TYPE_WHOLE_TRACK:
      // Table 0 takes the whole time line. The other two segments get no length and a start that
      // never comes, so searches pass over them.
      _segLength[0] = INT64_MAX;
      _segLength[1] = _segLength[2] = 0;
      _segStart[0] = 0;
      _segStart[1] = _segStart[2] = INT64_MAX;
      break;

   default:
      LogTime(LOG_LEVEL_ERRORS, "InitSegmentLocations:  bad envelope type %u\n", _type);
      // With everything at 0, each time from 0 on maps to segment 2.
      for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++) _segLength[i] = _segStart[i] = 0;
      break;
   }
}

int64 ReelbankGainEnvelopeIterator::GetAbsolutePositionNanosecondsFor(int64 relative, uint32 segment, int64 pass) const
{
   // A segment that never starts gives INT64_MAX whatever the offset, so a negative offset cannot
   // turn it into a real time.
   if ((segment >= NUM_GAIN_ENVELOPE_TABLES) || (_segStart[segment] == INT64_MAX)) return INT64_MAX;
   const int64 t = SaturatingAdd(relative, _segStart[segment]);
   if (segment != GAIN_ENVELOPE_TABLE_LOOP) return t;
   // A loop pass without end has no second pass, so later passes never come.
   if (_loopLength == INT64_MAX) return (pass <= 0) ? t : INT64_MAX;
   // With the loop at 2 s and 3 s long, offset 1 s in pass 2 plays at 2 + 1 + 2 * 3 = 9 s.
   return SaturatingAdd(t, SaturatingMultiply(pass, _loopLength));
}

int64 ReelbankGainEnvelopeIterator::GetRelativePositionNanosecondsFor(int64 absolute, uint32& segment,
                                                                      int64& pass) const
{
   // Segments include their start but not their end, so a time exactly at the loop start belongs
   // to the loop. The pass comes out as -1 before the loop and as the loop count after it.
   if (absolute < _segLength[0])
   {
      segment = 0;
      pass = -1;
      return absolute;
   }
   if (absolute < _segStart[2])
   {
      segment = 1;
      const int64 intoLoop = SaturatingSubtract(absolute, _segStart[1]);
      // Keeps a zero length out of the division below.
      if (_loopLength <= 0)
      {
         pass = 0;
         return intoLoop;
      }
      // The inverse of the absolute mapping: 9 s is 7 s into a loop that starts at 2 s, so with 3
      // s passes it is pass 2, offset 1 s.
      pass = intoLoop / _loopLength;
      return intoLoop - pass * _loopLength;
   }
   segment = 2;
   pass = _loopCount;
   return SaturatingSubtract(absolute, _segStart[2]);
}

namespace
{
/** Whether a table has a point that plays in its segment at all. */
bool TableQualifies(const PointsTable& table, const ReelbankGainEnvelopeIterator& it, uint32 segment)
{
   // Keys ascend, so if the first point lies past the segment's end, all the others do too.
   return (table.HasItems()) && (*table.GetFirstKey() < it.GetSegmentLength(segment));
}

/** Walks backwards from the iterator's point to the first point that plays before position, in the given
 *  segment and pass. */
bool WalkBackToPointBefore(HashtableIterator<int64, float>& walk, const ReelbankGainEnvelopeIterator& it,
                           uint32 segment, int64 pass, int64 position, int64& time, float& gain)
{
   if (it.GetSegmentStart(segment) == INT64_MAX) return false;
   for (; walk.HasCurrent(); walk++)
   {
      // The walk goes towards smaller keys, so points beyond the segment's end are skipped rather
      // than ending the search: in a 3 s loop a point at 4 s is passed over and one at 1 s may
      // still fit.
      if (walk.CurrentKey() >= it.GetSegmentLength(segment)) continue;
      const int64 t = it.GetAbsolutePositionNanosecondsFor(walk.CurrentKey(), segment, pass);
      // Strictly before, so a point at the position itself is not returned. The outputs are
      // written only on success.
      if (t < position)
      {
         time = t;
         gain = walk.CurrentValue();
         return true;
      }
   }
   return false;
}

/** The latest loop pass, at most maxPass, in which the loop table's earliest point plays before position; -1 when
 *  none does. Working it out directly keeps a backward search over many (or endless) passes short. */
int64 LatestPassWithPointBefore(const PointsTable& loopTable, const ReelbankGainEnvelopeIterator& it, int64 maxPass,
                                int64 position)
{
   // The extra nanosecond makes the test strict. With the loop at 2 s, passes of 3 s and a first
   // point at 1 s, position 9 s gives a span just under 6 s and so pass 1, which plays at 6 s;
   // pass 2 plays at exactly 9 s and does not count.
   const int64 span = SaturatingSubtract(SaturatingSubtract(SaturatingSubtract(position, 1), it.GetSegmentStart(1)),
                                         *loopTable.GetFirstKey());
   if (span < 0) return -1;
   const int64 length = it.GetLoopLength();
   int64 latest;
   if (length == INT64_MAX)
      latest = 0; // only the first pass plays
   else if (length <= 0)
      latest = INT64_MAX; // every pass plays at the same times
   else
      latest = span / length;
   return (latest < maxPass) ? latest : maxPass;
}
} // namespace

status_t ReelbankGainEnvelope::FindNextGain(const ReelbankGainEnvelopeIterator& iterator, bool fromPoint, int64& time,
                                            float& gain) const
{
   // Tries the rest of the current segment first, then the first point of the segment or pass that
   // follows. Looking at first points is enough because the tables are sorted by time.
   uint32 s;
   int64 p;
   const int64 r = iterator.GetRelativePositionNanosecondsFor(iterator._position, s, p);

   const PointsTable& table = _tables[s];
   HashtableIterator<int64, float> walk;
   if (fromPoint)
   {
      // The caller claims to stand on a point but does not. This still counts as success, and gain
      // keeps its old value.
      if (!table.ContainsKey(r))
      {
         time = INT64_MAX;
         return B_NO_ERROR;
      }
      walk = table.GetIteratorAt(r);
      walk++;
   }
   else
      walk = table.GetIterator();

   // Keys ascend, so only the first point of the walk can be the answer.
   if ((walk.HasCurrent()) && (walk.CurrentKey() < iterator._segLength[s]))
   {
      // Before the loop p is -1, which does no harm because the pass counts only in the loop
      // segment.
      time = iterator.GetAbsolutePositionNanosecondsFor(walk.CurrentKey(), s, p);
      gain = walk.CurrentValue();
      return B_NO_ERROR;
   }

   // On to the segment (or loop pass) that plays next. With a loop count of 0 the loop never plays: after the
   // part before the loop comes the part after it.
   uint32 target;
   int64 targetPass;
   if (s == GAIN_ENVELOPE_TABLE_BEFORE_LOOP)
   {
      target = (iterator._loopCount != 0) ? GAIN_ENVELOPE_TABLE_LOOP : GAIN_ENVELOPE_TABLE_AFTER_LOOP;
      targetPass = 0;
   }
   else if (s == GAIN_ENVELOPE_TABLE_LOOP)
   {
      // With 4 passes, pass 2 leads to pass 3, but pass 3 leads to the part after the loop. A
      // negative count always leads to another pass.
      const int64 nextPass = SaturatingAdd(p, 1);
      if ((iterator._loopCount < 0) || (nextPass < iterator._loopCount))
      {
         target = GAIN_ENVELOPE_TABLE_LOOP;
         targetPass = nextPass;
      }
      else
      {
         target = GAIN_ENVELOPE_TABLE_AFTER_LOOP;
         targetPass = iterator._loopCount;
      }
   }
   else
   {
      time = INT64_MAX;
      return B_DATA_NOT_FOUND;
   }

   // A loop table with nothing to play would be just as silent in each later pass, so the search
   // goes straight to the part after the loop instead of trying pass after pass.
   if ((target == GAIN_ENVELOPE_TABLE_LOOP) && (!TableQualifies(_tables[target], iterator, target)))
      target = GAIN_ENVELOPE_TABLE_AFTER_LOOP;
   if (!TableQualifies(_tables[target], iterator, target))
   {
      time = INT64_MAX;
      return B_DATA_NOT_FOUND;
   }
   // When the part after the loop never starts, this yields INT64_MAX, which the interpolation
   // treats as no next point.
   time = iterator.GetAbsolutePositionNanosecondsFor(*_tables[target].GetFirstKey(), target, targetPass);
   gain = *_tables[target].GetFirstValue();
   return B_NO_ERROR;
}

status_t ReelbankGainEnvelope::FindPrevGain(const ReelbankGainEnvelopeIterator& iterator, bool fromPoint, int64& time,
                                            float& gain) const
{
   const int64 position = iterator._position; // time may be the iterator's own position
   uint32 s;
   int64 p;
   const int64 r = iterator.GetRelativePositionNanosecondsFor(position, s, p);

   {
      const PointsTable& table = _tables[s];
      HashtableIterator<int64, float> walk;
      if (fromPoint)
      {
         // As in the forward search, a position that is not on a point counts as success and
         // leaves gain alone; time becomes 0.
         if (!table.ContainsKey(r))
         {
            time = 0;
            return B_NO_ERROR;
         }
         // Iterating backwards, the increment moves from the current point to the one before it in
         // time.
         walk = table.GetIteratorAt(r, ITERATE_BACKWARDS);
         walk++;
      }
      else
         walk = table.GetIterator(ITERATE_BACKWARDS);
      if (WalkBackToPointBefore(walk, iterator, s, p, position, time, gain)) return B_NO_ERROR;
   }

   // Runs at most twice: one round may search a loop pass, and the next then falls back to the
   // part before the loop.
   while (s != GAIN_ENVELOPE_TABLE_BEFORE_LOOP)
   {
      // Back to the segment (or loop pass) that played before.
      if (s == GAIN_ENVELOPE_TABLE_LOOP)
      {
         if (p > 0)
            p--;
         else
            s = GAIN_ENVELOPE_TABLE_BEFORE_LOOP;
      }
      else if (iterator._loopCount != 0)
      {
         s = GAIN_ENVELOPE_TABLE_LOOP;
         // For an endless loop there is no last pass to start from, so the bound is left open and
         // the direct calculation below picks the pass.
         p = (iterator._loopCount < 0) ? INT64_MAX : (iterator._loopCount - 1);
      }
      else
         s = GAIN_ENVELOPE_TABLE_BEFORE_LOOP;

      if (s == GAIN_ENVELOPE_TABLE_LOOP)
      {
         // Jumps straight to the latest pass that can hold an answer, so the cost does not grow
         // with the number of passes.
         if (TableQualifies(_tables[s], iterator, s)) p = LatestPassWithPointBefore(_tables[s], iterator, p, position);
         if ((!TableQualifies(_tables[s], iterator, s)) || (p < 0) || (iterator._segStart[s] == INT64_MAX))
            s = GAIN_ENVELOPE_TABLE_BEFORE_LOOP;
      }
      if ((s == GAIN_ENVELOPE_TABLE_BEFORE_LOOP) && (!TableQualifies(_tables[s], iterator, s))) break;

      HashtableIterator<int64, float> walk = _tables[s].GetIterator(ITERATE_BACKWARDS);
      if (WalkBackToPointBefore(walk, iterator, s, p, position, time, gain)) return B_NO_ERROR;

      // The pass chosen above always holds such a point unless the times saturated; do not creep back through
      // the remaining passes one at a time.
      if (s == GAIN_ENVELOPE_TABLE_LOOP) p = 0;
   }

   // Nothing plays earlier, so the track start with the initial gain serves as the left end of the
   // ramp.
   time = 0;
   gain = GetInitialGain();
   return B_DATA_NOT_FOUND;
}

void ReelbankGainEnvelope::FindNextGainAux(ReelbankGainEnvelopeIterator& iterator, bool fromPoint) const
{
   // The slope is measured from the iterator's current position and gain, so both must already
   // describe the left point. When no point follows, the gain stays level and the slope is 0.
   const status_t ret = FindNextGain(iterator, fromPoint, iterator._nextTime, iterator._nextGain);
   iterator._slope =
       ret.IsOK() ? SlopeBetween(iterator._position, iterator._gain, iterator._nextTime, iterator._nextGain) : 0.0f;
}

void ReelbankGainEnvelope::FindPrevGainAux(ReelbankGainEnvelopeIterator& iterator, bool fromPoint) const
{
   // Position and gain are overwritten with the earlier point, so the caller must first have saved
   // the old ones as the next point.
   const status_t ret = FindPrevGain(iterator, fromPoint, iterator._position, iterator._gain);
   iterator._slope =
       ret.IsOK() ? SlopeBetween(iterator._position, iterator._gain, iterator._nextTime, iterator._nextGain) : 0.0f;
}

void ReelbankGainEnvelope::FindNextGain(ReelbankGainEnvelopeIterator& iterator) const
{
   if (iterator._position == INT64_MAX) return;
   // The next point becomes the current one before the search, which starts from _position and
   // replaces _nextTime and _nextGain.
   iterator._gain = iterator._nextGain;
   iterator._position = iterator._nextTime;
   FindNextGainAux(iterator, true);
}

void ReelbankGainEnvelope::FindPrevGain(ReelbankGainEnvelopeIterator& iterator) const
{
   // Nothing can play before time 0, so the iterator stays where it is.
   if (iterator._position < 1) return;
   iterator._nextGain = iterator._gain;
   iterator._nextTime = iterator._position;
   FindPrevGainAux(iterator, true);
}

void ReelbankGainEnvelope::FindGainAt(ReelbankGainEnvelopeIterator& iterator) const
{
   uint32 s;
   int64 p;
   const int64 r = iterator.GetRelativePositionNanosecondsFor(iterator._position, s, p);
   // Exactly on a point its gain applies as it stands, and only the following point has to be
   // found.
   if (const float* onPoint = _tables[s].Get(r))
   {
      iterator._gain = *onPoint;
      FindNextGainAux(iterator, true);
      return;
   }

   // Kept because the backward search replaces _position with the previous point's time.
   const int64 t = iterator._position;
   const bool foundPrev = FindPrevGain(iterator, false, iterator._position, iterator._gain).IsOK();
   // With a previous point found, the position now lies on it; otherwise it is 0 and the search
   // starts at the first point of that segment. The slope is taken here, while _gain is still that
   // of the left end.
   FindNextGainAux(iterator, foundPrev);

   // Linear in fader positions between the points around t.
   double d = 0.0;
   // Without a following point, or when both times coincide, d stays 0: the previous gain is held
   // and no division by zero can occur.
   if ((iterator._nextTime != INT64_MAX) && (t > iterator._position) && (iterator._nextTime > iterator._position))
      d = (static_cast<double>(t) - static_cast<double>(iterator._position)) /
          (static_cast<double>(iterator._nextTime) - static_cast<double>(iterator._position));
   const float df = static_cast<float>(d);
   // Halfway between 0 dB (760) and -40 dB (160) the position is 460, which is about -15 dB, not
   // the -20 dB of a straight line in decibels.
   iterator._gain = ConvertMMtoDB(ConvertDBtoMM(iterator._nextGain) * df + ConvertDBtoMM(iterator._gain) * (1.0f - df));
}

status_t ReelbankGainEnvelope::SaveToAbsolutePointsTable(Hashtable<int64, float>& table, const ReelbankDeckEntry& entry,
                                                         int64 lengthHint) const
{
   // Built only for its segment locations; the position 0 plays no part.
   const ReelbankGainEnvelopeIterator it(*this, 0, entry, lengthHint);
   table.Clear();
   for (uint32 j = 0; j < NUM_GAIN_ENVELOPE_TABLES; j++)
   {
      const int64 start = it.GetSegmentStart(j);
      for (auto walk = _tables[j].GetIterator(); walk.HasCurrent(); walk++)
      {
         // Adding only the segment start places loop points in the first pass. Points that meet at
         // one time, including all those of a segment that never starts, share a key, and the last
         // one put replaces the others.
         const int64 t = (start == INT64_MAX) ? INT64_MAX : SaturatingAdd(start, walk.CurrentKey());
         if (table.Put(t, walk.CurrentValue()).IsError()) return B_OUT_OF_MEMORY;
      }
   }
   return B_NO_ERROR;
}

status_t ReelbankGainEnvelope::SetFromAbsolutePointsTable(const Hashtable<int64, float>& table,
                                                          const ReelbankDeckEntry& entry, int64 lengthHint)
{
   // The segments follow the current _type, so a caller that changes the type must set it before
   // calling.
   const ReelbankGainEnvelopeIterator it(*this, 0, entry, lengthHint);
   Clear();
   for (auto walk = table.GetIterator(); walk.HasCurrent(); walk++)
   {
      const int64 t = walk.CurrentKey();
      status_t ret;
      // For the whole-track type this length is INT64_MAX, so every earlier time goes to table 0.
      if (t < it.GetSegmentLength(0))
         ret = PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, t, walk.CurrentValue());
      else if (t < it.GetSegmentStart(2))
      {
         int64 intoLoop = SaturatingSubtract(t, it.GetSegmentStart(1));
         // Folds later passes onto the first: 7 s into a 3 s loop becomes offset 1 s. Points from
         // different passes with the same offset replace one another.
         if (it.GetLoopLength() > 0) intoLoop %= it.GetLoopLength();
         ret = PutPoint(GAIN_ENVELOPE_TABLE_LOOP, intoLoop, walk.CurrentValue());
      }
      else
         ret = PutPoint(GAIN_ENVELOPE_TABLE_AFTER_LOOP, SaturatingSubtract(t, it.GetSegmentStart(2)),
                        walk.CurrentValue());
      if (ret.IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

void ReelbankGainEnvelope::AdjustEnvelopeType(uint8 type, int64 lengthHint, const ReelbankDeckEntry& entry)
{
   if (type == _type) return;

   // Going to the whole-track type on a loop that plays more than once: the later passes' loop points would be
   // lost, so they are written out as points of their own.
   const int64 loopCount = entry.GetLoopCount();
   // The cast turns a negative, endless count into a huge one, so it passes as more than one pass;
   // counts of 0 and 1 do not.
   const bool replicate = (type == GAIN_ENVELOPE_TYPE_WHOLE_TRACK) && (static_cast<uint64>(loopCount) > 1);
   PointsTable loopPoints;
   int64 step = 0;
   int64 passStart = 0;
   if (replicate)
   {
      (void)loopPoints.CopyFrom(_tables[GAIN_ENVELOPE_TABLE_LOOP]);
      // Loop points, pass length and first pass start are taken now, while the old type is still
      // set; under the whole-track type the loop segment has no length and no start.
      const ReelbankGainEnvelopeIterator it(*this, 0, entry, lengthHint);
      step = it.GetSegmentLength(1);
      passStart = it.GetSegmentStart(1);
   }

   Hashtable<int64, float> absolute;
   (void)SaveToAbsolutePointsTable(absolute, entry, lengthHint);
   // The switch must sit between the two calls: saving reads the tables by the old type's
   // segments, and setting sorts the points into those of the new type.
   _type = type;
   (void)SetFromAbsolutePointsTable(absolute, entry, lengthHint);
   if (!replicate) return;

   // Counted after the rebuild, so the first pass's loop points are already included.
   const int64 existing = GetNumPoints();
   const int64 room = MAX_REPLICATED_GAIN_ENVELOPE_POINTS - existing;
   // Three loop points and 4 passes need 3 * 3 = 9 more points. An endless loop asks for 201,
   // which exceeds any room and is therefore cut to what fits.
   int64 wanted = (loopCount < 0) ? (MAX_REPLICATED_GAIN_ENVELOPE_POINTS + 1)
                                  : SaturatingMultiply(loopPoints.GetNumItems(), loopCount - 1);
   if (wanted > room)
   {
      if (existing >= MAX_REPLICATED_GAIN_ENVELOPE_POINTS)
         LogTime(LOG_LEVEL_WARNINGS,
                 "AdjustEnvelopeType():  Not adding any replicated loop points, because the envelope is already more "
                 "than %lli points long!\n",
                 static_cast<long long>(MAX_REPLICATED_GAIN_ENVELOPE_POINTS));
      else
         LogTime(LOG_LEVEL_WARNINGS,
                 "AdjustEnvelopeType():  Replicating only the first %lli loop points, to avoid an overly large "
                 "envelope\n",
                 static_cast<long long>(room));
      // May be zero or negative when the envelope is already full, in which case the loop below
      // does not run.
      wanted = room;
   }

   // The test for loop points is needed for endless loops: with an empty table, wanted would never
   // fall and the loop would not end.
   while ((wanted > 0) && (loopPoints.HasItems()))
   {
      // Advanced before the first use because pass 0 has already been saved: with the loop at 2 s
      // and 3 s passes, the first copies start from 5 s.
      passStart = SaturatingAdd(passStart, step);
      for (auto walk = loopPoints.GetIterator(); (walk.HasCurrent()) && (wanted > 0); walk++, wanted--)
         (void)PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, SaturatingAdd(passStart, walk.CurrentKey()),
                        walk.CurrentValue());
   }
}

} // namespace qorvcommon
