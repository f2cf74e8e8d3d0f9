// Which datagrams a connection's metering thread keeps, and when its stream counts as silent: only datagrams of
// the system and the stream count, repeats and late arrivals within the sequence window are dropped, records
// expire a second after receipt, and a long sleep of the machine is no silence.
#include <gtest/gtest.h>

#include "MeteringTestSupport.h"
#include "qorvcommon/glue/MeterStreamFilter.h"

using namespace metering_test;
using namespace qorvcommon;

namespace
{

const IPAddressAndPort FROM(IPAddress(0x0a000001, 0), 5000);

MeterStreamFilter MakeFilter(uint32 cadence = 0, bool reportSilence = true)
{
   MeterStreamFilter f(TEST_SYSTEM_KEY, 1, cadence, reportSilence);
   f.Start(0);
   return f;
}

bool Take(MeterStreamFilter& f, const Datagram& d, uint64 now = 1000)
{
   return f.TakeDatagram(FROM, MakeDatagramBuffer(d), now);
}

uint32 KeyOf(const Datagram& d)
{
   return (static_cast<uint32>(d.setSize) << 24) | (static_cast<uint32>(d.role) << 16) |
          (static_cast<uint32>(d.configID) << 8) | d.stream;
}

} // namespace

TEST(MeterStreamFilterTest, SequenceWindow)
{
   const struct
   {
      std::vector<uint16> seqs;
      std::vector<bool> stored;
   } cases[] = {
       {{100, 101}, {true, true}},
       {{100, 100}, {true, false}},
       {{100, 75, 99, 101}, {true, false, false, true}},
       {{100, 74, 75}, {true, false, true}},       // beyond the window: the new reference
       {{65535, 0}, {true, true}},                 // wraps: +1
       {{100, 60000, 60001}, {true, false, true}}, // a restarted sender
   };
   for (const auto& tc : cases)
   {
      MeterStreamFilter f = MakeFilter();
      for (size_t i = 0; i < tc.seqs.size(); i++)
         EXPECT_EQ(Take(f, WithSeq(tc.seqs[i])), tc.stored[i]) << "case starting " << tc.seqs[0] << ", step " << i;
      // The batch holds one record per kind: the newest stored.
      ASSERT_EQ(f.GetBatch().GetNumItems(), 1u);
      uint16 lastStored = 0;
      for (size_t i = 0; i < tc.seqs.size(); i++)
         if (tc.stored[i]) lastStored = tc.seqs[i];
      EXPECT_EQ(f.GetBatch().GetFirstValue()->header.packetSeqNum, lastStored);
   }
}

TEST(MeterStreamFilterTest, KeepsOnlyThisSystemsStreamAndOnlyThatCountsAsReception)
{
   MeterStreamFilter f = MakeFilter();
   Datagram foreign = WithSeq(1);
   foreign.systemID = 7;
   Datagram otherStream = WithSeq(1);
   otherStream.stream = 2;
   std::vector<uint8> badMagic = MakeDatagramBytes(WithSeq(1));
   badMagic[1] = 'X';
   const std::vector<uint8> shortOne(21, 'G');

   // Foreign traffic all through the silence limit: none of it is stored, and the stream still falls silent.
   for (uint64 t = 500000; t < 3000000; t += 500000)
   {
      EXPECT_FALSE(Take(f, foreign, t));
      EXPECT_FALSE(Take(f, otherStream, t));
      EXPECT_FALSE(f.TakeDatagram(FROM, GetByteBufferFromPool(22, badMagic.data()), t));
      EXPECT_FALSE(f.TakeDatagram(FROM, GetByteBufferFromPool(21, shortOne.data()), t));
      EXPECT_FALSE(f.TakeDatagram(FROM, ConstByteBufferRef(), t));
   }
   EXPECT_EQ(f.GetLastReceiveTime(), 0u);
   EXPECT_EQ(f.UpdateSilence(3000000), MeterStreamFilter::SilenceChange::BECAME_SILENT);
   EXPECT_TRUE(f.GetBatch().IsEmpty());

   // Kinds are told apart by set size, role, config and stream; the record keeps source, bytes and expiry.
   EXPECT_TRUE(Take(f, WithSeq(5, 3), 3100000));
   EXPECT_EQ(f.UpdateSilence(3100000), MeterStreamFilter::SilenceChange::BECAME_ALIVE);
   EXPECT_TRUE(Take(f, WithSeq(5, 4), 3100000));
   Datagram config2 = WithSeq(5, 3);
   config2.configID = 2;
   EXPECT_TRUE(Take(f, config2, 3100000));
   ASSERT_EQ(f.GetBatch().GetNumItems(), 3u);
   const ReceivedMeterData* r = f.GetBatch().Get(KeyOf(config2));
   ASSERT_NE(r, nullptr);
   EXPECT_EQ(r->fromIP, FROM);
   EXPECT_EQ(r->expTime, 3100000u + METER_RECORD_LIFETIME);
   EXPECT_EQ(r->data()->GetNumBytes(), 26u);
   EXPECT_EQ(r->header.configID, 2);
}

