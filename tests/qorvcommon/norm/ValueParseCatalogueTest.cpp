// The value-parse catalogue: which categories have a text normalizer, which share one, the formatted texts with their
// ranges, the enumerations and filter types, the display entries as their getters hand them out, and the creator
// with which the factory rebuilds the catalogue's archives.
#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/DecibelTextNormalizers.h"
#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"
#include "support/LogCapture.h"

using namespace norm_test;

namespace
{

// Returns a bare pointer, null for a category without a normalizer. The reference it came from is
// gone on return, so the pointer is good only because the catalogue keeps its entries.
const IControlPointValueNormalizer* Entry(ValueCategory category, uint32 variant = 7)
{
   return GetValueParseNormalizer(category, variant)();
}

// Lists the texts an enumeration offers, in its own order, by turning each enumerated value back
// into text. The limit of 1000 lies well above the 151 entries of the longest table tested here.
std::vector<std::string> Texts(const IControlPointValueNormalizer& n)
{
   Queue<ControlPointValue> q;
   EXPECT_EQ(n.EnumerateDenormalizedValueSequence(1000, q), B_NO_ERROR);
   std::vector<std::string> ret;
   for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(Norm(n, q[i]).GetValueString().Cstr());
   return ret;
}

} // namespace

TEST(ValueParseCatalogueTest, CategoriesWithoutATextNormalizer)
{
   // These 15 gaps lie within 0 .. 118, which leaves 104 categories with a normalizer. The loop
   // runs two past either end, so that negative and too large categories are seen to give null as
   // well.
   const std::set<ValueCategory> none = {0, 2, 29, 32, 39, 42, 45, 46, 56, 59, 65, 66, 67, 77, 112};
   for (ValueCategory c = -2; c <= 120; c++)
   {
      const bool expected = (c >= 0) && (c <= 118) && (none.count(c) == 0);
      EXPECT_EQ(Entry(c) != nullptr, expected) << "category " << c;
      EXPECT_EQ(Entry(c), Entry(c)) << "category " << c; // shared, not remade
   }
   // The comparisons are of addresses, so they tell one shared object from two objects with equal
   // settings.
   EXPECT_EQ(Entry(7), Entry(85));
   EXPECT_EQ(Entry(6), Entry(113));
   EXPECT_EQ(Entry(48), Entry(49));
   EXPECT_EQ(Entry(13), Entry(116));
   // These two have the same class but different ranges: "max" is 10 in category 12 and 20 in
   // category 111.
   EXPECT_NE(Entry(12), Entry(111));
   EXPECT_NE(Entry(35), Entry(44));
   EXPECT_NE(Entry(91), Entry(109)); // equal settings, separate entries
}

