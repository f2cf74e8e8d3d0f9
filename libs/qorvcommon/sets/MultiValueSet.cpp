/*
 * Concatenates the values of several subsets, in counting, in walking and in flat form.
 * Unflatten() reads the subsets through ReadNestedValueSet() and then fills _sums, from which
 * GetNumValues(), CanSkipValuesCheaply() and FlattenedSize() answer; while _sums is not valid,
 * they go through the subsets on each call. A walk takes one subset at a time: StartNextSubset()
 * sets the quota from the subset's own count, and GetNextValue() and SkipValues() advance the same
 * _taken counter, so calls of the two can be mixed.
 */
#include "qorvcommon/sets/MultiValueSet.h"

#include <algorithm>
#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/sets/NestedSetReading.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<MultiValueSetIteratorImplementation>> _multiValueIteratorPool;
static const SetKindRegistration _multiValueSetRegistration(SetFamily::VALUE_SETS, MULTI_VALUE_SET_TYPE_CODE,
                                                            MakeSetPool<MultiValueSet>);

status_t MultiValueSet::GetNumValues(uint32& retNumValues) const
{
   if (!_sums.valid) return SumNumValues(retNumValues);
   retNumValues = _sums.numValues;
   return B_NO_ERROR;
}

status_t MultiValueSet::SumNumValues(uint32& retNumValues) const
{
   uint32 sum = 0;
   // Going backwards, the failure nearest the end is the one reported, and retNumValues then holds
   // just the counts of the subsets after it: with counts 2, error, 5 the caller gets 5 and the
   // error.
   for (uint32 i = _subsets.GetNumItems(); i > 0; i--)
   {
      const ValueSetRef& s = _subsets[i - 1];
      if (s() == nullptr) continue;
      uint32 n = 0;
      const status_t ret = s()->GetNumValues(n);
      if (ret.IsError())
      {
         retNumValues = sum;
         return ret;
      }
      sum = SaturatingSizeAdd(sum, n);
   }
   retNumValues = sum;
   return B_NO_ERROR;
}

void MultiValueSet::PrintToStream() const
{
   printf("MultiValueSet %s:  contains %u subsets.  Subsets are:\n", PointerText(this).Cstr(),
          static_cast<unsigned>(_subsets.GetNumItems()));
   for (uint32 j = 0; j < _subsets.GetNumItems(); j++)
   {
      if (_subsets[j]() == nullptr) continue;
      printf("Subset %u: ", static_cast<unsigned>(j));
      _subsets[j]()->PrintToStream();
   }
   printf("End MultiValueSet %s\n", PointerText(this).Cstr());
}

uint32 MultiValueSet::CalculateChecksum() const
{
   uint32 sum = TypeCode();
   for (const ValueSetRef& s : _subsets)
      if (s()) sum += s()->CalculateChecksum();
   return sum;
}

bool MultiValueSet::CanSkipValuesCheaply() const
{
   return _sums.valid ? _sums.skipsCheaply : SumSkipsCheaply();
}

bool MultiValueSet::SumSkipsCheaply() const
{
   for (const ValueSetRef& s : _subsets)
   {
      if (s() == nullptr) return true; // the walk ends there
      if (!s()->CanSkipValuesCheaply()) return false;
   }
   return true;
}

ConstValueSetIteratorImplementationRef MultiValueSet::CreateImplementation() const
{
   MultiValueSetIteratorImplementation* imp = _multiValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   // The implementation keeps a plain pointer and takes no ownership, so this set has to outlive
   // the walk.
   imp->SetSet(this);
   return ConstValueSetIteratorImplementationRef(imp);
}

uint32 MultiValueSet::FlattenedSize() const
{
   return _sums.valid ? _sums.flattenedSize : SumFlattenedSizes();
}

uint32 MultiValueSet::SumFlattenedSizes() const
{
   uint32 sum = 0;
   // Each entry has 8 bytes in front for its size and label, so subsets of 10 and 20 bytes make 18
   // + 28 = 46. Flatten() passes over the same null entries, which keeps the bytes it writes equal
   // to this sum.
   for (const ValueSetRef& s : _subsets)
      if (s()) sum = SaturatingSizeAdd(sum, SaturatingSizeAdd(8, s()->FlattenedSize()));
   return sum;
}

void MultiValueSet::Flatten(uint8* buffer) const
{
   uint8* p = buffer;
   for (const ValueSetRef& s : _subsets)
   {
      if (s() == nullptr) continue;
      const uint32 size = s()->FlattenedSize();
      StoreLittleEndian(p, size);
      StoreLittleEndian(p + 4, GetNestedValueSetLabel(*s()));
      s()->Flatten(p + 8);
      p += 8 + size;
   }
}

