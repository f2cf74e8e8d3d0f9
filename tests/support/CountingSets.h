// Address and value sets that pass everything to another set and count the work asked of them: addresses and values
// walked, positions asked for, values skipped. For tests that show what a receiver's work follows, by counts.
#ifndef TESTS_SUPPORT_COUNTINGSETS_H
#define TESTS_SUPPORT_COUNTINGSETS_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace set_test
{

/** The work counted by a counting set and its iterators. */
struct WorkCounts
{
   // Grows by one for each item that an iterator hands out. Values passed over by SkipValues() are
   // not added here, so a test that bounds the whole work has to look at skips too.
   corvid::uint64 steps = 0;     // addresses or values yielded by a walk
   corvid::uint64 finds = 0;     // FindWalkPositions() and FindWalkPositionGrids() calls
   corvid::uint64 positions = 0; // positions they found (the grids' positions, counted)
   corvid::uint64 grids = 0;     // grids they found
   corvid::uint64 skips = 0;     // SkipValues() calls
   corvid::uint64 lengths = 0;   // GetWalkLength() calls
};

// Both the inner set and the counts are held by reference, so they must outlive this set. The
// counts must also outlive the iterators it creates, which add to them directly. Nothing here
// resets the counts: start a measurement with a fresh WorkCounts or compare with the figures from
// before it.
class CountingAddressSet : public qorvcommon::IControlPointAddressSet
{
public:
   /** With walkToFind, positions are found by walking this set (so that the steps count), as a kind without
    *  structure finds them; otherwise the inner set answers. */
   CountingAddressSet(const qorvcommon::IControlPointAddressSet& inner, WorkCounts& counts, bool walkToFind = false)
       : _inner(inner), _counts(counts), _walkToFind(walkToFind)
   {
   }

   corvid::uint32 GetSize() const override { return _inner.GetSize(); }
   const char* GetClassName() const override { return "CountingAddressSet"; }
   qorvcommon::ControlPointAddress GetFirstAddress() const override { return _inner.GetFirstAddress(); }
   qorvcommon::ControlPointAddress GetLastAddress() const override { return _inner.GetLastAddress(); }
   // Each walk gets the inner set's own iterator wrapped in an Iter, which is how steps are
   // counted without this set knowing the addresses.
   qorvcommon::ConstAddressSetIteratorImplementationRef CreateImplementation() const override
   {
      return qorvcommon::ConstAddressSetIteratorImplementationRef(new Iter(_inner.CreateImplementation(), _counts));
   }
   corvid::uint32 GetWalkLength() const override
   {
      _counts.lengths++;
      return _inner.GetWalkLength();
   }
   // This stays the inner set's figure even with walkToFind, so the cost told to a caller does not
   // change with that flag.
   corvid::uint64 GetFindCost() const override { return _inner.GetFindCost(); }
   corvid::status_t FindWalkPositions(const qorvcommon::ControlPointAddress& address, corvid::uint32 offset,
                                      corvid::Queue<corvid::uint32>& positions,
                                      corvid::uint32 maxPositions) const override
   {
      // Counted before the search, so a call that fails counts as well.
      _counts.finds++;
      // The caller's queue may already hold positions, and only the growth is counted: 3 items
      // before and 5 after add 2.
      const corvid::uint32 before = positions.GetNumItems();
      // The qualified name runs the base class's search on this object. A plain call would come
      // back to this override and recurse without end.
      const corvid::status_t ret =
          _walkToFind ? IControlPointAddressSet::FindWalkPositions(address, offset, positions, maxPositions)
                      : _inner.FindWalkPositions(address, offset, positions, maxPositions);
      _counts.positions += positions.GetNumItems() - before;
      return ret;
   }
   corvid::status_t FindWalkPositionGrids(const qorvcommon::ControlPointAddress& address, corvid::uint32 offset,
                                          qorvcommon::WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                          corvid::uint32* walkLength) const override
   {
      _counts.finds++;
      const corvid::uint32 before = grids.GetNumGrids();
      const corvid::status_t ret =
          _walkToFind ? IControlPointAddressSet::FindWalkPositionGrids(address, offset, grids, maxGrids, walkLength)
                      : _inner.FindWalkPositionGrids(address, offset, grids, maxGrids, walkLength);
      _counts.grids += grids.GetNumGrids() - before;
      // Starts at the first grid this call added: with 2 grids before and 4 after, only grids 2
      // and 3 are summed. The limit ~0ull is the largest 64-bit number, so that it cuts no grid's
      // count short.
      for (corvid::uint32 i = before; i < grids.GetNumGrids(); i++) _counts.positions += grids.CountBelow(i, ~0ull);
      return ret;
   }
   // The type code and the bytes are the inner set's, so the flattened form shows nothing of the
   // wrapper.
   corvid::uint32 TypeCode() const override { return _inner.TypeCode(); }
   corvid::uint32 FlattenedSize() const override { return _inner.FlattenedSize(); }
   void Flatten(corvid::uint8* buffer) const override { _inner.Flatten(buffer); }
   // The inner set is a const reference and cannot be replaced by what the bytes hold, so reading
   // is refused and the set stays as it was.
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }

private:
   class Iter : public qorvcommon::IControlPointAddressSetIteratorImplementation
   {
   public:
      Iter(const qorvcommon::ConstAddressSetIteratorImplementationRef& inner, WorkCounts& counts)
          : _inner(inner), _counts(counts)
      {
      }
      qorvcommon::ConstAddressSetIteratorImplementationRef Clone() const override
      {
         // The copy wraps a clone of the inner implementation but shares the counts: 3 addresses
         // from the original and 2 from the copy make 5 steps.
         return qorvcommon::ConstAddressSetIteratorImplementationRef(
             new Iter(_inner.GetImplementation()()->Clone(), _counts));
      }
      const qorvcommon::ControlPointAddress* GetNextAddress() override
      {
         const qorvcommon::ControlPointAddress* a = _inner.GetNextAddress();
         // The null that ends a walk is no step: walking 5 addresses to the end takes 6 calls and
         // counts 5.
         if (a) _counts.steps++;
         return a;
      }

   private:
      qorvcommon::ControlPointAddressSetIterator _inner;
      WorkCounts& _counts;
   };

   const qorvcommon::IControlPointAddressSet& _inner;
   // Const methods can add to the counts because the constness of the set does not reach through a
   // reference.
   WorkCounts& _counts;
   bool _walkToFind;
};