TEST(ValueParseCatalogueTest, FormattedTextsAndTheirRanges)
{
   // The limits are those of the stored value, not of the typed number. Category 8 shows 1.5 as
   // "150%" and so divides typed numbers by 100, and category 25 shows 0 as "1". Whole-number
   // texts round: 99.6 shows as "100Hz".
   const struct
   {
      ValueCategory category;
      ControlPointValue lowest;  // what a hugely negative typed number gives
      ControlPointValue highest; // what a huge typed number gives
      ControlPointValue raw;
      const char* shown;
   } cases[] = {
       {5, F(1.0f), F(20.0f), F(2.5f), "2.50"},
       {6, F(0.5f), F(10.0f), F(1.41f), "1.41"},
       {7, F(20.0f), F(20480.0f), F(1000.0f), "1000Hz"},
       {83, F(20.0f), F(20480.0f), F(99.6f), "100Hz"},
       {8, F(-1000.0f), F(1000.0f), F(1.5f), "150%"},
       {9, F(-360.0f), F(360.0f), F(45.5f), "45.50"},
       {10, I(-1), I(9999), I(42), "42"},
       {14, F(-10000.0f), F(10000.0f), F(1.25f), "1.25"},
       {18, F(0.0f), F(100.0f), F(12.5f), "12.50%"},
       {20, F(0.7f), F(0.99f), F(0.8f), "0.80"},
       {21, F(2.0f), F(20.0f), F(3.0f), "3.00"},
       {25, I(-1), I(576), I(0), "1"},
       {38, I(-512), I(512), I(3), "3ms"},
       {48, F(-10000.0f), F(10000.0f), F(-2.0f), "-2.00"},
       {53, F(0.1f), F(1.0f), F(0.5f), "0.50"},
       {57, F(0.0f), F(5.0f), F(1.5f), "1.500v"},
       {91, I(1), I(16), I(3), "3"},
       {92, I(0), I(14), I(3), "3"},
       {96, F(0.0f), F(45.0f), F(21.5f), "21.5C"},
       {97, F(0.0f), F(150.0f), F(3.0f), "3.0m"},
       {98, F(0.0f), F(15000.0f), F(100.0f), "100.0m"},
       {100, F(32.0f), F(20000.0f), F(1000.0f), "1000.00Hz"},
       {102, F(16.0f), F(10000.0f), F(80.0f), "80.00Hz"},
       {104, F(10.0f), F(99.0f), F(12.0f), "12.00"},
       {106, I(1), I(2), I(2), "2"},
       {107, I(8), I(32), I(16), "16"},
       {108, I(1), I(32), I(5), "5"},
       {109, I(1), I(16), I(5), "5"},
       {115, L(250000), L(2000000), L(500000), "500000ns"},
       {117, F(0.0f), F(1414.2135f), F(3.0f), "3.00"},
       {118, F(-180.0f), F(180.0f), F(-90.0f), "-90.00"},
   };
   for (const auto& c : cases)
   {
      const IControlPointValueNormalizer* n = Entry(c.category);
      ASSERT_TRUE(n) << c.category;
      // Nine digits fit an int32, so the number itself is read without overflow and only the
      // category's range cuts it. The number is also large enough to pass the limits after the
      // division by 100 in category 8.
      EXPECT_EQ(Denorm(*n, S("-999999999")), c.lowest) << c.category;
      EXPECT_EQ(Denorm(*n, S("999999999")), c.highest) << c.category;
      EXPECT_EQ(Norm(*n, c.raw), S(c.shown)) << c.category;
      // These plain texts carry no data type key, unlike displays such as the time codes, whose
      // key is their category.
      EXPECT_EQ(n->GetDataTypeKey(), -1) << c.category;
   }

   // Without a range.
   EXPECT_EQ(Denorm(*Entry(1), S("-999999999")), I(-999999999));
   EXPECT_EQ(Norm(*Entry(1), I(7)), S("7"));
   // 8589934592 is 2 to the 33rd, so it would be lost if category 52 read through an int32.
   EXPECT_EQ(Denorm(*Entry(52), S("8589934592")), L(8589934592LL));
   EXPECT_EQ(Norm(*Entry(16), S("Kick drum")), S("Kick drum"));
   // Typed text loses its outer spaces, while the inner one stays.
   EXPECT_EQ(Denorm(*Entry(16), S(" Kick drum ")), S("Kick drum"));

   // The rate's scale and the channel numbers' offset, both ways.
   EXPECT_EQ(Denorm(*Entry(8), S("150")), F(1.5f));
   // The range is applied after the scale: 200000 / 100 is 2000, cut to 1000. Cutting first would
   // give 10.
   EXPECT_EQ(Denorm(*Entry(8), S("200000")), F(1000.0f));
   EXPECT_EQ(Denorm(*Entry(25), S("1")), I(0));
   EXPECT_EQ(Denorm(*Entry(25), S("0")), I(-1));
   // Here too the shift comes first: 999 becomes 998 and is cut to 576. Cutting first would give
   // 575.
   EXPECT_EQ(Denorm(*Entry(25), S("999")), I(576));
   EXPECT_EQ(Entry(25)->DenormalizeValue(S("3"), Relative()), I(3)); // a change is not shifted
}

