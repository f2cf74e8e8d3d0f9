// The default value of each value category.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/controlpoints/ValueCategoryDefaults.h"

using namespace corvid;
using namespace qorvcommon;

// Pins what GetDefaultValueForCategory hands back for a category number: the kind, the payload and
// the identity of the object. Many numbers yield the one object from
// GetSharedEmptyControlPointValue, so several tests compare addresses, not contents. Five
// categories yield that same object but also log an error on each call, which is why the log is
// captured and why those numbers are left out of the sweep.
TEST(ValueCategoryDefaultsTest, ValuesByCategory)
{
   const struct
   {
      ValueCategory category;
      ValueType kind;
      // One column serves four kinds. A double holds whole numbers exactly up to 2^53, so
      // 2000000000 survives the cast back to int64.
      double number; // bool, float, int32, int64
   } cases[] = {
       {1, VALUE_TYPE_INT32, 0},       {3, VALUE_TYPE_BOOL, 0},       {5, VALUE_TYPE_FLOAT, 1.0},
       {10, VALUE_TYPE_INT32, -1},     {12, VALUE_TYPE_FLOAT, -90.0}, {19, VALUE_TYPE_INT64, 2000000000},
       {23, VALUE_TYPE_INT32, -32765}, {27, VALUE_TYPE_FLOAT, 26.0},  {34, VALUE_TYPE_INT32, 8},
       {61, VALUE_TYPE_INT32, -32765}, {73, VALUE_TYPE_INT32, 96000}, {83, VALUE_TYPE_FLOAT, 62.5},
       {86, VALUE_TYPE_FLOAT, 4000.0}, {107, VALUE_TYPE_INT32, 12},   {115, VALUE_TYPE_INT64, 2000000},
       {116, VALUE_TYPE_BOOL, 0},      {118, VALUE_TYPE_FLOAT, 0.0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.category);
      const ControlPointValue& v = GetDefaultValueForCategory(c.category);
      // Stops the test on a wrong kind, because the switch below picks the getter by the expected
      // kind.
      ASSERT_EQ(v.GetValueType(), c.kind);
      switch (c.kind)
      {
      case VALUE_TYPE_BOOL:
         // Both bool rows expect false, so a getter that merely echoed its argument would fail
         // here. The 7 passed to the integer getters does the same job: no row expects 7.
         EXPECT_EQ(v.GetValueBool(true), c.number != 0);
         break;
      case VALUE_TYPE_FLOAT:
         EXPECT_EQ(v.GetValueFloat(), static_cast<float32>(c.number));
         break;
      case VALUE_TYPE_INT32:
         EXPECT_EQ(v.GetValueInt32(7), static_cast<int32>(c.number));
         break;
      default:
         EXPECT_EQ(v.GetValueInt64(7), static_cast<int64>(c.number));
         break;
      }
      EXPECT_FALSE(v.HasContextInfo());
   }
}

TEST(ValueCategoryDefaultsTest, ReferenceKindsAndTexts)
{
   EXPECT_EQ(GetDefaultValueForCategory(16).GetValueType(), VALUE_TYPE_STRING);
   EXPECT_STREQ(GetDefaultValueForCategory(16).GetValueString().Cstr(), "");
   EXPECT_STREQ(GetDefaultValueForCategory(58).GetValueString().Cstr(), "38400,8N1,N");
   for (ValueCategory c : {50, 77, 93})
   {
      EXPECT_EQ(GetDefaultValueForCategory(c).GetValueType(), VALUE_TYPE_MESSAGE);
      // The kind is set although the reference is null, so code that reads a message default must
      // test the pointer and not just the kind.
      EXPECT_EQ(GetDefaultValueForCategory(c).GetValueMessage()(), nullptr);
   }
   EXPECT_EQ(GetDefaultValueForCategory(45).GetValueType(), VALUE_TYPE_GEOMETRY);
   EXPECT_EQ(GetDefaultValueForCategory(56).GetValueType(), VALUE_TYPE_ADDRESS);
   EXPECT_EQ(GetDefaultValueForCategory(56).GetValueAddress(), ControlPointAddress());
   const ControlPointValue& tb = GetDefaultValueForCategory(112);
   ASSERT_EQ(tb.GetValueType(), VALUE_TYPE_TPTB);
   // Unlike the message defaults, this one refers to a real object, which the next line
   // dereferences.
   ASSERT_NE(tb.GetValueTPTB()(), nullptr);
   EXPECT_TRUE(*tb.GetValueTPTB()() == TrajectoryPlaybackTimeBase());
}

TEST(ValueCategoryDefaultsTest, EmptyDefaults)
{
   const ControlPointValue& shared = GetSharedEmptyControlPointValue();
   LogCapture log;
   for (ValueCategory c : {2, 42, 59, 65, 69, 75, 76, 89, 96, 102, -1, 119, 100000})
      EXPECT_EQ(&GetDefaultValueForCategory(c), &shared) << c;
   // Numbers outside the table, such as -1 and 100000, also return quietly.
   EXPECT_TRUE(log.events.empty());

   // categories 0 and 29 own an empty value of their own
   for (ValueCategory c : {0, 29})
   {
      EXPECT_NE(&GetDefaultValueForCategory(c), &shared);
      EXPECT_EQ(GetDefaultValueForCategory(c).GetValueType(), VALUE_TYPE_UNSET);
   }
   EXPECT_NE(&GetDefaultValueForCategory(0), &GetDefaultValueForCategory(29));
}

TEST(ValueCategoryDefaultsTest, SeveralDefaultsLogEveryCall)
{
   for (ValueCategory c : {7, 20, 21, 22, 35})
   {
      // A fresh capture for each category, so the count of two covers just the two calls below.
      LogCapture log;
      EXPECT_EQ(&GetDefaultValueForCategory(c), &GetSharedEmptyControlPointValue());
      EXPECT_EQ(&GetDefaultValueForCategory(c), &GetSharedEmptyControlPointValue());
      ASSERT_EQ(log.events.size(), 2u) << c;
      EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
      EXPECT_EQ(log.events[0].text, "GetDefaultValueForCategory:  This category has multiple defaults.  Please call "
                                    "the appropriate custom function instead.\n");
   }
}

TEST(ValueCategoryDefaultsTest, OneObjectPerCategory)
{
   for (ValueCategory c = 0; c < NUM_VALUE_CATEGORIES; c++)
   {
      if ((c == 7) || (c == 20) || (c == 21) || (c == 22) || (c == 35)) continue;
      const ControlPointValue* v = &GetDefaultValueForCategory(c);
      EXPECT_EQ(v, &GetDefaultValueForCategory(c));
      // Neighbours such as 75 and 76 both return the shared object, so only other objects are
      // compared with their predecessor. The test on c keeps c - 1 from becoming -1.
      if ((v != &GetSharedEmptyControlPointValue()) && (c > 0))
      {
         EXPECT_NE(v, &GetDefaultValueForCategory(c - 1)) << c; // no two categories share one
      }
   }
}
