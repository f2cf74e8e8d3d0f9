// The interface of every set of control-point addresses, the iteration state behind its iterators, and the small
// iterator handle through which any set is read.
#ifndef QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTADDRESSSET_H
#define QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTADDRESSSET_H

#include "corvid/message/Message.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/controlpoints/WalkPositionGrids.h"

namespace qorvcommon
{

/** The most addresses GetIterator() walks: larger sets are refused to avoid denial of service. */
inline constexpr corvid::uint32 MAX_ITERABLE_ADDRESS_SET_SIZE = 10485760;

/** Appends position to the positions a FindWalkPositions() call finds, unless they already hold maxPositions. */
inline corvid::status_t AddWalkPosition(corvid::Queue<corvid::uint32>& positions, corvid::uint32 position,
                                        corvid::uint32 maxPositions)
{
   if (positions.GetNumItems() >= maxPositions) return B_TOO_MANY_WALK_POSITIONS;
   return positions.AddTail(position);
}

/** Where one walk over a set stands. It points into its set without holding it: the set must outlive it. */
class IControlPointAddressSetIteratorImplementation : public corvid::RefCountable
{
public:
   /** A new state at the same position, advancing independently; null when out of memory. */
   virtual corvid::ConstRef<IControlPointAddressSetIteratorImplementation> Clone() const = 0;
   /** The next address, or null once the set is exhausted; valid until the next call. */
   virtual const ControlPointAddress* GetNextAddress() = 0;
};

using ConstAddressSetIteratorImplementationRef = corvid::ConstRef<IControlPointAddressSetIteratorImplementation>;

/** Holds one iteration state (none when empty). A copy continues from the same position independently. */
class ControlPointAddressSetIterator
{
public:
   ControlPointAddressSetIterator() = default;
   ControlPointAddressSetIterator(const ControlPointAddressSetIterator& rhs) { *this = rhs; }
   explicit ControlPointAddressSetIterator(const ConstAddressSetIteratorImplementationRef& imp) : _imp(imp) {}
   explicit ControlPointAddressSetIterator(ConstAddressSetIteratorImplementationRef&& imp) noexcept
       : _imp(std::move(imp))
   {
   }

   /** Takes a clone of the other's state; an empty other empties this one. */
   ControlPointAddressSetIterator& operator=(const ControlPointAddressSetIterator& rhs);

   /** The next address, or null at the end (always null when empty). */
   const ControlPointAddress* GetNextAddress();

   bool IsEmpty() const { return _imp.IsNull(); }
   void SetImplementation(const ConstAddressSetIteratorImplementationRef& imp) { _imp = imp; }
   const ConstAddressSetIteratorImplementationRef& GetImplementation() const { return _imp; }

private:
   ConstAddressSetIteratorImplementationRef _imp;
};

/** A set of control-point addresses. Archived as a Message whose what-code is TypeCode() and whose raw field "cpas"
 *  holds the flat form. Const operations may fill caches: a set is used by one thread at a time. */
class IControlPointAddressSet : public corvid::FlatCountable
{
public:
   bool IsFixedSize() const override { return false; }

   /** Sets the what-code (even on failure), then adds the flat form under "cpas". A set too large to iterate is
    *  refused with B_TIMED_OUT before anything is added. */
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const;
   /** B_TYPE_MISMATCH, set unchanged, for another what-code; otherwise Unflatten() of the first "cpas" item (or of
    *  no bytes when there is none). */
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive);
   /** The number of addresses the iterator yields; a count beyond 32 bits saturates at 0xFFFFFFFF. */
   virtual corvid::uint32 GetSize() const = 0;
   virtual void PrintToStream() const;
   virtual const char* GetClassName() const = 0;
   virtual corvid::uint32 CalculateChecksum() const { return TypeCode(); }
   virtual ControlPointAddress GetFirstAddress() const = 0;
   virtual ControlPointAddress GetLastAddress() const = 0;
   /** A new state before the first address; null when out of memory. */
   virtual ConstAddressSetIteratorImplementationRef CreateImplementation() const = 0;

   /** Points the iterator at the start of the set. B_TIMED_OUT (logged) for more than MAX_ITERABLE_ADDRESS_SET_SIZE
    *  addresses and B_OUT_OF_MEMORY without a state; the iterator keeps what it held then. */
   corvid::status_t GetIterator(ControlPointAddressSetIterator& iter) const;

   /** B_TIMED_OUT, with the log line, when the set is too large to iterate over. */
   corvid::status_t CheckIterableSize() const;

   // Finding addresses in the walk, for receivers that hold fewer addresses than a set names. Each answer is the
   // walk's own: the same positions, repeats included. Only meaningful for a set that passes CheckIterableSize().

   /** The number of addresses a walk yields: GetSize(), unless a kind's walk yields fewer. */
   virtual corvid::uint32 GetWalkLength() const { return GetSize(); }
   /** About how many steps one FindWalkPositions() call takes: the whole walk, unless the kind can tell from its
    *  structure (a box answers from its corners). */
   virtual corvid::uint64 GetFindCost() const { return GetWalkLength(); }
   /** Appends offset plus each zero-based position at which a walk yields the address, ascending, as long as
    *  positions then holds no more than maxPositions items (a walk may yield one address at most of its positions).
    *  The default walks the set. An error (B_TOO_MANY_WALK_POSITIONS, GetIterator()'s, or B_OUT_OF_MEMORY) leaves
    *  the answer incomplete. */
   virtual corvid::status_t FindWalkPositions(const ControlPointAddress& address, corvid::uint32 offset,
                                              corvid::Queue<corvid::uint32>& positions,
                                              corvid::uint32 maxPositions) const;
   /** The same answer as grids (WalkPositionGrids.h) appended to grids, each position moved by offset: compact where
    *  the kind can tell (an indexed block names an address at one grid however often it repeats it), one grid per
    *  position elsewhere. walkLength (when given) becomes GetWalkLength(), learnt on the way, so that a union asks each
    *  part for its length in the same pass. The default walks the set; B_TOO_MANY_WALK_POSITIONS once grids would hold
    * more than maxGrids, GetIterator()'s error or B_OUT_OF_MEMORY leave the answer incomplete. */
   virtual corvid::status_t FindWalkPositionGrids(const ControlPointAddress& address, corvid::uint32 offset,
                                                  WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                                  corvid::uint32* walkLength) const;

protected:
   /** Sets the what-code and adds the flat form under "cpas", with no size check. */
   corvid::status_t AddFlatFormToArchive(corvid::Message& archive) const;
};

using AddressSetRef = corvid::Ref<IControlPointAddressSet>;
using ConstAddressSetRef = corvid::ConstRef<IControlPointAddressSet>;

} // namespace qorvcommon

#endif