TEST(ValueParseCatalogueTest, Enumerations)
{
   // Several spellings read as the same flag, but just one is shown for each value.
   const IControlPointValueNormalizer& flags = *Entry(3);
   for (const char* t : {"TRUE", "T", "1", "true", "t"}) EXPECT_EQ(Denorm(flags, S(t)), B(true)) << t;
   for (const char* t : {"FALSE", "f", "0"}) EXPECT_EQ(Denorm(flags, S(t)), B(false)) << t;
   EXPECT_EQ(Norm(flags, B(true)), S("true"));
   EXPECT_EQ(Norm(flags, B(false)), S("false"));
   // Empty text reads as the empty value, not as false.
   EXPECT_EQ(Denorm(flags, S("")), EMPTY);

   // The lists fix the order as well as the texts, so an entry added or moved in a table must be
   // changed here too.
   const struct
   {
      ValueCategory category;
      std::vector<std::string> texts; // in enumeration order, the empty value's first
   } maps[] = {
       {31, {"", "Low", "Mid"}},
       {37, {"", "Stop", "Pause", "Play", "Record"}},
       {41, {"", "Stop", "Run", "Restart"}},
       {47, {"", "Stop", "Pause", "Play"}},
       {55, {"", "Disabled", "ER", "PRAX-16", "PRAX-32"}},
       {81, {"", "6 dB/Oct", "12 dB/Oct", "18 dB/Oct", "24 dB/Oct", "30 dB/Oct", "36 dB/Oct", "48 dB/Oct"}},
       {82, {"", "6 dB/Oct", "12 dB/Oct", "18 dB/Oct", "24 dB/Oct", "30 dB/Oct", "36 dB/Oct"}},
       {94, {"", "Dim", "Normal", "Bright"}},
       {95, {"", "Green", "Blue", "Yellow", "Cyan", "Magenta"}},
       {105, {"", "Beam Spread", "Steer Up"}},
   };
   for (const auto& m : maps) EXPECT_EQ(Texts(*Entry(m.category)), m.texts) << m.category;

   EXPECT_EQ(Norm(*Entry(81), I(3)), S("18 dB/Oct"));
   // The stored number is not the position in the list: 18 dB is 3 and 48 dB is 8, the slope
   // divided by 6, although 48 dB is the seventh slope listed. Category 82 ends at 36 dB and
   // therefore has no text for 8.
   EXPECT_EQ(Norm(*Entry(81), I(8)), S("48 dB/Oct"));
   EXPECT_EQ(Norm(*Entry(82), I(8)), EMPTY);
   // Stop, Pause and Play count from 0, so "play" is 2.
   EXPECT_EQ(Denorm(*Entry(37), S("play")), I(2)); // any letter case
   EXPECT_EQ(Denorm(*Entry(105), S("steer up")), I(1));

   // The name table: 150 delay-integration types, then 9 array products.
   EXPECT_EQ(Texts(*Entry(103)).size(), 151u);
   EXPECT_EQ(Texts(*Entry(110)).size(), 10u);
   EXPECT_EQ(Norm(*Entry(103), I(17)), S("Delay type 17"));
   // The numbering starts at 0, so 149 is the last delay type and 150 has no text; likewise 8 is
   // the last array product.
   EXPECT_EQ(Norm(*Entry(103), I(150)), EMPTY);
   EXPECT_EQ(Norm(*Entry(110), I(3)), S("Array product 3"));
   EXPECT_EQ(Denorm(*Entry(110), S("ARRAY PRODUCT 8")), I(8));
}

