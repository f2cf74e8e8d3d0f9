#include "qorvcommon/sets/HeldAddressWalk.h"

#include <algorithm>

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

struct CompareHeldPositions
{
   int Compare(const HeldPosition& a, const HeldPosition& b, void* /*cookie*/) const
   {
      return (a.position < b.position) ? -1 : ((a.position > b.position) ? 1 : 0);
   }
};

uint64 SaturatingAdd(uint64 a, uint64 b)
{
   return (a > UINT64_MAX - b) ? UINT64_MAX : a + b;
}

} // namespace

struct HeldWalk::Positions
{
   struct Cursor
   {
      WalkGridCursor at;
      ControlPointAddress address;
   };

   struct HeapEntry
   {
      uint32 position;
      uint32 cursor;
   };

   status_t PushCursor(const Cursor& cursor);
   void SiftDown(uint32 i);

   /** The grid of a cursor that stands for one position alone (no grid is kept for it). */
   static constexpr uint32 ONE_POSITION = 0xFFFFFFFF;

   Queue<HeldPosition> kept; // ascending once planned
   uint32 nextKept = 0;
   WalkPositionGrids grids; // of the cursors
   WalkPositionGrids found; // one question's answer
   Queue<Cursor> cursors;
   Queue<HeapEntry> heap; // of cursors, by their next position
   uint32 last = 0;       // the last position given
   bool started = false;
};

void HeldAdditions::NoteAux(const ControlPointAddress& address)
{
   if (_noted.AddTail(address).IsError()) _incomplete = true;
}

void HeldAdditions::EndWalk()
{
   if ((_walks == 0) || (--_walks > 0)) return;
   _noted.Clear();
   _incomplete = false;
}

HeldWalk::HeldWalk(const IControlPointAddressSet& set, SetWalkBudget& budget, HeldAdditions* additions)
    : _set(set), _budget(budget), _additions(additions)
{
}

HeldWalk::~HeldWalk()
{
   if (_noting) _additions->EndWalk();
   delete _positions;
}

status_t HeldWalk::Prepare(uint32 numHeld, uint32 limit, const IControlPointValueSet* values)
{
   const uint32 size = _set.GetSize(); // at least the walk
   if (size > MAX_ITERABLE_ADDRESS_SET_SIZE) return _set.CheckIterableSize();
   _limit = limit;
   _values = values;
   // A walk no longer than the table is never cheaper to ask about: the question alone costs a step.
   if ((size <= HELD_WALK_DIRECT_STEPS) && (size <= numHeld))
   {
      _direct = true;
      return B_NO_ERROR;
   }
   _skipsCheaply = (values == nullptr) || (values->CanSkipValuesCheaply());
   _findCost = std::max<uint64>(_set.GetFindCost(), 1);
   // A kind that cannot tell where an address lies (its find walks) is walked: its length may cost a walk too.
   _walk = (_findCost == UINT64_MAX) ? size : std::min(size, _set.GetWalkLength());
   // Positions past the values are never called: the pairs end there. Values that skip cheaply are counted at once,
   // so that the choice below weighs the walk that would be made; others are counted under the budget.
   if ((values) && (_skipsCheaply))
   {
      ControlPointValueSetIterator count;
      if (values->GetIterator(count).IsOK()) _limit = std::min(_limit, count.SkipValues(_limit));
   }
   const uint64 walk = std::min(_walk, _limit);
   _asking =
       (_skipsCheaply) && (_findCost < walk) && (numHeld < walk / _findCost + (((walk % _findCost) != 0) ? 1 : 0));
   if ((!_asking) && (walk <= HELD_WALK_DIRECT_STEPS)) _direct = true;
   return B_NO_ERROR;
}

