// Multitrack deck content from outside: the first byte picks what the rest is read as.
//   0: a flattened gain envelope ('RBge'), then evaluated along three kinds of track
//   1: a deck entry's archive (a flat message)
//   2: an auto-select text
//   3: typed texts: a byte of options (time format, default envelope type), then a level text (one envelope and a
//      list of them) that is also read as play channels
//   4: a whole deck's archive (a flat message, possibly deflated as the deck watcher receives it)
//   5: a line of text commands (a command track or an on-complete command)
// What is read must write back to bytes that read to the same thing, and evaluation must stay bounded.
#include <algorithm>
#include <vector>

#include "DeflatedBlocks.h"
#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/AutoSelectState.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeIterator.h"
#include "qorvcommon/osc/TextCommandLines.h"
#include "qorvcommon/osc/TextCommandReferences.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

enum : uint8
{
   INPUT_FLAT_ENVELOPE = 0,
   INPUT_ENTRY_ARCHIVE,
   INPUT_AUTO_SELECT_TEXT,
   INPUT_TYPED_TEXTS,
   INPUT_DECK_ARCHIVE,
   INPUT_COMMAND_LINE,
   NUM_INPUT_KINDS
};

constexpr int64 SEC = 1000000000;

/** Quiets the library's log while the fuzzer runs (bad envelopes and capped loop replication log). */
struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

std::vector<uint8> Flat(const ReelbankGainEnvelope& e)
{
   std::vector<uint8> bytes(e.FlattenedSize());
   e.Flatten(bytes.data());
   return bytes;
}

/** Whether some point lies before the start of its table's segment (only malformed bytes put one there). */
bool HasNegativeTimes(const ReelbankGainEnvelope& env)
{
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
   {
      const int64* first = env.GetPointsTable(i).GetFirstKey();
      if ((first) && (*first < 0)) return true;
   }
   return false;
}

/** Walks the envelope over a track both ways, boundedly; with well-formed points each step moves in its
 *  direction. */
void Evaluate(const ReelbankGainEnvelope& env, const ReelbankDeckEntry& entry, int64 time)
{
   const bool ordered = !HasNegativeTimes(env);
   ReelbankGainEnvelopeIterator it(env, time, entry, -1);
   for (int i = 0; (i < 40) && (it.GetNextTime() != INT64_MAX); i++)
   {
      const int64 before = it.GetPosition();
      env.FindNextGain(it);
      if (ordered) FUZZ_CHECK(it.GetPosition() >= before);
   }
   for (int i = 0; (i < 40) && (it.GetPosition() > 0); i++)
   {
      const int64 before = it.GetPosition();
      env.FindPrevGain(it);
      if (ordered) FUZZ_CHECK(it.GetPosition() <= before);
   }

   Hashtable<int64, float> absolute;
   FUZZ_CHECK(env.SaveToAbsolutePointsTable(absolute, entry, -1).IsOK());
   FUZZ_CHECK(absolute.GetNumItems() <= env.GetNumPoints());

   ReelbankGainEnvelope changed(env);
   changed.AdjustEnvelopeType(env.GetEnvelopeType() ? 0 : 1, -1, entry);
   FUZZ_CHECK(changed.GetNumPoints() <= std::max<uint32>(env.GetNumPoints(), MAX_REPLICATED_GAIN_ENVELOPE_POINTS));
}

