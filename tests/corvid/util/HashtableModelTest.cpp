// Long random runs of the table operations, each checked against a plain model: the present keys (as indices into
// a pool of keys) with their values, in iteration order. In the runs whose keys crowd a chain the table turns to the
// keyed hash partway, and that hash's key is drawn anew in every process, so each process places the keys anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/String.h"
#include "support/CollidingHashKeys.h"

namespace hashtable_model_test
{

using namespace corvid;

// Integer keys with the top bit set share one hash until the keyed hash spreads them: the integer counterpart of
// strings made to share a MurmurHash.
struct TopBitCrowdingHash
{
   uint32 operator()(uint32 key) const { return (key & 0x80000000u) ? 0x80000000u : CalculateHashCode(key); }
   uint32 KeyedHash(uint32 key) const { return PODHashFunctor<uint32>().KeyedHash(key); }
   bool AreKeysEqual(uint32 a, uint32 b) const { return a == b; }
};

// A caller's hash that the keyed hash does not change: its chains stay long after the switch.
struct ModThreeHash
{
   uint32 operator()(uint32 key) const { return key % 3; }
   uint32 KeyedHash(uint32 key) const { return key % 3; }
   bool AreKeysEqual(uint32 a, uint32 b) const { return a == b; }
};

struct ModelCase
{
   const char* name;
   void (*run)(const ModelCase&);
   uint32 poolSize;        // the keys the operations draw from
   uint32 checkEvery;      // operations between full comparisons (the others compare the size and the two ends)
   bool mustSwitch;        // the pool crowds a chain: every seed's run must see the table keyed
   bool growPastWideLinks; // afterwards grows through every link width to more than 65536 entries
};

constexpr uint32 SEEDS[] = {1, 2, 3};
constexpr uint32 OPS_PER_SEED = 2000;
constexpr uint32 GROWTH_KEYS = 66000;

// What the table must hold: pool indices of the present keys with their values, in iteration order.
struct Model
{
   std::vector<std::pair<uint32, uint32>> order;
   std::vector<char> present; // by pool index

   explicit Model(size_t poolSize) : present(poolSize, 0) {}

   int64 Find(uint32 idx) const
   {
      if (!present[idx]) return -1;
      for (size_t i = 0; i < order.size(); i++)
         if (order[i].first == idx) return (int64)i;
      return -1;
   }
   void Clear()
   {
      for (const auto& e : order) present[e.first] = 0;
      order.clear();
   }
};

// A registered iterator per the model: on the entry `pending`; or, after that entry was removed or moved under it,
// on a copy of it, with `pending` the entry it goes on to (-1: the end).
struct ModelWalker
{
   bool backwards;
   int64 pending;
   bool holding = false;
   uint32 heldIdx = 0, heldValue = 0;
};

template <typename K, typename H, bool ORDERED>
class ModelRun
{
public:
   using TableType =
       std::conditional_t<ORDERED, OrderedKeysHashtable<K, uint32, CompareFunctor<K>, H>, Hashtable<K, uint32, H>>;

   ModelRun(const ModelCase& c, std::vector<K> pool) : _case(c), _pool(std::move(pool)), _model(_pool.size()) {}

   uint32 mixedCopies[2] = {0, 0}; // copies and merges between a keyed and a plain table, by this table's keying
   uint32 heldAcrossSwitch = 0;

   void RunSeed(uint32 seed)
   {
      _rng.seed(seed);
      _table.Clear(true);
      _model.Clear();
      bool sawKeyed = false;
      for (uint32 op = 0; op < OPS_PER_SEED; op++)
      {
         ASSERT_NO_FATAL_FAILURE(Step()) << "seed " << seed << ", operation " << op << ": " << _opName;
         sawKeyed |= _table.IsHashKeyed();
         if ((op % _case.checkEvery) == 0)
            ASSERT_NO_FATAL_FAILURE(Check(_table, _model))
                << "seed " << seed << ", operation " << op << ": " << _opName;
         else
            ASSERT_NO_FATAL_FAILURE(CheckEnds(_table, _model))
                << "seed " << seed << ", operation " << op << ": " << _opName;
      }
      ASSERT_NO_FATAL_FAILURE(Check(_table, _model));
      if (_case.mustSwitch) EXPECT_TRUE(sawKeyed) << "seed " << seed;
   }

