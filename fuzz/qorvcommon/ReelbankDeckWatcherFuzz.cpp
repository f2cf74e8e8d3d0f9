// Hands one deck watcher a stream of values of its deck's control point read from the input (flat messages,
// compressed or not, other kinds of value, values of other decks) and connection changes. Checks that every value
// of its deck makes the data valid and tells the holder once, that the deck holds either exactly what the value
// reads to or the default deck (never part of one), that it keeps a bounded number of entries, and that the deck
// it holds writes an archive that reads back to the same deck. A deflated value beyond the archive limits (one that
// states more than the size limit, or whose reading would pass its budget) is refused: the deck, its validity and
// the holder stay as they were.
//
// Operations, each one byte (taken modulo 4) and its operands:
//   0 [u8 compress][u32 length][flat message]   a message value of the watched deck (compressed when odd)
//   1 [u8 kind]                                 a value of the watched deck that is no message (unset, float)
//   2 [u8 unit][u8 deck][u32 length][flat]      a message value under another deck's address
//   3 connection change
#include "DeflatedBlocks.h"
#include "FuzzSupport.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class CountingHolder : public ReelbankDeckWatcherHolder
{
public:
   CountingHolder() : ReelbankDeckWatcherHolder(nullptr) {}
   void WatchedReelbankDeckChanged() override { changes++; }
   uint32 changes = 0;
};

const uint16 UNIT = 3;
const uint16 DECK = 5;

MessageRef ReadMessage(const uint8_t* bytes, uint32 n)
{
   MessageRef m = GetMessageFromPool();
   if ((m() == nullptr) || m()->Unflatten(bytes, n).IsError()) return MessageRef();
   return m;
}

/** The watcher's deck after the value: what the archive reads to (the first entries of a larger deck), else the
 *  default deck. */
void CheckDeck(const ReelbankDeckData& deck, const MessageRef& archive)
{
   ReelbankDeckData fresh;
   if ((archive() == nullptr) || fresh.SetFromArchive(*archive(), false).IsError())
      FUZZ_CHECK(deck.CalculateChecksum() == ReelbankDeckData().CalculateChecksum());
   else if (fresh.GetEntries().GetNumItems() <= MAX_REELBANK_DECK_WATCHER_ENTRIES)
      FUZZ_CHECK(deck.CalculateChecksum() == fresh.CalculateChecksum());
   else
      FUZZ_CHECK(deck.GetEntries().GetNumItems() == MAX_REELBANK_DECK_WATCHER_ENTRIES);
}

void CheckRoundTrip(const ReelbankDeckData& deck)
{
   Message archive;
   FUZZ_CHECK(deck.SaveToArchive(archive).IsOK());
   ReelbankDeckData again;
   FUZZ_CHECK(again.SetFromArchive(archive, false).IsOK());
   FUZZ_CHECK(again.CalculateChecksum() == deck.CalculateChecksum());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   CountingHolder holder;
   holder.SetReelbankDeckID(UNIT, DECK, nullptr);
   ReelbankDeckWatcher& w = *holder.GetReelbankDeckWatcher();
   const ControlPointAddress mine = GetReelbankDeckDataAddress(UNIT, DECK);
   corvid_fuzz::FuzzInputReader in(data, size);
   uint8 op;
   while (in.Value(op))
   {
      const uint32 toldBefore = holder.changes;
      switch (op % 4)
      {
      case 0:
      {
         uint8 compress;
         const uint8_t* flat;
         uint32 n;
         if (!(in.Value(compress) && in.Chunk(flat, n))) return 0;
         MessageRef m = ReadMessage(flat, n);
         if (m() == nullptr) break;
         if (compress % 2) m = DeflateMessage(m, 6, true);
         ControlPointValue v;
         v.SetValueMessage(m);
         const uint32 before = w.deckData.CalculateChecksum();
         const bool wasValid = w.deckDataValid;
         w.ControlPointValueUpdated(mine, v);
         MessageRef archive;
         const status_t inflated = InflateCueArchive(m, archive);
         FUZZ_CHECK((corvid_fuzz::StatedInflatedSize(m) > MAX_INFLATED_CUE_ARCHIVE_SIZE) ==
                    (inflated == B_INFLATED_SIZE_OVER_LIMIT));
         if ((inflated == B_INFLATED_SIZE_OVER_LIMIT) || (inflated == B_MESSAGE_READ_OVER_BUDGET))
         {
            FUZZ_CHECK((holder.changes == toldBefore) && (w.deckDataValid == wasValid) &&
                       (w.deckData.CalculateChecksum() == before));
            break;
         }
         FUZZ_CHECK(w.deckDataValid && (holder.changes == toldBefore + 1));
         CheckDeck(w.deckData, inflated.IsOK() ? archive : MessageRef());
         break;
      }
      case 1:
      {
         uint8 kind;
         if (!in.Value(kind)) return 0;
         ControlPointValue v;
         if (kind % 2) v.SetValueFloat(1.0f);
         w.ControlPointValueUpdated(mine, v);
         FUZZ_CHECK(w.deckDataValid && (holder.changes == toldBefore + 1));
         FUZZ_CHECK(w.deckData.CalculateChecksum() == ReelbankDeckData().CalculateChecksum());
         break;
      }
      case 2:
      {
         uint8 unit, deck;
         const uint8_t* flat;
         uint32 n;
         if (!(in.Value(unit) && in.Value(deck) && in.Chunk(flat, n))) return 0;
         const uint32 before = w.deckData.CalculateChecksum();
         const bool wasValid = w.deckDataValid;
         ControlPointValue v;
         v.SetValueMessage(ReadMessage(flat, n));
         const ControlPointAddress other = GetReelbankDeckDataAddress(unit, deck);
         w.ControlPointValueUpdated(other, v);
         if (other != mine)
            FUZZ_CHECK((holder.changes == toldBefore) && (w.deckDataValid == wasValid) &&
                       (w.deckData.CalculateChecksum() == before));
         break;
      }
      default:
         w.MixerGatewayConnectionStateChanged();
         FUZZ_CHECK(!w.deckDataValid && (holder.changes == toldBefore));
         break;
      }
      FUZZ_CHECK(w.deckData.GetEntries().GetNumItems() <= MAX_REELBANK_DECK_WATCHER_ENTRIES);
   }
   CheckRoundTrip(w.deckData);
   return 0;
}
