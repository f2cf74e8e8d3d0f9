// Where a set's walk yields an address, told without walking; values skipped as a walk would take them; and the
// receivers' walk that follows the smaller of a set and the table held against it. Every answer is compared with the
// plain walk of the same sets, for every kind of set.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "IndexedBlockTestSupport.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/HeldAddressWalk.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"
#include "support/CountingSets.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;

namespace held_address_walk_test
{
using namespace qorvcommon_test;
using A = ControlPointAddress;
using Held = Hashtable<ControlPointAddress, Void>;

// ---- sets of every kind ----

AddressSetRef Box(const A& first, const A& last)
{
   return AddressSetRef(newnothrow BlockAddressSet(first, last));
}

AddressSetRef Indexed(const IndexedBlockAddressSet& b)
{
   return AddressSetRef(newnothrow IndexedBlockAddressSet(b));
}

AddressSetRef List(const std::vector<A>& as)
{
   ListAddressSet* l = newnothrow ListAddressSet;
   for (const A& a : as) (void)l->GetAddresses().AddTail(a);
   return AddressSetRef(l);
}

AddressSetRef Multi(const std::vector<AddressSetRef>& parts)
{
   MultiAddressSet* m = newnothrow MultiAddressSet;
   for (const AddressSetRef& p : parts) (void)m->GetSubsets().AddTail(p);
   return AddressSetRef(m);
}

/** Accepts addresses whose second token is odd. */
class OddFilter : public IAddressFilter
{
public:
   bool AcceptsAddress(const A& a) const override { return (a.GetToken(1) % 2) != 0; }
};

struct AddressCase
{
   std::string name;
   AddressSetRef set;
   bool findsWhenFew; // asking it about five addresses costs less than its walk
};

std::vector<AddressCase> AddressCases()
{
   TableAddressSet<ControlPointValue>* table = newnothrow TableAddressSet<ControlPointValue>;
   for (int i = 0; i < 20; i++) (void)table->GetTable().Put(A(1, 20 - i, i % 3), ControlPointValue());
   const AddressSetRef bigIndexed = Indexed(MakeBlock({{{1, 1}}, {{3, 8}, {9, 9}}, {{0, 9}}}));
   return {
       {"single", AddressSetRef(newnothrow SingleAddressSet(A(1, 2, 3))), false},
       {"list with a repeat", List({A(1, 1), A(1, 2), A(1, 1), A(1, 3)}), false},
       {"box", Box(A(1, 0, 0), A(1, 5, 7)), true},
       {"box running down", Box(A(1, 9, 3), A(1, 2, 5)), true},
       {"one-address box", Box(A(1, 4), A(1, 4)), false},
       {"indexed block", bigIndexed, true},
       {"indexed block with overlapping ranges", Indexed(MakeBlock({{{1, 3}, {2, 4}}, {{7, 8}, {8, 8}}, {{0, 9}}})),
        true},
       {"indexed block whose run ends at None", Indexed(MakeBlock({{{32760, 32767}, {1, 2}}, {{5, 6}}, {{0, 9}}})),
        true},
       {"indexed block from 32767, a later range past None",
        Indexed(MakeBlock({{{32767, 32767}, {4, 5}}, {{1, 3}, {32767, 32767}}, {{0, 19}}})), true},
       {"indexed block with a later range at None", Indexed(MakeBlock({{{1, 2}, {32766, 32767}, {8, 8}}, {{0, 19}}})),
        true},
       {"indexed block with a wildcard", Indexed(MakeBlock({{{1, 2}}, {}})), false},
       {"indexed block with a descending range", Indexed(MakeBlock({{{5, 3}, {1, 2}}, {{1, 4}}})), false},
       {"multi, overlapping",
        Multi({Box(A(1, 0, 0), A(1, 3, 3)), Indexed(MakeBlock({{{32764, 32767}}, {{1, 2}}})), List({A(1, 2, 2), A(7)}),
               bigIndexed, Box(A(1, 1, 1), A(1, 2, 2))}),
        true},
       {"multi ending at a null entry", Multi({bigIndexed, AddressSetRef(), Box(A(1, 1, 1), A(1, 1, 5))}), true},
       {"filter without a filter",
        AddressSetRef(newnothrow FilterAddressSet(List({A(1, 5), A(1, 6), A(1, 5)}), ConstAddressFilterRef())), false},
       {"filter over a box",
        AddressSetRef(
            newnothrow FilterAddressSet(Box(A(1, 0, 0), A(1, 9, 9)), ConstAddressFilterRef(newnothrow OddFilter))),
        false},
       {"table", AddressSetRef(table), false},
   };
}

ControlPointValue I(int32 v)
{
   ControlPointValue ret;
   ret.SetValueInt32(v);
   return ret;
}

ValueSetRef Vals(const std::vector<int32>& vs, int32 repeatIndex = -1, int32 declared = -1)
{
   ListValueSet* l = newnothrow ListValueSet;
   for (int32 v : vs) (void)l->GetValues().AddTail(I(v));
   l->SetRepeatIndex(repeatIndex);
   l->SetDeclaredNumValues(declared);
   return ValueSetRef(l);
}

ValueSetRef MultiVals(const std::vector<ValueSetRef>& parts)
{
   MultiValueSet* m = newnothrow MultiValueSet;
   for (const ValueSetRef& p : parts) (void)m->GetSubsets().AddTail(p);
   return ValueSetRef(m);
}

ValueSetRef Negated(const ValueSetRef& inner)
{
   NegateValueSet* n = newnothrow NegateValueSet;
   n->SetInnerSet(inner);
   return ValueSetRef(n);
}

/** Adds ten to every value. */
class PlusTen : public IValueFilter
{
public:
   const ControlPointValue* GetFilteredValue(const A&, ControlPointValue& value) const override
   {
      _result = I(value.GetValueInt32() + 10);
      return &_result;
   }
   mutable ControlPointValue _result;
};

ValueSetRef Filtered(const ValueSetRef& values, const ConstAddressSetRef& addresses, bool withFilter)
{
   FilterValueSet* f = newnothrow FilterValueSet;
   f->SetMembers(addresses, values, ConstAddressFilterRef(),
                 withFilter ? ConstValueFilterRef(newnothrow PlusTen) : ConstValueFilterRef());
   return ValueSetRef(f);
}

struct ValueCase
{
   std::string name;
   ValueSetRef set;
   bool cheap; // CanSkipValuesCheaply()
};

std::vector<ValueCase> ValueCases()
{
   TableValueSet<ControlPointAddress>* table = newnothrow TableValueSet<ControlPointAddress>;
   for (int i = 0; i < 40; i++) (void)table->GetTable().Put(A(2, i), I(100 + i));
   return {
       {"single", ValueSetRef(newnothrow SingleValueSet(I(5), 3)), true},
       {"list", Vals({1, 2, 3}), true},
       {"list repeating from 1", Vals({1, 2, 3, 4}, 1), true},
       {"list repeating from the end", Vals({1, 2, 3, 4}, -2), true},
       {"list repeating from past the end", Vals({1, 2, 3}, 9), true},
       {"list declaring 5", Vals({1, 2, 3}, -1, 5), true},
       {"list declaring 40", Vals({1, 2, 3}, 0, 40), true},
       {"list declaring 4, storing none", Vals({}, -1, 4), true},
       {"multi",
        MultiVals({Vals({1, 2, 3}, -1, 2), ValueSetRef(newnothrow SingleValueSet(I(7), 3)), Vals({}, -1, 4),
                   Negated(Vals({10, 11}, 0, 30))}),
        true},
       {"multi ending at a null entry", MultiVals({Vals({1, 2}), ValueSetRef(), Vals({9})}), true},
       {"negate", Negated(Vals({1, -2, 3}, 1)), true},
       {"filter without filters", Filtered(Vals({4, 5, 6}), ConstAddressSetRef(), false), true},
       {"filter with a value filter", Filtered(Vals({4, 5, 6}), ConstAddressSetRef(Box(A(3, 0), A(3, 99))), true),
        false},
       {"table", ValueSetRef(table), false},
   };
}

std::vector<uint32> FoundPositions(const IControlPointAddressSet& set, const A& address, uint32 offset)
{
   Queue<uint32> q;
   EXPECT_TRUE(set.FindWalkPositions(address, offset, q, 0xFFFFFFFF).IsOK());
   std::vector<uint32> ret;
   for (const uint32 p : q) ret.push_back(p);

   // With room for one position fewer, the answer stops there, refused.
   if (!ret.empty())
   {
      Queue<uint32> fewer;
      const uint32 room = static_cast<uint32>(ret.size() - 1);
      EXPECT_EQ(set.FindWalkPositions(address, offset, fewer, room), B_TOO_MANY_WALK_POSITIONS);
      EXPECT_EQ(fewer.GetNumItems(), room);
   }
   return ret;
}

/** Asks the set about every address of its walk and some that it never yields, and compares the answers with the
 *  positions where the walk yields each (moved by an offset, as a union moves its parts). */
void ExpectFindsAsItWalks(const std::string& name, const IControlPointAddressSet& set)
{
   constexpr uint32 OFFSET = 1000;
   const std::vector<A> walk = set_test::Addresses(set);
   EXPECT_EQ(set.GetWalkLength(), walk.size()) << name;
   std::map<A, std::vector<uint32>> expected;
   for (const A& never : {A(1, 100, 100), A(0), A(1, 2, 3, 4), A(32767), A(1, 1, 1, 1, 1, 1, 1, 1)})
      expected[never] = {};
   for (uint32 i = 0; i < walk.size(); i++) expected[walk[i]].push_back(OFFSET + i);
   for (const auto& [probe, positions] : expected)
      EXPECT_EQ(FoundPositions(set, probe, OFFSET), positions)
          << name << ": " << probe.ToString(false, ControlPointAddress::GetNullTranslator()).Cstr();
}

TEST(HeldAddressWalk, EveryKindFindsAnAddressWhereItsWalkYieldsIt)
{
   for (const AddressCase& c : AddressCases()) ExpectFindsAsItWalks(c.name, *c.set());
}

TEST(HeldAddressWalk, IndexedBlocksOfRandomRangesFindAsTheyWalk)
{
   // Ranges that overlap, repeat, start at or run past None and at the ends of the token range, in any order.
   const std::vector<int> ends = {-32768, -32767, -2, -1, 0, 1, 2, 3, 5, 100, 101, 32764, 32765, 32766, 32767};
   std::mt19937 rng(93);
   for (int round = 0; round < 400; round++)
   {
      IndexedBlockAddressSet b;
      const uint32 numSlots = 1 + rng() % 3;
      for (uint32 s = 0; s < numSlots; s++)
      {
         IndexRangeSet slot;
         const uint32 numRanges = 1 + rng() % 3;
         for (uint32 r = 0; r < numRanges; r++)
         {
            int first = ends[rng() % ends.size()];
            const int last = std::min(32767, first + static_cast<int>(rng() % 4));
            (void)slot.AddRange(IndexRange(static_cast<int16>(first), static_cast<int16>(last)));
         }
         (void)b.GetSlots().AddTail(slot);
      }
      ExpectFindsAsItWalks(DescribeBlock(b), b);
   }
}

/** Skips through two iterators of the set, one by SkipValues() and one value at a time, taking a value after each
 *  gap, and compares them. */
void ExpectSkipsAsItSteps(const ValueCase& c, const std::vector<uint32>& gaps)
{
   ControlPointValueSetIterator fast, slow;
   ASSERT_TRUE(c.set()->GetIterator(fast).IsOK());
   ASSERT_TRUE(c.set()->GetIterator(slow).IsOK());
   for (const uint32 gap : gaps)
   {
      uint32 stepped = 0;
      while ((stepped < gap) && (slow.GetNextValue() != nullptr)) stepped++;
      EXPECT_EQ(fast.SkipValues(gap), stepped) << c.name << ", gap " << gap;
      const ControlPointValue* f = fast.GetNextValue();
      const ControlPointValue* s = slow.GetNextValue();
      ASSERT_EQ(f == nullptr, s == nullptr) << c.name << ", after a gap of " << gap;
      if (f) EXPECT_EQ(f->GetValueInt32(), s->GetValueInt32()) << c.name << ", after a gap of " << gap;
   }
}

TEST(HeldAddressWalk, EveryValueKindSkipsAsManyValuesAsItWouldYield)
{
   for (const ValueCase& c : ValueCases())
   {
      EXPECT_EQ(c.set()->CanSkipValuesCheaply(), c.cheap) << c.name;
      ExpectSkipsAsItSteps(c, {0, 1, 2, 3, 0, 7, 1, 30, 0, 100, 5});
      for (const uint32 gap : {1u, 2u, 3u}) ExpectSkipsAsItSteps(c, std::vector<uint32>(60 / gap, gap));
   }
}

// ---- the receivers' walk ----

using Calls = std::vector<std::pair<A, int32>>;

/** The plain walk that passes over addresses the table does not hold (what receivers did before). */
Calls PlainCalls(const IControlPointAddressSet& as, const IControlPointValueSet& vs, const Held& held)
{
   Calls ret;
   (void)ForEachAddressValuePair(as, vs,
                                 [&](const A& a, const ControlPointValue& v)
                                 {
                                    if (held.ContainsKey(a)) ret.push_back({a, v.GetValueInt32()});
                                    return true;
                                 });
   return ret;
}

Calls HeldCalls(const IControlPointAddressSet& as, const IControlPointValueSet& vs, const Held& held)
{
   Calls ret;
   EXPECT_TRUE(ForEachHeldAddressValuePair(as, vs, held,
                                           [&](const A& a, const ControlPointValue& v)
                                           {
                                              ret.push_back({a, v.GetValueInt32()});
                                              return true;
                                           })
                   .IsOK());
   return ret;
}

/** Few: three addresses of the walk and two it never yields. Many: every address of the walk and three more. */
Held HeldOf(const std::vector<A>& walk, bool many)
{
   Held held;
   (void)held.Put(A(1, 100, 100), Void());
   (void)held.Put(A(0), Void());
   if (many)
   {
      (void)held.Put(A(9, 9, 9), Void());
      for (const A& a : walk) (void)held.Put(a, Void());
   }
   else if (!walk.empty())
      for (const size_t i : {size_t(1), walk.size() / 2, walk.size() - 1})
         (void)held.Put(walk[i % walk.size()], Void());
   return held;
}

TEST(HeldAddressWalk, PairsComeAsThePlainWalkGivesThemForEveryKindOfBothSets)
{
   uint32 found = 0;
   for (const AddressCase& ac : AddressCases())
   {
      const std::vector<A> walk = set_test::Addresses(*ac.set());
      for (const ValueCase& vc : ValueCases())
         for (const bool many : {false, true})
         {
            const Held held = HeldOf(walk, many);
            const bool finds =
                IsFindingCheaperThanWalking(*ac.set(), held.GetNumItems()) && (vc.set()->CanSkipValuesCheaply());
            if ((!many) && (ac.findsWhenFew) && (vc.cheap))
            {
               EXPECT_TRUE(finds) << ac.name << " with " << vc.name; // the case tests the finding walk
               found++;
            }
            EXPECT_EQ(HeldCalls(*ac.set(), *vc.set(), held), PlainCalls(*ac.set(), *vc.set(), held))
                << ac.name << " with " << vc.name << (many ? ", many held" : ", few held");
         }
   }
   EXPECT_GT(found, 90u);
}

TEST(HeldAddressWalk, AddressesTheReceiverAddsOrDropsOnTheWayAreMetAsThePlainWalkMeetsThem)
{
   const AddressSetRef box = Box(A(1, 0, 0), A(1, 9, 9));
   const SingleValueSet values(I(4), 100);
   const auto run = [&](bool plain)
   {
      Held held;
      (void)held.Put(A(1, 1, 1), Void());
      (void)held.Put(A(1, 8, 8), Void());
      (void)held.Put(A(1, 9, 9), Void());
      uint64 additions = 0;
      std::vector<A> calls;
      const auto fn = [&](const A& a, const ControlPointValue&)
      {
         calls.push_back(a);
         if (a == A(1, 1, 1))
         {
            // One later in the walk, one already passed, and one that goes away before its turn.
            (void)held.Put(A(1, 5, 5), Void());
            (void)held.Put(A(1, 0, 0), Void());
            (void)held.Remove(A(1, 8, 8));
            additions += 2;
         }
         if (a == A(1, 5, 5)) (void)held.Remove(A(1, 9, 9)); // dropped alone, with no addition
         return true;
      };
      if (plain)
         (void)ForEachAddressValuePair(*box(), values,
                                       [&](const A& a, const ControlPointValue& v)
                                       { return (!held.ContainsKey(a)) || fn(a, v); });
      else
      {
         EXPECT_TRUE(IsFindingCheaperThanWalking(*box(), held.GetNumItems()));
         EXPECT_TRUE(ForEachHeldAddressValuePair(*box(), values, held, fn, &additions).IsOK());
      }
      return calls;
   };
   EXPECT_EQ(run(false), run(true));
   EXPECT_EQ(run(true), std::vector<A>({A(1, 1, 1), A(1, 5, 5)}));
}

TEST(HeldAddressWalk, TheWorkFollowsTheSmallerOfTheSetAndTheTable)
{
   Held fourteen;
   for (int i = 0; i < 14; i++) (void)fourteen.Put(A(1, i, 3 * i), Void());
   const SingleValueSet value(I(1), 1);

   struct Case
   {
      const char* name;
      AddressSetRef set;
      uint64 addressSteps, finds, calls;
   };
   const std::vector<Case> cases = {
       {"box of 2^20", Box(A(1, 0, 0), A(1, 1023, 1023)), 0, 14, 14},
       {"box of the iterable limit", Box(A(1, 0, 0), A(1, 10239, 1023)), 0, 14, 14},
       {"box of 12", Box(A(1, 0, 0), A(1, 1, 5)), 12, 0, 2},
       {"list of 1000", List(set_test::Addresses(*Box(A(1, 0, 0), A(1, 19, 49)))), 1000, 0, 14},
   };
   for (const Case& c : cases)
   {
      set_test::WorkCounts addressWork, valueWork;
      const set_test::CountingAddressSet addresses(*c.set(), addressWork);
      const set_test::CountingValueSet values(value, valueWork);
      uint64 calls = 0;
      EXPECT_TRUE(ForEachHeldAddressValuePair(addresses, values, fourteen,
                                              [&](const A&, const ControlPointValue&) { return ++calls > 0; })
                      .IsOK());
      EXPECT_EQ(addressWork.steps, c.addressSteps) << c.name;
      EXPECT_EQ(addressWork.finds, c.finds) << c.name;
      EXPECT_EQ(calls, c.calls) << c.name;
      // One value taken per call, and at most one skip before it.
      EXPECT_LE(valueWork.steps + valueWork.skips, std::max<uint64>(2 * calls, addressWork.steps)) << c.name;
   }

   // A union is asked part by part: the box from its corners, the list by scanning it for each held address.
   set_test::WorkCounts boxWork, listWork;
   const AddressSetRef box = Box(A(1, 0, 0), A(1, 1023, 1023));
   const AddressSetRef list = List(set_test::Addresses(*Box(A(2, 0), A(2, 99))));
   const AddressSetRef both = Multi({AddressSetRef(newnothrow set_test::CountingAddressSet(*box(), boxWork)),
                                     AddressSetRef(newnothrow set_test::CountingAddressSet(*list(), listWork, true))});
   uint64 calls = 0;
   EXPECT_TRUE(ForEachHeldAddressValuePair(*both(), value, fourteen,
                                           [&](const A&, const ControlPointValue&) { return ++calls > 0; })
                   .IsOK());
   EXPECT_EQ(calls, 14u);
   EXPECT_EQ(boxWork.steps, 0u);
   EXPECT_EQ(boxWork.finds, 14u);
   EXPECT_EQ(listWork.steps, 14u * 100u);

   // A set that yields the held addresses again and again (a slot of 2000 copies of one range) is walked once the
   // positions found would pass a share of its walk: finding each of its 28 000 calls would keep and sort them all.
   {
      IndexedBlockAddressSet repeats;
      IndexRangeSet copies, run;
      for (int i = 0; i < 2000; i++) (void)copies.AddRange(IndexRange(1, 1));
      (void)run.AddRange(IndexRange(0, 49));
      (void)repeats.GetSlots().AddTail(copies);
      (void)repeats.GetSlots().AddTail(run);
      Held fourteenInRun;
      for (int i = 0; i < 14; i++) (void)fourteenInRun.Put(A(1, 3 * i), Void());
      ASSERT_EQ(repeats.GetWalkLength(), 100000u);
      ASSERT_TRUE(IsFindingCheaperThanWalking(repeats, fourteenInRun.GetNumItems()));
      set_test::WorkCounts work;
      const set_test::CountingAddressSet counted(repeats, work);
      calls = 0;
      EXPECT_TRUE(ForEachHeldAddressValuePair(counted, value, fourteenInRun,
                                              [&](const A&, const ControlPointValue&) { return ++calls > 0; })
                      .IsOK());
      EXPECT_EQ(calls, 14u * 2000u);
      EXPECT_LE(work.positions, 100000u / WALK_STEPS_PER_FOUND_POSITION);
      EXPECT_EQ(work.steps, 100000u); // one plain walk
   }

   // A set too large to walk is refused before anything, however few addresses are held.
   set_test::WorkCounts work;
   const AddressSetRef tooLarge = Box(A(1, 0, 0), A(1, 10240, 1023));
   const set_test::CountingAddressSet counted(*tooLarge(), work);
   calls = 0;
   EXPECT_EQ(ForEachHeldAddressValuePair(counted, value, fourteen,
                                         [&](const A&, const ControlPointValue&) { return ++calls > 0; }),
             B_TIMED_OUT);
   EXPECT_EQ(calls + work.steps + work.finds, 0u);
}

} // namespace held_address_walk_test
