// The whole-subcue outputs of a mixer-parameter subcue: texts, reports, title, text commands, references, the
// per-category summary, and the unpacking of a subcue that carries a whole multitrack deck.
#include <cstdio>

#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterBoxes.h"
#include "qorvcommon/cues/MixerParameterEntryOrders.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// These values lie above 32767, so as int16 they are negative: 0x8014 becomes -32748. Without the
// cast a comparison with an int16 token would never match.
constexpr int16 TOKEN_REELBANK = static_cast<int16>(0x8014);
constexpr int16 TOKEN_DECK = static_cast<int16>(0x802B);
constexpr int16 TOKEN_MEDIA = static_cast<int16>(0x806C);

/** Appends an entry of the set with a copy of the target; left out when memory runs out. */
void AddReportEntry(MixerParameterEntryList& list, const IndexedBlockAddressSet& set,
                    const MixerParameterValueTarget& target)
{
   // The ref owns the new entry, so it is freed again when the list cannot take it.
   MixerParameterAddressesEntryRef e(newnothrow MixerParameterAddressesEntry(set, target));
   if ((e() == nullptr) || (list.AddTail(e).IsError())) CORVID_WARN_OUT_OF_MEMORY;
}
} // namespace

// Each entry ends with a newline, the last one too; an empty list gives an empty string.
String MixerParameterSubcueData::ToStringAux(const MixerParameterEntryList& list)
{
   String s;
   for (const MixerParameterAddressesEntryRef& e : list)
   {
      s += e()->ToString();
      s += "\n";
   }
   return s;
}

String MixerParameterSubcueData::ToString() const
{
   return ToStringAux(_entries);
}

void MixerParameterSubcueData::PrintToStream() const
{
   printf("MixerParameterSubcueData %s: %u entries\n", PointerText(this).Cstr(),
          static_cast<unsigned>(_entries.GetNumItems()));
   for (uint32 j = 0; j < _entries.GetNumItems(); j++)
   {
      printf(" Entry %u: ", static_cast<unsigned>(j));
      _entries[j]()->PrintToStream();
   }
}

// Builds a temporary list in the form the mode asks for, sorts it and prints it, so the subcue's
// own entries and their order stay as they are. The initial mode of -1 takes the last branch, one
// line per box.
String MixerParameterSubcueData::ToReportString() const
{
   MixerParameterEntryList report;
   if (_reportMode == MIXER_REPORT_MODE_ENTRIES)
      (void)report.CopyFrom(_entries);
   else if (_reportMode == MIXER_REPORT_MODE_ADDRESSES)
   {
      for (const MixerParameterAddressesEntryRef& e : _entries)
      {
         ControlPointAddressSetIterator it;
         // A set that cannot be iterated has no lines in this report form.
         if (e()->GetAddressSet().GetIterator(it).IsError()) continue;
         while (const ControlPointAddress* a = it.GetNextAddress())
         {
            IndexedBlockAddressSet single;
            if (single.SetFromControlPointAddress(*a, false).IsOK())
               AddReportEntry(report, single, e()->GetValueTarget());
         }
      }
   }
   else
   {
      Queue<BlockAddressSet> boxes;
      for (const MixerParameterAddressesEntryRef& e : _entries)
      {
         // The queue is shared by all entries; boxes left from the previous one would be reported
         // again with this entry's target.
         boxes.Clear();
         if (GenerateBoundedBlockAddressSets(e()->GetAddressSet(), boxes).IsError()) continue;
         for (const BlockAddressSet& box : boxes)
         {
            IndexedBlockAddressSet set;
            if (set.SetFromBlockAddressSet(box, false).IsOK()) AddReportEntry(report, set, e()->GetValueTarget());
         }
      }
   }
   report.Sort(VisualSortAddressEntryRefsFunctor());
   return ToStringAux(report);
}

String MixerParameterSubcueData::GetSuggestedTitle() const
{
   // The copy shares the entries; simplifying replaces entries in its list and never edits them.
   MixerParameterSubcueData copy(*this);
   (void)SimplifyAux(copy._entries, true);
   // Values are ignored while simplifying, so entries that differ only in value can still fold
   // into one and give a title. An empty subcue, or one that keeps two or more entries, gets an
   // empty title.
   return (copy._entries.GetNumItems() == 1) ? copy._entries.Head()()->GetSuggestedTitle() : String();
}

String MixerParameterSubcueData::ToTextCommands(uint32 variant) const
{
   String s;
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      const MixerParameterValueTarget& t = e()->GetValueTarget();
      if ((!t.IsEnabled()) || (t.GetValue().GetValueType() == VALUE_TYPE_UNSET)) continue;
      // The newline goes in before a command and only after earlier text, so two commands A and B
      // give A, newline, B with none at the end.
      if (s.HasChars()) s += "\n";
      s += e()->ToTextCommand(variant);
   }
   return s;
}

