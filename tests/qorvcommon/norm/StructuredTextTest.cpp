// Structured values as text: points, fractions and repetitions with their words, dynamics times snapped to their
// resolution (typed numbers saturating), colours by name, variation or components, address-info rows, index lists
// and meter geometries; filters, offered choices and archives.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/norm/ColorTextNormalizer.h"
#include "qorvcommon/norm/DynamicsTimeTextNormalizer.h"
#include "qorvcommon/norm/NumberTextNormalizers.h"
#include "qorvcommon/norm/RecordTextNormalizers.h"

using namespace norm_test;

namespace structured_text_test
{

ControlPointValue M(const MessageRef& m)
{
   ControlPointValue v;
   v.SetValueMessage(m);
   return v;
}

// Colours are carried as the int32 with the same bits, so an opaque colour is negative: 0xFFFF0000
// becomes -65536.
ControlPointValue Color(uint32 argb)
{
   return I(static_cast<int32>(argb));
}

struct Case
{
   ControlPointValue in;
   ControlPointValue out;
};

// Runs a table in one direction: raw value to text when normalize is true, text to raw value
// otherwise. A mismatch is reported with its input and the loop goes on.
void Check(const IControlPointValueNormalizer& n, bool normalize, std::initializer_list<Case> cases)
{
   for (const Case& c : cases)
   {
      const ControlPointValue got = normalize ? Norm(n, c.in) : Denorm(n, c.in);
      EXPECT_EQ(got, c.out) << c.in.ToString().Cstr() << " gave " << got.ToString().Cstr();
   }
}

TEST(StructuredTextTest, Points)
{
   const PointStringNormalizer n;
   // False is the marker for an indeterminate point. True has no such meaning and gives nothing,
   // as does a value of another type.
   Check(n, true, {{P(1.5f, -2.0f), S("1.5, -2")}, {B(false), S("indeterminate")}, {B(true), EMPTY}, {F(1.0f), EMPTY}});
   // A missing second number reads as 0, and a shortened "Indet" is enough for the marker. Empty
   // text gives no value, whereas a lone comma counts as two empty numbers.
   Check(n, false,
         {{S("3, 4"), P(3.0f, 4.0f)},
          {S(" 3 "), P(3.0f, 0.0f)},
          {S("Indet"), B(false)},
          {S(""), EMPTY},
          {S(" , "), P(0.0f, 0.0f)},                                  // empty tokens read as 0
          {S("1e300, -1e300"), P(3.40282347e38f, -3.40282347e38f)}}); // held at the float range
}

TEST(StructuredTextTest, NormalizedFractions)
{
   const NormFloatStringControlPointValueNormalizer n;
   Check(n, true, {{F(0.5f), S("50.00%")}, {F(1.0f), S("100.00%")}, {B(false), S("indeterminate")}, {I(1), EMPTY}});
   // Typed numbers are percentages: 25 becomes 0.25, while 250 becomes 2.5 and is held at 1. Blank
   // text gives no value instead of 0.
   Check(n, false, {{S("25"), F(0.25f)}, {S("250"), F(1.0f)}, {S("i"), B(false)}, {S("  "), EMPTY}});
   // Relative mode extends the range down to -1, so -2.5 is held there and not at 0.
   EXPECT_EQ(n.DenormalizeValue(S("-250"), Relative()), F(-1.0f));
}

TEST(StructuredTextTest, Repetitions)
{
   const RepetitionsDisplayNormalizer n;
   Check(n, true, {{F(-1.0f), S("Infinite")}, {F(3.0f), S("3.00")}, {I(3), S("")}});
   // The raw value -1 means infinite and is also the lower limit, so a typed -5 ends up as
   // infinite. The upper limit is 1000.
   Check(n, false, {{S("inf"), F(-1.0f)}, {S("2000"), F(1000.0f)}, {S("7"), F(7.0f)}, {S("-5"), F(-1.0f)}});

   Queue<ControlPointValue> q;
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(3, q), B_NO_ERROR);
   ASSERT_EQ(q.GetNumItems(), 3u);
   EXPECT_EQ(q[2], F(3.0f));
   q.Clear();
   // Asking for more choices than exist gives the eight on offer, with infinite placed last, after
   // 100.
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(20, q), B_NO_ERROR);
   ASSERT_EQ(q.GetNumItems(), 8u);
   EXPECT_EQ(q[6], F(100.0f));
   EXPECT_EQ(q[7], F(-1.0f));

   String entry = "12";
   // One typed letter replaces the whole entry with the word. For a digit the filter returns
   // B_UNIMPLEMENTED and leaves the entry as it was.
   EXPECT_EQ(n.FilterInputCharacter(entry, "I"), B_NO_ERROR);
   EXPECT_STREQ(entry.Cstr(), "Infinite");
   entry = "12";
   EXPECT_EQ(n.FilterInputCharacter(entry, "5"), B_UNIMPLEMENTED);
   EXPECT_STREQ(entry.Cstr(), "12");
}

