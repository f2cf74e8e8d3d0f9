/*
 * Copies, archives, checksums and searches the settings and entries of one deck. SaveToArchive()
 * writes the base data, then the scalars that differ from their defaults, the range sets, the
 * entries by ascending id and last the auto-select state; SetFromArchive() reads them back in that
 * order and fills in the same scalar defaults for absent fields. Entries are held by reference and
 * can belong to several decks at once. The reference searches read command text from the
 * on-complete command and from enabled entries whose action is a command.
 */
#include "qorvcommon/cues/ReelbankDeckData.h"

#include "qorvcommon/db/DBObjectHashing.h"
#include "qorvcommon/osc/TextCommandReferences.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Saving and loading share these names. Renaming one makes the field in existing archives go
// unnoticed, and its default is used instead.
const char* const DECK_FIELD_ENABLED = "rbd_enb";
const char* const DECK_FIELD_ON_RECALL = "rbd_ra";
const char* const DECK_FIELD_ON_COMPLETE = "rbd_ca";
const char* const DECK_FIELD_ON_TIME_CODE_COMPLETE = "rbd_tca";
const char* const DECK_FIELD_ON_COMPLETE_COMMAND = "rbd_cc";
const char* const DECK_FIELD_PLAY_OFFSET = "rbd_off";
const char* const DECK_FIELD_ROF = "rbd_rof";
const char* const DECK_FIELD_SEN = "rbd_sen";
const char* const DECK_FIELD_STM = "rbd_stm";
const char* const DECK_FIELD_CDD = "rbd_cdd";
const char* const DECK_FIELD_GNU = "rbd_gnu";
const char* const DECK_FIELD_KEY = "rbd_key";
const char* const DECK_FIELD_TRIM = "rbd_trm";
const char* const DECK_FIELD_FADE = "rbd_fad";
const char* const DECK_FIELD_UNITS = "rbd_uni";
const char* const DECK_FIELD_DECKS = "rbd_dek";
const char* const DECK_FIELD_ENTRY = "rbd_e";
const char* const DECK_FIELD_ENTRY_ID = "rbd_id";

/** Copies a table; when it cannot be given room it is left empty. */
template <typename TableType>
void CopyTableOrEmpty(TableType& to, const TableType& from)
{
   // Clearing on failure makes the outcome definite: the whole table or nothing, not some part of
   // it.
   if (to.CopyFrom(from).IsError()) to.Clear();
}

/** Adds a range set's flat form as raw data; an empty set adds nothing. */
status_t AddRangeSet(Message& msg, const char* name, const IndexRangeSet& set)
{
   if (set.IsWildcard()) return B_NO_ERROR;
   ByteBufferRef buf = GetByteBufferFromPool(set.FlattenedSize());
   // Success is reported here although nothing was added, so a later load sees the field as
   // missing and uses its fallback.
   if (buf() == nullptr) return B_NO_ERROR; // no buffer: the set is not written, the rest is
   set.Flatten(buf()->GetBuffer());
   return msg.AddFlat(name, buf);
}

/** The set of the field's first raw value, or false when there is none or it does not unflatten. */
bool FindRangeSet(const Message& msg, const char* name, IndexRangeSet& set)
{
   const void* data;
   uint32 numBytes;
   // The order of the two tests matters: data and numBytes hold something only once FindData() has
   // succeeded.
   return (msg.FindData(name, B_RAW_TYPE, 0, &data, &numBytes).IsOK()) &&
          (set.Unflatten(static_cast<const uint8*>(data), numBytes).IsOK());
}

uint32 RangeWordsSum(const IndexRangeSet& set)
{
   // Wraps on overflow and does not depend on the order of the ranges.
   uint32 sum = 0;
   for (const IndexRange& r : set.GetRanges()) sum += r.GetWord();
   return sum;
}

bool ReferencesContain(const SubcueReferences& refs, const String& name, int32 number)
{
   // A name without any recorded numbers has no queue, which counts as not contained.
   const Queue<int32>* ids = refs.Get(name);
   return (ids != nullptr) && (ids->Contains(number));
}
} // namespace

