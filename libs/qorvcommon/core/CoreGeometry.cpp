/*
 * Answers lookups in a geometry's four address-keyed tables and turns them into text, a checksum
 * or an equality verdict. The const methods read the tables through Get() or Walk() and leave them
 * unchanged, which is what lets threads share one geometry. MergeRedundantRanges() is the
 * exception: it edits the stored values in place. The text, the checksum and the comparison all
 * take in the serial number and the problematic flag besides the tables.
 */
#include "qorvcommon/core/CoreGeometry.h"

#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CalculateHashCode.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// The cast makes these negative, as GetToken() returns them: 0x8022 becomes -32734. Compared with
// the bare literal, an int of 32802, no token would ever match.
constexpr int16 PARAMETRIC_TOKEN = static_cast<int16>(0x8022);
constexpr int16 DYNAMICS_TOKEN = static_cast<int16>(0x8023);
constexpr int16 DELAY_TOKEN = static_cast<int16>(0x8041);

/** Read-only walks do not register with the table: two threads may read one shared geometry. */
template <typename Table>
typename Table::IteratorType Walk(const Table& t)
{
   // The table knows nothing of this iterator, so it must not be changed while the walk lasts.
   return t.GetIterator(ITERATE_UNREGISTERED);
}

/** Double mappings of these kinds are left out of the brief text. */
bool IsLeftOutOfBriefText(const ControlPointAddress& key)
{
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
   {
      const int16 t = key.GetToken(i);
      if ((t == PARAMETRIC_TOKEN) || (t == DYNAMICS_TOKEN) || (t == DELAY_TOKEN)) return true;
   }
   return false;
}

String CountLine(const char* title, uint32 count)
{
   // The longest title has 27 characters; with ten digits, the punctuation and the terminator that
   // makes 43 bytes.
   char buf[64];
   snprintf(buf, sizeof(buf), "%s (%u):\n", title, static_cast<unsigned>(count));
   return String(buf);
}

bool AreDoubleMappingsEqual(const CoreGeometry::DoubleTable& a, const CoreGeometry::DoubleTable& b)
{
   // Keys are unique within a table, so equal counts and every key of a found in b prove the key
   // sets equal; b needs no walk of its own.
   if (a.GetNumItems() != b.GetNumItems()) return false;
   for (CoreGeometry::DoubleTable::IteratorType it = Walk(a); it.HasCurrent(); it++)
   {
      const Ref<DoubleMapping>* other = b.Get(it.CurrentKey());
      if (other == nullptr) return false;
      const DoubleMapping* x = it.CurrentValue()();
      const DoubleMapping* y = (*other)();
      // One shared object, or two nulls, need no look inside. Past this line at most one of the
      // two is null.
      if (x == y) continue;
      if ((x == nullptr) || (y == nullptr) || !x->GetTable().IsEqualTo(y->GetTable(), false)) return false;
   }
   return true;
}

} // namespace

CoreGeometry::~CoreGeometry()
{
   _doubleValueRangeMappings.Clear();
   _singleValueRangeMappings.Clear();
   _doubleMappings.Clear();
   _singleMappings.Clear();
}

ConstRef<IndexRangeSet> CoreGeometry::GetSingleMapping(const ControlPointAddress& key) const
{
   const IndexRangeSet* s = _singleMappings.Get(key);
   // The set lives by value inside the table, so the reference must not count it: a last release
   // must not delete what the table owns. A key without an entry gives a null reference.
   return ConstRef<IndexRangeSet>(s, false);
}

ConstRef<DoubleMapping> CoreGeometry::GetDoubleMapping(const ControlPointAddress& key, bool /*forThird*/) const
{
   const Ref<DoubleMapping>* m = _doubleMappings.Get(key);
   // Shares ownership with the table, so the mapping outlives a removal of its entry. An entry
   // that holds a null looks the same to the caller as a missing one.
   return m ? ConstRef<DoubleMapping>(*m) : ConstRef<DoubleMapping>();
}

void CoreGeometry::MergeRedundantRanges()
{
   // These iterators register with the table and the values change under them, so no other thread
   // may be reading. Holders of a reference from GetDoubleMapping() see their mapping change too.
   for (SingleTable::IteratorType it = _singleMappings.GetIterator(); it.HasCurrent(); it++)
      it.CurrentValue().MergeRedundantRanges();
   for (DoubleTable::IteratorType it = _doubleMappings.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()) it.CurrentValue()()->MergeRedundantRanges();
}

