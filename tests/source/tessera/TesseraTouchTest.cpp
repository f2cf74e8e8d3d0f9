/*
 * Checks the mapping between a flat scratch index and the pair of subject and channel, in both
 * directions, and its text form. XY, crossfade, spread and rate take 32 indices each, from 32 up
 * to 159, and the mix level has the single index 160. What cannot be mapped ends as INVALID when
 * decoding and as 0 when encoding.
 */
#include <gtest/gtest.h>

#include "tessera/TesseraTouch.h"

using TesseraTouch::ScratchIndex;
using TesseraTouch::Subject;

TEST(ScratchIndexTest, DecodesEachRangeAndRefusesWhatLiesOutside)
{
   struct Case
   {
      int scratch;
      Subject subject;
      int channel;
      int begin;
      int end;
   };
   // The channel is the distance from the start of the range, whose end is exclusive: 99 - 96 = 3
   // for spread. Index 7 lies in a range without a subject, yet still gives its channel and
   // limits; outside 0 to 160 these are 0 too.
   const Case cases[] = {
       {37, Subject::XY, 5, 32, 64},      {63, Subject::XY, 31, 32, 64},      {64, Subject::CROSSFADE, 0, 64, 96},
       {99, Subject::SPREAD, 3, 96, 128}, {159, Subject::RATE, 31, 128, 160}, {160, Subject::MIXLEVEL, 0, 160, 161},
       {7, Subject::INVALID, 7, 0, 32},   {161, Subject::INVALID, 0, 0, 0},   {-1, Subject::INVALID, 0, 0, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.scratch);
      const ScratchIndex index(c.scratch);
      EXPECT_EQ(index.getSubject(), c.subject);
      EXPECT_EQ(index.getChannelIndex(), c.channel);
      EXPECT_EQ(index.getRangeBegin(), c.begin);
      EXPECT_EQ(index.getRangeEnd(), c.end);
   }
}

TEST(ScratchIndexTest, EncodesSubjectAndChannel)
{
   EXPECT_EQ(ScratchIndex::getScratchIndexForSubjectAndIndex(Subject::RATE, 2), 130);
   EXPECT_EQ(ScratchIndex::getScratchIndexForSubjectAndIndex(Subject::MIXLEVEL, 0), 160);
   EXPECT_EQ(ScratchIndex::getScratchIndexForSubjectAndIndex(Subject::XY, -1), 0);
   EXPECT_EQ(ScratchIndex::getScratchIndexForSubjectAndIndex(static_cast<Subject>(6), 1), 0);

   // The encoding does not limit the channel: channel 40's XY flag is channel 8's crossfade flag, which is why
   // the subscribers follow channels 0 to 31 only.
   const int aliased = ScratchIndex::getScratchIndexForSubjectAndIndex(Subject::XY, 40);
   // 32 + 40 = 72, and 72 - 64 = 8.
   EXPECT_EQ(aliased, 72);
   EXPECT_EQ(ScratchIndex(aliased).getSubject(), Subject::CROSSFADE);
   EXPECT_EQ(ScratchIndex(aliased).getChannelIndex(), 8);

   const ScratchIndex encoded(Subject::SPREAD, 4);
   EXPECT_EQ(encoded.getScratchIndex(), 100);
   // The negative channel encodes to 0, which decodes as INVALID.
   EXPECT_EQ(ScratchIndex(Subject::SPREAD, -2).getSubject(), Subject::INVALID);
}

TEST(ScratchIndexTest, TextNamesSubjectChannelAndIndex)
{
   EXPECT_EQ(ScratchIndex(37).toString(), "ScratchIndex subject=XY, channelIndex=5, scratchIndex=37");
   EXPECT_EQ(ScratchIndex(160).toString(), "ScratchIndex subject=MIXLEVEL, channelIndex=0, scratchIndex=160");
   EXPECT_STREQ(TesseraTouch::getSubjectName(static_cast<Subject>(9)), "n/a");
}