TEST(ValueParseCatalogueTest, CategoriesServedByTheTextClasses)
{
   // Each category's class, by its archive code ('norm' + n), and a text that only its settings give.
   const struct
   {
      ValueCategory category;
      uint32 n;
      const char* typed;
      ControlPointValue read;
   } cases[] = {
       {12, 28, "max", F(10.0f)},
       {111, 28, "max", F(20.0f)},
       {43, 29, "+60", F(50.0f)},
       {13, 22, "3, 4", P(3.0f, 4.0f)},
       {116, 22, "i", B(false)},
       {15, 58, "25", F(0.25f)},
       {23, 23, "input", I(-32758)},
       {28, 30, "inf", F(-1.0f)},
       {35, 27, "0", L(200000)},
       {44, 27, "0", L(0)},
       {36, 24, "3.99", I(0x3F02)},
       {50, 33, "x", EMPTY},
       {51, 32, "navy", I(static_cast<int32>(0xFF000080))},
       {54, 34, "30 drop", I(0x0102)},
       {58, 38, "19200,7e2,s", S("19200,7E2,S")},
       {60, 40, "alt", I(1)},
       {61, 41, "MatrixRow", I(-32598)},
       {62, 42, "3, 2, 1", S("3-1")},
       {63, 43, "sweep", I(3)},
       {64, 44, "loop", I(3)},
       {89, 55, "aes", I(2)},
       {93, 57, "x", EMPTY},
   };
   for (const auto& c : cases)
   {
      const IControlPointValueNormalizer* n = Entry(c.category);
      ASSERT_TRUE(n) << c.category;
      // The type code is what an archive of the entry is recognized by, so a changed code would
      // leave stored archives unreadable.
      EXPECT_EQ(n->TypeCode(), NormalizerTypeCode(c.n)) << c.category;
      EXPECT_EQ(Denorm(*n, S(c.typed)), c.read) << c.category << " " << c.typed;
   }
}

TEST(ValueParseCatalogueTest, FilterTypes)
{
   // The two tables agree on types such as 8 and 9 and part at 11, which is "Low Pass" in one and
   // "2nd Order" in the other; 12 exists only for the high pass. A stored number therefore needs
   // its category to be named correctly.
   const IControlPointValueNormalizer& lowPass = *Entry(99);
   const IControlPointValueNormalizer& highPass = *Entry(101);
   EXPECT_EQ(Norm(lowPass, I(11)), S("Low Pass"));
   EXPECT_EQ(Norm(lowPass, I(12)), EMPTY);
   EXPECT_EQ(Norm(highPass, I(11)), S("2nd Order"));
   EXPECT_EQ(Norm(highPass, I(12)), S("Elliptical"));
   for (const IControlPointValueNormalizer* n : {&lowPass, &highPass})
   {
      EXPECT_EQ(Norm(*n, I(9)), S("Linkwitz-Reily 12dB/Oct"));
      EXPECT_EQ(Denorm(*n, S("Butterworth 48dB/Oct")), I(8));
   }
   // The names are compared exactly; a typed name in other letters falls back to the closest one.
   EXPECT_EQ(Denorm(lowPass, S("low pass")), I(11));
   EXPECT_EQ(Texts(lowPass).front(), "");
   EXPECT_EQ(Texts(highPass).size(), 13u);

   // Its archive is a plain map's with the same tables.
   const Message archive = Archive(highPass);
   EXPECT_EQ(archive.what, NormalizerTypeCode(4));
   const ConstControlPointValueNormalizerRef back =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive);
   // The cast also fails on a null reference, so the lines after it can use the object.
   ASSERT_TRUE(dynamic_cast<const MapControlPointValueNormalizer*>(back()));
   EXPECT_EQ(Norm(*back(), I(12)), S("Elliptical"));
   // Equal checksums cover the whole tables, where the text above covers one entry.
   EXPECT_EQ(back()->CalculateChecksum(), highPass.CalculateChecksum());
}

