// Batch modification of a mixer-parameter subcue: one operation (enable, disable, delete, set, add, subtract,
// multiply, divide) applied to the addresses that lie in a selection, optionally only where the value passes a
// filter. Entries partly inside the selection are split into the changed and the unchanged addresses.
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/util/CaseInsensitivePrefix.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** Copies of the sets whose first slot addresses the prefix's part of a control point (value, wait or fade). */
Queue<IndexedBlockAddressSet> FilterForPrefix(int16 prefixToken, const Queue<IndexedBlockAddressSet>& sets)
{
   Queue<IndexedBlockAddressSet> ret;
   for (const IndexedBlockAddressSet& set : sets)
   {
      if (set.GetNumSlots() == 0) continue;
      // Starts at the largest int16, so a first slot without ranges keeps this value. The lowest
      // range start alone decides which part the set belongs to.
      int16 m = 0x7FFF;
      for (const IndexRange& r : set.GetSlots()[0].GetRanges())
         if (r.first < m) m = r.first;
      // Value addresses are recognised by the absence of a time prefix, not by a prefix of their
      // own; a set therefore serves only one of the three parts.
      const bool qualifies = (prefixToken == MIXER_PREFIX_VALUE)
                                 ? ((m != MIXER_PREFIX_WAIT_TIME) && (m != MIXER_PREFIX_FADE_TIME))
                                 : (m == prefixToken);
      if ((qualifies) && (ret.AddTail(set).IsError())) CORVID_WARN_OUT_OF_MEMORY;
   }
   return ret;
}

/** Whether the entry's value passes the filter of the given mode. */
bool PassesFilter(const MixerParameterAddressesEntry& e, uint32 parseVariant, const String& filterText,
                  const String* secondText, const StringMatcher& matcher, int32 filterMode)
{
   ControlPointValue v = e.GetValueTarget().GetValue();
   String display;
   ControlPointValue filterValue, secondValue;
   const ConstRef<IControlPointValueNormalizer> n =
       GetDisplayNormalizerForAddress(e.GetAddressSet().GetFirstAddress(), parseVariant);
   if (n())
   {
      // The value takes the same trip through its display form as the typed text, so both carry
      // the same rounding: if the display shows one decimal, a stored 2.04 is equal to a typed
      // 2.0. An unset value is left unset. Without a normalizer the display text stays empty and
      // the filter values unset.
      if (v.GetValueType() != VALUE_TYPE_UNSET)
         v = n()->DenormalizeValue(n()->NormalizeValue(v, NormFlags()), NormFlags());
      filterValue = n()->DenormalizeValue(MakeStringValue(filterText), NormFlags());
      if (secondText) secondValue = n()->DenormalizeValue(MakeStringValue(*secondText), NormFlags());
      display = n()->NormalizeValue(v, NormFlags()).GetValueString();
   }
   switch (filterMode)
   {
   case FILTER_MODE_EQUAL:
      return v == filterValue;
   case FILTER_MODE_CONTAINS:
      return display.IndexOfIgnoreCase(filterText) >= 0;
   case FILTER_MODE_LESS:
      return v < filterValue;
   case FILTER_MODE_GREATER:
      return filterValue < v;
   case FILTER_MODE_BETWEEN:
      // Both ends count as inside: for 20 to 30, a value of 30 passes. The first text must be the
      // lower end; with 30 to 20, a value of 25 fails the first test.
      return (!(v < filterValue)) && (!(secondValue < v));
   case FILTER_MODE_STARTS_WITH:
      return StartsWithIgnoreCase(display, filterText.Cstr());
   case FILTER_MODE_ENDS_WITH:
      return display.EndsWithIgnoreCase(filterText);
   case FILTER_MODE_WILDCARD:
      return matcher.Match(display);
   default:
      // An unknown mode matches nothing, so with excludeMatches set it lets all entries through.
      return false;
   }
}

