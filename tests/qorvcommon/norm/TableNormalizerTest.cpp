// The map, constant, equality and comparison normalizers and their archives.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/ComparisonControlPointValueNormalizer.h"
#include "qorvcommon/norm/ConstantControlPointValueNormalizer.h"
#include "qorvcommon/norm/EqualityControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"

using namespace norm_test;

namespace
{

// Two entries whose order matters to the enumeration test. The checks are EXPECT because ASSERT
// returns without a value, which a function with a result does not allow.
MapControlPointValueNormalizer FilterNames()
{
   MapControlPointValueNormalizer m;
   m.SetCaseSensitive(false);
   EXPECT_TRUE(m.PutMapping(I(1), S("Low Pass")).IsOK());
   EXPECT_TRUE(m.PutMapping(I(2), S("High Pass")).IsOK());
   return m;
}

} // namespace

TEST(TableNormalizerTest, MapLooksUpBothWaysAndRetriesTheClosestText)
{
   const MapControlPointValueNormalizer m = FilterNames();
   EXPECT_STREQ(Norm(m, I(1)).GetValueString().Cstr(), "Low Pass"); // stored values keep their case
   // Text without an exact entry goes to the key that needs the fewest single-character edits.
   // Empty text is 8 edits from "Low Pass" and 9 from "High Pass", so it gives 1.
   const struct
   {
      const char* typed;
      int32 raw;
   } cases[] = {{"Low Pass", 1}, {"low pass", 1}, {"LOW PASS", 1}, {"Low Pas", 1}, {"hig", 2}, {"", 1}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.typed);
      EXPECT_EQ(Denorm(m, S(c.typed)), I(c.raw));
   }
   EXPECT_EQ(Norm(m, I(3)).GetValueType(), VALUE_TYPE_UNSET); // no entry, no text, no fallback
   // The retry on the closest key is for text, so a float without an entry gives nothing, even
   // though 1.0 equals a stored integer key in value.
   EXPECT_EQ(Denorm(m, F(1.0f)).GetValueType(), VALUE_TYPE_UNSET);

   MapControlPointValueNormalizer tie; // two keys at one distance: the earlier wins
   ASSERT_TRUE(tie.PutMapping(S("ab"), I(1)).IsOK());
   ASSERT_TRUE(tie.PutMapping(S("ba"), I(2)).IsOK());
   EXPECT_EQ(Norm(tie, S("aa")), I(1));
   EXPECT_EQ(Norm(tie, S("Ab")), I(1)); // case-sensitive: no exact entry, closest "ab"

   // Removal has to clear the forward and the reverse table. A leftover reverse entry would still
   // turn "LOW PASS" into 1.
   MapControlPointValueNormalizer removed = FilterNames();
   ASSERT_TRUE(removed.RemoveMapping(I(1)).IsOK());
   EXPECT_EQ(Norm(removed, I(1)).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(Denorm(removed, S("LOW PASS")), I(2)); // only "HIGH PASS" is left to retry on
   // Removing a key twice is reported as an error, and the remaining entry stays.
   EXPECT_EQ(removed.RemoveMapping(I(1)), B_DATA_NOT_FOUND);
   EXPECT_EQ(removed.GetReverseTable().GetNumItems(), 1u);
}

