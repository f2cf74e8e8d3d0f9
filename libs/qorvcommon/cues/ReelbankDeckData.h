// ReelbankDeckData: subcue type 3, one multitrack deck of a processor: the deck-level settings (what to do on
// recall, on completion and when its time code completes, a command run on completion, offset, trim, fade, the
// units and decks it applies to) and its entries by id, with its archived form ("rbd_*"), text, checksum,
// references, and the channel and id allocation across its entries.
#ifndef QORVCOMMON_CUES_REELBANKDECKDATA_H
#define QORVCOMMON_CUES_REELBANKDECKDATA_H

#include "qorvcommon/cues/AutoSelectState.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/cues/SubcueData.h"

namespace qorvcommon
{

/** What a deck does when its cue is recalled. */
enum : corvid::int32
{
   REELBANK_ON_RECALL_CONTINUE = 0,
   REELBANK_ON_RECALL_STOP,
   REELBANK_ON_RECALL_PLAY,
   REELBANK_ON_RECALL_PLAY_NOW,
   REELBANK_ON_RECALL_RECORD,
   REELBANK_ON_RECALL_RECORD_NOW,
   REELBANK_ON_RECALL_PLAY_FROM_TOP,
   REELBANK_ON_RECALL_RECORD_FROM_TOP,
   NUM_REELBANK_ON_RECALL_ACTIONS
};

/** What a deck does when it has played to its end. */
enum : corvid::int32
{
   REELBANK_ON_COMPLETE_STOP = 0,
   REELBANK_ON_COMPLETE_PAUSE,
   REELBANK_ON_COMPLETE_CLEAR_DECK,
   REELBANK_ON_COMPLETE_DISABLE_DECK,
   REELBANK_ON_COMPLETE_CONTINUE,
   REELBANK_ON_COMPLETE_RESET_DECK,
   REELBANK_ON_COMPLETE_CONTINUE_FROM_TOP,
   NUM_REELBANK_ON_COMPLETE_ACTIONS
};

/** What a deck does when its time code ends. */
enum : corvid::int32
{
   REELBANK_ON_TIME_CODE_COMPLETE_CONTINUE = 0,
   REELBANK_ON_TIME_CODE_COMPLETE_REWIND,
   NUM_REELBANK_ON_TIME_CODE_COMPLETE_ACTIONS
};

/** FindCommandTrackThatReferencesItem(): the on-complete command refers to the item. */
inline constexpr corvid::int32 REELBANK_ON_COMPLETE_COMMAND_REFERENCES = 8000;

/** Highest entry id the archive holds (ids are archived as int16). */
inline constexpr corvid::uint16 REELBANK_MAX_ENTRY_ID = 32767;

/** Highest entry id the deck hands out. */
inline constexpr corvid::int16 REELBANK_MAX_ALLOCATED_ENTRY_ID = 511;

class ReelbankDeckData : public SubcueData, public AutoSelectState
{
public:
   /** Entry id to entry, in insertion order; entries may be shared with other decks. */
   using EntryTable = corvid::Hashtable<corvid::uint16, corvid::Ref<ReelbankDeckEntry>>;

   ReelbankDeckData() = default;
   ReelbankDeckData(const ReelbankDeckData& rhs) : SubcueData(), AutoSelectState() { *this = rhs; }

   /** Copies every field; the entries and the auto-select index sets are shared, not copied. A table that cannot
    *  be given room is left empty and the copy goes on. */
   ReelbankDeckData& operator=(const ReelbankDeckData& rhs);

   ~ReelbankDeckData() override = default;

   // ---- SubcueData ----
   corvid::uint32 GetSubcueType() const override { return SUBCUE_TYPE_REELBANK_DECK; }
   corvid::uint32 CalculateChecksum() const override;
   /** B_TYPE_MISMATCH (deck unchanged) for another what code; otherwise every field is read anew, missing ones at
    *  their defaults, and entries without a usable id or archive are left out. */
   corvid::status_t SetFromArchive(const corvid::Message& archive, bool compact) override;
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::String ToString() const override;
   /** Leaves the word as it is. */
   void CalculateMetaData(corvid::uint32& /*metaData*/) const override {}
   /** The cues and subcues that the on-complete command and the enabled command tracks recall or update. */
   SubcueReferences GetReferences() const override;

   // ---- fields ----
   bool IsEnabled() const { return _enabled; }
   void SetEnabled(bool enabled) { _enabled = enabled; }
   corvid::int32 GetOnRecallAction() const { return _onRecallAction; }
   void SetOnRecallAction(corvid::int32 a) { _onRecallAction = a; }
   corvid::int32 GetOnCompleteAction() const { return _onCompleteAction; }
   void SetOnCompleteAction(corvid::int32 a) { _onCompleteAction = a; }
   corvid::int32 GetOnTimeCodeCompleteAction() const { return _onTimeCodeCompleteAction; }
   void SetOnTimeCodeCompleteAction(corvid::int32 a) { _onTimeCodeCompleteAction = a; }
   const corvid::String& GetOnCompleteCommand() const { return _onCompleteCommand; }
   void SetOnCompleteCommand(const corvid::String& command) { _onCompleteCommand = command; }
   /** Offset of the deck's timeline, nanoseconds. */
   corvid::int64 GetDeckPlayOffset() const { return _deckPlayOffset; }
   void SetDeckPlayOffset(corvid::int64 t) { _deckPlayOffset = t; }
   corvid::int64 GetRofValue() const { return _rofValue; }
   void SetRofValue(corvid::int64 v) { _rofValue = v; }
   bool GetSenFlag() const { return _senFlag; }
   void SetSenFlag(bool f) { _senFlag = f; }
   corvid::int64 GetStmValue() const { return _stmValue; }
   void SetStmValue(corvid::int64 v) { _stmValue = v; }
   const IndexRangeSet& GetUnits() const { return _units; }
   IndexRangeSet& GetUnits() { return _units; }
   const IndexRangeSet& GetDecks() const { return _decks; }
   IndexRangeSet& GetDecks() { return _decks; }
   bool GetCddFlag() const { return _cddFlag; }
   void SetCddFlag(bool f) { _cddFlag = f; }
   bool GetGnuFlag() const { return _gnuFlag; }
   void SetGnuFlag(bool f) { _gnuFlag = f; }
   const corvid::String& GetKeyString() const { return _keyString; }
   void SetKeyString(const corvid::String& s) { _keyString = s; }
   float GetTrim() const { return _trim; }
   void SetTrim(float trim) { _trim = trim; }
   /** Microseconds. */
   corvid::int32 GetFadeTime() const { return _fadeTime; }
   void SetFadeTime(corvid::int32 us) { _fadeTime = us; }

