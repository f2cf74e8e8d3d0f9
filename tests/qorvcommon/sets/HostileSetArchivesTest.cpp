// Archives of the nesting, box, filter and table kinds from outside: truncated, mutated and crafted bytes never
// crash or hang, what reads walks exactly as many items as it counts, and what reads writes bytes that read back
// the same.
#include <gtest/gtest.h>

#include <random>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

using Addr = ControlPointAddress;

template <typename T, typename... Args>
Ref<T> Make(Args&&... args)
{
   return Ref<T>(newnothrow T(std::forward<Args>(args)...));
}

// Nests a multi set inside a multi set, next to list, table and filter members, so that cuts and
// mutations hit the length and type words of entries on two levels. The filter gets a source but a
// null filter reference.
Bytes RichAddresses()
{
   Ref<MultiAddressSet> inner = Make<MultiAddressSet>();
   (void)inner()->GetSubsets().AddTail(Make<SingleAddressSet>(Addr(0x8019, 4)));
   (void)inner()->GetSubsets().AddTail(Make<BlockAddressSet>(Addr(0x8018, 3, 1), Addr(0x8018, 1, 2)));
   Ref<TableAddressSet<ControlPointValue>> table = Make<TableAddressSet<ControlPointValue>>();
   (void)table()->GetTable().Put(Addr(0x8020, 9), ControlPointValue());
   MultiAddressSet multi;
   (void)multi.GetSubsets().AddTail(Make<ListAddressSet>(Addr(0x8018, 1), Addr(0x8018, 2)));
   (void)multi.GetSubsets().AddTail(inner);
   (void)multi.GetSubsets().AddTail(table);
   (void)multi.GetSubsets().AddTail(
       Make<FilterAddressSet>(ConstAddressSetRef(Make<ListAddressSet>(Addr(5))), ConstAddressFilterRef()));
   return Flat(multi);
}

// Goes one level deeper than the addresses: the outer multi set holds an inner one, which holds a
// negate set, which wraps a list. The filter set gets only its value source; its address source
// and both filters stay null.
Bytes RichValues()
{
   Ref<NegateValueSet> negate = Make<NegateValueSet>();
   negate()->SetInnerSet(Make<ListValueSet>(FloatValue(1.5f), Int32Value(3)));
   Ref<MultiValueSet> inner = Make<MultiValueSet>();
   (void)inner()->GetSubsets().AddTail(Make<SingleValueSet>(Int32Value(2), 2));
   (void)inner()->GetSubsets().AddTail(negate);
   MultiValueSet multi;
   (void)multi.GetSubsets().AddTail(Make<ListValueSet>(Int32Value(1)));
   (void)multi.GetSubsets().AddTail(inner);
   Ref<FilterValueSet> filter = Make<FilterValueSet>();
   filter()->SetMembers(ConstAddressSetRef(), Make<ListValueSet>(ControlPointValue("t")), ConstAddressFilterRef(),
                        ConstValueFilterRef());
   (void)multi.GetSubsets().AddTail(filter);
   return Flat(multi);
}

// Wraps raw bytes the way a saved set carries them. Empty input gives a message without the field
// at all, so the factories also meet an archive where it is missing.
Message Archive(uint32 code, const char* field, const Bytes& b)
{
   Message archive(code);
   if (!b.empty()) (void)archive.AddData(field, B_RAW_TYPE, b.data(), static_cast<uint32>(b.size()));
   return archive;
}

