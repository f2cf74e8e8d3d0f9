/*
 * Places a track on its deck's timeline and evaluates its gain envelope there. Control point
 * updates only store an input and schedule a recalculation, while a deck change recalculates at
 * once. Both paths end in UpdateSyntheticValue(), which has the entry's offsets, length and loops
 * turned into a bar, tests the play position against it and publishes a gain or an unset value.
 * Unknown inputs are held as sentinels on which the calculations rely: INT64_MAX for position and
 * loop count, -1 for the duration.
 */
#include "qorvcommon/derived/RBEnvelopeCallbackRecord.h"

#include <algorithm>

#include "qorvcommon/cues/ReelbankGainEnvelopeIterator.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeList.h"
#include "qorvcommon/cues/SaturatingTime.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

// Every time here comes from a deck archive or a control point: the sums saturate instead of overflowing.

int16 RBEnvelopeCallbackRecord::GetTrackKey(int32 deck, int32 track)
{
   // The sum wraps to 16 bits: deck 2, track 5 gives 1029, while deck 64, track 3 gives 32771,
   // which becomes -32765.
   return static_cast<int16>(static_cast<uint16>((deck * 512) + track));
}

void RBEnvelopeCallbackRecord::ResetCallback()
{
   SetReelbankDeckID(-1, -1, nullptr);
   _trackID = -1;
   _deckPosition = INT64_MAX;
   _trackDuration = -1;
   _trackLoop = INT64_MAX;
   SyntheticCallbackRecord::ResetCallback();
}

void RBEnvelopeCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                             const ControlPointAddress& address)
{
   // The base has to attach the record first, because GetGateway() returns the hub only from then
   // on.
   SyntheticCallbackRecord::SetupCallback(hub, address);
   _trackID = address.GetToken(6);
   SetReelbankDeckID(address.GetToken(4), address.GetToken(5), hub);

   const RefCountableReelbankDeckWatcher* w = GetReelbankDeckWatcher();
   // Unit and deck are taken from the watcher, not from the address; without a watcher both are -1
   // and go into the input addresses as such.
   const int16 unit = w ? static_cast<int16>(w->unit) : -1;
   const int16 deck = w ? static_cast<int16>(w->deck) : -1;
   const int16 key = GetTrackKey(deck, _trackID);
   const ListAddressSet inputs(ControlPointAddress(tok::Reelbank, tok::Deck, tok::Position, unit, deck),
                               ControlPointAddress(tok::Reelbank, tok::Track, tok::Duration, unit, key),
                               ControlPointAddress(tok::Reelbank, tok::Track, tok::Loop, unit, key));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void RBEnvelopeCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
   switch (address.GetToken(2))
   {
   // Each fallback below equals the field's initial value, so an input that loses its value counts
   // as unknown again.
   case tok::Position:
      _deckPosition = value.GetValueInt64(INT64_MAX);
      break;
   case tok::Duration:
      _trackDuration = value.GetValueInt64(-1);
      break;
   case tok::Loop:
      _trackLoop = value.GetValueInt64(INT64_MAX);
      break;
   default:
      return;
   }
   ScheduleUpdateSyntheticValue();
}

void RBEnvelopeCallbackRecord::UpdateSyntheticValue()
{
   // The base version would leave the last gain standing once the position leaves the track; here
   // an unset value replaces it.
   if (IsSynthesisEnabled())
      ComputeAndSetIfEnabled();
   else
      SetSyntheticValue(ControlPointValue());
}

int64 RBEnvelopeCallbackRecord::GetLoops(const ReelbankDeckEntry& entry) const
{
   // A known track loop wins even when it is negative, which GetEstimatedPlayLength() treats as
   // endless.
   if (_trackLoop != INT64_MAX) return _trackLoop;
   return (entry.GetLoopCount() >= 0) ? entry.GetLoopCount() : (INT64_MIN + 1);
}

int64 RBEnvelopeCallbackRecord::GetLength(const ReelbankDeckEntry& entry) const
{
   return (entry.GetPlayLength() >= 0) ? entry.GetPlayLength() : _trackDuration;
}

int64 RBEnvelopeCallbackRecord::GetEstimatedPlayLength(const ReelbankDeckEntry& entry, int64* optLoopLength) const
{
   const int64 length = GetLength(entry);
   // Both early returns leave optLoopLength unwritten, so the caller has to initialise it.
   if (length == INT64_MAX) return INT64_MAX;
   if (length < 0) return -1;

   const int64 loops = GetLoops(entry);
   // The loop is clamped into the track: with length 100, loop start 20 and loop end 150, the end
   // becomes 100 and the loop length 80. A negative start or end means the track's own start or
   // end.
   const int64 loopStart = (entry.GetLoopStart() < 0) ? 0 : std::min(entry.GetLoopStart(), length);
   const int64 loopEnd = (entry.GetLoopEnd() < 0) ? length : std::max(std::min(entry.GetLoopEnd(), length), loopStart);
   const int64 loopLength = loopEnd - loopStart; // 0 <= loopStart <= loopEnd <= length
   if (optLoopLength) *optLoopLength = loopLength;
   // Only a loop that is not empty can make the track endless.
   if ((loops < 0) && (loopEnd > loopStart)) return INT64_MAX;

   int64 skipped = 0;
   // The file offset shortens the result only when the entry has no play length of its own.
   if (entry.GetPlayLength() < 0)
   {
      const int64 fso = entry.GetFileOffset();
      // With an explicit loop end, the part cut from the loop is deducted once, otherwise once per
      // pass. For length 100, loop start 20, no loop end, 3 loops and offset 50, that is 20 + 3 *
      // 30 = 110; with the loop end set to 100 it is 20 + 30 = 50.
      const int64 m = (entry.GetLoopEnd() >= 0) ? 1 : loops;
      if (fso <= loopStart)
         skipped = fso;
      else if (loopEnd <= loopStart)
         skipped = 0;
      else if ((fso - loopStart) > loopLength) // fso > loopStart >= 0: no overflow
         skipped = SaturatingAdd(fso - loopLength, (loops > 0) ? SaturatingMultiply(m, loopLength) : 0);
      else
         skipped = SaturatingAdd(loopStart, (loops > 0) ? SaturatingMultiply(m, fso - loopStart) : 0);
   }
   const int64 duration = ReelbankDeckEntry::CalculateLoopedTrackDuration(loopStart, entry.GetCrossfade(), loops,
                                                                          loopLength, length - loopEnd);
   // Clamping at 0 keeps -1 free to mean an unknown length.
   return std::max<int64>(0, SaturatingSubtract(duration, skipped));
}

