// Where a set's walk yields an address, told without walking; values skipped as a walk would take them; and the
// receivers' walk that follows the smaller of a set and the table held against it. Every answer is compared with the
// plain walk of the same sets, for every kind of set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
       // Long enough to be planned: the leading descending range's first value comes before the runs.
       {"indexed block leading with a descending range", Indexed(MakeBlock({{{5, 3}, {1, 4097}}})), false},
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

/** The same question answered as grids: they hold the same positions, count them below any limit, are entered at any
 *  position where the positions say, and the set tells its walk's length on the way. */
void ExpectGridsAsPositions(const std::string& name, const IControlPointAddressSet& set, const A& address,
                            uint32 offset, const std::vector<uint32>& positions, size_t walkLength)
{
   WalkPositionGrids grids;
   uint32 length = 12345;
   ASSERT_TRUE(set.FindWalkPositionGrids(address, offset, grids, 0xFFFFFFFF, &length).IsOK()) << name;
   EXPECT_EQ(length, walkLength) << name;
   Queue<uint32> listed;
   ASSERT_TRUE(grids.AppendPositions(listed, 0xFFFFFFFF).IsOK()) << name;
   std::vector<uint32> got;
   for (const uint32 position : listed) got.push_back(position);
   std::sort(got.begin(), got.end()); // grids of a union's parts come part by part: each ascends
   EXPECT_EQ(got, positions) << name;
   // Around each position, and around the walk's ends.
   std::vector<uint32> limits = {offset - 1, offset, offset + 1, offset + static_cast<uint32>(walkLength) + 1};
   for (const uint32 p : positions)
      for (const uint32 limit : {p - 1, p, p + 1}) limits.push_back(limit);
   for (const uint32 limit : limits)
   {
      const uint64 below =
          static_cast<uint64>(std::lower_bound(positions.begin(), positions.end(), limit) - positions.begin());
      EXPECT_EQ(grids.CountAllBelow(limit), below) << name << ", below " << limit;
      // Entering each grid at limit: the smallest of their first positions there is the walk's next one.
      uint64 next = UINT64_MAX;
      for (uint32 i = 0; i < grids.GetNumGrids(); i++)
      {
         WalkGridCursor c;
         if (grids.Seek(i, limit, c)) next = std::min<uint64>(next, c.position);
      }
      const auto it = std::lower_bound(positions.begin(), positions.end(), limit);
      EXPECT_EQ(next, (it == positions.end()) ? UINT64_MAX : *it) << name << ", from " << limit;
   }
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
   // A long walk is asked about at its ends and at a stride: a kind that finds by walking costs a walk per question.
   const auto probed = [&](const std::vector<uint32>& positions)
   {
      if ((walk.size() <= 1000) || (positions.empty())) return true;
      const size_t first = positions.front() - OFFSET;
      return (first < 50) || (first + 50 >= walk.size()) || (first % 101 == 0);
   };
   for (const auto& [probe, positions] : expected)
   {
      if (!probed(positions)) continue;
      const std::string what = name + ": " + probe.ToString(false, ControlPointAddress::GetNullTranslator()).Cstr();
      EXPECT_EQ(FoundPositions(set, probe, OFFSET), positions) << what;
      ExpectGridsAsPositions(what, set, probe, OFFSET, positions, walk.size());
   }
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
   SetWalkBudget budget;
   EXPECT_TRUE(ForEachHeldAddressValuePair(as, vs, held, budget,
                                           [&](const A& a, const ControlPointValue& v, const Void&)
                                           {
                                              ret.push_back({a, v.GetValueInt32()});
                                              return true;
                                           })
                   .IsOK());
   return ret;
}