// Checks a set that was read successfully: first that its count and its iterator agree, then that
// its written form is stable. Sets above the iteration limit must refuse an iterator and are not
// written out.
void CheckAddressSet(const IControlPointAddressSet& set)
{
   const uint32 size = set.GetSize();
   ControlPointAddressSetIterator iter;
   // A set of exactly the maximum size still has to be iterable; only one above it is refused.
   if (size > MAX_ITERABLE_ADDRESS_SET_SIZE)
   {
      ASSERT_EQ(set.GetIterator(iter), B_TIMED_OUT);
      return;
   }
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   uint32 n = 0;
   // Stops one step past the announced size, so an iterator that runs on fails the comparison
   // instead of hanging the test: with size 2 the loop ends at n = 3.
   while (iter.GetNextAddress())
      if (++n > size) break;
   ASSERT_EQ(n, size) << set.GetClassName();

   // Writes and reads twice, then compares the second and fourth sets rather than the first. The
   // set from hostile bytes may be written in another form than it was read from, but from then on
   // the bytes must no longer change.
   Message again;
   ASSERT_TRUE(set.SaveToArchive(again).IsOK());
   AddressSetRef second = GetDefaultAddressSetFactory()->GetControlPointAddressSet(again);
   ASSERT_NE(second(), nullptr) << set.GetClassName();
   Message third;
   ASSERT_TRUE(second()->SaveToArchive(third).IsOK());
   AddressSetRef fourth = GetDefaultAddressSetFactory()->GetControlPointAddressSet(third);
   ASSERT_NE(fourth(), nullptr);
   ASSERT_EQ(Flat(*fourth()), Flat(*second())) << set.GetClassName();
}

// The value side of the check above, but looser: a set that cannot tell its count is left alone,
// and the iterator may end early.
void CheckValueSet(const IControlPointValueSet& set)
{
   uint32 count = 0;
   if (set.GetNumValues(count).IsError()) return;
   // A list may declare far more values than it stores (it repeats them); writing those out is the list's affair.
   if (count > 4096) return;
   ControlPointValueSetIterator iter;
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   // Bounded by the count, so an iterator that never returns null cannot hang the test; the number
   // of values walked is not compared.
   for (uint32 i = 0; i < count; i++)
      if (iter.GetNextValue() == nullptr) break;

   Message again;
   ASSERT_TRUE(set.SaveToArchive(again).IsOK());
   ValueSetRef second = GetDefaultValueSetFactory()->GetControlPointValueSet(again);
   ASSERT_NE(second(), nullptr) << set.GetClassName();
   Message third;
   ASSERT_TRUE(second()->SaveToArchive(third).IsOK());
   ValueSetRef fourth = GetDefaultValueSetFactory()->GetControlPointValueSet(third);
   ASSERT_NE(fourth(), nullptr);
   ASSERT_EQ(Flat(*fourth()), Flat(*second())) << set.GetClassName();
}

// Reads the bytes under four address codes and four value codes, whichever set wrote them. Flat
// address sets thus also reach the value readers and the other way round, which gives well-formed
// words in the wrong places.
void ReadAsEveryKind(const Bytes& b)
{
   const uint32 addressCodes[] = {BLOCK_ADDRESS_SET_TYPE_CODE, TABLE_ADDRESS_SET_TYPE_CODE, MULTI_ADDRESS_SET_TYPE_CODE,
                                  FILTER_ADDRESS_SET_TYPE_CODE};
   for (uint32 code : addressCodes)
   {
      AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(Archive(code, "cpas", b));
      // A null reference means the factory refused the bytes, which is a correct answer here.
      if (set()) CheckAddressSet(*set());
      // Spelled with its class because this is a free function, not the body of a test.
      if (testing::Test::HasFatalFailure()) return;
   }
   const uint32 valueCodes[] = {TABLE_VALUE_SET_TYPE_CODE, MULTI_VALUE_SET_TYPE_CODE, FILTER_VALUE_SET_TYPE_CODE,
                                NEGATE_VALUE_SET_TYPE_CODE};
   for (uint32 code : valueCodes)
   {
      ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(Archive(code, "cpvs", b));
      if (set()) CheckValueSet(*set());
      if (testing::Test::HasFatalFailure()) return;
   }
   // Nested reads must give back the depth they took, also when they fail halfway; a remainder
   // would carry over into the reads of the next buffer.
   ASSERT_EQ(NestingDepthGuard::GetCurrentDepth(), 0u);
}

