// Builders and readers shared by the set-algebra tests.
#ifndef QORVCOMMON_TESTS_SETS_SETALGEBRATESTSUPPORT_H
#define QORVCOMMON_TESTS_SETS_SETALGEBRATESTSUPPORT_H

#include <new>
#include <vector>

#include "corvid/support/Void.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"

namespace algebra_test
{
using qorvcommon::AddressSetRef;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;
using qorvcommon::ValueSetRef;
using Addrs = std::vector<ControlPointAddress>;

// Channel n of one category.
inline ControlPointAddress Ch(int n, int m = 0)
{
   // The category is token 0, n is token 1 and m is token 2; the chopping tests read tokens by
   // these positions.
   return ControlPointAddress(0x8001, n, m);
}

inline AddressSetRef Single(const ControlPointAddress& a)
{
   return AddressSetRef(new (std::nothrow) qorvcommon::SingleAddressSet(a));
}

inline AddressSetRef List(const Addrs& as)
{
   // The list keeps order and repeats, which the tests on duplicate addresses depend on.
   auto* l = new (std::nothrow) qorvcommon::ListAddressSet;
   for (const ControlPointAddress& a : as) (void)l->GetAddresses().AddTail(a);
   return AddressSetRef(l);
}

inline AddressSetRef Table(const Addrs& as)
{
   auto* t = new (std::nothrow) qorvcommon::TableAddressSet<corvid::Void>;
   // The address is the key and the value carries nothing, so a repeated address is stored once.
   for (const ControlPointAddress& a : as) (void)t->GetTable().Put(a, corvid::Void());
   return AddressSetRef(t);
}

inline AddressSetRef Block(const ControlPointAddress& first, const ControlPointAddress& last)
{
   // The corners may be given in descending order, as in Ch(10, 3) to Ch(1, 0).
   return AddressSetRef(new (std::nothrow) qorvcommon::BlockAddressSet(first, last));
}

inline AddressSetRef Multi(const std::vector<AddressSetRef>& members)
{
   auto* m = new (std::nothrow) qorvcommon::MultiAddressSet;
   // Null members are added as they are; tests use them to see how an operation treats a null
   // subset.
   for (const AddressSetRef& r : members) (void)m->GetSubsets().AddTail(r);
   return AddressSetRef(m);
}

// An indexed block set of one slot per range list; each inner list holds {first, last} pairs.
inline AddressSetRef Indexed(const std::vector<std::vector<std::pair<int, int>>>& slots)
{
   // Slot k limits token k. {{0x8001, 0x8001}} followed by {{1, 2}, {5, 5}} stands for channels 1,
   // 2 and 5 of one category, and an inner list without ranges makes the whole set empty.
   auto* s = new (std::nothrow) qorvcommon::IndexedBlockAddressSet;
   for (const auto& ranges : slots)
   {
      qorvcommon::IndexRangeSet slot;
      for (const auto& r : ranges)
         (void)slot.AddRange(
             qorvcommon::IndexRange(static_cast<corvid::int16>(r.first), static_cast<corvid::int16>(r.second)));
      (void)s->GetSlots().AddTail(slot);
   }
   return AddressSetRef(s);
}

inline Addrs Enumerate(const qorvcommon::IControlPointAddressSet& set)
{
   Addrs out;
   qorvcommon::ControlPointAddressSetIterator iter;
   // A set that refuses iteration gives the same empty list as a set without addresses, so a test
   // that must tell them apart has to check the size or a status too.
   if (set.GetIterator(iter).IsError()) return out;
   const ControlPointAddress* a;
   while ((a = iter.GetNextAddress()) != nullptr) out.push_back(*a);
   return out;
}

// Takes exactly count values (value iterators may never end).
inline std::vector<ControlPointValue> TakeValues(const qorvcommon::IControlPointValueSet& set, corvid::uint32 count)
{
   std::vector<ControlPointValue> out;
   qorvcommon::ControlPointValueSetIterator iter;
   if (set.GetIterator(iter).IsError()) return out;
   for (corvid::uint32 i = 0; i < count; i++)
   {
      const ControlPointValue* v = iter.GetNextValue();
      // A set that ends early gives a shorter list, which then fails the caller's comparison.
      if (v == nullptr) break;
      out.push_back(*v);
   }
   return out;
}

} // namespace algebra_test

#endif
