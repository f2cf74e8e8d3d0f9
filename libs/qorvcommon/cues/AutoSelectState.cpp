/*
 * Keeps an index set per address and carries that table to and from archive messages and a
 * readable string. In an archive the addresses and the texts of their sets are parallel lists
 * matched by position, so both must be written in one order and without gaps. The recall message
 * wraps SaveToArchive(), deflated on request. Reading from either form first empties the table and
 * then skips what it cannot use. Two free functions turn tables of the same shape into address
 * sets.
 */
#include "qorvcommon/cues/AutoSelectState.h"

#include "corvid/util/StringTokenizer.h"
#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const AUTO_SELECT_FIELD_VALUES = "v";

/** The smallest first value of a slot's ranges (a slot's ranges are kept in ascending order, so this is the
 *  first range's); 0 for the wildcard. */
int16 LowestFirstValue(const IndexRangeSet& slot)
{
   // A wildcard has no ranges; 0 makes it count as an index slot, since only negative values mark
   // category slots.
   if (slot.GetRanges().IsEmpty()) return 0;
   int16 lowest = slot.GetRanges().Head().first;
   for (const IndexRange& r : slot.GetRanges())
      if (r.first < lowest) lowest = r.first;
   return lowest;
}

// All or nothing: a null value or any failure gives a null reference, never a partial set. A table
// without entries gives an empty set instead.
template <typename TableType, typename Deref>
Ref<MultiAddressSet> AddressSetFromMappings(const TableType& mappings, Deref deref)
{
   Ref<MultiAddressSet> multi(newnothrow MultiAddressSet);
   if (multi() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return multi;
   }
   for (auto it = mappings.GetIterator(); it.HasCurrent(); it++)
   {
      const IndexRangeSet* indices = deref(it.CurrentValue());
      if (indices == nullptr) return Ref<MultiAddressSet>();

      Ref<IndexedBlockAddressSet> block(newnothrow IndexedBlockAddressSet);
      if (block() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return Ref<MultiAddressSet>();
      }
      // Each block is the key's own slots, then one slot holding just the select token, then the
      // indices.
      if ((block()->SetFromControlPointAddress(it.CurrentKey(), false).IsError()) ||
          (block()->GetSlots().AddTail(IndexRangeSet(AUTO_SELECT_TOKEN_SELECT, AUTO_SELECT_TOKEN_SELECT)).IsError()) ||
          (block()->GetSlots().AddTail(*indices).IsError()) || (multi()->GetSubsets().AddTail(block).IsError()))
         return Ref<MultiAddressSet>();
   }
   return multi;
}
} // namespace

AutoSelectState& AutoSelectState::operator=(const AutoSelectState& rhs)
{
   // Copies the references, so both states then share the same index sets.
   if (&rhs != this) _autoSelects = rhs._autoSelects;
   return *this;
}