TEST(HostileSetArchivesTest, TruncatedAndMutatedNestedSets)
{
   for (const Bytes& rich : {RichAddresses(), RichValues()})
   {
      for (uint32 len = 0; len <= rich.size(); len++)
      {
         ReadAsEveryKind(Bytes(rich.begin(), rich.begin() + len));
         if (HasFatalFailure()) return;
      }
      // Created inside the loop, so the address bytes and the value bytes each start from the same
      // seed and do not depend on each other's length.
      std::mt19937 rng(4242);
      for (uint32 i = 0; i < 1500; i++)
      {
         Bytes b = rich;
         for (uint32 k = 1 + rng() % 3; k > 0; k--) b[rng() % b.size()] = static_cast<uint8>(rng());
         // One buffer in four is also cut, by at least one byte, which combines a wrong length
         // word with a missing tail.
         if (rng() % 4 == 0) b.resize(rng() % b.size());
         ReadAsEveryKind(b);
         if (HasFatalFailure()) return;
      }
   }
}

TEST(HostileSetArchivesTest, HugeBoxesAreNeverWalked)
{
   // Three boxes of 65536 * 65535 addresses each: the multi set's count saturates instead of wrapping small.
   const Bytes box = Cat({LE<uint32>(2), Flat(Addr(-32768, -32768)), Flat(Addr(32767, 32766))});
   Bytes multi;
   for (int i = 0; i < 3; i++)
      multi = Cat({multi, LE<uint32>(static_cast<uint32>(box.size())), LE<uint32>(BLOCK_ADDRESS_SET_TYPE_CODE), box});
   AddressSetRef set =
       GetDefaultAddressSetFactory()->GetControlPointAddressSet(Archive(MULTI_ADDRESS_SET_TYPE_CODE, "cpas", multi));
   // The bytes are valid and have to be accepted; the size only rules out walking and saving.
   ASSERT_NE(set(), nullptr);
   EXPECT_EQ(set()->GetSize(), 0xFFFFFFFFu);
   ControlPointAddressSetIterator iter;
   EXPECT_EQ(set()->GetIterator(iter), B_TIMED_OUT);
   Message out;
   EXPECT_TRUE(set()->SaveToArchive(out).IsError());

   // A filter over such a source counts nothing rather than walking it.
   class AcceptAll : public IAddressFilter
   {
   public:
      // Lets everything pass, so the count of 0 below cannot come from addresses being filtered
      // out.
      bool AcceptsAddress(const Addr&) const override { return true; }
   };
   const FilterAddressSet filtered(set, ConstAddressFilterRef(Make<AcceptAll>()));
   EXPECT_EQ(filtered.GetSize(), 0u);
   // The written form agrees with that count: a single zero word and no addresses.
   EXPECT_EQ(Flat(filtered), LE<uint32>(0));
}

TEST(HostileSetArchivesTest, LongRunsOfEmptyOrUnknownEntries)
{
   // Many empty subsets are walked in a loop, not by recursion.
   Bytes many;
   // Twelve bytes per entry: the length 4, the type code, and a payload that is just a zero count.
   // The 20000 copies make 240000 bytes.
   const Bytes emptyList = Cat({LE<uint32>(4), LE<uint32>(LIST_ADDRESS_SET_TYPE_CODE), LE<uint32>(0)});
   for (int i = 0; i < 20000; i++) many.insert(many.end(), emptyList.begin(), emptyList.end());
   // The one real address stands last, so getting it from the first GetNextAddress() call proves
   // that all the empty subsets were passed. Its length 20 is the 4-byte word plus the 16-byte
   // address.
   many = Cat({many, LE<uint32>(20), LE<uint32>(SINGLE_ADDRESS_SET_TYPE_CODE), LE<uint32>(1), Flat(Addr(7))});
   MultiAddressSet multi;
   ASSERT_TRUE(multi.Unflatten(many.data(), static_cast<uint32>(many.size())).IsOK());
   ControlPointAddressSetIterator iter;
   ASSERT_TRUE(multi.GetIterator(iter).IsOK());
   const Addr* a = iter.GetNextAddress();
   ASSERT_NE(a, nullptr);
   EXPECT_EQ(*a, Addr(7));
   EXPECT_EQ(iter.GetNextAddress(), nullptr);

   // An entry announcing more bytes than there are is refused without reading them.
   const Bytes huge = Cat({LE<uint32>(0xFFFFFFF0), LE<uint32>(MULTI_VALUE_SET_TYPE_CODE), Bytes(16, 0)});
   MultiValueSet values;
   EXPECT_EQ(values.Unflatten(huge.data(), static_cast<uint32>(huge.size())), B_BAD_DATA);
}

} // namespace
