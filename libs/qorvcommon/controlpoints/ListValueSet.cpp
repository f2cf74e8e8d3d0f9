/*
 * Builds, copies, archives and walks an ordered list of control-point values. CreateImplementation
 * hands out a pooled iterator that reads the values through a bare pointer to the set, so the set
 * has to outlive its iterators. FlattenedSize and Flatten raise _flattening through a guard;
 * GetNumValues and CreateImplementation then ignore the repeat index and the declared count.
 * Unflatten reads those two fields back first, then the values.
 */
#include "qorvcommon/controlpoints/ListValueSet.h"

#include <algorithm>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

// Shared by CreateImplementation and Clone, so new walks and copied ones draw on the same pool.
static ProcessWide<ObjectPool<ListValueSetIteratorImplementation>> _listValueIteratorPool;

Ref<ListValueSet> GetListValueSetFromPool()
{
   static ProcessWide<ObjectPool<ListValueSet, 4096>> _listPool;
   return Ref<ListValueSet>(_listPool->ObtainObject());
}

ListValueSet::ListValueSet(const ControlPointValue& a)
{
   (void)_values.AddTail(a);
}

ListValueSet::ListValueSet(const ControlPointValue& a, const ControlPointValue& b)
{
   (void)_values.AddTail(a);
   (void)_values.AddTail(b);
}

ListValueSet::ListValueSet(const ControlPointValue& a, const ControlPointValue& b, const ControlPointValue& c)
    : ListValueSet(a, b)
{
   (void)_values.AddTail(c);
}

ListValueSet::ListValueSet(const ControlPointValue& a, const ControlPointValue& b, const ControlPointValue& c,
                           const ControlPointValue& d)
    : ListValueSet(a, b, c)
{
   (void)_values.AddTail(d);
}

ListValueSet& ListValueSet::operator=(const ListValueSet& rhs)
{
   // _flattening is not copied: it belongs to a flattening call in progress on one object, and a
   // copy made meanwhile must not inherit it.
   if (this != &rhs)
   {
      _values = rhs._values;
      _repeatIndex = rhs._repeatIndex;
      _numValues = rhs._numValues;
   }
   return *this;
}

status_t ListValueSet::GetNumValues(uint32& retNumValues) const
{
   // The declared count may exceed the stored one: 3 values with a count of 5 report 5, and the
   // iterator fills the last two from the resume position.
   retNumValues = ((_flattening) || (_numValues < 0)) ? _values.GetNumItems() : static_cast<uint32>(_numValues);
   return B_NO_ERROR;
}

uint32 ListValueSet::CalculateChecksum() const
{
   // Negative fields wrap in unsigned arithmetic, so both at -1 take 2 off the type code. The
   // values are summed, so their order does not affect the result.
   uint32 sum = TypeCode() + static_cast<uint32>(_repeatIndex) + static_cast<uint32>(_numValues);
   for (const ControlPointValue& v : _values) sum += v.CalculateChecksum();
   return sum;
}

ConstValueSetIteratorImplementationRef ListValueSet::CreateImplementation() const
{
   ListValueSetIteratorImplementation* imp = _listValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   // While flattening, a walk covers exactly the stored values, so that the count written and the entries agree.
   if (_flattening)
      imp->Start(this, -1, static_cast<int32>(_values.GetNumItems()));
   else
      imp->Start(this, _repeatIndex, _numValues);
   return ConstValueSetIteratorImplementationRef(imp);
}

namespace
{

// Sets a flag for the life of the guard.
class FlagGuard
{
public:
   explicit FlagGuard(bool& flag) : _flag(flag) { _flag = true; }
   ~FlagGuard() { _flag = false; }

private:
   bool& _flag;
};

} // namespace

uint32 ListValueSet::FlattenedSize() const
{
   FlagGuard fg(_flattening);
   // The 8 bytes hold the two int32 fields. Adding in 64 bits keeps a huge list from wrapping
   // round to a small size.
   const uint64 size = 8 + static_cast<uint64>(GetFlattenedControlPointValuesSize(*this));
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void ListValueSet::Flatten(uint8* buffer) const
{
   // Must stay raised until the values are written, or the walk would follow the repeat index and
   // declared count. The header still takes the raw fields, so a -1 survives the round trip.
   FlagGuard fg(_flattening);
   StoreLittleEndian(buffer, _repeatIndex);
   StoreLittleEndian(buffer + 4, _numValues);
   (void)FlattenControlPointValuesToBuffer(*this, buffer + 8);
}

status_t ListValueSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   // A declared count beyond what any walk takes would have consumers repeat the last value billions of times.
   if ((numBytes > 7) && (LoadLittleEndian<int32>(buffer + 4) > static_cast<int32>(MAX_ITERABLE_VALUE_SET_SIZE)))
      return B_BAD_DATA;
   _values.Clear();
   if (numBytes <= 7)
   {
      // Fewer than 8 bytes hold no complete header; they read as an empty list with default
      // fields, not as an error.
      _repeatIndex = -1;
      _numValues = -1;
      return B_NO_ERROR;
   }
   _repeatIndex = LoadLittleEndian<int32>(buffer);
   _numValues = LoadLittleEndian<int32>(buffer + 4);
   // A failure here leaves the new fields in place and the old values gone.
   return UnflattenControlPointValuesFromBuffer(_values, buffer + 8, numBytes - 8);
}

