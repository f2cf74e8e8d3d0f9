/*
 * Looks values up in two hash tables, one per direction, with keys passed through GetKey both when
 * stored and when searched. NormalizeValue and DenormalizeValue share DoMappingAux, which tries an
 * exact match, then the fallback normalizer, then the closest text key. PutMapping and
 * RemoveMapping change both tables together, and archiving stores each table separately.
 */
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

// Folding happens when an entry is stored, so the case flag has to be set before the first
// PutMapping; changing it later leaves existing keys as they were.
ControlPointValue MapControlPointValueNormalizer::GetKey(const ControlPointValue& value) const
{
   if ((_caseSensitive) || (value.GetValueType() != VALUE_TYPE_STRING)) return value;
   return MakeStringValue(value.GetValueString().ToUpperCase());
}

status_t MapControlPointValueNormalizer::PutMapping(const ControlPointValue& raw, const ControlPointValue& normalized)
{
   const ControlPointValue forwardKey = GetKey(raw);
   if (_forward.Put(forwardKey, normalized).IsError()) return B_OUT_OF_MEMORY;
   // Several raw values may share one normalized value: after "On" and then "Enabled" are both
   // mapped to 1, the forward table has both, while the reverse entry for 1 gives "Enabled".
   if (_reverse.Put(GetKey(normalized), raw).IsError())
   {
      (void)_forward.Remove(forwardKey);
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

status_t MapControlPointValueNormalizer::RemoveMapping(const ControlPointValue& raw)
{
   ControlPointValue mapped;
   if (_forward.Remove(GetKey(raw), mapped).IsError()) return B_DATA_NOT_FOUND;
   // The stored value keeps its original case, so it must be folded again to match the reverse
   // key. The forward entry is already gone if this lookup fails.
   return _reverse.Remove(GetKey(mapped)).IsOK() ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

ControlPointValue MapControlPointValueNormalizer::DoMappingAux(const ControlPointValue& value, NormFlags flags,
                                                               const Table& table, bool normalizeDirection,
                                                               bool allowRetry) const
{
   const ControlPointValue key = GetKey(value);
   if (const ControlPointValue* found = table.Get(key)) return *found;

   ControlPointValue ret;
   // The fallback gets the original value, not the upper-cased key, so it sees text as it was
   // entered.
   if (_subNormalizer())
      ret = normalizeDirection ? _subNormalizer()->NormalizeValue(value, flags)
                               : _subNormalizer()->DenormalizeValue(value, flags);

   // Reached only if the fallback is absent or gave an unset value. There is no upper limit on the
   // distance, so text resolves to some key whenever the table has a text key.
   if ((ret.GetValueType() == VALUE_TYPE_UNSET) && (allowRetry) && (key.GetValueType() == VALUE_TYPE_STRING))
   {
      // Typed text that matches nothing: the closest text key, the earlier one on a tie.
      const String& text = key.GetValueString();
      const ControlPointValue* closest = nullptr;
      uint32 bestDistance = 0;
      for (HashtableIterator<ControlPointValue, ControlPointValue> it(table, ITERATE_UNREGISTERED); it.HasCurrent();
           it++)
      {
         const ControlPointValue& candidate = it.CurrentKey();
         if (candidate.GetValueType() != VALUE_TYPE_STRING) continue;
         const uint32 distance = text.GetDistanceTo(GetKey(candidate).GetValueString());
         // The strict comparison keeps the first of equals: distances 2, 1, 1 select the second
         // key.
         if ((closest == nullptr) || (distance < bestDistance))
         {
            closest = &candidate;
            bestDistance = distance;
         }
      }
      // Passing false for allowRetry limits the recursion to one extra level.
      if (closest) ret = DoMappingAux(*closest, flags, table, normalizeDirection, false);
   }
   return ret;
}

ControlPointValue MapControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   return DoMappingAux(raw, flags, _forward, true, true);
}

ControlPointValue MapControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                   NormFlags flags) const
{
   return DoMappingAux(normalized, flags, _reverse, false, true);
}

status_t MapControlPointValueNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   return _subNormalizer() ? _subNormalizer()->FilterInputCharacter(entryText, typedCharacter) : B_BAD_OBJECT;
}