RBEnvelopeCallbackRecord::VisibleBarInfo
RBEnvelopeCallbackRecord::GetVisibleBarInfo(const ReelbankDeckEntry& entry) const
{
   static const ReelbankDeckData emptyDeck;
   const RefCountableReelbankDeckWatcher* w = GetReelbankDeckWatcher();
   const ReelbankDeckData& deck = w ? w->deckData : emptyDeck;

   VisibleBarInfo bar;
   bar.start = SaturatingAdd(entry.GetPlayAtTime(), deck.GetDeckPlayOffset());
   const int64 estimate = GetEstimatedPlayLength(entry, &bar.loopLength);
   // An unknown length (-1) yields a bar of zero length, with the end equal to the start.
   bar.end = (estimate == INT64_MAX) ? INT64_MAX : SaturatingAdd(bar.start, std::max<int64>(0, estimate));
   bar.loopCount = GetLoops(entry);
   bar.loopStartTime =
       (entry.GetLoopStart() < 0) ? bar.start : std::min(SaturatingAdd(bar.start, entry.GetLoopStart()), bar.end);
   if (bar.loopCount == 0)
      bar.lastLoopEndTime = bar.loopStartTime;
   else
   {
      // The tail behind the loop end is taken off the bar's end: with end 1500, length 100 and
      // loop end 60, the last loop ends at 1460.
      const int64 length = GetLength(entry);
      const bool noTail = (entry.GetLoopEnd() < 0) || (length == INT64_MAX);
      bar.lastLoopEndTime = SaturatingSubtract(bar.end, noTail ? 0 : SaturatingSubtract(length, entry.GetLoopEnd()));
   }
   bar.flag = false;
   return bar;
}

int64 RBEnvelopeCallbackRecord::GetNanosSinceStartOfTrack(VisibleBarInfo* info) const
{
   const RefCountableReelbankDeckWatcher* w = GetReelbankDeckWatcher();
   // The unknown position needs its own test: an endless bar ends at INT64_MAX too, so the range
   // check below would let it through.
   if ((w == nullptr) || (!w->deckDataValid) || (_deckPosition == INT64_MAX) || (!w->deckData.IsEnabled()) ||
       (_trackID < 0))
      return -1;
   const Ref<ReelbankDeckEntry> entry = w->deckData.GetEntry(static_cast<uint16>(_trackID));
   if ((entry() == nullptr) || (!entry()->IsEnabled())) return -1;

   const VisibleBarInfo bar = GetVisibleBarInfo(*entry());
   // Both ends are inclusive: on a bar from 1000 to 1500, position 1000 gives 0 and 1500 gives
   // 500. The caller's info is written only after this check has passed.
   if ((_deckPosition < bar.start) || (_deckPosition > bar.end)) return -1;
   if (info) *info = bar;
   return SaturatingSubtract(_deckPosition, bar.start);
}

ControlPointValue RBEnvelopeCallbackRecord::CalculateSyntheticValue() const
{
   VisibleBarInfo bar;
   const int64 t = GetNanosSinceStartOfTrack(&bar);
   if (t < 0) return ControlPointValue();
   // A result of 0 or more implies that the watcher exists, so it is used without a null check.
   // The local entry reference keeps the envelope list alive while it is read.
   const RefCountableReelbankDeckWatcher* w = GetReelbankDeckWatcher();
   const Ref<ReelbankDeckEntry> entry = w->deckData.GetEntry(static_cast<uint16>(_trackID));
   if ((entry() == nullptr) || (!entry()->IsEnabled())) return ControlPointValue();

   ControlPointValue ret;
   const ConstReelbankGainEnvelopeListRef& list = entry()->GetGainEnvelopes();
   const ReelbankGainEnvelope* first =
       ((list()) && (list()->GetEnvelopes().HasItems())) ? list()->GetEnvelopes().Head()() : nullptr;
   float gain = 0.0f;
   // IsSimpleGain() supplies the gain directly where it can, and only otherwise is the envelope
   // evaluated at time t. A playable track without envelopes publishes 0, not an unset value.
   if ((first) && (!first->IsSimpleGain(true, &gain)))
      gain = ReelbankGainEnvelopeIterator(*first, t, *entry(), _trackDuration).GetGain();
   ret.SetValueFloat(first ? gain : 0.0f);
   return ret;
}

} // namespace qorvcommon
