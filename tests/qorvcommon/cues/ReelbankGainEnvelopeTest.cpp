/*
 * Checks a gain envelope, a type plus three tables of timed gain points, through its byte form,
 * comparison, checksum, simple-gain queries and fader law. One helper flattens an envelope and
 * another spells out the expected table bytes by hand, so an error in writing cannot hide behind
 * the same error in reading. The conversions between decibels and fader position are compared with
 * values worked out here in single precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ReelbankTestSupport.h"
#include "corvid/support/ByteOrder.h"
#include "qorvcommon/cues/ReelbankGainEnvelope.h"

using namespace corvid;
using namespace qorvcommon;
using namespace reelbank_test;

namespace
{

std::vector<uint8> Flat(const ReelbankGainEnvelope& e)
{
   std::vector<uint8> bytes(e.FlattenedSize());
   e.Flatten(bytes.data());
   return bytes;
}

void AppendTable(std::vector<uint8>& bytes, uint32 count, std::initializer_list<std::pair<int64, float>> points)
{
   // Eight bytes hold the widest value, the 64-bit time. The count is written as given and not
   // taken from the points, so a caller can state 0xFFFFFFFF and supply one point. A table takes 4
   // bytes plus 12 per point: two points make 28.
   uint8 word[8];
   StoreLittleEndian(word, count);
   bytes.insert(bytes.end(), word, word + 4);
   for (const auto& [t, g] : points)
   {
      StoreLittleEndian(word, t);
      bytes.insert(bytes.end(), word, word + 8);
      StoreLittleEndian(word, g);
      bytes.insert(bytes.end(), word, word + 4);
   }
}

} // namespace

TEST(ReelbankGainEnvelopeTest, SimpleFlatForms)
{
   const ReelbankGainEnvelope fresh;
   // Starts at 1.0 so that a query which leaves it alone fails the check for 0.0.
   float g = 1.0f;
   EXPECT_TRUE(fresh.IsSimpleGain(false, &g));
   EXPECT_EQ(g, 0.0f);
   EXPECT_TRUE(fresh.IsDefault());
   // Six bytes: the type, a 0 for the simple form, then the gain as a little-endian float. A fresh
   // envelope is of type 1, which is why type 0 is not the default below even with no points.
   EXPECT_EQ(Flat(fresh), (std::vector<uint8>{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
   EXPECT_EQ(Flat(ReelbankGainEnvelope(0)), (std::vector<uint8>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
   EXPECT_FALSE(ReelbankGainEnvelope(0).IsDefault());

   const ReelbankGainEnvelope minus6 = Envelope(0, {{0, 0, -6.0f}});
   // -6.0f has the bits 0xC0C00000, so its low bytes 00 00 come first.
   EXPECT_EQ(Flat(minus6), (std::vector<uint8>{0x00, 0x00, 0x00, 0x00, 0xC0, 0xC0}));

   ReelbankGainEnvelope back;
   const std::vector<uint8> bytes = Flat(minus6);
   ASSERT_TRUE(back.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
   EXPECT_EQ(back, minus6);
}

TEST(ReelbankGainEnvelopeTest, FullFlatFormWritesTablesUpToTheLastWithPoints)
{
   // Tables 0 and 2: table 1 is written with a count of 0.
   const ReelbankGainEnvelope outer = Envelope(1, {{0, 5, -3.0f}, {2, 7, -9.0f}});
   std::vector<uint8> expected{0x01, 0x01};
   AppendTable(expected, 1, {{5, -3.0f}});
   AppendTable(expected, 0, {});
   AppendTable(expected, 1, {{7, -9.0f}});
   EXPECT_EQ(Flat(outer), expected);
   EXPECT_EQ(outer.GetNumTrailingEmptySegments(), 0u);

   // Table 0 only (two points, or one not at 0): table 0 alone.
   const ReelbankGainEnvelope first = Envelope(1, {{0, 2 * SEC, -1.0f}, {0, SEC, -2.0f}});
   expected = {0x01, 0x01};
   AppendTable(expected, 2, {{SEC, -2.0f}, {2 * SEC, -1.0f}}); // ascending time whatever the insertion order
   EXPECT_EQ(Flat(first), expected);
   EXPECT_EQ(first.GetNumTrailingEmptySegments(), 2u);

   for (const ReelbankGainEnvelope* e : {&outer, &first})
   {
      const std::vector<uint8> bytes = Flat(*e);
      // Starts as type 0 while both envelopes are type 1, so a type left unread would show.
      ReelbankGainEnvelope back(0);
      ASSERT_TRUE(back.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
      EXPECT_EQ(back, *e);
   }
}

TEST(ReelbankGainEnvelopeTest, UnflattenRefusesBadBytes)
{
   // What a failed read leaves behind depends on how far it got. The envelope starts with type 0
   // and one point, so a row refused for a bad type or a missing second byte still shows 0 and 1.
   // A later failure has already cleared it and set the type, and keeps the points that were read
   // in full.
   struct Case
   {
      std::vector<uint8> bytes;
      status_t result;
      uint8 type;       // afterwards
      uint32 numPoints; // afterwards
   };
   // 30 bytes less 2 leave the second point with 10 of its 12, so the first point alone is kept.
   std::vector<uint8> truncatedGain{0x00, 0x01};
   AppendTable(truncatedGain, 2, {{1, -1.0f}, {2, -2.0f}});
   truncatedGain.pop_back(); // the last point lacks half its gain
   truncatedGain.pop_back();
   std::vector<uint8> hugeCount{0x01, 0x01};
   AppendTable(hugeCount, 0xFFFFFFFF, {{4, -4.0f}}); // a count far beyond the bytes: read what is there, no more
   std::vector<uint8> shortCount{0x01, 0x01};
   AppendTable(shortCount, 1, {{4, -4.0f}});
   shortCount.push_back(0x00); // fewer than 4 bytes for the next table's count
   std::vector<uint8> trailing{0x01, 0x01};
   AppendTable(trailing, 0, {});
   AppendTable(trailing, 0, {});
   AppendTable(trailing, 1, {{1, 1.0f}});
   trailing.push_back(0xEE); // bytes after table 2 are ignored

   const Case cases[] = {
       {{0x01, 0x01}, B_NO_ERROR, 1, 0},
       {{0x02, 0x00, 0, 0, 0, 0}, B_BAD_DATA, 0, 1}, // type 2: nothing changed
       {{0x01}, B_BAD_DATA, 0, 1},
       {{}, B_BAD_DATA, 0, 1},
       {{0x00, 0x00, 0x00, 0x00, 0x00}, B_BAD_ARGUMENT, 0, 0},
       {{0x01, 0x01, 0x00}, B_BAD_ARGUMENT, 1, 0},
       {{0x01, 0x01, 0x00, 0x00, 0x00}, B_BAD_ARGUMENT, 1, 0},
       {{0x01, 0x07}, B_BAD_DATA, 1, 0},                         // cleared and typed, then refused
       {{0x01, 0x00, 0x00, 0x00, 0x00, 0x80}, B_NO_ERROR, 1, 0}, // -0.0 is no gain at all
       {truncatedGain, B_BAD_ARGUMENT, 0, 1},
       {hugeCount, B_BAD_ARGUMENT, 1, 1},
       {shortCount, B_BAD_ARGUMENT, 1, 1},
       {trailing, B_NO_ERROR, 1, 1},
   };
   for (const Case& c : cases)
   {
      ReelbankGainEnvelope e = Envelope(0, {{1, 9, 9.0f}});
      EXPECT_EQ(e.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.result) << c.bytes.size();
      EXPECT_EQ(e.GetEnvelopeType(), c.type) << c.bytes.size();
      EXPECT_EQ(e.GetNumPoints(), c.numPoints) << c.bytes.size();
   }
}

TEST(ReelbankGainEnvelopeTest, FaderLaw)
{
   // For 0 dB, (0 - 10) x -2.4 = 24 and (100 - 24) x 10 = 760. Input off the scale is held to its
   // ends, and NaN gives the bottom.
   const std::pair<float, float> dbToMM[] = {{10.0f, 1000.0f}, {0.0f, 760.0f},  {-10.0f, 520.0f}, {-20.0f, 400.0f},
                                             {-40.0f, 160.0f}, {-60.0f, 40.0f}, {-100.0f, 0.0f},  {20.0f, 1000.0f},
                                             {-200.0f, 0.0f},  {NAN, 0.0f}};
   for (const auto& [db, mm] : dbToMM) EXPECT_EQ(ReelbankGainEnvelope::ConvertDBtoMM(db), mm) << db;

   const std::pair<float, float> mmToDB[] = {{580.0f, -7.5f},  {520.0f, -10.0f}, {0.0f, -100.0f}, {1000.0f, 10.0f},
                                             {2000.0f, 10.0f}, {-5.0f, -100.0f}, {NAN, -100.0f}};
   for (const auto& [mm, db] : mmToDB) EXPECT_EQ(ReelbankGainEnvelope::ConvertMMtoDB(mm), db) << mm;

   // Steps of 0.5 are exact in binary, so the loop does not drift and does reach 10.0. The two
   // conversions round, hence the tolerance.
   for (float db = -99.5f; db <= 10.0f; db += 0.5f)
      EXPECT_NEAR(ReelbankGainEnvelope::ConvertMMtoDB(ReelbankGainEnvelope::ConvertDBtoMM(db)), db, 1e-4) << db;
}

namespace fader_law_test
{

/** (v + shift) x slope + base one float step at a time; each step is stored, so no two can fuse. */
float StretchInFloatSteps(float v, float shift, float slope, float base)
{
   // Fusing would round once where this rounds twice, which can change the last bit.
   volatile float shifted = v + shift;
   volatile float product = shifted * slope;
   volatile float sum = product + base;
   return sum;
}

