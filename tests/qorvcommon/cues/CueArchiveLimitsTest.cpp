// Deflated cue archives at the size one frame carries: what the library writes within CUE_ARCHIVE_LIMITS it reads
// back, and what passes them is refused by the writer and the readers alike.
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "MixerTestSupport.h"
#include "qorvcommon/cues/CommandSubcueData.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/cues/SubcueFactory.h"
#include "support/AllocationMeter.h"
#include "support/LogCapture.h"

using namespace mixer_test;

namespace cue_archive_limits_test
{

/** The archive of a mixer-parameter subcue of n entries that are all the one given (as SaveToArchive writes it,
 *  without archiving the same entry n times over). */
MessageRef ArchiveOfSameEntries(const MixerParameterAddressesEntry& entry, uint32 n)
{
   MessageRef archive = GetMessageFromPool(SUBCUE_TYPE_MIXER_PARAMETERS);
   const MessageRef entryArchive = GetArchiveMessageFromPool(entry);
   EXPECT_TRUE(entryArchive() != nullptr);
   for (uint32 i = 0; i < n; i++) EXPECT_TRUE(archive()->AddMessage(MIXER_SUBCUE_FIELD_ENTRY, entryArchive).IsOK());
   return archive;
}

TEST(CueArchiveLimitsTest, ASubcueAsLargeAsOneFrameCarriesReadsBackDeflated)
{
   // 144 000 single-address entries: some 17.7 MB flat, more than the 16 MiB that archives once inflated to at most,
   // though (deflated about 16:1 with real content) well inside one frame.
   constexpr uint32 kEntries = 144000;
   IndexedBlockAddressSet set;
   ASSERT_TRUE(set.SetFromControlPointAddress(ControlPointAddress(0x8001, 0x8002, 7, 8, 9), false).IsOK());
   const MixerParameterAddressesEntryRef entry(new MixerParameterAddressesEntry(set, Target(Float(-6.0f), 0, 1000)));
   MixerParameterSubcueData original;
   for (uint32 i = 0; i < kEntries; i++) ASSERT_TRUE(original.GetEntries().AddTail(entry).IsOK());
   {
      MixerParameterSubcueData three;
      for (int i = 0; i < 3; i++) ASSERT_TRUE(three.GetEntries().AddTail(entry).IsOK());
      EXPECT_EQ(*GetArchiveMessageFromPool(three)(), *ArchiveOfSameEntries(*entry(), 3)());
   }

   MessageRef archive = ArchiveOfSameEntries(*entry(), kEntries);
   EXPECT_GT(archive()->FlattenedSize(), 17u * 1000 * 1000);
   EXPECT_LE(archive()->FlattenedSize(), MAX_INFLATED_CUE_ARCHIVE_SIZE);
   MessageRef deflated;
   ASSERT_EQ(DeflateCueArchive(archive, 6, deflated), B_NO_ERROR);
   archive.Reset();
   EXPECT_LE(deflated()->FlattenedSize(), MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE);

   const SubcueDataRef read = InstantiateSubcueData(deflated, false);
   ASSERT_TRUE(read() != nullptr);
   const MixerParameterSubcueData& mixer = *static_cast<const MixerParameterSubcueData*>(read());
   EXPECT_EQ(mixer.GetEntries().GetNumItems(), kEntries);
   EXPECT_EQ(mixer.CalculateChecksum(), original.CalculateChecksum());
   EXPECT_EQ(mixer.GetEntries().Tail()()->CalculateChecksum(), entry()->CalculateChecksum());
}

TEST(CueArchiveLimitsTest, TheLibrarysArchivesOfEveryKindFitTheReadBudget)
{
   // Each kind's plainest entries (default ones: the fewest bytes for what they cost to read), enough of them to pass
   // the budget's floor so that its share per byte decides: written within the limits and read back.
   Ref<CommandSubcueData> commands(new CommandSubcueData);
   for (int i = 0; i < 6000; i++)
      ASSERT_TRUE(commands()->GetEntries().AddTail(CommandEntryRef(new CommandEntry)).IsOK());
   Ref<ReelbankDeckData> deck(new ReelbankDeckData);
   for (int i = 0; i < 18000; i++)
      ASSERT_TRUE(deck()->PutEntry(static_cast<uint16>(i), Ref<ReelbankDeckEntry>(new ReelbankDeckEntry)).IsOK());
   MixerParameterSubcueDataRef mixer(new MixerParameterSubcueData);
   for (int i = 0; i < 15000; i++)
   {
      IndexedBlockAddressSet set;
      ASSERT_TRUE(
          set.SetFromControlPointAddress(ControlPointAddress(0x8001, int16(i % 100), int16(i / 100)), false).IsOK());
      ASSERT_TRUE(mixer()
                      ->GetEntries()
                      .AddTail(MixerParameterAddressesEntryRef(
                          new MixerParameterAddressesEntry(set, MixerParameterValueTarget())))
                      .IsOK());
   }
   for (const SubcueDataRef& s : {SubcueDataRef(commands), SubcueDataRef(deck), SubcueDataRef(mixer)})
   {
      const MessageRef archive = GetArchiveMessageFromPool(*s());
      ASSERT_TRUE(archive() != nullptr);
      ASSERT_GT(GetMessageReadCost(*archive()).units, MIN_CUE_ARCHIVE_READ_UNITS) << s()->GetSubcueType();
      MessageRef deflated;
      ASSERT_EQ(DeflateCueArchive(archive, 6, deflated), B_NO_ERROR) << s()->GetSubcueType();
      const SubcueDataRef read = InstantiateSubcueData(deflated, false);
      ASSERT_TRUE(read() != nullptr) << s()->GetSubcueType();
      EXPECT_EQ(read()->CalculateChecksum(), s()->CalculateChecksum()) << s()->GetSubcueType();
   }
}

TEST(CueArchiveLimitsTest, ADeflatedArchiveOfMoreItemsThanItsSizeAllowsIsRefused)
{
   // 200 000 empty raw items in 800 KB beside each kind's archive: 200 000 read units where its size allows 100 000.
   // The writer refuses it; deflated by another, the factory refuses it (null, logged) before reading the items.
   ASSERT_TRUE(test_support::AllocationMeter::IsAvailable());
   constexpr uint32 kItems = 200000;
   for (const uint32 type : {SUBCUE_TYPE_MIXER_PARAMETERS, SUBCUE_TYPE_COMMANDS, SUBCUE_TYPE_REELBANK_DECK})
   {
      MessageRef flood = GetMessageFromPool(type);
      const ByteBufferRef none = GetByteBufferFromPool(0);
      for (uint32 i = 0; i < kItems; i++) ASSERT_TRUE(flood()->AddFlat("x", Ref<FlatCountable>(none)).IsOK());
      MessageRef refused;
      EXPECT_EQ(DeflateCueArchive(flood, 6, refused), B_MESSAGE_READ_OVER_BUDGET) << type;
      EXPECT_EQ(refused(), nullptr);

      const MessageRef deflated = DeflateMessage(flood, 6, true);
      ASSERT_TRUE(IsMessageDeflated(deflated));
      LogCapture log;
      test_support::AllocationMeter meter;
      EXPECT_TRUE(InstantiateSubcueData(deflated, false)() == nullptr) << type;
      EXPECT_LT(meter.GetPeakBytes(), 4 * flood()->FlattenedSize()) << type; // the inflated bytes, not the items
      EXPECT_TRUE(log.Contains("holds more items than its size allows")) << log.text;
      EXPECT_TRUE(log.Contains(B_MESSAGE_READ_OVER_BUDGET())) << log.text;
   }
}

} // namespace cue_archive_limits_test