TEST(TableNormalizerTest, MapFallbackFilterAndEnumeration)
{
   MapControlPointValueNormalizer m = FilterNames();
   String entry("x");
   // Without a fallback there is nothing to pass the character to, which gives a different status
   // from a fallback that declines it.
   EXPECT_EQ(m.FilterInputCharacter(entry, "y"), B_BAD_OBJECT);

   const ConstControlPointValueNormalizerRef percent(new LinearFloatControlPointValueNormalizer(I(0), I(100)));
   // With a fallback set, a lookup tries the exact entry, then the fallback, and retries on the
   // closest text last. Retrying earlier would keep text from ever reaching a fallback that can
   // read it.
   m.SetSubNormalizer(percent);
   EXPECT_FLOAT_EQ(Norm(m, I(50)).GetValueFloat(), 0.5f); // no entry: the fallback, with the value as given
   EXPECT_EQ(Denorm(m, F(0.25f)), I(25));
   EXPECT_EQ(Denorm(m, S("high")), I(2));                          // the fallback gives nothing for text: retry
   EXPECT_EQ(m.FilterInputCharacter(entry, "y"), B_UNIMPLEMENTED); // the fallback's answer

   Queue<ControlPointValue> out;
   // A request for none still returns one value, and a request for ten stops at the two entries,
   // in the order they were added.
   ASSERT_TRUE(m.EnumerateDenormalizedValueSequence(0, out).IsOK());
   EXPECT_EQ(out.GetNumItems(), 1u);
   out.Clear();
   ASSERT_TRUE(m.EnumerateDenormalizedValueSequence(10, out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 2u);
   EXPECT_EQ(out[0], I(1));
   EXPECT_EQ(out[1], I(2));
}

TEST(TableNormalizerTest, MapArchive)
{
   MapControlPointValueNormalizer sensitive;
   ASSERT_TRUE(sensitive.PutMapping(B(false), B(true)).IsOK());
   ASSERT_TRUE(sensitive.PutMapping(B(true), B(false)).IsOK());
   sensitive.SetDataTypeKey(3);
   const Message a = Archive(sensitive);
   // The 2 is not the number of mappings. Item 0 holds the forward table as a flat list of keys
   // and values, and item 1 holds the reverse table.
   EXPECT_EQ(a.GetNumValuesInName("m_v"), 2u);
   // Starts as false, so the true found below must come from the archive.
   bool cs = false;
   ASSERT_TRUE(a.FindBool("m_cs", 0, cs).IsOK());
   EXPECT_TRUE(cs);
   ConstControlPointValueNormalizerRef back = RoundTrip(sensitive);
   ASSERT_TRUE(back());
   EXPECT_TRUE(static_cast<const MapControlPointValueNormalizer*>(back())->IsCaseSensitive());
   EXPECT_EQ(Norm(*back(), B(false)), B(true));

   const MapControlPointValueNormalizer insensitive = FilterNames();
   // The flag is written only when it is true, so a reader must take its absence as false and not
   // keep the default of a new map, which is case-sensitive.
   EXPECT_FALSE(Has(Archive(insensitive), "m_cs"));
   back = RoundTrip(insensitive);
   ASSERT_TRUE(back());
   EXPECT_FALSE(static_cast<const MapControlPointValueNormalizer*>(back())->IsCaseSensitive());
   EXPECT_EQ(Denorm(*back(), S("low pass")), I(1));

   // An unpaired last item is ignored; the pairs before it are read.
   const ControlPointValue k1 = I(1), v1 = S("one"), k2 = I(2);
   // The flat list holds one full pair, 1 and "one", followed by a key with no value.
   Message odd(0x6E6F7271);
   ASSERT_TRUE(AddValueListToArchive(odd, "m_v", {&k1, &v1, &k2}).IsOK());
   MapControlPointValueNormalizer m;
   ASSERT_TRUE(m.SetFromArchive(odd).IsOK());
   EXPECT_EQ(m.GetForwardTable().GetNumItems(), 1u);
   EXPECT_STREQ(Norm(m, I(1)).GetValueString().Cstr(), "one");
   EXPECT_EQ(m.GetReverseTable().GetNumItems(), 0u); // item 1 absent: empty
   EXPECT_FALSE(m.IsCaseSensitive());

   const ControlPointValue lone = I(7);
   Message single(0x6E6F7271);
   ASSERT_TRUE(AddValueListToArchive(single, "m_v", {&lone}).IsOK());
   // The map still holds the pair from the previous archive, so the count of 0 shows that reading
   // replaces the tables and does not add to them.
   ASSERT_TRUE(m.SetFromArchive(single).IsOK());
   EXPECT_EQ(m.GetForwardTable().GetNumItems(), 0u);
}

TEST(TableNormalizerTest, ComparisonOperators)
{
   // The input stands on the left of the operator and the comparand 5 on the right, so LESS with 3
   // asks whether 3 < 5. The last row has an operator outside the named ones, which gives the
   // false result even though the values are equal.
   const struct
   {
      int32 op;
      int32 input;
      bool result;
   } cases[] = {
       {COMPARISON_EQUAL, 5, true},
       {COMPARISON_EQUAL, 6, false},
       {COMPARISON_LESS, 3, true},
       {COMPARISON_LESS, 5, false},
       {COMPARISON_LESS_OR_EQUAL, 5, true},
       {COMPARISON_LESS_OR_EQUAL, 3, true},
       {COMPARISON_LESS_OR_EQUAL, 6, false},
       {COMPARISON_GREATER, 6, true},
       {COMPARISON_GREATER, 5, false},
       {COMPARISON_GREATER_OR_EQUAL, 5, true},
       {COMPARISON_GREATER_OR_EQUAL, 4, false},
       {COMPARISON_NOT_EQUAL, 4, true},
       {COMPARISON_NOT_EQUAL, 5, false},
       {9, 5, false},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.op << " " << c.input);
      ComparisonControlPointValueNormalizer n;
      n.SetComparand(I(5));
      n.SetOperator(c.op);
      EXPECT_EQ(Norm(n, I(c.input)), B(c.result));
   }

   ComparisonControlPointValueNormalizer n;
   n.SetComparand(I(5));
   // The input takes the comparand's type before the test: 5.4 becomes 5 and passes, although 5.4
   // itself is above 5. 6.2 becomes 6 and fails.
   n.SetOperator(COMPARISON_LESS_OR_EQUAL);
   EXPECT_EQ(Norm(n, F(5.4f)), B(true)); // coerced to int32 first
   EXPECT_EQ(Norm(n, F(6.2f)), B(false));
   // The first pair holds the raw results for true and false, the second pair the normalized ones.
   // Here 2 <= 5 is true and normalizes to 1, and 0 converts back to "off".
   n.SetResults(S("on"), S("off"), I(1), I(0));
   EXPECT_EQ(Norm(n, I(2)), I(1));
   EXPECT_EQ(Denorm(n, I(0)), S("off"));
   EXPECT_EQ(Denorm(n, I(7)), S("on")); // anything but the false result

   n.SetOperator(COMPARISON_GREATER);
   n.SetDataTypeKey(8);
   const ConstControlPointValueNormalizerRef back = RoundTrip(n);
   ASSERT_TRUE(back());
   // Under the earlier LESS_OR_EQUAL operator 6 would give 0, so a result of 1 shows that the new
   // operator was stored along with the comparand and the results.
   EXPECT_EQ(Norm(*back(), I(6)), I(1));
   EXPECT_TRUE(Has(Archive(n), "cc_op"));
   // An operator left at its default is not written.
   EXPECT_FALSE(Has(Archive(ComparisonControlPointValueNormalizer()), "cc_op"));
}