const ControlPointValue* ListValueSet::ComputeSimpleWaitFadeValues(int64 now, int64& retWait, int64& retFade) const
{
   retWait = 0;
   retFade = 0;
   const uint32 n = _values.GetNumItems();
   if (n == 0) return nullptr;
   if ((_values.Head().GetTimeStamp() == INT64_MAX) || (n == 1)) return &_values.Head();
   const int64 p = _values[n - 2].GetTimeStamp();
   const int64 q = _values[n - 1].GetTimeStamp();
   // With stamps p=100 and q=250: at now=40 the wait is 60 and the fade 150; at now=180 the wait
   // is 0 and 70 of the fade remain; from 250 on both are 0.
   retWait = (p > now) ? (p - now) : 0;
   const int64 fadeStart = (p > now) ? p : now;
   retFade = (q > fadeStart) ? (q - fadeStart) : 0;
   return &_values.Tail();
}

String ListValueSet::ToString() const
{
   String s = FormattedText("ListValueSet(%i,%i): [", static_cast<int>(_repeatIndex), static_cast<int>(_numValues));
   for (uint32 i = 0; i < _values.GetNumItems(); i++)
   {
      if (i > 0) s += " ";
      s += FormattedText("sub%u={", static_cast<unsigned>(i));
      s += _values[i].ToString(false);
      s += "}";
   }
   s += "]";
   return s;
}

ConstValueSetIteratorImplementationRef ListValueSetIteratorImplementation::Clone() const
{
   ListValueSetIteratorImplementation* imp = _listValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   *imp = *this;
   return ConstValueSetIteratorImplementationRef(imp);
}

const ControlPointValue* ListValueSetIteratorImplementation::GetNextValue()
{
   if ((_set == nullptr) || (_remaining == 0)) return nullptr;
   const int32 n = static_cast<int32>(_set->_values.GetNumItems());
   if (n <= 0) return nullptr;
   if (_remaining > 0) _remaining--;
   // The wrap waits until a value is asked for, so n is a valid resting position, and SkipValues
   // leaves the walk there too.
   if (_nextPosition >= n) _nextPosition = GetResumePosition(n);
   return &_set->_values[static_cast<uint32>(_nextPosition++)];
}

int32 ListValueSetIteratorImplementation::GetResumePosition(int32 n) const
{
   // For n=5, -1 gives 4 (repeat the last value), -2 gives 3, -9 is held at 0 and 7 at 4.
   int32 r = _repeatIndex;
   if (r < 0) r += n;
   if (r < 0) r = 0;
   if (r > n - 1) r = n - 1;
   return r;
}

uint32 ListValueSetIteratorImplementation::SkipValues(uint32 count)
{
   if ((_set == nullptr) || (_remaining == 0) || (count == 0)) return 0;
   const int32 n = static_cast<int32>(_set->_values.GetNumItems());
   if (n <= 0) return 0;
   const uint32 skipped = (_remaining > 0) ? std::min(count, static_cast<uint32>(_remaining)) : count;
   if (_remaining > 0) _remaining -= static_cast<int32>(skipped);

   // First the stored values still ahead, then whole turns of the repeated tail [r, n): a walk that has just taken
   // the tail's last value stands at n, and moves to r only when the next value is taken.
   uint32 left = skipped;
   if (_nextPosition < n)
   {
      const uint32 ahead = std::min(left, static_cast<uint32>(n - _nextPosition));
      _nextPosition += static_cast<int32>(ahead);
      left -= ahead;
   }
   if (left > 0)
   {
      const int32 r = GetResumePosition(n);
      const uint32 turn = static_cast<uint32>(n - r);
      // With n=5, r=3 and the walk at 5, skipping 3 passes positions 3, 4, 3: the turn is 2, the
      // rest 1, and the next position 4, just as three GetNextValue calls would leave it.
      const uint32 rest = left % turn;
      _nextPosition = (rest == 0) ? n : (r + static_cast<int32>(rest));
   }
   return skipped;
}

} // namespace qorvcommon
