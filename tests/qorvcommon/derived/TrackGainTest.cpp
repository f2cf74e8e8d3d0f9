// A deck track's gain record: how long a track sounds with its loops, an endless loop and a start skipped into the
// file, and where that puts the end of the track on the deck's timeline.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/derived/RBEnvelopeCallbackRecord.h"
#include "qorvcommon/util/CoreUtilityFunctions.h"
#include "qorvcommon/watchers/ReelbankDeckWatcher.h"

using namespace derived_test;

namespace
{

constexpr int64 TRACK_S = 1000000000, TRACK_MS = 1000000;
constexpr int64 TRACK_LOOP_UNKNOWN = INT64_MAX; // what the record holds until [Reelbank, Track, Loop] says

/** The timing fields of a deck entry (ns; negative: none). */
struct TrackTiming
{
   int64 length, loopStart, loopEnd, loopCount, fileOffset, crossfade;
};

/** An enabled entry with the timing, playing from 1 s at a constant -6 dB. */
Ref<ReelbankDeckEntry> TimedTrackEntry(const TrackTiming& t)
{
   Ref<ReelbankDeckEntry> entry(newnothrow ReelbankDeckEntry);
   entry()->SetPlayAtTime(1 * TRACK_S);
   entry()->SetPlayLength(t.length);
   entry()->SetLoopStart(t.loopStart);
   entry()->SetLoopEnd(t.loopEnd);
   entry()->SetLoopCount(t.loopCount);
   entry()->SetFileOffset(t.fileOffset);
   entry()->SetCrossfade(t.crossfade);
   Ref<ReelbankGainEnvelopeList> list(newnothrow ReelbankGainEnvelopeList);
   ReelbankGainEnvelopeRef envelope(newnothrow ReelbankGainEnvelope);
   EXPECT_TRUE(envelope()->PutPoint(0, 0, -6.0f).IsOK());
   EXPECT_TRUE(list()->GetEnvelopes().AddTail(envelope).IsOK());
   entry()->SetGainEnvelopes(list);
   return entry;
}

/** Track 5 of deck 2 on unit 1, its inputs and the deck's own control points. */
class TrackGain : public DerivedFixture
{
protected:
   void SetUp() override
   {
      DerivedFixture::SetUp();
      Subscribe(own);
      record = dynamic_cast<RBEnvelopeCallbackRecord*>(hub()->GetCallbackRecord(own));
      ASSERT_NE(record, nullptr);
   }
   /** The track's duration and loop count as the system reports them. */
   void TrackInputs(int64 duration, int64 loops)
   {
      Receive({{ControlPointAddress(tok::Reelbank, tok::Track, tok::Duration, 1, 1029), I64(duration)},
               {ControlPointAddress(tok::Reelbank, tok::Track, tok::Loop, 1, 1029), I64(loops)}});
   }
   /** The enabled deck holding the entry as track 5. */
   void PublishDeck(const Ref<ReelbankDeckEntry>& entry)
   {
      ReelbankDeckData deck;
      deck.SetEnabled(true);
      ASSERT_TRUE(deck.PutEntry(5, entry).IsOK());
      MessageRef m = GetMessageFromPool();
      ASSERT_TRUE(deck.SaveToArchive(*m()).IsOK());
      ControlPointValue v;
      v.SetValueMessage(m);
      Receive(GetReelbankDeckDataAddress(1, 2), v);
   }
   /** The deck holding at the position. */
   void DeckAt(int64 position)
   {
      Receive(ControlPointAddress(tok::Reelbank, tok::Deck, tok::TimeBase, 1, 2),
              I64(EncodeReelbankTimeBase(-position, false)));
   }

   const ControlPointAddress own{tok::Reelbank, tok::Deck, tok::Track, tok::Level, 1, 2, 5};
   RBEnvelopeCallbackRecord* record = nullptr;
};

const TrackTiming LOOPED_TWICE = {10 * TRACK_S, 2 * TRACK_S, 8 * TRACK_S, 2, 5 * TRACK_S, 10 * TRACK_MS};
const TrackTiming LOOPED_ENDLESSLY = {10 * TRACK_S, 2 * TRACK_S, 8 * TRACK_S, -1, 0, 10 * TRACK_MS};

} // namespace

