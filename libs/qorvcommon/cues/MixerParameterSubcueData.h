// MixerParameterSubcueData: subcue type 0, a snapshot of control-point values that a cue recalls: a list of entries
// (address set and value target each) plus auto-select mappings. It archives as "mpsd_ae" sub-messages; read in
// compact form it packs its simple entries into a byte stream (the trivial-entry stream) that only the expansion
// into per-address tables reads. Editing works on expanded tables, which are regrouped into as few entries as
// possible; whole-subcue operations simplify, remap, batch-modify and report the entries.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERSUBCUEDATA_H
#define QORVCOMMON_CUES_MIXERPARAMETERSUBCUEDATA_H

#include "corvid/support/Void.h"
#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"
#include "qorvcommon/cues/AutoSelectState.h"
#include "qorvcommon/cues/MixerParameterAddressesEntry.h"
#include "qorvcommon/cues/SubcueData.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/SetFilters.h"

namespace qorvcommon
{

class IControlPointValueNormalizer;
class ReelbankDeckData;

/** Archive field of one entry's sub-message. */
inline constexpr const char* MIXER_SUBCUE_FIELD_ENTRY = "mpsd_ae";

/** Batch operations (BatchModifyEntries). */
enum : corvid::uint32
{
   FILTER_OPERATION_ENABLE = 0,
   FILTER_OPERATION_DISABLE,
   FILTER_OPERATION_DELETE,
   FILTER_OPERATION_SET,
   FILTER_OPERATION_ADD,
   FILTER_OPERATION_SUBTRACT,
   FILTER_OPERATION_MULTIPLY,
   FILTER_OPERATION_DIVIDE,
   NUM_FILTER_OPERATIONS
};

/** Value filter modes (BatchModifyEntries). */
enum : corvid::int32
{
   FILTER_MODE_EQUAL = 0,
   FILTER_MODE_CONTAINS,
   FILTER_MODE_LESS,
   FILTER_MODE_GREATER,
   FILTER_MODE_BETWEEN,
   FILTER_MODE_STARTS_WITH,
   FILTER_MODE_ENDS_WITH,
   FILTER_MODE_WILDCARD,
   NUM_FILTER_MODES
};

/** Report forms (SetReportMode): one line per entry, per address, or (any other mode) per box. */
enum : corvid::int32
{
   MIXER_REPORT_MODE_ENTRIES = 0,
   MIXER_REPORT_MODE_ADDRESSES = 2,
};

/** The most sets that MergeSets() tracks failed pairs for; a larger table is only merged with its neighbours (the
 *  pairwise pass would take a matrix of n x n bytes and n x n tries per pass). */
inline constexpr corvid::uint32 MAX_MERGE_SETS_FOR_PAIR_PASS = 1024;

/** Lets a caller keep entries out of a batch operation. */
class IBatchModifyMaster
{
public:
   virtual ~IBatchModifyMaster() = default;
   /** False keeps the entry at that index out of the operation. */
   virtual bool ShouldModifyEntry(corvid::uint32 entryIndex, const MixerParameterAddressesEntry& entry) const = 0;
};

using MixerParameterEntryList = corvid::Queue<MixerParameterAddressesEntryRef>;
using MixerParameterValueTable = corvid::Hashtable<ControlPointAddress, ControlPointValue>;
using MixerParameterTargetTable = corvid::Hashtable<ControlPointAddress, MixerParameterValueTarget>;
using MixerParameterAddressTable = corvid::Hashtable<ControlPointAddress, corvid::Void>;
/** Sets keyed 0 .. n-1, merged in place by MergeSets(). */
using MixerParameterSetTable = corvid::Hashtable<corvid::uint32, corvid::Ref<IndexedBlockAddressSet>>;

class MixerParameterSubcueData : public SubcueData, public AutoSelectState
{
public:
   /** A cursor over the trivial-entry stream, one packed address at a time (HasCurrent() false at the end). */
   class TrivialEntryIterator
   {
   public:
      explicit TrivialEntryIterator(const MixerParameterSubcueData& subcue);