/** Whether a walk of the sets against numHeld addresses asks the set where they lie. */
bool Asks(const IControlPointAddressSet& as, const IControlPointValueSet* vs, uint32 numHeld)
{
   SetWalkBudget budget;
   HeldWalk walk(as, budget, nullptr);
   return (walk.Prepare(numHeld, 0xFFFFFFFF, vs).IsOK()) && (walk.IsAsking());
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
   uint32 asked = 0, boundByValues = 0;
   for (const AddressCase& ac : AddressCases())
   {
      const std::vector<A> walk = set_test::Addresses(*ac.set());
      for (const ValueCase& vc : ValueCases())
         for (const bool many : {false, true})
         {
            const Held held = HeldOf(walk, many);
            // Values that end before the walk does bound it: a walk of fewer positions than the table holds is
            // never asked about.
            ControlPointValueSetIterator count;
            ASSERT_TRUE(vc.set()->GetIterator(count).IsOK());
            const uint32 numValues = count.SkipValues(static_cast<uint32>(walk.size()));
            if ((!many) && (ac.findsWhenFew) && (vc.cheap) && (numValues == walk.size()))
            {
               EXPECT_TRUE(Asks(*ac.set(), vc.set(), held.GetNumItems())) << ac.name << " with " << vc.name;
               asked++;
            }
            if (numValues <= held.GetNumItems())
            {
               EXPECT_FALSE(Asks(*ac.set(), vc.set(), held.GetNumItems())) << ac.name << " with " << vc.name;
               boundByValues++;
            }
            EXPECT_EQ(HeldCalls(*ac.set(), *vc.set(), held), PlainCalls(*ac.set(), *vc.set(), held))
                << ac.name << " with " << vc.name << (many ? ", many held" : ", few held");
         }
   }
   // Every pair that asks, of the sets that can be asked about and the values that cover their walk; and the values
   // that end first.
   EXPECT_GT(asked, 60u);
   EXPECT_GT(boundByValues, 100u);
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
      HeldAdditions additions;
      std::vector<A> calls;
      const auto fn = [&](const A& a, const ControlPointValue&)
      {
         calls.push_back(a);
         if (a == A(1, 1, 1))
         {
            // One later in the walk, one already passed, and one that goes away before its turn.
            for (const A& added : {A(1, 5, 5), A(1, 0, 0)})
            {
               (void)held.Put(added, Void());
               additions.Note(added);
            }
            (void)held.Remove(A(1, 8, 8));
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
         EXPECT_TRUE(Asks(*box(), &values, held.GetNumItems()));
         SetWalkBudget budget;
         EXPECT_TRUE(ForEachHeldAddressValuePair(
                         *box(), values, held, budget,
                         [&](const A& a, const ControlPointValue& v, const Void&) { return fn(a, v); }, &additions)
                         .IsOK());
      }
      return calls;
   };
   EXPECT_EQ(run(false), run(true));
   EXPECT_EQ(run(true), std::vector<A>({A(1, 1, 1), A(1, 5, 5)}));
}

// ---- random sets, tables and receivers that change their tables on the way ----

/** Sets of every kind from outside over a small space of addresses, so that they overlap and repeat: boxes running
 *  either way, indexed blocks of overlapping ranges, lists with repeats, unions of them (nested), filters without
 *  filter, and now and then a list long enough to be walked with a plan. */
class RandomSets
{
public:
   explicit RandomSets(uint32 seed) : _rng(seed) {}

   A Address() { return A(1, Pick(0, 5), Pick(0, 5)); }

   AddressSetRef Set(int depth = 2)
   {
      switch (Pick(0, (depth > 0) ? 5 : 4))
      {
      case 0:
      {
         const A a = Address(), b = Address();
         return Box(a, b);
      }
      case 1:
      case 2:
      {
         IndexedBlockAddressSet b;
         (void)b.GetSlots().AddTail(IndexRangeSet(1, 1));
         for (int slot = 0; slot < 2; slot++)
         {
            IndexRangeSet ranges;
            for (int r = Pick(1, 3); r > 0; r--)
            {
               const int first = Pick(0, 5);
               (void)ranges.AddRange(IndexRange(static_cast<int16>(first), static_cast<int16>(first + Pick(0, 2))));
            }
            (void)b.GetSlots().AddTail(ranges);
         }
         return Indexed(b);
      }
      case 3:
      {
         std::vector<A> as;
         const int n = (Pick(0, 30) == 0) ? 4500 : Pick(0, 12);
         for (int i = 0; i < n; i++) as.push_back(Address());
         const AddressSetRef list = List(as);
         if (Pick(0, 4) == 0) return AddressSetRef(newnothrow FilterAddressSet(list, ConstAddressFilterRef()));
         return list;
      }
      default:
      {
         std::vector<AddressSetRef> parts;
         for (int n = Pick(1, 4); n > 0; n--) parts.push_back(Set(depth - 1));
         return Multi(parts);
      }
      }
   }

   int Pick(int lo, int hi) { return lo + static_cast<int>(_rng() % static_cast<uint32>(hi - lo + 1)); }

private:
   std::mt19937 _rng;
};

/** A receiver that, called, takes new addresses into its table (noting them), drops some, and now and then stops
 *  the walk: the same choices, from the same seed, whichever walk calls it. */
class ChangingReceiver
{
public:
   ChangingReceiver(uint32 seed, RandomSets& sets, Held& held, HeldAdditions* additions, uint32& noted)
       : _rng(seed), _sets(sets), _held(held), _additions(additions), _noted(noted)
   {
   }

   bool Call(const A& a, const ControlPointValue& v)
   {
      calls.push_back({a, v.GetValueInt32()});
      switch (_rng() % 8)
      {
      case 0:
      case 1:
         for (uint32 n = 1 + _rng() % 2; n > 0; n--) Add(_sets.Address());
         break;
      case 2:
         if (_held.HasItems()) (void)_held.Remove(*_held.GetLastKey());
         break;
      case 3:
         (void)_held.Remove(a);
         Add(a); // out and back in: its later positions are met once each
         break;
      default:
         break;
      }
      return (_rng() % 97) != 0;
   }