TEST(ValueParseCatalogueTest, DisplayEntriesAreTheirGettersInstances)
{
   // The getters' arguments are the settings of the category, so this table also records which
   // categories share an entry: 24, 78 and 79 have one delay display, and 87, 88 and 114 have
   // another. Category 30 appears with 7 because that is the variant Entry passes by default.
   const struct
   {
      ValueCategory category;
      ConstControlPointValueNormalizerRef expected;
   } cases[] = {
       {4, GetPanDisplayNormalizer()},
       {11, GetEQGainDisplayNormalizer(false)},
       {17, GetWaitFadeDisplayNormalizer(false)},
       {19, GetPRAXReverbTimeDisplayNormalizer()},
       {22, GetPRAXERDelayDisplayNormalizer()},
       {24, GetDelayDisplayNormalizer(1, true, false)},
       {78, GetDelayDisplayNormalizer(1, true, false)},
       {79, GetDelayDisplayNormalizer(1, true, false)},
       {87, GetDelayDisplayNormalizer(1, true, true)},
       {88, GetDelayDisplayNormalizer(1, true, true)},
       {114, GetDelayDisplayNormalizer(1, true, true)},
       {26, GetPreampGainDisplayNormalizer("dBu")},
       {27, GetAnalogScaleDisplayNormalizer("dB")},
       {30, GetNanosecondSMPTEDisplayNormalizer(7)},
       {33, GetCrossfadeDisplayNormalizer()},
       {34, GetEQTypeDisplayNormalizer(1)},
       {40, GetMTCDisplayNormalizer(true, true)},
       {68, GetUDPOutputRateDisplayNormalizer()},
       {69, GetMTCCountDisplayNormalizer()},
       {70, GetPRAXSinkIndexDisplayNormalizer()},
       {71, GetControlLocationDisplayNormalizer(0xFFFFFFFF)},
       {72, GetAVBEntityNameDisplayNormalizer(0xFFFFFFFF)},
       {73, GetSampleRateDisplayNormalizer(false)},
       {74, GetAESClockSourceDisplayNormalizer()},
       {75, GetCueListEntryIDChordDisplayNormalizer()},
       {76, GetTesseraPositionDetailDisplayNormalizer()},
       {80, GetEQGainDisplayNormalizer(true)},
       {90, GetNyrel3LocationDisplayNormalizer()},
   };
   for (const auto& c : cases)
   {
      // Without this check a getter returning null would match a missing entry, and the comparison
      // would pass.
      ASSERT_TRUE(c.expected()) << c.category;
      EXPECT_EQ(Entry(c.category), c.expected()) << c.category;
   }

   // The time-code format of category 30 is the variant, at most 8.
   EXPECT_EQ(Entry(30, 0), GetNanosecondSMPTEDisplayNormalizer(0)());
   EXPECT_EQ(Entry(30, 8), GetNanosecondSMPTEDisplayNormalizer(8)());
   // A variant of 12 is cut to 8. This differs from the getter's own rule, by which a format out
   // of range becomes 0.
   EXPECT_EQ(Entry(30, 12), GetNanosecondSMPTEDisplayNormalizer(8)());
   EXPECT_NE(Entry(30, 12), Entry(30, 7));
   EXPECT_EQ(Entry(4, 12), Entry(4, 7)); // no other category looks at the variant
}

