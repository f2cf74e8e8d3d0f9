// A set of addresses given slot by slot (type code 'csi5'): slot i lists the values that token i may take, and the
// set is every combination. A slot without ranges is a wildcard, resolved against the connected system's geometry.
#ifndef QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSET_H
#define QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSET_H

#include "corvid/util/HashParts.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/IWildcardLookup.h"
#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon
{

class IndexedBlockAddressSet : public IControlPointAddressSet
{
public:
   /** The most slots that map onto an address. */
   static constexpr corvid::uint32 MAX_SLOTS = ControlPointAddress::NUM_TOKENS;

   IndexedBlockAddressSet() = default;
   IndexedBlockAddressSet(const IndexedBlockAddressSet& rhs) : IControlPointAddressSet(), _slots(rhs._slots) {}
   IndexedBlockAddressSet& operator=(const IndexedBlockAddressSet& rhs)
   {
      if (this != &rhs) _slots = rhs._slots;
      return *this;
   }
   ~IndexedBlockAddressSet() override = default;

   const corvid::Queue<IndexRangeSet>& GetSlots() const { return _slots; }
   corvid::Queue<IndexRangeSet>& GetSlots() { return _slots; }
   corvid::uint32 GetNumSlots() const { return _slots.GetNumItems(); }

   /** A category slot has a range with a negative first value. */
   static bool IsCategorySlot(const IndexRangeSet& slot);
   /** The number of values of a slot: what its walk takes at most in one round (a descending range counts none, or
    *  one when it leads the slot: the walk takes its first value). */
   static corvid::uint64 GetSlotSize(const IndexRangeSet& slot);

   /** One single-value slot per token: as many as the catalogue's token count (with the bool) or the address
    *  length. */
   corvid::status_t SetFromControlPointAddress(const ControlPointAddress& address, bool fromCatalogue);
   /** One slot per token of the box, each run made upward. */
   corvid::status_t SetFromBlockAddressSet(const BlockAddressSet& box, bool fromCatalogue);

   /** The product of the slot sizes in 64 bits; 0 without slots, with a wildcard or with more than eight slots. */
   corvid::uint64 GetSize64() const;
   /** GetSize64(); a count beyond 32 bits is logged and saturates at 0xFFFFFFFF so that no walk accepts it. */
   corvid::uint32 GetSize() const override;
   void PrintToStream() const override;
   const char* GetClassName() const override { return "IndexedBlockAddressSet"; }
   corvid::uint32 CalculateChecksum() const override;
   ControlPointAddress GetFirstAddress() const override;
   ControlPointAddress GetLastAddress() const override;
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;
   /** The walk's own count: a slot's run ends at "None", so it may be shorter than GetSize() says. */
   corvid::uint32 GetWalkLength() const override;
   /** A step per range, from the slots; a set with a descending range is walked. */
   corvid::uint64 GetFindCost() const override;
   corvid::status_t FindWalkPositions(const ControlPointAddress& address, corvid::uint32 offset,
                                      corvid::Queue<corvid::uint32>& positions,
                                      corvid::uint32 maxPositions) const override;
   /** One grid, an axis per slot and a step per hit of the address's token in the slot's run: however often
    *  overlapping ranges repeat the address, the answer is its slots' hits. A set with a descending range is walked. */
   corvid::status_t FindWalkPositionGrids(const ControlPointAddress& address, corvid::uint32 offset,
                                          WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                          corvid::uint32* walkLength) const override;

   corvid::uint32 TypeCode() const override { return INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** Fewer than 4 bytes: no slots. B_BAD_DATA for more slots than an address has tokens, for a count that the bytes
    *  cannot hold, for a truncated slot or bad ranges; the slots are then emptied. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

   corvid::uint32 GetNumCategoryIndices() const;
   corvid::uint32 GetNumNumericIndices() const;
   bool IsSingleAddress() const;
   bool IsSingleBlock() const;

   /** The slot texts joined by spaces (the first eight slots). */
   corvid::String ToString(bool wildcardAsStar, bool userFriendly) const;
   /** One text per slot (the first eight slots); empty when out of memory. */
   corvid::Queue<corvid::String> ToStringQueue(bool wildcardAsStar, bool userFriendly) const;
   /** One slot per space-separated word, at most eight; the first failing word ends the parse. */
   corvid::status_t FromString(const corvid::String& text, bool userFriendly);
   corvid::status_t FromStringQueue(const corvid::Queue<corvid::String>& texts, bool userFriendly);

   /** The slots in display order: each category slot beside the index slot that names its instance. */
   IndexedBlockAddressSet ToUserFriendly() const;
   /** The slots in canonical order: category slots first. */
   IndexedBlockAddressSet FromUserFriendly() const;
   /** One text per slot, put into the display order of the slots they belong to. */
   corvid::Queue<corvid::String> SuffixesToUserFriendly(const corvid::Queue<corvid::String>& texts) const;

   /** One box per combination of one range from each slot, the last slot varying fastest. */
   corvid::status_t GenerateBlockAddressSets(corvid::Queue<BlockAddressSet>& out) const;
   /** True asks whether this set sorts before the other, false whether it sorts after it. */
   bool CompareAux(const IndexedBlockAddressSet& other, bool before) const;

   /** An iterator over the first address and the other values of each slot along the axes through it. */
   corvid::status_t GetEdgesOnlyIterator(ControlPointAddressSetIterator& iter) const;

   // Matching and slot-wise algebra
   bool Contains(const ControlPointAddress& address, bool wildcardsMatch) const;
   corvid::status_t Intersect(const IndexedBlockAddressSet& other, bool wildcardsAreAll);
   corvid::status_t Unify(const IndexedBlockAddressSet& other);
   bool MatchesRanges(const corvid::Queue<IndexedBlockAddressSet>& patterns, bool containment,
                      corvid::uint32 numEqual) const;
   void ReduceToFirstAddress();
   /** Sum of (position + 1) times each slot's hash, wrapping. */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   void AddHashParts(corvid::HashParts& parts) const;
   bool operator==(const IndexedBlockAddressSet& rhs) const { return _slots == rhs._slots; }
   bool operator!=(const IndexedBlockAddressSet& rhs) const { return !(*this == rhs); }

   // Wildcards
   bool HasWildcards() const;
   corvid::uint32 GetNumWildcards() const;
   void ReplaceNumbersWithWildcards();
   void ReplaceWildcardsWithNumbers();
   IndexedBlockAddressSet GetWildcardTemplate() const;
   void GetWildcardTemplate(IndexedBlockAddressSet& result, corvid::uint32& stripped) const;
   /** The key addresses of this set's template in the pattern table, or null. */
   const corvid::Queue<ControlPointAddress>* GetSubstitutionKeys() const;
   /** The position of the index slot whose key is the given address, or 0xFFFFFFFF. */
   corvid::uint32 GetIndexForKey(const ControlPointAddress& key) const;
   corvid::status_t GetWildcardKeys(const IWildcardLookup& lookup,
                                    corvid::Hashtable<corvid::uint32, ControlPointAddress>& keys,
                                    corvid::int32* firstPairPos = nullptr,
                                    corvid::int32* secondPairPos = nullptr) const;
   bool AreWildcardsExpandable(const IWildcardLookup* lookup) const;
   AddressSetRef ExpandWildcards(const IWildcardLookup& lookup) const;
   corvid::ConstRef<IndexedBlockAddressSet>
   ExpandWildcardsAsIndexedBlockAddressSet(const IWildcardLookup& lookup) const;

   // Merging and splitting
   corvid::status_t Merge(const ControlPointAddress& address, bool mergeCategories);
   corvid::status_t Merge(const IndexedBlockAddressSet& other, bool mergeCategories);
   /** Merges in place, also when it fails. */
   corvid::status_t MergeAux(const IndexedBlockAddressSet& other, bool mergeCategories);
   void MergeRedundantRanges();
   corvid::status_t MergeAdjacentNumericIndices(bool includeWildcards);
   /** Appends one set per combination of category values. B_TIMED_OUT (nothing appended) when that would be more
    *  sets than a walk may visit. */
   corvid::status_t SplitNegativeIndices(corvid::Queue<IndexedBlockAddressSet>& out) const;

private:
   corvid::status_t AddSubsetAux(class MultiAddressSet& multi, corvid::int32 posA, const IndexRangeSet& a,
                                 corvid::int32 posB, const IndexRangeSet& b, corvid::int32 posThird,
                                 const IndexRangeSet* third) const;
   corvid::status_t SplitNegativeIndicesAux(corvid::Queue<IndexedBlockAddressSet>& out,
                                            const IndexedBlockAddressSet& partial) const;

   corvid::Queue<IndexRangeSet> _slots;
};

/** 1 when the first category slot holds a prefix token (it then stands alone in display order), else 0. */
corvid::int32 GetPrefixOffset(const corvid::Queue<const IndexRangeSet*>& categorySlots);

/** The first indexed block set in the set or, for a multi set, in its subsets; null when none. */
corvid::ConstRef<IndexedBlockAddressSet> FindIndexedBlockAddressSetIn(const AddressSetRef& set);

} // namespace qorvcommon

#endif
