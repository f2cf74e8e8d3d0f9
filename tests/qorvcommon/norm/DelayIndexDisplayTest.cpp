// The delay display in its seven units, and the index, AVB path, EQ type, location and channel-position displays.
#include <gtest/gtest.h>

#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/DelayDisplayNormalizer.h"
#include "qorvcommon/norm/IndexDisplayNormalizers.h"

using namespace norm_test;

namespace
{

// The range is two seconds in nanoseconds, and the lower end is 0 unless trim is on. Unit numbers
// are passed on unchecked so that tests can try invalid ones.
DelayDisplayNormalizer Delay(int32 units, bool showUnits = true, bool trim = false)
{
   return DelayDisplayNormalizer(units, showUnits, trim, trim ? -2000000000 : 0, 2000000000);
}

// Copies the values in queue order, so one comparison covers both the contents and the order.
std::vector<int32> Int32s(const Queue<ControlPointValue>& q)
{
   std::vector<int32> ret;
   for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i].GetValueInt32());
   return ret;
}

} // namespace

TEST(DelayIndexDisplayTest, DelaysShowInEveryUnit)
{
   // Values are nanoseconds, and the unit picks scale, decimals and suffix. Rounding carries into
   // the whole part: 999600000 ns is 0.9996 s and shows 1.000S. 10 ms shows as 3.43m or 11.27f,
   // the distance sound covers. Without trim a negative delay gives empty text, as do the units 7
   // and -1. INT64_MIN checks that the sign is handled without negating the value in int64, where
   // it would overflow.
   const struct
   {
      int32 units;
      bool showUnits, trim;
      int64 ns;
      const char* text;
   } cases[] = {
       {1, true, false, 1234567, "1.235mS"},
       {1, false, false, 1234567, "1.235"},
       {1, true, true, -1234567, "-1.235mS"},
       {1, true, false, -1234567, ""},
       {0, true, false, 999600000, "1.000S"},
       {0, true, false, 1500000000, "1.500S"},
       {0, true, true, -999500000, "-1.000S"}, // halves away from zero
       {2, true, false, 1499, "1uS"},
       {2, true, false, 1500, "2uS"},
       {3, true, false, 1234567, "1234567nS"},
       {3, true, true, INT64_MIN, "-9223372036854775808nS"},
       {0, false, false, INT64_MAX, "9223372036.855"},
       {4, true, false, 10000000, "3.43m"},
       {5, true, false, 10000000, "11.27f"},
       {6, true, false, 1250000, "1.2mS"},
       {6, true, false, 1299600, "1.3mS"},
       {7, true, false, 1000, ""},
       {-1, true, false, 1000, ""},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(Delay(c.units, c.showUnits, c.trim), L(c.ns)), S(c.text));
   }
   // The delay must arrive as an int64; the same kind of number as an int32 gives empty text.
   EXPECT_EQ(Norm(Delay(1), I(5)), S(""));
}

