// The deck watcher: its subscription, the values of its deck's control point (plain, compressed, unreadable, for
// other decks, compressed beyond the inflate limit), the connection state, the bound on entries, and its holders
// sharing it through the hub's table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"
#include "support/AllocationMeter.h"
#include "support/DeflatedBomb.h"
#include "support/LogCapture.h"
#include "support/RecordingControlPointGateway.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Also keeps the addresses of each subscription. */
class SubscriptionRecorder : public qorvcommon_test::RecordingControlPointGateway
{
public:
   // The addresses are noted before the base class answers, so a refused subscription is recorded
   // too.
   status_t AddMixerSubscription(const IControlPointAddressSet& a, IControlPointValueSubscriber* s) override
   {
      subscribed.push_back(set_test::Addresses(a));
      return RecordingControlPointGateway::AddMixerSubscription(a, s);
   }
   // Holds one inner list for each subscription, in the order of the calls, so its size tells how
   // often a watcher subscribed.
   std::vector<std::vector<ControlPointAddress>> subscribed;
};

/** A deck with a trim and the given number of entries (ids 0, 1, 2...). */
MessageRef DeckArchive(float trim, uint32 numEntries)
{
   ReelbankDeckData deck;
   deck.SetTrim(trim);
   deck.SetOnCompleteCommand("next");
   for (uint32 i = 0; i < numEntries; i++)
   {
      Ref<ReelbankDeckEntry> e(newnothrow ReelbankDeckEntry);
      e()->SetFileName(String("track%1.wav").Arg(i));
      if (deck.PutEntry(static_cast<uint16>(i), e).IsError()) return MessageRef();
   }
   MessageRef m = GetMessageFromPool();
   return (m() && deck.SaveToArchive(*m()).IsOK()) ? m : MessageRef();
}

ControlPointValue MessageValue(const MessageRef& m)
{
   ControlPointValue v;
   v.SetValueMessage(m);
   return v;
}

// Serves as the mark of a reset deck: a watcher whose data has this checksum holds the default
// deck.
const uint32 DEFAULT_DECK_CHECKSUM = ReelbankDeckData().CalculateChecksum();

// Writes its name into a journal when it is told of a change. Several holders can share one
// journal, which then shows who was told and in what order.
class JournalDeckHolder : public ReelbankDeckWatcherHolder
{
public:
   JournalDeckHolder(std::vector<std::string>& journal, std::string name, SharedWatcherTable* table)
       : ReelbankDeckWatcherHolder(table), _journal(journal), _name(std::move(name))
   {
   }
   void WatchedReelbankDeckChanged() override { _journal.push_back(_name); }

private:
   // Only a reference is kept, so the journal must be declared before the holder and outlive it.
   std::vector<std::string>& _journal;
   std::string _name;
};

// A holder whose deck has a value of its own, with its journal emptied: what a refused value must leave alone.
struct HeldDeck
{
   HeldDeck()
   {
      // The order matters: the watcher exists only once the holder has a deck, the checksum is
      // taken after the value has arrived, and the journal is cleared last because that value was
      // reported to the holder.
      holder.SetReelbankDeckID(1, 2, nullptr);
      watcher = holder.GetReelbankDeckWatcher();
      watcher->ControlPointValueUpdated(address, MessageValue(DeckArchive(-1.0f, 1)));
      checksum = watcher->deckData.CalculateChecksum();
      journal.clear();
   }
   // The last two numbers are the unit and the deck, matching the ID 1, 2 given to the holder.
   const ControlPointAddress address{0x8014, 0x802B, 0x806C, 1, 2};
   std::vector<std::string> journal;
   JournalDeckHolder holder{journal, "h", nullptr};
   // Points to an object kept by the holder, so it is valid only while the holder stays on this
   // deck.
   ReelbankDeckWatcher* watcher = nullptr;
   uint32 checksum = 0;
};

} // namespace

