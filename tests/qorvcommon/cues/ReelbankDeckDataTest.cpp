/*
 * Tests the data of a reelbank deck: its settings, its table of entries by id, and the play
 * channels those entries hold. One group saves decks to messages and reads them back, checking
 * defaults, entry order, id limits and the checksum that stands for a deck's content. Another
 * covers lookups over the entries, such as references found in commands, titles, and free ids and
 * channels. The last group changes channels: pending entries are given theirs by UpdateSends(),
 * which also moves them to the end of the table, and a swap exchanges channels between two units.
 * Entries are held by reference, so an assigned deck shares them with its source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FailingAllocation.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/ReelbankDeckData.h"

using namespace corvid;
using namespace qorvcommon;

namespace deck_data_test
{

// By default an entry counts as already assigned, so UpdateSends() leaves it alone. A test has to
// pass the pending or block mode to have channels handed out.
Ref<ReelbankDeckEntry> Entry(std::initializer_list<int16> channels = {}, int32 sendsMode = REELBANK_SENDS_MODE_ASSIGNED,
                             uint8 action = REELBANK_ACTION_PLAYBACK)
{
   Ref<ReelbankDeckEntry> e(new ReelbankDeckEntry);
   // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
   for (int16 c : channels) EXPECT_TRUE(e()->GetPlayChannels().AddTail(c).IsOK());
   e()->SetSendsMode(sendsMode);
   e()->SetAction(action);
   return e;
}

// A command track keeps its command text in the file name field; only the action tells it from a
// playback entry with a file.
Ref<ReelbankDeckEntry> CommandTrack(const char* command, bool enabled = true)
{
   Ref<ReelbankDeckEntry> e = Entry({}, REELBANK_SENDS_MODE_ASSIGNED, REELBANK_ACTION_COMMAND);
   e()->SetFileName(command);
   e()->SetEnabled(enabled);
   return e;
}

// Gives the ids in table order, not sorted, so that tests can see entries being moved.
std::vector<uint16> Ids(const ReelbankDeckData& deck)
{
   std::vector<uint16> ids;
   for (auto it = deck.GetEntries().GetIterator(); it.HasCurrent(); it++) ids.push_back(it.CurrentKey());
   return ids;
}

template <typename T>
std::vector<T> Items(const Queue<T>& q)
{
   std::vector<T> v;
   for (const T& item : q) v.push_back(item);
   return v;
}

std::vector<int16> Channels(const Queue<int16>& q)
{
   return Items(q);
}

// Reads into a new deck each time, so the result depends on the message alone.
ReelbankDeckData ReadBack(const Message& msg)
{
   ReelbankDeckData deck;
   EXPECT_TRUE(deck.SetFromArchive(msg, false).IsOK());
   return deck;
}

/** A deck with every field away from its default. */
ReelbankDeckData FullDeck()
{
   ReelbankDeckData d;
   d.SetEnabled(false);
   d.SetOnRecallAction(REELBANK_ON_RECALL_CONTINUE);
   d.SetOnCompleteAction(REELBANK_ON_COMPLETE_PAUSE);
   d.SetOnTimeCodeCompleteAction(REELBANK_ON_TIME_CODE_COMPLETE_REWIND);
   d.SetOnCompleteCommand("recall cue 4");
   d.SetDeckPlayOffset(5);
   d.SetRofValue(6);
   d.SetSenFlag(true);
   d.SetStmValue(7);
   d.GetUnits() = IndexRangeSet(1, 2);
   d.GetDecks() = IndexRangeSet(3, 3);
   d.SetCddFlag(true);
   d.SetGnuFlag(true);
   d.SetKeyString("key");
   d.SetTrim(-1.5f);
   d.SetFadeTime(250);
   EXPECT_TRUE(d.PutEntry(9, Entry({4})).IsOK());
   Ref<IndexRangeSet> inputs(new IndexRangeSet(0, 3));
   EXPECT_TRUE(d.GetAutoSelects().Put(ControlPointAddress(0x800A), inputs).IsOK());
   return d;
}