// Counts only steps and skips. If it shares one WorkCounts with an address set, their steps add up
// in one figure and cannot be told apart.
class CountingValueSet : public qorvcommon::IControlPointValueSet
{
public:
   CountingValueSet(const qorvcommon::IControlPointValueSet& inner, WorkCounts& counts) : _inner(inner), _counts(counts)
   {
   }

   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override
   {
      return _inner.GetNumValues(retNumValues);
   }
   const char* GetClassName() const override { return "CountingValueSet"; }
   qorvcommon::ConstValueSetIteratorImplementationRef CreateImplementation() const override
   {
      return qorvcommon::ConstValueSetIteratorImplementationRef(new Iter(_inner.CreateImplementation(), _counts));
   }
   // Must be the inner set's answer, since SkipValues() in the iterator hands the work to the
   // inner iterator.
   bool CanSkipValuesCheaply() const override { return _inner.CanSkipValuesCheaply(); }
   corvid::uint32 TypeCode() const override { return _inner.TypeCode(); }
   corvid::uint32 FlattenedSize() const override { return _inner.FlattenedSize(); }
   void Flatten(corvid::uint8* buffer) const override { _inner.Flatten(buffer); }
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }

private:
   class Iter : public qorvcommon::IControlPointValueSetIteratorImplementation
   {
   public:
      Iter(const qorvcommon::ConstValueSetIteratorImplementationRef& inner, WorkCounts& counts)
          : _inner(inner), _counts(counts)
      {
      }
      qorvcommon::ConstValueSetIteratorImplementationRef Clone() const override
      {
         return qorvcommon::ConstValueSetIteratorImplementationRef(
             new Iter(_inner.GetImplementation()()->Clone(), _counts));
      }
      const qorvcommon::ControlPointValue* GetNextValue() override
      {
         const qorvcommon::ControlPointValue* v = _inner.GetNextValue();
         if (v) _counts.steps++;
         return v;
      }
      corvid::uint32 SkipValues(corvid::uint32 count) override
      {
         // Counts the call, not its length: skipping 1000 values adds 1 here and nothing to steps.
         // Should the inner iterator skip by walking, those values do not pass through
         // GetNextValue() of this class and stay uncounted.
         _counts.skips++;
         return _inner.SkipValues(count);
      }

   private:
      qorvcommon::ControlPointValueSetIterator _inner;
      WorkCounts& _counts;
   };

   const qorvcommon::IControlPointValueSet& _inner;
   WorkCounts& _counts;
};

} // namespace set_test

#endif