TEST_F(TrackGain, ThePlayLengthCountsTheLoopsAndLeavesOutASkippedStart)
{
   // An entry without a length of its own plays the track's duration, and its file offset skips part of it.
   const int64 s = TRACK_S, ms = TRACK_MS, unknown = TRACK_LOOP_UNKNOWN, untouched = -12345;
   const struct
   {
      TrackTiming timing; // length, loop start, loop end, loop count, file offset, crossfade
      int64 trackDuration, trackLoops, expected, loopLength;
      const char* title;
   } cases[] = {
       {LOOPED_TWICE, -1, unknown, 15990 * ms, 6 * s, "two passes, 10 ms splices; a given length skips nothing"},
       {LOOPED_TWICE, -1, 3, 21980 * ms, 6 * s, "the track's loop count before the entry's"},
       {{-1, 2 * s, 8 * s, -1, 5 * s, 10 * ms}, 10 * s, unknown, INT64_MAX, 6 * s, "endless, from a skipped start"},
       {{-1, 5 * s, 3 * s, -1, 7 * s, 10 * ms}, 10 * s, unknown, 10 * s, 0, "endless, no region: once, no skip"},
       {{-1, 2 * s, 8 * s, 2, 1 * s, 0}, 10 * s, unknown, 15 * s, 6 * s, "a start before the loop is skipped"},
       {{-1, 2 * s, 8 * s, 2, 5 * s, 0}, 10 * s, unknown, 11 * s, 6 * s, "a start in the loop: first pass only"},
       {{-1, 2 * s, 8 * s, 2, 9 * s, 0}, 10 * s, unknown, 7 * s, 6 * s, "a start past the loop skips one pass"},
       {{-1, 2 * s, -1, 3, 4 * s, 0}, 10 * s, unknown, 18 * s, 8 * s, "loop to the end: skipped in every pass"},
       {{-1, 2 * s, 8 * s, 0, 5 * s, 10 * ms}, 10 * s, unknown, 1990 * ms, 6 * s, "no pass: the part before it"},
       {{-1, -1, -1, 1, 12 * s, 0}, 10 * s, unknown, 0, 10 * s, "a start beyond the end leaves nothing"},
       {{-1, 2 * s, 8 * s, 2, 0, 0}, -1, unknown, -1, untouched, "no length known"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.title);
      TrackInputs(c.trackDuration, c.trackLoops);
      int64 loopLength = untouched;
      EXPECT_EQ(record->GetEstimatedPlayLength(*TimedTrackEntry(c.timing)(), &loopLength), c.expected);
      EXPECT_EQ(loopLength, c.loopLength);
   }
}

TEST_F(TrackGain, TheTrackSoundsUntilItsLoopsEnd)
{
   const struct
   {
      TrackTiming timing;
      int64 trackLoops, position;
      ControlPointValue gain;
   } cases[] = {
       {LOOPED_TWICE, TRACK_LOOP_UNKNOWN, 1 * TRACK_S + 15990 * TRACK_MS, F32(-6.0f)},
       {LOOPED_TWICE, TRACK_LOOP_UNKNOWN, 1 * TRACK_S + 15990 * TRACK_MS + 1, ControlPointValue()},
       {LOOPED_TWICE, 3, 1 * TRACK_S + 21980 * TRACK_MS, F32(-6.0f)},
       {LOOPED_TWICE, 3, 1 * TRACK_S + 21980 * TRACK_MS + 1, ControlPointValue()},
       {LOOPED_ENDLESSLY, TRACK_LOOP_UNKNOWN, 1 * TRACK_S - 1, ControlPointValue()},
       {LOOPED_ENDLESSLY, TRACK_LOOP_UNKNOWN, 1000000 * TRACK_S, F32(-6.0f)},
       {LOOPED_TWICE, -1, 1000000 * TRACK_S, F32(-6.0f)}, // the track's loop count says endless
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.position);
      TrackInputs(-1, c.trackLoops);
      PublishDeck(TimedTrackEntry(c.timing));
      DeckAt(c.position);
      EXPECT_EQ(log.Last(own), c.gain);
   }
}