TEST(ReelbankDeckDataTest, DefaultDeckArchive)
{
   // A new deck holds nothing but defaults, and defaults are not written, so its archive is a
   // message with a type code and no fields.
   const ReelbankDeckData fresh;
   EXPECT_EQ(fresh.GetSubcueType(), 3u);
   Message msg;
   ASSERT_TRUE(fresh.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.what, 3u);
   EXPECT_EQ(msg.GetNumNames(), 0u);

   const ReelbankDeckData back = ReadBack(msg);
   EXPECT_EQ(back.GetUnits(), IndexRangeSet(0, 0)); // read back: unit 0, unlike a new deck
   EXPECT_TRUE(fresh.GetUnits().IsWildcard());
   EXPECT_TRUE(back.GetDecks().IsWildcard());

   // An arbitrary starting value: the deck adds nothing to the meta data word, so it must come
   // back as it went in.
   uint32 word = 1234;
   fresh.CalculateMetaData(word);
   EXPECT_EQ(word, 1234u);

   // Another subcue type is refused and changes nothing.
   ReelbankDeckData full = FullDeck();
   const uint32 sum = full.CalculateChecksum();
   Message commands(SUBCUE_TYPE_COMMANDS);
   EXPECT_EQ(full.SetFromArchive(commands, false), B_TYPE_MISMATCH);
   EXPECT_EQ(full.CalculateChecksum(), sum);
}

TEST(ReelbankDeckDataTest, ArchiveRoundTrip)
{
   const ReelbankDeckData full = FullDeck();
   Message msg;
   ASSERT_TRUE(full.SaveToArchive(msg).IsOK());
   const ReelbankDeckData back = ReadBack(msg);
   EXPECT_EQ(back.CalculateChecksum(), full.CalculateChecksum());
   // Compared on its own, since equal checksums would not reveal its loss.
   EXPECT_EQ(back.GetOnTimeCodeCompleteAction(), REELBANK_ON_TIME_CODE_COMPLETE_REWIND); // not in the checksum
   EXPECT_EQ(back.GetUnits(), full.GetUnits());
   EXPECT_EQ(back.GetDecks(), full.GetDecks());
   EXPECT_EQ(back.GetAutoSelects().GetNumItems(), 1u);
   // Saving the deck that was read must give the same message again, so a field that is written
   // but not read back would show up here.
   Message again;
   ASSERT_TRUE(back.SaveToArchive(again).IsOK());
   EXPECT_EQ(again, msg);

   // Reading starts afresh: nothing of the deck read into survives.
   ReelbankDeckData reused = FullDeck();
   ASSERT_TRUE(reused.SetFromArchive(Message(3), false).IsOK());
   // Compared with another deck read from an empty archive, not with a new one, because reading
   // sets the units to 0 where a new deck has the wildcard.
   EXPECT_EQ(reused.CalculateChecksum(), ReadBack(Message(3)).CalculateChecksum());
   EXPECT_TRUE(reused.GetEntries().IsEmpty());

   // Only a different on-recall action is written.
   ReelbankDeckData onRecall;
   onRecall.SetOnRecallAction(REELBANK_ON_RECALL_CONTINUE);
   Message m;
   ASSERT_TRUE(onRecall.SaveToArchive(m).IsOK());
   // Starts at -1 so that the 0 found below is known to come from the message. The continue action
   // is 0 and is written all the same, because what matters is whether it differs from the
   // default, not whether it is zero.
   int32 ra = -1;
   EXPECT_TRUE(m.FindInt32("rbd_ra", ra).IsOK());
   EXPECT_EQ(ra, 0);
   EXPECT_EQ(m.GetNumNames(), 1u);
}

TEST(ReelbankDeckDataTest, EntriesArchiveInIdOrder)
{
   ReelbankDeckData deck;
   // Put in out of order, and each entry plays on the channel equal to its id, so a mix-up of ids
   // and entries while sorting would be noticed.
   for (uint16 id : {7, 2, 5}) ASSERT_TRUE(deck.PutEntry(id, Entry({static_cast<int16>(id)})).IsOK());
   Message msg;
   ASSERT_TRUE(deck.SaveToArchive(msg).IsOK());
   EXPECT_EQ(Ids(deck), (std::vector<uint16>{7, 2, 5})); // the deck's own order stays

   std::vector<int16> archived;
   MessageRef e;
   // Entries are stored under one field name, so the loop runs until the next index is not found.
   for (uint32 i = 0; msg.FindMessage("rbd_e", i, e).IsOK(); i++)
   {
      EXPECT_EQ(e()->what, 0u);
      int16 id;
      ASSERT_TRUE(e()->FindInt16("rbd_id", id).IsOK());
      archived.push_back(id);
   }
   EXPECT_EQ(archived, (std::vector<int16>{2, 5, 7}));
   const ReelbankDeckData back = ReadBack(msg);
   EXPECT_EQ(Ids(back), (std::vector<uint16>{2, 5, 7}));
   EXPECT_EQ(Channels(back.GetEntry(5)()->GetPlayChannels()), (std::vector<int16>{5}));

   // Entry messages without a usable id are dropped; an int8 id is taken; a repeated id takes the first place.
   Message loose(3);
   // Builds an entry message by hand. The caller decides how the id is stored, or leaves it out,
   // and the file name tells later which message an entry came from.
   const auto addEntry = [&](const std::function<void(Message&)>& id, const char* file)
   {
      MessageRef m = GetMessageFromPool(0);
      id(*m());
      ASSERT_TRUE(m()->AddString("rbe_fn", file).IsOK());
      ASSERT_TRUE(loose.AddMessage("rbd_e", m).IsOK());
   };
   addEntry([](Message& m) { (void)m.AddInt16("rbd_id", 4); }, "a");
   addEntry([](Message& m) { (void)m.AddInt16("rbd_id", -1); }, "b");
   addEntry([](Message&) {}, "c");
   addEntry([](Message& m) { (void)m.AddInt8("rbd_id", 3); }, "d");
   addEntry([](Message& m) { (void)m.AddInt32("rbd_id", 6); }, "e"); // mistyped: no id
   addEntry([](Message& m) { (void)m.AddInt16("rbd_id", 4); }, "f");
   const ReelbankDeckData d = ReadBack(loose);
   // Message "a" brings id 4 and "d" brings id 3. The -1, the missing id and the int32 id are
   // dropped, and "f" replaces the content of id 4 without moving it. That leaves the order 4, 3.
   EXPECT_EQ(Ids(d), (std::vector<uint16>{4, 3}));
   EXPECT_EQ(d.GetEntry(4)()->GetFileName(), "f");
}

