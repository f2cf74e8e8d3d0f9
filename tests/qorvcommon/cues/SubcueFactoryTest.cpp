/*
 * Checks how a subcue is built from a type code or from an archive message, whose what code picks
 * the kind. An archive may come plain or deflated into a _zlib field, and both must give a subcue
 * with the original's checksum. Failures fall into two groups: a null reference for an unknown
 * code, a null archive or an inflated size over the limit, and the kind's empty object for a block
 * that cannot be inflated. An allocation meter and a log capture show which path a bad size took.
 */
#include "qorvcommon/cues/SubcueFactory.h"
#include "MixerTestSupport.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CommandSubcueData.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "support/AllocationMeter.h"
#include "support/DeflatedBomb.h"
#include "support/LogCapture.h"

using namespace mixer_test;

namespace
{

/** One filled subcue of each kind. */
std::vector<SubcueDataRef> Samples()
{
   MixerParameterSubcueDataRef mixer(new MixerParameterSubcueData);
   Add(*mixer(), "Input Level 1-4", Target(Float(-3.0f), 0, 1000));
   Add(*mixer(), "Input Level *", Target(Float(1.0f)));

   Ref<CommandSubcueData> commands(new CommandSubcueData);
   CommandEntryRef entry(new CommandEntry);
   entry()->SetCommandText("go 1");
   entry()->SetWaitTime(1500);
   EXPECT_TRUE(commands()->GetEntries().AddTail(entry).IsOK());

   Ref<ReelbankDeckData> deck(new ReelbankDeckData);
   deck()->GetUnits() = IndexRangeSet(2, 2);
   // The compact check takes element 0 as the mixer-parameter kind, so the order matters. Each
   // call builds new objects.
   return {mixer, commands, deck};
}

} // namespace

TEST(SubcueFactoryTest, KindsByTypeCode)
{
   EXPECT_EQ(InstantiateSubcueData(SUBCUE_TYPE_MIXER_PARAMETERS)()->GetSubcueType(), SUBCUE_TYPE_MIXER_PARAMETERS);
   EXPECT_EQ(InstantiateSubcueData(SUBCUE_TYPE_COMMANDS)()->GetSubcueType(), SUBCUE_TYPE_COMMANDS);
   EXPECT_EQ(InstantiateSubcueData(SUBCUE_TYPE_REELBANK_DECK)()->GetSubcueType(), SUBCUE_TYPE_REELBANK_DECK);
   for (const uint32 none : {2u, 7u, 0xFFFFFFFFu}) EXPECT_TRUE(InstantiateSubcueData(none)() == nullptr) << none;
   // A null archive has no what code to pick a kind by, and gives null too.
   EXPECT_TRUE(InstantiateSubcueData(ConstRef<Message>(), false)() == nullptr);
}

TEST(SubcueFactoryTest, FromPlainAndDeflatedArchives)
{
   for (const SubcueDataRef& original : Samples())
   {
      MessageRef archive = GetArchiveMessageFromPool(*original());
      ASSERT_TRUE(archive() != nullptr);
      // Taken before the reads, to show afterwards that inflating did not happen in the caller's
      // message.
      const uint32 flattened = archive()->FlattenedSize();
      for (const bool deflated : {false, true})
      {
         // 9 is zlib's strongest compression level.
         const MessageRef given = deflated ? DeflateMessage(archive, 9, true) : archive;
         ASSERT_TRUE(given() != nullptr);
         const SubcueDataRef built = InstantiateSubcueData(given, false);
         ASSERT_TRUE(built() != nullptr) << original()->GetSubcueType() << " " << deflated;
         EXPECT_EQ(built()->GetSubcueType(), original()->GetSubcueType());
         EXPECT_EQ(built()->CalculateChecksum(), original()->CalculateChecksum()) << original()->GetSubcueType();
      }
      EXPECT_EQ(archive()->FlattenedSize(), flattened); // the caller's archive is left alone
   }

   // compact reaches the mixer-parameter kind.
   const MessageRef mixerArchive = GetArchiveMessageFromPool(*Samples()[0]());
   const SubcueDataRef compact = InstantiateSubcueData(mixerArchive, true);
   ASSERT_TRUE(compact() != nullptr);
   // The cast relies on the archive's what code having picked the mixer-parameter kind.
   EXPECT_TRUE(static_cast<MixerParameterSubcueData*>(compact())->HasTrivialEntries());
}

