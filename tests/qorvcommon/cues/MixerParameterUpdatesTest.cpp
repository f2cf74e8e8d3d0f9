/*
 * Exercises the ways a mixer-parameter subcue is altered in place: cut down to an address set,
 * updated from captured control points, updated from another subcue, and having one entry's
 * indices remapped. The tests build entries with Add(), run one operation, and compare the
 * expanded table, where the later of two overlapping entries decides the value. A subcue made by
 * Compact() holds its rows in a packed stream instead of entries, so those tests pin down when the
 * stream has to go and when it must stay untouched. The remaining tests refuse allocations one by
 * one, and feed the parallel address and value queries back into an update.
 */
#include <string>
#include <utility>
#include <vector>

#include "FailingAllocation.h"
#include "MixerTestSupport.h"
#include "qorvcommon/sets/TableSets.h"

using namespace mixer_test;

namespace
{

/** Addresses and values that run in parallel over one table, as a capture from the live system delivers them. */
struct Capture
{
   // The two sets are constructed from the table while it is still empty, and the rows are put in
   // afterwards. The tests therefore rely on the sets reading through to the table, and the table
   // has to stay the first member.
   explicit Capture(const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& rows)
   {
      // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot
      // be used in a constructor.
      for (const auto& r : rows) EXPECT_TRUE(table.Put(r.first, r.second).IsOK());
   }
   MixerParameterValueTable table;
   TableAddressSet<ControlPointValue> addresses{table};
   TableValueSet<ControlPointAddress> values{table};
};

/** A subcue read compact from an archive of the given entries: all of them end up in the trivial-entry stream. */
MixerParameterSubcueDataRef Compact(const std::vector<std::pair<const char*, float>>& entries)
{
   // The entries are built in full form first, since packing only comes about by saving them and
   // reading the archive with the compact flag.
   MixerParameterSubcueData full;
   for (const auto& e : entries) Add(full, e.first, Target(Float(e.second)));
   MixerParameterSubcueDataRef ret = Reread(full, true);
   // These two checks guard the premise of the callers: had a row stayed an ordinary entry, a test
   // of the stream would pass without testing it.
   EXPECT_TRUE(ret()->HasTrivialEntries());
   EXPECT_TRUE(ret()->GetEntries().IsEmpty());
   return ret;
}

} // namespace

TEST(MixerParameterUpdatesTest, Intersect)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-4", Target(Float(1.0f)));
   Add(s, "Output Level 1", Target(Float(2.0f)));
   // Taken with both entries present, for comparison at the end, when none is left.
   const uint32 before = s.CalculateChecksum();

   bool changed = true;
   ASSERT_TRUE(s.Intersect(Set("Input Level 1-4"), nullptr, &changed).IsOK());
   EXPECT_TRUE(changed);
   EXPECT_EQ(SetsText(s), "Input Level 1-4");

   MixerParameterSubcueData all;
   Add(all, "Input Level 1-4", Target(Float(1.0f)));
   // The flag is still true from the call above, so a false here shows that Intersect() writes it
   // even when nothing is cut. The set 1-8 covers all of 1-4, and the entry is not widened to 1-8
   // either.
   ASSERT_TRUE(all.Intersect(Set("Input Level 1-8"), nullptr, &changed).IsOK());
   EXPECT_FALSE(changed);
   EXPECT_EQ(SetsText(all), "Input Level 1-4");

   // An empty set matches no address, so the one entry left goes too. It is not taken to mean "no
   // restriction".
   ASSERT_TRUE(s.Intersect(IndexedBlockAddressSet(), nullptr, &changed).IsOK());
   EXPECT_TRUE(changed);
   EXPECT_TRUE(s.GetEntries().IsEmpty());
   EXPECT_NE(s.CalculateChecksum(), before);
}