   // Plain growth across both link width changes, the switch with 65536 entries, and keyed growth across them.
   void GrowPastWideLinks()
   {
      _table.Clear(true);
      _model.Clear();
      uint32 next = _case.poolSize;
      const auto fill = [&](uint32 count)
      {
         for (; _table.GetNumItems() < count; next++)
         {
            ASSERT_TRUE(_table.Put(_pool[next], next).IsOK());
            Place(_model, next, next);
         }
      };
      // Every slot of the largest capacity of the narrower widths in use, then one entry more: the growth walks
      // the links of the full table, so one check afterwards sees both.
      for (const uint32 full : {254u, 65534u})
      {
         ASSERT_TRUE(_table.EnsureSize(full, true).IsOK());
         ASSERT_NO_FATAL_FAILURE(fill(full));
         ASSERT_EQ(_table.GetNumAllocatedItemSlots(), full);
         ASSERT_NO_FATAL_FAILURE(fill(full + 1));
         ASSERT_EQ(_table.GetLinkWidth(), TableType::GetLinkWidthForCapacity(full) + 1);
         ASSERT_NO_FATAL_FAILURE(Check(_table, _model)) << "filled to " << full << " and grown past";
      }
      ASSERT_NO_FATAL_FAILURE(fill(GROWTH_KEYS));
      ASSERT_FALSE(_table.IsHashKeyed()) << "the growth keys must not crowd";

      const uint32* held = _table.Get(_pool[_case.poolSize]);
      for (uint32 i = 0; (i < _case.poolSize) && !_table.IsHashKeyed(); i++)
      {
         ASSERT_TRUE(_table.Put(_pool[i], i).IsOK());
         ModelPut(_model, i, i);
      }
      ASSERT_TRUE(_table.IsHashKeyed());
      EXPECT_EQ(_table.Get(_pool[_case.poolSize]), held);
      ASSERT_NO_FATAL_FAILURE(Check(_table, _model));

      // Every other entry goes while an iterator stands on it; the keyed table then shrinks below the wide links
      // and grows past them again.
      uint32 n = 0;
      for (auto it = _table.GetIterator(); it.HasCurrent(); it++)
         if ((n++ % 2) == 0) ASSERT_TRUE(_table.Remove(K(it.CurrentKey())).IsOK());
      Model kept(_pool.size());
      for (size_t i = 1; i < _model.order.size(); i += 2) Place(kept, _model.order[i].first, _model.order[i].second);
      _model = kept;
      ASSERT_TRUE(_table.EnsureSize(_table.GetNumItems(), true).IsOK());
      ASSERT_EQ(_table.GetLinkWidth(), 1u);
      ASSERT_TRUE(_table.EnsureSize(70000).IsOK());
      ASSERT_EQ(_table.GetLinkWidth(), 2u);
      ASSERT_NO_FATAL_FAILURE(Check(_table, _model));
      _table.Clear(true);
      _model.Clear();
   }

private:
   uint32 RandomIdx() { return _rng() % _case.poolSize; }
   bool Less(uint32 a, uint32 b) const { return CompareFunctor<K>().Compare(_pool[a], _pool[b], nullptr) < 0; }

   // A new key goes last, or to its sorted place in a table kept sorted.
   void Place(Model& m, uint32 idx, uint32 value) const
   {
      auto at = m.order.end();
      if constexpr (ORDERED)
         at = std::lower_bound(m.order.begin(), m.order.end(), idx,
                               [this](const std::pair<uint32, uint32>& e, uint32 i) { return Less(e.first, i); });
      m.order.insert(at, {idx, value});
      m.present[idx] = 1;
   }

