/*
 * Turns one snapshot entry, a set of addresses and the target applied to them, into its archive,
 * texts, checksum and references, and reads it back from the archive. The set's first address
 * stands for the whole entry: its catalogue info gives the token count, the flags and the display
 * normalizer that the text and reference methods work with. SaveToArchive and SetFromArchive share
 * one byte layout and must change together. Texts and the reference lookup convert to display
 * order first. ChangeAddressIndicesOfType edits a copy and swaps it in only when something was
 * renumbered.
 */
#include "qorvcommon/cues/MixerParameterAddressesEntry.h"

#include <cstdio>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/sets/CoreAddressPatterns.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// In display order this token marks an ID control point; GetReferences takes the kind of item from
// the token just before it.
constexpr int16 TOKEN_ID = static_cast<int16>(0x8047);
// The wait shares its archive word with the operation, so it has 24 bits: at most 16777215 ms,
// about 4.6 hours.
constexpr uint32 WAIT_MASK = 0x00FFFFFF;

/** The set in display order as one-based text, "*" for wildcards. */
String UserFriendlySetText(const IndexedBlockAddressSet& set)
{
   return set.ToUserFriendly().ToString(true, true);
}

/** The reference-name index that the token in front of an ID token names, or -1. */
int32 GetReferenceIndexForKindToken(int16 token)
{
   // Tokens from 0x8000 up are negative as int16, so without the cast none of these cases would
   // match. The results are indices for GetCommandReferenceNameByIndex and must keep to its
   // numbering.
   switch (static_cast<uint16>(token))
   {
   case 0x8068:
      return 0; // Subcue: "subcue"
   case 0x8066:
      return 1; // Cue: "cue"
   case 0x8064:
      return 2; // CueList: "cuelist"
   case 0x800F:
      return 8; // Tessera: "tessera"
   case 0x8025:
      return 9; // Trajectory: "trajectory"
   default:
      return -1;
   }
}
} // namespace

uint32 GetNumTokensForAddress(const ControlPointAddress& address)
{
   const uint32 n = GetAddressInfo(address).GetNumTokens();
   // Callers pad slot lists up to this count, so it is held to the number of tokens an address can
   // have.
   return (n > ControlPointAddress::NUM_TOKENS) ? ControlPointAddress::NUM_TOKENS : n;
}

uint32 GetFlagsForAddress(const ControlPointAddress& address)
{
   return GetCPFlagsWord(GetAddressInfo(address).GetFlags());
}