TEST(DelayIndexDisplayTest, DelaysParseInEveryUnit)
{
   // Typed numbers are scaled to nanoseconds, cut to a whole number and clamped: "5000" ms is
   // 5000000000 ns and stops at 2000000000. Flag value 1 admits negative results down to minus the
   // span even though trim is off. For metres, 3.434 m gives 10 ms, a speed of 343.4 m/s; one
   // foot, 0.3048 m, then takes 887594.6 ns and is cut to 887594. An unknown unit and "nan" both
   // give 0.
   const struct
   {
      int32 units;
      const char* text;
      uint32 flags;
      int64 ns;
   } cases[] = {
       {1, "1.5", 0, 1500000},
       {1, "-3", 0, 0},
       {1, "5000", 0, 2000000000},
       {1, "-3", 1, -3000000},
       {1, "1.5mS", 0, 1500000},
       {0, "1.5", 0, 1500000000},
       {2, "7", 0, 7000},
       {3, "123.9", 0, 123},
       {3, "--5", 1, 5},
       {4, "3.434", 0, 10000000},
       {5, "1", 0, 887594},
       {6, "0.1", 0, 100000},
       {7, "5", 0, 0},
       {0, "1e300", 0, 2000000000},
       {0, "-1e300", 1, -2000000000},
       {0, "nan", 0, 0},
       {3, "99999999999999999999", 0, 2000000000},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Delay(c.units).DenormalizeValue(S(c.text), Flags(c.flags)), L(c.ns));
   }
   // With trim the lower limit is -2000000000, so negative entries are kept without the relative
   // flag. In "-1.5" the sign must cover the fraction too, giving -1500000 and not -500000.
   EXPECT_EQ(Denorm(Delay(1, true, true), S("-3")), L(-3000000));
   EXPECT_EQ(Denorm(Delay(1, true, true), S("-3000")), L(-2000000000));
   EXPECT_EQ(Denorm(Delay(1, true, true), S("-1.5")), L(-1500000));
   // This instance works in seconds and its lower limit is not 0: "0.1" is raised to 0.2 s and
   // "20" is cut to 10 s.
   EXPECT_EQ(Denorm(*GetPRAXReverbTimeDisplayNormalizer()(), S("0.1")), L(200000000));
   EXPECT_EQ(Denorm(*GetPRAXReverbTimeDisplayNormalizer()(), S("20")), L(10000000000LL));
   EXPECT_EQ(Norm(*GetPRAXReverbTimeDisplayNormalizer()(), L(2500000000LL)), S("2.500"));
}

TEST(DelayIndexDisplayTest, DelayFilterAndArchive)
{
   // The filter takes over just the decimal point: it is appended when the entry has none yet and
   // the unit has decimals, so nanoseconds refuse it. Digits are not handled here, and a refused
   // key leaves the entry unchanged.
   const struct
   {
      int32 units;
      const char* entry;
      const char* typed;
      bool handled;
      const char* after;
   } cases[] = {{1, "12", ".", true, "12."},
                {1, "", ".", true, "."},
                {1, "1.2", ".", false, "1.2"},
                {1, "12", "5", false, "12"},
                {3, "12", ".", false, "12"}};
   for (const auto& c : cases)
   {
      String entry = c.entry;
      EXPECT_EQ(Delay(c.units).FilterInputCharacter(entry, c.typed).IsOK(), c.handled);
      EXPECT_EQ(entry, c.after);
   }

   // Milliseconds with suffix, no trim and the range 0 .. 2000000000 are the archive defaults, so
   // none of them is written.
   EXPECT_EQ(Archive(Delay(1)).GetNumNames(), 0u);
   // All five settings differ from the defaults, which forces every field into the archive and
   // lets the round trip prove each one.
   const DelayDisplayNormalizer odd(6, false, true, -5, 7);
   const Message m = Archive(odd);
   for (const char* field : {"dd_s", "dd_u", "dd_trm", "dd_min", "dd_max"}) EXPECT_TRUE(Has(m, field)) << field;
   const ConstControlPointValueNormalizerRef back = RoundTrip(odd);
   ASSERT_TRUE(back());
   const auto& d = static_cast<const DelayDisplayNormalizer&>(*back());
   EXPECT_EQ(d.GetUnits(), 6);
   EXPECT_FALSE(d.GetShowUnits());
   EXPECT_TRUE(d.GetTrim());
   EXPECT_EQ(d.GetMinimum(), -5);
   EXPECT_EQ(d.GetMaximum(), 7);

   // Missing fields read as milliseconds with suffix, although a fresh instance starts in seconds.
   const ConstControlPointValueNormalizerRef plain =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Message(DELAY_DISPLAY_TYPE_CODE));
   ASSERT_TRUE(plain());
   EXPECT_EQ(Norm(*plain(), L(1234567)), S("1.235mS"));
   // The two instances differ just in their limits, so this fails if the checksum leaves the range
   // out.
   EXPECT_NE(odd.CalculateChecksum(), Delay(6, false, true).CalculateChecksum());
}

