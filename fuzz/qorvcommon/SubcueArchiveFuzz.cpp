// Subcue archives from outside (the automation database), built through the subcue factory.
//   byte 0: bit 0 reads compact, bit 1 deflates the archive first (as the database may store it)
//   rest:   the archive's flat form; its what code picks the kind
// Whatever is built must write an archive that reads back, plain and deflated, to the same checksum. A mixer-
// parameter subcue of moderate size is also expanded and regrouped (to the same rows, when no address holds tokens
// past those of its control point), updated from itself (no change leaves it as it was), and goes through its texts,
// reports, simplification and an index remapping; one that carries a deck gives it up. A deflated archive or deck that
// states more than the archive limit is refused unread, one whose reading would pass its budget is refused, what the
// archive writer refuses the factory refuses too, and a compact read packs no more than its limit.
#include "DeflatedBlocks.h"
#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/cues/SubcueFactory.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Quiets the library's log while the fuzzer runs (bad records log). */
struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

/** Most addresses and boxes a subcue may have for the harness to expand and regroup it: the point is the
 *  behaviour of odd content, not how long a huge snapshot takes. */
constexpr uint64 MAX_EXPANDED_ADDRESSES = 512;
constexpr uint64 MAX_BOXES = 512;

bool IsSmall(const MixerParameterSubcueData& s)
{
   uint64 addresses = 0, boxes = 0;
   for (const MixerParameterAddressesEntryRef& e : s.GetEntries())
   {
      const IndexedBlockAddressSet& set = e()->GetAddressSet();
      addresses += set.GetSize64();
      uint64 product = 1;
      for (const IndexRangeSet& slot : set.GetSlots())
      {
         product *= (slot.GetNumRanges() > 0) ? slot.GetNumRanges() : 1;
         if (product > MAX_BOXES) return false;
      }
      boxes += product;
      if ((addresses > MAX_EXPANDED_ADDRESSES) || (boxes > MAX_BOXES)) return false;
   }
   for (MixerParameterSubcueData::TrivialEntryIterator it(s); it.HasCurrent(); it++)
      if (++addresses > MAX_EXPANDED_ADDRESSES) return false;
   return true;
}

/** Whether the address holds no token past those of its control point (any, when the control point is unknown).
 *  Regrouping gives each set the slot count of its control point, so tokens past it are dropped and rows that
 *  differ only there become one row. */
bool EndsWithinItsTokens(const ControlPointAddress& a)
{
   const uint32 n = GetNumTokensForAddress(a);
   if (n == 0) return true;
   for (uint32 i = n; i < ControlPointAddress::NUM_TOKENS; i++)
      if (a.GetToken(i) != 0) return false;
   return true;
}

/** Each address's target as a checksum (values are compared by checksum: a NaN equals nothing). The value-set flag
 *  is left out: regrouping gathers targets by what they do, and a row without a value does the same either way. */
Hashtable<ControlPointAddress, uint32> TargetRows(const MixerParameterSubcueData& s)
{
   MixerParameterTargetTable table;
   bool wildcards = false;
   Hashtable<ControlPointAddress, uint32> rows;
   if (s.SaveToExpandedTable(table, nullptr, wildcards).IsError()) return rows;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      const MixerParameterValueTarget& t = it.CurrentValue();
      (void)rows.Put(it.CurrentKey(), t.CalculateChecksum() - (t.IsValueSet() ? 7 : 0));
   }
   return rows;
}