String CoreGeometry::ToString(bool brief) const
{
   char head[80];
   // At most 57 bytes with the flag text and the terminator. The number is printed unsigned, so -1
   // appears as 18446744073709551615.
   snprintf(head, sizeof(head), "Begin CoreGeometry #%llu%s\n", static_cast<unsigned long long>(_serialNumber),
            _problematic ? " (PROBLEMATIC!)" : "");
   String s(head);

   if (!brief) s += CountLine("Single mappings", _singleMappings.GetNumItems());
   for (SingleTable::IteratorType it = Walk(_singleMappings); it.HasCurrent(); it++)
   {
      s += it.CurrentKey().ToString(false, nullptr);
      s += " -> ";
      s += it.CurrentValue().ToString(true, true);
      s += '\n';
   }

   if (!brief) s += CountLine("Double mappings", _doubleMappings.GetNumItems());
   for (DoubleTable::IteratorType it = Walk(_doubleMappings); it.HasCurrent(); it++)
   {
      if ((brief) && (IsLeftOutOfBriefText(it.CurrentKey()))) continue;
      s += it.CurrentKey().ToString(false, nullptr);
      s += " -> ";
      // A null mapping leaves its line empty after the arrow, whereas the value-range sections
      // print "<null>".
      if (it.CurrentValue()()) s += it.CurrentValue()()->ToString(true);
      s += '\n';
   }

   if (!brief)
   {
      s += CountLine("Single value-range mappings", _singleValueRangeMappings.GetNumItems());
      for (SingleValueRangeTable::IteratorType it = Walk(_singleValueRangeMappings); it.HasCurrent(); it++)
      {
         s += "  ";
         s += it.CurrentKey().ToString(false, nullptr);
         s += " -> ";
         s += it.CurrentValue()() ? it.CurrentValue()()->ToString() : String("<null>");
         s += '\n';
      }
      s += CountLine("Double value-range mappings", _doubleValueRangeMappings.GetNumItems());
      for (DoubleValueRangeTable::IteratorType it = Walk(_doubleValueRangeMappings); it.HasCurrent(); it++)
      {
         s += "  ";
         s += it.CurrentKey().ToString(false, nullptr);
         s += " -> ";
         s += it.CurrentValue()() ? it.CurrentValue()()->ToString() : String("<null>");
         s += '\n';
      }
   }
   s += "End CoreGeometry";
   return s;
}

uint32 CoreGeometry::CalculateChecksum() const
{
   uint8 serial[sizeof(_serialNumber)];
   // A fixed byte order gives the same checksum on hosts of either endianness.
   StoreLittleEndian<int64>(serial, _serialNumber);
   uint32 sum = CalculateHashCode(serial, sizeof(serial), 0);
   sum += _problematic ? 1 : 0;
   for (SingleTable::IteratorType it = Walk(_singleMappings); it.HasCurrent(); it++)
      sum += it.CurrentKey().CalculateChecksum() + it.CurrentValue().CalculateChecksum();
   for (DoubleTable::IteratorType it = Walk(_doubleMappings); it.HasCurrent(); it++)
   {
      sum += it.CurrentKey().CalculateChecksum();
      if (it.CurrentValue()()) sum += it.CurrentValue()()->CalculateChecksum();
   }
   for (SingleValueRangeTable::IteratorType it = Walk(_singleValueRangeMappings); it.HasCurrent(); it++)
   {
      sum += it.CurrentKey().CalculateChecksum();
      if (it.CurrentValue()()) sum += it.CurrentValue()()->CalculateChecksum(false);
   }
   for (DoubleValueRangeTable::IteratorType it = Walk(_doubleValueRangeMappings); it.HasCurrent(); it++)
   {
      sum += it.CurrentKey().CalculateChecksum();
      if (it.CurrentValue()()) sum += it.CurrentValue()()->CalculateChecksum();
   }
   // Additions commute and wrap, so the order of a table's entries does not matter, in line with
   // operator==. Equal sums do not prove equality: two keys that swap their values leave the sum
   // as it was.
   return sum;
}

bool CoreGeometry::operator==(const CoreGeometry& rhs) const
{
   if (this == &rhs) return true;
   // The serial number and the flag count too: they are part of the checksum, the hash and the text, and an
   // update whose only change is the flag must not be taken for no change.
   if ((_serialNumber != rhs._serialNumber) || (_problematic != rhs._problematic)) return false;
   // Stops at the first tables that differ. The helpers look through the references, so separately
   // built but equal objects count as equal.
   return (_singleMappings.IsEqualTo(rhs._singleMappings, false)) &&
          (AreDoubleMappingsEqual(_doubleMappings, rhs._doubleMappings)) &&
          (AreRefValuedTablesDeeplyEqual(_singleValueRangeMappings, rhs._singleValueRangeMappings)) &&
          (AreRefValuedTablesDeeplyEqual(_doubleValueRangeMappings, rhs._doubleValueRangeMappings));
}

bool CoreGeometry::HasSameContentsAs(const IValueGeometry& rhs) const
{
   // The pointer form of the cast gives null for another kind of geometry, which then counts as
   // different.
   const CoreGeometry* other = dynamic_cast<const CoreGeometry*>(&rhs);
   return (other != nullptr) && (*this == *other);
}

} // namespace qorvcommon