/** The new wait or fade time of a batch operation with the typed amount (seconds). */
uint32 ModifyTime(uint32 operation, uint32 d, const String& amountText)
{
   const int64 c =
       MixerParameterValueTarget::ParseWaitFadeTimeFromString(amountText.Cstr(), operation != FILTER_OPERATION_SET);
   const auto clampDouble = [](double ms) -> int64
   {
      // The range is checked before the cast, because converting a double that does not fit in
      // int64 is undefined. Written as a negation, the test also turns NaN into 0.
      if (!(ms > 0.0)) return 0;
      return (ms >= MAX_WAIT_FADE_MILLIS) ? MAX_WAIT_FADE_MILLIS : static_cast<int64>(ms);
   };
   // An operation without a case below keeps the old time.
   int64 t = d;
   switch (operation)
   {
   case FILTER_OPERATION_SET:
      t = c;
      break;
   case FILTER_OPERATION_ADD:
      t = int64(d) + c;
      break;
   case FILTER_OPERATION_SUBTRACT:
      // The signed 64-bit type lets the result go below zero: 500 ms less 2000 ms is -1500 here,
      // where uint32 would wrap to a huge wait. The clamp at the end deals with it.
      t = int64(d) - c;
      break;
   case FILTER_OPERATION_MULTIPLY:
      // Both factors are turned into seconds first, so the amount acts as a plain factor: 2000 ms
      // times "1.5" (c = 1500) is 3000 ms, not 3000000.
      t = clampDouble((c / 1000.0) * (d / 1000.0) * 1000.0);
      break;
   case FILTER_OPERATION_DIVIDE:
      // Dividing by zero leaves the time as it was; 3000 ms divided by "1.5" gives 2000 ms.
      t = (c == 0) ? int64(d) : clampDouble((d / 1000.0) / (c / 1000.0) * 1000.0);
      break;
   default:
      break;
   }
   return ClampWaitFadeMillis(t);
}
} // namespace

ControlPointValue ClampValue(const ControlPointValue& value, const ConstRef<IControlPointValueNormalizer>& normalizer)
{
   if (normalizer() == nullptr) return value;
   ControlPointValue zero, one;
   zero.SetValueFloat(0.0f);
   one.SetValueFloat(1.0f);
   // The ends of the range are what the normalizer makes of 0.0 and 1.0. If those are -60 and 10,
   // a value of 14 becomes 10.
   const ControlPointValue lo = normalizer()->DenormalizeValue(zero, NormFlags());
   const ControlPointValue hi = normalizer()->DenormalizeValue(one, NormFlags());
   // Ends of another type than the value give no meaningful order, so the value then passes
   // unclamped.
   if ((lo.GetValueType() != value.GetValueType()) || (hi.GetValueType() != value.GetValueType())) return value;
   if (value < lo) return lo;
   if (hi < value) return hi;
   return value;
}