   // ---- entries ----
   const EntryTable& GetEntries() const { return _entries; }
   /** The entry under the id, or null. */
   corvid::Ref<ReelbankDeckEntry> GetEntry(corvid::uint16 id) const { return _entries.GetWithDefault(id); }
   /** Puts (or replaces) an entry; B_BAD_ARGUMENT for a null entry or an id above REELBANK_MAX_ENTRY_ID, which
    *  the archive could not hold. */
   corvid::status_t PutEntry(corvid::uint16 id, const corvid::Ref<ReelbankDeckEntry>& entry);
   corvid::status_t RemoveEntry(corvid::uint16 id) { return _entries.Remove(id); }
   void ClearEntries() { _entries.Clear(); }

   /** REELBANK_ON_COMPLETE_COMMAND_REFERENCES when the on-complete command refers to the item, else the id of
    *  the first enabled command track that does, else -1. */
   corvid::int32 FindCommandTrackThatReferencesItem(const corvid::String& referenceName, corvid::int32 number) const;

   /** The first entry's suggested title that is not empty. */
   corvid::String GetSuggestedTitle() const;

   static corvid::String GetOnRecallActionString(corvid::uint32 action);
   static corvid::String GetOnCompleteActionString(corvid::uint32 action);
   static corvid::String GetOnTimeCodeCompleteActionString(corvid::uint32 action);

   // ---- channel and id allocation (ReelbankDeckDataAllocation.cpp) ----

   /** Up to count channels, ascending, from firstChannel (0 when negative) to 511; channels some entry plays on
    *  are skipped unless includeUsed. */
   corvid::Queue<corvid::int16> GetNextUnusedPlayChannels(corvid::uint32 count, corvid::int16 firstChannel,
                                                          bool includeUsed) const;

   /** The smallest id from 0 to 511 that no entry has, or -1. */
   corvid::int16 GetNextUnusedEntryID() const;

   /** Gives every entry whose sends mode is not "assigned" its play channels (channelCounts: entry id to the
    *  number wanted; otherwise the action's default) and marks it assigned. Served entries move behind the
    *  others; none is ever lost, also when memory runs out. */
   void UpdateSends(const corvid::Hashtable<corvid::uint16, corvid::int32>& channelCounts);

   /** One pass of UpdateSends() over the pending entries (a deck entry that is itself pending does not count as
    *  using its channels); force serves every one with its action's default count, modeFilter 0 or more only that
    *  mode. A served entry goes behind the deck's others; one that is not the deck's own replaces the deck's entry
    *  under its id, whose channels it does not take. */
   void UpdateSendsAux(EntryTable& pending, const corvid::Hashtable<corvid::uint16, corvid::int32>& channelCounts,
                       bool force, corvid::int32 modeFilter);

   /** Swaps two playback channels in every entry, moving the deck to the other unit when it is in only one of
    *  them. B_ERROR when the deck is in neither unit or no entry uses either channel. */
   corvid::status_t SwapPlaybackChannels(corvid::int16 unitA, corvid::int16 channelA, corvid::int16 unitB,
                                         corvid::int16 channelB);

   /** Adds the same entry objects under the smallest free ids; B_ERROR when the ids 0 to 511 run out (those added
    *  so far stay). */
   corvid::status_t AddMoreEntries(const EntryTable& moreEntries);

private:
   corvid::Queue<corvid::int16> GetNextUnusedPlayChannelsAux(corvid::uint32 count, corvid::int16 firstChannel,
                                                             bool includeUsed, const EntryTable* notCounted) const;

   bool _enabled = true;
   corvid::int32 _onRecallAction = REELBANK_ON_RECALL_PLAY_FROM_TOP;
   corvid::int32 _onCompleteAction = REELBANK_ON_COMPLETE_STOP;
   corvid::int32 _onTimeCodeCompleteAction = REELBANK_ON_TIME_CODE_COMPLETE_CONTINUE;
   corvid::String _onCompleteCommand;
   corvid::int64 _deckPlayOffset = 0;
   corvid::int64 _rofValue = 0;
   bool _senFlag = false;
   corvid::int64 _stmValue = 0;
   EntryTable _entries;
   IndexRangeSet _units;
   IndexRangeSet _decks;
   bool _cddFlag = false;
   bool _gnuFlag = false;
   corvid::String _keyString;
   float _trim = 0.0f;
   corvid::int32 _fadeTime = 0;
};

using ReelbankDeckDataRef = corvid::Ref<ReelbankDeckData>;
using ConstReelbankDeckDataRef = corvid::ConstRef<ReelbankDeckData>;

} // namespace qorvcommon

#endif
