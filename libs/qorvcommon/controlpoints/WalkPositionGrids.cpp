#include "qorvcommon/controlpoints/WalkPositionGrids.h"

#include <algorithm>

using namespace corvid;

namespace qorvcommon
{

namespace
{

uint64 SaturatingCountProduct(uint64 a, uint64 b)
{
   if ((b != 0) && (a > UINT64_MAX / b)) return UINT64_MAX;
   return a * b;
}

} // namespace

status_t WalkPositionGrids::AddPosition(uint32 position)
{
   return _grids.AddTail(WalkPositionGrid{position, _axes.GetNumItems(), 0});
}

status_t WalkPositionGrids::AddGrid(uint32 base, const Queue<uint32>* axes, uint32 numAxes)
{
   if (numAxes > MAX_WALK_GRID_AXES) return B_BAD_ARGUMENT;
   for (uint32 a = 0; a < numAxes; a++)
      if (axes[a].IsEmpty()) return B_NO_ERROR;
   if (numAxes == 0) return AddPosition(base);

   const uint32 numAxesBefore = _axes.GetNumItems(), numStepsBefore = _steps.GetNumItems();
   uint64 fasterMax[MAX_WALK_GRID_AXES] = {};
   for (uint32 a = numAxes - 1; a > 0; a--) fasterMax[a - 1] = fasterMax[a] + axes[a].Tail();
   status_t ret;
   for (uint32 a = 0; (a < numAxes) && (ret.IsOK()); a++)
   {
      ret = _axes.AddTail(WalkPositionAxis{_steps.GetNumItems(), axes[a].GetNumItems(),
                                           static_cast<uint32>(std::min<uint64>(fasterMax[a], 0xFFFFFFFF))});
      if (ret.IsOK()) ret = _steps.AddTailMulti(axes[a]);
   }
   if (ret.IsOK()) ret = _grids.AddTail(WalkPositionGrid{base, numAxesBefore, numAxes});
   if (ret.IsError())
   {
      _axes.TruncateToLength(numAxesBefore);
      _steps.TruncateToLength(numStepsBefore);
   }
   return ret;
}

status_t WalkPositionGrids::AddGridFrom(const WalkPositionGrids& other, uint32 i)
{
   const WalkPositionGrid& g = other._grids[i];
   if (g.numAxes == 0) return AddPosition(g.base);
   const uint32 numAxesBefore = _axes.GetNumItems(), numStepsBefore = _steps.GetNumItems();
   status_t ret;
   for (uint32 a = 0; (a < g.numAxes) && (ret.IsOK()); a++)
   {
      const WalkPositionAxis& axis = other.Axis(g, a);
      ret = _axes.AddTail(WalkPositionAxis{_steps.GetNumItems(), axis.numSteps, axis.fasterMax});
      if (ret.IsOK()) ret = _steps.AddTailMulti(other._steps, axis.firstStep, axis.numSteps);
   }
   if (ret.IsOK()) ret = _grids.AddTail(WalkPositionGrid{g.base, numAxesBefore, g.numAxes});
   if (ret.IsError())
   {
      _axes.TruncateToLength(numAxesBefore);
      _steps.TruncateToLength(numStepsBefore);
   }
   return ret;
}

uint32 WalkPositionGrids::CountStepsAtOrBelow(const WalkPositionAxis& axis, uint64 r) const
{
   uint32 lo = 0, hi = axis.numSteps;
   while (lo < hi)
   {
      const uint32 mid = lo + (hi - lo) / 2;
      if (Step(axis, mid) <= r)
         lo = mid + 1;
      else
         hi = mid;
   }
   return lo;
}

uint64 WalkPositionGrids::CountBelow(uint32 i, uint64 limit) const
{
   const WalkPositionGrid& g = _grids[i];
   if (limit <= g.base) return 0;
   // The positions at or below r past the base, axis by axis: every step of an axis but the last one at or below r
   // brings all its completions; the last one those of the faster axes at or below what it leaves.
   uint64 r = limit - 1 - g.base;
   uint64 count = 0;
   uint64 completions[MAX_WALK_GRID_AXES + 1];
   completions[g.numAxes] = 1;
   for (uint32 a = g.numAxes; a > 0; a--)
      completions[a - 1] = SaturatingCountProduct(completions[a], Axis(g, a - 1).numSteps);
   for (uint32 a = 0; a < g.numAxes; a++)
   {
      const WalkPositionAxis& axis = Axis(g, a);
      const uint32 lo = CountStepsAtOrBelow(axis, r); // the steps at or below r: [0, lo)
      if (lo == 0) return count;
      const uint64 before = SaturatingCountProduct(lo - 1, completions[a + 1]);
      count = (count > UINT64_MAX - before) ? UINT64_MAX : count + before;
      const uint64 s = Step(axis, lo - 1);
      if (s + axis.fasterMax <= r)
         return (count > UINT64_MAX - completions[a + 1]) ? UINT64_MAX : count + completions[a + 1];
      r -= s;
   }
   return count + 1; // a grid without axes: its one position
}

uint64 WalkPositionGrids::CountAllBelow(uint64 limit) const
{
   uint64 sum = 0;
   for (uint32 i = 0; i < _grids.GetNumItems(); i++)
   {
      const uint64 n = CountBelow(i, limit);
      sum = (sum > UINT64_MAX - n) ? UINT64_MAX : sum + n;
   }
   return sum;
}

bool WalkPositionGrids::Seek(uint32 i, uint64 from, WalkGridCursor& cursor) const
{
   const WalkPositionGrid& g = _grids[i];
   WalkGridCursor c;
   c.grid = i;
   if ((g.numAxes == 0) && (from > g.base)) return false;
   if (from > g.base)
   {
      // The smallest position above r past the base: down the axes, the largest step at or below r while the faster
      // axes can still make up the rest; at the first axis where they cannot, the next choice in order.
      uint64 r = from - 1 - g.base;
      for (uint32 a = 0; a < g.numAxes; a++)
      {
         const WalkPositionAxis& axis = Axis(g, a);
         const uint32 lo = CountStepsAtOrBelow(axis, r);
         if (lo == 0) break; // this axis's first step passes r: the faster axes stay at their first steps
         c.choice[a] = lo - 1;
         const uint64 s = Step(axis, lo - 1);
         if (s + axis.fasterMax > r)
         {
            r -= s;
            continue;
         }
         if (!NextChoice(g, c, a)) return false; // the whole grid lies at or below r
         break;
      }
   }
   c.position = PositionOf(g, c);
   cursor = c;
   return true;
}

bool WalkPositionGrids::Advance(WalkGridCursor& cursor) const
{
   const WalkPositionGrid& g = _grids[cursor.grid];
   if (g.numAxes == 0) return false;
   WalkGridCursor c = cursor;
   if (!NextChoice(g, c, g.numAxes - 1)) return false;
   c.position = PositionOf(g, c);
   cursor = c;
   return true;
}

bool WalkPositionGrids::NextChoice(const WalkPositionGrid& g, WalkGridCursor& c, uint32 axis) const
{
   for (uint32 a = axis + 1; a > 0; a--)
   {
      if (c.choice[a - 1] + 1 < Axis(g, a - 1).numSteps)
      {
         c.choice[a - 1]++;
         for (uint32 b = a; b < g.numAxes; b++) c.choice[b] = 0;
         return true;
      }
   }
   return false;
}

uint32 WalkPositionGrids::PositionOf(const WalkPositionGrid& g, const WalkGridCursor& c) const
{
   uint64 position = g.base;
   for (uint32 a = 0; a < g.numAxes; a++) position += Step(Axis(g, a), c.choice[a]);
   return static_cast<uint32>(position);
}

status_t WalkPositionGrids::AppendPositions(Queue<uint32>& positions, uint32 maxPositions) const
{
   for (uint32 i = 0; i < _grids.GetNumItems(); i++)
   {
      WalkGridCursor c;
      if (!Seek(i, 0, c)) continue;
      do {
         if (positions.GetNumItems() >= maxPositions) return B_TOO_MANY_WALK_POSITIONS;
         if (positions.AddTail(c.position).IsError()) return B_OUT_OF_MEMORY;
      } while (Advance(c));
   }
   return B_NO_ERROR;
}

void WalkPositionGrids::Clear()
{
   _grids.Clear();
   _axes.Clear();
   _steps.Clear();
}

} // namespace qorvcommon
