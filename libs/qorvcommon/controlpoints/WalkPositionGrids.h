// Where a set's walk yields one address, told compactly: as grids of positions. A grid is a base position and up to
// eight axes, each a list of ascending steps; its positions are the base plus one step of every axis, for every choice
// of steps, the last axis varying fastest. An indexed block names an address at one grid however often its overlapping
// ranges repeat it (an axis per slot, a step per hit); other kinds name it at grids of one position. Each axis's steps
// lie further apart than the largest steps of all faster axes together, so that a grid's positions ascend in the order
// of its choices, and the grid can be counted below a position and entered at any position from its steps alone.
#ifndef QORVCOMMON_CONTROLPOINTS_WALKPOSITIONGRIDS_H
#define QORVCOMMON_CONTROLPOINTS_WALKPOSITIONGRIDS_H

#include "corvid/util/Queue.h"

namespace qorvcommon
{

/** A find would put more positions than it was given room for. */
inline constexpr corvid::status_t B_TOO_MANY_WALK_POSITIONS("Too Many Walk Positions");

/** The most axes of a grid: one per token of an address. */
inline constexpr corvid::uint32 MAX_WALK_GRID_AXES = 8;

struct WalkPositionGrid
{
   corvid::uint32 base = 0;
   corvid::uint32 firstAxis = 0; // index of its first axis among the grids' axes
   corvid::uint32 numAxes = 0;
};

struct WalkPositionAxis
{
   corvid::uint32 firstStep = 0; // index of its first step among the grids' steps
   corvid::uint32 numSteps = 0;
   corvid::uint32 fasterMax = 0; // the sum of the largest steps of the faster axes
};

/** Where a walk through one grid stands: a step chosen on each axis, and the position they make. */
struct WalkGridCursor
{
   corvid::uint32 grid = 0;
   corvid::uint32 position = 0;
   corvid::uint32 choice[MAX_WALK_GRID_AXES] = {};
};

class WalkPositionGrids
{
public:
   /** A grid of one position. */
   corvid::status_t AddPosition(corvid::uint32 position);

   /** A grid of base and numAxes (at most MAX_WALK_GRID_AXES) lists of ascending steps, the slowest axis first, spaced
    *  as the header says; its positions must not pass 0xFFFFFFFF. An axis without steps makes a grid without
    *  positions, which is not added. */
   corvid::status_t AddGrid(corvid::uint32 base, const corvid::Queue<corvid::uint32>* axes, corvid::uint32 numAxes);

   /** A copy of grid i of other. */
   corvid::status_t AddGridFrom(const WalkPositionGrids& other, corvid::uint32 i);

   corvid::uint32 GetNumGrids() const { return _grids.GetNumItems(); }
   const WalkPositionGrid& GetGrid(corvid::uint32 i) const { return _grids[i]; }

   /** The number of positions of grid i below limit (all of them: 0xFFFFFFFF and more). */
   corvid::uint64 CountBelow(corvid::uint32 i, corvid::uint64 limit) const;
   /** The same for every grid together. */
   corvid::uint64 CountAllBelow(corvid::uint64 limit) const;

   /** Points cursor at grid i's first position at or after from; false when the grid has none there. */
   bool Seek(corvid::uint32 i, corvid::uint64 from, WalkGridCursor& cursor) const;
   /** Moves cursor to its grid's next position; false (cursor unchanged) after the last. */
   bool Advance(WalkGridCursor& cursor) const;

   /** Appends the positions of every grid in grid order (each grid ascending) while positions holds fewer than
    *  maxPositions, and B_TOO_MANY_WALK_POSITIONS when one more was left; B_OUT_OF_MEMORY when it cannot grow. */
   corvid::status_t AppendPositions(corvid::Queue<corvid::uint32>& positions, corvid::uint32 maxPositions) const;

   void Clear();

private:
   /** The choice after c's in order from the given axis up (the faster axes at their first steps); false when the
    *  slower axes have no further step either. */
   bool NextChoice(const WalkPositionGrid& g, WalkGridCursor& c, corvid::uint32 axis) const;
   corvid::uint32 PositionOf(const WalkPositionGrid& g, const WalkGridCursor& c) const;
   const WalkPositionAxis& Axis(const WalkPositionGrid& g, corvid::uint32 a) const { return _axes[g.firstAxis + a]; }
   corvid::uint32 Step(const WalkPositionAxis& axis, corvid::uint32 k) const { return _steps[axis.firstStep + k]; }
   /** How many of the axis's steps (ascending) are at or below r. */
   corvid::uint32 CountStepsAtOrBelow(const WalkPositionAxis& axis, corvid::uint64 r) const;

   corvid::Queue<WalkPositionGrid> _grids;
   corvid::Queue<WalkPositionAxis> _axes;
   corvid::Queue<corvid::uint32> _steps;
};

} // namespace qorvcommon

#endif