   // A present key takes the value in place.
   void ModelPut(Model& m, uint32 idx, uint32 value) const
   {
      const int64 pos = m.Find(idx);
      if (pos >= 0)
         m.order[pos].second = value;
      else
         Place(m, idx, value);
   }

   static int64 Neighbour(const Model& m, size_t pos, bool backwards)
   {
      if (backwards) return (pos == 0) ? -1 : (int64)m.order[pos - 1].first;
      return (pos + 1 == m.order.size()) ? -1 : (int64)m.order[pos + 1].first;
   }

   // The entry at pos leaves its place in the order: an iterator bound for it keeps a copy and goes on past it.
   static void Detach(const Model& m, ModelWalker* w, size_t pos)
   {
      if ((w == nullptr) || (w->pending != (int64)m.order[pos].first)) return;
      if (!w->holding)
      {
         w->holding = true;
         w->heldIdx = m.order[pos].first;
         w->heldValue = m.order[pos].second;
      }
      w->pending = Neighbour(m, pos, w->backwards);
   }

   void Put()
   {
      const uint32 idx = RandomIdx(), value = _rng();
      const int64 pos = _model.Find(idx);
      // A value pointer held across the put: entries stay in their slots unless the table grows.
      const uint32* held = nullptr;
      uint32 heldIdx = 0;
      if (!_model.order.empty() && (_table.GetNumItems() < _table.GetNumAllocatedItemSlots()))
      {
         heldIdx = _model.order[_rng() % _model.order.size()].first;
         held = _table.Get(_pool[heldIdx]);
      }
      const bool wasKeyed = _table.IsHashKeyed();
      const uint32* got = nullptr;
      uint32 expect = value;
      switch (_rng() % 3)
      {
      case 0:
         ASSERT_TRUE(_table.Put(_pool[idx], value).IsOK());
         got = _table.Get(_pool[idx]);
         break;
      case 1:
         got = _table.PutAndGet(_pool[idx], value);
         break;
      default:
         got = _table.GetOrPut(_pool[idx], value);
         if (pos >= 0) expect = _model.order[pos].second;
         break;
      }
      ModelPut(_model, idx, expect);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, expect);
      EXPECT_EQ(got, _table.Get(_pool[idx]));
      if (held)
      {
         EXPECT_EQ(_table.Get(_pool[heldIdx]), held);
         EXPECT_EQ(*held, _model.order[_model.Find(heldIdx)].second);
         if (!wasKeyed && _table.IsHashKeyed()) heldAcrossSwitch++;
      }
   }

   void Remove(uint32 idx, ModelWalker* w)
   {
      const int64 pos = _model.Find(idx);
      const bool withValue = (_rng() % 2) != 0;
      uint32 removed = 12345;
      const status_t ret = withValue ? _table.Remove(_pool[idx], removed) : _table.Remove(_pool[idx]);
      if (pos < 0)
      {
         ASSERT_EQ(ret, B_DATA_NOT_FOUND);
         ASSERT_EQ(removed, 12345u);
         return;
      }
      ASSERT_TRUE(ret.IsOK());
      if (withValue) ASSERT_EQ(removed, _model.order[pos].second);
      Detach(_model, w, pos);
      _model.order.erase(_model.order.begin() + pos);
      _model.present[idx] = 0;
   }

   void RemoveEnd()
   {
      const bool first = (_rng() % 2) != 0;
      const status_t ret = first ? _table.RemoveFirstEntry() : _table.RemoveLastEntry();
      if (_model.order.empty())
      {
         ASSERT_EQ(ret, B_DATA_NOT_FOUND);
         return;
      }
      ASSERT_TRUE(ret.IsOK());
      const size_t pos = first ? 0 : _model.order.size() - 1;
      _model.present[_model.order[pos].first] = 0;
      _model.order.erase(_model.order.begin() + pos);
   }