TEST(ReelbankDeckDataTest, EntryIdsStayWithinWhatTheArchiveHolds)
{
   ReelbankDeckData deck;
   // Ids are archived as int16, so 32767 is the largest that survives. An id of 32768 would be
   // read back as negative and its entry dropped, which is why it is refused when put in.
   EXPECT_EQ(deck.PutEntry(32768, Entry()), B_BAD_ARGUMENT);
   EXPECT_EQ(deck.PutEntry(65535, Entry()), B_BAD_ARGUMENT);
   // A null entry is refused too, so code that walks the table can expect an entry behind every
   // id.
   EXPECT_EQ(deck.PutEntry(1, Ref<ReelbankDeckEntry>()), B_BAD_ARGUMENT);
   EXPECT_TRUE(deck.GetEntries().IsEmpty());

   ASSERT_TRUE(deck.PutEntry(32767, Entry()).IsOK());
   Message msg;
   ASSERT_TRUE(deck.SaveToArchive(msg).IsOK());
   EXPECT_EQ(Ids(ReadBack(msg)), (std::vector<uint16>{32767}));
}

TEST(ReelbankDeckDataTest, CompressedArchiveReadsTheSame)
{
   const ReelbankDeckData full = FullDeck();
   MessageRef msg = GetMessageFromPool();
   ASSERT_TRUE(full.SaveToArchive(*msg()).IsOK());
   const MessageRef packed = DeflateMessage(msg, 6, true);
   ASSERT_TRUE(packed());
   // A single field shows that the message really was packed. The type code stays outside the
   // packed data and can be read without inflating.
   ASSERT_EQ(packed()->GetNumNames(), 1u);
   EXPECT_EQ(packed()->what, 3u);

   // Inflating takes an upper limit, so the size of the result is bounded whatever the packed data
   // claims.
   const MessageRef inflated = InflateMessage(packed, MAX_INFLATED_CUE_ARCHIVE_SIZE);
   ASSERT_TRUE(inflated());
   const ReelbankDeckData fromPacked = ReadBack(*inflated());
   EXPECT_EQ(fromPacked.CalculateChecksum(), ReadBack(*msg()).CalculateChecksum());
   // The archives are compared as well, because the checksum does not cover every field.
   Message a, b;
   ASSERT_TRUE(fromPacked.SaveToArchive(a).IsOK());
   ASSERT_TRUE(ReadBack(*msg()).SaveToArchive(b).IsOK());
   EXPECT_EQ(a, b);
}