status_t AutoSelectState::SetFromArchive(const Message& archive)
{
   _autoSelects.Clear();

   Queue<ControlPointAddress> addresses;
   // An archive without readable addresses leaves the state empty and is not an error.
   if (GetControlPointAddressesFromMessage(addresses, archive).IsError()) return B_NO_ERROR;

   String text;
   for (uint32 i = 0; i < addresses.GetNumItems(); i++)
   {
      // The text at position i belongs to address i; an address without one is dropped.
      if (archive.FindString(AUTO_SELECT_FIELD_VALUES, i, text).IsError()) continue;
      Ref<IndexRangeSet> indices(newnothrow IndexRangeSet);
      if (indices() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      (void)indices()->FromString(text, true); // "" and "*" are the wildcard
      (void)_autoSelects.Put(addresses[i], indices);
   }
   return B_NO_ERROR;
}

status_t AutoSelectState::SaveToArchive(Message& archive) const
{
   // No fields are written for an empty state, which SetFromArchive() reads back as empty.
   if (_autoSelects.IsEmpty()) return B_NO_ERROR;

   AutoSelectTable sorted;
   (void)sorted.CopyFrom(_autoSelects);
   // The count shows whether the whole table was copied, as the copy's own status is dropped.
   if (sorted.GetNumItems() != _autoSelects.GetNumItems()) return B_LOGIC_ERROR;
   sorted.SortEntriesByKey();

   // The addresses come from the same sorted table as the texts below, which keeps the two lists
   // in step.
   const TableAddressSet<Ref<IndexRangeSet>> keys(sorted);
   status_t ret = AddControlPointAddressesToMessage(keys, archive);
   if (ret.IsError()) return ret;

   for (auto it = sorted.GetIterator(); it.HasCurrent(); it++)
   {
      String text;
      // A null set still adds an empty text; leaving it out would shift every later text to the
      // wrong address. It reads back as a wildcard.
      if (it.CurrentValue()())
      {
         text = it.CurrentValue()()->ToString(true, true);
         if (text == "*") text.Clear();
      }
      ret = archive.AddString(AUTO_SELECT_FIELD_VALUES, text);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

MessageRef AutoSelectState::GenerateRecallAutoSelectsMessage(bool compress) const
{
   // Nothing to recall gives a message with code 0, so a null return means failure.
   if (_autoSelects.IsEmpty()) return GetMessageFromPool(0);

   MessageRef msg = GetMessageFromPool(RECALL_AUTO_SELECTS_MESSAGE_CODE);
   if ((msg() == nullptr) || (SaveToArchive(*msg()).IsError())) return MessageRef();
   if (!compress) return msg;
   MessageRef deflated;
   const status_t ret = DeflateCueArchive(msg, 1, deflated);
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS,
              "AutoSelectState:  The recall message of %u auto-selects would not be read back once deflated; not "
              "made [%s]\n",
              _autoSelects.GetNumItems(), ret());
      return MessageRef();
   }
   return deflated;
}

String AutoSelectState::SaveAutoSelectsToString() const
{
   String text;
   for (auto it = _autoSelects.GetIterator(); it.HasCurrent(); it++)
   {
      const IndexRangeSet* indices = it.CurrentValue()();
      // Null and wildcard entries have no place in this text, so they do not survive a round trip
      // through it, unlike one through the archive.
      if ((indices == nullptr) || (indices->IsWildcard())) continue;
      if (text.HasChars()) text += "; ";
      text += it.CurrentKey().ToString(false, nullptr);
      text += " ";
      text += indices->ToString(true, true);
   }
   return text;
}

void AutoSelectState::SetAutoSelectsFromString(const String& text)
{
   _autoSelects.Clear();

   // Every ';' ends a piece; no escapes, no trimming.
   StringTokenizer tok(text.Cstr(), ";", nullptr);
   while (const char* piece = tok.GetNextToken())
   {
      IndexedBlockAddressSet slots;
      (void)slots.FromString(piece, true); // what was read before a bad slot is used
      const Queue<IndexRangeSet>& s = slots.GetSlots();

      ControlPointAddress key;
      uint32 numKeySlots = 0;
      // Leading negative slots become the key's tokens, and the first index slot ends it. First
      // values of -5, -7, 3 and 8 give a key of two tokens and the indices of slots 2 and 3.
      while ((numKeySlots < s.GetNumItems()) && (numKeySlots < ControlPointAddress::NUM_TOKENS) &&
             (LowestFirstValue(s[numKeySlots]) < 0))
      {
         key.SetToken(numKeySlots, LowestFirstValue(s[numKeySlots]));
         numKeySlots++;
      }
      // A piece without a key, or with nothing after it, is ignored. This also ensures that s is
      // not empty, so the subtraction below cannot wrap.
      if ((numKeySlots == 0) || (numKeySlots >= s.GetNumItems())) continue;

      // The index slots after the key, joined; category slots among them are ignored.
      IndexRangeSet indices = s[numKeySlots];
      // Runs down to the slot after numKeySlots, which indices already holds: with five slots and
      // a key of two, i is 4 and then 3.
      for (uint32 i = s.GetNumItems() - 1; i > numKeySlots; i--)
         if (LowestFirstValue(s[i]) >= 0) (void)indices.Unify(s[i]);

      Ref<IndexRangeSet> value(newnothrow IndexRangeSet(indices));
      if (value() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      (void)_autoSelects.Put(key, value);
   }
}

uint32 AutoSelectState::CalculateChecksum() const
{
   uint32 sum = 0;
   for (auto it = _autoSelects.GetIterator(); it.HasCurrent(); it++)
   {
      sum += it.CurrentKey().CalculateChecksum();
      if (it.CurrentValue()()) sum += it.CurrentValue()()->CalculateChecksum();
   }
   return sum;
}

Ref<MultiAddressSet> GetAddressSetFromSingleMappings(const Hashtable<ControlPointAddress, IndexRangeSet>& mappings)
{
   // The parameter must stay a reference: the address is that of the table's own entry, and a copy
   // would be gone on return.
   return AddressSetFromMappings(mappings, [](const IndexRangeSet& s) { return &s; });
}

Ref<MultiAddressSet> GetAddressSetFromSingleMappings(const Hashtable<ControlPointAddress, Ref<IndexRangeSet>>& mappings)
{
   return AddressSetFromMappings(mappings, [](const Ref<IndexRangeSet>& s) -> const IndexRangeSet* { return s(); });
}

} // namespace qorvcommon