TEST(TableNormalizerTest, EqualityAndConstant)
{
   const EqualityControlPointValueNormalizer e(S("Main"));
   EXPECT_EQ(Norm(e, S("Main")), B(true));
   EXPECT_EQ(Norm(e, S("main")), B(false)); // exact equality
   EXPECT_EQ(Denorm(e, B(true)), S("Main"));
   // False says that the value differs from the reference but not what it is, so there is nothing
   // to return. An integer 1 is not taken as true either.
   EXPECT_EQ(Denorm(e, B(false)).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(Denorm(e, I(1)).GetValueType(), VALUE_TYPE_UNSET);
   ConstControlPointValueNormalizerRef back = RoundTrip(e);
   ASSERT_TRUE(back());
   EXPECT_EQ(Denorm(*back(), B(true)), S("Main"));

   // The reference is stored here as a plain int32, not in the form the normalizer reads. Reading
   // still succeeds, but the reference becomes unset and the earlier 1 is not kept.
   Message wrong(0x6E6F7274);
   (void)wrong.AddInt32("eq_v", 3);
   EqualityControlPointValueNormalizer unread(I(1));
   ASSERT_TRUE(unread.SetFromArchive(wrong).IsOK());
   EXPECT_EQ(unread.GetReference().GetValueType(), VALUE_TYPE_UNSET);

   // The raw constant comes first and the normalized one second. Both directions ignore their
   // input, so even an unset value or unrelated text gets the constant.
   const ConstantControlPointValueNormalizer c(I(4), F(0.5f));
   EXPECT_EQ(Norm(c, ControlPointValue()), F(0.5f));
   EXPECT_EQ(Denorm(c, S("anything")), I(4));
   back = RoundTrip(c);
   ASSERT_TRUE(back());
   EXPECT_EQ(Denorm(*back(), F(0.0f)), I(4));
}