/** Decibels to a position as the fader law's table gives it, in single precision. */
float DBtoMMInFloatSteps(float x)
{
   // Stays 100, the bottom of the scale, at or below -100 dB and for NaN, for which each
   // comparison is false. Neighbouring segments meet at their limits: at -10 both formulas give
   // 48.
   float a = 100.0f;
   if (x > -10.0f)
      a = StretchInFloatSteps(x, -10.0f, -2.4f, 0.0f);
   else if (x > -40.0f)
      a = StretchInFloatSteps(x, 10.0f, -1.2f, 48.0f);
   else if (x > -60.0f)
      a = StretchInFloatSteps(x, 40.0f, -0.6f, 84.0f);
   else if (x > -100.0f)
      a = StretchInFloatSteps(x, 60.0f, -0.1f, 96.0f);
   volatile float rest = 100.0f - a;
   const float position = rest * 10.0f;
   return (position < 0.0f) ? 0.0f : ((position > 1000.0f) ? 1000.0f : position);
}

/** A position to decibels as the fader law's table gives it, in single precision. */
float MMtoDBInFloatSteps(float m)
{
   // Position 580 gives y = 42, in the first segment: 42 x -0.41666666 + 10 = -7.5. The slopes are
   // the reciprocals of those in the other direction, such as 1 / 2.4.
   volatile float tenth = m / 10.0f;
   const float y = 100.0f - tenth;
   if (y <= 0.0f) return 10.0f;
   if (y < 48.0f) return StretchInFloatSteps(y, 0.0f, -0.41666666f, 10.0f);
   if (y < 84.0f) return StretchInFloatSteps(y, -48.0f, -0.8333333f, -10.0f);
   if (y < 96.0f) return StretchInFloatSteps(y, -84.0f, -1.6666666f, -40.0f);
   if (y < 100.0f) return StretchInFloatSteps(y, -96.0f, -10.0f, -60.0f);
   return -100.0f; // also for NaN
}

