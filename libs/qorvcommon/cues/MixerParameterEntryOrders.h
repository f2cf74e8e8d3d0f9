// The orders in which mixer-parameter entries and expanded rows are sorted (all used with the stable Queue::Sort):
// for archiving, for simplifying, for reports, by address set alone, and the row orders of the expanded tables.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERENTRYORDERS_H
#define QORVCOMMON_CUES_MIXERPARAMETERENTRYORDERS_H

#include "qorvcommon/cues/MixerParameterAddressesEntry.h"

namespace qorvcommon
{

/** Before archiving: where the targets are equal, by address set; the target comparison only decides when the
 *  sets do not. */
class SortEntriesCompareFunctor
{
public:
   int Compare(const MixerParameterAddressesEntryRef& a, const MixerParameterAddressesEntryRef& b, void*) const
   {
      const int c = MixerParameterValueTarget::CompareTargets(a()->GetValueTarget(), b()->GetValueTarget(), true);
      const IndexedBlockAddressSet& sa = a()->GetAddressSet();
      const IndexedBlockAddressSet& sb = b()->GetAddressSet();
      if ((c >= 0) && (sb.CompareAux(sa, true))) return 1;
      if (c > 0) return 0;
      if (sa.CompareAux(sb, true)) return -1;
      return 0;
   }
};

/** Simplification: the target order (with or without the values), then the first addresses' SmartCompare. */
template <bool CompareValues>
class SimplifyCompareFunctorBase
{
public:
   int Compare(const MixerParameterAddressesEntryRef& a, const MixerParameterAddressesEntryRef& b, void*) const
   {
      const int c =
          MixerParameterValueTarget::CompareTargets(a()->GetValueTarget(), b()->GetValueTarget(), CompareValues);
      if (c != 0) return c;
      return a()->GetAddressSet().GetFirstAddress().SmartCompare(b()->GetAddressSet().GetFirstAddress());
   }
};
using SimplifyCompareFunctor = SimplifyCompareFunctorBase<true>;
using SimplifyCompareIgnoreValuesFunctor = SimplifyCompareFunctorBase<false>;

/** Reports: the first addresses, token by token as signed numbers. */
class VisualSortAddressEntryRefsFunctor
{
public:
   int Compare(const MixerParameterAddressesEntryRef& a, const MixerParameterAddressesEntryRef& b, void*) const
   {
      const ControlPointAddress fa = a()->GetAddressSet().GetFirstAddress();
      const ControlPointAddress fb = b()->GetAddressSet().GetFirstAddress();
      return (fa < fb) ? -1 : ((fb < fa) ? 1 : 0);
   }
};

/** By address set alone (slot by slot). */
class SortAddressEntryRefsFunctor
{
public:
   int Compare(const MixerParameterAddressesEntryRef& a, const MixerParameterAddressesEntryRef& b, void*) const
   {
      if (a()->GetAddressSet().CompareAux(b()->GetAddressSet(), true)) return -1;
      if (b()->GetAddressSet().CompareAux(a()->GetAddressSet(), true)) return 1;
      return 0;
   }
};

/** A row of a target table, pointed at while the table is regrouped. */
struct AddressAndTargetPointers
{
   const ControlPointAddress* address = nullptr;
   const MixerParameterValueTarget* target = nullptr;
};

/** A row of a value table, pointed at while the table is regrouped. */
struct AddressAndValuePointers
{
   const ControlPointAddress* address = nullptr;
   const ControlPointValue* value = nullptr;
};

/** Rows by target (enabled flag, operation, fade, wait, value), then by SmartCompare of the addresses. */
class CompareAddressAndTargetPointersFunctor
{
public:
   int Compare(const AddressAndTargetPointers& a, const AddressAndTargetPointers& b, void*) const
   {
      const int c = MixerParameterValueTarget::CompareTargets(*a.target, *b.target, true);
      return (c != 0) ? c : a.address->SmartCompare(*b.address);
   }
};

/** Rows by value, then by SmartCompare of the addresses. */
class CompareAddressAndValuePointersFunctor
{
public:
   int Compare(const AddressAndValuePointers& a, const AddressAndValuePointers& b, void*) const
   {
      if (*a.value < *b.value) return -1;
      if (*b.value < *a.value) return 1;
      return a.address->SmartCompare(*b.address);
   }
};

} // namespace qorvcommon

#endif