   // An entry already at that end stays where it is (and an iterator on it is not disturbed).
   void Move(uint32 idx, ModelWalker* w)
   {
      const bool toFront = (_rng() % 2) != 0;
      const status_t ret = toFront ? _table.MoveToFront(_pool[idx]) : _table.MoveToBack(_pool[idx]);
      const int64 pos = _model.Find(idx);
      if (pos < 0)
      {
         ASSERT_EQ(ret, B_DATA_NOT_FOUND);
         return;
      }
      ASSERT_TRUE(ret.IsOK());
      if ((size_t)pos == (toFront ? 0 : _model.order.size() - 1)) return;
      Detach(_model, w, pos);
      const auto e = _model.order[pos];
      _model.order.erase(_model.order.begin() + pos);
      _model.order.insert(toFront ? _model.order.begin() : _model.order.end(), e);
   }

   // A registered iterator walks while entries are removed, moved, added and written under it.
   void Walk()
   {
      const uint32 flags = (_rng() % 2) ? ITERATE_BACKWARDS : 0;
      ModelWalker w{flags != 0, -1};
      const uint32 startIdx = RandomIdx();
      const bool fromKey = (_rng() % 2) != 0;
      if (fromKey)
         w.pending = _model.present[startIdx] ? (int64)startIdx : -1;
      else if (!_model.order.empty())
         w.pending = w.backwards ? _model.order.back().first : _model.order.front().first;
      auto it = fromKey ? _table.GetIteratorAt(_pool[startIdx], flags) : _table.GetIterator(flags);
      const auto expectShown = [&]
      {
         ASSERT_EQ(it.HasCurrent(), w.holding || (w.pending >= 0));
         if (!it.HasCurrent()) return;
         const uint32 cur = w.holding ? w.heldIdx : (uint32)w.pending;
         ASSERT_EQ(it.CurrentKey(), _pool[cur]);
         ASSERT_EQ(it.CurrentValue(), w.holding ? w.heldValue : _model.order[_model.Find(cur)].second);
      };
      for (uint32 step = 0; step < 2 * _case.poolSize; step++, it++)
      {
         ASSERT_NO_FATAL_FAILURE(expectShown());
         if (!it.HasCurrent()) break;
         for (uint32 actions = _rng() % 3; actions > 0; actions--)
         {
            const uint32 cur = w.holding ? w.heldIdx : (uint32)w.pending;
            const int64 next = w.holding ? w.pending : Neighbour(_model, _model.Find(cur), w.backwards);
            switch (_rng() % 8)
            {
            case 0:
               ASSERT_NO_FATAL_FAILURE(Remove(cur, &w));
               break;
            case 1: // the entry the walk goes to next
               if (next >= 0) ASSERT_NO_FATAL_FAILURE(Remove((uint32)next, &w));
               break;
            case 2:
               ASSERT_NO_FATAL_FAILURE(Remove(RandomIdx(), &w));
               break;
            case 3:
               ASSERT_NO_FATAL_FAILURE(Put());
               break;
            case 4:
               if (!ORDERED) ASSERT_NO_FATAL_FAILURE(Move(RandomIdx(), &w));
               break;
            case 5:
            {
               const uint32 v = _rng();
               it.CurrentValue() = v; // to the table, or to the held copy
               if (w.holding)
                  w.heldValue = v;
               else
                  _model.order[_model.Find(cur)].second = v;
               break;
            }
            default:
               break;
            }
            ASSERT_NO_FATAL_FAILURE(expectShown());
         }
         if (w.holding)
            w.holding = false; // the copy was shown; the walk goes on with the pending entry
         else if (w.pending >= 0)
            w.pending = Neighbour(_model, _model.Find((uint32)w.pending), w.backwards);
      }
   }