void CheckFlatEnvelope(const uint8* data, uint32 size)
{
   ReelbankGainEnvelope env;
   if (env.Unflatten(data, size).IsError()) return;

   const std::vector<uint8> flat = Flat(env);
   ReelbankGainEnvelope again(1 - env.GetEnvelopeType());
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   FUZZ_CHECK(Flat(again) == flat);
   // The one exception to reading back the same points: a lone 0 dB point at time 0 is the plain 0 dB level,
   // which flattens to no point at all.
   float constant;
   if ((!env.IsSimpleGain(false, &constant)) || (constant != 0.0f))
      FUZZ_CHECK(again.CalculateChecksum() == env.CalculateChecksum());
   else
      FUZZ_CHECK(again.GetNumPoints() == 0);

   ReelbankDeckEntry looped;
   looped.SetLoopStart(10 * SEC);
   looped.SetLoopEnd(12 * SEC);
   looped.SetLoopCount(3);
   ReelbankDeckEntry endless(looped);
   endless.SetLoopCount(-1);
   const int64 time = (size >= 10) ? LoadLittleEndian<int64>(data + size - 8) : 0;
   const ReelbankDeckEntry* const entries[] = {&GetEmptyDeckEntry(), &looped, &endless};
   for (const ReelbankDeckEntry* entry : entries)
   {
      Evaluate(env, *entry, 0);
      Evaluate(env, *entry, time);
   }
}

void CheckEntryArchive(const uint8* data, uint32 size)
{
   Message msg;
   if (msg.Unflatten(data, size).IsError()) return;

   ReelbankDeckEntry entry;
   if (entry.SetFromArchive(msg).IsError()) return;

   Message first;
   FUZZ_CHECK(entry.SaveToArchive(first).IsOK());
   ReelbankDeckEntry again;
   FUZZ_CHECK(again.SetFromArchive(first).IsOK());
   // Everything but the envelopes comes back as it was read (a lone 0 dB point may come back as no point).
   FUZZ_CHECK(again.IsEqualBase(entry));
   FUZZ_CHECK(again.GetPlayChannels() == entry.GetPlayChannels());
   FUZZ_CHECK(again.GetNumberedStrings().IsEqualTo(entry.GetNumberedStrings()));
   FUZZ_CHECK((again.GetSendsMode() == entry.GetSendsMode()) && (again.GetColor() == entry.GetColor()));
   Message second;
   FUZZ_CHECK(again.SaveToArchive(second).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(second) == corvid_fuzz::FlattenChecked(first));

   // Timing with the entry's own values stays within int64 (the sanitizer checks the arithmetic).
   const int64 played = std::max<int64>(entry.GetPlayLength(), 0);
   const int64 length = entry.GetLoopingPlayLengthNanoseconds(played);
   if (entry.GetLoopCount() == 1) FUZZ_CHECK(length == played);
   (void)entry.OverlapsWith(length, again, length);
   if ((entry.GetGainEnvelopes()()) && (entry.GetGainEnvelopes()->GetEnvelopes().HasItems()))
   {
      const ReelbankGainEnvelope* first = entry.GetGainEnvelopes()->GetEnvelopes().Head()();
      if (first) Evaluate(*first, entry, entry.GetPlayAtTime());
   }
}

// Whether a set of the state holds a wider range with the token that one-based text writes as "0" at one end.
bool HoldsRangeEndingAtTheZero(const AutoSelectState& state)
{
   for (auto it = state.GetAutoSelects().GetIterator(); it.HasCurrent(); it++)
      if (const IndexRangeSet* set = it.CurrentValue()())
         for (const IndexRange& r : set->GetRanges())
            if ((r.first >= 0) && (r.first < r.last) && ((r.first == INDEX_ZERO_VALUE) || (r.last == INDEX_ZERO_VALUE)))
               return true;
   return false;
}