TEST(ValueParseCatalogueTest, CreatorMakesNewCopiesOfItsClasses)
{
   const struct
   {
      uint32 n;
      ValueCategory category; // whose entry the copy is of; -1 for a class made new
   } codes[] = {{16, 40}, {22, 13}, {23, 23}, {24, 36}, {25, 26}, {26, 27}, {27, -1}, {28, -1},
                {29, -1}, {30, 28}, {32, 51}, {33, 50}, {38, 58}, {40, 60}, {41, 61}, {42, 62},
                {43, 63}, {44, 64}, {47, 68}, {48, 69}, {55, 89}, {56, 90}};
   for (const auto& c : codes)
   {
      const uint32 code = NormalizerTypeCode(c.n);
      const ControlPointValueNormalizerRef made = CreateValueParseNormalizerObj(code);
      ASSERT_TRUE(made()) << c.n;
      EXPECT_EQ(made()->TypeCode(), code) << c.n;
      // A copy keeps the data type key of the entry it was made from, while a class made new
      // starts with -1.
      EXPECT_EQ(made()->GetDataTypeKey(), (c.category >= 0) ? Entry(c.category)->GetDataTypeKey() : -1) << c.n;
      if (c.category >= 0)
      {
         // Through a dereferenced pointer typeid gives the class of the object itself, so a copy
         // cut down to a base class would be noticed.
         const IControlPointValueNormalizer* copy = made();
         const IControlPointValueNormalizer* shared = Entry(c.category);
         EXPECT_NE(copy, shared) << c.n;
         EXPECT_EQ(typeid(*copy), typeid(*shared)) << c.n;
      }
      // The first object is still held here, so the second cannot have been given its address.
      EXPECT_NE(made(), CreateValueParseNormalizerObj(code)()) << c.n; // a new object on every call
   }

   const ControlPointValueNormalizerRef levels = CreateValueParseNormalizerObj(DECIBEL_STRING_TYPE_CODE);
   ASSERT_TRUE(dynamic_cast<const DecibelStringNormalizer*>(levels()));
   // The object reads "max" as 10, just as category 12 does, but it is an object of its own that a
   // caller may change.
   EXPECT_NE(levels(), Entry(12));
   EXPECT_EQ(Denorm(*levels(), S("max")), F(10.0f));
   EXPECT_EQ(Denorm(*levels(), S("min")), F(-90.0f));

   // 34, 57 and 58 are the classes of categories 54, 93 and 15, which exist in the catalogue but
   // cannot be created from a code. The answer is a null reference.
   for (const uint32 n : {0u, 34u, 57u, 58u, 200u, 12u, 36u})
      EXPECT_FALSE(CreateValueParseNormalizerObj(NormalizerTypeCode(n))()) << n;
   EXPECT_FALSE(CreateValueParseNormalizerObj(0)());
}

TEST(ValueParseCatalogueTest, FactoryRebuildsTheCataloguesArchives)
{
   // Every entry whose class has a creator comes back from its archive as the same class with the same settings;
   // but for the display codes that the value normalizers of the same codes answer first (preamp gain, analog scale,
   // output rate) and the three classes without a creator.
   const std::set<uint32> notRebuilt = {PREAMP_GAIN_DISPLAY_TYPE_CODE,
                                        ANALOG_SCALE_DISPLAY_TYPE_CODE,
                                        UDP_OUTPUT_RATE_DISPLAY_TYPE_CODE,
                                        TIME_CODE_HINT_STRING_TYPE_CODE,
                                        METER_GEOMETRY_DISPLAY_TYPE_CODE,
                                        NORM_FLOAT_STRING_TYPE_CODE,
                                        0};
   for (ValueCategory c = 0; c <= 118; c++)
   {
      const IControlPointValueNormalizer* n = Entry(c);
      // The null check has to come first, since the type code is read through the pointer. The 0
      // in the set skips entries that have no type code to be rebuilt by.
      if ((n == nullptr) || (notRebuilt.count(n->TypeCode()))) continue;
      const ConstControlPointValueNormalizerRef back = RoundTrip(*n);
      ASSERT_TRUE(back()) << "category " << c;
      EXPECT_NE(back(), n);
      // Comparing the two archives compares the stored settings of any class without knowing its
      // accessors.
      EXPECT_EQ(Archive(*back()), Archive(*n)) << "category " << c;
   }

   // The three classes without a creator are refused, with the factory's line.
   LogCapture log;
   // The archives themselves can be written; it is the way back that gives a null reference.
   for (const ValueCategory c : {15, 54, 93})
   {
      const Message archive = Archive(*Entry(c));
      EXPECT_FALSE(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive)()) << c;
   }
   EXPECT_TRUE(log.Contains("Unknown type code"));
}