TEST(SubcueFactoryTest, ArchivesThatCannotBeRead)
{
   // A deflated field that does not inflate: the empty object of the kind.
   for (const uint32 type : {SUBCUE_TYPE_MIXER_PARAMETERS, SUBCUE_TYPE_COMMANDS, SUBCUE_TYPE_REELBANK_DECK})
   {
      // The message has a valid what code but its only field is eight junk bytes, so the kind is
      // known and the content is not. The checksum of a freshly made object stands for empty.
      MessageRef broken(new Message(type));
      const uint8 junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
      ASSERT_TRUE(broken()->AddFlat("_zlib", Ref<FlatCountable>(GetByteBufferFromPool(sizeof(junk), junk))).IsOK());
      const SubcueDataRef built = InstantiateSubcueData(broken, false);
      ASSERT_TRUE(built() != nullptr) << type;
      EXPECT_EQ(built()->GetSubcueType(), type);
      EXPECT_EQ(built()->CalculateChecksum(), InstantiateSubcueData(type)()->CalculateChecksum());
   }
   // A deflated archive whose block states more than the format allows (0xFF000000 bytes) is a broken block, not
   // one over the limit: the empty object, and nothing of that size asked for.
   ASSERT_TRUE(test_support::AllocationMeter::IsAvailable());
   for (const SubcueDataRef& sample : Samples())
   {
      const MessageRef deflated = DeflateMessage(GetArchiveMessageFromPool(*sample()), 9, true);
      ASSERT_TRUE(deflated() != nullptr);
      ByteBufferRef block;
      ASSERT_TRUE(deflated()->FindFlat("_zlib", 0, block).IsOK());
      // The four bytes at offset 4 are overwritten below, so the block must hold at least 8.
      ASSERT_GE(block()->GetNumBytes(), 8u);
      const uint8 stated[] = {0x00, 0x00, 0x00, 0xFF};
      memcpy(block()->GetBuffer() + 4, stated, sizeof(stated));
      LogCapture log;
      // Created after the archive is deflated, so that the peak covers the factory call and not
      // the preparation. A peak under 1 MiB shows that the stated size of nearly 4 GiB was not
      // reserved.
      test_support::AllocationMeter meter;
      const SubcueDataRef built = InstantiateSubcueData(deflated, true);
      ASSERT_TRUE(built() != nullptr);
      EXPECT_EQ(built()->CalculateChecksum(), InstantiateSubcueData(sample()->GetSubcueType())()->CalculateChecksum());
      EXPECT_LT(meter.GetPeakBytes(), 1 << 20);
      EXPECT_FALSE(log.Contains(B_INFLATED_SIZE_OVER_LIMIT())) << log.text;
   }

   // No kind for the what code.
   EXPECT_TRUE(InstantiateSubcueData(MessageRef(new Message(7)), false)() == nullptr);
}

TEST(SubcueFactoryTest, ADeflatedArchiveBeyondTheLimitIsRefusedUnread)
{
   // Each kind's empty archive, padded to just past the limit and deflated into about 128 KiB: refused (null,
   // logged) before anything is inflated.
   ASSERT_TRUE(test_support::AllocationMeter::IsAvailable());
   for (const uint32 type : {SUBCUE_TYPE_MIXER_PARAMETERS, SUBCUE_TYPE_COMMANDS, SUBCUE_TYPE_REELBANK_DECK})
   {
      // One byte past the limit is the smallest size to refuse. The same helper at exactly the
      // limit must still give a readable archive, which pins the boundary from both sides.
      const MessageRef bomb = test_support::MakeDeflatedBomb(Message(type), MAX_INFLATED_CUE_ARCHIVE_SIZE + 1);
      ASSERT_TRUE(bomb() != nullptr);
      // The small size shows that the refusal rests on the inflated size, not on the bytes handed
      // over.
      EXPECT_LT(bomb()->FlattenedSize(), 256u * 1024);
      LogCapture log;
      test_support::AllocationMeter meter;
      EXPECT_TRUE(InstantiateSubcueData(bomb, true)() == nullptr) << type;
      EXPECT_LT(meter.GetPeakBytes(), 1 << 20) << type;
      EXPECT_TRUE(log.Contains(B_INFLATED_SIZE_OVER_LIMIT())) << log.text;
   }

   // Up to the limit an archive is read.
   const MessageRef atLimit =
       test_support::MakeDeflatedBomb(Message(SUBCUE_TYPE_COMMANDS), MAX_INFLATED_CUE_ARCHIVE_SIZE);
   ASSERT_TRUE(atLimit() != nullptr);
   const SubcueDataRef read = InstantiateSubcueData(atLimit, false);
   ASSERT_TRUE(read() != nullptr);
   EXPECT_EQ(read()->GetSubcueType(), SUBCUE_TYPE_COMMANDS);
}