void CheckReadsBack(const SubcueData& s)
{
   MessageRef archive = GetMessageFromPool();
   FUZZ_CHECK(archive() != nullptr);
   if (s.SaveToArchive(*archive()).IsError()) return;
   (void)corvid_fuzz::CheckRoundTrip(*archive());
   const uint32 sum = s.CalculateChecksum();

   const SubcueDataRef plain = InstantiateSubcueData(archive, false);
   FUZZ_CHECK(plain() != nullptr);
   FUZZ_CHECK(plain()->GetSubcueType() == s.GetSubcueType());
   FUZZ_CHECK(plain()->CalculateChecksum() == sum);

   // Deflated within the archive limits it reads back; what the writer refuses, the factory refuses too.
   MessageRef deflated;
   const status_t written = DeflateCueArchive(archive, 6, deflated);
   if (written.IsError())
   {
      FUZZ_CHECK((written == B_INFLATED_SIZE_OVER_LIMIT) || (written == B_MESSAGE_READ_OVER_BUDGET));
      FUZZ_CHECK(InstantiateSubcueData(DeflateMessage(archive, 6, true), false)() == nullptr);
      return;
   }
   const SubcueDataRef inflated = InstantiateSubcueData(deflated, false);
   FUZZ_CHECK(inflated() != nullptr);
   FUZZ_CHECK(inflated()->CalculateChecksum() == sum);
}

/** A carried deck is read, or refused when it is beyond the archive limits (unread when its block states more than
 *  the size limit); a refusal leaves the deck as it was. */
void CheckCarriedDeck(const MixerParameterSubcueData& s)
{
   if (!s.IsEncodedReelbankDeckData()) return;
   ReelbankDeckData deck;
   deck.SetTrim(-3.0f);
   const uint32 before = deck.CalculateChecksum();
   const MessageRef& carried = s.GetEntries().Head()()->GetValueTarget().GetValue().GetValueMessage();
   const status_t ret = s.ExtractReelbankDeckData(deck);
   const bool overLimit = (corvid_fuzz::StatedInflatedSize(carried) > MAX_INFLATED_CUE_ARCHIVE_SIZE);
   FUZZ_CHECK(overLimit == (ret == B_INFLATED_SIZE_OVER_LIMIT));
   if ((overLimit) || (ret == B_MESSAGE_READ_OVER_BUDGET)) FUZZ_CHECK(deck.CalculateChecksum() == before);
}

void ExerciseMixer(const MixerParameterSubcueData& s)
{
   (void)s.GetSize();
   (void)s.HasUnsetValueTargets();
   (void)s.ToTextCommands(0);
   (void)s.GetReferences();
   CheckCarriedDeck(s);
   if (!IsSmall(s)) return;

   // Regrouped from its rows, a subcue gives the same rows; one with rows past their control points' tokens gives
   // no more rows than it had.
   MixerParameterTargetTable table;
   bool wildcards = false;
   if (s.SaveToExpandedTable(table, nullptr, wildcards).IsOK())
   {
      MixerParameterSubcueData rebuilt;
      if (rebuilt.SetFromExpandedTable(table, true, false).IsOK())
      {
         const Hashtable<ControlPointAddress, uint32> before = TargetRows(s), after = TargetRows(rebuilt);
         bool proper = true;
         for (auto it = before.GetIterator(); (proper) && (it.HasCurrent()); it++)
            proper = EndsWithinItsTokens(it.CurrentKey());
         FUZZ_CHECK(after.GetNumItems() <= before.GetNumItems());
         if (proper) FUZZ_CHECK(before.GetNumItems() == after.GetNumItems());
         for (auto it = before.GetIterator(); (proper) && (it.HasCurrent()); it++)
         {
            const uint32* other = after.Get(it.CurrentKey());
            FUZZ_CHECK((other != nullptr) && (*other == it.CurrentValue()));
         }
      }
   }
   MixerParameterValueTable values;
   (void)s.SaveToExpandedTable(values, nullptr, true);

   for (const int32 mode : {int32(-1), int32(MIXER_REPORT_MODE_ENTRIES), int32(MIXER_REPORT_MODE_ADDRESSES)})
   {
      MixerParameterSubcueData copy(s);
      copy.SetReportMode(mode);
      (void)copy.ToReportString();
   }
   (void)s.ToString();
   (void)s.GetSuggestedTitle();
   Hashtable<ControlPointAddress, BlockAddressSet> summary;
   Queue<BlockAddressSet> scratch;
   s.GetCategoriesSummary(summary, scratch);

   // Updated from its own content, a subcue either reports a change or stays as it was, packed rows included.
   MixerParameterSubcueData updated(s);
   bool changed = true;
   if ((updated.UpdateFromNewData(updated, false, false, nullptr, &changed, nullptr).IsOK()) && (!changed))
   {
      FUZZ_CHECK(updated.GetTrivialEntryStream()() == s.GetTrivialEntryStream()());
      Message before, after;
      if (s.SaveToArchive(before).IsOK()) FUZZ_CHECK((updated.SaveToArchive(after).IsOK()) && (after == before));
   }

   // Operations that rewrite the list work on a copy of the entries (the copy constructor shares them).
   MixerParameterSubcueData edited;
   for (const MixerParameterAddressesEntryRef& e : s.GetEntries())
      (void)edited.GetEntries().AddTail(MixerParameterAddressesEntryRef(new MixerParameterAddressesEntry(*e())));
   (void)edited.Simplify();
   Hashtable<int16, int16> remap;
   (void)remap.Put(0, 1);
   ControlPointAddress input;
   (void)input.FromString("Input", true);
   (void)edited.ChangeAddressIndicesOfType(input, remap, nullptr);
   CheckReadsBack(edited);
}

