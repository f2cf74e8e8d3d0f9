// [Reelbank, Deck, Track, Level, unit, deck, track]: the gain (dB) that a deck track's first gain envelope has at
// the deck's play position, unset while the track is not under the play position. The deck's contents come from
// the hub's shared deck watcher; the play position, the track's duration and its loop count from control points.
#ifndef QORVCOMMON_DERIVED_RBENVELOPECALLBACKRECORD_H
#define QORVCOMMON_DERIVED_RBENVELOPECALLBACKRECORD_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"

namespace qorvcommon
{

class RBEnvelopeCallbackRecord : public SyntheticCallbackRecord, public ReelbankDeckWatcherHolder
{
public:
   /** Where a track lies on the deck's timeline (ns). */
   struct VisibleBarInfo
   {
      corvid::int64 start = 0;         // the entry's start offset plus the deck's offset
      corvid::int64 end = 0;           // start + estimated play length; INT64_MAX when endless
      corvid::int64 loopCount = 0;     // INT64_MIN + 1: looping without end
      corvid::int64 loopLength = 0;    // of the looped part
      corvid::int64 loopStartTime = 0; // where the loop starts
      corvid::int64 lastLoopEndTime = 0;
      bool flag = false;
   };

   explicit RBEnvelopeCallbackRecord(SharedWatcherTable* deckWatchers) : ReelbankDeckWatcherHolder(deckWatchers) {}

   /** Lets the deck go and forgets the track and its inputs, then the synthetic reset. */
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Attaches, takes the deck's shared watcher and subscribes the play position and the track's duration and
    *  loop count. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** While the play position lies on the track. */
   bool IsSynthesisEnabled() const override { return GetNanosSinceStartOfTrack(nullptr) >= 0; }
   /** Publishes the gain, or an unset value while the track is not playable under the position. */
   void UpdateSyntheticValue() override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void WatchedReelbankDeckChanged() override { UpdateSyntheticValue(); }

   /** The play position inside the track (ns), or -1; the track's bar goes to info when given. */
   corvid::int64 GetNanosSinceStartOfTrack(VisibleBarInfo* info) const;
   VisibleBarInfo GetVisibleBarInfo(const ReelbankDeckEntry& entry) const;
   /** The track's play length (INT64_MAX endless, -1 unknown); its loop length goes to loopLength when given. */
   corvid::int64 GetEstimatedPlayLength(const ReelbankDeckEntry& entry, corvid::int64* loopLength) const;

   /** The key of a deck's track in the track addresses: deck * 512 + track, in 16 bits. */
   static corvid::int16 GetTrackKey(corvid::int32 deck, corvid::int32 track);

   corvid::int16 GetTrackID() const { return _trackID; }

private:
   /** The track loop if known, else the entry's loop count when not negative, else endless. */
   corvid::int64 GetLoops(const ReelbankDeckEntry& entry) const;
   /** The entry's length when not negative, else the track duration. */
   corvid::int64 GetLength(const ReelbankDeckEntry& entry) const;

   corvid::int16 _trackID = -1;
   corvid::int64 _deckPosition = INT64_MAX;
   corvid::int64 _trackDuration = -1;
   corvid::int64 _trackLoop = INT64_MAX;
};

} // namespace qorvcommon

#endif
