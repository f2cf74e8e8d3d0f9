// Every address of an eight-dimensional box (type code 'csi2'): at each token position, every token between the
// first corner's and the last corner's, both included, in either direction. Boxes also carry a small algebra:
// union, intersection, merging two boxes whose union is again a box, and merging whole lists of boxes.
#ifndef QORVCOMMON_SETS_BLOCKADDRESSSET_H
#define QORVCOMMON_SETS_BLOCKADDRESSSET_H

#include "corvid/util/HashParts.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

namespace qorvcommon
{

class BlockAddressSet : public IControlPointAddressSet
{
public:
   /** Both corners the all-zero address. */
   BlockAddressSet() = default;
   explicit BlockAddressSet(const ControlPointAddress& a) : _first(a), _last(a) {}
   BlockAddressSet(const ControlPointAddress& first, const ControlPointAddress& last) : _first(first), _last(last) {}
   /** Copies the corners; the copy has no associated value. */
   BlockAddressSet(const BlockAddressSet& rhs) : IControlPointAddressSet(), _first(rhs._first), _last(rhs._last) {}
   /** Copies the corners and the associated value. */
   BlockAddressSet& operator=(const BlockAddressSet& rhs)
   {
      _first = rhs._first;
      _last = rhs._last;
      _associatedValue = rhs._associatedValue;
      return *this;
   }

   const ControlPointAddress& GetFirstCorner() const { return _first; }
   const ControlPointAddress& GetLastCorner() const { return _last; }
   void SetCorners(const ControlPointAddress& first, const ControlPointAddress& last)
   {
      _first = first;
      _last = last;
   }

   /** The value that the box's addresses stand for when boxes are built from address/value pairs; not owned, not
    *  flattened, compared or hashed. Only the list merging reads it, and only when asked to check values. */
   const ControlPointValue* _associatedValue = nullptr;

   /** Number of addresses in 64 bits, saturating at UINT64_MAX (eight full spans make 2^128). */
   corvid::uint64 GetSize64() const;
   /** The number of addresses; a box too large for 32 bits reports 0xFFFFFFFF (a count no box can have), which
    *  GetIterator(), Merge() and SplitNegativeIndices() refuse. */
   corvid::uint32 GetSize() const override;
   /** The archive of its two corners, whatever the box's size: writing it walks nothing, so boxes too large to
    *  iterate are archived too (the interface refuses those for kinds whose flat form is a walk). */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** True when the box has more addresses than 32 bits can count. */
   bool IsTooLarge() const { return GetSize64() > 0xFFFFFFFFull; }

   void PrintToStream() const override;
   const char* GetClassName() const override { return "BlockAddressSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      return TypeCode() + _first.CalculateChecksum() + _last.CalculateChecksum();
   }
   ControlPointAddress GetFirstAddress() const override { return _first; }
   ControlPointAddress GetLastAddress() const override { return _last; }
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;
   /** One step: the position follows from the corners (GetIteratorPositionForAddress()). */
   corvid::uint64 GetFindCost() const override { return 1; }
   corvid::status_t FindWalkPositions(const ControlPointAddress& address, corvid::uint32 offset,
                                      corvid::Queue<corvid::uint32>& positions,
                                      corvid::uint32 maxPositions) const override;
   corvid::status_t FindWalkPositionGrids(const ControlPointAddress& address, corvid::uint32 offset,
                                          WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                          corvid::uint32* walkLength) const override;

   corvid::uint32 TypeCode() const override { return BLOCK_ADDRESS_SET_TYPE_CODE; }
   /** 20 when the corners are equal, else 36. */
   corvid::uint32 FlattenedSize() const override { return (_first == _last) ? 20 : 36; }
   void Flatten(corvid::uint8* buffer) const override;
   /** An address list: none gives two all-zero corners, one gives both corners, more give the first two. A reader
    *  error passes through and keeps the corners. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

   /** Grows this box to the smallest upward box that covers both. */
   void Unify(const BlockAddressSet& other);
   bool CanIntersect(const BlockAddressSet& other) const;
   /** This box becomes the common part; B_DATA_NOT_FOUND, box unchanged, when the boxes are disjoint. */
   corvid::status_t Intersect(const BlockAddressSet& other);
   /** Absorbs the other box when their union is exactly a box (with ordered, only a neighbour that follows in
    *  iteration order). B_TIMED_OUT when the union is too large to count, B_DATA_NOT_FOUND for every other refusal;
    *  the box is unchanged then. */
   corvid::status_t Merge(const BlockAddressSet& other, bool ordered);

