// ReelbankDeckWatcher: the data of one multitrack deck of one unit, mirrored from the deck's control point, whose
// value is the deck's archive (possibly compressed).
#ifndef QORVCOMMON_WATCHERS_REELBANKDECKWATCHER_H
#define QORVCOMMON_WATCHERS_REELBANKDECKWATCHER_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon
{

class ReelbankDeckWatcherHolder;

/** The most entries a watched deck keeps; a value with more keeps the first ones (logged). */
inline constexpr corvid::uint32 MAX_REELBANK_DECK_WATCHER_ENTRIES = 4096;

/** The control point that carries a deck's data: [Reelbank, Deck, Media, unit, deck]. */
ControlPointAddress GetReelbankDeckDataAddress(corvid::uint16 unit, corvid::uint16 deck);

class ReelbankDeckWatcher : public IControlPointValueSubscriber
{
public:
   /** Subscribes to the deck's control point, when a gateway is given. */
   ReelbankDeckWatcher(corvid::uint16 unit, corvid::uint16 deck, IControlPointValueUpdateGateway* gateway);

   /** Forgets the holders without telling them. */
   ~ReelbankDeckWatcher() override;

   /** Reads a value of the deck's control point into the deck data (the default deck when it is no readable
    *  deck) and tells every holder. A deflated value beyond CUE_ARCHIVE_LIMITS (one that states more than
    *  MAX_INFLATED_CUE_ARCHIVE_SIZE bytes, or whose reading would cost more than its budget) is refused (logged):
    *  the deck data and its validity stay as they were and nobody is told. */
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   /** Marks the data invalid and resets it to the default deck, telling nobody. */
   void MixerGatewayConnectionStateChanged() override;

   /** Drops every entry beyond the first MAX_REELBANK_DECK_WATCHER_ENTRIES (logged). */
   corvid::status_t KeepFirstEntries(ReelbankDeckData& parsed) const;

   const corvid::uint16 unit;
   const corvid::uint16 deck;
   bool deckDataValid = false; // a value arrived since construction or the last connection change
   ReelbankDeckData deckData;
   corvid::Hashtable<ReelbankDeckWatcherHolder*, corvid::Void> holders; // in registration order
};

} // namespace qorvcommon

#endif
