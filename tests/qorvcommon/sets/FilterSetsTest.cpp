// Filter sets: views of other sets through address and value filters, their counts, their flat forms (sources
// that change between counting and flattening included) and how they read back.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;
using set_test::Addresses;
using set_test::Walk;

namespace
{

using Addr = ControlPointAddress;

/** Rejects the addresses it is given; the set can change while filter sets hold the filter. */
class RejectFilter : public IAddressFilter
{
public:
   bool AcceptsAddress(const Addr& a) const override { return _rejected.count(a) == 0; }
   std::set<Addr> _rejected;
};

/** Reports each value plus the second token of its address, and records the addresses it was asked about. */
class AddTokenFilter : public IValueFilter
{
public:
   const ControlPointValue* GetFilteredValue(const Addr& a, ControlPointValue& v) const override
   {
      _asked.push_back(a);
      _result = Int32Value(v.GetValueInt32() + a.GetToken(1));
      return &_result;
   }
   mutable std::vector<Addr> _asked;
   mutable ControlPointValue _result;
};

const Addr A(0x8018, 1), B(0x8018, 2), C(0x8018, 3);

std::vector<int32> Ints(const IControlPointValueSet& set, uint32 max)
{
   std::vector<int32> out;
   for (const ControlPointValue& v : Walk(set, max)) out.push_back(v.GetValueInt32());
   return out;
}

class FilterSetsTest : public testing::Test
{
protected:
   void SetUp() override
   {
      _list.SetRef(newnothrow ListAddressSet(A, B, C));
      _values.SetRef(newnothrow ListValueSet(Int32Value(10), Int32Value(20), Int32Value(30)));
      static_cast<ListValueSet*>(_values())->SetDeclaredNumValues(3); // ends after three values
      _reject.SetRef(newnothrow RejectFilter);
   }

   RejectFilter& Reject() { return *static_cast<RejectFilter*>(_reject()); }
   ListAddressSet& List() { return *static_cast<ListAddressSet*>(_list()); }