TEST(DelayIndexDisplayTest, Indexes)
{
   const IControlPointValueNormalizer& in = *GetIndexDisplayNormalizer("In")();
   // Indexes are stored from 0 and shown from 1. Flag value 2 adds the prefix, and flag value 1
   // shows the number without the added one, so 3 gives "In0". INT32_MAX shows as 2147483648,
   // which needs the addition done in a wider type. A float gives empty text, or "0" when
   // relative.
   const struct
   {
      ControlPointValue v;
      uint32 flags;
      const char* text;
   } shown[] = {{I(0), 2, "In1"},
                {I(0), 0, "1"},
                {I(0), 3, "In0"},
                {I(-1), 0, ""},
                {F(1), 0, ""},
                {F(1), 1, "0"},
                {I(INT32_MAX), 0, "2147483648"}};
   for (const auto& c : shown)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(in.NormalizeValue(c.v, Flags(c.flags)), S(c.text));
   }

   // Parsing undoes the offset: "in5" loses its prefix in either letter case and becomes 4. -1
   // stands for no index, so "0", "-7" and a prefix with no number all end there. With flag value
   // 1 the number is taken as typed, without offset or that floor. The sink index stops at 31, and
   // oversized numbers saturate before the one is subtracted, giving INT32_MAX - 1.
   const IControlPointValueNormalizer& sink = *GetPRAXSinkIndexDisplayNormalizer()();
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* text;
      uint32 flags;
      int32 index;
   } parsed[] = {{&in, "in5", 0, 4},
                 {&in, "0", 0, -1},
                 {&in, "-7", 0, -1},
                 {&in, "-7", 1, -7},
                 {&in, "In", 0, -1},
                 {&in, "I", 0, -1},
                 {&sink, "40", 0, 31},
                 {&sink, "32", 0, 31},
                 {&in, "99999999999", 0, INT32_MAX - 1},
                 {&in, "-99999999999", 1, INT32_MIN}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(c.n->DenormalizeValue(S(c.text), Flags(c.flags)), I(c.index));
   }

   // A null prefix is accepted and leaves the field out of the archive.
   EXPECT_FALSE(Has(Archive(*GetIndexDisplayNormalizer(nullptr)()), "id_pf"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(in);
   ASSERT_TRUE(back());
   EXPECT_EQ(static_cast<const IndexDisplayNormalizer&>(*back()).GetPrefix(), "In");
}

TEST(DelayIndexDisplayTest, AVBPaths)
{
   const char* path = "Rack A . Unit 3 . Stream 1, Rack B.Unit 4";
   // The first number limits the comma-separated entries and the second the dot-separated segments
   // kept from the front of each entry. Spaces around the parts are trimmed, and 0xFFFFFFFF acts
   // as no limit. With 2 segments "Stream 1" is dropped, while the shorter second entry stays
   // whole.
   const struct
   {
      uint32 entries, segments;
      const char* text;
   } cases[] = {{0xFFFFFFFF, 2, "Rack A.Unit 3, Rack B.Unit 4"},
                {1, 3, "Rack A.Unit 3.Stream 1"},
                {0, 0, ""},
                {0xFFFFFFFF, 0xFFFFFFFF, "Rack A.Unit 3.Stream 1, Rack B.Unit 4"}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(AVBPathNameDisplayNormalizer(c.entries, c.segments), S(path)), S(c.text));
   }
   const AVBPathNameDisplayNormalizer all(0xFFFFFFFF, 0xFFFFFFFF);
   // Empty entries and empty segments vanish along with their separators, so none are doubled or
   // left at the ends.
   EXPECT_EQ(Norm(all, S(",a..b,, c ,")), S("a.b, c"));
   EXPECT_EQ(Norm(all, I(3)).GetValueType(), VALUE_TYPE_UNSET);
   // The reverse direction passes a string through untouched, outer spaces included; other types
   // become an empty string.
   EXPECT_EQ(Denorm(all, S(" x.y ")), S(" x.y "));
   EXPECT_EQ(Denorm(all, I(3)), S(""));

   // Many entries join in linear time.
   String many;
   for (uint32 i = 0; i < 100000; i++) many += "a.b,";
   // Each entry takes five characters, "a.b" plus a comma and a space, and the last has no
   // separator: 500000 - 2 = 499998.
   EXPECT_EQ(Norm(all, S(many.Cstr())).GetValueString().Length(), (100000u * 5u) - 2u);

   EXPECT_EQ(Archive(all).GetNumNames(), 0u);
   const ConstControlPointValueNormalizerRef back = RoundTrip(AVBPathNameDisplayNormalizer(0, 3));
   ASSERT_TRUE(back());
   // A limit of 0 means show nothing, so it must be archived and not be mistaken for an absent
   // field.
   EXPECT_EQ(static_cast<const AVBPathNameDisplayNormalizer&>(*back()).GetMaxEntries(), 0u);
   EXPECT_EQ(static_cast<const AVBPathNameDisplayNormalizer&>(*back()).GetMaxSegments(), 3u);
   EXPECT_EQ(AVBPathNameDisplayNormalizer(2, 3).CalculateChecksum(), AVB_PATH_NAME_DISPLAY_TYPE_CODE - 1 + 34 + 3);
}