      /** Moves to the next packed address; nothing at the end. */
      void operator++(int);

      bool HasCurrent() const { return _stream() != nullptr; }
      const ControlPointAddress& GetAddress() const { return _address; }
      const ControlPointValue& GetValue() const { return _value; }
      corvid::uint32 GetWaitTime() const { return _waitTime; }
      corvid::uint32 GetFadeTime() const { return _fadeTime; }
      corvid::uint8 GetOperation() const { return _operation; }
      /** The current record as a target: its times, value and operation, value-set flag set, enabled. */
      MixerParameterValueTarget GetValueTarget() const;

   private:
      bool ReadTokens(ControlPointAddress& into);
      void ReadRecordHeader();

      corvid::ConstRef<corvid::ByteBuffer> _stream;
      corvid::uint32 _offset = 0;
      corvid::uint32 _blocksLeft = 0;
      corvid::uint32 _singlesLeft = 0;
      corvid::uint32 _numTokens = 0;
      ControlPointAddress _address;
      ControlPointValue _value;
      corvid::uint32 _waitTime = 0;
      corvid::uint32 _fadeTime = 0;
      corvid::uint8 _operation = 0;
      BlockAddressSet _block;
      ControlPointAddressSetIterator _blockIterator;
   };

   MixerParameterSubcueData() = default;
   /** Copies every field: the entries and the stream are shared, not copied. */
   MixerParameterSubcueData(const MixerParameterSubcueData& rhs);
   MixerParameterSubcueData& operator=(const MixerParameterSubcueData& rhs);
   ~MixerParameterSubcueData() override = default;

   // ---- SubcueData ----
   corvid::uint32 GetSubcueType() const override { return SUBCUE_TYPE_MIXER_PARAMETERS; }
   /** The auto-select checksum plus every entry's; independent of the entries' order. */
   corvid::uint32 CalculateChecksum() const override;
   /** B_TYPE_MISMATCH for another what code. With compact, simple entries go into the trivial-entry stream. */
   corvid::status_t SetFromArchive(const corvid::Message& archive, bool compact) override;
   /** The full entries (sorted) and the auto-select mappings; the trivial-entry stream is not written. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::String ToString() const override;
   corvid::String ToReportString() const override;
   /** Stores the longest wait-plus-fade time read from the archive. */
   void CalculateMetaData(corvid::uint32& metaData) const override { metaData = _longestTime; }
   SubcueReferences GetReferences() const override;
   /** One text command per enabled entry with a value, joined by newlines. */
   virtual corvid::String ToTextCommands(corvid::uint32 variant) const;

   // ---- fields ----
   const MixerParameterEntryList& GetEntries() const { return _entries; }
   MixerParameterEntryList& GetEntries() { return _entries; }
   corvid::uint32 GetLongestTime() const { return _longestTime; }
   corvid::int32 GetReportMode() const { return _reportMode; }
   void SetReportMode(corvid::int32 mode) { _reportMode = mode; }
   /** The packed simple entries (null when there are none), and whether they are held deflated. */
   const corvid::ConstRef<corvid::ByteBuffer>& GetTrivialEntryStream() const { return _trivialEntries; }
   bool IsTrivialEntryStreamCompressed() const { return _trivialEntriesCompressed; }
   bool HasTrivialEntries() const { return _trivialEntries() != nullptr; }

   /** Sum of the full entries' set sizes (wildcard sets count 0), wrapping. */
   corvid::uint32 GetSize() const;
   /** Whether some full entry is enabled but has no value. */
   bool HasUnsetValueTargets() const;