   // Copies, merges and swaps with a second table that is keyed or not, as its few keys happen to crowd.
   void CopyWithSideTable()
   {
      TableType side;
      Model sideModel(_pool.size());
      for (uint32 n = _rng() % 41; n > 0; n--)
      {
         const uint32 idx = RandomIdx(), v = _rng();
         ASSERT_TRUE(side.Put(_pool[idx], v).IsOK());
         ModelPut(sideModel, idx, v);
      }
      if (side.IsHashKeyed() != _table.IsHashKeyed()) mixedCopies[_table.IsHashKeyed()]++;
      switch (_rng() % 7)
      {
      case 0:
         ASSERT_TRUE(_table.CopyFrom(side).IsOK());
         _model = sideModel;
         break;
      case 1:
         _table = side;
         _model = sideModel;
         EXPECT_TRUE(_table.IsEqualTo(side, true));
         EXPECT_TRUE(side.IsEqualTo(_table, false));
         break;
      case 2:
         ASSERT_TRUE(_table.CopyFrom(side, false).IsOK());
         for (const auto& e : sideModel.order) ModelPut(_model, e.first, e.second);
         break;
      case 3: // the merged side table takes this one's place; this one's old contents stay whole in the side table
         ASSERT_TRUE(side.Put(_table).IsOK());
         for (const auto& e : _model.order) ModelPut(sideModel, e.first, e.second);
         _table.SwapContents(side);
         std::swap(_model, sideModel);
         ASSERT_NO_FATAL_FAILURE(Check(side, sideModel));
         break;
      case 4:
      {
         uint32 shared = 0;
         for (const auto& e : sideModel.order)
         {
            const int64 pos = _model.Find(e.first);
            if (pos < 0) continue;
            shared++;
            _model.present[e.first] = 0;
            _model.order.erase(_model.order.begin() + pos);
         }
         EXPECT_EQ(_table.Remove(side), shared);
         break;
      }
      case 5: // the same entries put one by one, keyed or not as they happen to crowd, equal both ways
      {
         TableType rebuilt;
         for (const auto& [idx, value] : _model.order) ASSERT_TRUE(rebuilt.Put(_pool[idx], value).IsOK());
         if (rebuilt.IsHashKeyed() != _table.IsHashKeyed()) mixedCopies[_table.IsHashKeyed()]++;
         EXPECT_TRUE(rebuilt.IsEqualTo(_table, true));
         EXPECT_TRUE(_table.IsEqualTo(rebuilt, false));
         ASSERT_TRUE(rebuilt.Put(side).IsOK());
         _table.SwapContents(rebuilt);
         for (const auto& e : sideModel.order) ModelPut(_model, e.first, e.second);
         break;
      }
      default:
      {
         TableType copy(_table);
         ASSERT_NO_FATAL_FAILURE(Check(copy, _model));
         ASSERT_TRUE(copy.Put(side).IsOK());
         _table = std::move(copy);
         for (const auto& e : sideModel.order) ModelPut(_model, e.first, e.second);
         break;
      }
      }
   }

   // Sizes across the link widths, now and then to wide links, and exact sizes that shrink back.
   void Resize()
   {
      const uint32 count = _table.GetNumItems();
      constexpr uint32 EDGES[] = {254, 255, 256, 65534, 65535, 65536}; // around the changes of link width
      const uint32 roll = _rng() % 32;
      const uint32 target = (roll == 0)  ? EDGES[3 + _rng() % 3]
                            : (roll < 4) ? EDGES[_rng() % 3]
                            : (roll < 8) ? 255 + _rng() % 300
                                         : _rng() % (2 * count + 16);
      const bool exact = (_rng() % 2) != 0;
      ASSERT_TRUE(_table.EnsureSize(target, exact).IsOK());
      const uint32 capacity = _table.GetNumAllocatedItemSlots();
      ASSERT_GE(capacity, std::max(target, count));
      if (exact && (std::max(target, count) > 0)) ASSERT_EQ(capacity, std::max(target, count));
      ASSERT_EQ(_table.GetLinkWidth(), TableType::GetLinkWidthForCapacity(capacity));
   }