TEST(StructuredTextTest, DynamicsTimes)
{
   // The arguments are the resolution and the minimum in nanoseconds, here 0.1 ms and 0.2 ms; the
   // text is in milliseconds. For INT64_MAX the nearest multiple of the resolution lies above the
   // int64 range, so the expected text ends in .700 and not .800.
   const DynamicsTimeDisplayNormalizer attack(100000, 200000);
   Check(attack, true,
         {{L(12345678), S("12.300ms")},
          {L(0), S("0.000ms")},
          {L(-5), S("")},
          {I(5), S("")},
          {L(INT64_MAX), S("9223372036854.700ms")}}); // no overflow at the top of the range
   // Typed 12.35 ms is 12350000 ns, halfway between two steps, and goes up to 12400000. Text that
   // is not a number counts as 0 and is raised to the minimum.
   Check(attack, false,
         {{S("12.35"), L(12400000)},
          {S("0.05"), L(200000)},     // the minimum
          {S("9000"), L(5000000000)}, // the maximum
          {S("x"), L(200000)},
          // Numbers too large for int64 nanoseconds saturate at the top, not wrap to the bottom.
          {S("1e300"), L(5000000000)},
          {S("9223372036854.775807"), L(5000000000)},
          {S("-1e300"), L(200000)}});
   // The lowest relative value is the minimum less the maximum, the largest step down that two
   // values in range can be apart.
   EXPECT_EQ(attack.DenormalizeValue(S("-9000"), Relative()), L(200000 - 5000000000));

   const DynamicsTimeDisplayNormalizer hold(100000, 0);
   // 0.01 ms is 10000 ns, which snaps to 0. With no minimum above it, 0 stands.
   EXPECT_EQ(Denorm(hold, S("0.01")), L(0));
   EXPECT_EQ(Denorm(hold, S("-3")), L(0));

   // A second decimal point is refused, and a refusal must leave the entry unchanged.
   const struct
   {
      const char* entry;
      const char* typed;
      status_t ret;
      const char* after;
   } filters[] = {
       {"12", ".", B_NO_ERROR, "12."}, {"12.3", ".", B_BAD_ARGUMENT, "12.3"}, {"12", "5", B_BAD_ARGUMENT, "12"}};
   for (const auto& f : filters)
   {
      String entry = f.entry;
      EXPECT_EQ(attack.FilterInputCharacter(entry, f.typed), f.ret) << f.entry << " + " << f.typed;
      EXPECT_STREQ(entry.Cstr(), f.after);
   }
}

TEST(StructuredTextTest, DynamicsTimeArchives)
{
   // The hold time's minimum 0 is not written; the factory's copy then has no minimum either.
   const Message holdArchive = Archive(DynamicsTimeDisplayNormalizer(100000, 0));
   EXPECT_FALSE(Has(holdArchive, "mv"));
   const ConstControlPointValueNormalizerRef hold =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(holdArchive);
   ASSERT_TRUE(dynamic_cast<const DynamicsTimeDisplayNormalizer*>(hold()));
   // Shows that the absent field was read as 0: a minimum of 200000 would have raised this entry.
   EXPECT_EQ(Denorm(*hold(), S("0.01")), L(0));

   const DynamicsTimeDisplayNormalizer attack(100000, 200000);
   EXPECT_TRUE(Has(Archive(attack), "mv"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(attack);
   ASSERT_TRUE(back());
   EXPECT_EQ(Denorm(*back(), S("0.01")), L(200000));
   // The two differ in their minimum alone, so the checksum has to cover it.
   EXPECT_NE(attack.CalculateChecksum(), DynamicsTimeDisplayNormalizer(100000, 0).CalculateChecksum());

   DynamicsTimeDisplayNormalizer other(100000, 300000);
   // An archive of another class is refused before anything is taken from it, so the minimum set
   // in the constructor survives.
   EXPECT_EQ(other.SetFromArchive(Archive(RepetitionsDisplayNormalizer())), B_TYPE_MISMATCH);
   EXPECT_EQ(other.GetMinimum(), 300000);
}

TEST(StructuredTextTest, Colors)
{
   const RGBStringNormalizer n;
   // A name is given only when the alpha matches too: the same red with alpha 0 is written as
   // components.
   Check(n, true,
         {{Color(0xFFFF0000), S("Red")},
          {Color(0x00FF0000), S("255,0,0")},
          {Color(0), S("None")},
          {Color(0xFF102030), S("16,32,48")},
          {S("Red"), EMPTY}});
   // Names ignore case and outer blanks. The light variations add a share of 255 to the channels:
   // a third is 85, so navy's 0x80 becomes 0xD5 and its zeros 0x55. These results have alpha 0,
   // while typed components get 0xFF. A component keeps its low eight bits, so 300 becomes 0x2C;
   // missing ones are 0, which makes an unknown name black.
   Check(n, false,
         {{S("navy"), Color(0xFF000080)},
          {S(" LIGHT GRAY "), Color(0xFFC0C0C0)},
          {S("light red"), Color(0x00FF4040)},
          {S("very dark white"), Color(0x00AAAAAA)},
          {S("very light navy"), Color(0x005555D5)},
          {S("dark blue"), Color(0x003F3FBF)},
          {S("rgb 300, 20, 10"), Color(0xFF2C140A)},
          {S("1,2"), Color(0xFF010200)},
          {S("purple"), Color(0xFF000000)},
          {S("light purple"), Color(0xFF000000)}});

   // The 7 is a sentinel: both failures, a prefix without a colour and an unknown colour, must
   // leave the output alone.
   ControlPointValue out = I(7);
   EXPECT_EQ(n.FindVariation("dark", "dark ", out, -0.25f), B_BAD_ARGUMENT);
   EXPECT_EQ(n.FindVariation("dark mauve", "dark ", out, -0.25f), B_BAD_ARGUMENT);
   EXPECT_EQ(out, I(7));

   Queue<ControlPointValue> q;
   // A request for no choices still yields one, the "None" colour. A large request stops at the
   // full list of 20.
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(0, q), B_NO_ERROR);
   ASSERT_EQ(q.GetNumItems(), 1u);
   EXPECT_EQ(q[0], Color(0));
   q.Clear();
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(5, q), B_NO_ERROR);
   ASSERT_EQ(q.GetNumItems(), 5u);
   EXPECT_EQ(q[4], Color(0xFF00FF00));
   q.Clear();
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(100, q), B_NO_ERROR);
   EXPECT_EQ(q.GetNumItems(), 20u);
}

