#include <vector>

#include "MixerTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"

using namespace mixer_test;

namespace
{

std::vector<uint8> RawField(const Message& msg, const char* name)
{
   const void* data = nullptr;
   uint32 n = 0;
   if (msg.FindData(name, B_RAW_TYPE, 0, &data, &n).IsError()) return {};
   return std::vector<uint8>(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + n);
}

/** The entry's archive with its target field replaced by the given bytes under the given name. */
Message EntryArchiveWithTarget(const char* setText, const char* name, const std::vector<uint8>& bytes)
{
   Message msg;
   MixerParameterAddressesEntry e(Set(setText), MixerParameterValueTarget());
   EXPECT_TRUE(e.SaveToArchive(msg).IsOK());
   (void)msg.RemoveName(MIXER_ENTRY_FIELD_TARGET);
   ByteBufferRef buf = GetByteBufferFromPool(static_cast<uint32>(bytes.size()), bytes.data());
   EXPECT_TRUE(msg.AddFlat(name, Ref<FlatCountable>(buf)).IsOK());
   return msg;
}

Message ArchiveOf(const std::vector<MixerParameterAddressesEntryRef>& entries)
{
   Message msg(SUBCUE_TYPE_MIXER_PARAMETERS);
   for (const MixerParameterAddressesEntryRef& e : entries)
      EXPECT_TRUE(msg.AddMessage(MIXER_SUBCUE_FIELD_ENTRY, GetArchiveMessageFromPool(*e())).IsOK());
   return msg;
}

/** "Input Level" with one index slot of n two-index ranges (1-2, 4-5, ...): n range blocks. */
std::string RangesText(uint32 n)
{
   std::string s = "Input Level ";
   for (uint32 i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(3 * i + 1) + "-" + std::to_string(3 * i + 2);
   return s;
}

} // namespace

TEST(MixerParameterArchiveTest, WaitFadeTimeText)
{
   struct Case
   {
      const char* text;
      bool allowNegative;
      int32 millis;
   };
   const Case cases[] = {
       {"1.5", false, 1500},     {"2000", false, 999990},   {"-2", false, 0},
       {"-2", true, -2000},      {" +2.5e1", false, 25000}, {".25s", false, 250},
       {"0.0015", false, 1},     {"abc", false, 0},         {"", true, 0},
       {"1e400", false, 999990}, {"1e-400", false, 0},      {"inf", false, 0},
       {"0x10", false, 0},       {"--2", true, 0},          {"-0.5", true, -500},
   };
   for (const Case& c : cases)
      EXPECT_EQ(MixerParameterValueTarget::ParseWaitFadeTimeFromString(c.text, c.allowNegative), c.millis)
          << c.text << " " << c.allowNegative;
}

TEST(MixerParameterArchiveTest, TargetTexts)
{
   const ControlPointAddress level = Address("Input Level 1");
   const ControlPointAddress mute = Address("Input Mute 1");
   const MixerParameterValueTarget add = Target(Float(-6.0f), 1500, 0, MIXER_PARAMETER_OPERATION_ADD);
   const ConstRef<IControlPointValueNormalizer> display =
       GetValueParseNormalizer(GetAddressInfo(level).GetValueCategory(), 7);
   ASSERT_TRUE(display() != nullptr);
   const String shown = display()->NormalizeValue(Float(-6.0f), NormFlags()).GetValueString();
   EXPECT_EQ(add.ToString(&level), shown + " (wt=1.50s ft=0.00s) [ADD]");
   EXPECT_EQ(add.ToString(nullptr), Float(-6.0f).ToString(true) + " (wt=1.50s ft=0.00s) [ADD]");

   // Mute takes no times: only what applies is shown.
   EXPECT_STREQ(MixerParameterValueTarget().ToString(&mute).Cstr(), "");
   MixerParameterValueTarget disabled;
   disabled.SetEnabled(false);
   EXPECT_STREQ(disabled.ToString(&mute).Cstr(), " ((DISABLED))"); // the clauses go into one pair of parentheses
   EXPECT_EQ(Target(Int32(1), 0, 0, MIXER_PARAMETER_OPERATION_SUBTRACT).ToString(nullptr).EndsWith("[SUB]"), true);

   EXPECT_EQ(Target(Float(1.0f), 10, 20, 2).CalculateChecksum(),
             10u + 20u + Float(1.0f).CalculateChecksum() + 7 + 19 + 2);
   EXPECT_EQ(MixerParameterValueTarget().CalculateChecksum(), ControlPointValue().CalculateChecksum() + 19);
}

TEST(MixerParameterArchiveTest, EntryTargetFields)
{
   MixerParameterAddressesEntry e(Set("Input Level 1-4"), Target(Float(0.5f), 1000, 250, 2));
   Message msg;
   ASSERT_TRUE(e.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.what, INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
   const std::vector<uint8> t = RawField(msg, MIXER_ENTRY_FIELD_TARGET);
   ASSERT_GE(t.size(), 8u);
   EXPECT_EQ(std::vector<uint8>(t.begin(), t.begin() + 8), (std::vector<uint8>{0xE8, 0x03, 0x00, 0x02, 0xFA, 0, 0, 0}));

   MixerParameterAddressesEntry back;
   ASSERT_TRUE(back.SetFromArchive(msg).IsOK());
   EXPECT_EQ(back.CalculateChecksum(), e.CalculateChecksum());

   e.GetValueTarget().SetEnabled(false);
   Message off;
   ASSERT_TRUE(e.SaveToArchive(off).IsOK());
   EXPECT_TRUE(RawField(off, MIXER_ENTRY_FIELD_TARGET).empty());
   ASSERT_TRUE(back.SetFromArchive(off).IsOK());
   EXPECT_FALSE(back.GetValueTarget().IsEnabled());
   EXPECT_EQ(back.CalculateChecksum(), e.CalculateChecksum());

   // Neither field: enabled, no value; a short field: the reset target, disabled by its name.
   Message none = EntryArchiveWithTarget("Input Level 1", "other", {});
   ASSERT_TRUE(back.SetFromArchive(none).IsOK());
   EXPECT_TRUE(back.GetValueTarget().IsEnabled());
   EXPECT_FALSE(back.GetValueTarget().IsValueSet());
   Message shortField = EntryArchiveWithTarget("Input Level 1", MIXER_ENTRY_FIELD_DISABLED_TARGET, {1, 2, 3});
   ASSERT_TRUE(back.SetFromArchive(shortField).IsOK());
   EXPECT_FALSE(back.GetValueTarget().IsEnabled());
   EXPECT_FALSE(back.GetValueTarget().IsValueSet());
   EXPECT_EQ(back.GetAddressSet(), Set("Input Level 1"));
}

TEST(MixerParameterArchiveTest, WaitTimesNeverReachTheOperation)
{
   // Waits are kept within 999.99 s, so the 24 bits of the wait never spill into the operation byte.
   MixerParameterAddressesEntry e(Set("Input Level 1"), Target(Float(0.5f), 0, 0, MIXER_PARAMETER_OPERATION_ADD));
   e.GetValueTarget().SetWaitTime(0x2000000);
   EXPECT_EQ(e.GetValueTarget().GetWaitTime(), MAX_WAIT_FADE_MILLIS);
   Message msg;
   ASSERT_TRUE(e.SaveToArchive(msg).IsOK());
   MixerParameterAddressesEntry back;
   ASSERT_TRUE(back.SetFromArchive(msg).IsOK());
   EXPECT_EQ(back.GetValueTarget().GetOperation(), MIXER_PARAMETER_OPERATION_ADD);
   EXPECT_EQ(back.GetValueTarget().GetWaitTime(), MAX_WAIT_FADE_MILLIS);

   // A stored word with a wait beyond the range reads back clamped, its operation intact.
   Message stored =
       EntryArchiveWithTarget("Input Level 1", MIXER_ENTRY_FIELD_TARGET, {0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0});
   ASSERT_TRUE(back.SetFromArchive(stored).IsOK());
   EXPECT_EQ(back.GetValueTarget().GetOperation(), 1);
   EXPECT_EQ(back.GetValueTarget().GetWaitTime(), MAX_WAIT_FADE_MILLIS);
}

TEST(MixerParameterArchiveTest, LongFadeTimesAreKeptWhole)
{
   // A peer's fade of 2 000 s has a word of its own: it reads, checksums, packs and writes back as it came. A wait
   // beyond 999.99 s in the same archive is still clamped.
   const ControlPointAddress level = Address("Input Level 1");
   ASSERT_EQ(GetFlagsForAddress(level) & (MIXER_TAKES_WAIT_TIME | MIXER_TAKES_FADE_TIME),
             MIXER_TAKES_WAIT_TIME | MIXER_TAKES_FADE_TIME);
   const ControlPointValue value = Float(-6.0f);
   std::vector<uint8> valueBytes(value.FlattenedSize());
   value.Flatten(valueBytes.data());
   const auto peerArchive = [&](std::vector<uint8> word, uint32 fadeMillis = 2000000) -> Message
   {
      for (uint32 i = 0; i < 4; i++) word.push_back(static_cast<uint8>(fadeMillis >> (8 * i)));
      word.insert(word.end(), valueBytes.begin(), valueBytes.end());
      Message msg(SUBCUE_TYPE_MIXER_PARAMETERS);
      EXPECT_TRUE(msg.AddMessage(MIXER_SUBCUE_FIELD_ENTRY, GetMessageFromPool(EntryArchiveWithTarget(
                                                               "Input Level 1", MIXER_ENTRY_FIELD_TARGET, word)))
                      .IsOK());
      return msg;
   };
   const uint32 valueSum = value.CalculateChecksum() + 7 + 19;

   // Wait 1500 ms, operation add: read and written back byte for byte.
   const Message archive = peerArchive({0xDC, 0x05, 0x00, 0x01});
   MixerParameterSubcueData s;
   ASSERT_TRUE(s.SetFromArchive(archive, false).IsOK());
   ASSERT_EQ(s.GetEntries().GetNumItems(), 1u);
   const MixerParameterAddressesEntry& e = *s.GetEntries()[0]();
   EXPECT_EQ(e.GetValueTarget().GetFadeTime(), 2000000u);
   EXPECT_EQ(e.GetValueTarget().CalculateChecksum(), 1500u + 2000000u + valueSum + 1);
   EXPECT_EQ(s.GetLongestTime(), 2001500u);
   Message written;
   ASSERT_TRUE(s.SaveToArchive(written).IsOK());
   EXPECT_TRUE(written == archive);
   EXPECT_NE(e.GetValueTarget().ToString(&level).IndexOf("ft=2000.00s"), -1)
       << e.GetValueTarget().ToString(&level).Cstr();
   EXPECT_NE(e.ToTextCommand(0).IndexOf("fadeTime=2000.00s"), -1) << e.ToTextCommand(0).Cstr();

   // Read compact, the packed record keeps it too.
   MixerParameterSubcueData compact;
   ASSERT_TRUE(compact.SetFromArchive(archive, true).IsOK());
   ASSERT_TRUE(compact.HasTrivialEntries());
   MixerParameterTargetTable rows;
   bool wildcards = false;
   ASSERT_TRUE(compact.SaveToExpandedTable(rows, nullptr, wildcards).IsOK());
   ASSERT_TRUE(rows.Get(level) != nullptr);
   EXPECT_EQ(rows.Get(level)->GetFadeTime(), 2000000u);

   // The largest 24-bit wait with operation subtract: the wait is clamped, the fade and the operation are not.
   MixerParameterSubcueData clamped;
   ASSERT_TRUE(clamped.SetFromArchive(peerArchive({0xFF, 0xFF, 0xFF, 0x02}), false).IsOK());
   const MixerParameterValueTarget& t = clamped.GetEntries()[0]()->GetValueTarget();
   EXPECT_EQ(t.GetWaitTime(), MAX_WAIT_FADE_MILLIS);
   EXPECT_EQ(t.GetFadeTime(), 2000000u);
   EXPECT_EQ(t.GetOperation(), MIXER_PARAMETER_OPERATION_SUBTRACT);
   Message rewritten;
   ASSERT_TRUE(clamped.SaveToArchive(rewritten).IsOK());
   EXPECT_TRUE(rewritten == peerArchive({0x36, 0x42, 0x0F, 0x02})); // 999 990 ms

   // A fade near 2^32 beside a wait: the longest time is held at the largest rather than wrapping round.
   MixerParameterSubcueData longest;
   ASSERT_TRUE(longest.SetFromArchive(peerArchive({0xDC, 0x05, 0x00, 0x01}, 0xFFFFFFF0u), false).IsOK());
   EXPECT_EQ(longest.GetEntries()[0]()->GetValueTarget().GetFadeTime(), 0xFFFFFFF0u);
   EXPECT_EQ(longest.GetLongestTime(), UINT32_MAX);

   // The setters keep a fade as given.
   MixerParameterValueTarget set;
   set.SetFadeTime(0xFFFFFFFFu);
   EXPECT_EQ(set.GetFadeTime(), 0xFFFFFFFFu);
}

TEST(MixerParameterArchiveTest, CompactRecordBytes)
{
   MixerParameterSubcueData full;
   Add(full, "Input Level 4", Target(Float(-6.0f), 0, 2000));
   const MixerParameterSubcueDataRef compact = Reread(full, true);
   ASSERT_TRUE(compact()->HasTrivialEntries());
   EXPECT_FALSE(compact()->IsTrivialEntryStreamCompressed()); // 18 bytes do not deflate smaller
   const ByteBuffer& stream = *compact()->GetTrivialEntryStream()();
   const std::vector<uint8> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetNumBytes());
   EXPECT_EQ(bytes, (std::vector<uint8>{0x52, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xD0, 0x07, 0x00, 0x00, 0x0A,
                                        0x80, 0x18, 0x80, 0x03, 0x00}));
   EXPECT_TRUE(compact()->GetEntries().IsEmpty());
   EXPECT_EQ(compact()->GetSize(), 0u);
   uint32 meta = 0;
   compact()->CalculateMetaData(meta);
   EXPECT_EQ(meta, 2000u);
   Message back;
   ASSERT_TRUE(compact()->SaveToArchive(back).IsOK());
   EXPECT_EQ(back.GetNumValuesInName(MIXER_SUBCUE_FIELD_ENTRY), 0u);
   EXPECT_EQ(Expanded(*compact()), Expanded(full));
}

TEST(MixerParameterArchiveTest, WhatStaysAFullEntry)
{
   ControlPointValue text, big;
   text.SetValueString("x");
   big.SetValueInt64(5);
   struct Case
   {
      std::string set;
      ControlPointValue value;
      bool enabled;
      uint8 op;
      int kept; // 1: a full entry; 0: packed; -1: dropped
   };
   const Case cases[] = {
       {"Input Level 1-4", Float(1.0f), false, 0, -1}, // disabled entries disappear
       {"Input Level *", Float(1.0f), true, 0, 1},     // wildcards are resolved later
       {"Input Level 1-4", text, true, 0, 0},
       {"Input Level 1-4", big, true, 0, 1},         // kinds from 6 on are not packed
       {"Input Level 1-4", Float(1.0f), true, 5, 1}, // no room for that operation in a record
       {RangesText(63), Float(1.0f), true, 0, 0},
       {RangesText(64), Float(1.0f), true, 0, 1},
       {"Input Level 1-256 1-256 1-256 1-256", Float(1.0f), true, 0, 1}, // 2^32 addresses: kept, not dropped
   };
   for (const Case& c : cases)
   {
      MixerParameterSubcueData full;
      Add(full, c.set.c_str(), Target(c.value, 0, 0, c.op, c.enabled));
      const MixerParameterSubcueDataRef compact = Reread(full, true);
      EXPECT_EQ(compact()->GetEntries().GetNumItems(), (c.kept == 1) ? 1u : 0u) << c.set;
      EXPECT_EQ(compact()->HasTrivialEntries(), c.kept == 0) << c.set;
      if (c.kept == 1)
      {
         // Written back exactly as read.
         const MixerParameterSubcueDataRef again = Reread(*compact(), true);
         EXPECT_EQ(again()->CalculateChecksum(), full.CalculateChecksum()) << c.set;
      }
   }
}

TEST(MixerParameterArchiveTest, CompactReadingPacksABoundedStream)
{
   // Each entry archives in under 200 bytes but packs into one record of 2^8 single addresses of 8 tokens (4 + 4 +
   // 256 x 16 bytes). The stream takes records while it stays within a few times the archive's size; the entries
   // after that stay full entries.
   const char* scattered = "1,3 1,3 1,3 1,3 1,3 1,3 1,3 1,3";
   constexpr uint32 numEntries = 200, recordBytes = 4 + 4 + 256 * 16;
   std::vector<MixerParameterAddressesEntryRef> entries;
   for (uint32 i = 0; i < numEntries; i++) entries.push_back(Entry(scattered, Target(Float(static_cast<float>(i)))));
   ASSERT_EQ(entries[0]()->GetAddressSet().GetSize64(), 256u);
   const Message archive = ArchiveOf(entries);
   const uint32 budget = GetPackedTrivialEntryBudget(archive.FlattenedSize());
   ASSERT_EQ(budget, PACKED_TRIVIAL_ENTRY_BYTES_PER_ARCHIVE_BYTE * archive.FlattenedSize());
   ASSERT_LT(budget, numEntries * recordBytes / 4);

   MixerParameterSubcueData compact;
   ASSERT_TRUE(compact.SetFromArchive(archive, true).IsOK());
   EXPECT_TRUE(compact.HasTrivialEntries());
   EXPECT_EQ(compact.GetEntries().GetNumItems(), numEntries - budget / recordBytes);
}

TEST(MixerParameterArchiveTest, CompactReadingKeepsEveryValue)
{
   ControlPointValue text, yes, no, point, none;
   text.SetValueString("hello");
   yes.SetValueBool(true);
   no.SetValueBool(false);
   point.SetValuePoint(Point(1.5f, -2.0f));
   MixerParameterSubcueData full;
   Add(full, "Input Level 1-8", Target(Float(-3.0f), 500, 1500));
   Add(full, "Input Level 2", Target(Int32(7)));
   Add(full, "Input Name 1-3", Target(text));
   Add(full, "Input Mute 1,3,5", Target(yes));
   Add(full, "Output Mute 2-3", Target(no));
   Add(full, "Input Level 9", Target(point, 0, 0, MIXER_PARAMETER_OPERATION_SUBTRACT));
   Add(full, "Input Level 10", Target(none));
   Add(full, "Input Level *", Target(Float(2.0f)));
   Add(full, "Output Level *", Target(Float(3.0f)));
   for (int i = 0; i < 40; i++) Add(full, ("Output Level " + std::to_string(i + 1)).c_str(), Target(Float(i)));

   const MixerParameterSubcueDataRef compact = Reread(full, true);
   EXPECT_TRUE(compact()->IsTrivialEntryStreamCompressed());
   EXPECT_EQ(SetsText(*compact()), "Output Level * | Input Level *"); // at the head, in reverse of archive order
   EXPECT_EQ(Expanded(*compact()), Expanded(full));

   MixerParameterTargetTable packed;
   bool expanded = false;
   ASSERT_TRUE(compact()->SaveToExpandedTable(packed, nullptr, expanded).IsOK());
   const MixerParameterValueTarget* sub = packed.Get(Address("Input Level 9"));
   ASSERT_TRUE(sub != nullptr);
   EXPECT_EQ(sub->GetOperation(), MIXER_PARAMETER_OPERATION_SUBTRACT);
   const MixerParameterValueTarget* timed = packed.Get(Address("Input Level 5"));
   ASSERT_TRUE(timed != nullptr);
   EXPECT_EQ(timed->GetWaitTime(), 500u);
   EXPECT_EQ(timed->GetFadeTime(), 1500u);
}

TEST(MixerParameterArchiveTest, AReusedEntryDoesNotKeepTheSetBeforeIt)
{
   // The second archive holds a target but no set of its own: it must not take the first entry's set.
   Message msg = ArchiveOf({Entry("Input Level 1-2", Target(Float(1.0f)))});
   Message second = EntryArchiveWithTarget("Input Level 5", MIXER_ENTRY_FIELD_TARGET, {0, 0, 0, 0, 0, 0, 0, 0, 0});
   second.what = 0;
   ASSERT_TRUE(msg.AddMessage(MIXER_SUBCUE_FIELD_ENTRY, GetMessageFromPool(second)).IsOK());

   MixerParameterSubcueData compact;
   ASSERT_TRUE(compact.SetFromArchive(msg, true).IsOK());
   EXPECT_EQ(Expanded(compact),
             (std::map<std::string, std::string>{{Key("Input Level 1"), Float(1.0f).ToString().Cstr()},
                                                 {Key("Input Level 2"), Float(1.0f).ToString().Cstr()}}));
}

TEST(MixerParameterArchiveTest, ArchiveRoundTripAndOrder)
{
   MixerParameterSubcueData s;
   Add(s, "Output Level 1", Target(Float(1.0f)));
   Add(s, "Input Level 1", Target(Float(1.0f)));
   Add(s, "Input Level 2", Target(Float(2.0f), 0, 0, 0, false));
   ASSERT_TRUE(s.GetAutoSelects().Put(Address("Input"), Ref<IndexRangeSet>(new IndexRangeSet(0, 3))).IsOK());

   Message msg;
   ASSERT_TRUE(s.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.what, SUBCUE_TYPE_MIXER_PARAMETERS);
   MixerParameterSubcueData back;
   ASSERT_TRUE(back.SetFromArchive(msg, false).IsOK());
   EXPECT_EQ(back.CalculateChecksum(), s.CalculateChecksum());
   // By set where the targets allow it.
   EXPECT_EQ(SetsText(back), "Input Level 1 | Input Level 2 | Output Level 1");
   EXPECT_EQ(back.GetAutoSelects().GetNumItems(), 1u);

   Message other(SUBCUE_TYPE_COMMANDS);
   EXPECT_EQ(back.SetFromArchive(other, false), B_TYPE_MISMATCH);
   EXPECT_EQ(back.GetEntries().GetNumItems(), 3u);
}

TEST(MixerParameterArchiveTest, TargetsWithoutValueReadBackUnchanged)
{
   // Read from an archive without a target (or with one too short), an entry writes an archive that reads back to
   // the same target and checksum: the value-set flag must not appear on the way.
   struct Case
   {
      const char* name;
      Message archive;
      bool enabled;
   };
   const Case cases[] = {
       {"no field", EntryArchiveWithTarget("Input Level 1-2", "other", {}), true},
       {"short disabled field", EntryArchiveWithTarget("Input Level 1-2", MIXER_ENTRY_FIELD_DISABLED_TARGET, {7}),
        false},
       {"short enabled field", EntryArchiveWithTarget("Input Level 1-2", MIXER_ENTRY_FIELD_TARGET, {7}), true},
   };
   for (const Case& c : cases)
   {
      MixerParameterAddressesEntry first;
      ASSERT_TRUE(first.SetFromArchive(c.archive).IsOK());
      EXPECT_FALSE(first.GetValueTarget().IsValueSet()) << c.name;
      EXPECT_EQ(first.GetValueTarget().IsEnabled(), c.enabled) << c.name;
      Message saved;
      ASSERT_TRUE(first.SaveToArchive(saved).IsOK());
      MixerParameterAddressesEntry second;
      ASSERT_TRUE(second.SetFromArchive(saved).IsOK());
      EXPECT_FALSE(second.GetValueTarget().IsValueSet()) << c.name;
      EXPECT_EQ(second.GetValueTarget().IsEnabled(), c.enabled) << c.name;
      EXPECT_EQ(second.CalculateChecksum(), first.CalculateChecksum()) << c.name;
   }

   // A target with a time but no value is written whole, so the time is kept.
   MixerParameterAddressesEntry timed(Set("Input Level 1"), MixerParameterValueTarget());
   timed.GetValueTarget().SetFadeTime(400);
   Message saved;
   ASSERT_TRUE(timed.SaveToArchive(saved).IsOK());
   MixerParameterAddressesEntry back;
   ASSERT_TRUE(back.SetFromArchive(saved).IsOK());
   EXPECT_EQ(back.GetValueTarget().GetFadeTime(), 400u);
}