status_t MapControlPointValueNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                            Queue<ControlPointValue>& out) const
{
   for (HashtableIterator<ControlPointValue, ControlPointValue> it(_forward, ITERATE_UNREGISTERED); it.HasCurrent();
        it++)
   {
      if (out.AddTail(it.CurrentKey()).IsError()) return B_OUT_OF_MEMORY;
      // Items already in out count too: with 3 present and maxCount 5, at most 2 are added.
      // Appended text keys are in upper case if they were folded.
      if (out.GetNumItems() >= maxCount) break;
   }
   return B_NO_ERROR;
}

uint32 MapControlPointValueNormalizer::CalculateChecksum() const
{
   uint32 sum = IControlPointValueNormalizer::CalculateChecksum();
   // Summing makes the result independent of the order of entries in the tables. The fallback
   // normalizer is not included, just as it is not archived.
   for (const Table* table : {&_forward, &_reverse})
      for (HashtableIterator<ControlPointValue, ControlPointValue> it(*table, ITERATE_UNREGISTERED); it.HasCurrent();
           it++)
         sum += it.CurrentKey().CalculateChecksum() + it.CurrentValue().CalculateChecksum();
   return sum + (_caseSensitive ? 1 : 0);
}

status_t MapControlPointValueNormalizer::SaveTableToMessage(const Table& table, Message& archive)
{
   Queue<ControlPointValue> items;
   status_t ret;
   if ((ret = items.EnsureSize(table.GetNumItems() * 2)).IsError()) return ret;
   for (HashtableIterator<ControlPointValue, ControlPointValue> it(table, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      if ((ret = items.AddTail(it.CurrentKey())).IsError()) return ret;
      if ((ret = items.AddTail(it.CurrentValue())).IsError()) return ret;
   }
   return AddValueListToArchive(archive, "m_v", items);
}

status_t MapControlPointValueNormalizer::SetTableFromMessage(Table& table, const Message& archive, uint32 index)
{
   table.Clear();
   Queue<ControlPointValue> items;
   status_t ret;
   if ((ret = FindValueListInArchive(archive, "m_v", index, items)).IsError()) return ret;
   if ((ret = table.EnsureSize(items.GetNumItems() / 2)).IsError()) return ret;
   // Writing the bound as i + 1 keeps an empty list from wrapping below zero; with 5 items the
   // pairs are 0-1 and 2-3, and item 4 is dropped. Keys are taken as stored, without folding.
   for (uint32 i = 0; i + 1 < items.GetNumItems(); i += 2)
      if ((ret = table.Put(items[i], items[i + 1])).IsError()) return ret;
   return B_NO_ERROR;
}

status_t MapControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   // Forward goes first because SetFromArchive tells the two tables apart only by index.
   if ((ret = SaveTableToMessage(_forward, archive)).IsError()) return ret;
   if ((ret = SaveTableToMessage(_reverse, archive)).IsError()) return ret;
   return _caseSensitive ? archive.AddBool("m_cs", true) : B_NO_ERROR;
}

status_t MapControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   // A Put that fails midway leaves some pairs behind, so the table is cleared again here; the
   // load itself still succeeds.
   if (SetTableFromMessage(_forward, archive, 0).IsError()) _forward.Clear();
   if (SetTableFromMessage(_reverse, archive, 1).IsError()) _reverse.Clear();
   bool caseSensitive = false;
   // An absent flag means false, although a newly constructed map is case-sensitive. That is why
   // SaveToArchive must write the flag when it is true.
   _caseSensitive = archive.FindBool("m_cs", 0, caseSensitive).IsOK() ? caseSensitive : false;
   return B_NO_ERROR;
}

} // namespace qorvcommon
