#include "qorvcommon/watchers/ReelbankDeckWatcher.h"

#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"

namespace qorvcommon
{

using namespace corvid;

ControlPointAddress GetReelbankDeckDataAddress(uint16 unit, uint16 deck)
{
   return ControlPointAddress(0x8014, 0x802B, 0x806C, unit, deck); // [Reelbank, Deck, Media, unit, deck]
}

status_t ReelbankDeckWatcher::KeepFirstEntries(ReelbankDeckData& parsed) const
{
   // The archive comes from the network: a deck keeps a bounded number of entries.
   const uint32 numEntries = parsed.GetEntries().GetNumItems();
   if (numEntries <= MAX_REELBANK_DECK_WATCHER_ENTRIES) return B_NO_ERROR;
   LogTime(LOG_LEVEL_ERRORS,
           "ReelbankDeckWatcher:  Reelbank Deck #%u of Unit #%u has %u entries; only the first %u are kept\n", deck,
           unit, numEntries, MAX_REELBANK_DECK_WATCHER_ENTRIES);
   Queue<uint16> surplus;
   uint32 i = 0;
   for (auto it = parsed.GetEntries().GetIterator(); it.HasCurrent(); it++)
      if ((i++ >= MAX_REELBANK_DECK_WATCHER_ENTRIES) && (surplus.AddTail(it.CurrentKey()).IsError()))
         return B_OUT_OF_MEMORY;
   for (uint32 j = 0; j < surplus.GetNumItems(); j++) (void)parsed.RemoveEntry(surplus[j]);
   return B_NO_ERROR;
}

ReelbankDeckWatcher::ReelbankDeckWatcher(uint16 unitNumber, uint16 deckNumber, IControlPointValueUpdateGateway* gateway)
    : IControlPointValueSubscriber(gateway, false), unit(unitNumber), deck(deckNumber)
{
   if (gateway == nullptr) return;
   const status_t ret = gateway->AddMixerSubscription(SingleAddressSet(GetReelbankDeckDataAddress(unit, deck)), this);
   if (ret.IsError())
      LogTime(LOG_LEVEL_ERRORS, "ReelbankDeckWatcher could not subscribe to Reelbank Deck #%u of Unit #%u! [%s]\n",
              deck, unit, ret());
}

ReelbankDeckWatcher::~ReelbankDeckWatcher()
{
   holders.Clear();
}

void ReelbankDeckWatcher::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
   if (address != GetReelbankDeckDataAddress(unit, deck)) return;

   // Read into a deck of its own first, so that a value that does not read never leaves a partial deck behind.
   const MessageRef& given = value.GetValueMessage();
   MessageRef archive;
   status_t ret = given() ? InflateCueArchive(given, archive) : B_BAD_DATA;
   if ((ret == B_INFLATED_SIZE_OVER_LIMIT) || (ret == B_MESSAGE_READ_OVER_BUDGET))
   {
      // Refused: the deck keeps what it had, and the holders have nothing new to read.
      LogTime(
          LOG_LEVEL_ERRORS,
          "ReelbankDeckWatcher:  The value of Reelbank Deck #%u of Unit #%u holds more once inflated than a deck may "
          "(%u bytes, a read unit per %u of them); it is refused and the deck kept as it was [%s]\n",
          deck, unit, MAX_INFLATED_CUE_ARCHIVE_SIZE, CUE_ARCHIVE_BYTES_PER_READ_UNIT, ret());
      return;
   }
   ReelbankDeckData parsed;
   if (ret.IsOK()) ret = parsed.SetFromArchive(*archive(), false);
   if (ret.IsOK()) ret = KeepFirstEntries(parsed);
   if (ret.IsOK())
      deckData = parsed;
   else
   {
      // An empty value is the gateway blanking the deck when the link goes: nothing to report.
      if (value.GetValueType() != VALUE_TYPE_UNSET)
         LogTime(LOG_LEVEL_ERRORS,
                 "ReelbankDeckWatcher:  The value of Reelbank Deck #%u of Unit #%u is not a readable deck [%s]; the "
                 "default deck stands in\n",
                 deck, unit, ret());
      deckData = ReelbankDeckData();
   }
   deckDataValid = true;

   // A registered iterator, so that a holder may leave the table from inside its call.
   for (auto it = holders.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->WatchedReelbankDeckChanged();
}

void ReelbankDeckWatcher::MixerGatewayConnectionStateChanged()
{
   deckDataValid = false;
   deckData = ReelbankDeckData();
}

} // namespace qorvcommon