void CheckAutoSelectText(const uint8* data, uint32 size)
{
   AutoSelectState parsed;
   parsed.SetAutoSelectsFromString(String(reinterpret_cast<const char*>(data), size));

   // The text written reads back to the same text.
   const String text = parsed.SaveAutoSelectsToString();
   AutoSelectState again;
   again.SetAutoSelectsFromString(text);
   FUZZ_CHECK(again.SaveAutoSelectsToString() == text);

   // The archive keeps every mapping, wildcards included.
   Message msg;
   FUZZ_CHECK(parsed.SaveToArchive(msg).IsOK());
   AutoSelectState fromArchive;
   FUZZ_CHECK(fromArchive.SetFromArchive(msg).IsOK());
   FUZZ_CHECK(fromArchive.GetAutoSelects().GetNumItems() == parsed.GetAutoSelects().GetNumItems());
   if (HoldsRangeEndingAtTheZero(parsed))
   {
      // The archive keeps a set's one-based text, which writes such a range as the zero and the rest of it: the
      // same values in other ranges, so only the values can be compared.
      auto a = parsed.GetAutoSelects().GetIterator();
      auto b = fromArchive.GetAutoSelects().GetIterator();
      for (; a.HasCurrent() && b.HasCurrent(); a++, b++)
      {
         FUZZ_CHECK(a.CurrentKey() == b.CurrentKey());
         Queue<int16> want, got;
         FUZZ_CHECK(a.CurrentValue()->UnpackValues(want).IsOK() && b.CurrentValue()->UnpackValues(got).IsOK());
         FUZZ_CHECK(want == got);
      }
   }
   else
      FUZZ_CHECK(fromArchive.CalculateChecksum() == parsed.CalculateChecksum());
   const Ref<MultiAddressSet> selects = GetAddressSetFromSingleMappings(parsed.GetAutoSelects());
   FUZZ_CHECK((selects()) && (selects()->GetSubsets().GetNumItems() == parsed.GetAutoSelects().GetNumItems()));
}

/** Every point of a typed envelope lies at a time of 0 or more with a gain of -90 .. +10 dB. */
void CheckTypedPoints(const ReelbankGainEnvelope& env)
{
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
      for (auto it = env.GetPointsTable(i).GetIterator(); it.HasCurrent(); it++)
      {
         FUZZ_CHECK(it.CurrentKey() >= 0);
         FUZZ_CHECK((it.CurrentValue() >= GAIN_ENVELOPE_MINUS_INFINITY_DB) && (it.CurrentValue() <= 10.0f));
      }
}

/** Reads a text into a list and writes it again. */
String ReprintList(const String& text, int32 timeFormat, uint8 defaultType)
{
   ReelbankGainEnvelopeList list;
   FUZZ_CHECK(list.FromString(text, timeFormat, defaultType).IsOK());
   for (const ReelbankGainEnvelopeRef& e : list.GetEnvelopes())
   {
      FUZZ_CHECK(e() != nullptr);
      CheckTypedPoints(*e());
   }
   return list.ToString(timeFormat);
}

void CheckTypedTexts(const uint8* data, uint32 size)
{
   if (size < 1) return;
   const int32 timeFormat = data[0] % 10; // 9 reads as format 0
   const uint8 defaultType = (data[0] >> 4) & 1;
   const String text(reinterpret_cast<const char*>(data + 1), size - 1);

   // A written text settles: once read and written again (its gains rounded to tenths, its times to what the
   // time format shows), reading and writing it changes nothing more.
   ReelbankGainEnvelope env;
   FUZZ_CHECK(env.FromString(text, timeFormat).IsOK());
   CheckTypedPoints(env);
   ReelbankGainEnvelope again;
   FUZZ_CHECK(again.FromString(env.ToString(timeFormat), timeFormat).IsOK());
   const String settled = again.ToString(timeFormat);
   ReelbankGainEnvelope third;
   FUZZ_CHECK(third.FromString(settled, timeFormat).IsOK());
   FUZZ_CHECK(third.ToString(timeFormat) == settled);
   FUZZ_CHECK(third.GetEnvelopeType() == again.GetEnvelopeType());

   const String listSettled = ReprintList(ReprintList(text, timeFormat, defaultType), timeFormat, defaultType);
   FUZZ_CHECK(ReprintList(listSettled, timeFormat, defaultType) == listSettled);

   ReelbankDeckEntry entry;
   entry.SetPlayChannelsFromString(text, REELBANK_SENDS_MODE_BLOCK, REELBANK_MAX_PLAY_CHANNEL);
   // Typed numbers are clamped to 0 .. the maximum before counting from 1.
   for (int16 ch : entry.GetPlayChannels()) FUZZ_CHECK((ch >= -1) && (ch < REELBANK_MAX_PLAY_CHANNEL));
}