TEST(MixerParameterUpdatesTest, UpdateFromControlPoints)
{
   // The value row sits at this address, and its fade time sits at the same address with a prefix.
   // An update has to join the two rows again.
   const ControlPointAddress a2 = Address("Input Level 2");
   // Built by hand because the shared helpers make only float and int32 values.
   ControlPointValue negativeInt64;
   negativeInt64.SetValueInt64(-16);
   struct Case
   {
      const char* name;
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> rows;
      bool addNew;
      bool changed;
      uint32 added, updated;
      const char* address; // where to look afterwards
      float value;
      uint32 fade;
   };
   // Each case runs against inputs 1-4 at 1.0 with a fade of 1500. A value row without a fade row
   // means fade 0, so "same value, no times given" is still a change from 1500 to 0. A fade row
   // without its value row is ignored. An int32 fade is read as the unsigned bits, so -16 becomes
   // 0xFFFFFFF0, or 4294967280 ms, while a negative float or int64 becomes 0.
   const Case cases[] = {
       {"new value", {{a2, Float(5.0f)}}, false, true, 0, 1, "Input Level 2", 5.0f, 0},
       {"with its fade time",
        {{a2, Float(5.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Int32(700)}},
        false,
        true,
        0,
        1,
        "Input Level 2",
        5.0f,
        700},
       {"same value and times",
        {{a2, Float(1.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Int32(1500)}},
        false,
        false,
        0,
        0,
        "Input Level 2",
        1.0f,
        1500},
       {"same value, no times given", {{a2, Float(1.0f)}}, false, true, 0, 1, "Input Level 2", 1.0f, 0},
       {"times alone",
        {{a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Int32(9)}},
        false,
        false,
        0,
        0,
        "Input Level 2",
        1.0f,
        1500},
       {"unknown address ignored",
        {{Address("Input Level 9"), Float(3.0f)}},
        false,
        false,
        0,
        0,
        "Input Level 1",
        1.0f,
        1500},
       {"unknown address added", {{Address("Input Level 9"), Float(3.0f)}}, true, true, 1, 0, "Input Level 9", 3.0f, 0},
       {"a long fade kept whole",
        {{a2, Float(1.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Int32(2000000)}},
        false,
        true,
        0,
        1,
        "Input Level 2",
        1.0f,
        2000000},
       {"a fade listed as a negative int32 (past 2^31 ms)",
        {{a2, Float(1.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Int32(-16)}},
        false,
        true,
        0,
        1,
        "Input Level 2",
        1.0f,
        0xFFFFFFF0u},
       {"a negative fade of another kind counts 0",
        {{a2, Float(1.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), Float(-16.0f)}},
        false,
        true,
        0,
        1,
        "Input Level 2",
        1.0f,
        0},
       {"a negative int64 fade counts 0",
        {{a2, Float(1.0f)}, {a2.WithPrefix(MIXER_PREFIX_FADE_TIME), negativeInt64}},
        false,
        true,
        0,
        1,
        "Input Level 2",
        1.0f,
        0},
   };
   for (const Case& c : cases)
   {
      MixerParameterSubcueData s;
      Add(s, "Input Level 1-4", Target(Float(1.0f), 0, 1500));
      Capture capture(c.rows);
      // The first count is of addresses added, the second of addresses updated.
      uint32 counts[2] = {0, 0};
      // Starts as the opposite of what is expected, so a call that never writes the flag fails the
      // case.
      bool changed = !c.changed;
      ASSERT_TRUE(
          s.UpdateFromControlPoints(capture.addresses, capture.values, c.addNew, nullptr, &changed, counts).IsOK())
          << c.name;
      EXPECT_EQ(changed, c.changed) << c.name;
      EXPECT_EQ(counts[0], c.added) << c.name;
      EXPECT_EQ(counts[1], c.updated) << c.name;

      // The expanded table of targets is used rather than the table of plain values, because each
      // target carries its fade time along with the value.
      MixerParameterTargetTable targets;
      bool wildcards = false;
      ASSERT_TRUE(s.SaveToExpandedTable(targets, nullptr, wildcards).IsOK());
      const MixerParameterValueTarget* t = targets.Get(Address(c.address));
      ASSERT_TRUE(t != nullptr) << c.name;
      EXPECT_EQ(t->GetValue(), Float(c.value)) << c.name;
      EXPECT_EQ(t->GetFadeTime(), c.fade) << c.name;
      // Updating one address of 1-4 must leave the other three in place, so the total stays 4, or
      // becomes 5 when input 9 was added.
      EXPECT_EQ(targets.GetNumItems(), c.added ? 5u : 4u) << c.name;
   }
}

TEST(MixerParameterUpdatesTest, RebuildOfACompactSubcueDropsItsStream)
{
   // The packed rows are taken into the rebuilt entries; a stream kept beside them would put old values back over
   // the update and bring removed rows back.
   const MixerParameterSubcueDataRef updated = Compact({{"Input Level 1-4", 1.0f}});
   // Only input 2 is listed, so the other three rows can come from nowhere but the packed stream.
   Capture capture({{Address("Input Level 2"), Float(5.0f)}});
   bool changed = false;
   ASSERT_TRUE(
       updated()->UpdateFromControlPoints(capture.addresses, capture.values, false, nullptr, &changed, nullptr).IsOK());
   EXPECT_TRUE(changed);
   EXPECT_FALSE(updated()->HasTrivialEntries());
   EXPECT_FALSE(updated()->IsTrivialEntryStreamCompressed());
   EXPECT_EQ(Expanded(*updated()).at(Key("Input Level 2")), ValueText(Float(5.0f)));
   EXPECT_EQ(Expanded(*updated()).size(), 4u);

   // Cutting 1-4 down to 1-2 also forces a rebuild. If the stream survived, the expanded table
   // would hold four rows again instead of two.
   const MixerParameterSubcueDataRef kept = Compact({{"Input Level 1-4", 1.0f}});
   ASSERT_TRUE(kept()->Intersect(Set("Input Level 1-2"), nullptr, &changed).IsOK());
   EXPECT_TRUE(changed);
   EXPECT_FALSE(kept()->HasTrivialEntries());
   EXPECT_EQ(Expanded(*kept()).size(), 2u);

   // With nothing to change the stream stays as read.
   const MixerParameterSubcueDataRef same = Compact({{"Input Level 1-4", 1.0f}});
   // The set covers more than the subcue holds, so no row is cut and nothing has to be unpacked.
   ASSERT_TRUE(same()->Intersect(Set("Input Level 1-8"), nullptr, &changed).IsOK());
   EXPECT_FALSE(changed);
   EXPECT_TRUE(same()->HasTrivialEntries());

   // The stream holds rows of two categories and the update touches only the input levels. The
   // output row must be carried over as well when the stream is dropped, which gives 4 + 1 = 5
   // rows.
   const MixerParameterSubcueDataRef fromNew = Compact({{"Input Level 1-4", 1.0f}, {"Output Level 1", 2.0f}});
   MixerParameterSubcueData newData;
   Add(newData, "Input Level 3", Target(Float(7.0f)));
   ASSERT_TRUE(fromNew()->UpdateFromNewData(newData, false, false, nullptr, &changed, nullptr).IsOK());
   EXPECT_FALSE(fromNew()->HasTrivialEntries());
   const std::map<std::string, std::string> rows = Expanded(*fromNew());
   EXPECT_EQ(rows.size(), 5u);
   EXPECT_EQ(rows.at(Key("Input Level 3")), ValueText(Float(7.0f)));
   EXPECT_EQ(rows.at(Key("Input Level 4")), ValueText(Float(1.0f)));
   EXPECT_EQ(rows.at(Key("Output Level 1")), ValueText(Float(2.0f)));
}

TEST(MixerParameterUpdatesTest, UpdateFromNewData)
{
   MixerParameterSubcueData s;
   // Input 2 is covered twice, at 1.0 and later at 3.0, with an entry of another category in
   // between. Its value before the update is therefore 3.0.
   Add(s, "Input Level 1-2", Target(Float(1.0f)));
   Add(s, "Output Level 1", Target(Float(2.0f)));
   Add(s, "Input Level 2", Target(Float(3.0f)));

   MixerParameterSubcueData newData;
   Add(newData, "Input Level 2", Target(Float(4.0f)));
   Add(newData, "Input Level 5", Target(Float(6.0f)));
   // Auto-selects are taken over from the new data as well, even though no new addresses may be
   // added in the first call. The subcue starts without any, so the one found afterwards comes
   // from here.
   ASSERT_TRUE(newData.GetAutoSelects().Put(Address("Input"), Ref<IndexRangeSet>(new IndexRangeSet(0, 1))).IsOK());

   uint32 counts[2] = {0, 0};
   bool changed = false;
   // Without adding, input 5 is passed over and only input 2 changes, from 3.0 to 4.0. It counts
   // as one update although two entries cover it.
   ASSERT_TRUE(s.UpdateFromNewData(newData, false, false, nullptr, &changed, counts).IsOK());
   EXPECT_TRUE(changed);
   EXPECT_EQ(counts[0], 0u);
   EXPECT_EQ(counts[1], 1u);
   // The other category stays in place; the input entries, updated, follow it.
   ASSERT_GE(s.GetEntries().GetNumItems(), 2u);
   EXPECT_EQ(s.GetEntries()[0]()->GetAddressSet(), Set("Output Level 1"));
   const std::map<std::string, std::string> rows = Expanded(s);
   EXPECT_EQ(rows.size(), 3u);
   EXPECT_EQ(rows.at(Key("Input Level 1")), ValueText(Float(1.0f)));
   EXPECT_EQ(rows.at(Key("Input Level 2")), ValueText(Float(4.0f)));
   EXPECT_EQ(s.GetAutoSelects().GetNumItems(), 1u);

   // The same data again, now with adding allowed: input 5, skipped before, is the one address
   // added.
   ASSERT_TRUE(s.UpdateFromNewData(newData, true, false, nullptr, &changed, counts).IsOK());
   EXPECT_EQ(counts[0], 1u);
   EXPECT_EQ(Expanded(s).at(Key("Input Level 5")), ValueText(Float(6.0f)));

   // Entries of a touched category that nothing updates keep their order, so the later one still decides; with
   // nothing changed at all, nothing moves.
   MixerParameterSubcueData overlapping;
   Add(overlapping, "Input Level 1-2", Target(Float(1.0f)));
   Add(overlapping, "Input Level 2", Target(Float(3.0f)));
   Add(overlapping, "Output Level 1", Target(Float(3.0f)));
   const std::map<std::string, std::string> before = Expanded(overlapping);
   const std::string order = SetsText(overlapping);
   // Input 7 belongs to the same category as the overlapping entries but is not in the subcue, so
   // the category is looked at while no address matches.
   MixerParameterSubcueData elsewhere;
   Add(elsewhere, "Input Level 7", Target(Float(5.0f)));
   ASSERT_TRUE(overlapping.UpdateFromNewData(elsewhere, false, false, nullptr, &changed, nullptr).IsOK());
   EXPECT_FALSE(changed);
   EXPECT_EQ(Expanded(overlapping), before);
   EXPECT_EQ(SetsText(overlapping), order);

   // Updating a subcue from itself changes nothing.
   const uint32 sum = s.CalculateChecksum();
   ASSERT_TRUE(s.UpdateFromNewData(s, false, false, nullptr, &changed, nullptr).IsOK());
   EXPECT_FALSE(changed);
   EXPECT_EQ(s.CalculateChecksum(), sum);
}

TEST(MixerParameterUpdatesTest, UpdateFromNewDataThatChangesNothingKeepsTheStream)
{
   // A compact subcue whose update changes nothing stays as read: still packed, and the same archive. (Packed rows
   // bring their values into an update but no times, so the rows here have none.)
   MixerParameterSubcueData same;
   Add(same, "Input Level 2", Target(Float(1.0f)));
   MixerParameterSubcueData elsewhere;
   // The subcue has input levels but no input mutes, so this data shares no category with it.
   Add(elsewhere, "Input Mute 3", Target(Int32(1)));
   struct Case
   {
      const char* name;
      const MixerParameterSubcueData* newData; // null: the subcue itself
      bool addNew;
   };
   const Case cases[] = {
       {"the same value", &same, true},
       {"itself", nullptr, true},
       {"a category it lacks, nothing added", &elsewhere, false},
   };
   for (const Case& c : cases)
   {
      MixerParameterSubcueData full;
      Add(full, "Input Level 1-4", Target(Float(1.0f)));
      Add(full, "Output Level 1", Target(Float(2.0f)));
      const MixerParameterSubcueDataRef s = Reread(full, true);
      ASSERT_TRUE(s()->HasTrivialEntries());
      // The address of the buffer is kept, not its content. The later comparison then also fails
      // if the stream is unpacked and packed again into equal bytes.
      const ByteBuffer* stream = s()->GetTrivialEntryStream()();
      Message before;
      ASSERT_TRUE(s()->SaveToArchive(before).IsOK());

      uint32 counts[2] = {0, 0};
      bool changed = true;
      ASSERT_TRUE(
          s()->UpdateFromNewData(c.newData ? *c.newData : *s(), c.addNew, false, nullptr, &changed, counts).IsOK())
          << c.name;
      EXPECT_FALSE(changed) << c.name;
      EXPECT_EQ(counts[0] + counts[1], 0u) << c.name;
      // Empty entries show that the rows were not unpacked beside the stream, which would leave
      // each of them stored twice.
      EXPECT_TRUE(s()->GetEntries().IsEmpty()) << c.name;
      EXPECT_EQ(s()->GetTrivialEntryStream()(), stream) << c.name;
      Message after;
      ASSERT_TRUE(s()->SaveToArchive(after).IsOK());
      EXPECT_TRUE(after == before) << c.name;
      EXPECT_EQ(Expanded(*s()), Expanded(full)) << c.name;
   }
}

TEST(MixerParameterUpdatesTest, UpdateFromNewDataThatFailsLosesNothing)
{
   // Every allocation in turn is refused: the update either succeeds or leaves the subcue exactly as it was.
   MixerParameterSubcueData newData;
   // Inputs 2-3 split an existing entry and input 7 is new, so the refused allocations fall into
   // the update path as well as the adding path.
   Add(newData, "Input Level 2-3", Target(Float(4.0f), 0, 100));
   Add(newData, "Input Level 7", Target(Float(5.0f)));
   bool anyFailed = false;
   // The n-th allocation is refused on the n-th pass. The loop ends at the first n that is not
   // reached, meaning the whole update ran undisturbed; 10000 is only an upper bound.
   for (uint64_t n = 1; n < 10000; n++)
   {
      MixerParameterSubcueData s;
      Add(s, "Input Level 1-4", Target(Float(1.0f), 0, 200));
      Add(s, "Output Level 1", Target(Float(2.0f)));
      Add(s, "Input Level 6", Target(Float(3.0f)));
      const uint32 sum = s.CalculateChecksum();
      // Times are included so that a lost wait or fade time would show up, not just a lost value.
      const std::map<std::string, std::string> rows = Expanded(s, true);
      status_t ret;
      bool failed = false;
      {
         // The inner block limits the refusal to the update itself. The checks further down build
         // strings and tables and need their own allocations to work.
         cues_test::FailingAllocation failing(n);
         ret = s.UpdateFromNewData(newData, true, false, nullptr, nullptr, nullptr);
         failed = failing.HasFailed();
      }
      if (!failed)
      {
         ASSERT_TRUE(ret.IsOK());
         EXPECT_EQ(Expanded(s).at(Key("Input Level 7")), ValueText(Float(5.0f)));
         break;
      }
      anyFailed = true;
      // A refused allocation need not make the update fail. Only when it reports an error must the
      // subcue still equal its earlier state.
      if (ret.IsError())
      {
         EXPECT_EQ(s.CalculateChecksum(), sum) << n;
         EXPECT_EQ(Expanded(s, true), rows) << n;
      }
   }
   // Without a single refusal the loop would have ended on its first pass and proved nothing.
   EXPECT_TRUE(anyFailed);
}

TEST(MixerParameterUpdatesTest, QueriesRunInParallel)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-2", Target(Float(1.0f), 10, 20));
   Add(s, "Input Level 3-4", Target(Float(2.0f), 30, 40));
   // Disabled, so its two addresses are left out of the lists taken in the loop.
   Add(s, "Input Level 5-6", Target(Float(3.0f), 0, 0, 0, false));
   for (const bool includeTimes : {false, true})
   {
      const AddressSetRef addresses = s.GetAllAddresses(includeTimes, false, false, ConstAddressFilterRef(), nullptr);
      const ValueSetRef values = s.GetAllValues(includeTimes, false);
      ASSERT_TRUE((addresses() != nullptr) && (values() != nullptr));
      uint32 numValues = 0;
      ASSERT_TRUE(values()->GetNumValues(numValues).IsOK());
      // The two lists are matched by position alone, so one extra item in either would shift every
      // later pair.
      ASSERT_EQ(addresses()->GetSize(), numValues);
      // Written back into a subcue, the parallel lists give the same rows (times included).
      MixerParameterSubcueData copy;
      // Starts at 0.0 with no times, so any value or time found in the copy afterwards must have
      // come through the two lists.
      Add(copy, "Input Level 1-4", Target(Float(0.0f)));
      uint32 counts[2] = {0, 0};
      ASSERT_TRUE(copy.UpdateFromControlPoints(*addresses(), *values(), false, nullptr, nullptr, counts).IsOK());
      MixerParameterSubcueData enabledOnly;
      Add(enabledOnly, "Input Level 1-2", Target(Float(1.0f), includeTimes ? 10 : 0, includeTimes ? 20 : 0));
      Add(enabledOnly, "Input Level 3-4", Target(Float(2.0f), includeTimes ? 30 : 0, includeTimes ? 40 : 0));
      EXPECT_EQ(Expanded(copy, true), Expanded(enabledOnly, true)) << includeTimes;
   }
   // With the second and third flags set, the disabled entry is listed too: 2 + 2 + 2 = 6
   // addresses.
   EXPECT_EQ(s.GetAllAddresses(false, true, true, ConstAddressFilterRef(), nullptr)()->GetSize(), 6u);
}

TEST(MixerParameterUpdatesTest, EntryIndexRemapping)
{
   Hashtable<int16, int16> remap;
   ASSERT_TRUE(remap.Put(2, 6).IsOK()); // zero-based: input 3 -> input 7
   struct Case
   {
      const char* set;
      status_t result;
      const char* after;
   };
   // The first set holds the zero-based indices 0 to 3. Index 2 becomes 6, leaving 0, 1, 3 and 6,
   // or 1-2,4,7 as text. When no index is in the map, or the set uses another kind of index, the
   // call reports B_DATA_NOT_FOUND.
   const Case cases[] = {
       {"Input Level 1-4", B_NO_ERROR, "Input Level 1-2,4,7"},
       {"Input Level 1-2", B_DATA_NOT_FOUND, "Input Level 1-2"},
       {"Output Level 1-4", B_DATA_NOT_FOUND, "Output Level 1-4"}, // another index kind
   };
   for (const Case& c : cases)
   {
      MixerParameterAddressesEntry e(Set(c.set), Target(Float(1.0f)));
      EXPECT_EQ(e.ChangeAddressIndicesOfType(Address("Input"), remap), c.result) << c.set;
      // Checked after a failed call too: the set must then be what it was.
      EXPECT_EQ(e.GetAddressSet(), Set(c.after)) << c.set;
   }
}