   Calls calls;

private:
   void Add(const A& a)
   {
      if ((_held.ContainsKey(a)) || (_held.Put(a, Void()).IsError())) return;
      if (_additions == nullptr) return;
      _additions->Note(a);
      _noted++;
   }

   std::mt19937 _rng;
   RandomSets& _sets;
   Held& _held;
   HeldAdditions* _additions;
   uint32& _noted;
};

TEST(HeldAddressWalk, ReceiversThatChangeTheirTablesOnTheWayGetThePlainWalksCalls)
{
   uint32 asked = 0, withAdditions = 0, added = 0; // walks that ask; of them, with additions; additions noted
   for (uint32 round = 0; round < 4000; round++)
   {
      RandomSets shapes(round);
      const AddressSetRef set = shapes.Set();
      const uint32 walkLength = set()->GetWalkLength();
      ListValueSet byPosition; // the value of each position is the position
      for (uint32 i = 0; i < walkLength; i++) (void)byPosition.GetValues().AddTail(I(static_cast<int32>(i)));
      const SingleValueSet single(I(7), walkLength);
      const IControlPointValueSet& values = (round % 3 == 0) ? static_cast<const IControlPointValueSet&>(single)
                                                             : static_cast<const IControlPointValueSet&>(byPosition);
      Held initial;
      for (int n = shapes.Pick(0, 6); n > 0; n--) (void)initial.Put(shapes.Address(), Void());

      const auto run = [&](bool plain)
      {
         Held held(initial);
         RandomSets additionsFrom(round + 77);
         HeldAdditions additions;
         ChangingReceiver receiver(round, additionsFrom, held, plain ? nullptr : &additions, added);
         if (plain)
            (void)ForEachAddressValuePair(*set(), values,
                                          [&](const A& a, const ControlPointValue& v)
                                          { return (!held.ContainsKey(a)) || (receiver.Call(a, v)); });
         else
         {
            SetWalkBudget budget;
            EXPECT_TRUE(ForEachHeldAddressValuePair(
                            *set(), values, held, budget,
                            [&](const A& a, const ControlPointValue& v, const Void&) { return receiver.Call(a, v); },
                            &additions)
                            .IsOK());
         }
         return receiver.calls;
      };
      const bool asks = Asks(*set(), &values, initial.GetNumItems());
      asked += asks ? 1 : 0;
      const Calls plain = run(true);
      const uint32 addedBefore = added;
      ASSERT_EQ(run(false), plain) << "round " << round;
      withAdditions += ((asks) && (added > addedBefore)) ? 1 : 0;
   }
   // The rounds cover the walks that ask, and receivers that add while those are under way.
   EXPECT_GT(asked, 1000u);
   EXPECT_GT(withAdditions, 250u);
}

/** A box of walkLength addresses in rows of 100, and numHeld addresses spread over it. */
struct AdditionsCase
{
   uint32 walkLength, numHeld;
   const char* where; // where the address added on each call lies
};

TEST(HeldAddressWalk, AnAdditionCostsWhatItIsNotTheTable)
{
   const AdditionsCase cases[] = {
       {1000, 10, "passed"},  {1000, 10, "next"},     {1000, 10, "later"},      {1000, 10, "outside"},
       {1000, 300, "passed"}, {1000, 800, "next"},    {1000, 800, "later"},     {30000, 8000, "passed"},
       {30000, 8000, "next"}, {30000, 8000, "later"}, {30000, 8000, "outside"}, {30000, 10, "next"},
       {30000, 10, "later"},  {100000, 100, "next"},
   };
   for (const AdditionsCase& c : cases)
   {
      const BlockAddressSet box(A(1, 0, 0), A(1, static_cast<int16>(c.walkLength / 100 - 1), 99));
      const auto at = [&](uint32 position) { return box.GetAddressAtIteratorPosition(position); };
      const SingleValueSet values(I(1), c.walkLength);
      const std::string what = std::to_string(c.walkLength) + " / " + std::to_string(c.numHeld) + " / " + c.where;
      const auto run = [&](bool plain, set_test::WorkCounts& work)
      {
         Held held;
         for (uint32 i = 0; i < c.numHeld; i++) (void)held.Put(at(i * (c.walkLength / c.numHeld)), Void());
         HeldAdditions additions;
         uint64 added = 0;
         std::vector<A> calls;
         const auto fn = [&](const A& a)
         {
            calls.push_back(a);
            const uint32 here = box.GetIteratorPositionForAddress(a);
            A next;
            if (std::string(c.where) == "passed")
               next = at(here / 2);
            else if (std::string(c.where) == "next")
               next = at(std::min(here + 1, c.walkLength - 1));
            else if (std::string(c.where) == "later")
               next = at(here + (c.walkLength - here) / 2);
            else
               next = A(2, static_cast<int16>(calls.size()));
            if ((!held.ContainsKey(next)) && (held.Put(next, Void()).IsOK()))
            {
               additions.Note(next);
               added++;
            }
            return true;
         };
         const set_test::CountingAddressSet counted(box, work);
         if (plain)
            (void)ForEachAddressValuePair(
                counted, values, [&](const A& a, const ControlPointValue&) { return (!held.ContainsKey(a)) || fn(a); });
         else
         {
            SetWalkBudget budget;
            EXPECT_TRUE(ForEachHeldAddressValuePair(
                            counted, values, held, budget,
                            [&](const A& a, const ControlPointValue&, const Void&) { return fn(a); }, &additions)
                            .IsOK())
                << what;
            // Within a constant of the larger of the walk and the table, and the additions.
            const uint64 bound = 3 * (std::max<uint64>(c.walkLength, c.numHeld) + added);
            EXPECT_LE(work.finds, bound) << what;
            EXPECT_LE(work.steps, bound) << what;
            EXPECT_GT(added, 0u) << what;
         }
         return calls;
      };
      set_test::WorkCounts plainWork, heldWork;
      EXPECT_EQ(run(false, heldWork), run(true, plainWork)) << what;
   }
}