   AddressSetRef _list;
   ValueSetRef _values;
   Ref<IAddressFilter> _reject;
};

TEST_F(FilterSetsTest, AddressSetWithoutFilterOrSource)
{
   const FilterAddressSet plain(_list, ConstAddressFilterRef());
   EXPECT_EQ(plain.GetSize(), 3u);
   EXPECT_EQ(Addresses(plain), (std::vector<Addr>{A, B, C}));

   const FilterAddressSet none;
   EXPECT_EQ(none.GetSize(), 0u);
   EXPECT_TRUE(Addresses(none).empty());
   EXPECT_EQ(none.GetFirstAddress(), Addr());
   EXPECT_EQ(none.GetLastAddress(), Addr());
   EXPECT_EQ(none.CalculateChecksum(), FILTER_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(plain.CalculateChecksum(), FILTER_ADDRESS_SET_TYPE_CODE + List().CalculateChecksum());
}

TEST_F(FilterSetsTest, AddressFilterAndFlatRoundTrip)
{
   Reject()._rejected = {B};
   const FilterAddressSet filtered(_list, _reject);
   EXPECT_EQ(filtered.GetSize(), 2u);
   EXPECT_EQ(filtered.GetFirstAddress(), A);
   EXPECT_EQ(filtered.GetLastAddress(), C);
   EXPECT_EQ(Flat(filtered), Cat({LE<uint32>(2), Flat(A), Flat(C)}));

   Message archive;
   ASSERT_TRUE(filtered.SaveToArchive(archive).IsOK());
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   ASSERT_NE(back(), nullptr);
   const FilterAddressSet* f = dynamic_cast<const FilterAddressSet*>(back());
   ASSERT_NE(f, nullptr);
   EXPECT_TRUE(f->GetFilter().IsNull());
   ASSERT_NE(f->GetSource()(), nullptr);
   EXPECT_STREQ(f->GetSource()()->GetClassName(), "ListAddressSet");
   EXPECT_EQ(Addresses(*f), (std::vector<Addr>{A, C}));

   Reject()._rejected = {A, B, C};
   FilterAddressSet all(_list, _reject);
   EXPECT_EQ(all.GetSize(), 0u);
   EXPECT_EQ(Flat(all), LE<uint32>(0));
}

// The count used to be cached once, and the writer wrote every address the source held then: a source that grew
// in between overran the buffer.
TEST_F(FilterSetsTest, SourceChangingBetweenCountingAndFlattening)
{
   FilterAddressSet filtered(_list, _reject);
   EXPECT_EQ(filtered.GetSize(), 3u); // counted and cached
   ASSERT_TRUE(List().GetAddresses().AddTail(Addr(0x8018, 4)).IsOK());
   ASSERT_TRUE(List().GetAddresses().AddTail(Addr(0x8018, 5)).IsOK());

   Message archive;
   ASSERT_TRUE(filtered.SaveToArchive(archive).IsOK());
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   ASSERT_NE(back(), nullptr);
   EXPECT_EQ(back()->GetSize(), 5u);

   // Between FlattenedSize() and Flatten(): the buffer holds what was counted, never more.
   const uint32 size = filtered.FlattenedSize();
   ASSERT_TRUE(List().GetAddresses().AddTail(Addr(0x8018, 6)).IsOK());
   Bytes buf(size + 1, 0xEE);
   filtered.Flatten(buf.data());
   EXPECT_EQ(buf[size], 0xEE);
   EXPECT_EQ(LoadLittleEndian<uint32>(buf.data()), 5u);

   // And when the filter starts rejecting in between, the count says how many were written.
   const uint32 size2 = filtered.FlattenedSize();
   Reject()._rejected = {A, B};
   Bytes buf2(size2 + 1, 0xEE);
   filtered.Flatten(buf2.data());
   EXPECT_EQ(buf2[size2], 0xEE);
   ListAddressSet readBack;
   ASSERT_TRUE(readBack.Unflatten(buf2.data(), size2).IsOK());
   EXPECT_EQ(readBack.GetSize(), 4u);
   EXPECT_EQ(readBack.GetFirstAddress(), C);
}

TEST_F(FilterSetsTest, ValueSetPairsAddressesAndValues)
{
   const struct
   {
      const char* what;
      std::set<Addr> rejected;
      bool valueFilter;
      std::vector<int32> expected;
      std::vector<Addr> asked;
   } cases[] = {
       {"last address rejected", {C}, false, {10, 20}, {}},
       {"middle address rejected", {B}, false, {10, 30}, {}},
       {"middle rejected, value filter", {B}, true, {11, 33}, {A, C}},
       {"nothing rejected, value filter", {}, true, {11, 22, 33}, {A, B, C}},
   };
   for (const auto& c : cases)
   {
      Reject()._rejected = c.rejected;
      Ref<AddTokenFilter> vf(newnothrow AddTokenFilter);
      FilterValueSet set;
      set.SetMembers(_list, _values, _reject, c.valueFilter ? ConstValueFilterRef(vf) : ConstValueFilterRef());
      uint32 n = 0;
      ASSERT_TRUE(set.GetNumValues(n).IsOK()) << c.what;
      EXPECT_EQ(n, c.expected.size()) << c.what;
      vf()->_asked.clear(); // counting walked the pairs too
      EXPECT_EQ(Ints(set, 10), c.expected) << c.what;
      if (c.valueFilter)
      {
         EXPECT_EQ(vf()->_asked, c.asked) << c.what;
      }
   }
}

TEST_F(FilterSetsTest, ValueSetCountsAndFlatForm)
{
   Ref<AddTokenFilter> vf(newnothrow AddTokenFilter);
   FilterValueSet set;
   set.SetMembers(_list, _values, ConstAddressFilterRef(), vf);
   uint32 n = 0;
   ASSERT_TRUE(set.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 3u); // the address set's size; the value filter does not count
   EXPECT_EQ(set.CalculateChecksum(),
             FILTER_VALUE_SET_TYPE_CODE + List().CalculateChecksum() + _values()->CalculateChecksum());

   const Bytes flat = Flat(set);
   EXPECT_EQ(Bytes(flat.begin(), flat.begin() + 8), Bytes(8, 0xFF));
   FilterValueSet back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_TRUE(back.GetAddressSet().IsNull());
   ASSERT_NE(back.GetValueSet()(), nullptr);
   EXPECT_STREQ(back.GetValueSet()()->GetClassName(), "ListValueSet");
   ASSERT_TRUE(back.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 3u);
   EXPECT_EQ(Ints(back, 3), (std::vector<int32>{11, 22, 33}));

   FilterValueSet empty;
   EXPECT_EQ(empty.GetNumValues(n), B_BAD_OBJECT);
   ASSERT_TRUE(empty.Unflatten(flat.data(), 7).IsOK()); // a short list reads as an empty one
   ASSERT_TRUE(empty.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u);

   ValueSetRef bare = GetDefaultValueSetFactory()->GetControlPointValueSet(FILTER_VALUE_SET_TYPE_CODE);
   ASSERT_NE(bare(), nullptr);
   ASSERT_TRUE(bare()->GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u);
}

} // namespace