   void Step()
   {
      // The mix in percent; a table kept sorted puts in place of moves and sorts.
      static constexpr std::pair<uint32, const char*> MIX[] = {
          {35, "put"},  {55, "remove"}, {60, "remove an end"}, {67, "move to an end"}, {72, "sort by key"},
          {80, "walk"}, {88, "copy"},   {90, "clear"},         {92, "resize"},         {100, "put"}};
      const uint32 roll = _rng() % 100;
      uint32 op = 0;
      while (roll >= MIX[op].first) op++;
      if (ORDERED && ((op == 3) || (op == 4))) op = 0;
      _opName = MIX[op].second;
      switch (op)
      {
      case 1:
         return Remove(RandomIdx(), nullptr);
      case 2:
         return RemoveEnd();
      case 3:
         return Move(RandomIdx(), nullptr);
      case 4:
         _table.SortEntriesByKey();
         std::sort(_model.order.begin(), _model.order.end(),
                   [this](const auto& a, const auto& b) { return Less(a.first, b.first); });
         return;
      case 5:
         return Walk();
      case 6:
         return CopyWithSideTable();
      case 7:
         _table.Clear((_rng() % 2) != 0);
         return _model.Clear();
      case 8:
         return Resize();
      default:
         return Put();
      }
   }

   void CheckEnds(const TableType& t, const Model& m) const
   {
      ASSERT_EQ(t.GetNumItems(), m.order.size());
      ASSERT_EQ(t.GetFirstKey() == nullptr, m.order.empty());
      ASSERT_EQ(t.GetLastKey() == nullptr, m.order.empty());
      if (m.order.empty()) return;
      ASSERT_EQ(*t.GetFirstKey(), _pool[m.order.front().first]);
      ASSERT_EQ(*t.GetLastKey(), _pool[m.order.back().first]);
      ASSERT_EQ(*t.GetFirstValue(), m.order.front().second);
      ASSERT_EQ(*t.GetLastValue(), m.order.back().second);
   }

   void Check(const TableType& t, const Model& m) const
   {
      ASSERT_NO_FATAL_FAILURE(CheckEnds(t, m));
      const size_t n = m.order.size();
      size_t i = 0;
      for (auto it = t.GetIterator(); it.HasCurrent(); it++, i++)
      {
         ASSERT_LT(i, n);
         ASSERT_EQ(it.CurrentKey(), _pool[m.order[i].first]) << "forward at " << i;
         ASSERT_EQ(it.CurrentValue(), m.order[i].second) << "forward at " << i;
      }
      ASSERT_EQ(i, n);
      for (auto it = t.GetIterator(ITERATE_BACKWARDS); it.HasCurrent(); it++, i--)
      {
         ASSERT_GT(i, 0u);
         ASSERT_EQ(it.CurrentKey(), _pool[m.order[i - 1].first]) << "backward at " << i - 1;
         ASSERT_EQ(it.CurrentValue(), m.order[i - 1].second) << "backward at " << i - 1;
      }
      ASSERT_EQ(i, 0u);
      for (const auto& [idx, value] : m.order)
      {
         const uint32* v = t.Get(_pool[idx]);
         ASSERT_NE(v, nullptr) << "key " << idx << " lost";
         ASSERT_EQ(*v, value) << "key " << idx;
      }
      for (uint32 idx = 0; idx < _case.poolSize; idx++)
         if (!m.present[idx]) ASSERT_FALSE(t.ContainsKey(_pool[idx])) << "removed key " << idx << " still found";
   }

   const ModelCase& _case;
   const std::vector<K> _pool;
   std::mt19937 _rng;
   TableType _table;
   Model _model;
   const char* _opName = "";
};