uint32 Bits(float f)
{
   // Copying the bytes reads the bits without breaking the aliasing rules. Comparing bits is
   // stricter than ==, since 0.0 and -0.0 then differ.
   uint32 bits;
   std::memcpy(&bits, &f, sizeof(bits));
   return bits;
}

} // namespace fader_law_test

TEST(ReelbankGainEnvelopeTest, FaderLawIsSinglePrecisionInTableOrder)
{
   using namespace fader_law_test;
   // Every tenth of a position, and every hundredth of a decibel from below the scale to above it, bit for bit.
   int mismatches = 0;
   // Keeps the first mismatching input for the message: mismatches++ runs only when the bits
   // differ, and its old value is 0 just once per sweep.
   float first = NAN;
   for (int i = 0; i <= 10000; i++)
   {
      const float m = static_cast<float>(i) / 10.0f;
      if (Bits(ReelbankGainEnvelope::ConvertMMtoDB(m)) != Bits(MMtoDBInFloatSteps(m)) && mismatches++ == 0) first = m;
   }
   EXPECT_EQ(mismatches, 0) << "first at position " << first;

   mismatches = 0;
   // Dividing a fresh integer each time avoids the drift that adding 0.01 in a loop would build
   // up. The sweep runs from -110 to 20 dB.
   for (int i = -11000; i <= 2000; i++)
   {
      const float x = static_cast<float>(i) / 100.0f;
      if (Bits(ReelbankGainEnvelope::ConvertDBtoMM(x)) != Bits(DBtoMMInFloatSteps(x)) && mismatches++ == 0) first = x;
   }
   EXPECT_EQ(mismatches, 0) << "first at " << first << " dB";
}