/** A union of count boxes of size addresses each ((4, i, 0) to (4, i, size - 1)), each box counting its work into
 *  work: a question about one address costs count finds. */
AddressSetRef CountedBoxUnion(uint32 count, uint32 size, std::vector<AddressSetRef>& boxes, set_test::WorkCounts& work)
{
   std::vector<AddressSetRef> parts;
   for (uint32 i = 0; i < count; i++)
   {
      boxes.push_back(Box(A(4, static_cast<int16>(i), 0), A(4, static_cast<int16>(i), static_cast<int16>(size - 1))));
      parts.push_back(AddressSetRef(newnothrow set_test::CountingAddressSet(*boxes.back()(), work)));
   }
   return Multi(parts);
}

TEST(HeldAddressWalk, AddressesAddedAtEveryCallCostAtMostAWalkOnceTheirQuestionsPassIt)
{
   // A union of thousands of boxes: each question costs a find of every box, and the receiver takes an address a
   // few positions ahead at every call. Asked one by one, the additions would cost thousands of questions of
   // thousands of finds (2000 boxes of 10: some 6 600 of 2000); once their questions pass the walk's length the rest
   // is walked, each address looked up as it comes.
   struct Case
   {
      uint32 members, size, numHeld, ahead;
   };
   for (const Case c : {Case{2000, 10, 2, 2}, Case{1000, 20, 3, 1}, Case{3000, 8, 2, 3}})
   {
      const std::string what = std::to_string(c.members) + " boxes of " + std::to_string(c.size) + ", " +
                               std::to_string(c.numHeld) + " held, adding " + std::to_string(c.ahead) + " ahead";
      const uint32 walkLength = c.members * c.size;
      const auto at = [&](uint32 p) { return A(4, static_cast<int16>(p / c.size), static_cast<int16>(p % c.size)); };
      const SingleValueSet values(I(3), walkLength);
      uint64 additions = 0;
      const auto run = [&](bool plain, set_test::WorkCounts& work)
      {
         std::vector<AddressSetRef> boxes;
         const AddressSetRef set = CountedBoxUnion(c.members, c.size, boxes, work);
         Held held;
         for (uint32 i = 0; i < c.numHeld; i++) (void)held.Put(at(i * 7), Void());
         HeldAdditions noted;
         std::vector<A> calls;
         uint32 position = 0;
         const auto fn = [&](const A& a)
         {
            calls.push_back(a);
            while (!(at(position) == a)) position++; // where the walk stands (each address once in it)
            const uint32 next = position + c.ahead;
            if ((next < walkLength) && (!held.ContainsKey(at(next))) && (held.Put(at(next), Void()).IsOK()))
            {
               noted.Note(at(next));
               if (!plain) additions++;
            }
            return true;
         };
         if (plain)
            (void)ForEachAddressValuePair(
                *set(), values, [&](const A& a, const ControlPointValue&) { return (!held.ContainsKey(a)) || fn(a); });
         else
         {
            EXPECT_TRUE(Asks(*set(), &values, held.GetNumItems())) << what;
            SetWalkBudget budget;
            EXPECT_TRUE(ForEachHeldAddressValuePair(
                            *set(), values, held, budget,
                            [&](const A& a, const ControlPointValue&, const Void&) { return fn(a); }, &noted)
                            .IsOK())
                << what;
         }
         return calls;
      };
      set_test::WorkCounts plainWork, heldWork;
      const std::vector<A> expected = run(true, plainWork);
      EXPECT_EQ(run(false, heldWork), expected) << what;
      EXPECT_GT(expected.size(), walkLength / (c.ahead + 1)) << what;
      EXPECT_GT(additions, walkLength / (c.ahead + 2)) << what;
      // The finds: the table's questions, then questions about the additions until they pass the walk.
      const uint64 bound = 2 * (static_cast<uint64>(walkLength) + c.numHeld * c.members + additions);
      EXPECT_LE(heldWork.finds, bound) << what;
      EXPECT_LE(heldWork.steps, 2 * static_cast<uint64>(walkLength)) << what;
   }
}