TEST(ReelbankDeckWatcherSubscription, SubscribesToItsDecksControlPoint)
{
   SubscriptionRecorder gw;
   {
      // The inner block ends the watcher's life, so that its unregistering can be checked
      // afterwards.
      ReelbankDeckWatcher w(1, 2, &gw);
      ASSERT_EQ(gw.Names(), (std::vector<std::string>{"RegisterSubscriber", "AddMixerSubscription"}));
      EXPECT_EQ(gw.calls[0].text, "false");
      ASSERT_EQ(gw.subscribed.size(), 1u);
      EXPECT_EQ(gw.subscribed[0], std::vector<ControlPointAddress>{ControlPointAddress(0x8014, 0x802B, 0x806C, 1, 2)});
      EXPECT_FALSE(w.deckDataValid);
   }
   EXPECT_EQ(gw.calls.back().name, "UnregisterSubscriber");

   // Makes the recorder answer with an error. The log capture must exist before the watcher,
   // because subscribing happens in the constructor.
   gw.result = B_IO_ERROR;
   LogCapture log;
   ReelbankDeckWatcher w(4, 7, &gw);
   EXPECT_TRUE(log.Contains(std::string("ReelbankDeckWatcher could not subscribe to Reelbank Deck #7 of Unit #4! [") +
                            B_IO_ERROR() + "]"));
}