TEST(DelayIndexDisplayTest, EQTypes)
{
   const IControlPointValueNormalizer& n = *GetEQTypeDisplayNormalizer(1)();
   // The verbosity picks the wording, here the short names. Types run from 0 to 13, so 14 and -1
   // give an unset value, as does a float. A verbosity of 4 has no names and makes even a valid
   // type unset.
   EXPECT_EQ(Norm(n, I(8)), S("Paramt"));
   EXPECT_EQ(Norm(n, I(13)), S("Unknwn"));
   EXPECT_EQ(Norm(*GetEQTypeDisplayNormalizer(3)(), I(12)), S("1st Order High Pass"));
   EXPECT_EQ(Norm(*GetEQTypeDisplayNormalizer(0)(), I(7)), S("NOTCH"));
   for (const ControlPointValue& v : {I(14), I(-1), F(8)}) EXPECT_EQ(Norm(n, v).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(Norm(EQTypeDisplayNormalizer(4), I(8)).GetValueType(), VALUE_TYPE_UNSET);

   // Typed text matches as the beginning of a name, ignoring case and outer spaces. "Paramtx" is
   // longer than the name and fails. No match gives -1, while empty text gives an unset value.
   const struct
   {
      const char* text;
      int32 type;
   } parsed[] = {{"lo", 3}, {"PAR", 8}, {"xyz", -1}, {" paramt ", 8}, {"Paramtx", -1}, {"1st", 11}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.type));
   }
   EXPECT_EQ(Denorm(n, S("")).GetValueType(), VALUE_TYPE_UNSET);

   Queue<ControlPointValue> q;
   ASSERT_TRUE(n.EnumerateDenormalizedValueSequence(3, q).IsOK());
   EXPECT_EQ(Int32s(q), (std::vector<int32>{8, 9, 10}));
   // The count limits the total length of the queue, not the items added: with two already there
   // and a count of 3, one more is appended and the old ones stay.
   q.Clear();
   (void)q.AddTail(I(0));
   (void)q.AddTail(I(0));
   ASSERT_TRUE(n.EnumerateDenormalizedValueSequence(3, q).IsOK());
   EXPECT_EQ(Int32s(q), (std::vector<int32>{0, 0, 8}));
   q.Clear();
   ASSERT_TRUE(n.EnumerateDenormalizedValueSequence(100, q).IsOK());
   // The list has its own order and holds seven types; others, such as 12 and 13, can be shown but
   // are not offered.
   EXPECT_EQ(Int32s(q), (std::vector<int32>{8, 9, 10, 7, 3, 4, 6}));

   const ConstControlPointValueNormalizerRef back = RoundTrip(*GetEQTypeDisplayNormalizer(2)());
   ASSERT_TRUE(back());
   EXPECT_EQ(static_cast<const EQTypeDisplayNormalizer&>(*back()).GetVerbosity(), 2);
   EXPECT_FALSE(Has(Archive(*GetEQTypeDisplayNormalizer(0)()), "eqt_v"));
}