// The copy constructor runs through here too, so a new field has to be added to this list or
// copies will lack it.
ReelbankDeckData& ReelbankDeckData::operator=(const ReelbankDeckData& rhs)
{
   if (&rhs == this) return *this;

   CopyTableOrEmpty(GetAutoSelects(), rhs.GetAutoSelects()); // the index sets are shared
   _enabled = rhs._enabled;
   _onRecallAction = rhs._onRecallAction;
   _onCompleteAction = rhs._onCompleteAction;
   _onTimeCodeCompleteAction = rhs._onTimeCodeCompleteAction;
   _onCompleteCommand = rhs._onCompleteCommand;
   _deckPlayOffset = rhs._deckPlayOffset;
   _rofValue = rhs._rofValue;
   _senFlag = rhs._senFlag;
   _stmValue = rhs._stmValue;
   // A change made to an entry through one deck therefore shows in the other; replacing or
   // removing an entry affects only the deck it is done on.
   CopyTableOrEmpty(_entries, rhs._entries); // the entries are shared
   // A range list that cannot be copied leaves its set empty, as with the tables, and the
   // remaining fields are still copied.
   if (_units.GetRanges().CopyFrom(rhs._units.GetRanges()).IsError()) _units.Clear();
   if (_decks.GetRanges().CopyFrom(rhs._decks.GetRanges()).IsError()) _decks.Clear();
   _cddFlag = rhs._cddFlag;
   _gnuFlag = rhs._gnuFlag;
   _keyString = rhs._keyString;
   _trim = rhs._trim;
   _fadeTime = rhs._fadeTime;
   return *this;
}

status_t ReelbankDeckData::PutEntry(uint16 id, const Ref<ReelbankDeckEntry>& entry)
{
   // Null is refused because the loops over the table dereference each entry without a test. The
   // id limit protects the int16 archive form: 40000 would be stored as -25536, which
   // SetFromArchive() skips as negative.
   if ((entry() == nullptr) || (id > REELBANK_MAX_ENTRY_ID)) return B_BAD_ARGUMENT;
   return _entries.Put(id, entry);
}

// On an error the message may already hold part of the deck, so the caller should not use it as a
// complete archive.
status_t ReelbankDeckData::SaveToArchive(Message& msg) const
{
   status_t ret = SubcueData::SaveToArchive(msg);
   if (ret.IsError()) return ret;

   // Every scalar field is attempted; the first failure is the result.
   if (!_enabled) ret |= msg.AddBool(DECK_FIELD_ENABLED, false);
   // A scalar is written only when it differs from its default, so each default here has to match
   // the fallback in SetFromArchive(). The default need not be zero: play-from-top is 6 and is
   // left out, while continue is 0 and is written.
   if (_onRecallAction != REELBANK_ON_RECALL_PLAY_FROM_TOP) ret |= msg.AddInt32(DECK_FIELD_ON_RECALL, _onRecallAction);
   if (_onCompleteAction != REELBANK_ON_COMPLETE_STOP) ret |= msg.AddInt32(DECK_FIELD_ON_COMPLETE, _onCompleteAction);
   if (_onTimeCodeCompleteAction != REELBANK_ON_TIME_CODE_COMPLETE_CONTINUE)
      ret |= msg.AddInt32(DECK_FIELD_ON_TIME_CODE_COMPLETE, _onTimeCodeCompleteAction);
   if (_onCompleteCommand.HasChars()) ret |= msg.AddString(DECK_FIELD_ON_COMPLETE_COMMAND, _onCompleteCommand);
   if (_deckPlayOffset != 0) ret |= msg.AddInt64(DECK_FIELD_PLAY_OFFSET, _deckPlayOffset);
   if (_rofValue != 0) ret |= msg.AddInt64(DECK_FIELD_ROF, _rofValue);
   if (_senFlag) ret |= msg.AddBool(DECK_FIELD_SEN, true);
   if (_stmValue != 0) ret |= msg.AddInt64(DECK_FIELD_STM, _stmValue);
   if (_cddFlag) ret |= msg.AddBool(DECK_FIELD_CDD, true);
   if (_gnuFlag) ret |= msg.AddBool(DECK_FIELD_GNU, true);
   if (_keyString.HasChars()) ret |= msg.AddString(DECK_FIELD_KEY, _keyString);
   if (_trim != 0.0f) ret |= msg.AddFloat(DECK_FIELD_TRIM, _trim);
   if (_fadeTime != 0) ret |= msg.AddInt32(DECK_FIELD_FADE, _fadeTime);
   if (ret.IsError()) return ret;

   ret = AddRangeSet(msg, DECK_FIELD_UNITS, _units);
   if (ret.IsOK()) ret = AddRangeSet(msg, DECK_FIELD_DECKS, _decks);
   if (ret.IsError()) return ret;

   // Entries in ascending id order, whatever the table's order.
   EntryTable sorted;
   (void)sorted.CopyFrom(_entries);
   // The result of the copy is judged by its size: a short copy ends the save instead of producing
   // an archive that silently lacks entries.
   if (sorted.GetNumItems() != _entries.GetNumItems()) return B_LOGIC_ERROR;
   sorted.SortEntriesByKey();
   for (auto it = sorted.GetIterator(); it.HasCurrent(); it++)
   {
      if (it.CurrentKey() > REELBANK_MAX_ENTRY_ID) return B_BAD_ARGUMENT; // no archived form
      MessageRef entryMsg = GetMessageFromPool(0);
      // Any failure while an entry archives itself is reported as out of memory, whatever its own
      // status was.
      if ((entryMsg() == nullptr) || (it.CurrentValue()()->SaveToArchive(*entryMsg()).IsError()))
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      // The id goes into the entry's own message, next to the fields the entry wrote. The cast
      // keeps its value because ids above 32767 were turned away above.
      ret = entryMsg()->AddInt16(DECK_FIELD_ENTRY_ID, static_cast<int16>(it.CurrentKey()));
      if (ret.IsOK()) ret = msg.AddMessage(DECK_FIELD_ENTRY, entryMsg);
      if (ret.IsError()) return ret;
   }

   return AutoSelectState::SaveToArchive(msg);
}