TEST(ReelbankDeckDataTest, Checksum)
{
   const ReelbankDeckData full = FullDeck();
   const uint32 sum = full.CalculateChecksum();

   // Proves the exception: the action on time code completion can change without changing the
   // checksum.
   ReelbankDeckData tca = full;
   tca.SetOnTimeCodeCompleteAction(REELBANK_ON_TIME_CODE_COMPLETE_CONTINUE);
   EXPECT_EQ(tca.CalculateChecksum(), sum);

   // Each change alters one thing, and its new value must differ from the one in FullDeck(), for
   // example a fade of 1 instead of 250. Whoever changes FullDeck() has to keep that true here.
   const std::function<void(ReelbankDeckData&)> changes[] = {
       [](ReelbankDeckData& d) { d.SetEnabled(true); },
       [](ReelbankDeckData& d) { d.SetOnRecallAction(2); },
       [](ReelbankDeckData& d) { d.SetOnCompleteAction(2); },
       [](ReelbankDeckData& d) { d.SetOnCompleteCommand("go"); },
       [](ReelbankDeckData& d) { d.SetDeckPlayOffset(1); },
       [](ReelbankDeckData& d) { d.SetRofValue(1); },
       [](ReelbankDeckData& d) { d.SetSenFlag(false); },
       [](ReelbankDeckData& d) { d.SetStmValue(1); },
       [](ReelbankDeckData& d) { d.GetUnits() = IndexRangeSet(1, 3); },
       [](ReelbankDeckData& d) { d.GetDecks().Clear(); },
       [](ReelbankDeckData& d) { d.SetCddFlag(false); },
       [](ReelbankDeckData& d) { d.SetGnuFlag(false); },
       [](ReelbankDeckData& d) { d.SetKeyString("other"); },
       [](ReelbankDeckData& d) { d.SetTrim(0.0f); },
       [](ReelbankDeckData& d) { d.SetFadeTime(1); },
       [](ReelbankDeckData& d) { (void)d.PutEntry(10, Entry()); },
       [](ReelbankDeckData& d) { d.GetAutoSelects().Clear(); },
   };
   for (const auto& change : changes)
   {
      ReelbankDeckData d;
      d = full;
      // The deck is taken through an archive because assignment shares the entries. After reading
      // it back it has objects of its own, and no change can reach the deck that is compared
      // against.
      Message msg;
      ASSERT_TRUE(d.SaveToArchive(msg).IsOK());
      ReelbankDeckData changed = ReadBack(msg);
      change(changed);
      EXPECT_NE(changed.CalculateChecksum(), sum);
   }
}

TEST(ReelbankDeckDataTest, AssignmentSharesEntries)
{
   const ReelbankDeckData full = FullDeck();
   ReelbankDeckData copy;
   copy = full;
   EXPECT_EQ(copy.CalculateChecksum(), full.CalculateChecksum());
   EXPECT_EQ(copy.GetEntry(9)(), full.GetEntry(9)()); // the same entry object
   // The range sets of the auto-selects are shared in the same way as the entries.
   EXPECT_EQ(copy.GetAutoSelects().GetFirstValue()->GetItemPointer(),
             full.GetAutoSelects().GetFirstValue()->GetItemPointer());
   EXPECT_EQ(copy.GetOnTimeCodeCompleteAction(), REELBANK_ON_TIME_CODE_COMPLETE_REWIND);

   ReelbankDeckData& self = copy;
   // Assigning a deck to itself must not clear its tables before copying from them.
   copy = self;
   EXPECT_EQ(copy.CalculateChecksum(), full.CalculateChecksum());

   copy = ReelbankDeckData(); // the watcher's reset
   EXPECT_EQ(copy.CalculateChecksum(), ReelbankDeckData().CalculateChecksum());
   EXPECT_TRUE(copy.GetEntries().IsEmpty());
   EXPECT_TRUE(full.GetEntry(9)()); // the source keeps its entry
}

TEST(ReelbankDeckDataTest, ReferencesOfCommands)
{
   ReelbankDeckData deck;
   deck.SetOnCompleteCommand("recall cue 3; update subcue 9");
   // One track can hold several commands, one per line. The first repeats a cue that the
   // on-complete command already names.
   ASSERT_TRUE(deck.PutEntry(1, CommandTrack("recall cue 3\nrecall cue 5")).IsOK());
   ASSERT_TRUE(deck.PutEntry(2, CommandTrack("recall cue 6", false)).IsOK()); // disabled
   Ref<ReelbankDeckEntry> playback = Entry();
   playback()->SetFileName("recall cue 7"); // not a command track
   ASSERT_TRUE(deck.PutEntry(3, playback).IsOK());
   ASSERT_TRUE(deck.PutEntry(4, CommandTrack("recall cue 8")).IsOK());

   const SubcueReferences refs = deck.GetReferences();
   // Two kinds of item are referenced, so there are two keys; "cue" comes first because it was met
   // first.
   ASSERT_EQ(refs.GetNumItems(), 2u);
   EXPECT_EQ(*refs.GetFirstKey(), "cue");
   const std::vector<int32> cues = Items(*refs.Get("cue"));
   // Cue 3 comes from the on-complete command and its repeat in entry 1 is not listed again. Then
   // follow 5 from entry 1 and 8 from entry 4. Cue 6 is in a disabled track and cue 7 in a
   // playback entry, so neither counts.
   EXPECT_EQ(cues, (std::vector<int32>{3, 5, 8}));
   EXPECT_EQ(refs.Get("subcue")->GetNumItems(), 1u);

   // The on-complete command is looked at before the entries, so cue 3 gives the special value and
   // not entry 1, although both name it.
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("cue", 3), REELBANK_ON_COMPLETE_COMMAND_REFERENCES);
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("cue", 5), 1);
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("cue", 8), 4);
   // The search skips the same entries as GetReferences(), so cues 6 and 7 are not found.
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("cue", 6), -1);
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("cue", 7), -1);
   EXPECT_EQ(deck.FindCommandTrackThatReferencesItem("subcue", 9), REELBANK_ON_COMPLETE_COMMAND_REFERENCES);
   EXPECT_EQ(deck.ToReportString(), deck.ToString());
}