void CheckDeckArchive(const uint8* data, uint32 size)
{
   MessageRef msg = GetMessageFromPool();
   if ((msg() == nullptr) || (msg()->Unflatten(data, size).IsError())) return;
   // As the deck watcher reads its control point's value: a block that states more than the limit is refused unread.
   MessageRef inflated;
   const status_t inflateRet = InflateCueArchive(msg, inflated);
   FUZZ_CHECK((corvid_fuzz::StatedInflatedSize(msg) > MAX_INFLATED_CUE_ARCHIVE_SIZE) ==
              (inflateRet == B_INFLATED_SIZE_OVER_LIMIT));
   if (inflateRet.IsError()) return;

   ReelbankDeckData deck;
   if (deck.SetFromArchive(*inflated(), false).IsError()) return;
   (void)deck.ToString();

   // Written and read once, the deck writes the same bytes again, compressed or not.
   MessageRef first = GetMessageFromPool();
   FUZZ_CHECK((first()) && (deck.SaveToArchive(*first()).IsOK()));
   ReelbankDeckData again;
   FUZZ_CHECK(again.SetFromArchive(*first(), false).IsOK());
   Message second;
   FUZZ_CHECK(again.SaveToArchive(second).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(second) == corvid_fuzz::FlattenChecked(*first()));
   if (size < 4096)
   {
      MessageRef packed, unpacked;
      FUZZ_CHECK(DeflateCueArchive(first, 1, packed).IsOK()); // a small deck is within every limit
      FUZZ_CHECK(InflateCueArchive(packed, unpacked).IsOK());
      ReelbankDeckData fromPacked;
      FUZZ_CHECK(fromPacked.SetFromArchive(*unpacked(), false).IsOK());
      FUZZ_CHECK(fromPacked.CalculateChecksum() == again.CalculateChecksum());
   }

   // Every cue or subcue the deck refers to is found in its on-complete command or one of its command tracks.
   const SubcueReferences refs = deck.GetReferences();
   for (auto it = refs.GetIterator(); it.HasCurrent(); it++)
      for (int32 number : it.CurrentValue())
      {
         const int32 where = deck.FindCommandTrackThatReferencesItem(it.CurrentKey(), number);
         FUZZ_CHECK((where == REELBANK_ON_COMPLETE_COMMAND_REFERENCES) ||
                    ((where >= 0) && (deck.GetEntry(static_cast<uint16>(where))()) &&
                     (deck.GetEntry(static_cast<uint16>(where))()->GetAction() == REELBANK_ACTION_COMMAND)));
      }

   // Allocation on a copy: no entry is lost, and every one ends assigned.
   ReelbankDeckData copy;
   copy = again;
   Hashtable<uint16, int32> counts;
   for (auto it = copy.GetEntries().GetIterator(); it.HasCurrent(); it++)
      (void)counts.Put(it.CurrentKey(), static_cast<int32>(it.CurrentKey() % 5) - 1);
   const uint32 numEntries = copy.GetEntries().GetNumItems();
   copy.UpdateSends(counts);
   FUZZ_CHECK(copy.GetEntries().GetNumItems() == numEntries);
   for (auto it = copy.GetEntries().GetIterator(); it.HasCurrent(); it++)
      FUZZ_CHECK(it.CurrentValue()()->GetSendsMode() == REELBANK_SENDS_MODE_ASSIGNED);
   const int16 freeId = copy.GetNextUnusedEntryID();
   FUZZ_CHECK((freeId < 0) ? (numEntries >= 512) : (copy.GetEntry(static_cast<uint16>(freeId))() == nullptr));
   (void)copy.SwapPlaybackChannels(0, 0, 1, 1);
   const ReelbankDeckData::EntryTable more(copy.GetEntries());
   (void)copy.AddMoreEntries(more);
   FUZZ_CHECK(copy.GetEntries().GetNumItems() <= numEntries + 512);

   // A caller's own pending entries under ids the deck uses (the odd ones) replace the deck's entries there, none
   // is lost, and none takes a channel that an entry the deck keeps plays on.
   ReelbankDeckData callers;
   FUZZ_CHECK(callers.SetFromArchive(*first(), false).IsOK());
   ReelbankDeckData::EntryTable pending;
   for (auto it = callers.GetEntries().GetIterator(); it.HasCurrent(); it++)
      if ((it.CurrentKey() % 2) && (it.CurrentValue()()->GetSendsMode() != REELBANK_SENDS_MODE_BLOCK))
         (void)pending.Put(it.CurrentKey(), it.CurrentValue());
   const ReelbankDeckData::EntryTable served(pending);
   const uint32 deckEntries = deck.GetEntries().GetNumItems();
   deck.UpdateSendsAux(pending, Hashtable<uint16, int32>(), true, -1);
   FUZZ_CHECK(pending.IsEmpty());
   FUZZ_CHECK(deck.GetEntries().GetNumItems() == deckEntries);
   std::vector<bool> keptChannels(REELBANK_MAX_PLAY_CHANNEL + 1, false);
   for (auto it = deck.GetEntries().GetIterator(); it.HasCurrent(); it++)
      if (!served.ContainsKey(it.CurrentKey()))
         for (int16 ch : it.CurrentValue()()->GetPlayChannels())
            if ((ch >= 0) && (ch <= REELBANK_MAX_PLAY_CHANNEL)) keptChannels[static_cast<size_t>(ch)] = true;
   for (auto it = served.GetIterator(); it.HasCurrent(); it++)
   {
      FUZZ_CHECK(deck.GetEntry(it.CurrentKey())() == it.CurrentValue()());
      for (int16 ch : it.CurrentValue()()->GetPlayChannels())
         FUZZ_CHECK((ch >= 0) && (ch <= REELBANK_MAX_PLAY_CHANNEL) && (!keptChannels[static_cast<size_t>(ch)]));
   }
}