status_t MixerParameterAddressesEntry::SaveToArchive(Message& msg) const
{
   // The set's own archive refuses sets too large to walk; its flat form walks nothing, so every stored set is
   // written back the same way.
   msg.what = _set.TypeCode();
   ByteBufferRef setBytes = GetByteBufferFromPool(_set.FlattenedSize());
   if (setBytes() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   _set.Flatten(setBytes()->GetBuffer());
   status_t ret = msg.AddFlat(ADDRESS_SET_ARCHIVE_FIELD, Ref<FlatCountable>(setBytes));
   if (ret.IsError()) return ret;

   // A target that was never given a value, time or operation is written as its reader's default (no field, or a
   // field too short to hold a target when disabled), so that it reads back with its value-set flag still clear.
   MixerParameterValueTarget reset;
   // The blank target gets the same enabled state, so the comparison below turns only on value,
   // times and operation.
   reset.SetEnabled(_target.IsEnabled());
   if ((!_target.IsValueSet()) && (_target.HasSameEffectAs(reset)))
   {
      if (_target.IsEnabled()) return B_NO_ERROR;
      // The field's presence alone says "disabled"; one byte is below the 8 that SetFromArchive
      // needs, so it reads nothing more from it.
      static const uint8 zero = 0;
      ByteBufferRef none = GetByteBufferFromPool(1, &zero);
      if (none() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      return msg.AddFlat(MIXER_ENTRY_FIELD_DISABLED_TARGET, Ref<FlatCountable>(none));
   }

   const ControlPointValue& value = _target.GetValue();
   ByteBufferRef buf = GetByteBufferFromPool(8 + value.FlattenedSize());
   if (buf() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // Layout: 4 bytes of operation and wait, 4 bytes of fade time, then the flat value. Operation 1
   // with a wait of 1000 ms gives the word 0x010003E8, stored as E8 03 00 01.
   uint8* p = buf()->GetBuffer();
   // The wait is masked so that no wait can change the operation in the top byte.
   StoreLittleEndian(p, static_cast<uint32>((static_cast<uint32>(_target.GetOperation()) << 24) |
                                            (_target.GetWaitTime() & WAIT_MASK)));
   StoreLittleEndian(p + 4, _target.GetFadeTime());
   value.Flatten(p + 8);
   return msg.AddFlat(_target.IsEnabled() ? MIXER_ENTRY_FIELD_TARGET : MIXER_ENTRY_FIELD_DISABLED_TARGET,
                      Ref<FlatCountable>(buf));
}

status_t MixerParameterAddressesEntry::SetFromArchive(const Message& msg)
{
   (void)_set.SetFromArchive(msg);
   _target.Reset();

   const void* data = nullptr;
   uint32 numBytes = 0;
   status_t found = msg.FindData(MIXER_ENTRY_FIELD_TARGET, B_RAW_TYPE, 0, &data, &numBytes);
   if (found.IsError())
   {
      // The enabled field wins when both are present. The flag is cleared before the second
      // lookup, so that even a field too short to hold a target leaves the entry disabled.
      _target.SetEnabled(false);
      found = msg.FindData(MIXER_ENTRY_FIELD_DISABLED_TARGET, B_RAW_TYPE, 0, &data, &numBytes);
      if (found.IsError())
      {
         _target.SetEnabled(true); // neither field: the reset target
         return B_NO_ERROR;
      }
   }
   if ((data == nullptr) || (numBytes < 8)) return B_NO_ERROR;

   const uint8* p = static_cast<const uint8*>(data);
   const uint32 word = LoadLittleEndian<uint32>(p);
   _target.SetOperation(static_cast<uint8>(word >> 24));
   _target.SetWaitTime(word & WAIT_MASK);
   _target.SetFadeTime(LoadLittleEndian<uint32>(p + 4));
   ControlPointValue value;
   // Operation and times have been taken over by now and stay; only the value falls back to the
   // default, so no half-read value is kept.
   if (value.Unflatten(p + 8, numBytes - 8).IsError()) value = ControlPointValue(); // a damaged value reads as none
   _target.SetValue(value);
   return B_NO_ERROR;
}

uint32 MixerParameterAddressesEntry::CalculateChecksum() const
{
   return _set.CalculateChecksum() + _target.CalculateChecksum();
}

String MixerParameterAddressesEntry::GetSuggestedTitle() const
{
   const uint32 n = GetNumTokensForAddress(_set.GetFirstAddress());
   if (_set.GetNumSlots() == n) return UserFriendlySetText(_set);

   // Fits a copy to the token count, leaving the entry alone: with 4 tokens, a set of 3 slots
   // gains a slot holding 0, and one of 5 slots loses its last.
   IndexedBlockAddressSet copy(_set);
   Queue<IndexRangeSet>& slots = copy.GetSlots();
   while (slots.GetNumItems() > n) (void)slots.RemoveTail();
   // A failed add must leave the loop, or it would never end; the title is then just shorter.
   while (slots.GetNumItems() < n)
      if (slots.AddTail(IndexRangeSet(0, 0)).IsError()) break;
   return UserFriendlySetText(copy);
}

String MixerParameterAddressesEntry::ToString() const
{
   const ControlPointAddress first = _set.GetFirstAddress();
   return SanitizeBrackets(GetSuggestedTitle()) + " -> " + _target.ToString(&first);
}

void MixerParameterAddressesEntry::PrintToStream() const
{
   const ControlPointAddress first = _set.GetFirstAddress();
   printf(" this=%s [%s] -> [%s]\n", PointerText(this).Cstr(), UserFriendlySetText(_set).Cstr(),
          _target.ToString(&first).Cstr());
}

String MixerParameterAddressesEntry::ToTextCommand(uint32 variant) const
{
   const uint8 op = _target.GetOperation();
   String s = (op == MIXER_PARAMETER_OPERATION_SET)        ? "set "
              : (op == MIXER_PARAMETER_OPERATION_ADD)      ? "increase "
              : (op == MIXER_PARAMETER_OPERATION_SUBTRACT) ? "decrease "
                                                           : "??? ";
   s += UserFriendlySetText(_set);
   s += (op == MIXER_PARAMETER_OPERATION_SET) ? " = " : " by ";

   const ControlPointAddress first = _set.GetFirstAddress();
   const ConstRef<IControlPointValueNormalizer> display = GetDisplayNormalizerForAddress(first, variant);
   // Without a display normalizer the text has no value after "=" or "by".
   if (display())
   {
      NormFlags flags;
      // The amount of an increase or decrease is a difference, not a position on the control's
      // scale, and is formatted as such.
      if ((op == MIXER_PARAMETER_OPERATION_ADD) || (op == MIXER_PARAMETER_OPERATION_SUBTRACT))
         flags.SetBit(NORM_FLAG_RELATIVE);
      s += display()->NormalizeValue(_target.GetValue(), flags).GetValueString();
   }

   // A time appears only if the control point takes it and it is not zero: 1500 ms gives "
   // waitTime=1.50s".
   const uint32 cpFlags = GetFlagsForAddress(first);
   if (((cpFlags & MIXER_TAKES_WAIT_TIME) != 0) && (_target.GetWaitTime() != 0))
      s += FormattedText(" waitTime=%.02fs", static_cast<double>(static_cast<float>(_target.GetWaitTime()) / 1000.0f));
   if (((cpFlags & MIXER_TAKES_FADE_TIME) != 0) && (_target.GetFadeTime() != 0))
      s += FormattedText(" fadeTime=%.02fs", static_cast<double>(static_cast<float>(_target.GetFadeTime()) / 1000.0f));
   return s;
}

status_t MixerParameterAddressesEntry::GetReferences(SubcueReferences& table) const
{
   // Only a set operation names an item; the value of an add or subtract is an offset to an id. A
   // value that yields no integer becomes -1 and is dropped with the negative ids.
   if (_target.GetOperation() != MIXER_PARAMETER_OPERATION_SET) return B_NO_ERROR;
   const int32 id = _target.GetValue().GetValueInt32(-1);
   if (id < 0) return B_NO_ERROR;

   const ControlPointAddress first = _set.GetFirstAddress();
   const ControlPointAddress display = first.ToUserFriendly(static_cast<int32>(GetNumTokensForAddress(first)));
   // An ID token in first place has no token before it to tell the kind, which is also why the
   // loop starts at 1.
   if (display.GetToken(0) == TOKEN_ID) return B_NO_ERROR;
   for (uint32 p = 1; p < ControlPointAddress::NUM_TOKENS; p++)
   {
      // The first ID token decides: if its kind has no reference name, later tokens are not tried.
      if (display.GetToken(p) != TOKEN_ID) continue;
      const int32 which = GetReferenceIndexForKindToken(display.GetToken(p - 1));
      if (which < 0) return B_NO_ERROR;
      // The list for the name is created on first use. Ids are appended without a check for
      // duplicates.
      Queue<int32>* ids = table.GetOrPut(String(GetCommandReferenceNameByIndex(static_cast<uint32>(which))));
      if ((ids == nullptr) || (ids->AddTail(id).IsError())) return B_OUT_OF_MEMORY;
      return B_NO_ERROR;
   }
   return B_NO_ERROR;
}

status_t MixerParameterAddressesEntry::ChangeAddressIndicesOfType(const ControlPointAddress& indexType,
                                                                  const Hashtable<int16, int16>& remap)
{
   const uint32 n = GetNumTokensForAddress(_set.GetFirstAddress());
   IndexedBlockAddressSet copy(_set);
   Queue<IndexRangeSet>& slots = copy.GetSlots();
   // A copy constructor cannot report a failed allocation, so a differing slot count is taken as
   // out of memory; the same goes for the template below.
   if (slots.GetNumItems() != _set.GetNumSlots()) return B_OUT_OF_MEMORY;
   while (slots.GetNumItems() < n)
      if (slots.AddTail(IndexRangeSet(0, 0)).IsError()) return B_OUT_OF_MEMORY;
   if (slots.IsEmpty()) return B_DATA_NOT_FOUND;

   IndexedBlockAddressSet tmpl(copy);
   if (tmpl.GetNumSlots() != copy.GetNumSlots()) return B_OUT_OF_MEMORY;
   // The lookup key is the set with its numbers wildcarded, so sets that differ only in their
   // indices find the same pattern.
   tmpl.ReplaceNumbersWithWildcards();
   const Queue<ControlPointAddress>* pattern = GetAllValidSubcuePatterns().Get(tmpl);
   if ((pattern == nullptr) || (pattern->IsEmpty())) return B_DATA_NOT_FOUND;

   bool replaced = false;
   uint32 p = 0;
   for (uint32 i = 0; (i < slots.GetNumItems()) && (p < pattern->GetNumItems()); i++)
   {
      IndexRangeSet& slot = slots[i];
      if (IndexedBlockAddressSet::IsCategorySlot(slot)) continue;
      // The pattern has one kind per index slot and none for category slots, so p must advance for
      // each index slot, even when the kind differs. With slots category, index, category, index,
      // the slot at i = 1 is checked against kind 0 and the one at i = 3 against kind 1.
      if ((*pattern)[p++] != indexType) continue;

      Queue<int16> values;
      status_t ret = slot.UnpackValues(values);
      if (ret.IsError()) return ret;
      bool any = false;
      for (uint32 j = 0; j < values.GetNumItems(); j++)
      {
         // Each value is looked up once by its old index, so a swap such as 1 to 2 and 2 to 1
         // works without one step undoing the other.
         const int16* to = remap.Get(values[j]);
         if (to == nullptr) continue;
         values[j] = *to;
         any = true;
      }
      if (!any) continue;
      IndexRangeSet renumbered;
      if ((ret = renumbered.SetFromUnpacked(values, 0, values.GetNumItems())).IsError()) return ret;
      // An index mapped to itself counts as found but leaves the slot equal, which is no change.
      if (renumbered == slot) continue;
      slot = renumbered;
      replaced = true;
   }
   if (!replaced) return B_DATA_NOT_FOUND;
   // Commits all slots at once, padding included; the returns above leave the entry's set
   // untouched.
   _set.GetSlots().SwapContents(slots);
   return B_NO_ERROR;
}

} // namespace qorvcommon
