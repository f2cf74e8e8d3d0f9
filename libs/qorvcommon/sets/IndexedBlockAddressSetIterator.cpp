/*
 * Steps through the addresses of an indexed block by treating its slots as counters. BeginStep()
 * copies the current tokens into _result, then GetNextAddress() advances the counters for the
 * following call, so the returned pointer shows the current address until the next call overwrites
 * it. CountUp() moves one slot and reports a wrap, which the full walk uses as a carry and the
 * edges walk as the sign to go on to the next slot.
 */
#include "qorvcommon/sets/IndexedBlockAddressSetIterator.h"

using namespace corvid;

namespace qorvcommon
{

bool IndexedBlockAddressSetIteratorImplementation::IndexState::CountUp(const IndexRangeSet& ranges, int16& token)
{
   // With ranges 1-3 and 5, the token goes 1, 2, 3, 5 and back to 1. At 3 the first range is used
   // up, so the loop enters the next one at offset -1 and steps onto 5. After 5, the second pass
   // steps onto 1 and returns true.
   const Queue<IndexRange>& r = ranges.GetRanges();
   for (int pass = 0; pass < 2; pass++)
   {
      while (rangePosition < r.GetNumItems())
      {
         const IndexRange& cur = r[rangePosition];
         const int32 d = cur.first + offset;
         if (d >= INDEX_NONE_VALUE)
         {
            // Nothing lies beyond "None": wrap at once.
            rangePosition = 0;
            offset = 0;
            token = r.Head().first;
            return true;
         }
         offset++;
         token = static_cast<int16>(d + 1);
         if (d < cur.last) return (pass > 0);
         rangePosition++;
         offset = -1;
      }
      // Past the last range: start over at the first value of the first range.
      rangePosition = 0;
      offset = -1;
      if (r.IsEmpty()) return true;
   }
   // Reached when neither pass found a value below a range's last one to step from, as with
   // descending ranges alone; reporting a wrap keeps the walk finite.
   return true;
}

IndexedBlockAddressSetIteratorImplementation::IndexedBlockAddressSetIteratorImplementation(
    const IndexedBlockAddressSet& block)
    : _block(&block)
{
   const Queue<IndexRangeSet>& slots = block.GetSlots();
   // More slots than tokens could not be written into an address: such a block yields nothing.
   if (slots.GetNumItems() > IndexedBlockAddressSet::MAX_SLOTS) _done = true;
   for (uint32 i = 0; (i < slots.GetNumItems()) && (!_done); i++)
      if (slots[i].IsWildcard()) _done = true;
   // Must come before the loop below, since a wildcard slot has no first range to read.
   if (_done) return;
   _numStates = slots.GetNumItems();
   for (uint32 i = 0; i < _numStates; i++) _currentTokens[i] = slots[i].GetRanges().Head().first;
}

IndexedBlockAddressSetIteratorImplementation::IndexedBlockAddressSetIteratorImplementation(
    const IndexedBlockAddressSetIteratorImplementation& rhs)
    : IControlPointAddressSetIteratorImplementation(), _block(rhs._block), _numStates(rhs._numStates),
      _result(rhs._result), _done(rhs._done)
{
   for (uint32 i = 0; i < IndexedBlockAddressSet::MAX_SLOTS; i++) _states[i] = rhs._states[i];
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) _currentTokens[i] = rhs._currentTokens[i];
}

bool IndexedBlockAddressSetIteratorImplementation::BeginStep()
{
   if ((_done) || (_numStates == 0)) return false;
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++) _result.SetToken(i, _currentTokens[i]);
   return true;
}

const ControlPointAddress* IndexedBlockAddressSetIteratorImplementation::GetNextAddress()
{
   if (!BeginStep()) return nullptr;
   const Queue<IndexRangeSet>& slots = _block->GetSlots();
   // A slot that wraps carries into the one before it. When the first slot wraps too, the address
   // already in _result is the last one, so it is still returned.
   for (uint32 i = _numStates; i > 0; i--)
      if (!_states[i - 1].CountUp(slots[i - 1], _currentTokens[i - 1])) return &_result;
   _done = true;
   return &_result;
}

ConstAddressSetIteratorImplementationRef IndexedBlockAddressSetIteratorImplementation::Clone() const
{
   IndexedBlockAddressSetIteratorImplementation* imp = newnothrow IndexedBlockAddressSetIteratorImplementation(*this);
   if (imp == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ConstAddressSetIteratorImplementationRef(imp);
}

const ControlPointAddress* EdgesOnlyIndexedBlockAddressSetIteratorImplementation::GetNextAddress()
{
   if (!BeginStep()) return nullptr;
   const Queue<IndexRangeSet>& slots = _block->GetSlots();
   // With slots 1-3 and 1-2 this gives (1,1), (2,1), (3,1), (1,2). A slot that wraps is back at
   // its first value, and the next slot steps at once, so the shared corner is not repeated.
   while (_edgeSlot < _numStates)
   {
      if (!_states[_edgeSlot].CountUp(slots[_edgeSlot], _currentTokens[_edgeSlot])) return &_result;
      _edgeSlot++;
   }
   _done = true;
   return &_result;
}

ConstAddressSetIteratorImplementationRef EdgesOnlyIndexedBlockAddressSetIteratorImplementation::Clone() const
{
   EdgesOnlyIndexedBlockAddressSetIteratorImplementation* imp =
       newnothrow EdgesOnlyIndexedBlockAddressSetIteratorImplementation(*this);
   if (imp == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ConstAddressSetIteratorImplementationRef(imp);
}

} // namespace qorvcommon