/** Packing keeps every address of the enabled entries: the rows of the stream and the entries kept whole count as
 *  many addresses as the enabled entries of the archive read in full. */
void CheckPackedRows(const MixerParameterSubcueData& compact, const MessageRef& archive)
{
   const SubcueDataRef full = InstantiateSubcueData(archive, false);
   FUZZ_CHECK(full() != nullptr);
   uint64 expected = 0;
   for (const MixerParameterAddressesEntryRef& e : static_cast<const MixerParameterSubcueData*>(full())->GetEntries())
      if (e()->GetValueTarget().IsEnabled()) expected += e()->GetAddressSet().GetSize64();
   if (expected > 1000000) return;

   uint64 rows = 0;
   for (const MixerParameterAddressesEntryRef& e : compact.GetEntries()) rows += e()->GetAddressSet().GetSize64();
   for (MixerParameterSubcueData::TrivialEntryIterator it(compact); (it.HasCurrent()) && (rows <= expected); it++)
      rows++;
   FUZZ_CHECK(rows == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static QuietLog quiet;
   if (size < 1) return 0;
   const bool compact = ((data[0] & 0x01) != 0);
   const bool deflate = ((data[0] & 0x02) != 0);

   MessageRef archive = GetMessageFromPool();
   if ((archive() == nullptr) || (archive()->Unflatten(data + 1, static_cast<uint32>(size - 1)).IsError())) return 0;
   if (deflate)
   {
      archive = DeflateMessage(archive, 6, true);
      if (archive() == nullptr) return 0;
   }
   const uint32 flattened = archive()->FlattenedSize();

   const SubcueDataRef s = InstantiateSubcueData(archive, compact);
   FUZZ_CHECK(archive()->FlattenedSize() == flattened); // the caller's archive is never changed
   if (corvid_fuzz::StatedInflatedSize(archive) > MAX_INFLATED_CUE_ARCHIVE_SIZE) FUZZ_CHECK(s() == nullptr);
   if (s() == nullptr) return 0;

   uint32 meta = 0;
   s()->CalculateMetaData(meta);
   (void)s()->ToString();
   (void)s()->GetReferences();
   CheckReadsBack(*s());

   if (s()->GetSubcueType() == SUBCUE_TYPE_MIXER_PARAMETERS)
   {
      const MixerParameterSubcueData& mixer = *static_cast<const MixerParameterSubcueData*>(s());
      if (compact) CheckPackedRows(mixer, archive);
      ExerciseMixer(mixer);
   }
   return 0;
}