/** A walk refused whole before any of it is made: no call, no step, and at most a question a held address (a block's
 *  repeats are counted from its answers). */
void ExpectRefusedBeforeAnyWalk(const IControlPointAddressSet& set, const IControlPointValueSet& values,
                                const Held& held, SetWalkBudget& budget, const std::string& name)
{
   set_test::WorkCounts work;
   const set_test::CountingAddressSet counted(set, work);
   uint32 calls = 0;
   EXPECT_EQ(ForEachHeldAddressValuePair(counted, values, held, budget,
                                         [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; }),
             B_SET_WALK_LIMIT)
       << name;
   EXPECT_EQ(calls, 0u) << name;
   EXPECT_EQ(work.steps, 0u) << name;
   EXPECT_LE(work.finds, held.GetNumItems()) << name;
}

TEST(HeldAddressWalk, AMessageIsRefusedOnlyWhenBothAskingAndWalkingWouldPassItsBudget)
{
   // Values that end early bound the walk whatever their kind, and a table too large to ask about is walked when
   // the walk fits: each answered with the plain walk's calls, at about the work the plain walk does (it stops where
   // the values end).
   const auto table = [](int n)
   {
      TableValueSet<ControlPointAddress>* t = newnothrow TableValueSet<ControlPointAddress>;
      for (int i = 0; i < n; i++) (void)t->GetTable().Put(A(2, i), I(100 + i));
      return ValueSetRef(t);
   };
   const AddressSetRef box = Box(A(1, 0, 0), A(1, 1023, 1023)); // 2^20 addresses
   Held early;
   for (const int k : {1, 3, 5, 8, 12}) (void)early.Put(A(1, 0, k), Void());
   for (int k = 0; k < 10; k++) (void)early.Put(A(1, 700, k), Void());

   // 4856 addresses held in a union of 100 boxes of 10 000 (asking: 485 600 finds, past the units), and values that
   // end after 5000 of its million positions.
   std::vector<AddressSetRef> parts;
   for (int b = 0; b < 100; b++) parts.push_back(Box(A(3, b, 0, 0), A(3, b, 99, 99)));
   Held many;
   for (int i = 0; i < 4856; i++) (void)many.Put(A(3, i % 100, (i / 100) % 100, (i * 7) % 100), Void());
   std::vector<int32> fiveThousand(5000);
   for (int i = 0; i < 5000; i++) fiveThousand[static_cast<size_t>(i)] = i;
   const ValueSetRef endless = Vals({1, 2, 3, 4, 5, 6, 7}, 0);

   // A block of a few hundred bytes that names 100 held addresses 2000 times each: (1, 2, 0..99) 40 × 50 times.
   IndexedBlockAddressSet repeats;
   IndexRangeSet forty, fifty;
   for (int i = 0; i < 40; i++) (void)forty.AddRange(IndexRange(1, 1));
   for (int i = 0; i < 50; i++) (void)fifty.AddRange(IndexRange(2, 2));
   (void)repeats.GetSlots().AddTail(forty);
   (void)repeats.GetSlots().AddTail(fifty);
   (void)repeats.GetSlots().AddTail(IndexRangeSet(0, 99));
   Held hundred;
   for (int16 k = 0; k < 100; k++) (void)hundred.Put(A(1, 2, k), Void());

   struct Case
   {
      std::string name;
      AddressSetRef set;
      ValueSetRef values;
      const Held* held;
      uint64 floor;   // of the units: a meter packet's, or the hub's
      uint64 maxWork; // positions walked and finds, of the address set
   };
   const std::vector<Case> cases = {
       {"table of 6 values", box, table(6), &early, SET_WALK_UNITS_FLOOR, 16},
       {"table of 13 values", box, table(13), &early, SET_WALK_UNITS_FLOOR, 30},
       {"empty table", box, table(0), &early, SET_WALK_UNITS_FLOOR, 4},
       {"negated table of 6 values", box, Negated(table(6)), &early, SET_WALK_UNITS_FLOOR, 16},
       {"union of tables", box, MultiVals({table(4), table(3)}), &early, SET_WALK_UNITS_FLOOR, 18},
       {"4856 held, a list of 5000 values declared", Multi(parts), Vals(fiveThousand, -1, 5000), &many,
        SET_WALK_UNITS_FLOOR, 10002},
       // Past a meter packet's units both ways (asking: 4856 questions of 100 boxes; walking: a million positions),
       // within the hub's: asked, one question a held address.
       {"4856 held in the hub, values that do not end", Multi(parts), endless, &many, HUB_SET_WALK_UNITS_FLOOR, 4856},
       // Asked, then walked (its answers name the whole walk): once to plan, once to call, and the questions.
       {"100 held named 2000 times each, in the hub", Indexed(repeats), endless, &hundred, HUB_SET_WALK_UNITS_FLOOR,
        2 * 200000 + 100},
   };
   for (const Case& c : cases)
   {
      set_test::WorkCounts work;
      const set_test::CountingAddressSet counted(*c.set(), work);
      SetWalkBudget budget(DEFAULT_CPU_CEILING_NANOS, c.floor);
      Calls got;
      EXPECT_TRUE(ForEachHeldAddressValuePair(counted, *c.values(), *c.held, budget,
                                              [&](const A& a, const ControlPointValue& v, const Void&)
                                              {
                                                 got.push_back({a, v.GetValueInt32()});
                                                 return true;
                                              })
                      .IsOK())
          << c.name;
      EXPECT_FALSE(budget.IsRefused()) << c.name;
      EXPECT_EQ(got, PlainCalls(*c.set(), *c.values(), *c.held)) << c.name;
      EXPECT_LE(work.steps + work.finds, c.maxWork) << c.name;
   }

   // Against an address set whose walk passes the units either way, a message is refused before any call or walk:
   // the hub's shapes above under a meter packet's units, and the same table against a union of 1000 boxes under the
   // hub's.
   std::vector<AddressSetRef> thousandParts;
   for (int b = 0; b < 1000; b++) thousandParts.push_back(Box(A(3, b, 0, 0), A(3, b, 99, 99)));
   struct Refused
   {
      std::string name;
      AddressSetRef set;
      const Held* held;
      uint64 floor;
   };
   const std::vector<Refused> refused = {
       {"4856 held, values that do not end", Multi(parts), &many, SET_WALK_UNITS_FLOOR},
       {"100 held named 2000 times each", Indexed(repeats), &hundred, SET_WALK_UNITS_FLOOR},
       {"4856 held in the hub, a union of 1000 boxes", Multi(thousandParts), &many, HUB_SET_WALK_UNITS_FLOOR},
   };
   for (const Refused& c : refused)
   {
      SetWalkBudget budget(DEFAULT_CPU_CEILING_NANOS, c.floor);
      ExpectRefusedBeforeAnyWalk(*c.set(), *endless(), *c.held, budget, c.name);
   }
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
      SetWalkBudget budget;
      EXPECT_TRUE(ForEachHeldAddressValuePair(addresses, values, fourteen, budget,
                                              [&](const A&, const ControlPointValue&, const Void&)
                                              { return ++calls > 0; })
                      .IsOK());
      EXPECT_EQ(addressWork.steps, c.addressSteps) << c.name;
      EXPECT_EQ(addressWork.finds, c.finds) << c.name;
      EXPECT_EQ(calls, c.calls) << c.name;
      // One value taken per call, and at most one skip before it (and one to count the values, when planned).
      EXPECT_LE(valueWork.steps + valueWork.skips, std::max<uint64>(2 * calls + 1, addressWork.steps)) << c.name;
   }

   // A union is asked part by part, and tells each part's length once whatever its depth: the box from its corners,
   // the list by scanning it for each held address.
   set_test::WorkCounts boxWork, listWork;
   const AddressSetRef box = Box(A(1, 0, 0), A(1, 1023, 1023));
   const AddressSetRef list = List(set_test::Addresses(*Box(A(2, 0), A(2, 99))));
   const AddressSetRef both =
       Multi({Multi({AddressSetRef(newnothrow set_test::CountingAddressSet(*box(), boxWork))}),
              Multi({Multi({AddressSetRef(newnothrow set_test::CountingAddressSet(*list(), listWork, true))})})});
   uint64 calls = 0;
   SetWalkBudget budget;
   EXPECT_TRUE(ForEachHeldAddressValuePair(*both(), value, fourteen, budget,
                                           [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; })
                   .IsOK());
   EXPECT_EQ(calls, 14u);
   EXPECT_EQ(boxWork.steps, 0u);
   EXPECT_EQ(boxWork.finds, 14u);
   EXPECT_EQ(listWork.steps, 14u * 100u);
   EXPECT_LE(boxWork.lengths + listWork.lengths, 2u); // once for the whole walk; never again per find

   // A set that yields the held addresses again and again (a slot of 2000 copies of one range) is asked all the same:
   // each address's 2000 positions are counted from the slots, not walked.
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
      set_test::WorkCounts work;
      const set_test::CountingAddressSet counted(repeats, work);
      std::vector<A> got;
      SetWalkBudget repeatsBudget;
      EXPECT_TRUE(ForEachHeldAddressValuePair(counted, value, fourteenInRun, repeatsBudget,
                                              [&](const A& a, const ControlPointValue&, const Void&)
                                              {
                                                 got.push_back(a);
                                                 return true;
                                              })
                      .IsOK());
      EXPECT_EQ(got.size(), 14u * 2000u);
      EXPECT_EQ(work.steps, 0u);
      EXPECT_EQ(work.finds, 14u);
      EXPECT_EQ(work.grids, 14u);
      // In walk order: the fourteen in their run, 2000 times over.
      for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], A(1, static_cast<int16>(3 * (i % 14)))) << i;
   }

   // A set too large to walk is refused before anything, however few addresses are held.
   set_test::WorkCounts work;
   const AddressSetRef tooLarge = Box(A(1, 0, 0), A(1, 10240, 1023));
   const set_test::CountingAddressSet counted(*tooLarge(), work);
   calls = 0;
   SetWalkBudget tooLargeBudget;
   EXPECT_EQ(ForEachHeldAddressValuePair(counted, value, fourteen, tooLargeBudget,
                                         [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; }),
             B_TIMED_OUT);
   EXPECT_EQ(calls + work.steps + work.finds, 0u);
}