TEST(ReelbankDeckWatcherValues, EachValueOfItsDeckReplacesTheDataAndTellsTheHolders)
{
   const MessageRef deck = DeckArchive(3.5f, 2);
   ASSERT_NE(deck(), nullptr);
   // Has the type code of a real deck and a field "_zlib" whose twelve bytes are not deflated
   // data, so reading fails at the inflating step.
   MessageRef damaged = GetMessageFromPool(deck()->what);
   ASSERT_TRUE(damaged()->AddData("_zlib", B_RAW_TYPE, "not deflated", 12).IsOK());
   ControlPointValue number;
   number.SetValueFloat(2.0f);
   const ControlPointAddress mine(0x8014, 0x802B, 0x806C, 1, 2);
   struct Case
   {
      const char* title;
      ControlPointAddress address;
      ControlPointValue value;
      bool reaches;  // the holders are told and the data is valid
      bool readable; // the deck read from the value; otherwise the default deck
      bool logged;
   };
   // An unreadable value at the right address still counts as a value: the deck becomes the
   // default one, the holders are told and one event is logged. A blank does the same without
   // logging. A value at another address, even one that only adds a further number, changes
   // nothing.
   const Case cases[] = {
       {"a deck", mine, MessageValue(deck), true, true, false},
       {"the same deck compressed", mine, MessageValue(DeflateMessage(deck, 6, true)), true, true, false},
       {"another deck of the unit", ControlPointAddress(0x8014, 0x802B, 0x806C, 1, 3), MessageValue(deck), false, false,
        false},
       {"a longer address", ControlPointAddress(0x8014, 0x802B, 0x806C, 1, 2, 1), MessageValue(deck), false, false,
        false},
       {"a number", mine, number, true, false, true},
       {"an archive of another kind", mine, MessageValue(GetMessageFromPool(0x1234)), true, false, true},
       {"a compressed block that does not inflate", mine, MessageValue(damaged), true, false, true},
       {"the gateway's blank", mine, ControlPointValue(), true, false, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      std::vector<std::string> journal;
      // The table is declared before the holders that point to it, so it is destroyed after them.
      Hashtable<uint32, Ref<SharedWatcher>> table;
      // Both holders use the same table and deck and so share one watcher; a value given to it
      // must reach both, in the order in which they joined.
      JournalDeckHolder first(journal, "first", &table), second(journal, "second", &table);
      first.SetReelbankDeckID(1, 2, nullptr);
      second.SetReelbankDeckID(1, 2, nullptr);
      ReelbankDeckWatcher* w = first.GetReelbankDeckWatcher();
      ASSERT_NE(w, nullptr);
      // Something other than the default deck before, so that a reset shows.
      w->ControlPointValueUpdated(mine, MessageValue(DeckArchive(-1.0f, 1)));
      // The value just sent has reported to both holders and marked the data as valid. Both traces
      // are removed, so that the checks below see only the effect of the case's own value.
      journal.clear();
      w->deckDataValid = false;

      // Created after the preparing value, so only events of the tested value are counted.
      LogCapture log;
      w->ControlPointValueUpdated(c.address, c.value);
      EXPECT_EQ(w->deckDataValid, c.reaches);
      const std::vector<std::string> told =
          c.reaches ? std::vector<std::string>{"first", "second"} : std::vector<std::string>();
      EXPECT_EQ(journal, told);
      EXPECT_EQ(log.events.size(), c.logged ? 1u : 0u);
      // A trim of -1 is that of the deck sent beforehand, so it shows that the data was left
      // alone.
      if (!c.reaches)
         EXPECT_EQ(w->deckData.GetTrim(), -1.0f);
      else if (c.readable)
      {
         EXPECT_EQ(w->deckData.GetTrim(), 3.5f);
         EXPECT_EQ(w->deckData.GetEntries().GetNumItems(), 2u);
         // Read from the plain archive in each readable case, so the compressed value must give
         // the same deck as the uncompressed one.
         ReelbankDeckData expected;
         ASSERT_TRUE(expected.SetFromArchive(*deck(), false).IsOK());
         EXPECT_EQ(w->deckData.CalculateChecksum(), expected.CalculateChecksum());
      }
      else
         EXPECT_EQ(w->deckData.CalculateChecksum(), DEFAULT_DECK_CHECKSUM);
   }
}

TEST(ReelbankDeckWatcherValues, ACompressedValueBeyondTheInflateLimitIsRefusedAndTheDeckKept)
{
   // A readable deck padded to just past the limit, deflated into about 128 KiB.
   const MessageRef bomb = test_support::MakeDeflatedBomb(*DeckArchive(7.0f, 1)(), MAX_INFLATED_CUE_ARCHIVE_SIZE + 1);
   ASSERT_NE(bomb(), nullptr);
   // Prepared before the log capture and the meter, so neither of them counts its setup.
   HeldDeck deck;

   LogCapture log;
   {
      // Measures only the update itself. The peak must stay below 1 MiB, so the value has to be
      // refused without holding its inflated form in memory.
      test_support::AllocationMeter meter;
      deck.watcher->ControlPointValueUpdated(deck.address, MessageValue(bomb));
      EXPECT_LT(meter.GetPeakBytes(), 1 << 20);
   }
   // Going over a limit differs from being unreadable: the earlier deck stays valid instead of
   // being replaced by the default one, and the holder is not told.
   EXPECT_TRUE(deck.watcher->deckDataValid);
   EXPECT_EQ(deck.watcher->deckData.GetTrim(), -1.0f);
   EXPECT_EQ(deck.watcher->deckData.CalculateChecksum(), deck.checksum);
   EXPECT_TRUE(deck.journal.empty());
   // Stops the test on a wrong count, as the next line reads the first event.
   ASSERT_EQ(log.events.size(), 1u);
   EXPECT_NE(log.events[0].text.find(B_INFLATED_SIZE_OVER_LIMIT()), std::string::npos) << log.text;
}

TEST(ReelbankDeckWatcherValues, ACompressedValueOfMoreItemsThanItsSizeAllowsIsRefusedAndTheDeckKept)
{
   // A readable deck with 200 000 empty raw items beside it: 800 KB where its size allows 100 000 read units.
   MessageRef flood = DeckArchive(7.0f, 1);
   ASSERT_NE(flood(), nullptr);
   const ByteBufferRef none = GetByteBufferFromPool(0);
   // Each item is added under the same name and with the same empty buffer, so the number of items
   // grows while the content does not.
   for (int i = 0; i < 200000; i++) ASSERT_TRUE(flood()->AddFlat("x", Ref<FlatCountable>(none)).IsOK());
   HeldDeck deck;

   LogCapture log;
   // The many equal items deflate well, so it is the count of items read, and not the size of the
   // compressed value, that leads to the refusal.
   deck.watcher->ControlPointValueUpdated(deck.address, MessageValue(DeflateMessage(flood, 6, true)));
   EXPECT_TRUE(deck.watcher->deckDataValid);
   EXPECT_EQ(deck.watcher->deckData.CalculateChecksum(), deck.checksum);
   EXPECT_TRUE(deck.journal.empty());
   EXPECT_TRUE(log.Contains("it is refused and the deck kept as it was [Message Read over Budget]")) << log.text;
}

TEST(ReelbankDeckWatcherValues, AConnectionChangeResetsTheDeckSilently)
{
   std::vector<std::string> journal;
   JournalDeckHolder h(journal, "h", nullptr);
   h.SetReelbankDeckID(1, 2, nullptr);
   ReelbankDeckWatcher* w = h.GetReelbankDeckWatcher();
   w->ControlPointValueUpdated(ControlPointAddress(0x8014, 0x802B, 0x806C, 1, 2), MessageValue(DeckArchive(2, 3)));
   // Removes the entry written for the deck that has just arrived; otherwise the check for silence
   // would fail.
   journal.clear();
   w->MixerGatewayConnectionStateChanged();
   // Losing or changing the connection makes the data invalid and puts the default deck in its
   // place, but the holder's change method is not called.
   EXPECT_FALSE(w->deckDataValid);
   EXPECT_EQ(w->deckData.CalculateChecksum(), DEFAULT_DECK_CHECKSUM);
   EXPECT_TRUE(journal.empty());
}

TEST(ReelbankDeckWatcherValues, ADeckKeepsABoundedNumberOfEntries)
{
   // Needs neither a gateway nor a holder, since the value is handed to the watcher directly.
   ReelbankDeckWatcher w(1, 2, nullptr);
   LogCapture log;
   w.ControlPointValueUpdated(ControlPointAddress(0x8014, 0x802B, 0x806C, 1, 2),
                              MessageValue(DeckArchive(0, MAX_REELBANK_DECK_WATCHER_ENTRIES + 3)));
   EXPECT_TRUE(w.deckDataValid);
   // Three entries too many were sent, with ids counting up from 0. The lowest ids are kept, and
   // the id equal to the limit is the first one missing.
   EXPECT_EQ(w.deckData.GetEntries().GetNumItems(), MAX_REELBANK_DECK_WATCHER_ENTRIES);
   EXPECT_NE(w.deckData.GetEntry(0)(), nullptr);
   EXPECT_EQ(w.deckData.GetEntry(static_cast<uint16>(MAX_REELBANK_DECK_WATCHER_ENTRIES))(), nullptr);
   // One event covers all the entries left out, not one for each.
   EXPECT_EQ(log.events.size(), 1u);
}

TEST(ReelbankDeckHolders, TheLastHolderToLeaveDestroysTheWatcherAtOnce)
{
   // Declared before the holders because a watcher unregisters from its gateway when it is
   // destroyed, so the gateway must still exist then.
   SubscriptionRecorder gw;
   std::vector<std::string> journal;
   Hashtable<uint32, Ref<SharedWatcher>> table;
   JournalDeckHolder a(journal, "a", &table), b(journal, "b", &table);
   a.SetReelbankDeckID(1, 2, &gw);
   b.SetReelbankDeckID(1, 2, &gw);
   RefCountableReelbankDeckWatcher* w = a.GetReelbankDeckWatcher();
   ASSERT_NE(w, nullptr);
   EXPECT_EQ(b.GetReelbankDeckWatcher(), w);
   // Taken while the watcher is alive, as it is used further down to ask the gateway about a
   // watcher that is gone by then.
   const IControlPointValueSubscriber* subscriber = w; // as the gateway knows it
   EXPECT_EQ(gw.subscribed.size(), 1u);
   // The key holds the unit in the upper 16 bits and the deck in the lower 16: unit 1, deck 2
   // gives 0x00010002.
   EXPECT_TRUE(table.ContainsKey(0x00010002));

   // The same deck with another gateway keeps the watcher.
   SubscriptionRecorder other;
   a.SetReelbankDeckID(1, 2, &other);
   EXPECT_EQ(a.GetReelbankDeckWatcher(), w);
   // The new gateway is not even asked, because a holder that keeps its deck keeps its watcher and
   // that watcher's subscription.
   EXPECT_TRUE(other.calls.empty());

   a.SetReelbankDeckID(1, 3, &gw);
   EXPECT_TRUE(gw.Holds(subscriber)); // b still holds it
   // A negative unit means no deck, so b ends up without a watcher. It was the last holder of deck
   // 2, whose watcher goes away within this call.
   b.SetReelbankDeckID(-1, 5, &gw);
   EXPECT_EQ(b.GetReelbankDeckWatcher(), nullptr);
   EXPECT_FALSE(gw.Holds(subscriber)); // destroyed: it unregistered
   EXPECT_FALSE(table.ContainsKey(0x00010002));
   // The watcher of deck 3 is still held by a and must not be affected.
   EXPECT_TRUE(table.ContainsKey(0x00010003));

   b.SetReelbankDeckID(1, 2, &gw);
   // The three subscriptions are deck 2, deck 3 and deck 2 again, as the first watcher of deck 2
   // was not kept for reuse.
   EXPECT_EQ(gw.subscribed.size(), 3u); // a new watcher subscribes again
}

TEST(ReelbankDeckHolders, WithoutATableEachHolderKeepsItsOwnWatcher)
{
   SubscriptionRecorder gw;
   std::vector<std::string> journal;
   JournalDeckHolder a(journal, "a", nullptr), b(journal, "b", nullptr);
   // Unit 0 with deck 0 is a real deck, unlike a negative unit. With no table to find each other
   // through, the two holders subscribe separately.
   a.SetReelbankDeckID(0, 0, &gw);
   b.SetReelbankDeckID(0, 0, &gw);
   EXPECT_NE(a.GetReelbankDeckWatcher(), b.GetReelbankDeckWatcher());
   EXPECT_EQ(gw.subscribed.size(), 2u);
}
