// Restricting a mixer-parameter subcue to some addresses, updating it from control-point values or from another
// subcue, listing its addresses and values, sorting it.
#include "qorvcommon/cues/MixerParameterEntryOrders.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SetCombining.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The address with every token after its leading run of category tokens set to 0. */
ControlPointAddress GetCategoryPrefix(const ControlPointAddress& a)
{
   ControlPointAddress ret(a);
   for (uint32 i = a.GetNumCategoryTokens(); i < ControlPointAddress::NUM_TOKENS; i++) ret.SetToken(i, 0);
   return ret;
}

/** A captured time as int32 milliseconds, as GetAllValues() lists them; 0 for kinds that are no number. */
int32 GetValueAsMillis(const ControlPointValue& v)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return v.GetValueBool() ? 1 : 0;
   case VALUE_TYPE_FLOAT:
      return SaturatingTruncate<int32>(v.GetValueFloat());
   case VALUE_TYPE_INT32:
      return v.GetValueInt32();
   case VALUE_TYPE_INT64:
      return SaturatingInt32(v.GetValueInt64());
   default:
      return 0;
   }
}

/** A captured fade time. An int32 is the fade's own 32 bits (GetAllValues() lists a fade past 2^31 ms as a negative
 *  int32, which must come back as it was); any other kind is read as milliseconds, a negative one counting 0. */
uint32 GetValueAsFadeMillis(const ControlPointValue& v)
{
   if (v.GetValueType() == VALUE_TYPE_INT32) return static_cast<uint32>(v.GetValueInt32());
   const int32 millis = GetValueAsMillis(v);
   return (millis < 0) ? 0 : static_cast<uint32>(millis);
}

/** Whether the set has any countable address (unlike a sum of 32-bit sizes, this cannot wrap to zero). */
bool HasCountableAddresses(const MixerParameterEntryList& entries)
{
   for (const MixerParameterAddressesEntryRef& e : entries)
      if (e()->GetAddressSet().GetSize64() > 0) return true;
   return false;
}

/** The capture-times set of a listed set and how many wait and fade values go with it; null (no times) unless its
 *  size is exactly what the first address's flags promise, so that addresses and values stay parallel. */
AddressSetRef GetCaptureTimes(const IControlPointAddressSet& set, uint32 count, bool& retWait, bool& retFade)
{
   const uint32 flags = GetFlagsForAddress(set.GetFirstAddress());
   retWait = ((flags & MIXER_TAKES_WAIT_TIME) != 0);
   retFade = ((flags & MIXER_TAKES_FADE_TIME) != 0);
   if ((count == 0) || ((!retWait) && (!retFade))) return AddressSetRef();
   AddressSetRef times = CreateCaptureTimesAddressSet(set, true);
   const uint64 expected = (retWait ? uint64(count) : 0) + (retFade ? uint64(count) : 0);
   if ((times() == nullptr) || (times()->GetSize() != expected)) return AddressSetRef();
   return times;
}