TEST(DelayIndexDisplayTest, Locations)
{
   const IControlPointValueNormalizer& n = *GetNyrel3LocationDisplayNormalizer()();
   EXPECT_EQ(Norm(n, I(3)), S("Output Pre Delay"));
   // An int32 out of range shows a placeholder, whereas a value of another type, even an int64
   // holding 3, is unset.
   EXPECT_EQ(Norm(n, I(6)), S("???"));
   EXPECT_EQ(Norm(n, I(-1)), S("???"));
   EXPECT_EQ(Norm(n, L(3)).GetValueType(), VALUE_TYPE_UNSET);
   // Case and inner spaces are ignored and a beginning is enough: "OUTPUTPRE" finds "Output Pre
   // Delay". Text that matches nothing gives -1.
   const struct
   {
      const char* text;
      int32 location;
   } parsed[] = {{"post eq", 4}, {"matrix", 2}, {"input", 0}, {"foo", -1}, {"OUTPUTPRE", 3}, {"processing", 1}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.location));
   }
   EXPECT_EQ(Denorm(n, S(" ")).GetValueType(), VALUE_TYPE_UNSET);
   Queue<ControlPointValue> q;
   ASSERT_TRUE(n.EnumerateDenormalizedValueSequence(100, q).IsOK());
   // Location 3 is missing from the offered list although it can be shown and typed.
   EXPECT_EQ(Int32s(q), (std::vector<int32>{0, 1, 2, 4, 5}));
}

TEST(DelayIndexDisplayTest, ChannelPositions)
{
   // Packs the zero-based position into one int32: frame from bit 16 up, slot in bits 8 to 15,
   // channel in the low 8 bits.
   const auto position = [](uint32 frame, uint32 slot, uint32 channel)
   { return I(static_cast<int32>((frame << 16) | (slot << 8) | channel)); };
   // Frames and channels print one higher than stored. Slot 2 prints as C, but slot 4 prints as 1
   // and slot 255 as 252, three less than stored. Frame 32 is the plug-in frame, where the slot is
   // a plain number plus one, so slot 5 prints as 6. Style 9 falls back to style 1.
   const struct
   {
      uint32 style;
      ControlPointValue v;
      const char* text;
   } cases[] = {{0, position(1, 2, 3), "2/C/4"},
                {1, position(1, 2, 3), "?/2/C/4"},
                {2, position(1, 2, 3), "Frame 2, Slot C, Chan 4 (?)"},
                {3, position(1, 2, 3), "Frame 2, Slot C, Chan 4\n?"},
                {2, position(32, 5, 0), "Plugins, Slot 6, Chan 1 (?)"},
                {0, position(32, 5, 0), "PL/6/1"},
                {0, position(0, 4, 0), "1/1/1"},
                {0, position(31, 255, 255), "32/252/256"},
                {9, position(1, 2, 3), "?/2/C/4"}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(ChannelPositionNormalizer(c.style), c.v), S(c.text));
   }
   EXPECT_EQ(Norm(ChannelPositionNormalizer(0), F(1)).GetValueType(), VALUE_TYPE_UNSET);
   // This display works one way: even text it produced itself parses to an unset value.
   EXPECT_EQ(Denorm(ChannelPositionNormalizer(0), S("2/C/4")).GetValueType(), VALUE_TYPE_UNSET);

   // A style outside 0 .. 3 is style 1, never a read past the shared instances.
   EXPECT_EQ(GetChannelPositionNormalizer(4)(), GetChannelPositionNormalizer(1)());
   EXPECT_EQ(GetChannelPositionNormalizer(0xFFFFFFFF)(), GetChannelPositionNormalizer(1)());
   for (uint32 style = 0; style < 4; style++)
      EXPECT_EQ(static_cast<const ChannelPositionNormalizer&>(*GetChannelPositionNormalizer(style)()).GetStyle(),
                style);
   // Style 3 differs from the fallback style 1, so a style lost in the archive would show up here.
   const ConstControlPointValueNormalizerRef back = RoundTrip(ChannelPositionNormalizer(3));
   ASSERT_TRUE(back());
   EXPECT_EQ(static_cast<const ChannelPositionNormalizer&>(*back()).GetStyle(), 3u);
}
