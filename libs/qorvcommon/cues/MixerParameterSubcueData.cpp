/*
 * Holds a cue's snapshot entries and moves them between archive messages and memory. A compact
 * read tries to pack each entry into a byte stream and lists those that are not packed; a full
 * read packs nothing. After the last entry the stream is deflated if that makes it smaller, and a
 * flag kept beside it tells which form is held. Entry checksums, sizes and saving cover the list
 * alone, so packed rows take part in them only once they are turned back into entries.
 */
#include "qorvcommon/cues/MixerParameterSubcueData.h"

#include <algorithm>

#include "corvid/zlib/ZLibUtilityFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterEntryOrders.h"
#include "qorvcommon/cues/MixerParameterPacking.h"

using namespace corvid;

namespace qorvcommon
{

// Both subcues then point at the same entry objects, so editing an entry through one shows in the
// other; replace the entry in the list instead.
MixerParameterSubcueData::MixerParameterSubcueData(const MixerParameterSubcueData& rhs)
    : SubcueData(rhs), AutoSelectState(rhs), _entries(rhs._entries), _longestTime(rhs._longestTime),
      _trivialEntries(rhs._trivialEntries), _trivialEntriesCompressed(rhs._trivialEntriesCompressed),
      _reportMode(rhs._reportMode)
{
}

MixerParameterSubcueData& MixerParameterSubcueData::operator=(const MixerParameterSubcueData& rhs)
{
   if (this == &rhs) return *this;
   AutoSelectState::operator=(rhs);
   _entries = rhs._entries;
   _longestTime = rhs._longestTime;
   _trivialEntries = rhs._trivialEntries;
   _trivialEntriesCompressed = rhs._trivialEntriesCompressed;
   _reportMode = rhs._reportMode;
   return *this;
}

uint32 MixerParameterSubcueData::CalculateChecksum() const
{
   uint32 sum = AutoSelectState::CalculateChecksum();
   for (const MixerParameterAddressesEntryRef& e : _entries) sum += e()->CalculateChecksum();
   return sum;
}

uint32 MixerParameterSubcueData::GetSize() const
{
   uint32 sum = 0;
   for (const MixerParameterAddressesEntryRef& e : _entries) sum += e()->GetAddressSet().GetSize();
   return sum;
}

bool MixerParameterSubcueData::HasUnsetValueTargets() const
{
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
      if (_entries[i - 1]()->GetValueTarget().IsUnset()) return true;
   return false;
}

status_t MixerParameterSubcueData::SaveToArchive(Message& msg) const
{
   status_t ret = SubcueData::SaveToArchive(msg);
   if (ret.IsError()) return ret;

   // Sorting a copy leaves this subcue's own order alone. The status of CopyFrom is dropped
   // because the count check catches a short copy, which would otherwise archive only some of the
   // entries.
   MixerParameterEntryList sorted;
   (void)sorted.CopyFrom(_entries);
   if (sorted.GetNumItems() != _entries.GetNumItems()) return B_LOGIC_ERROR;
   sorted.Sort(SortEntriesCompareFunctor());
   for (const MixerParameterAddressesEntryRef& e : sorted)
   {
      MessageRef sub = GetArchiveMessageFromPool(*e());
      if (sub() == nullptr) return B_OUT_OF_MEMORY;
      if ((ret = msg.AddMessage(MIXER_SUBCUE_FIELD_ENTRY, sub)).IsError()) return ret;
   }
   return AutoSelectState::SaveToArchive(msg);
}

status_t MixerParameterSubcueData::SetFromArchive(const Message& msg, bool compact)
{
   const status_t ret = SubcueData::SetFromArchive(msg, compact);
   if (ret.IsError()) return ret;

   // Cleared only after the base class has accepted the message, so a failure above leaves the old
   // entries, longest time and stream in place.
   _longestTime = 0;
   _entries.Clear();
   ReleaseTrivialEntries();

   PackingScratch scratch;
   if (compact) scratch.budget = GetPackedTrivialEntryBudget(msg.FlattenedSize());
   MixerParameterAddressesEntryRef entry;
   MessageRef sub;
   for (uint32 i = 0; msg.FindMessage(MIXER_SUBCUE_FIELD_ENTRY, i, sub).IsOK(); i++)
   {
      if (entry() == nullptr)
      {
         entry.SetRef(newnothrow MixerParameterAddressesEntry);
         if (entry() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            continue;
         }
      }
      // A reused entry must not keep the set of the one absorbed before it when this archive holds none.
      entry()->GetAddressSet().GetSlots().Clear();
      (void)entry()->SetFromArchive(*sub());

      const MixerParameterValueTarget& target = entry()->GetValueTarget();
      if (target.IsEnabled())
      {
         const uint32 flags = GetFlagsForAddress(entry()->GetAddressSet().GetFirstAddress());
         // A fade keeps its whole 32-bit word, so the sum is taken wide and held at the largest time.
         const uint64 t = static_cast<uint64>(((flags & MIXER_TAKES_WAIT_TIME) != 0) ? target.GetWaitTime() : 0) +
                          (((flags & MIXER_TAKES_FADE_TIME) != 0) ? target.GetFadeTime() : 0);
         // With a wait of 200 and a fade of 4294967295 the wide sum is 4294967495, held here at
         // 4294967295; in 32 bits it would wrap to 199.
         _longestTime = static_cast<uint32>(std::min<uint64>(std::max<uint64>(t, _longestTime), UINT32_MAX));
      }

      if ((compact) && (AddTrivialEntry(*entry(), scratch).IsOK())) continue; // absorbed: reuse the object

      // Unpacked wildcard entries go to the front in compact form, which reverses their order: A,
      // W1, B, W2 with wildcards W1 and W2 ends as W2, W1, A, B. A full read keeps the archive's
      // order.
      const bool atHead = (compact) && (entry()->GetAddressSet().HasWildcards());
      if ((atHead ? _entries.AddHead(entry) : _entries.AddTail(entry)).IsError()) CORVID_WARN_OUT_OF_MEMORY;
      // The list now shares this object; without the reset the next pass would read its
      // sub-message over an entry already listed.
      entry.Reset();
   }

   if ((scratch.stream()) && (scratch.stream()->GetNumBytes() > 0))
   {
      const ByteBuffer& raw = *scratch.stream();
      // Level 6: level 9's long match chains make the repetitive addresses of a large stream cost twenty times as
      // much time for no smaller result.
      ByteBufferRef deflated = DeflateByteBuffer(raw.GetBuffer(), raw.GetNumBytes(), 6);
      // A failed deflate or a result of equal size keeps the raw bytes.
      if ((deflated()) && (deflated()->GetNumBytes() < raw.GetNumBytes()))
      {
         _trivialEntries = deflated;
         _trivialEntriesCompressed = true;
      }
      else
      {
         _trivialEntries = scratch.stream;
         _trivialEntriesCompressed = false;
      }
   }

   return AutoSelectState::SetFromArchive(msg);
}

void MixerParameterSubcueData::ReleaseTrivialEntries()
{
   _trivialEntries.Reset();
   _trivialEntriesCompressed = false;
}

// Puts the packed rows into a table keyed by address and lets a temporary subcue group them, then
// swaps its list into out. Since out is emptied first, it is also empty after an error.
status_t MixerParameterSubcueData::GetTrivialEntriesAsFullEntries(MixerParameterEntryList& out) const
{
   out.Clear();
   if (_trivialEntries() == nullptr) return B_NO_ERROR;
   MixerParameterTargetTable table;
   for (TrivialEntryIterator it(*this); it.HasCurrent(); it++)
      if (table.Put(it.GetAddress(), it.GetValueTarget()).IsError()) return B_OUT_OF_MEMORY;
   MixerParameterSubcueData folded;
   const status_t ret = folded.SetFromExpandedTable(table, false, false);
   if (ret.IsError()) return ret;
   out.SwapContents(folded._entries);
   return B_NO_ERROR;
}

} // namespace qorvcommon
