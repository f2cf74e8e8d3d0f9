/*
 * Checks which messages each kind of query filter accepts. A filter is asked through one helper
 * with a message and, where it matters, a data node; most tests run a table of operator, field
 * content and expected answer. Leaf filters look up a field, fall back to their default if it is
 * missing, and compare; message filters hand a nested message on to a child filter, and threshold
 * filters combine the answers of several. Two small doubles stand in for a child filter and a data
 * node, the first counting its calls, so that tests can see when a filter stops asking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corvid/regex/QueryFilters.h"

using namespace corvid;

namespace
{

// A filter takes the message reference as a non-const reference and so may point it elsewhere.
// Handing it a local one keeps the caller's msg unchanged and lets temporaries be passed in.
bool Matches(const QueryFilter& f, const MessageRef& msg, const DataNode* node = nullptr)
{
   ConstRef<Message> ref(msg);
   return f.Matches(ref, node);
}

MessageRef Msg(uint32 what = 0)
{
   return GetMessageFromPool(what);
}

// Answers as told and counts how often it was asked.
class FixedFilter : public QueryFilter
{
public:
   // Several filters of one test share the counter behind the pointer, which has to outlive them.
   FixedFilter(bool answer, int* asked) : _answer(answer), _asked(asked) {}
   // The code is there only because the base class demands one; these filters are never archived.
   uint32 TypeCode() const override { return MakeTypeCode("test"); }
   // Const, yet able to count: the method changes the int pointed to, not the member.
   bool Matches(ConstRef<Message>&, const DataNode*) const override
   {
      (*_asked)++;
      return _answer;
   }

private:
   bool _answer;
   int* _asked;
};

// A node that has nothing but a number of children.
class Children : public DataNode
{
public:
   explicit Children(uint32 n) : _n(n) {}
   uint32 GetNumChildren() const override { return _n; }

private:
   uint32 _n;
};

} // namespace

TEST(QueryFilterMatchTest, WhatCodeAndValueExists)
{
   // The four-character constants compare as numbers. With the first character in the highest
   // byte, as GCC, Clang and MSVC pack them, 'qnr2' lies inside the range and 'qnt1' above it.
   const WhatCodeQueryFilter range('qnr1', 'qnr5');
   EXPECT_TRUE(Matches(range, Msg('qnr2')));
   EXPECT_TRUE(Matches(range, Msg('qnr5')));
   EXPECT_FALSE(Matches(range, Msg('qnt1')));
   // A minimum above the maximum makes an empty range, which does not even hold its own two ends.
   EXPECT_FALSE(Matches(WhatCodeQueryFilter(5, 4), Msg(5)));
   EXPECT_TRUE(Matches(WhatCodeQueryFilter(0x80000000, 0xFFFFFFFF), Msg(0x90000000))); // unsigned

   MessageRef m = Msg();
   (void)m()->AddInt32("n", 1);
   EXPECT_TRUE(Matches(ValueExistsQueryFilter("n"), m));
   EXPECT_TRUE(Matches(ValueExistsQueryFilter("n", B_INT32_TYPE), m));
   EXPECT_FALSE(Matches(ValueExistsQueryFilter("n", B_STRING_TYPE), m));
   EXPECT_FALSE(Matches(ValueExistsQueryFilter("m"), m));
   EXPECT_TRUE(Matches(ValueExistsQueryFilter("n", B_ANY_TYPE, 7), m)); // the index plays no part
}

TEST(QueryFilterMatchTest, IntegerOperatorsMasksAndDefaults)
{
   const struct
   {
      // The field is the left operand: 0 is equal, 1 less, 2 greater, 3 at most, 4 at least, 5 not
      // equal. From 6 on there is no operator and nothing matches, not even an equal value.
      uint8 op;
      int32 field;
      bool expected;
   } ops[] = {
       {0, 5, true},  {0, 6, false}, {1, 4, true},  {1, 5, false}, {2, 6, true},  {2, 5, false}, {3, 5, true},
       {3, 6, false}, {4, 5, true},  {4, 4, false}, {5, 4, true},  {5, 5, false}, {6, 5, false}, {255, 5, false},
   };
   for (const auto& c : ops)
   {
      MessageRef m = Msg();
      (void)m()->AddInt32("v", c.field);
      EXPECT_EQ(Matches(Int32QueryFilter("v", c.op, 5), m), c.expected) << int(c.op) << " " << c.field;
   }
   // As an unsigned number, -1 would be the largest value there is and not less than 0.
   EXPECT_TRUE(Matches(Int32QueryFilter("v", 1, 0),
                       []
                       {
                          MessageRef m = Msg();
                          (void)m()->AddInt32("v", -1); // signed comparison
                          return m;
                       }()));

   // The enabled-items filter: bit 4 of "o_per" set, or no "o_per" at all.
   Int32QueryFilter enabled("o_per", Int32QueryFilter::OP_EQUAL_TO, 4);
   enabled.SetMask(Int32QueryFilter::MASK_OP_AND, 4);
   // The mask applies to the default too: -1 has all its bits set, so -1 AND 4 is 4 and a message
   // without the field passes.
   enabled.SetDefaultValue(-1);
   MessageRef six = Msg(), three = Msg(), wrongType = Msg();
   (void)six()->AddInt32("o_per", 6);
   (void)three()->AddInt32("o_per", 3);
   (void)wrongType()->AddInt16("o_per", 3);
   EXPECT_TRUE(Matches(enabled, six));
   EXPECT_FALSE(Matches(enabled, three));
   EXPECT_TRUE(Matches(enabled, Msg()));
   EXPECT_TRUE(Matches(enabled, wrongType)); // an int16 field is not the int32 one: the default stands in
   enabled.ClearDefaultValue();
   // Without a default a missing field cannot match, whatever the operator.
   EXPECT_FALSE(Matches(enabled, Msg()));

   // Masks are computed in the width of the type: NOT (0x00FF AND 0x0F0F) in 16 bits is 0xFFF0, which is -16.
   const struct
   {
      uint8 maskOp;
      int16 expected;
   } masks[] = {{0, 0x00FF}, {1, 0x000F},        {2, 0x0FFF},        {3, 0x0FF0},
                {4, -16},    {5, int16(0xF000)}, {6, int16(0xF00F)}, {7, 0x00FF}};
   // The field 0x00FF and the mask 0x0F0F differ in two of their four digits, so each operation
   // gives another result: AND 0x000F, OR 0x0FFF, XOR 0x0FF0, then the negation of each.
   // Operations 0 and 7 leave the field as it is.
   for (const auto& c : masks)
   {
      MessageRef m = Msg();
      (void)m()->AddInt16("v", 0x00FF);
      Int16QueryFilter f("v", Int16QueryFilter::OP_EQUAL_TO, c.expected);
      f.SetMask(c.maskOp, 0x0F0F);
      EXPECT_TRUE(Matches(f, m)) << int(c.maskOp);
   }

   // Items past the first are found by index.
   MessageRef several = Msg();
   (void)several()->AddInt64("v", 1);
   (void)several()->AddInt64("v", 2);
   // Indexes count from 0: index 1 finds the second item, 2, while index 2 is past the end and
   // counts as a missing field.
   EXPECT_TRUE(Matches(Int64QueryFilter("v", 0, 2, 1), several));
   EXPECT_FALSE(Matches(Int64QueryFilter("v", 0, 2, 2), several));
}

TEST(QueryFilterMatchTest, BoolFloatingPointAndRect)
{
   // Bool masks: and, or, xor, nand, nor, xnor of (true, false).
   const bool boolMasked[] = {true, false, true, true, true, false, false, true};
   for (uint8 op = 0; op < 8; op++)
   {
      MessageRef m = Msg();
      (void)m()->AddBool("b", true);
      BoolQueryFilter f("b", BoolQueryFilter::OP_EQUAL_TO, boolMasked[op]);
      f.SetMask(op, false);
      EXPECT_TRUE(Matches(f, m)) << int(op);
   }
   MessageRef t = Msg();
   (void)t()->AddBool("b", true);
   EXPECT_TRUE(Matches(BoolQueryFilter("b", BoolQueryFilter::OP_GREATER_THAN, false), t));

   // Any mask operation turns a floating value into zero.
   MessageRef d = Msg();
   (void)d()->AddDouble("d", 3.5);
   DoubleQueryFilter zero("d", DoubleQueryFilter::OP_EQUAL_TO, 0.0);
   DoubleQueryFilter same("d", DoubleQueryFilter::OP_EQUAL_TO, 3.5);
   EXPECT_FALSE(Matches(zero, d));
   EXPECT_TRUE(Matches(same, d));
   // Operation 9 is not one of the known ones, and for integers such a number changes nothing;
   // here any number but 0 is enough. The 3.5 becomes 0.0, so the answers of the two filters swap.
   zero.SetMask(9, 1.0);
   same.SetMask(9, 1.0);
   EXPECT_TRUE(Matches(zero, d));
   EXPECT_FALSE(Matches(same, d));

   MessageRef nan = Msg();
   (void)nan()->AddFloat("f", std::nanf(""));
   // Comparisons with a NaN are false whichever way they are written, so "at most" must not be
   // worked out as "not greater", which would let it through.
   for (uint8 op = 0; op < 5; op++) EXPECT_FALSE(Matches(FloatQueryFilter("f", op, 1.0f), nan)) << int(op);
   EXPECT_TRUE(Matches(FloatQueryFilter("f", FloatQueryFilter::OP_NOT_EQUAL_TO, 1.0f), nan));

   // Points order by x, then y.
   const struct
   {
      Point p;
      // (0, 9) comes before (1, 5) although 9 is above 5, because x decides first. With x equal, y
      // decides: (1, 4) is less, (1, 5) itself is not.
      bool expected;
   } points[] = {{Point(0, 9), true}, {Point(1, 4), true}, {Point(1, 5), false}, {Point(2, 0), false}};
   for (const auto& c : points)
   {
      MessageRef m = Msg();
      (void)m()->AddPoint("p", c.p);
      EXPECT_EQ(Matches(PointQueryFilter("p", PointQueryFilter::OP_LESS_THAN, Point(1, 5)), m), c.expected)
          << c.p.x() << "," << c.p.y();
   }

   MessageRef r = Msg();
   (void)r()->AddRect("r", Rect(1, 2, 3, 4));
   EXPECT_TRUE(Matches(RectQueryFilter("r", RectQueryFilter::OP_EQUAL_TO, Rect(1, 2, 3, 4)), r));
   EXPECT_FALSE(Matches(RectQueryFilter("r", RectQueryFilter::OP_EQUAL_TO, Rect(1, 2, 3, 5)), r));
   EXPECT_TRUE(Matches(RectQueryFilter("r", RectQueryFilter::OP_NOT_EQUAL_TO, Rect(1, 2, 3, 5)), r));
   RectQueryFilter masked("r", RectQueryFilter::OP_EQUAL_TO, Rect(0, 0, 0, 0));
   // As with single floating values, the operation clears all coordinates, so the 1, 2, 3, 4 of
   // the field compare as zeros.
   masked.SetMask(RectQueryFilter::MASK_OP_AND, Rect(1, 1, 1, 1));
   EXPECT_TRUE(Matches(masked, r)); // zero is all four coordinates 0, not the default rectangle
}

TEST(QueryFilterMatchTest, ChildCount)
{
   const ChildCountQueryFilter atLeastTwo(ChildCountQueryFilter::OP_GREATER_THAN_OR_EQUAL_TO, 2);
   const Children three(3), one(1);
   EXPECT_TRUE(Matches(atLeastTwo, Msg(), &three));
   EXPECT_FALSE(Matches(atLeastTwo, Msg(), &one));
   // A null node counts as zero children rather than as a missing value, so the next filter, which
   // wants 0, matches.
   EXPECT_FALSE(Matches(atLeastTwo, Msg())); // no node: no children
   EXPECT_TRUE(Matches(ChildCountQueryFilter(ChildCountQueryFilter::OP_EQUAL_TO, 0), Msg()));

   // With a field name the count is missing, so only a default can decide.
   ChildCountQueryFilter named(ChildCountQueryFilter::OP_EQUAL_TO, 3);
   named.SetFieldName("kids");
   EXPECT_FALSE(Matches(named, Msg(), &three));
   named.SetDefaultValue(3);
   // The node has one child, but the name makes the filter look past it: the default 3 is what
   // equals 3.
   EXPECT_TRUE(Matches(named, Msg(), &one));
}

TEST(QueryFilterMatchTest, StringOperators)
{
   const char* const absent = nullptr;
   const struct
   {
      // 0 to 5 compare as for integers. 6, 7 and 8 ask whether the field starts with, ends with or
      // contains the value; 9, 10 and 11 ask the same with the two swapped. 12 to 23 repeat 0 to
      // 11 ignoring case, so 20 is 8 without case. 24 is a wildcard pattern and 25 a regular
      // expression.
      uint8 op;
      const char* value;
      const char* field; // null: the message lacks the field
      // An empty value is contained in "x" but not in an empty field. A wildcard has to cover the
      // whole field, so "a*,b" refuses "ba", while an expression may match anywhere inside it:
      // "b+c" is found in "abbbcd".
      bool expected;
   } cases[] = {
       {0, "abc", "abc", true},
       {0, "abc", "abcd", false},
       {1, "abc", "abb", true},
       {1, "abc", "abc", false},
       {2, "abc", "abd", true},
       {3, "abc", "abc", true},
       {4, "abc", "abb", false},
       {5, "abc", "ABC", true},
       {6, "ab", "abc", true},
       {6, "abc", "ab", false},
       {7, "bc", "abc", true},
       {7, "ab", "abc", false},
       {8, "", "x", true},
       {8, "", "", false},
       {8, "b", "abc", true},
       {9, "abc", "ab", true},
       {9, "ab", "abc", false},
       {10, "abc", "bc", true},
       {11, "", "", false},
       {11, "", "x", false},
       {11, "abc", "b", true},
       {12, "abc", "ABC", true},
       {12, "abc", "ABCD", false},
       {13, "abc", "ABB", true},
       {14, "abc", "ABD", true},
       {15, "abc", "ABC", true},
       {16, "abd", "ABC", false},
       {17, "abc", "ABC", false},
       {17, "abc", "ABD", true},
       {18, "AB", "abc", true},
       {19, "BC", "abc", true},
       {20, "B", "abc", true},
       {20, "", "", false},
       {21, "XYZW", "xy", true},
       {21, "XYZW", "XyZw", true},
       {21, "XYZW", "xz", false},
       {22, "XYZW", "zw", true},
       {23, "XYZW", "yz", true},
       {23, "", "", false},
       {24, "a*,b", "axx", true},
       {24, "a*,b", "ba", false},
       {25, "b+c", "abbbcd", true},
       {25, "^b", "abc", false},
       {26, "abc", "abc", false},
       {255, "abc", "abc", false},
       {0, "abc", absent, false},
       {8, "", absent, false},
       // a pattern that does not compile matches nothing, negated or not
       {24, "[", "[", false},
       {24, "~[", "x", false},
       {25, "(", "(", false},
   };
   for (const auto& c : cases)
   {
      MessageRef m = Msg();
      if (c.field) (void)m()->AddString("s", c.field);
      const StringQueryFilter f("s", c.op, c.value);
      EXPECT_EQ(Matches(f, m), c.expected)
          << int(c.op) << " [" << c.value << "] [" << (c.field ? c.field : "(absent)") << "]";
      // The same filter object is asked again on purpose: a pattern that failed to compile has to
      // keep failing on the second call as well.
      EXPECT_EQ(Matches(f, m), c.expected) << "second match, compiled pattern cached"; // same answer again
   }

   StringQueryFilter withDefault("s", StringQueryFilter::OP_EQUAL_TO, "abc");
   EXPECT_FALSE(Matches(withDefault, Msg()));
   withDefault.SetDefaultValue("abc");
   EXPECT_TRUE(Matches(withDefault, Msg()));

   // Changing the value or the operator drops the compiled pattern.
   StringQueryFilter pattern("s", StringQueryFilter::OP_SIMPLE_WILDCARD_MATCH, "a*");
   MessageRef m = Msg();
   (void)m()->AddString("s", "b.c");
   EXPECT_FALSE(Matches(pattern, m));
   // Had the old pattern been kept, "a*" would still refuse "b.c".
   pattern.SetValue("b*");
   EXPECT_TRUE(Matches(pattern, m));
   pattern.SetValue("b.c");
   EXPECT_TRUE(Matches(pattern, m));
   (void)m()->ReplaceString(false, "s", 0, "bxc");
   EXPECT_FALSE(Matches(pattern, m)); // "." is literal in a wildcard
   // Only the operator changes here, not the value, yet "b.c" has to be compiled anew as it now
   // means something else.
   pattern.SetOperator(StringQueryFilter::OP_REGULAR_EXPRESSION_MATCH);
   EXPECT_TRUE(Matches(pattern, m)); // ... and any character in an expression
}

TEST(QueryFilterMatchTest, RawDataOperators)
{
   const std::vector<uint8> v12 = {1, 2};
   const ConstRef<ByteBuffer> value = GetByteBufferFromPool(2, v12.data());
   const struct
   {
      // The numbers have the same meaning as the first twelve of the string filter, with bytes for
      // characters; from 12 on nothing matches.
      uint8 op;
      // The first differing byte decides before length does: {1, 1, 5} is less than {1, 2}
      // although longer, and {2} is greater although shorter. If one is the start of the other,
      // the shorter is less.
      std::vector<uint8> data;
      bool expected;
   } cases[] = {
       {0, {1, 2}, true},     {0, {1, 2, 3}, false}, {1, {1}, true},      {1, {1, 1, 5}, true},
       {1, {1, 2}, false},    {1, {2}, false},       {2, {2}, true},      {2, {1, 2, 0}, true},
       {3, {1, 2}, true},     {4, {1, 1}, false},    {5, {1, 3}, true},   {6, {1, 2, 9}, true},
       {6, {1}, false},       {7, {9, 1, 2}, true},  {7, {2, 1}, false},  {8, {0, 1, 2, 3}, true},
       {8, {1, 3, 2}, false}, {9, {1}, true},        {9, {2}, false},     {10, {2}, true},
       {11, {2}, true},       {11, {3}, false},      {12, {1, 2}, false}, {200, {1, 2}, false},
       {1, {0x80}, false}, // bytes compare unsigned
   };
   for (const auto& c : cases)
   {
      MessageRef m = Msg();
      (void)m()->AddData("d", B_RAW_TYPE, c.data.data(), static_cast<uint32>(c.data.size()));
      EXPECT_EQ(Matches(RawDataQueryFilter("d", c.op, value), m), c.expected) << int(c.op) << " size " << c.data.size();
   }

   // Other items are looked at as their bytes; a type code narrows the lookup.
   MessageRef typed = Msg();
   (void)typed()->AddString("s", "ab");
   // The bytes of a string item include its terminating NUL, so the buffer needs three bytes to
   // equal "ab".
   const std::vector<uint8> abNul = {'a', 'b', 0};
   const ConstRef<ByteBuffer> abBuf = GetByteBufferFromPool(3, abNul.data());
   EXPECT_TRUE(Matches(RawDataQueryFilter("s", RawDataQueryFilter::OP_EQUAL_TO, abBuf), typed));
   // Restricted to raw data, the lookup passes over the string field, and with no default set the
   // filter fails.
   EXPECT_FALSE(Matches(RawDataQueryFilter("s", RawDataQueryFilter::OP_EQUAL_TO, abBuf, B_RAW_TYPE), typed));

   // Missing data: the default stands in when set; no value buffer never matches.
   RawDataQueryFilter withDefault("d", RawDataQueryFilter::OP_EQUAL_TO, value);
   EXPECT_FALSE(Matches(withDefault, Msg()));
   withDefault.SetDefaultValue(value);
   // The default is compared with the value like found data; it matches here because both are the
   // same buffer.
   EXPECT_TRUE(Matches(withDefault, Msg()));
   MessageRef m = Msg();
   (void)m()->AddData("d", B_RAW_TYPE, v12.data(), 2);
   EXPECT_FALSE(Matches(RawDataQueryFilter("d", RawDataQueryFilter::OP_EQUAL_TO, ConstRef<ByteBuffer>()), m));
   EXPECT_FALSE(Matches(RawDataQueryFilter("d", RawDataQueryFilter::OP_EQUAL_TO, GetByteBufferFromPool(0)), m));
}

TEST(QueryFilterMatchTest, NestedMessages)
{
   MessageRef inner = Msg('innr');
   (void)inner()->AddInt32("x", 1);
   MessageRef outer = Msg();
   (void)outer()->AddMessage("m", inner);

   // With no child filter, the presence of the nested message is enough.
   EXPECT_TRUE(Matches(MessageQueryFilter("m", ConstRef<QueryFilter>()), outer));
   // The field has one item, so index 1 finds no message and the filter fails although it has no
   // child to ask.
   EXPECT_FALSE(Matches(MessageQueryFilter("m", ConstRef<QueryFilter>(), 1), outer));
   EXPECT_FALSE(Matches(MessageQueryFilter("n", ConstRef<QueryFilter>()), outer));
   // The child judges the nested message: the outer one has what code 0, which 'innr' would not
   // match.
   EXPECT_TRUE(Matches(MessageQueryFilter("m", ConstRef<QueryFilter>(newnothrow WhatCodeQueryFilter('innr'))), outer));
   EXPECT_FALSE(Matches(MessageQueryFilter("m", ConstRef<QueryFilter>(newnothrow WhatCodeQueryFilter('othr'))), outer));

   // The node is passed on to the child.
   const Children two(2);
   const ConstRef<QueryFilter> twoKids(newnothrow ChildCountQueryFilter(ChildCountQueryFilter::OP_EQUAL_TO, 2));
   EXPECT_TRUE(Matches(MessageQueryFilter("m", twoKids), outer, &two));
   // Without a node the child sees zero children, so it refuses; the nested message itself brings
   // no node along.
   EXPECT_FALSE(Matches(MessageQueryFilter("m", twoKids), outer));
}

TEST(QueryFilterMatchTest, ThresholdsStopAskingOnceSettled)
{
   int asked = 0;
   // Adds one child per answer, in order, all counting into the same variable. The order matters,
   // as the filters ask from the front.
   const auto fill = [&asked](MultiQueryFilter& f, const std::vector<bool>& answers)
   {
      for (const bool a : answers)
         (void)f.GetChildren().AddTail(ConstRef<QueryFilter>(newnothrow FixedFilter(a, &asked)));
   };
   const struct
   {
      char kind; // 'n' minimum, 'x' maximum, '^' xor
      // A minimum threshold wants more than this many matches, a maximum threshold no more than
      // this many. Both cap it at one less than the number of children: with three children
      // 0xFFFFFFFF becomes 2, so the minimum wants all three and the maximum refuses only all
      // three. Xor takes no count.
      uint32 count;
      std::vector<bool> answers;
      // With no children at all the minimum threshold accepts, while the maximum threshold and xor
      // refuse.
      bool expected;
      // Xor matches on an odd number of matches, which any later child can still turn round, so it
      // has to ask all of them. The other two may stop once the remaining children cannot change
      // the outcome.
      int asked;
   } cases[] = {
       {'n', 1, {true, true, false}, true, 2}, // two matches settle "more than one"
       {'n', 0, {false, true, true}, true, 2}, // OR: the first match settles it
       {'n', 0, {false, false, false}, false, 3},
       {'n', 0xFFFFFFFF, {true, false, true}, false, 2}, // all required: the first miss settles it
       {'n', 0xFFFFFFFF, {true, true, true}, true, 3},
       {'n', 5, {true, true}, true, 2}, // capped at n - 1: every child
       {'n', 0, {}, true, 0},
       {'x', 0, {false, true, false}, false, 2}, // none allowed: the first match settles it
       {'x', 0, {false, false, false}, true, 3},
       {'x', 1, {false, false, true}, true, 2},         // one match at most: two misses leave room for one only
       {'x', 0xFFFFFFFF, {true, true, true}, false, 3}, // not all
       {'x', 0xFFFFFFFF, {false, true, true}, true, 1},
       {'x', 0, {}, false, 0},
       {'^', 0, {true, true, true}, true, 3},
       {'^', 0, {true, false, true}, false, 3},
       {'^', 0, {}, false, 0},
   };
   for (const auto& c : cases)
   {
      // The counter is shared by all cases, so it starts again at 0 for each.
      asked = 0;
      bool result;
      if (c.kind == 'n')
      {
         MinimumThresholdQueryFilter f(c.count);
         fill(f, c.answers);
         result = Matches(f, Msg());
      }
      else if (c.kind == 'x')
      {
         MaximumThresholdQueryFilter f(c.count);
         fill(f, c.answers);
         result = Matches(f, Msg());
      }
      else
      {
         XorQueryFilter f;
         fill(f, c.answers);
         result = Matches(f, Msg());
      }
      EXPECT_EQ(result, c.expected) << c.kind << " " << c.count << " children " << c.answers.size();
      EXPECT_EQ(asked, c.asked) << c.kind << " " << c.count << " children " << c.answers.size();
   }

   // A null child counts but never matches.
   OrQueryFilter withNull;
   (void)withNull.GetChildren().AddTail(ConstRef<QueryFilter>());
   // The null child neither passes as a match nor empties the list: an OR with no children would
   // have matched.
   EXPECT_FALSE(Matches(withNull, Msg()));
   MaximumThresholdQueryFilter notAll(0xFFFFFFFF);
   fill(notAll, {true});
   (void)notAll.GetChildren().AddTail(ConstRef<QueryFilter>());
   // Two children cap the count at 1, and the one match is within that. Were the null child left
   // out, the cap would be 0 and the filter would refuse.
   EXPECT_TRUE(Matches(notAll, Msg()));
}