status_t HeldWalk::BeginPlan(uint32 numHeld)
{
   _positions = newnothrow Positions;
   if (_positions == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // A walk made as it comes meets additions by looking each address up; a planned one asks about what was noted
   // since it was planned.
   if (_additions)
   {
      _additions->BeginWalk();
      _noting = true;
      _seen = _additions->GetNumNoted();
   }
   _budget.SizeFor(_set, _values, numHeld);
   _limit = std::min(_limit, _walk);
   if (const status_t r = BoundByValues(); r.IsError()) return r;
   // Every question costs the same, and every position walked one unit: of asking and walking, the cheaper that fits
   // the units runs, and the message is refused at once when neither does.
   const uint64 left = _budget.GetUnitsLeft();
   const uint64 asking =
       (_findCost > UINT64_MAX / std::max<uint32>(numHeld, 1)) ? UINT64_MAX : _findCost * std::max<uint32>(numHeld, 1);
   const bool askingFits = (_skipsCheaply) && (asking <= left);
   const bool walkingFits = (_limit <= left);
   if ((!askingFits) && (!walkingFits))
   {
      (void)_budget.Charge(std::min<uint64>(asking, _limit) + 1);
      return B_SET_WALK_LIMIT;
   }
   if ((_asking) && (!askingFits)) _asking = false;
   if ((!_asking) && (!walkingFits)) _asking = true;
   // About a position a held address, most often.
   if ((_asking) && (_positions->kept.EnsureSize(numHeld).IsError())) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t HeldWalk::BoundByValues()
{
   if ((_values == nullptr) || (_skipsCheaply)) return B_NO_ERROR; // counted by Prepare()
   // Counted a share of the units at a time, each charged as the steps it took.
   ControlPointValueSetIterator count;
   if (const status_t r = _values->GetIterator(count); r.IsError()) return r;
   uint32 counted = 0;
   while (counted < _limit)
   {
      const uint32 share = static_cast<uint32>(std::min<uint64>(_limit - counted, SET_WALK_UNITS_PER_CLOCK_READ));
      const uint32 n = count.SkipValues(share);
      if (!_budget.Charge(n + 1)) return B_SET_WALK_LIMIT;
      counted += n;
      if (n < share) break;
   }
   _limit = counted;
   return B_NO_ERROR;
}

uint32 HeldWalk::GetNumKept() const
{
   return _positions->kept.GetNumItems();
}

void HeldWalk::DropPlan()
{
   _plain = true;
   _positions->kept.Clear();
   _positions->cursors.Clear();
   _positions->heap.Clear();
   _positions->grids.Clear();
}

uint32 HeldWalk::GetMaxKeptPositions() const
{
   // Kept positions grow a list whose memory costs more than looking the addresses up again as the walk comes.
   return HELD_WALK_DIRECT_STEPS;
}

bool HeldWalk::IsWalkingTheAnswerCheaper() const
{
   // A position found is merged with the others found, about as costly as looking up two addresses of a walk.
   return (_askedPositions > GetMaxKeptPositions()) && (_askedPositions * 2 > _limit) &&
          (_limit <= _budget.GetUnitsLeft());
}

status_t HeldWalk::EndPlan(status_t ret)
{
   _budget.EndPlanning();
   if (_budget.IsRefused()) return B_SET_WALK_LIMIT;
   if (ret.IsError()) return ret;
   // Asked address by address, the kept positions come in the table's order: the walk's is by position.
   if (_asking) _positions->kept.Sort(CompareHeldPositions());
   return B_NO_ERROR;
}

status_t HeldWalk::Keep(uint32 position, const ControlPointAddress& address)
{
   return _positions->kept.AddTail(HeldPosition{position, address}).IsOK() ? status_t(B_NO_ERROR)
                                                                           : status_t(B_OUT_OF_MEMORY);
}

status_t HeldWalk::AskAbout(const ControlPointAddress& address, uint32 from, bool planning)
{
   // The answer comes into a scratch list, which keeps its room from one question to the next; only grids of more
   // than one position are kept for the merge.
   WalkPositionGrids& found = _positions->found;
   found.Clear();
   if (planning)
   {
      // Every grid found costs a unit: no more can be kept than the units left.
      if (!_budget.Charge(_findCost)) return B_SET_WALK_LIMIT;
      const uint64 room = _budget.GetUnitsLeft();
      const uint32 maxGrids = static_cast<uint32>(std::min<uint64>(room, 0xFFFFFFFF));
      const status_t ret = _set.FindWalkPositionGrids(address, 0, found, maxGrids, nullptr);
      if (!_budget.Charge((ret == B_TOO_MANY_WALK_POSITIONS) ? (room + 1) : found.GetNumGrids()))
         return B_SET_WALK_LIMIT;
      if (ret.IsError()) return ret;
   }
   else if (const status_t ret = _set.FindWalkPositionGrids(address, 0, found, 0xFFFFFFFF, nullptr); ret.IsError())
      return ret;

   WalkPositionGrids& grids = _positions->grids;
   for (uint32 i = 0; i < found.GetNumGrids(); i++)
   {
      const WalkPositionGrid& g = found.GetGrid(i);
      if (g.numAxes == 0)
      {
         // One position: kept while planning, merged at once when asked about on the way.
         if ((g.base < from) || (g.base >= _limit)) continue;
         if (planning) _askedPositions++;
         Positions::Cursor c;
         c.at.grid = Positions::ONE_POSITION;
         c.at.position = g.base;
         c.address = address;
         if (const status_t r = planning ? Keep(g.base, address) : _positions->PushCursor(c); r.IsError()) return r;
         continue;
      }
      // The positions a grid holds beyond its first were counted, not visited: they are charged as such, also for an
      // address taken on the way (the repeats are the sender's; the question and the first position are bounded by
      // the walk, which the questions never pass).
      const uint64 n = found.CountBelow(i, _limit) - found.CountBelow(i, from);
      if (n == 0) continue;
      if ((n > 1) && (!_budget.ChargeUnvisited(n - 1, !planning))) return B_SET_WALK_LIMIT;
      if (planning) _askedPositions += n;
      if (const status_t r = grids.AddGridFrom(found, i); r.IsError()) return r;
      Positions::Cursor c;
      c.address = address;
      if (!grids.Seek(grids.GetNumGrids() - 1, from, c.at)) continue; // not reached: n counted one at least
      if (const status_t r = _positions->PushCursor(c); r.IsError()) return r;
   }
   return B_NO_ERROR;
}

HeldWalk::AfterAdditions HeldWalk::TakeAdditions(uint32 from)
{
   if (_additions->IsIncomplete()) return AfterAdditions::WALK_PLAINLY;
   while (_seen < _additions->GetNumNoted())
   {
      const ControlPointAddress address = _additions->GetNoted(_seen++);
      if (from >= _limit)
      {
         _seen = _additions->GetNumNoted(); // nothing is left to meet
         break;
      }
      // Once the questions cost more than the whole walk, walking the rest plainly costs less than asking on.
      _reAsks = SaturatingAdd(_reAsks, _findCost);
      if (_reAsks > _walk) return AfterAdditions::WALK_PLAINLY;
      if (AskAbout(address, from, false).IsError())
         return _budget.IsRefused() ? AfterAdditions::STOP : AfterAdditions::WALK_PLAINLY;
   }
   return AfterAdditions::GO_ON;
}

status_t HeldWalk::Positions::PushCursor(const Cursor& cursor)
{
   const uint32 index = cursors.GetNumItems();
   if (cursors.AddTail(cursor).IsError()) return B_OUT_OF_MEMORY;
   if (heap.AddTail(HeapEntry{cursor.at.position, index}).IsError())
   {
      (void)cursors.RemoveTail();
      return B_OUT_OF_MEMORY;
   }
   // Up the heap.
   uint32 i = heap.GetNumItems() - 1;
   while (i > 0)
   {
      const uint32 parent = (i - 1) / 2;
      if (heap[parent].position <= heap[i].position) break;
      heap.Swap(parent, i);
      i = parent;
   }
   return B_NO_ERROR;
}

void HeldWalk::Positions::SiftDown(uint32 i)
{
   const uint32 n = heap.GetNumItems();
   while (true)
   {
      const uint32 left = 2 * i + 1, right = left + 1;
      uint32 least = i;
      if ((left < n) && (heap[left].position < heap[least].position)) least = left;
      if ((right < n) && (heap[right].position < heap[least].position)) least = right;
      if (least == i) return;
      heap.Swap(least, i);
      i = least;
   }
}

bool HeldWalk::NextPosition(uint32& position, ControlPointAddress& address)
{
   Positions& p = *_positions;
   while (true)
   {
      const bool kept = (p.nextKept < p.kept.GetNumItems());
      if ((!kept) && (p.heap.IsEmpty())) return false;
      if ((kept) && ((p.heap.IsEmpty()) || (p.kept[p.nextKept].position <= p.heap[0].position)))
      {
         const HeldPosition& here = p.kept[p.nextKept++];
         position = here.position;
         address = here.address;
      }
      else
      {
         Positions::Cursor& c = p.cursors[p.heap[0].cursor];
         position = c.at.position;
         address = c.address;
         if ((c.at.grid != Positions::ONE_POSITION) && (p.grids.Advance(c.at)) && (c.at.position < _limit))
            p.heap[0].position = c.at.position;
         else
         {
            p.heap[0] = p.heap.Tail();
            (void)p.heap.RemoveTail();
         }
         p.SiftDown(0);
      }
      // An address asked about again (taken out and put back into the table) names its positions twice.
      if ((p.started) && (position <= p.last)) continue;
      p.started = true;
      p.last = position;
      return true;
   }
}

} // namespace qorvcommon