template <typename K, typename H, bool ORDERED>
void RunModelCase(const ModelCase& c, std::vector<K> pool)
{
   ModelRun<K, H, ORDERED> run(c, std::move(pool));
   for (const uint32 seed : SEEDS) ASSERT_NO_FATAL_FAILURE(run.RunSeed(seed));
   if (c.mustSwitch)
   {
      EXPECT_GT(run.heldAcrossSwitch, 0u) << "no value pointer was held across a switch";
      EXPECT_GT(run.mixedCopies[0], 0u) << "no keyed table copied into or merged with a plain one";
      EXPECT_GT(run.mixedCopies[1], 0u) << "no plain table copied into or merged with a keyed one";
   }
   if (c.growPastWideLinks) ASSERT_NO_FATAL_FAILURE(run.GrowPastWideLinks());
}

std::vector<String> ToStrings(const std::vector<std::string>& keys)
{
   std::vector<String> ret;
   for (const std::string& k : keys) ret.push_back(String(k.data(), (uint32)k.size()));
   return ret;
}

// Distinct strings of 1 to 24 letters, the same in every run.
std::vector<std::string> RandomStrings(uint32 count)
{
   std::mt19937 rng(count);
   std::set<std::string> seen;
   std::vector<std::string> ret;
   while (ret.size() < count)
   {
      std::string s(1 + rng() % 24, 'a');
      for (char& ch : s) ch = (char)('a' + rng() % 26);
      if (seen.insert(s).second) ret.push_back(s);
   }
   return ret;
}

// Half of the keys share one MurmurHash, spread among random strings.
std::vector<String> TwinsAmongRandomStrings(uint32 count)
{
   std::vector<std::string> keys = corvid_test::TopBitTwinKeys(7);
   keys.resize(count / 2);
   for (const std::string& s : RandomStrings(count - count / 2)) keys.push_back(s);
   std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
   return ToStrings(keys);
}

// Distinct integers: count random ones, every other one with the top bit set, then `plain` consecutive ones above
// all of those without it.
std::vector<uint32> RandomIntegers(uint32 count, uint32 plain = 0)
{
   std::mt19937 rng(count);
   std::set<uint32> seen;
   std::vector<uint32> ret;
   while (ret.size() < count)
   {
      const uint32 v = (ret.size() % 2) ? (rng() | 0x80000000u) : (rng() & 0x3FFFFFFFu);
      if (seen.insert(v).second) ret.push_back(v);
   }
   for (uint32 i = 0; i < plain; i++) ret.push_back(0x40000000u + i);
   return ret;
}

const ModelCase MODEL_CASES[] = {
    {"CollidingStrings",
     [](const ModelCase& c)
     {
        RunModelCase<String, DefaultHashFunctor<String>, false>(
            c, ToStrings(corvid_test::SolvedLastBlockKeys(c.poolSize)));
     },
     96, 3, true, false},
    {"RandomStrings",
     [](const ModelCase& c)
     { RunModelCase<String, DefaultHashFunctor<String>, false>(c, ToStrings(RandomStrings(c.poolSize))); },
     128, 3, false, false},
    {"ModThreeIntegers",
     [](const ModelCase& c) { RunModelCase<uint32, ModThreeHash, false>(c, RandomIntegers(c.poolSize)); }, 128, 4, true,
     false},
    {"TopBitIntegers",
     [](const ModelCase& c)
     { RunModelCase<uint32, TopBitCrowdingHash, false>(c, RandomIntegers(c.poolSize, GROWTH_KEYS)); },
     128, 3, true, true},
    {"SortedTwinsAndRandomStrings",
     [](const ModelCase& c)
     { RunModelCase<String, DefaultHashFunctor<String>, true>(c, TwinsAmongRandomStrings(c.poolSize)); },
     128, 3, true, false},
};

class HashtableModelTest : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(HashtableModelTest, RandomOperationsMatchTheModel)
{
   GetParam().run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hashtable, HashtableModelTest, ::testing::ValuesIn(MODEL_CASES),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

} // namespace hashtable_model_test