TEST(MeterStreamFilterTest, DropCadence)
{
   const struct
   {
      uint32 cadence;
      std::vector<bool> stored; // datagrams numbered 1, 2, 3...
   } cases[] = {
       {0, {true, true, true, true}},
       {1, {true, true, true, true}},
       {4, {false, false, false, true, false, false, false, true}},
   };
   for (const auto& tc : cases)
   {
      MeterStreamFilter f = MakeFilter(tc.cadence);
      for (size_t i = 0; i < tc.stored.size(); i++)
         EXPECT_EQ(Take(f, WithSeq(static_cast<uint16>(i + 1))), tc.stored[i]) << tc.cadence << " " << i;
   }
}

TEST(MeterStreamFilterTest, RecordsExpireAndSetTheDeadline)
{
   MeterStreamFilter f = MakeFilter();
   EXPECT_EQ(f.GetDeadline(), METER_STREAM_SILENCE_LIMIT);
   ASSERT_TRUE(Take(f, WithSeq(1), 500000));
   ASSERT_TRUE(Take(f, WithSeq(1, 4), 700000));
   f.GetBatch().Clear(); // handed off; the newest records stay until they expire
   EXPECT_EQ(f.GetDeadline(), 1500000u);
   EXPECT_FALSE(f.ExpireRecords(1499999));
   EXPECT_TRUE(f.ExpireRecords(1500000));
   EXPECT_EQ(f.GetLatest().GetNumItems(), 1u);
   EXPECT_EQ(f.GetDeadline(), 1700000u);
   EXPECT_TRUE(f.ExpireRecords(1700000));
   EXPECT_FALSE(f.ExpireRecords(1800000));
   EXPECT_EQ(f.GetDeadline(), 700000u + METER_STREAM_SILENCE_LIMIT);

   // An expired kind starts afresh: any sequence number is taken.
   EXPECT_TRUE(Take(f, WithSeq(1), 1900000));
}

TEST(MeterStreamFilterTest, SilenceIsReportedOnceAndASleepRestartsTheTimer)
{
   MeterStreamFilter f = MakeFilter();
   EXPECT_EQ(f.UpdateSilence(2999999), MeterStreamFilter::SilenceChange::NONE);

   // Waking early (something else arrived) counts for nothing.
   f.WaitEnded(METER_STREAM_SILENCE_LIMIT, 1000);
   EXPECT_EQ(f.GetLastReceiveTime(), 0u);
   // A wait that ended up to the limit late is a late wake-up, not a sleep.
   f.WaitEnded(METER_STREAM_SILENCE_LIMIT, 2 * METER_STREAM_SILENCE_LIMIT);
   EXPECT_EQ(f.UpdateSilence(3000000), MeterStreamFilter::SilenceChange::BECAME_SILENT);
   EXPECT_EQ(f.UpdateSilence(4000000), MeterStreamFilter::SilenceChange::NONE);
   EXPECT_EQ(f.GetDeadline(), CORVID_TIME_NEVER);
   EXPECT_TRUE(Take(f, WithSeq(1), 4100000));
   EXPECT_EQ(f.UpdateSilence(4100000), MeterStreamFilter::SilenceChange::BECAME_ALIVE);

   // The machine slept: the wait ended more than the limit after its deadline.
   MeterStreamFilter g = MakeFilter();
   const uint64 wokeAt = g.GetDeadline() + METER_STREAM_SILENCE_LIMIT + 1;
   g.WaitEnded(g.GetDeadline(), wokeAt);
   EXPECT_EQ(g.UpdateSilence(wokeAt), MeterStreamFilter::SilenceChange::NONE);
   EXPECT_EQ(g.UpdateSilence(wokeAt + METER_STREAM_SILENCE_LIMIT), MeterStreamFilter::SilenceChange::BECAME_SILENT);

   // With silence reports switched off the stream never counts as silent.
   MeterStreamFilter quiet = MakeFilter(0, false);
   EXPECT_EQ(quiet.UpdateSilence(100 * METER_STREAM_SILENCE_LIMIT), MeterStreamFilter::SilenceChange::NONE);
}

TEST(MeterStreamFilterTest, MadeUpKindsAreBounded)
{
   MeterStreamFilter f = MakeFilter();
   for (uint32 i = 0; i < MAX_METER_STREAM_KINDS; i++)
   {
      Datagram d = WithSeq(1, static_cast<uint8>(i));
      d.configID = static_cast<uint8>(i >> 8);
      ASSERT_TRUE(Take(f, d));
   }
   Datagram extra = WithSeq(1);
   extra.setSize = 9;
   EXPECT_FALSE(Take(f, extra));
   EXPECT_TRUE(Take(f, WithSeq(2, 0))); // a kind already followed is still updated
   EXPECT_EQ(f.GetLatest().GetNumItems(), MAX_METER_STREAM_KINDS);
}