   /** One more than the number of varying positions. */
   corvid::uint32 GetNumDimensions() const;
   /** Positions as one-based numbers or words, "a" or "a-b", joined by single spaces; empty for the empty box. */
   corvid::String ToString() const;

   /** Zero-based index of the address in iteration order, or 0xFFFFFFFF when it lies outside the box (or the index
    *  does not fit in 32 bits). */
   corvid::uint32 GetIteratorPositionForAddress(const ControlPointAddress& a) const;
   /** The address at that index of the iteration; the all-zero address past the end. */
   ControlPointAddress GetAddressAtIteratorPosition(corvid::uint32 position) const;

   /** Splits the box into boxes whose category positions hold single values. B_UNIMPLEMENTED when the corners have
    *  different numbers of category tokens, B_TIMED_OUT when the category box is too large to walk. */
   corvid::status_t SplitNegativeIndices(corvid::Queue<BlockAddressSet>& out) const;

   /** Same corners (the associated value is ignored). */
   bool operator==(const BlockAddressSet& rhs) const
   {
      return (this == &rhs) || ((_first == rhs._first) && (_last == rhs._last));
   }
   bool operator!=(const BlockAddressSet& rhs) const { return !(*this == rhs); }
   /** The hash of the first corner's flat bytes plus 3 times the last's. */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   void AddHashParts(corvid::HashParts& parts) const;

   /** Merges the boxes of in (all BlockAddressSets; other kinds are passed on unmerged) into as few boxes as it
    *  can, in place: out holds the same objects. An empty in leaves out without null entries. */
   static corvid::status_t MergeSetList(corvid::Queue<AddressSetRef>& in, corvid::Queue<AddressSetRef>& out,
                                        bool checkValues, bool ordered);
   /** Repeated merging passes over sets[start, end); absorbed entries become null. Every pair is tried, pass after
    *  pass, in a run of at most MAX_PAIRWISE_MERGE_RUN boxes; a longer run (the boxes of thousands of scattered
    *  addresses) is merged neighbour by neighbour along each token in turn instead, so that its cost grows with its
    *  boxes rather than with their square: fewer merges may be found, and never a wrong one. */
   static void MergeSetListAux(corvid::Queue<AddressSetRef>& sets, bool checkValues, bool ordered, corvid::uint32 start,
                               corvid::uint32 end);

   /** The longest run of boxes MergeSetListAux() tries pair by pair. */
   static constexpr corvid::uint32 MAX_PAIRWISE_MERGE_RUN = 128;

private:
   ControlPointAddress _first;
   ControlPointAddress _last;
};

/** Orders references to boxes by SmartCompare of their first corners, ascending. */
class CompareBlockAddressRefsFunctor
{
public:
   int Compare(const AddressSetRef& a, const AddressSetRef& b, void* cookie) const;
};

/** One token as box texts write it: 32765 as "0", words where the default translator knows the token, else the
 *  one-based number. */
corvid::String GetStringForAddressIndex(corvid::int16 token);

/** The odometer over a box: the highest varying position turns fastest. Pooled; keeps its own copies of the
 *  corners, so it stays usable when the box changes or goes away. */
class BlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   BlockAddressSetIteratorImplementation() = default;
   BlockAddressSetIteratorImplementation(const BlockAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation()
   {
      CopyState(rhs);
   }
   BlockAddressSetIteratorImplementation& operator=(const BlockAddressSetIteratorImplementation& rhs)
   {
      CopyState(rhs);
      return *this;
   }

   void SetState(const ControlPointAddress& start, const ControlPointAddress& end, const ControlPointAddress& current,
                 corvid::int32 currentDimension, const corvid::Queue<int>* varyingPositions, bool pending);

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   void CopyState(const BlockAddressSetIteratorImplementation& rhs)
   {
      _start = rhs._start;
      _end = rhs._end;
      _varying = rhs._varying;
      _currentDimension = rhs._currentDimension;
      _current = rhs._current;
      _pending = rhs._pending;
   }

   ControlPointAddress _start;
   ControlPointAddress _end;
   corvid::Queue<int> _varying;
   corvid::int32 _currentDimension = -1;
   ControlPointAddress _current;
   bool _pending = false;
};

} // namespace qorvcommon

#endif