   // ---- expanded tables ----
   corvid::status_t SaveToExpandedTable(MixerParameterValueTable& table, const IWildcardLookup* lookup,
                                        bool includeTimes) const;
   corvid::status_t SaveToExpandedTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                        bool& retExpandedWildcards) const;
   corvid::status_t SetFromExpandedTable(const MixerParameterTargetTable& table, bool clearFirst,
                                         bool allowCategoryUnion);
   corvid::status_t SetFromExpandedTable(MixerParameterValueTable& table, bool clearFirst, bool allowCategoryUnion);
   corvid::status_t SetFromExpandedTable(MixerParameterAddressTable& addresses, const MixerParameterValueTarget& target,
                                         bool clearFirst, bool allowCategoryUnion);
   /** Turns one gathered list of boxes into entries with the target. */
   void FinalizeSets(corvid::Queue<AddressSetRef>& sets, const MixerParameterValueTarget& target,
                     bool allowCategoryUnion);
   /** Gives the set as many slots as its control point has tokens (index 0 appended, extra slots removed). */
   corvid::status_t EnsureProperIndexCount(IndexedBlockAddressSet& set) const;
   /** Merges the sets of the table (keys 0 .. n-1) where their union is again an indexed block set. */
   void MergeSets(MixerParameterSetTable& sets, bool allowCategoryUnion) const;

   // ---- updates and queries ----
   corvid::status_t Intersect(const IControlPointAddressSet& keep, const IWildcardLookup* lookup, bool* retChanged);
   corvid::status_t UpdateFromControlPoints(const IControlPointAddressSet& addresses,
                                            const IControlPointValueSet& values, bool addNewAddresses,
                                            const IWildcardLookup* lookup, bool* retChanged, corvid::uint32* retCounts);
   corvid::status_t UpdateFromNewData(const MixerParameterSubcueData& newData, bool addNewAddresses,
                                      bool includeDisabled, const IWildcardLookup* lookup, bool* retChanged,
                                      corvid::uint32* retCounts);
   AddressSetRef GetAllAddresses(bool includeTimes, bool copySets, bool includeDisabled,
                                 const ConstAddressFilterRef& filter, const IWildcardLookup* lookup) const;
   ValueSetRef GetAllValues(bool includeTimes, bool includeDisabled) const;
   void SortEntries();

   // ---- operations on the entry list ----
   corvid::status_t Simplify();
   corvid::status_t SimplifyAux(MixerParameterEntryList& entries, bool ignoreValues) const;
   corvid::status_t SimplifyAux(const MixerParameterEntryList& group, MixerParameterEntryList& out) const;
   corvid::status_t RemoveEntriesAux(bool removeUnset);
   corvid::status_t RemoveMatchingEntries(const IndexedBlockAddressSet& pattern);
   corvid::status_t RemoveDisabledEntries();
   corvid::status_t SeparateMessageValuesAux(corvid::Queue<corvid::Ref<MixerParameterSubcueData>>& outSubcues,
                                             corvid::Queue<corvid::String>& outSuffixes,
                                             const corvid::uint32* optWhatCode);
   corvid::status_t SwapIndexAssignments(corvid::int32 firstSlot, corvid::int32 slotCount, corvid::int16 categoryToken,
                                         corvid::int16 indexA, corvid::int16 indexB, corvid::int32 indexPosition);
   corvid::status_t ChangeAddressIndicesOfType(const ControlPointAddress& indexType,
                                               const corvid::Hashtable<corvid::int16, corvid::int16>& remap,
                                               const IBatchModifyMaster* optMaster);
   /** Sets every wait (or fade) time of the entries whose control point takes one; a wait is clamped to
    *  MAX_WAIT_FADE_MILLIS (it shares its archived word with the operation), a fade time is kept as given. */
   void SetAllTimesAux(corvid::uint32 millis, bool fadeTime);

   // ---- batch modification ----
   corvid::status_t BatchModifyEntries(corvid::uint32 operation, bool invertSelection,
                                       const corvid::Queue<IndexedBlockAddressSet>& selection,
                                       const corvid::String& valueText, corvid::uint32 parseVariant,
                                       const IBatchModifyMaster* optMaster, const corvid::String* optFilterText,
                                       bool excludeMatches, corvid::int32 filterMode);

