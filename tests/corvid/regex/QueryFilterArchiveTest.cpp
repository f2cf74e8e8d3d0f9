/*
 * Checks that query filters survive being written to a message and rebuilt from it. SaveToArchive
 * puts the filter's type code into the message's what code and its settings into named fields; the
 * factory picks the class by that code and has the new filter read the fields back with
 * SetFromArchive. Filters with children nest their archives in the "kid" field, and those are
 * rebuilt through the global factory. That factory is shared by the whole process, so a test that
 * replaces it has to put it back. The tests also pin down which fields are left out as defaults
 * and which error each faulty archive gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "corvid/regex/QueryFilters.h"

using namespace corvid;

namespace
{

// Keeps the concrete type in the Ref, so a test can still call that class's setters before the
// filter goes into a table as a ConstRef<QueryFilter>.
template <typename T>
Ref<T> Make(T* f)
{
   return Ref<T>(f);
}

ConstRef<ByteBuffer> Bytes(std::initializer_list<uint8> bytes)
{
   const std::vector<uint8> v(bytes);
   return GetByteBufferFromPool(static_cast<uint32>(v.size()), v.data());
}

// The archive's field names in order, with ":n" for fields of more than one item.
std::string Fields(const Message& m)
{
   std::string ret;
   for (MessageFieldNameIterator it = m.GetFieldNameIterator(); it.HasData(); it++)
   {
      if (!ret.empty()) ret += ' ';
      ret += it.GetFieldName().Cstr();
      // A field with a single item gets no count, so "val:2" tells a value with a default behind
      // it from a value alone.
      const uint32 n = m.GetNumValuesInName(it.GetFieldName());
      if (n > 1) ret += ":" + std::to_string(n);
   }
   return ret;
}

// Puts the factory back to the default even when a test fails part-way.
struct FactoryGuard
{
   // An empty Ref makes the library's own factory the global one again. As a destructor it also
   // runs when a failed ASSERT returns from the test early.
   ~FactoryGuard() { SetGlobalQueryFilterFactory(Ref<QueryFilterFactory>()); }
};

// Delegates to the library's factory and counts what it was asked to make.
class CountingFactory : public CorvidQueryFilterFactory
{
public:
   // Declaring this overload hides the base's one that takes a message, which the using
   // declaration after it brings back. Only requests by type code are counted.
   ConstRef<QueryFilter> CreateQueryFilter(uint32 typeCode) const override
   {
      _count++;
      return CorvidQueryFilterFactory::CreateQueryFilter(typeCode);
   }
   using CorvidQueryFilterFactory::CreateQueryFilter;
   // Mutable because the counting method is const.
   mutable int _count = 0;
};

} // namespace

// Each filter is archived, rebuilt by the factory and archived again. Comparing the two archives
// checks every stored setting without needing an equality operator on the filters.
TEST(QueryFilterArchiveTest, EveryKindRoundTripsThroughTheFactory)
{
   // Operator, index, mask and default all differ from what is left out of an archive, so each of
   // them has to show up as a field.
   auto full32 = Make(newnothrow Int32QueryFilter("o_per", Int32QueryFilter::OP_GREATER_THAN, 4, 3));
   full32()->SetMask(Int32QueryFilter::MASK_OP_AND, 4);
   full32()->SetDefaultValue(-1);

   auto fullString = Make(newnothrow StringQueryFilter("name", StringQueryFilter::OP_SIMPLE_WILDCARD_MATCH, "a*", 2));
   fullString()->SetDefaultValue("dflt");

   auto fullRaw =
       Make(newnothrow RawDataQueryFilter("blob", RawDataQueryFilter::OP_LESS_THAN, Bytes({1, 2}), B_RAW_TYPE, 1));
   fullRaw()->SetDefaultValue(Bytes({3}));

   // Three children go in but only two can be archived, hence "kid:2" in the table.
   auto minKids = Make(newnothrow MinimumThresholdQueryFilter(1));
   (void)minKids()->GetChildren().AddTail(ConstRef<QueryFilter>(newnothrow WhatCodeQueryFilter(7)));
   (void)minKids()->GetChildren().AddTail(ConstRef<QueryFilter>()); // null children are skipped
   (void)minKids()->GetChildren().AddTail(ConstRef<QueryFilter>(fullString));

   auto maxKids = Make(newnothrow MaximumThresholdQueryFilter(2));
   (void)maxKids()->GetChildren().AddTail(ConstRef<QueryFilter>(minKids)); // nested two levels deep

   // Shares full32 and fullRaw with the table's own rows; archiving only reads a filter, so one
   // object can serve in several places.
   auto xorKids = Make(newnothrow XorQueryFilter());
   (void)xorKids()->GetChildren().AddTail(ConstRef<QueryFilter>(full32));
   (void)xorKids()->GetChildren().AddTail(ConstRef<QueryFilter>(fullRaw));

   auto pointDflt = Make(newnothrow PointQueryFilter("p", PointQueryFilter::OP_LESS_THAN, Point(1, 5)));
   pointDflt()->SetDefaultValue(Point(2, 3));
   auto rectMask = Make(newnothrow RectQueryFilter("r", RectQueryFilter::OP_EQUAL_TO, Rect(1, 2, 3, 4)));
   rectMask()->SetMask(RectQueryFilter::MASK_OP_OR, Rect(0, 0, 1, 1));

   const struct
   {
      const char* label;
      ConstRef<QueryFilter> filter;
      // Settings at their default leave no field: an index of 0, a numeric operator of 0, a
      // maximum what code equal to the minimum, a minimum count of 0xFFFFFFFF. Numeric filters
      // write "msk" even without a mask operation and append their default as a second "val" item.
      // String and raw data filters write "op" even when it is 0, and raw data keeps its default
      // apart, in "def".
      const char* fields;
   } cases[] = {
       {"what code range", Make(newnothrow WhatCodeQueryFilter('qnr1', 'qnr5')), "min max"},
       {"what code single", Make(newnothrow WhatCodeQueryFilter(5, 5)), "min"},
       {"what code empty", Make(newnothrow WhatCodeQueryFilter()), ""},
       {"exists typed", Make(newnothrow ValueExistsQueryFilter("f", B_INT32_TYPE, 2)), "fn idx type"},
       {"exists any", Make(newnothrow ValueExistsQueryFilter("f")), "fn"},
       {"int32 full", full32, "fn idx op mop val:2 msk"},
       {"int32 plain", Make(newnothrow Int32QueryFilter("x", Int32QueryFilter::OP_EQUAL_TO, 7)), "fn val msk"},
       {"bool", Make(newnothrow BoolQueryFilter("b", BoolQueryFilter::OP_NOT_EQUAL_TO, true)), "fn op val msk"},
       {"double", Make(newnothrow DoubleQueryFilter("d", DoubleQueryFilter::OP_LESS_THAN, 2.5)), "fn op val msk"},
       {"float", Make(newnothrow FloatQueryFilter("f", FloatQueryFilter::OP_EQUAL_TO, -1.5f)), "fn val msk"},
       {"int64", Make(newnothrow Int64QueryFilter("i", Int64QueryFilter::OP_EQUAL_TO, int64(1) << 40)), "fn val msk"},
       {"int16", Make(newnothrow Int16QueryFilter("i", Int16QueryFilter::OP_EQUAL_TO, -16)), "fn val msk"},
       {"int8", Make(newnothrow Int8QueryFilter("i", Int8QueryFilter::OP_EQUAL_TO, -3)), "fn val msk"},
       {"point with default", pointDflt, "fn op val:2 msk"},
       {"rect with mask", rectMask, "fn mop val msk"},
       {"child count", Make(newnothrow ChildCountQueryFilter(ChildCountQueryFilter::OP_GREATER_THAN_OR_EQUAL_TO, 2)),
        "fn op val msk"},
       {"string full", fullString, "fn idx val:2 op"},
       {"string op 0", Make(newnothrow StringQueryFilter("s", StringQueryFilter::OP_EQUAL_TO, "abc")), "fn val op"},
       {"raw full", fullRaw, "fn idx op type val def"},
       {"raw without buffers", Make(newnothrow RawDataQueryFilter("blob", 0, ConstRef<ByteBuffer>())), "fn op"},
       {"message with child", Make(newnothrow MessageQueryFilter("m", full32, 1)), "fn idx kid"},
       {"message alone", Make(newnothrow MessageQueryFilter("m", ConstRef<QueryFilter>())), "fn"},
       {"minimum threshold", minKids, "kid:2 min"},
       {"minimum all", Make(newnothrow MinimumThresholdQueryFilter(0xFFFFFFFF)), ""},
       {"maximum threshold", maxKids, "kid max"},
       {"maximum none", Make(newnothrow MaximumThresholdQueryFilter()), ""},
       {"xor", xorKids, "kid:2"},
   };

   for (const auto& c : cases)
   {
      ASSERT_TRUE(c.filter.IsValid()) << c.label;
      Message archive;
      ASSERT_TRUE(c.filter()->SaveToArchive(archive).IsOK()) << c.label;
      // The factory has nothing but this code to choose the class by.
      EXPECT_EQ(archive.what, c.filter()->TypeCode()) << c.label;
      EXPECT_EQ(Fields(archive), c.fields) << c.label;

      const ConstRef<QueryFilter> rebuilt = GetGlobalQueryFilterFactory()()->CreateQueryFilter(archive);
      ASSERT_TRUE(rebuilt.IsValid()) << c.label;
      // Applied to a reference to a polymorphic class, typeid gives the type of the object itself,
      // so this catches a factory that builds the wrong class.
      const QueryFilter& rebuiltFilter = *rebuilt();
      const QueryFilter& originalFilter = *c.filter();
      EXPECT_EQ(typeid(rebuiltFilter), typeid(originalFilter)) << c.label;

      Message again;
      ASSERT_TRUE(rebuilt()->SaveToArchive(again).IsOK()) << c.label;
      // Message equality covers the what code and the nested archives of children as well, so a
      // child lost on the way would show here.
      EXPECT_EQ(again, archive) << c.label << "\n" << archive.ToString().Cstr() << again.ToString().Cstr();
   }
}

TEST(QueryFilterArchiveTest, OptionalFieldsReadBackWithTheirDefaults)
{
   ConstRef<QueryFilter> f;

   // "max" defaults to the minimum read.
   Message what(QUERY_FILTER_TYPE_WHATCODE);
   (void)what.AddInt32("min", 5);
   f = GetGlobalQueryFilterFactory()()->CreateQueryFilter(what);
   ASSERT_TRUE(f.IsValid());
   // With "min" 5 and no "max" the range is 5 to 5, the counterpart of leaving "max" out when both
   // are equal.
   EXPECT_EQ(static_cast<const WhatCodeQueryFilter*>(f())->GetMaximumWhatCode(), 5u);

   // A minimum threshold without "min" wants every child; an OR filter travels as one with "min" 0.
   f = GetGlobalQueryFilterFactory()()->CreateQueryFilter(Message(QUERY_FILTER_TYPE_MINMATCH));
   ASSERT_TRUE(f.IsValid());
   EXPECT_EQ(static_cast<const MinimumThresholdQueryFilter*>(f())->GetMinimumMatchCount(), 0xFFFFFFFFu);

   const OrQueryFilter orFilter;
   Message orArchive;
   ASSERT_TRUE(orFilter.SaveToArchive(orArchive).IsOK());
   EXPECT_EQ(orArchive.what, QUERY_FILTER_TYPE_MINMATCH);
   // The 0 has to be written out, since a missing "min" reads back as 0xFFFFFFFF and would turn
   // the OR into an AND.
   EXPECT_EQ(Fields(orArchive), "min");
   f = GetGlobalQueryFilterFactory()()->CreateQueryFilter(orArchive);
   ASSERT_TRUE(f.IsValid());
   const QueryFilter& rebuiltFilter = *f();
   // The OR class itself is not restored: the rebuilt filter is a plain minimum threshold whose
   // count of 0 gives the same answers.
   EXPECT_EQ(typeid(rebuiltFilter), typeid(MinimumThresholdQueryFilter));
   EXPECT_EQ(static_cast<const MinimumThresholdQueryFilter*>(f())->GetMinimumMatchCount(), 0u);

   // Reading replaces what a filter held before: a default that the archive lacks is gone.
   Int32QueryFilter reused("x", 0, 1);
   // The default set here must not outlive the load below, or a message without the field would be
   // judged by a value the archive never held.
   reused.SetDefaultValue(9);
   Message plain;
   ASSERT_TRUE(Int32QueryFilter("y", 0, 2).SaveToArchive(plain).IsOK());
   ASSERT_TRUE(reused.SetFromArchive(plain).IsOK());
   EXPECT_FALSE(reused.HasDefaultValue());
   EXPECT_EQ(reused.GetFieldName(), "y");

   // The string filter keeps its value and default in members of another kind, so the same
   // replacement is checked for it separately.
   StringQueryFilter reusedString("s", 0, "v");
   reusedString.SetDefaultValue("d");
   Message stringArchive;
   ASSERT_TRUE(StringQueryFilter("t", 0, "w").SaveToArchive(stringArchive).IsOK());
   ASSERT_TRUE(reusedString.SetFromArchive(stringArchive).IsOK());
   EXPECT_FALSE(reusedString.HasDefaultValue());
   EXPECT_EQ(reusedString.GetValue(), "w");
}

TEST(QueryFilterArchiveTest, BadArchivesAreRefused)
{
   // Numeric: "val" is required and must hold items of the filter's type.
   Message noVal(QUERY_FILTER_TYPE_INT32);
   (void)noVal.AddString("fn", "x");
   Int32QueryFilter i32;
   EXPECT_EQ(i32.SetFromArchive(noVal), B_DATA_NOT_FOUND);
   // A failed load makes the factory return an empty reference, not a filter that is half filled
   // in.
   EXPECT_FALSE(GetGlobalQueryFilterFactory()()->CreateQueryFilter(noVal).IsValid());

   Message wideVal(noVal);
   (void)wideVal.AddInt64("val", 4);
   // The two errors differ: a missing "val" is B_DATA_NOT_FOUND, one of another type is
   // B_BAD_DATA. An int64 4 is refused although it would fit into 32 bits, as nothing is
   // converted.
   EXPECT_EQ(i32.SetFromArchive(wideVal), B_BAD_DATA);
   Message floatVal(noVal);
   (void)floatVal.AddFloat("val", 4.0f);
   EXPECT_EQ(i32.SetFromArchive(floatVal), B_BAD_DATA);

   Message noName(QUERY_FILTER_TYPE_INT32);
   (void)noName.AddInt32("val", 4);
   // The field name is required just as the value is, unlike the index, operator and default.
   EXPECT_EQ(i32.SetFromArchive(noName), B_DATA_NOT_FOUND);

   // An archive of another kind.
   Message asString;
   ASSERT_TRUE(StringQueryFilter("s", 0, "v").SaveToArchive(asString).IsOK());
   // The what code is compared with the filter's own type code, so a string archive is refused
   // even though it also has "fn" and "val".
   EXPECT_EQ(i32.SetFromArchive(asString), B_TYPE_MISMATCH);

   // String: "op" and "val" are required.
   Message noOp(asString);
   (void)noOp.RemoveName("op");
   StringQueryFilter sf;
   // Unlike a numeric filter, which reads a missing "op" as 0, a string filter does not load
   // without one.
   EXPECT_EQ(sf.SetFromArchive(noOp), B_DATA_NOT_FOUND);
   Message noStringVal(asString);
   (void)noStringVal.RemoveName("val");
   EXPECT_EQ(sf.SetFromArchive(noStringVal), B_DATA_NOT_FOUND);

   // Raw data: "op" is required.
   Message rawNoOp(QUERY_FILTER_TYPE_RAWDATA);
   (void)rawNoOp.AddString("fn", "b");
   RawDataQueryFilter rf;
   // "val" is missing here too, but that alone is allowed: a raw data filter without buffers
   // writes only "fn" and "op" and is rebuilt from them.
   EXPECT_EQ(rf.SetFromArchive(rawNoOp), B_DATA_NOT_FOUND);

   // The factory knows the eighteen codes and nothing else.
   for (uint32 code = QUERY_FILTER_TYPE_WHATCODE; code < QUERY_FILTER_TYPE_AFTER_LAST; code++)
   {
      const ConstRef<QueryFilter> made = GetGlobalQueryFilterFactory()()->CreateQueryFilter(code);
      ASSERT_TRUE(made.IsValid()) << code;
      EXPECT_EQ(made()->TypeCode(), code);
   }
   // AFTER_LAST is one past the end of the range, so it must be refused itself, as must the code
   // just below "qfl0". Adding a filter kind moves this bound.
   EXPECT_EQ(QUERY_FILTER_TYPE_AFTER_LAST, MakeTypeCode("qfl0") + 18);
   EXPECT_FALSE(CorvidQueryFilterFactory().CreateQueryFilter(QUERY_FILTER_TYPE_AFTER_LAST).IsValid());
   EXPECT_FALSE(CorvidQueryFilterFactory().CreateQueryFilter(MakeTypeCode("qfl0") - 1).IsValid());
   EXPECT_FALSE(CorvidQueryFilterFactory().CreateQueryFilter(Message(0)).IsValid());
}

TEST(QueryFilterArchiveTest, NestedFiltersThatCannotBeRebuilt)
{
   Message good;
   ASSERT_TRUE(WhatCodeQueryFilter(1, 2).SaveToArchive(good).IsOK());
   // No filter class goes with this code, so the factory returns an empty reference for the
   // message.
   MessageRef unknown = GetMessageFromPool(MakeTypeCode("zzzz"));

   // No "kid" at all: no children.
   MaximumThresholdQueryFilter none;
   ASSERT_TRUE(none.SetFromArchive(Message(QUERY_FILTER_TYPE_MAXMATCH)).IsOK());
   EXPECT_TRUE(none.GetChildren().IsEmpty());

   // The second child is unknown: the load fails and keeps the first.
   Message multi(QUERY_FILTER_TYPE_XOR);
   (void)multi.AddMessage("kid", GetMessageFromPool(good));
   (void)multi.AddMessage("kid", unknown);
   XorQueryFilter x;
   // The same filter is loaded twice, here and on the next line. That one child is left afterwards
   // shows that each load drops the children of the one before instead of adding to them.
   EXPECT_EQ(x.SetFromArchive(multi), B_CREATE_QUERY_FILTER_FAILED);
   EXPECT_STREQ(x.SetFromArchive(multi).GetDescription(), "CreateQueryFilter() failed");
   ASSERT_EQ(x.GetChildren().GetNumItems(), 1u);
   EXPECT_EQ(x.GetChildren()[0]()->TypeCode(), QUERY_FILTER_TYPE_WHATCODE);
   // The filter that kept its first child is not handed out: through the factory a failed load
   // yields nothing.
   EXPECT_FALSE(GetGlobalQueryFilterFactory()()->CreateQueryFilter(multi).IsValid());

   Message msgFilter(QUERY_FILTER_TYPE_MESSAGE);
   (void)msgFilter.AddString("fn", "m");
   (void)msgFilter.AddMessage("kid", unknown);
   MessageQueryFilter mf;
   // A message filter may do without a child, but a child that is present and cannot be built is
   // an error, not a missing one.
   EXPECT_EQ(mf.SetFromArchive(msgFilter), B_CREATE_QUERY_FILTER_FAILED);

   // A child filter whose archive cannot be made stops the writing.
   class Unsaveable : public WhatCodeQueryFilter
   {
   public:
      // Returns an error code unlike the one expected of the parent, so the check below can tell
      // the two apart.
      status_t SaveToArchive(Message&) const override { return B_BAD_OBJECT; }
   };
   MinimumThresholdQueryFilter withBadChild;
   (void)withBadChild.GetChildren().AddTail(ConstRef<QueryFilter>(newnothrow Unsaveable()));
   Message out;
   // The parent reports B_BAD_ARGUMENT of its own; the child's B_BAD_OBJECT is not passed on.
   EXPECT_EQ(withBadChild.SaveToArchive(out), B_BAD_ARGUMENT);
}

TEST(QueryFilterArchiveTest, GlobalFactoryReplacement)
{
   // Declared before the factory is replaced, so every way out of the test restores it.
   const FactoryGuard guard;
   // Holds on to the default factory while another one is installed, both to call it directly and
   // to compare it at the end.
   const ConstRef<QueryFilterFactory> dflt = GetGlobalQueryFilterFactory();
   ASSERT_TRUE(dflt.IsValid());

   Ref<CountingFactory> counting(newnothrow CountingFactory());
   SetGlobalQueryFilterFactory(counting);
   EXPECT_EQ(GetGlobalQueryFilterFactory()(), counting());

   // Nested archives are rebuilt through the replacement as well.
   OrQueryFilter orFilter;
   (void)orFilter.GetChildren().AddTail(ConstRef<QueryFilter>(newnothrow WhatCodeQueryFilter(1)));
   (void)orFilter.GetChildren().AddTail(ConstRef<QueryFilter>(newnothrow WhatCodeQueryFilter(2)));
   Message archive;
   ASSERT_TRUE(orFilter.SaveToArchive(archive).IsOK());
   EXPECT_TRUE(dflt()->CreateQueryFilter(archive).IsValid());
   // The outer filter was requested from the default factory directly and is not counted. Its two
   // children were requested from the global factory, which is the counting one, hence 2.
   EXPECT_EQ(counting()->_count, 2);

   SetGlobalQueryFilterFactory(Ref<QueryFilterFactory>());
   // The same object comes back, not a new factory of the same class.
   EXPECT_EQ(GetGlobalQueryFilterFactory()(), dflt());
}
