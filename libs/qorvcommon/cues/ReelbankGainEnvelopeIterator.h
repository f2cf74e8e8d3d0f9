// ReelbankGainEnvelopeIterator: a gain envelope laid over a track's play time. The time falls into three segments,
// one per points table: before the loop, the loop's passes, after the last pass. The iterator holds the gain at
// its position, the next point and the slope between them; the envelope's Find* functions move it.
#ifndef QORVCOMMON_CUES_REELBANKGAINENVELOPEITERATOR_H
#define QORVCOMMON_CUES_REELBANKGAINENVELOPEITERATOR_H

#include "qorvcommon/cues/ReelbankGainEnvelope.h"

namespace qorvcommon
{

class ReelbankGainEnvelopeIterator
{
public:
   /** At the time (nanoseconds from the track's start): the loop values come from the entry, with lengthHint
    *  (when 0 or more) standing in for a missing loop end and play length; then the envelope's FindGainAt(). */
   ReelbankGainEnvelopeIterator(const ReelbankGainEnvelope& envelope, corvid::int64 time,
                                const ReelbankDeckEntry& entry, corvid::int64 lengthHint);

   /** The gain (dB) at the position; after FindGainAt() the value at the requested time. */
   float GetGain() const { return _gain; }
   corvid::int64 GetPosition() const { return _position; }
   /** Fader positions per second towards the next point; 0 when there is none. */
   float GetSlope() const { return _slope; }
   corvid::uint8 GetEnvelopeType() const { return _type; }
   float GetNextGain() const { return _nextGain; }
   /** INT64_MAX when no point follows. */
   corvid::int64 GetNextTime() const { return _nextTime; }
   corvid::int64 GetLoopStart() const { return _loopStart; }
   corvid::int64 GetLoopLength() const { return _loopLength; }
   corvid::int64 GetLoopCount() const { return _loopCount; }
   corvid::int64 GetSegmentLength(corvid::uint32 segment) const { return (segment < 3) ? _segLength[segment] : 0; }
   corvid::int64 GetSegmentStart(corvid::uint32 segment) const { return (segment < 3) ? _segStart[segment] : 0; }

   /** Fills the segment lengths and starts from the type and the loop values. */
   void InitSegmentLocations();

   /** The track time of a relative time in a segment (and pass, for the loop); INT64_MAX where it never plays. */
   corvid::int64 GetAbsolutePositionNanosecondsFor(corvid::int64 relative, corvid::uint32 segment,
                                                   corvid::int64 pass) const;

   /** The relative time of a track time, with its segment and pass (-1 before the loop, the loop count after). */
   corvid::int64 GetRelativePositionNanosecondsFor(corvid::int64 absolute, corvid::uint32& segment,
                                                   corvid::int64& pass) const;

private:
   friend class ReelbankGainEnvelope;

   float _gain;
   corvid::int64 _position;
   float _slope = 0.0f;
   corvid::uint8 _type;
   float _nextGain;
   corvid::int64 _nextTime = INT64_MAX;
   corvid::int64 _loopStart;
   corvid::int64 _loopLength;
   corvid::int64 _loopCount;
   corvid::int64 _segLength[NUM_GAIN_ENVELOPE_TABLES] = {};
   corvid::int64 _segStart[NUM_GAIN_ENVELOPE_TABLES] = {};
};

} // namespace qorvcommon

#endif