   // ---- texts, references, summaries ----
   static corvid::String ToStringAux(const MixerParameterEntryList& list);
   void PrintToStream() const;
   corvid::String GetSuggestedTitle() const;
   void GetCategoriesSummary(corvid::Hashtable<ControlPointAddress, BlockAddressSet>& summary,
                             corvid::Queue<BlockAddressSet>& scratch) const;
   /** One entry whose value is a message, on a Reelbank Deck Media address. */
   bool IsEncodedReelbankDeckData() const;
   /** Reads the deck that the encoded entry carries; its unit and deck come from the entry's address.
    *  B_TYPE_MISMATCH when the subcue carries no deck; InflateCueArchive's status (B_INFLATED_SIZE_OVER_LIMIT beyond
    *  MAX_INFLATED_CUE_ARCHIVE_SIZE, B_MESSAGE_READ_OVER_BUDGET) when the carried message does not inflate, the deck
    *  then left as it was; else the status of the deck's SetFromArchive. */
   corvid::status_t ExtractReelbankDeckData(ReelbankDeckData& deck) const;

private:
   friend class TrivialEntryIterator;

   struct PackingScratch;

   corvid::status_t AddTrivialEntry(const MixerParameterAddressesEntry& entry, PackingScratch& scratch);
   /** Releases the trivial-entry stream (its rows have been taken into the full entries). */
   void ReleaseTrivialEntries();
   /** The packed rows as full entries (grouped as a rebuild groups them) into out; the subcue is not changed. */
   corvid::status_t GetTrivialEntriesAsFullEntries(MixerParameterEntryList& out) const;
   /** Addresses and values of the entries that run in parallel whatever the wildcards: each entry contributes the
    *  set actually listed (expanded through the lookup) and its value that many times. */
   corvid::status_t GetAllAddressesAndValues(bool includeTimes, bool includeDisabled, const IWildcardLookup* lookup,
                                             AddressSetRef& retAddresses, ValueSetRef& retValues) const;

   corvid::status_t BatchModifyEntriesAux(corvid::uint32 entryIndex, corvid::int16 prefixToken,
                                          corvid::uint32 operation, bool invertSelection,
                                          const corvid::Queue<IndexedBlockAddressSet>& selection,
                                          const ControlPointValue& operand,
                                          const corvid::ConstRef<IControlPointValueNormalizer>& clampNormalizer,
                                          bool& changed, IndexedBlockAddressSet& scratch,
                                          MixerParameterAddressTable& inTable, MixerParameterAddressTable& outTable);
   corvid::status_t BatchModifyEntry(corvid::int16 prefixToken, corvid::uint32 entryIndex, corvid::uint32 operation,
                                     const ControlPointValue& operand,
                                     const corvid::ConstRef<IControlPointValueNormalizer>& clampNormalizer,
                                     bool& changed);
   static void BatchModifyValueTarget(corvid::int16 prefixToken, const ControlPointAddress& address,
                                      MixerParameterValueTarget& target, corvid::uint32 operation,
                                      const ControlPointValue& operand,
                                      const corvid::ConstRef<IControlPointValueNormalizer>& clampNormalizer,
                                      bool& changed);
   corvid::status_t AddBatchModifiedSets(const MixerParameterValueTarget& target,
                                         MixerParameterAddressTable& addresses);

   MixerParameterEntryList _entries;
   corvid::uint32 _longestTime = 0;
   corvid::ConstRef<corvid::ByteBuffer> _trivialEntries;
   bool _trivialEntriesCompressed = false;
   corvid::int32 _reportMode = -1;
};

using MixerParameterSubcueDataRef = corvid::Ref<MixerParameterSubcueData>;

/** value kept within the range its category's normalizer spans (unchanged without one, or when the range's kind
 *  differs from the value's). */
ControlPointValue ClampValue(const ControlPointValue& value,
                             const corvid::ConstRef<IControlPointValueNormalizer>& normalizer);

} // namespace qorvcommon

#endif