// ---- the message's budget ----

/** Three slots, each one range repeated copies times: the block names (1, 2, 3) copies^3 times (218: 10 360 232 times
 *  in 2 6xx bytes). */
IndexedBlockAddressSet RepeatedBlock(int copies)
{
   IndexedBlockAddressSet b;
   for (int16 v : {1, 2, 3})
   {
      IndexRangeSet slot;
      for (int i = 0; i < copies; i++) (void)slot.AddRange(IndexRange(v, v));
      (void)b.GetSlots().AddTail(slot);
   }
   return b;
}

AddressSetRef Nested(const AddressSetRef& inner, int unions)
{
   AddressSetRef set = inner;
   for (int i = 0; i < unions; i++) set = Multi({set});
   return set;
}

/** A binary tree of unions over boxes of 1024 addresses each (leaves first..first+count-1), or the same boxes in one
 *  union. */
AddressSetRef BoxTree(uint32 first, uint32 count, bool flat)
{
   const auto box = [](uint32 i)
   {
      const int16 hi = static_cast<int16>(i / 256), lo = static_cast<int16>(i % 256);
      return Box(A(1, hi, lo, 0), A(1, hi, lo, 1023));
   };
   if (flat)
   {
      std::vector<AddressSetRef> parts;
      for (uint32 i = 0; i < count; i++) parts.push_back(box(first + i));
      return Multi(parts);
   }
   if (count == 1) return box(first);
   return Multi({BoxTree(first, count / 2, false), BoxTree(first + count / 2, count - count / 2, false)});
}