status_t MultiValueSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   _subsets.Clear();
   _sums.valid = false;
   const NestingDepthGuard guard;
   // A union without bytes reads nothing further, so it is accepted at whatever depth it lies.
   if ((numBytes > 0) && (guard.IsTooDeep())) return B_BAD_DATA;
   const SetUnionDepthGuard unions;
   if ((numBytes > 0) && (unions.IsTooDeep())) return B_SET_UNIONS_TOO_DEEP;

   uint32 offset = 0;
   uint32 numValues = 0;
   bool counted = true;
   while (offset < numBytes)
   {
      if (numBytes - offset < 8) return B_BAD_DATA;
      const uint32 size = LoadLittleEndian<uint32>(buffer + offset);
      const uint32 code = LoadLittleEndian<uint32>(buffer + offset + 4);
      offset += 8;
      status_t ret;
      // Comparing with what remains avoids computing offset + size, which could wrap for a large
      // size and seem to be in range.
      if (size > numBytes - offset)
      {
         if (code != NEGATE_VALUE_SET_TYPE_CODE) (void)ReadNestedValueSet(code, nullptr, 0, ret); // logs a bad code
         return B_BAD_DATA;
      }
      ValueSetRef subset = ReadNestedValueSet(code, buffer + offset, size, ret);
      if (subset() == nullptr) return ret.IsError() ? ret : status_t(B_BAD_DATA);
      // Each part is bounded, but many small parts together may not declare more than one bounded set either.
      uint32 n = 0;
      if (subset()->GetNumValues(n).IsOK())
         numValues = SaturatingSizeAdd(numValues, n);
      else
         counted = false;
      // Tested before AddTail(), so the subset that goes over the limit is not kept.
      if (numValues > MAX_ITERABLE_VALUE_SET_SIZE) return B_BAD_DATA;
      if (_subsets.AddTail(subset).IsError()) return B_OUT_OF_MEMORY;
      offset += size;
   }
   // Each part read was summed as it was read: this costs a step a part. A part that cannot count leaves the sums
   // to be made as they are asked for, as that part answers.
   if (counted)
   {
      _sums.numValues = numValues;
      _sums.skipsCheaply = SumSkipsCheaply();
      _sums.flattenedSize = SumFlattenedSizes();
      _sums.valid = true;
   }
   return B_NO_ERROR;
}

ConstValueSetIteratorImplementationRef MultiValueSetIteratorImplementation::Clone() const
{
   MultiValueSetIteratorImplementation* imp = _multiValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   ConstValueSetIteratorImplementationRef ret(imp);
   *imp = *this;
   // An iterator that held something but copied as empty makes the whole clone fail, rather than
   // return a walk that lacks the rest of the current subset.
   if ((!_current.IsEmpty()) && (imp->_current.IsEmpty())) return ConstValueSetIteratorImplementationRef();
   return ret;
}

bool MultiValueSetIteratorImplementation::StartNextSubset()
{
   const Queue<ValueSetRef>& subsets = _set->GetSubsets();
   if (_nextSubset >= subsets.GetNumItems()) return false;
   const ValueSetRef& entry = subsets[_nextSubset++];
   if (entry() == nullptr)
   {
      // With the index at the end and no quota left, later calls of GetNextValue() and
      // SkipValues() find nothing to take and stop at the check above.
      _nextSubset = subsets.GetNumItems();
      _current = ControlPointValueSetIterator();
      _quota = 0;
      return false;
   }
   ControlPointValueSetIterator next;
   (void)entry()->GetIterator(next);
   _current.SetImplementation(next.GetImplementation());
   _taken = 0;
   uint32 n = 0;
   // A subset that cannot count is walked until its iterator ends; a count of exactly 0xFFFFFFFF,
   // which is also what a saturated sum gives, is treated the same way.
   _quota = entry()->GetNumValues(n).IsOK() ? n : 0xFFFFFFFF;
   return true;
}

const ControlPointValue* MultiValueSetIteratorImplementation::GetNextValue()
{
   if (_set == nullptr) return nullptr;
   // With quotas 2 and 3, two values come from the first subset, then _taken equals _quota and the
   // next subset starts, even if the first iterator has more. The loop also passes over subsets
   // that yield no values.
   while (true)
   {
      if ((_quota == 0xFFFFFFFF) || (_taken < _quota))
         if (const ControlPointValue* v = _current.GetNextValue())
         {
            _taken++;
            return v;
         }
      if (!StartNextSubset()) return nullptr;
   }
}

uint32 MultiValueSetIteratorImplementation::SkipValues(uint32 count)
{
   if (_set == nullptr) return 0;
   uint32 skipped = 0;
   while (skipped < count)
   {
      if ((_quota == 0xFFFFFFFF) || (_taken < _quota))
      {
         // With 3 of 5 values taken and a count of 8, want is 2; the next subset, with a quota of
         // 10, is then asked for the other 6.
         const uint32 want = (_quota == 0xFFFFFFFF) ? (count - skipped) : std::min(count - skipped, _quota - _taken);
         const uint32 got = _current.SkipValues(want);
         _taken += got;
         skipped += got;
         if (got == want) continue; // this subset may have more, or its quota is used up: the loop tells which
      }
      if (!StartNextSubset()) break;
   }
   return skipped;
}

} // namespace qorvcommon