SubcueReferences MixerParameterSubcueData::GetReferences() const
{
   SubcueReferences refs;
   // Disabled entries add no references. A failing entry does not stop the loop, so the references
   // of the others are still gathered.
   for (const MixerParameterAddressesEntryRef& e : _entries)
      if (e()->GetValueTarget().IsEnabled()) (void)e()->GetReferences(refs);
   return refs;
}

// Widens one box per category until it covers the entries of that category. The summary is not
// cleared here, so calling this for several subcues with the same table accumulates them; scratch
// is only working space and its content is lost.
void MixerParameterSubcueData::GetCategoriesSummary(Hashtable<ControlPointAddress, BlockAddressSet>& summary,
                                                    Queue<BlockAddressSet>& scratch) const
{
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      const IndexedBlockAddressSet& set = _entries[i - 1]()->GetAddressSet();
      ControlPointAddress key = set.GetFirstAddress();
      // Zeroing the tokens after the category gives entries that differ only in those tokens the
      // same key, and so the same box.
      for (uint32 t = key.GetNumCategoryTokens(); t < ControlPointAddress::NUM_TOKENS; t++) key.SetToken(t, 0);

      BlockAddressSet* box = summary.Get(key);
      const bool existed = (box != nullptr);
      if (!existed)
      {
         box = summary.PutAndGet(key, BlockAddressSet());
         if (box == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            continue;
         }
      }
      scratch.Clear();
      (void)GenerateBoundedBlockAddressSets(set, scratch);
      bool received = false;
      for (const BlockAddressSet& b : scratch)
      {
         // The first box of a new key replaces the default-made set, which thus takes no part in
         // the union. For boxes b1 and b2 under a new key, b1 is assigned and b2 unified; a later
         // entry with that key unifies all of its boxes.
         if ((existed) || (received))
            box->Unify(b);
         else
            *box = b;
         received = true;
      }
      // A key added for a set that gave no boxes is taken out again, or the summary would show a
      // default box. A key that was there before stays.
      if ((!existed) && (!received)) (void)summary.Remove(key);
   }
}

bool MixerParameterSubcueData::IsEncodedReelbankDeckData() const
{
   // This test must come first, since the checks below read the head of the list.
   if (_entries.GetNumItems() != 1) return false;
   const MixerParameterAddressesEntry& e = *_entries.Head()();
   if (e.GetValueTarget().GetValue().GetValueType() != VALUE_TYPE_MESSAGE) return false;
   const ControlPointAddress first = e.GetAddressSet().GetFirstAddress();
   return (first.GetToken(0) == TOKEN_REELBANK) && (first.GetToken(1) == TOKEN_DECK) &&
          (first.GetToken(2) == TOKEN_MEDIA);
}

status_t MixerParameterSubcueData::ExtractReelbankDeckData(ReelbankDeckData& deck) const
{
   // This check also guarantees the single entry that the next line takes from the list.
   if (!IsEncodedReelbankDeckData()) return B_TYPE_MISMATCH;
   const MixerParameterAddressesEntry& e = *_entries.Head()();
   const MessageRef& carried = e.GetValueTarget().GetValue().GetValueMessage();
   if (carried() == nullptr) return B_BAD_DATA; // a message value without a message: nothing to read
   MessageRef inflated;
   const status_t iret = InflateCueArchive(carried, inflated);
   if (iret.IsError())
   {
      if (iret == B_OUT_OF_MEMORY) CORVID_WARN_OUT_OF_MEMORY;
      return iret; // the deck is left as it was
   }
   const status_t ret = deck.SetFromArchive(*inflated(), false);
   // On failure the unit and deck from the address are not applied.
   if (ret.IsError()) return ret;

   // The address that carried the deck decides its unit and deck, whatever the archive says.
   const ControlPointAddress first = e.GetAddressSet().GetFirstAddress();
   const int16 unit = first.GetToken(3), deckIndex = first.GetToken(4);
   deck.GetUnits() = IndexRangeSet(unit, unit);
   // Emptied first so that the archive's decks do not survive when the address has a negative deck
   // token. With token 4 at 0 the set becomes 0 to 0; with -1 it stays empty.
   deck.GetDecks().Clear();
   if (deckIndex >= 0) deck.GetDecks() = IndexRangeSet(deckIndex, deckIndex);
   return B_NO_ERROR;
}

} // namespace qorvcommon