uint32 FlatBytes(const IControlPointAddressSet& set)
{
   return set.FlattenedSize();
}

TEST(HeldAddressWalk, AWalkPastItsBudgetIsRefusedBeforeAnyCallAndCostsLessThanItsBytes)
{
   Held held;
   for (const A& a : {A(1, 2, 3), A(1, 2, 4), A(7), A(1, 1, 1), A(1, 3, 3)}) (void)held.Put(a, Void());
   const IndexedBlockAddressSet repeated = RepeatedBlock(218);
   ASSERT_EQ(repeated.GetWalkLength(), 218u * 218u * 218u);
   const SingleValueSet values(I(5), repeated.GetWalkLength());
   struct Case
   {
      const char* name;
      AddressSetRef set;
   };
   const Case cases[] = {
       {"the repeated block", Indexed(repeated)},
       {"the same inside 16 unions", Nested(Indexed(repeated), 16)},
       {"the same among boxes", Multi({Box(A(1, 0, 0), A(1, 9, 9)), Indexed(repeated), Box(A(1, 2, 3), A(1, 2, 5))})},
   };
   for (const Case& c : cases)
   {
      SetWalkBudget budget;
      ExpectRefusedBeforeAnyWalk(*c.set(), values, held, budget, c.name);
      // What it was charged before it was refused: less than its bytes.
      EXPECT_LE(budget.GetUnitsUsed(), FlatBytes(*c.set())) << c.name;
      EXPECT_NE(std::string(budget.DescribeRefusal().Cstr()).find("repeats"), std::string::npos) << c.name;
   }

   // A walk past the ceiling of processor time: a list of 150 000 addresses walked with a plan, against a ceiling of
   // nothing. The clock is read once the plan has spent its first interval of units (which starts the count) and
   // again after the next one (which ends the plan).
   std::vector<A> many;
   for (int i = 0; i < 150000; i++) many.push_back(A(3, static_cast<int16>(i / 1000), static_cast<int16>(i % 1000)));
   const AddressSetRef list = List(many);
   Held some;
   for (int i = 0; i < 8; i++) (void)some.Put(many[static_cast<size_t>(i) * 18000], Void());
   SetWalkBudget noTime(0);
   uint32 calls = 0;
   EXPECT_EQ(ForEachHeldAddressValuePair(*list(), values, some, noTime,
                                         [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; }),
             B_SET_WALK_LIMIT);
   EXPECT_EQ(calls, 0u);
   EXPECT_NE(std::string(noTime.DescribeRefusal().Cstr()).find("processor time"), std::string::npos);
   SetWalkBudget enoughTime;
   EXPECT_TRUE(ForEachHeldAddressValuePair(*list(), values, some, enoughTime,
                                           [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; })
                   .IsOK());
   EXPECT_EQ(calls, 8u);
}