TEST(StructuredTextTest, AddressInfoRows)
{
   const AddressInfoStringNormalizer n;
   const ControlPointAddressInfo& row = GetAddressInfo(ControlPointAddress(static_cast<int16>(0x800A)));
   const MessageRef archive = GetArchiveMessageFromPool(row);
   ASSERT_TRUE(archive());
   // The text made from the archive must match what the original row prints, so a field lost on
   // the way would show here if the row prints it.
   EXPECT_EQ(Norm(n, M(archive)), S(row.ToString().Cstr()));
   EXPECT_EQ(Norm(n, S("x")), EMPTY);
   EXPECT_EQ(Denorm(n, S("(WinType=0 setP=3 synP=38)")), EMPTY); // rows cannot be typed
}

TEST(StructuredTextTest, IndexSequences)
{
   const IndexSequenceStringNormalizer n;
   // Both directions bring text into the same short form, so one table serves for both.
   // Neighbouring numbers join into a range, upwards or downwards, and a typed colon range is
   // accepted.
   for (const bool normalize : {true, false})
      Check(n, normalize,
            {{S("1,2,3,5"), S("1-3,5")},
             {S("3, 2, 1"), S("3-1")},
             {S(" 3 , 2  1 "), S("3-1")}, // blanks beside commas or at the ends add no items
             {S("[1:3 5]"), S("1-3,5")},
             {S("1,,2"), S("1,0,2")}, // an item typed empty stays
             {S(""), S("")}});
}

TEST(StructuredTextTest, MeterGeometries)
{
   const MeterGeometryDisplayNormalizer n;
   // A missing value and one of the wrong type both give a fixed phrase instead of an empty
   // result.
   EXPECT_EQ(Norm(n, EMPTY), S("(no meter Geometry present)"));
   EXPECT_EQ(Norm(n, S("x")), S("(no meter Geometry present)"));

   MeterGeometry g;
   g.SetSystemKey(42);
   const MessageRef archive = GetArchiveMessageFromPool(g);
   ASSERT_TRUE(archive());
   EXPECT_EQ(Norm(n, M(archive)), S(g.ToString().Cstr()));
   EXPECT_EQ(Denorm(n, S("anything")), EMPTY);
}

TEST(StructuredTextTest, ArchivesOfTheStringBasedClasses)
{
   const ConstControlPointValueNormalizerRef reps = RoundTrip(RepetitionsDisplayNormalizer());
   // The cast proves that the factory rebuilt the derived class and not just its string base; the
   // limit of 1000 below shows that its range works as well.
   ASSERT_TRUE(dynamic_cast<const RepetitionsDisplayNormalizer*>(reps()));
   EXPECT_EQ(Denorm(*reps(), S("2000")), F(1000.0f));

   // The normalized-fraction class has no creator: its archive is not rebuilt.
   const NormFloatStringControlPointValueNormalizer fraction;
   EXPECT_FALSE(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Archive(fraction))());
}

} // namespace structured_text_test