// Once the base class has accepted the message, a missing scalar field is no error: it takes its
// default, so nothing of the deck's earlier settings remains. Only the base class and the
// auto-select state can make the load fail, and when the latter does, the fields and entries have
// already been replaced.
status_t ReelbankDeckData::SetFromArchive(const Message& msg, bool compact)
{
   const status_t ret = SubcueData::SetFromArchive(msg, compact);
   if (ret.IsError()) return ret;

   // Emptied first because the loop below only adds; otherwise old entries would mix with the
   // loaded ones.
   _entries.Clear();

   bool b;
   int32 i32;
   int64 i64;
   float f;
   String s;
   _enabled = msg.FindBool(DECK_FIELD_ENABLED, b).IsOK() ? b : true;
   _onRecallAction = msg.FindInt32(DECK_FIELD_ON_RECALL, i32).IsOK() ? i32 : REELBANK_ON_RECALL_PLAY_FROM_TOP;
   _onCompleteAction = msg.FindInt32(DECK_FIELD_ON_COMPLETE, i32).IsOK() ? i32 : REELBANK_ON_COMPLETE_STOP;
   _onTimeCodeCompleteAction =
       msg.FindInt32(DECK_FIELD_ON_TIME_CODE_COMPLETE, i32).IsOK() ? i32 : REELBANK_ON_TIME_CODE_COMPLETE_CONTINUE;
   _onCompleteCommand = msg.FindString(DECK_FIELD_ON_COMPLETE_COMMAND, s).IsOK() ? s : String();
   _deckPlayOffset = msg.FindInt64(DECK_FIELD_PLAY_OFFSET, i64).IsOK() ? i64 : 0;
   _rofValue = msg.FindInt64(DECK_FIELD_ROF, i64).IsOK() ? i64 : 0;
   _senFlag = msg.FindBool(DECK_FIELD_SEN, b).IsOK() ? b : false;
   _stmValue = msg.FindInt64(DECK_FIELD_STM, i64).IsOK() ? i64 : 0;
   _cddFlag = msg.FindBool(DECK_FIELD_CDD, b).IsOK() ? b : false;
   _gnuFlag = msg.FindBool(DECK_FIELD_GNU, b).IsOK() ? b : false;
   _keyString = msg.FindString(DECK_FIELD_KEY, s).IsOK() ? s : String();
   _trim = msg.FindFloat(DECK_FIELD_TRIM, f).IsOK() ? f : 0.0f;
   _fadeTime = msg.FindInt32(DECK_FIELD_FADE, i32).IsOK() ? i32 : 0;

   // The fallback covers a field that is missing as well as one that does not unflatten. The two
   // sets differ in it: units become the set built from (0, 0), decks become empty.
   if (!FindRangeSet(msg, DECK_FIELD_UNITS, _units)) _units = IndexRangeSet(0, 0);
   if (!FindRangeSet(msg, DECK_FIELD_DECKS, _decks)) _decks.Clear();

   MessageRef entryMsg;
   for (uint32 i = 0; msg.FindMessage(DECK_FIELD_ENTRY, i, entryMsg).IsOK(); i++)
   {
      int16 id16;
      int8 id8;
      int32 id = -1;
      // The id is looked for as int16 first and then as int8, so both widths load; saving writes
      // int16.
      if (entryMsg()->FindInt16(DECK_FIELD_ENTRY_ID, id16).IsOK())
         id = id16;
      else if (entryMsg()->FindInt8(DECK_FIELD_ENTRY_ID, id8).IsOK())
         id = id8;
      // Covers a message without an id, where -1 is still in place, and one with a negative id.
      if (id < 0) continue;

      Ref<ReelbankDeckEntry> entry(newnothrow ReelbankDeckEntry);
      if (entry() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      // An entry that cannot be read is dropped alone, and the loop goes on with the next one.
      if (entry()->SetFromArchive(*entryMsg()).IsError()) continue;
      (void)_entries.Put(static_cast<uint16>(id), entry); // a later entry with the same id takes its place
   }

   return AutoSelectState::SetFromArchive(msg);
}

uint32 ReelbankDeckData::CalculateChecksum() const
{
   // The on-time-code-complete action takes no part.
   uint32 sum = AutoSelectState::CalculateChecksum();
   // Small numbers are added as they are: a default deck contributes 1 for enabled, 6 for
   // play-from-top and 0 for stop, 7 in all. Different settings can therefore give equal sums, and
   // equal checksums do not prove equal decks.
   sum += (_enabled ? 1 : 0) + static_cast<uint32>(_onRecallAction) + static_cast<uint32>(_onCompleteAction);
   sum += HashDBText(_onCompleteCommand) + HashDBUint64(static_cast<uint64>(_deckPlayOffset)) +
          HashDBUint64(static_cast<uint64>(_rofValue));
   sum += (_senFlag ? 1 : 0) + HashDBUint64(static_cast<uint64>(_stmValue));
   sum += RangeWordsSum(_units) + RangeWordsSum(_decks);
   sum += (_cddFlag ? 1 : 0) + (_gnuFlag ? 1 : 0) + HashDBText(_keyString) + HashDBFloat(_trim);
   sum += static_cast<uint32>(_fadeTime);
   // Addition makes the table's order irrelevant, so moving an entry behind the others keeps the
   // checksum. The id is added as well, so putting one entry under a different id changes it.
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
      sum += it.CurrentKey() + it.CurrentValue()()->CalculateChecksum();
   return sum;
}

// Gathers everything into one set, without regard to whether the deck itself is enabled.
SubcueReferences ReelbankDeckData::GetReferences() const
{
   SubcueReferences refs;
   (void)AddTextCommandReferencesForString(_onCompleteCommand, refs);
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
   {
      const ReelbankDeckEntry& e = *it.CurrentValue()();
      // For a command entry the file name field holds the command text; with other actions it is
      // not parsed.
      if ((e.IsEnabled()) && (e.GetAction() == REELBANK_ACTION_COMMAND))
         (void)AddTextCommandReferencesForString(e.GetFileName(), refs);
   }
   return refs;
}

int32 ReelbankDeckData::FindCommandTrackThatReferencesItem(const String& referenceName, int32 number) const
{
   SubcueReferences refs;
   (void)AddTextCommandReferencesForString(_onCompleteCommand, refs);
   // The on-complete command is tested first and wins over the entries. Its result, 8000, lies
   // above 511, the highest id the deck hands out.
   if (ReferencesContain(refs, referenceName, number)) return REELBANK_ON_COMPLETE_COMMAND_REFERENCES;

   // Walks in table order, not by id: if entry 5 was put in before entry 2 and both refer to the
   // item, the result is 5.
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
   {
      const ReelbankDeckEntry& e = *it.CurrentValue()();
      if ((!e.IsEnabled()) || (e.GetAction() != REELBANK_ACTION_COMMAND)) continue;
      // Each entry is parsed and tested by itself, unlike in GetReferences(), because the id of
      // the matching one is wanted.
      refs.Clear();
      (void)AddTextCommandReferencesForString(e.GetFileName(), refs);
      if (ReferencesContain(refs, referenceName, number)) return it.CurrentKey();
   }
   return -1;
}

String ReelbankDeckData::GetSuggestedTitle() const
{
   // Table order decides here too, and disabled entries take part; with no title at all the result
   // is empty.
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
   {
      const String title = it.CurrentValue()()->GetSuggestedTitle();
      if (title.HasChars()) return title;
   }
   return String();
}

String ReelbankDeckData::GetOnRecallActionString(uint32 action)
{
   // The names are indexed by the enum's values, so both must keep the same order. An enum value
   // added without a name would leave a null pointer in the array.
   static const char* const names[NUM_REELBANK_ON_RECALL_ACTIONS] = {
       "Continue", "Stop", "Play", "PlayNow", "Record", "RecordNow", "PlayFromTop", "RecordFromTop"};
   return (action < NUM_REELBANK_ON_RECALL_ACTIONS) ? names[action] : "???";
}

String ReelbankDeckData::GetOnCompleteActionString(uint32 action)
{
   // Follows the order of the on-complete enum: 6 gives "ContinueFromTop", 7 is out of range.
   static const char* const names[NUM_REELBANK_ON_COMPLETE_ACTIONS] = {
       "Stop", "Pause", "ClearDeck", "DisableDeck", "Continue", "ResetDeck", "ContinueFromTop"};
   return (action < NUM_REELBANK_ON_COMPLETE_ACTIONS) ? names[action] : "???";
}

String ReelbankDeckData::GetOnTimeCodeCompleteActionString(uint32 action)
{
   static const char* const names[NUM_REELBANK_ON_TIME_CODE_COMPLETE_ACTIONS] = {"Continue", "Rewind"};
   return (action < NUM_REELBANK_ON_TIME_CODE_COMPLETE_ACTIONS) ? names[action] : "???";
}

} // namespace qorvcommon