TEST(ReelbankDeckDataTest, TextsAndTitle)
{
   const std::pair<uint32, const char*> onRecall[] = {
       {0, "Continue"}, {3, "PlayNow"}, {6, "PlayFromTop"}, {7, "RecordFromTop"}, {8, "???"}};
   for (const auto& [a, text] : onRecall) EXPECT_EQ(ReelbankDeckData::GetOnRecallActionString(a), text);
   const std::pair<uint32, const char*> onComplete[] = {
       {0, "Stop"}, {2, "ClearDeck"}, {6, "ContinueFromTop"}, {7, "???"}};
   for (const auto& [a, text] : onComplete) EXPECT_EQ(ReelbankDeckData::GetOnCompleteActionString(a), text);
   EXPECT_EQ(ReelbankDeckData::GetOnTimeCodeCompleteActionString(1), "Rewind");
   EXPECT_EQ(ReelbankDeckData::GetOnTimeCodeCompleteActionString(2), "???");

   ReelbankDeckData deck;
   EXPECT_EQ(deck.GetSuggestedTitle(), "");
   ASSERT_TRUE(deck.PutEntry(0, Entry()).IsOK()); // playback without a file: no title
   ASSERT_TRUE(deck.PutEntry(1, Entry({}, 1, REELBANK_ACTION_SINE_WAVE)).IsOK());
   // An entry that yields no title does not end the search; the next one that does decides.
   EXPECT_EQ(deck.GetSuggestedTitle(), "Sine Wave");
}

TEST(ReelbankDeckDataTest, FreeChannelsAndIds)
{
   ReelbankDeckData deck;
   // A negative start counts as 0.
   EXPECT_EQ(Channels(deck.GetNextUnusedPlayChannels(3, -5, false)), (std::vector<int16>{0, 1, 2}));
   // 511 is the last channel, so a request for three from 510 gets only two. Callers have to be
   // ready for fewer channels than they asked for, down to none.
   EXPECT_EQ(Channels(deck.GetNextUnusedPlayChannels(3, 510, true)), (std::vector<int16>{510, 511}));
   EXPECT_TRUE(deck.GetNextUnusedPlayChannels(0, 0, false).IsEmpty());
   EXPECT_TRUE(deck.GetNextUnusedPlayChannels(3, 512, true).IsEmpty());

   ASSERT_TRUE(deck.PutEntry(0, Entry({0})).IsOK());
   ASSERT_TRUE(deck.PutEntry(1, Entry({2}, REELBANK_SENDS_MODE_PENDING, REELBANK_ACTION_RECORD)).IsOK());
   // Channels 0 and 2 are taken, so the free ones are 1 and 3. The record entry's channel counts
   // as taken as well.
   EXPECT_EQ(Channels(deck.GetNextUnusedPlayChannels(2, 0, false)), (std::vector<int16>{1, 3}));
   // With the flag set, the result is a consecutive run from the start, whether or not those
   // channels are in use.
   EXPECT_EQ(Channels(deck.GetNextUnusedPlayChannels(2, 0, true)), (std::vector<int16>{0, 1}));

   ASSERT_TRUE(deck.PutEntry(3, Entry()).IsOK());
   // Ids 0, 1 and 3 are used, so the lowest gap is 2.
   EXPECT_EQ(deck.GetNextUnusedEntryID(), 2);
   // Fills ids 0 to 511. New ids are handed out only below 512, although PutEntry() accepts higher
   // ones, so this deck has no id left to give.
   for (uint16 id = 0; id < 512; id++) ASSERT_TRUE(deck.PutEntry(id, Entry()).IsOK());
   EXPECT_EQ(deck.GetNextUnusedEntryID(), -1);

   ReelbankDeckData full;
   ReelbankDeckData::EntryTable more;
   ASSERT_TRUE(more.Put(100, Entry()).IsOK());
   // The entry's own id, 100, would be free in the deck. Adding still fails, because added entries
   // are given new ids and none is left.
   EXPECT_EQ(deck.AddMoreEntries(more), B_ERROR);

   ReelbankDeckData some;
   ASSERT_TRUE(some.PutEntry(0, Entry()).IsOK());
   ASSERT_TRUE(some.PutEntry(2, Entry()).IsOK());
   ASSERT_TRUE(more.Put(50, Entry()).IsOK());
   ASSERT_TRUE(some.AddMoreEntries(more).IsOK());
   // The ids in the added table are not kept. The entry under 100 gets the first free id, 1, and
   // the one under 50 gets 3, in the order of that table.
   EXPECT_EQ(Ids(some), (std::vector<uint16>{0, 2, 1, 3}));
   EXPECT_EQ(some.GetEntry(1)(), more.GetFirstValue()->GetItemPointer()); // shared, not copied
}