status_t MixerParameterSubcueData::BatchModifyEntries(uint32 operation, bool invertSelection,
                                                      const Queue<IndexedBlockAddressSet>& selection,
                                                      const String& valueText, uint32 parseVariant,
                                                      const IBatchModifyMaster* optMaster, const String* optFilterText,
                                                      bool excludeMatches, int32 filterMode)
{
   if (operation >= NUM_FILTER_OPERATIONS) return B_DATA_NOT_FOUND;

   // The selection is sorted by the part of the control point it addresses, and each step below
   // sees only its own list.
   const Queue<IndexedBlockAddressSet> valueSets = FilterForPrefix(MIXER_PREFIX_VALUE, selection);
   const Queue<IndexedBlockAddressSet> waitSets = FilterForPrefix(MIXER_PREFIX_WAIT_TIME, selection);
   const Queue<IndexedBlockAddressSet> fadeSets = FilterForPrefix(MIXER_PREFIX_FADE_TIME, selection);
   const String filterText = optFilterText ? *optFilterText : String();
   // For the between mode optFilterText must point to the first of two adjacent strings: the lower
   // end, then the upper.
   const String* secondText = ((optFilterText) && (filterMode == FILTER_MODE_BETWEEN)) ? (optFilterText + 1) : nullptr;
   StringMatcher matcher;
   (void)matcher.SetPattern(filterText, true);

   // Enable, disable and delete rank below set and never reach the times. Nor does text that does
   // not begin like a number: setting a switch to "on" must not alter its wait.
   const bool timesToo =
       (operation >= FILTER_OPERATION_SET) && (valueText.HasChars()) &&
       ((valueText[0] == '+') || (valueText[0] == '-') || ((valueText[0] >= '0') && (valueText[0] <= '9')));
   // The times get the typed text itself, which ModifyTime parses as seconds; the value's operand
   // depends on the entry's normalizer and is made anew for each entry.
   const ControlPointValue timeOperand = MakeStringValue(valueText);

   bool changed = false;
   IndexedBlockAddressSet scratch;
   // The set and tables are declared outside the loop so that their storage can be reused from
   // entry to entry.
   MixerParameterAddressTable inTable, outTable;
   // Walks backwards, so removing an entry shifts only those already visited, and parts appended
   // by a split are not walked again. The index handed to optMaster is thus still the one the
   // entry had at the start.
   for (uint32 j = _entries.GetNumItems(); j > 0; j--)
   {
      // A counted reference, not a reference into the list: the entry must outlive its removal
      // during a split.
      const MixerParameterAddressesEntryRef entry = _entries[j - 1];
      if ((optMaster) && (!optMaster->ShouldModifyEntry(j - 1, *entry()))) continue;
      // Skips the entries that fail the filter, or with excludeMatches those that pass it. The
      // test comes before the steps, so it sees the value as it was.
      if ((optFilterText) &&
          (PassesFilter(*entry(), parseVariant, filterText, secondText, matcher, filterMode) == excludeMatches))
         continue;

      const ControlPointAddress first = entry()->GetAddressSet().GetFirstAddress();
      const ValueCategory category = GetAddressInfo(first).GetValueCategory();
      ControlPointValue operand;
      ConstRef<IControlPointValueNormalizer> clamp;
      bool valueStep = false;
      switch (operation)
      {
      case FILTER_OPERATION_ENABLE:
         // No step is taken when the state is already right, so a partly selected entry is not
         // split for nothing.
         valueStep = !entry()->GetValueTarget().IsEnabled();
         break;
      case FILTER_OPERATION_DISABLE:
         valueStep = entry()->GetValueTarget().IsEnabled();
         break;
      case FILTER_OPERATION_DELETE:
         operand.SetValueInt32(ParseLeadingInt32(valueText.Cstr()));
         valueStep = true;
         break;
      default:
      {
         const ConstRef<IControlPointValueNormalizer> display = GetDisplayNormalizerForAddress(first, parseVariant);
         if (display())
         {
            NormFlags flags;
            // For the arithmetic operations the typed text is an amount of change, not a position
            // on the scale.
            if (operation > FILTER_OPERATION_SET) flags.SetBit(NORM_FLAG_RELATIVE);
            operand = display()->DenormalizeValue(MakeStringValue(valueText), flags);
         }
         clamp = GetNormalizerForValueCategory(category);
         // The operand is still unset when there is no display normalizer; the value is then left
         // alone, though the times may still change.
         valueStep = (operand.GetValueType() != VALUE_TYPE_UNSET) &&
                     ((operation != FILTER_OPERATION_SET) || (operand != entry()->GetValueTarget().GetValue()));
         break;
      }
      }

      // Each step applies to whatever the entry has become: the entry itself, or the pieces an earlier step split
      // it into (appended at the tail, out of the walk's way). Never to an entry outside the one walked.
      MixerParameterEntryList pieces;
      if (pieces.AddTail(entry).IsError()) return B_OUT_OF_MEMORY;
      const auto step = [&](int16 prefix, const Queue<IndexedBlockAddressSet>& sets,
                            const ControlPointValue& stepOperand) -> status_t
      {
         MixerParameterEntryList next;
         for (const MixerParameterAddressesEntryRef& piece : pieces)
         {
            // Positions move as parts are appended and originals removed, so each piece is found
            // again by identity.
            const int32 at = _entries.IndexOf(piece);
            if (at < 0) continue;
            // A split appends its parts and then removes the original, so the parts begin at
            // before - 1: with 10 entries and two parts the list grows to 12, shrinks to 11, and
            // the parts sit at 9 and 10. After a plain deletion nothing lies from that index on.
            const uint32 before = _entries.GetNumItems();
            const status_t ret = BatchModifyEntriesAux(static_cast<uint32>(at), prefix, operation, invertSelection,
                                                       sets, stepOperand, clamp, changed, scratch, inTable, outTable);
            if (ret.IsError()) return ret;
            if (_entries.IndexOf(piece) >= 0)
            {
               if (next.AddTail(piece).IsError()) return B_OUT_OF_MEMORY;
            }
            else if (next.AddTailMulti(_entries, before - 1).IsError()) // split: its parts were appended
               return B_OUT_OF_MEMORY;
         }
         // The following step works on the parts, so a wait change still reaches both halves of an
         // entry that the value step split.
         pieces.SwapContents(next);
         return B_NO_ERROR;
      };

      status_t ret = B_NO_ERROR;
      if (valueStep) ret = step(MIXER_PREFIX_VALUE, valueSets, operand);
      if ((ret.IsOK()) && (timesToo)) ret = step(MIXER_PREFIX_WAIT_TIME, waitSets, timeOperand);
      if ((ret.IsOK()) && (timesToo)) ret = step(MIXER_PREFIX_FADE_TIME, fadeSets, timeOperand);
      // An error ends the walk but undoes nothing: entries changed so far stay changed.
      if (ret.IsError()) return ret;
   }
   return changed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

status_t MixerParameterSubcueData::BatchModifyEntriesAux(
    uint32 entryIndex, int16 prefixToken, uint32 operation, bool invertSelection,
    const Queue<IndexedBlockAddressSet>& selection, const ControlPointValue& operand,
    const ConstRef<IControlPointValueNormalizer>& clampNormalizer, bool& changed, IndexedBlockAddressSet& scratch,
    MixerParameterAddressTable& inTable, MixerParameterAddressTable& outTable)
{
   // A part that the selection does not address is left alone even when inverted; otherwise
   // inverting a selection of values alone would change the wait and fade of all entries.
   if (selection.IsEmpty()) return B_NO_ERROR;
   const MixerParameterAddressesEntryRef entry = _entries[entryIndex];
   const ControlPointAddress first = entry()->GetAddressSet().GetFirstAddress();

   scratch = entry()->GetAddressSet();
   const uint32 n = GetNumTokensForAddress(first);
   // Missing slots are filled with 0 up to the token count before the conversion, because the
   // selection is matched in display order.
   while (scratch.GetNumSlots() < n)
      if (scratch.GetSlots().AddTail(IndexRangeSet(0, 0)).IsError()) return B_OUT_OF_MEMORY;
   scratch = scratch.ToUserFriendly();
   uint32 exact = 0;
   if (prefixToken != MIXER_PREFIX_VALUE)
   {
      // Selections of times carry the prefix in their first slot, so the entry's set gets the same
      // slot in front to line up with them.
      if (scratch.GetSlots().AddHead(IndexRangeSet(prefixToken, prefixToken)).IsError()) return B_OUT_OF_MEMORY;
      exact = 1;
   }

   // The two tests sort out the cases that need no split: here the set lies wholly outside the
   // selection, below wholly inside. The entry is then changed as a whole when the selection,
   // inverted or not, covers it.
   if (!scratch.MatchesRanges(selection, false, exact))
   {
      if (invertSelection)
         return BatchModifyEntry(prefixToken, entryIndex, operation, operand, clampNormalizer, changed);
      return B_NO_ERROR;
   }
   if (scratch.MatchesRanges(selection, true, exact))
   {
      if (!invertSelection)
         return BatchModifyEntry(prefixToken, entryIndex, operation, operand, clampNormalizer, changed);
      return B_NO_ERROR;
   }

   // Partly inside: split into the selected and the other addresses.
   inTable.Clear();
   outTable.Clear();
   ControlPointAddressSetIterator it;
   status_t ret = scratch.GetIterator(it);
   if (ret.IsError()) return ret;
   // How the addresses will divide is not known yet, so each table gets room for all of them.
   const uint32 size = scratch.GetSize();
   if (((ret = inTable.EnsureSize(size)).IsError()) || ((ret = outTable.EnsureSize(size)).IsError())) return ret;
   while (const ControlPointAddress* a = it.GetNextAddress())
   {
      const bool m = a->MatchesRanges(selection, scratch.GetNumSlots(), exact);
      // The prefix served only for matching; the entries to be built hold plain addresses, so it
      // is taken off again.
      const ControlPointAddress key = (prefixToken == MIXER_PREFIX_VALUE) ? *a : a->WithoutPrefix(prefixToken);
      if ((ret = (m ? inTable : outTable).Put(key, Void())).IsError()) return ret;
   }
   // From here on inTable holds the addresses to change, whichever way the selection was meant.
   if (invertSelection) inTable.SwapContents(outTable);
   if (inTable.IsEmpty()) return B_NO_ERROR;

   if (operation != FILTER_OPERATION_DELETE)
   {
      // The change is tried on a copy first: if it has no effect, say because the value is already
      // at its limit, the entry is not split.
      MixerParameterValueTarget copy = entry()->GetValueTarget();
      bool modified = false;
      BatchModifyValueTarget(prefixToken, first, copy, operation, operand, clampNormalizer, modified);
      if (!modified) return B_NO_ERROR;
      if ((ret = AddBatchModifiedSets(copy, inTable)).IsError()) return ret;
   }
   if ((ret = AddBatchModifiedSets(entry()->GetValueTarget(), outTable)).IsError()) return ret;
   // The original goes only after its replacements are in the list, so an error while adding them
   // does not lose its addresses. For a delete, only the addresses outside the selection were put
   // back.
   const int32 at = _entries.IndexOf(entry);
   if (at >= 0) (void)_entries.RemoveItemAt(static_cast<uint32>(at));
   changed = true;
   return B_NO_ERROR;
}

status_t MixerParameterSubcueData::BatchModifyEntry(int16 prefixToken, uint32 entryIndex, uint32 operation,
                                                    const ControlPointValue& operand,
                                                    const ConstRef<IControlPointValueNormalizer>& clampNormalizer,
                                                    bool& changed)
{
   if (operation == FILTER_OPERATION_DELETE)
   {
      (void)_entries.RemoveItemAt(entryIndex);
      changed = true;
      return B_NO_ERROR;
   }
   // Changes the shared entry itself, not a copy, so other holders of the reference see the new
   // target.
   MixerParameterAddressesEntry& e = *_entries[entryIndex]();
   BatchModifyValueTarget(prefixToken, e.GetAddressSet().GetFirstAddress(), e.GetValueTarget(), operation, operand,
                          clampNormalizer, changed);
   return B_NO_ERROR;
}

void MixerParameterSubcueData::BatchModifyValueTarget(int16 prefixToken, const ControlPointAddress& address,
                                                      MixerParameterValueTarget& target, uint32 operation,
                                                      const ControlPointValue& operand,
                                                      const ConstRef<IControlPointValueNormalizer>& clampNormalizer,
                                                      bool& changed)
{
   if ((prefixToken == MIXER_PREFIX_WAIT_TIME) || (prefixToken == MIXER_PREFIX_FADE_TIME))
   {
      const bool wait = (prefixToken == MIXER_PREFIX_WAIT_TIME);
      // A control point that does not take this time is passed over without counting as a change.
      if ((GetFlagsForAddress(address) & (wait ? MIXER_TAKES_WAIT_TIME : MIXER_TAKES_FADE_TIME)) == 0) return;
      const uint32 d = wait ? target.GetWaitTime() : target.GetFadeTime();
      // Time operands arrive as text; an operand of another type is treated as empty text.
      const String s = (operand.GetValueType() == VALUE_TYPE_STRING) ? operand.GetValueString() : String();
      const uint32 t = ModifyTime(operation, d, s);
      if (t == d) return;
      if (wait)
         target.SetWaitTime(t);
      else
         target.SetFadeTime(t);
      // The flag is only ever raised here, so one call can gather it over many entries; the caller
      // clears it.
      changed = true;
      return;
   }
   if (prefixToken != MIXER_PREFIX_VALUE) return;

   switch (operation)
   {
   case FILTER_OPERATION_ENABLE:
      if (!target.IsEnabled())
      {
         target.SetEnabled(true);
         changed = true;
      }
      return;
   case FILTER_OPERATION_DISABLE:
      if (target.IsEnabled())
      {
         target.SetEnabled(false);
         changed = true;
      }
      return;
   case FILTER_OPERATION_DELETE:
      // A target cannot remove its own entry, so both callers handle deletion before they get
      // here.
      LogTime(LOG_LEVEL_CRITICAL,
              "BatchModifyValueTarget called with FILTER_OPERATION_DELETE!  That should not happen!\n");
      return;
   case FILTER_OPERATION_SET:
      if (operand != target.GetValue())
      {
         // The operand is stored as it is; only the arithmetic cases below are clamped.
         target.SetValue(operand);
         changed = true;
      }
      return;
   case FILTER_OPERATION_ADD:
   case FILTER_OPERATION_SUBTRACT:
   case FILTER_OPERATION_MULTIPLY:
   case FILTER_OPERATION_DIVIDE:
   {
      ControlPointValue r = target.GetValue();
      if (operation == FILTER_OPERATION_ADD)
         r += operand;
      else if (operation == FILTER_OPERATION_SUBTRACT)
         r -= operand;
      else if (operation == FILTER_OPERATION_MULTIPLY)
         r *= operand;
      else
         r /= operand;
      // Clamping comes before the comparison, so a step beyond the limit is no change: at a
      // maximum of 10, adding 3 gives 13, then 10 again.
      r = ClampValue(r, clampNormalizer);
      if (r != target.GetValue())
      {
         target.SetValue(r);
         changed = true;
      }
      return;
   }
   default:
      return;
   }
}

status_t MixerParameterSubcueData::AddBatchModifiedSets(const MixerParameterValueTarget& target,
                                                        MixerParameterAddressTable& addresses)
{
   if (addresses.IsEmpty()) return B_NO_ERROR;
   // The new entries are appended, so those from this index on are the ones to convert.
   const uint32 before = _entries.GetNumItems();
   const status_t ret = SetFromExpandedTable(addresses, target, false, false);
   // The addresses were split in display order, while entries keep stored order, so each new set
   // is converted back. This runs even after an error, so that entries added before it are not
   // left in display order.
   for (uint32 i = before; i < _entries.GetNumItems(); i++)
   {
      IndexedBlockAddressSet& set = _entries[i]()->GetAddressSet();
      set = set.FromUserFriendly();
   }
   return ret;
}

} // namespace qorvcommon
