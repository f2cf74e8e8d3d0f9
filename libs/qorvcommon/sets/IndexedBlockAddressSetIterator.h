// Walks of an indexed block set: every address in odometer order (the last slot fastest), or only the addresses on
// the axes through its first address.
#ifndef QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSETITERATOR_H
#define QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSETITERATOR_H

#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

/** Points into its block without holding it: the block must outlive the walk and stay unchanged during it. A block
 *  with a wildcard slot, or with more slots than an address has tokens, yields nothing. */
class IndexedBlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   /** The position of one slot: its current range, and the current value's distance from that range's first value
    *  (-1 just before it). */
   class IndexState
   {
   public:
      /** Moves the slot to its next value and updates its token; true when it wrapped back to its first value. */
      bool CountUp(const IndexRangeSet& ranges, corvid::int16& token);

      corvid::uint32 rangePosition = 0;
      corvid::int32 offset = 0; // wide: a range may start at the lowest token and span nearly every value
   };

   explicit IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSet& block);
   IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSetIteratorImplementation& rhs);

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

protected:
   /** Token i of the current address, which must lie below the address's eight tokens. */
   corvid::int16& CurrentToken(corvid::uint32 i) { return _currentTokens[i]; }

   const IndexedBlockAddressSet* _block;
   IndexState _states[IndexedBlockAddressSet::MAX_SLOTS];
   corvid::uint32 _numStates = 0;
   corvid::int16 _currentTokens[ControlPointAddress::NUM_TOKENS] = {};
   ControlPointAddress _result;
   bool _done = false;

   bool BeginStep();
};

class EdgesOnlyIndexedBlockAddressSetIteratorImplementation : public IndexedBlockAddressSetIteratorImplementation
{
public:
   explicit EdgesOnlyIndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSet& block)
       : IndexedBlockAddressSetIteratorImplementation(block)
   {
   }
   EdgesOnlyIndexedBlockAddressSetIteratorImplementation(const EdgesOnlyIndexedBlockAddressSetIteratorImplementation&) =
       default;

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   corvid::uint32 _edgeSlot = 0;
};

} // namespace qorvcommon

#endif