TEST(HeldAddressWalk, RepeatsOfAnAddressAddedOnTheWayAreChargedAndStopTheWalkPastTheBudget)
{
   // The first held address comes first; the receiver then takes an address that the block repeats 100 000 times.
   IndexedBlockAddressSet repeats;
   IndexRangeSet a, b;
   for (int i = 0; i < 400; i++) (void)a.AddRange(IndexRange(5, 5));
   for (int i = 0; i < 250; i++) (void)b.AddRange(IndexRange(6, 6));
   (void)repeats.GetSlots().AddTail(IndexRangeSet(2, 2));
   (void)repeats.GetSlots().AddTail(a);
   (void)repeats.GetSlots().AddTail(b);
   const AddressSetRef set = Multi({Box(A(1, 0), A(1, 99)), Indexed(repeats)});
   const SingleValueSet values(I(5), set()->GetWalkLength());
   Held held;
   (void)held.Put(A(1, 7), Void());
   HeldAdditions additions;
   std::vector<A> calls;
   SetWalkBudget budget;
   budget.Size(0, held.GetNumItems()); // the floor alone: 65 536 units
   EXPECT_EQ(ForEachHeldAddressValuePair(
                 *set(), values, held, budget,
                 [&](const A& addr, const ControlPointValue&, const Void&)
                 {
                    calls.push_back(addr);
                    if ((addr == A(1, 7)) && (held.Put(A(2, 5, 6), Void()).IsOK())) additions.Note(A(2, 5, 6));
                    return true;
                 },
                 &additions),
             B_SET_WALK_STOPPED);
   EXPECT_EQ(calls, std::vector<A>({A(1, 7)})); // the plain walk would go on with 100 000 calls
}

TEST(HeldAddressWalk, DeepUnionsCostWhatAFlatUnionCostsByTheByte)
{
   // A binary tree of unions over 1024 boxes, and the same boxes in one union: both asked about the same 14 held
   // addresses.
   constexpr uint32 boxes = 1024;
   Held fourteen;
   for (uint32 i = 0; i < 14; i++) (void)fourteen.Put(A(1, (i * 73) / 256, (i * 73) % 256, 70 * i), Void());
   const SingleValueSet values(I(9), 1024 * boxes);
   uint64 units[2] = {}, bytes[2] = {};
   for (const bool flat : {false, true})
   {
      const AddressSetRef set = BoxTree(0, boxes, flat);
      SetWalkBudget budget;
      Calls got;
      ASSERT_TRUE(ForEachHeldAddressValuePair(*set(), values, fourteen, budget,
                                              [&](const A& a, const ControlPointValue& v, const Void&)
                                              {
                                                 got.push_back({a, v.GetValueInt32()});
                                                 return true;
                                              })
                      .IsOK());
      EXPECT_EQ(got, PlainCalls(*set(), values, fourteen)) << (flat ? "flat" : "tree");
      EXPECT_EQ(got.size(), 14u);
      units[flat] = budget.GetUnitsUsed();
      bytes[flat] = FlatBytes(*set());
   }
   // Per byte, the tree within twice the flat union (the tree's unions add parts to pass through, and bytes).
   EXPECT_LE(static_cast<double>(units[0]) / static_cast<double>(bytes[0]),
             2.0 * static_cast<double>(units[1]) / static_cast<double>(bytes[1]));

   // Each part of the tree tells its length once for the whole walk, however deep it lies.
   set_test::WorkCounts leaves;
   std::vector<AddressSetRef> boxesOnly, counted;
   for (uint32 i = 0; i < 64; i++)
   {
      boxesOnly.push_back(BoxTree(i, 1, false));
      counted.push_back(AddressSetRef(newnothrow set_test::CountingAddressSet(*boxesOnly.back()(), leaves)));
   }
   std::function<AddressSetRef(uint32, uint32)> tree = [&](uint32 first, uint32 count) {
      return (count == 1) ? counted[first] : Multi({tree(first, count / 2), tree(first + count / 2, count / 2)});
   };
   SetWalkBudget budget;
   uint32 calls = 0;
   ASSERT_TRUE(ForEachHeldAddressValuePair(*tree(0, 64), values, fourteen, budget,
                                           [&](const A&, const ControlPointValue&, const Void&) { return ++calls > 0; })
                   .IsOK());
   EXPECT_EQ(leaves.lengths, 64u);
   EXPECT_EQ(leaves.finds, 64u * 14u);
}

} // namespace held_address_walk_test