TEST(ReelbankDeckDataTest, UpdateSends)
{
   // No counts: the lowest free channel for each waiting sound entry, none for a record entry; served entries
   // move behind those already assigned.
   ReelbankDeckData deck;
   ASSERT_TRUE(deck.PutEntry(0, Entry({}, REELBANK_SENDS_MODE_PENDING)).IsOK());
   ASSERT_TRUE(deck.PutEntry(1, Entry({0, 1}, REELBANK_SENDS_MODE_ASSIGNED)).IsOK());
   ASSERT_TRUE(deck.PutEntry(2, Entry({7}, REELBANK_SENDS_MODE_PENDING, REELBANK_ACTION_RECORD)).IsOK());
   ASSERT_TRUE(deck.PutEntry(3, Entry({}, REELBANK_SENDS_MODE_PENDING)).IsOK());
   deck.UpdateSends(Hashtable<uint16, int32>());
   // Entry 1 was assigned already and stays in front. Channels 0 and 1 are its own, so entry 0
   // gets 2 and entry 3 gets 3, while the record entry loses its 7.
   EXPECT_EQ(Ids(deck), (std::vector<uint16>{1, 0, 2, 3}));
   EXPECT_EQ(Channels(deck.GetEntry(1)()->GetPlayChannels()), (std::vector<int16>{0, 1}));
   EXPECT_EQ(Channels(deck.GetEntry(0)()->GetPlayChannels()), (std::vector<int16>{2}));
   EXPECT_TRUE(deck.GetEntry(2)()->GetPlayChannels().IsEmpty());
   EXPECT_EQ(Channels(deck.GetEntry(3)()->GetPlayChannels()), (std::vector<int16>{3}));
   for (uint16 id : {0, 1, 2, 3}) EXPECT_EQ(deck.GetEntry(id)()->GetSendsMode(), REELBANK_SENDS_MODE_ASSIGNED);

   // A consecutive run from the entry's first channel, over used channels too; counts before defaults.
   ReelbankDeckData block;
   ASSERT_TRUE(block.PutEntry(0, Entry({0, 1, 2, 3}, REELBANK_SENDS_MODE_ASSIGNED)).IsOK());
   ASSERT_TRUE(block.PutEntry(1, Entry({12}, REELBANK_SENDS_MODE_ASSIGNED)).IsOK());
   ASSERT_TRUE(block.PutEntry(2, Entry({}, REELBANK_SENDS_MODE_PENDING)).IsOK());
   ASSERT_TRUE(block.PutEntry(3, Entry({10, 11}, REELBANK_SENDS_MODE_BLOCK)).IsOK());
   ASSERT_TRUE(block.PutEntry(4, Entry({9}, REELBANK_SENDS_MODE_PENDING)).IsOK());
   Hashtable<uint16, int32> counts;
   ASSERT_TRUE(counts.Put(3, 3).IsOK());
   ASSERT_TRUE(counts.Put(4, 2).IsOK());
   // Entry 3 asks for a block of three from its first channel, 10, and gets 10 to 12 although
   // entry 1 plays on 12. Entry 4 wants two and takes the lowest free pair, 4 and 5. Entry 2 has
   // no count, so it is served last and gets a single channel, 6.
   block.UpdateSends(counts);
   EXPECT_EQ(Channels(block.GetEntry(3)()->GetPlayChannels()), (std::vector<int16>{10, 11, 12}));
   EXPECT_EQ(Channels(block.GetEntry(4)()->GetPlayChannels()), (std::vector<int16>{4, 5})); // its own 9 is free
   EXPECT_EQ(Channels(block.GetEntry(2)()->GetPlayChannels()), (std::vector<int16>{6}));
   EXPECT_EQ(Ids(block), (std::vector<uint16>{0, 1, 3, 4, 2}));
}

