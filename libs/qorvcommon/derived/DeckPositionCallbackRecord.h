// [Reelbank, Deck, Position, ...] and [Reelbank, Deck, PositionPercent, ...]: a multitrack deck's play position,
// computed from the deck's time base [Reelbank, Deck, TimeBase, ...] (an encoded int64: the deck stands at -t for
// t <= 0, plays since system time t otherwise, has no position at INT64_MAX). A set of the position seeks: the
// deck's time base is moved instead.
#ifndef QORVCOMMON_DERIVED_DECKPOSITIONCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_DECKPOSITIONCALLBACKRECORD_H

#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

namespace qorvcommon
{

class DeckPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   DeckPositionCallbackRecord() = default;

   /** The time-based reset, then the time-base value is forgotten. */
   void ResetCallback() override;
   /** Seeks: sets the deck's time base so that the deck stands at (or keeps playing from) the target. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** While the deck plays. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   /** Attaches, then subscribes the duration (percent records only) and the time base. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** The int64 position (ns), or for a percent record its float fraction of the duration. */
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   bool IsPercent() const { return _percent; }
   corvid::int64 GetDuration() const { return _duration; }
   const ControlPointAddress& GetTimeBaseAddress() const { return _timeBaseAddress; }
   const ControlPointValue& GetTimeBaseValue() const { return _timeBaseValue; }

private:
   bool _percent = false;
   corvid::int64 _duration = INT64_MAX;
   ControlPointAddress _durationAddress;
   ControlPointAddress _timeBaseAddress;
   ControlPointValue _timeBaseValue;
};

} // namespace qorvcommon

#endif