void CheckCommandLine(const uint8* data, uint32 size)
{
   const String line(reinterpret_cast<const char*>(data), size);
   for (const String& command : GetTextCommandsFromLine(line))
   {
      FUZZ_CHECK(command.HasChars());
      FUZZ_CHECK((command.IndexOf('\r') < 0) && (command.IndexOf('\n') < 0));
      for (const String& word : GetTextCommandWords(command))
      {
         FUZZ_CHECK(word.HasChars());
         FUZZ_CHECK((word.IndexOf('\t') < 0) && (word.IndexOf('\r') < 0) && (word.IndexOf('\n') < 0));
      }
   }

   SubcueReferences refs;
   FUZZ_CHECK(AddTextCommandReferencesForString(line, refs).IsOK());
   for (auto it = refs.GetIterator(); it.HasCurrent(); it++)
   {
      FUZZ_CHECK((it.CurrentKey() == "cue") || (it.CurrentKey() == "subcue"));
      const Queue<int32>& ids = it.CurrentValue();
      for (uint32 i = 0; i < ids.GetNumItems(); i++)
      {
         FUZZ_CHECK(ids[i] >= 0);
         for (uint32 j = i + 1; j < ids.GetNumItems(); j++) FUZZ_CHECK(ids[i] != ids[j]);
      }
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const QuietLog _quiet;
   if ((size < 1) || (size > 0xFFFFFFF)) return 0;
   const uint32 rest = static_cast<uint32>(size - 1);
   switch (data[0] % NUM_INPUT_KINDS)
   {
   case INPUT_FLAT_ENVELOPE:
      CheckFlatEnvelope(data + 1, rest);
      break;
   case INPUT_ENTRY_ARCHIVE:
      CheckEntryArchive(data + 1, rest);
      break;
   case INPUT_AUTO_SELECT_TEXT:
      CheckAutoSelectText(data + 1, rest);
      break;
   case INPUT_TYPED_TEXTS:
      CheckTypedTexts(data + 1, rest);
      break;
   case INPUT_DECK_ARCHIVE:
      CheckDeckArchive(data + 1, rest);
      break;
   case INPUT_COMMAND_LINE:
      CheckCommandLine(data + 1, rest);
      break;
   }
   return 0;
}