TEST(ReelbankDeckDataTest, UpdateSendsAuxWithACallersPendingTable)
{
   // A caller's own pending entry under an id the deck uses replaces the deck's entry, on a channel that no entry
   // of the deck plays on, the replaced one included; the deck's own entry pending does not count its own channels.
   struct Case
   {
      const char* what;
      bool full;     // the deck's entries play on every channel
      uint16 id;     // of the pending entry
      bool decksOwn; // the pending entry is the deck's entry under that id
      int32 count;   // wanted channels; -1: none asked, a forced pass gives the action's default
      std::vector<uint16> ids;
      std::vector<int16> channels;
   };
   // Unless it is full, the deck plays on channels 0 to 3, with channel 2 belonging to entry 1. A
   // caller's entry that replaces entry 1 gets 4, because channel 2 still counts as used. The
   // deck's own entry 1 may reuse its channel, so it gets 2 and then 4. When no channel is free
   // the entry still goes into the deck as assigned, with no channels.
   const Case cases[] = {
       {"id of a deck entry", false, 1, false, -1, {0, 2, 1}, {4}},
       {"id of a deck entry, a count", false, 0, false, 2, {1, 2, 0}, {4, 5}},
       {"a free id", false, 5, false, 2, {0, 1, 2, 5}, {4, 5}},
       {"the deck's own entry", false, 1, true, 2, {0, 2, 1}, {2, 4}},
       {"id of a deck entry, channels full", true, 0, false, -1, {1, 0}, {}},
       {"a free id, channels full", true, 5, false, 2, {0, 1, 5}, {}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      ReelbankDeckData deck;
      if (c.full)
      {
         ASSERT_TRUE(deck.PutEntry(0, Entry()).IsOK());
         ASSERT_TRUE(deck.PutEntry(1, Entry()).IsOK());
         // Spreads every channel over the two entries, so that no free one remains.
         for (int16 ch = 0; ch <= REELBANK_MAX_PLAY_CHANNEL; ch++)
            ASSERT_TRUE(deck.GetEntry((ch < 256) ? 0 : 1)()->GetPlayChannels().AddTail(ch).IsOK());
      }
      else
      {
         ASSERT_TRUE(deck.PutEntry(0, Entry({0, 1})).IsOK());
         ASSERT_TRUE(deck.PutEntry(1, Entry({2})).IsOK());
         ASSERT_TRUE(deck.PutEntry(2, Entry({3})).IsOK());
      }
      // Held here so that the entry can still be examined after it has been replaced in the deck.
      // It is null for an id the deck does not use.
      const Ref<ReelbankDeckEntry> old = deck.GetEntry(c.id);
      const std::vector<int16> oldChannels =
          (old() != nullptr) ? Channels(old()->GetPlayChannels()) : std::vector<int16>{};
      const Ref<ReelbankDeckEntry> entry = c.decksOwn ? old : Entry({}, REELBANK_SENDS_MODE_PENDING);
      entry()->SetSendsMode(REELBANK_SENDS_MODE_PENDING);

      ReelbankDeckData::EntryTable pending;
      ASSERT_TRUE(pending.Put(c.id, entry).IsOK());
      Hashtable<uint16, int32> counts;
      if (c.count >= 0) ASSERT_TRUE(counts.Put(c.id, c.count).IsOK());
      // Without a count the pass is forced, which makes the update fall back to the default number
      // of channels for the action.
      deck.UpdateSendsAux(pending, counts, c.count < 0, -1);

      // An entry leaves the pending table once it is in the deck, so an empty table means it was
      // served.
      EXPECT_TRUE(pending.IsEmpty());
      EXPECT_EQ(Ids(deck), c.ids);
      // The deck must hold the very object the caller passed in, not a copy of it.
      EXPECT_EQ(deck.GetEntry(c.id)(), entry());
      EXPECT_EQ(Channels(entry()->GetPlayChannels()), c.channels);
      EXPECT_EQ(entry()->GetSendsMode(), REELBANK_SENDS_MODE_ASSIGNED);
      // The replaced object may still be referenced elsewhere, so its channel list must not be
      // altered.
      if ((old() != nullptr) && (!c.decksOwn)) EXPECT_EQ(Channels(old()->GetPlayChannels()), oldChannels);
   }
}

TEST(ReelbankDeckDataTest, UpdateSendsNeverLosesAnEntry)
{
   // Every allocation in turn fails: each entry is still in the deck afterwards.
   for (uint64_t n = 1; n < 200; n++)
   {
      ReelbankDeckData deck;
      // Even ids ask for a block and odd ones are pending, so all six entries have to be served
      // and moved, which is where one could get lost.
      for (uint16 id = 0; id < 6; id++)
         ASSERT_TRUE(
             deck.PutEntry(id, Entry({}, (id % 2) ? REELBANK_SENDS_MODE_PENDING : REELBANK_SENDS_MODE_BLOCK)).IsOK());
      Hashtable<uint16, int32> counts;
      ASSERT_TRUE(counts.Put(1, 2).IsOK());
      bool failed;
      {
         cues_test::FailingAllocation failing(n);
         deck.UpdateSends(counts);
         failed = failing.HasFailed();
      }
      // Counts entries only: when an allocation fails, an entry may be left without its channels,
      // but not dropped.
      EXPECT_EQ(deck.GetEntries().GetNumItems(), 6u) << n;
      // The first n that is not reached means the update ran through undisturbed, and higher ones
      // would only repeat that.
      if (!failed) break;
   }

   // A caller's own pending entry that cannot be put into the deck stays pending rather than vanishing.
   ReelbankDeckData empty;
   ReelbankDeckData::EntryTable pending;
   ASSERT_TRUE(pending.Put(5, Entry({}, REELBANK_SENDS_MODE_PENDING)).IsOK());
   {
      // Refuses the very first allocation, before the empty deck can take the entry.
      cues_test::FailingAllocation failing(1);
      empty.UpdateSendsAux(pending, Hashtable<uint16, int32>(), true, -1);
      ASSERT_TRUE(failing.HasFailed());
   }
   // The sum leaves open where the entry ends up. It must be in exactly one of the two tables,
   // neither lost nor present in both.
   EXPECT_EQ(pending.GetNumItems() + empty.GetEntries().GetNumItems(), 1u);
}

TEST(ReelbankDeckDataTest, SwapPlaybackChannels)
{
   const auto makeDeck = [](IndexRangeSet units)
   {
      ReelbankDeckData d;
      d.GetUnits() = units;
      // Entry 1 holds both channels of the swap, 7 and 5, while entry 0 holds only one of them.
      EXPECT_TRUE(d.PutEntry(0, Entry({5, 1})).IsOK());
      EXPECT_TRUE(d.PutEntry(1, Entry({7, 5})).IsOK());
      return d;
   };

   ReelbankDeckData one = makeDeck(IndexRangeSet(1, 1));
   ASSERT_TRUE(one.SwapPlaybackChannels(1, 5, 2, 7).IsOK());
   EXPECT_EQ(Channels(one.GetEntry(0)()->GetPlayChannels()), (std::vector<int16>{7, 1}));
   // Each channel is replaced once, so 7, 5 becomes 5, 7. Turning all 5s into 7s and then all 7s
   // into 5s would leave 5, 5.
   EXPECT_EQ(Channels(one.GetEntry(1)()->GetPlayChannels()), (std::vector<int16>{5, 7}));
   EXPECT_EQ(one.GetUnits(), IndexRangeSet(2, 2)); // moved to the other unit

   ReelbankDeckData both = makeDeck(IndexRangeSet(1, 2));
   ASSERT_TRUE(both.SwapPlaybackChannels(1, 5, 2, 7).IsOK());
   EXPECT_EQ(Channels(both.GetEntry(0)()->GetPlayChannels()), (std::vector<int16>{7, 1}));
   // The deck covers both units of the swap, so its channels are exchanged but it has nowhere to
   // move.
   EXPECT_EQ(both.GetUnits(), IndexRangeSet(1, 2));

   ReelbankDeckData elsewhere = makeDeck(IndexRangeSet(3, 3));
   // The deck is on unit 3, which the swap does not involve, so the call fails and the channels
   // stay, even though channel 5 is in use.
   EXPECT_EQ(elsewhere.SwapPlaybackChannels(1, 5, 2, 7), B_ERROR);
   EXPECT_EQ(Channels(elsewhere.GetEntry(0)()->GetPlayChannels()), (std::vector<int16>{5, 1}));

   ReelbankDeckData unused = makeDeck(IndexRangeSet(1, 1));
   // The unit matches but no entry plays on 20 or 21. That is an error as well, and the deck must
   // then not be moved to the other unit.
   EXPECT_EQ(unused.SwapPlaybackChannels(1, 20, 2, 21), B_ERROR);
   EXPECT_EQ(unused.GetUnits(), IndexRangeSet(1, 1));
}

} // namespace deck_data_test