status_t AddValueSet(MultiValueSet& multi, const ControlPointValue& v, uint32 count)
{
   ValueSetRef s(newnothrow SingleValueSet(v, count));
   if ((s() == nullptr) || (multi.GetSubsets().AddTail(s).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

status_t AddAddressSet(MultiAddressSet& multi, const AddressSetRef& s)
{
   if ((s() == nullptr) || (multi.GetSubsets().AddTail(s).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}
} // namespace

status_t MixerParameterSubcueData::Intersect(const IControlPointAddressSet& keep, const IWildcardLookup* lookup,
                                             bool* retChanged)
{
   if (retChanged) *retChanged = false;
   if ((!HasCountableAddresses(_entries)) && (!HasTrivialEntries())) return B_NO_ERROR;
   if (keep.GetSize() == 0)
   {
      _entries.Clear();
      ReleaseTrivialEntries();
      if (retChanged) *retChanged = true;
      return B_NO_ERROR;
   }

   MixerParameterAddressTable kept;
   status_t ret = UnpackAddresses(keep, kept);
   if (ret.IsError()) return ret;

   MixerParameterTargetTable table;
   bool changed = false;
   if ((ret = SaveToExpandedTable(table, lookup, changed)).IsError()) return ret;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      if (kept.ContainsKey(it.CurrentKey())) continue;
      (void)table.Remove(it.CurrentKey());
      changed = true;
   }
   if (!changed) return B_NO_ERROR;

   // The packed rows were taken into the table: the stream would otherwise bring removed rows back.
   if ((ret = SetFromExpandedTable(table, true, false)).IsError()) return ret;
   ReleaseTrivialEntries();
   if (retChanged) *retChanged = true;
   return B_NO_ERROR;
}

status_t MixerParameterSubcueData::UpdateFromControlPoints(const IControlPointAddressSet& addresses,
                                                           const IControlPointValueSet& values, bool addNewAddresses,
                                                           const IWildcardLookup* lookup, bool* retChanged,
                                                           uint32* retCounts)
{
   MixerParameterTargetTable table;
   bool rebuild = false;
   status_t ret = SaveToExpandedTable(table, lookup, rebuild);
   if (ret.IsError()) return ret;

   MixerParameterTargetTable updates;
   ret = ForEachAddressValuePair(addresses, values,
                                 [&updates](const ControlPointAddress& a, const ControlPointValue& v)
                                 {
                                    const int16 first = a.GetToken(0);
                                    const bool isTime =
                                        (first == MIXER_PREFIX_WAIT_TIME) || (first == MIXER_PREFIX_FADE_TIME);
                                    MixerParameterValueTarget* row =
                                        updates.GetOrPut(isTime ? a.WithoutPrefix(first) : a);
                                    if (row == nullptr) return true; // no room: this pair is skipped
                                    if (first == MIXER_PREFIX_WAIT_TIME)
                                       row->SetWaitTime(GetValueAsMillis(v)); // a negative wait counts 0
                                    else if (first == MIXER_PREFIX_FADE_TIME)
                                       row->SetFadeTime(GetValueAsFadeMillis(v));
                                    else
                                    {
                                       ControlPointValue copy(v);
                                       copy.SetContextInfo(ValueContextInfo());
                                       row->SetValue(copy);
                                    }
                                    return true;
                                 });
   if (ret.IsError()) return ret;

   // Merges one new target into the table's row; returns false when it could not be put.
   const auto merge = [&](const ControlPointAddress& a, MixerParameterValueTarget update,
                          MixerParameterValueTarget* existing) -> bool
   {
      if (existing)
      {
         update.SetEnabled(existing->IsEnabled());
         if (update.HasSameEffectAs(*existing)) return true;
         *existing = update;
         if (retCounts) retCounts[1]++;
      }
      else
      {
         if (table.Put(a, update).IsError()) return false;
         if (retCounts) retCounts[0]++;
      }
      rebuild = true;
      return true;
   };

   if (addNewAddresses)
   {
      for (auto it = updates.GetIterator(); it.HasCurrent(); it++)
         if ((it.CurrentValue().IsValueSet()) &&
             (!merge(it.CurrentKey(), it.CurrentValue(), table.Get(it.CurrentKey()))))
            return B_OUT_OF_MEMORY;
   }
   else
   {
      for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      {
         const MixerParameterValueTarget* update = updates.Get(it.CurrentKey());
         if ((update) && (update->IsValueSet())) (void)merge(it.CurrentKey(), *update, &it.CurrentValue());
      }
   }

   if (rebuild)
   {
      // The packed rows were taken into the table: the stream would otherwise overwrite the updated values.
      if ((ret = SetFromExpandedTable(table, true, false)).IsError()) return ret;
      ReleaseTrivialEntries();
   }
   if (retChanged) *retChanged = rebuild;
   return B_NO_ERROR;
}

status_t MixerParameterSubcueData::UpdateFromNewData(const MixerParameterSubcueData& newData, bool addNewAddresses,
                                                     bool includeDisabled, const IWildcardLookup* lookup,
                                                     bool* retChanged, uint32* retCounts)
{
   // Packed rows of the touched categories must be updated like the others, not left to override the update: they
   // take part as full entries, which replace the stream only when the update changes something.
   MixerParameterEntryList folded;
   status_t ret = GetTrivialEntriesAsFullEntries(folded);
   if (ret.IsError()) return ret;

   MixerParameterAddressTable prefixes;
   for (const MixerParameterAddressesEntryRef& e : newData._entries)
      if (((includeDisabled) || (e()->GetValueTarget().IsEnabled())) &&
          (prefixes.Put(GetCategoryPrefix(e()->GetAddressSet().GetFirstAddress()), Void()).IsError()))
         return B_OUT_OF_MEMORY;

   // The packed rows of newData join its addresses and values, so that both stay parallel.
   Ref<TableAddressSet<ControlPointValue>> packedAddresses(newnothrow TableAddressSet<ControlPointValue>);
   if (packedAddresses() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   MixerParameterValueTable& packedRows = packedAddresses()->GetTable();
   for (TrivialEntryIterator it(newData); it.HasCurrent(); it++)
      if ((prefixes.Put(GetCategoryPrefix(it.GetAddress()), Void()).IsError()) ||
          (packedRows.Put(it.GetAddress(), it.GetValue()).IsError()))
         return B_OUT_OF_MEMORY;

   AddressSetRef addresses;
   ValueSetRef values;
   if ((ret = newData.GetAllAddressesAndValues(true, includeDisabled, lookup, addresses, values)).IsError()) return ret;
   Ref<TableValueSet<ControlPointAddress>> packedValues;
   if (packedRows.HasItems())
   {
      packedValues.SetRef(newnothrow TableValueSet<ControlPointAddress>(packedRows));
      if (packedValues() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if ((ret = CombineAddressSets(addresses, packedAddresses)).IsError()) return ret;
      ValueSetRef pv(packedValues);
      if ((ret = CombineValueSets(values, pv)).IsError()) return ret;
   }

   // Work on copies: this subcue changes only once every step has succeeded. The moved entries keep their order,
   // so that the later of two overlapping entries still decides; folded rows follow the full entries, as the stream
   // follows them in an expansion.
   MixerParameterSubcueData touched;
   MixerParameterEntryList untouched, untouchedFolded;
   const auto sortOut = [&prefixes](const MixerParameterEntryList& from, MixerParameterEntryList& moved,
                                    MixerParameterEntryList& stays) -> status_t
   {
      for (const MixerParameterAddressesEntryRef& e : from)
      {
         const bool moves = prefixes.ContainsKey(GetCategoryPrefix(e()->GetAddressSet().GetFirstAddress()));
         if ((moves ? moved.AddTail(e) : stays.AddTail(e)).IsError()) return B_OUT_OF_MEMORY;
      }
      return B_NO_ERROR;
   };
   if ((ret = sortOut(_entries, touched._entries, untouched)).IsError()) return ret;
   if ((ret = sortOut(folded, touched._entries, untouchedFolded)).IsError()) return ret;

   bool changed = false;
   if ((ret = touched.UpdateFromControlPoints(*addresses(), *values(), addNewAddresses, lookup, &changed, retCounts))
           .IsError())
      return ret;

   AutoSelectTable autoSelects;
   if (autoSelects.CopyFrom(GetAutoSelects()).IsError()) return B_OUT_OF_MEMORY;
   if ((&newData != this) && (autoSelects.CopyFrom(newData.GetAutoSelects(), false).IsError())) return B_OUT_OF_MEMORY;
   // Nothing changed: the entries stay as they are (in their order, which the archive's sort may show) and so does
   // the stream; the rows folded for the update are dropped.
   if ((changed) &&
       ((untouched.AddTailMulti(untouchedFolded).IsError()) || (untouched.AddTailMulti(touched._entries).IsError())))
      return B_OUT_OF_MEMORY;

   // The sets above point into newData's entries (possibly this subcue's own): release them before committing.
   addresses.Reset();
   values.Reset();
   packedValues.Reset();
   if (changed)
   {
      _entries.SwapContents(untouched);
      ReleaseTrivialEntries();
   }
   GetAutoSelects().SwapContents(autoSelects);
   if (retChanged) *retChanged = changed;
   return B_NO_ERROR;
}

status_t MixerParameterSubcueData::GetAllAddressesAndValues(bool includeTimes, bool includeDisabled,
                                                            const IWildcardLookup* lookup, AddressSetRef& retAddresses,
                                                            ValueSetRef& retValues) const
{
   Ref<MultiAddressSet> addresses(newnothrow MultiAddressSet);
   Ref<MultiValueSet> values(newnothrow MultiValueSet);
   if ((addresses() == nullptr) || (values() == nullptr))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      const MixerParameterValueTarget& t = e()->GetValueTarget();
      if ((!includeDisabled) && (!t.IsEnabled())) continue;
      const IndexedBlockAddressSet& own = e()->GetAddressSet();
      AddressSetRef listed;
      if (own.GetNumWildcards() == 0)
         listed = DummyRef<IControlPointAddressSet>(const_cast<IndexedBlockAddressSet&>(own));
      else if (lookup)
         listed = own.ExpandWildcards(*lookup);
      if (listed() == nullptr) continue;
      // Counted from what is listed, so a set the walk refuses adds no values either.
      const uint32 count = (listed()->CheckIterableSize().IsOK()) ? listed()->GetSize() : 0;
      if (count == 0) continue;
      status_t ret = AddAddressSet(*addresses(), listed);
      if (ret.IsOK()) ret = AddValueSet(*values(), t.GetValue(), count);
      if (ret.IsError()) return ret;
      if (!includeTimes) continue;
      bool wait, fade;
      const AddressSetRef times = GetCaptureTimes(*listed(), count, wait, fade);
      if (times() == nullptr) continue;
      ret = AddAddressSet(*addresses(), times);
      if ((ret.IsOK()) && (wait))
         ret = AddValueSet(*values(), MakeInt32Value(static_cast<int32>(t.GetWaitTime())), count);
      if ((ret.IsOK()) && (fade))
         ret = AddValueSet(*values(), MakeInt32Value(static_cast<int32>(t.GetFadeTime())), count);
      if (ret.IsError()) return ret;
   }
   retAddresses = addresses;
   retValues = values;
   return B_NO_ERROR;
}

AddressSetRef MixerParameterSubcueData::GetAllAddresses(bool includeTimes, bool copySets, bool includeDisabled,
                                                        const ConstAddressFilterRef& filter,
                                                        const IWildcardLookup* lookup) const
{
   Ref<MultiAddressSet> multi(newnothrow MultiAddressSet);
   if (multi() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return AddressSetRef();
   }
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      if ((!includeDisabled) && (!e()->GetValueTarget().IsEnabled())) continue;
      const IndexedBlockAddressSet& own = e()->GetAddressSet();
      const bool expand = (lookup) && (own.HasWildcards());
      AddressSetRef added;
      if ((copySets) || (expand))
      {
         added.SetRef(newnothrow IndexedBlockAddressSet(own));
         if (added() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return AddressSetRef();
         }
         if (expand)
         {
            AddressSetRef expanded = own.ExpandWildcards(*lookup);
            if (expanded()) added = expanded;
         }
      }
      else
         added = DummyRef<IControlPointAddressSet>(const_cast<IndexedBlockAddressSet&>(own));
      if (AddAddressSet(*multi(), added).IsError()) return AddressSetRef();
      if (!includeTimes) continue;
      bool wait, fade;
      const AddressSetRef times = GetCaptureTimes(own, own.GetSize(), wait, fade);
      if ((times()) && (AddAddressSet(*multi(), times).IsError())) return AddressSetRef();
   }
   if (filter() == nullptr) return multi;

   AddressSetRef filtered(newnothrow FilterAddressSet(multi, filter));
   if (filtered() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return filtered;
}

ValueSetRef MixerParameterSubcueData::GetAllValues(bool includeTimes, bool includeDisabled) const
{
   Ref<MultiValueSet> multi(newnothrow MultiValueSet);
   if (multi() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ValueSetRef();
   }
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      const MixerParameterValueTarget& t = e()->GetValueTarget();
      if ((!includeDisabled) && (!t.IsEnabled())) continue;
      const IndexedBlockAddressSet& own = e()->GetAddressSet();
      const uint32 count = own.GetSize();
      if (AddValueSet(*multi(), t.GetValue(), count).IsError()) return ValueSetRef();
      if (!includeTimes) continue;
      // Times go with the addresses only where GetAllAddresses() lists them.
      bool wait, fade;
      if (GetCaptureTimes(own, count, wait, fade)() == nullptr) continue;
      if ((wait) && (AddValueSet(*multi(), MakeInt32Value(static_cast<int32>(t.GetWaitTime())), count).IsError()))
         return ValueSetRef();
      if ((fade) && (AddValueSet(*multi(), MakeInt32Value(static_cast<int32>(t.GetFadeTime())), count).IsError()))
         return ValueSetRef();
   }
   return multi;
}

void MixerParameterSubcueData::SortEntries()
{
   _entries.Sort(SortAddressEntryRefsFunctor());
}

} // namespace qorvcommon