TEST(ReelbankGainEnvelopeTest, CompareEqualityAndChecksum)
{
   const ReelbankGainEnvelope a = Envelope(1, {{0, SEC, -3.0f}, {1, 0, -6.0f}});
   const ReelbankGainEnvelope shifted = Envelope(0, {{0, 2 * SEC, -3.0f}, {1, 5, -6.0f}});
   EXPECT_EQ(a.Compare(shifted), 0); // gains alone
   EXPECT_NE(a, shifted);
   EXPECT_NE(a.CalculateChecksum(), shifted.CalculateChecksum());

   EXPECT_EQ(a.Compare(Envelope(1, {{0, SEC, -4.0f}, {1, 0, -6.0f}})), 1);
   EXPECT_EQ(a.Compare(Envelope(1, {{0, SEC, -3.0f}, {1, 0, -5.0f}})), -1);
   // Where point counts differ, the envelope with fewer points in the table ranks higher, so a is
   // below one whose table 0 is empty.
   EXPECT_EQ(a.Compare(Envelope(1, {{1, 0, -6.0f}})), -1); // a has a point more in table 0
   EXPECT_EQ(a.Compare(Envelope(1, {{0, SEC, -3.0f}, {0, 2, -3.0f}, {1, 0, -6.0f}})), 1); // it has one more

   // The checksum: the type plus a term per point, whatever order the points came in; both zeros alike.
   const ReelbankGainEnvelope b = Envelope(1, {{1, 0, -6.0f}, {0, SEC, -3.0f}});
   EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
   EXPECT_EQ(ReelbankGainEnvelope(0).CalculateChecksum() + 1, ReelbankGainEnvelope(1).CalculateChecksum());
   EXPECT_EQ(Envelope(1, {{0, 3, 0.0f}}).CalculateChecksum(), Envelope(1, {{0, 3, -0.0f}}).CalculateChecksum());

   const Ref<ReelbankGainEnvelope> clone = a.Clone();
   ASSERT_TRUE(clone());
   EXPECT_EQ(*clone(), a);

   ReelbankGainEnvelope copy(0);
   EXPECT_TRUE(copy.CopyFromImplementation(a).IsOK());
   EXPECT_EQ(copy, a);
}

TEST(ReelbankGainEnvelopeTest, SimpleGainAndInitialGain)
{
   // Simple means one constant gain throughout: at most a single point, at time 0 of table 0. With
   // the type taken into account, points in tables 1 and 2 do not matter for type 0. The gain
   // field is read only where a flag is true.
   struct Case
   {
      ReelbankGainEnvelope envelope;
      bool simple;    // IsSimpleGain(false)
      bool typeAware; // IsSimpleGain(true)
      float gain;     // the constant when simple
      float initial;
   };
   const Case cases[] = {
       {Envelope(1, {{0, 0, -6.0f}}), true, true, -6.0f, -6.0f},
       {Envelope(1, {{0, 1, -6.0f}}), false, false, 0.0f, 0.0f},
       {Envelope(1, {{0, 0, -6.0f}, {0, 5, -3.0f}}), false, false, 0.0f, -6.0f},
       {Envelope(1, {{0, 0, -6.0f}, {1, 5, -3.0f}}), false, false, 0.0f, -6.0f},
       {Envelope(0, {{0, 0, -6.0f}, {2, 5, -3.0f}}), false, true, -6.0f, -6.0f}, // type 0 plays table 0 only
       {Envelope(0, {{1, 5, -3.0f}}), false, true, 0.0f, 0.0f},
   };
   for (const Case& c : cases)
   {
      // 99 is no expected gain, so a call that reports true without writing g fails. It is set
      // again below so that the first answer cannot serve for the second.
      float g = 99.0f;
      EXPECT_EQ(c.envelope.IsSimpleGain(false, &g), c.simple);
      if (c.simple)
      {
         EXPECT_EQ(g, c.gain);
      }
      g = 99.0f;
      EXPECT_EQ(c.envelope.IsSimpleGain(true, &g), c.typeAware);
      if (c.typeAware)
      {
         EXPECT_EQ(g, c.gain);
      }
      EXPECT_EQ(c.envelope.GetInitialGain(), c.initial);
   }

   ReelbankGainEnvelope e = Envelope(0, {{0, 0, -6.0f}, {2, 5, -3.0f}});
   e.Clear();
   // The type outlives Clear: 0 here, not the default 1.
   EXPECT_EQ(e.GetEnvelopeType(), 0);
   EXPECT_EQ(e.GetNumPoints(), 0u);
   EXPECT_EQ(e.GetNumTrailingEmptySegments(), 3u);
}
