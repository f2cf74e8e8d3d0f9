// The trajectory watcher's start-time tables and what is read from them: the node at an offset, the position and
// parameters inside a segment, and the text commands passed over a span.
#include <algorithm>

#include "corvid/util/SysLog.h"
#include "qorvcommon/watchers/TrajectoryTime.h"
#include "qorvcommon/watchers/TrajectoryWatcher.h"

namespace qorvcommon
{

using namespace corvid;

// An unknown token leaves retValue unwritten, so the status must be checked before the value is
// read, as InterpolateParam does for both of its ends.
status_t GetTrajectoryNodeParameter(const CoreTrajectoryNode& node, int16 token, float32& retValue)
{
   switch (token)
   {
   case TRAJECTORY_PARAMETER_CROSSFADE:
      retValue = node.GetCrossfade();
      return B_NO_ERROR;
   case TRAJECTORY_PARAMETER_SPREAD:
      retValue = node.GetSpread();
      return B_NO_ERROR;
   case TRAJECTORY_PARAMETER_LEVEL:
      retValue = node.GetLevel();
      return B_NO_ERROR;
   default:
      return B_BAD_ARGUMENT;
   }
}

// The timing queries take their table from here, which is what brings a stale table up to date
// before it is read. An unknown table number gives null, which callers must handle.
const Queue<uint64>* TrajectoryWatcher::GetTable(uint32 table) const
{
   if (nanosecondCountsDirty) EnsureNanosecondCountsUpdated();
   return (table < NUM_TRAJECTORY_TABLES) ? &nanosecondCounts[table] : nullptr;
}

void TrajectoryWatcher::EnsureNanosecondCountsUpdated() const
{
   if (!nanosecondCountsDirty) return;
   nanosecondCountsDirty = false;
   RebuildFreeRunningTable();
   RebuildTimeCodeTable();
}

// Each entry is a start time, so the last node's own duration is in no entry: durations of 2, 3
// and 4 give starts 0, 2 and 5. FindPosition then takes 5, the last start, as the length of the
// loop.
void TrajectoryWatcher::RebuildFreeRunningTable() const
{
   Queue<uint64>& c = nanosecondCounts[TRAJECTORY_TABLE_FREE_RUNNING];
   const uint32 n = nodeOrder.GetNumItems();
   if (c.EnsureSize(n, true).IsError()) return;

   uint64 t = 0;
   for (uint32 i = 0; i < n; i++)
   {
      c[i] = t;
      // A listed id whose node is not stored still gets an entry but adds no time, so the next
      // position starts at the same instant.
      if (const CoreTrajectoryNode* node = GetNodeAtPosition(i))
         t = AddTrajectoryTime(t, GetTrajectoryNodeDuration(*node));
   }
}

// Unpinned nodes first get provisional starts from their durations, and the next pin then rescales
// those behind it. With durations 4 s and 6 s before a node pinned at frame 150 (5 s), the
// provisional starts are 0, 4 and 10; the factor is 5 / 10, so the final starts are 0, 2 and 5.
void TrajectoryWatcher::RebuildTimeCodeTable() const
{
   Queue<uint64>& c = nanosecondCounts[TRAJECTORY_TABLE_TIME_CODE];
   const uint32 n = nodeOrder.GetNumItems();
   if ((c.EnsureSize(n, true).IsError()) || (n == 0)) return;

   uint64 t = 0;        // running start time
   uint64 pinTime = 0;  // time of the last pin (position 0 stands for one at time 0)
   uint32 pinIndex = 0; // its position
   for (uint32 j = 0; j < n; j++)
   {
      const CoreTrajectoryNode* node = GetNodeAtPosition(j);
      if ((node == nullptr) || (node->GetSMPTEPosition() == TRAJECTORY_NODE_NO_SMPTE_POSITION))
      {
         c[j] = t;
         if (node) t = AddTrajectoryTime(t, GetTrajectoryNodeDuration(*node));
         continue;
      }

      // A pin never lies before the previous one.
      uint64 p = GetTrajectoryTimeCodeNanoseconds(node->GetSMPTEPosition());
      // This also keeps the unsigned difference p - pinTime below from wrapping: a pin at 2 s
      // after one at 5 s is taken as 5 s.
      if (p < pinTime) p = pinTime;
      c[j] = p;

      // The nodes since the last pin are stretched (or squeezed) onto the span between the two pins.
      if (j > pinIndex + 1)
      {
         // Nodes without any duration since the last pin leave t at pinTime; the factor 0 avoids a
         // division by zero and puts them all at that pin.
         const double f = (t == pinTime) ? 0.0 : static_cast<double>(p - pinTime) / static_cast<double>(t - pinTime);
         for (uint32 i = pinIndex + 1; i < j; i++)
         {
            const double scaled = static_cast<double>(c[i] - pinTime) * f;
            const uint64 span = p - pinTime;
            // Rounding in double could carry a large count past the new pin. Holding it at the
            // span keeps the starts ascending, which the search in FindPosition relies on.
            c[i] = pinTime + ((scaled >= static_cast<double>(span)) ? span : static_cast<uint64>(scaled));
         }
      }
      // Time runs on from the pin, not from the provisional sum. Nodes after the last pin are not
      // rescaled and keep their own durations.
      pinIndex = j;
      pinTime = p;
      t = AddTrajectoryTime(p, GetTrajectoryNodeDuration(*node));
   }
}

// Both references are in and out: offset comes back wrapped into the loop, and index is the search
// hint going in and the found position coming out. Null with a valid index is possible, when the
// listed id has no stored node.
const CoreTrajectoryNode* TrajectoryWatcher::FindPosition(uint32 table, uint64& offset, uint64 limit,
                                                          int32& index) const
{
   const Queue<uint64>* q = GetTable(table);
   const uint32 n = q ? q->GetNumItems() : 0;
   if (n == 0)
   {
      index = 0;
      return nullptr;
   }
   const Queue<uint64>& c = *q;

   // The free-running table loops up to the limit; an offset at the limit is the last instant of the last loop.
   const uint64 length = c[n - 1];
   // With a length of 10 and a limit of 30, offset 23 becomes 3, and 30 becomes 29 and then 9.
   // Offset 31 lies past the limit, is not wrapped and ends at the last position. The subtraction
   // below cannot wrap, because the limit is at least the length here, which is above 0.
   if ((table == TRAJECTORY_TABLE_FREE_RUNNING) && (offset >= length) && (length > 0) && (offset <= limit))
   {
      if (offset == limit) offset = limit - 1;
      offset %= length;
   }

   // The ends are recognised without a search. Otherwise the scan begins at the caller's hint,
   // held to a valid position, so steady playback moves only a step or so per call.
   uint32 s;
   if (offset == 0)
      s = 0;
   else if (offset >= c[n - 1])
      s = n - 1;
   else
      s = (index < 0) ? 0 : ((static_cast<uint32>(index) >= n) ? n - 1 : static_cast<uint32>(index));

   // The last position whose start is at or before the offset, searched from the hint.
   uint32 found = 0;
   // The scan back stops before position 0, which needs no test because found already is 0. That
   // also covers an offset before the first start, possible when position 0 is pinned later than
   // time 0.
   if (offset < c[s])
   {
      for (; s >= 2; s--)
         if (offset >= c[s - 1])
         {
            found = s - 1;
            break;
         }
   }
   else
   {
      // Equal starts are passed over, so the last of them wins: with starts 0, 4, 4 and 9, offset
      // 4 gives position 2, whichever hint the search began from.
      uint32 j = s + 1;
      while ((j < n) && (offset >= c[j])) j++;
      found = j - 1;
   }
   index = static_cast<int32>(found);
   return GetNodeAtPosition(found);
}

status_t TrajectoryWatcher::InterpolatePosition(const CoreTrajectoryNode* node, uint32 table, uint64 offset,
                                                Point& retPoint, uint32 index) const
{
   const Queue<uint64>* q = GetTable(table);
   if (q == nullptr) return B_BAD_ARGUMENT;
   const Queue<uint64>& c = *q;
   const uint32 n = c.GetNumItems();
   if (index >= n) return B_DATA_NOT_FOUND;
   // The last position has no segment after it, so its point holds for any offset.
   if (index + 1 == n) return GetNodePoint(index, retPoint);

   const CoreTrajectoryNode* n0 = GetNodeAtPosition(index);
   const CoreTrajectoryNode* n1 = GetNodeAtPosition(index + 1);
   if ((n0 == nullptr) || (n1 == nullptr)) return B_DATA_NOT_FOUND;
   // The node passed in supplies only the wait; the two end points come from the index.
   if (node == nullptr) node = n0;

   const uint64 start = c[index];
   const uint64 end = c[index + 1];
   // A wait longer than a squeezed segment is cut at its end, leaving no move: with start 0, wait
   // 4 and end 3, the point stays at the first node throughout. With wait 2 and end 10, offset 4
   // gives h = 2 / 8 = 0.25.
   const uint64 moveStart = std::min(AddTrajectoryTime(start, node->GetWaitDurationNanoseconds()), end);
   // std::clamp requires a lower bound no greater than the upper one, hence the max.
   const uint64 t = std::clamp(offset, start, std::max(start, end));
   const Point& p0 = n0->GetPosition();
   // Past this test t lies after moveStart and not after end, so the divisor below is above 0.
   if ((end <= start) || (t <= moveStart))
   {
      retPoint = p0;
      return B_NO_ERROR;
   }

   // Only the move absorbs a stretch: the wait keeps its own length.
   const double h = static_cast<double>(t - moveStart) / static_cast<double>(end - moveStart);
   const float32 a = static_cast<float32>(1.0 - h);
   const float32 b = static_cast<float32>(h);
   const Point& p1 = n1->GetPosition();
   retPoint = Point((p0.x() * a) + (p1.x() * b), (p0.y() * a) + (p1.y() * b));
   return B_NO_ERROR;
}

// Follows the timing of InterpolatePosition, but reads one parameter from both ends of the segment
// and treats the instant where the move starts differently.
status_t TrajectoryWatcher::InterpolateParam(const CoreTrajectoryNode* node, uint32 table, int16 token, uint64 offset,
                                             float32& retValue, uint32 index) const
{
   const Queue<uint64>* q = GetTable(table);
   if (q == nullptr) return B_BAD_ARGUMENT;
   const Queue<uint64>& c = *q;
   const uint32 n = c.GetNumItems();
   if (index >= n) return B_DATA_NOT_FOUND;
   if (index + 1 == n) return GetNodeParam(token, index, retValue);

   const CoreTrajectoryNode* n0 = GetNodeAtPosition(index);
   const CoreTrajectoryNode* n1 = GetNodeAtPosition(index + 1);
   if ((n0 == nullptr) || (n1 == nullptr)) return B_DATA_NOT_FOUND;
   if (node == nullptr) node = n0;

   float32 x0, x1;
   status_t ret;
   if ((ret = GetTrajectoryNodeParameter(*n0, token, x0)).IsError()) return ret;
   if ((ret = GetTrajectoryNodeParameter(*n1, token, x1)).IsError()) return ret;

   const uint64 start = c[index];
   const uint64 end = c[index + 1];
   const uint64 moveStart = std::min(AddTrajectoryTime(start, node->GetWaitDurationNanoseconds()), end);
   const uint64 t = std::clamp(offset, start, std::max(start, end));
   // Unlike the position, t equal to moveStart goes on to the blend: normally with h = 0, but with
   // h = 1 when the wait fills the whole segment, so that its end takes the next node's value and
   // 0 is not divided by 0.
   if ((end <= start) || (t < moveStart))
   {
      retValue = x0;
      return B_NO_ERROR;
   }

   const double h =
       (end == moveStart) ? 1.0 : static_cast<double>(t - moveStart) / static_cast<double>(end - moveStart);
   // Only the level follows the fader law. The others blend evenly: from 0.2 to 0.6 at h = 0.25
   // gives 0.3.
   if (token == TRAJECTORY_PARAMETER_LEVEL)
      retValue = InterpolateTrajectoryLevel(x0, x1, h);
   else
      retValue = static_cast<float32>(((1.0 - h) * x0) + (h * x1));
   return B_NO_ERROR;
}

status_t TrajectoryWatcher::GetPositionAtNanosecondOffset(uint32 table, uint64 offset, uint64 limit, Point& retPoint,
                                                          int32& index) const
{
   // The interpolation needs the wrapped offset, because the table's starts lie within one loop;
   // the original one would be clamped to the segment's end. Keeping index between calls keeps the
   // search short.
   uint64 wrapped = offset;
   const CoreTrajectoryNode* node = FindPosition(table, wrapped, limit, index);
   return node ? InterpolatePosition(node, table, wrapped, retPoint, static_cast<uint32>(index)) : B_DATA_NOT_FOUND;
}

status_t TrajectoryWatcher::GetParameterAtNanosecondOffset(uint32 table, int16 token, uint64 offset, uint64 limit,
                                                           float32& retValue, int32& index) const
{
   uint64 wrapped = offset;
   const CoreTrajectoryNode* node = FindPosition(table, wrapped, limit, index);
   return node ? InterpolateParam(node, table, token, wrapped, retValue, static_cast<uint32>(index)) : B_DATA_NOT_FOUND;
}

// Both the times and the positions are inclusive, and last may lie past the end. The budget is the
// caller's, so that two stretches of one span share a single limit.
status_t TrajectoryWatcher::CollectTextCommands(uint32 table, uint64 from, uint64 to, Queue<String>& commands,
                                                uint32 first, uint32 last, uint32& budget) const
{
   const Queue<uint64>* c = GetTable(table);
   if (c == nullptr) return B_BAD_ARGUMENT;
   const uint32 count = std::min(nodeOrder.GetNumItems(), c->GetNumItems());
   for (uint32 i = first; (i <= last) && (i < count); i++)
   {
      const CoreTrajectoryNode* node = GetNodeAtPosition(i);
      const uint64 start = (*c)[i];
      if ((node == nullptr) || (start < from) || (start > to) || node->GetCommand().IsEmpty()) continue;
      // Tested after the filters, so the limit is reported only when a command is really left out.
      // Running out is not an error: the commands gathered so far stand. The log flag is reset at
      // the end of an update batch.
      if (budget == 0)
      {
         if (!_commandLimitLogged)
         {
            _commandLimitLogged = true;
            LogTime(LOG_LEVEL_ERRORS,
                    "TrajectoryWatcher:  Trajectory #%u has more than %u text commands in one span; the rest are "
                    "skipped\n",
                    trajectoryID, MAX_TRAJECTORY_TEXT_COMMANDS);
         }
         return B_NO_ERROR;
      }
      if (commands.AddTail(node->GetCommand()).IsError()) return B_OUT_OF_MEMORY;
      budget--;
   }
   return B_NO_ERROR;
}

status_t TrajectoryWatcher::GetTextCommandsInRangeAux(uint32 table, uint64 from, uint64 to, Queue<String>& commands,
                                                      uint32 first, uint32 last) const
{
   uint32 budget = MAX_TRAJECTORY_TEXT_COMMANDS;
   return CollectTextCommands(table, from, to, commands, first, last, budget);
}

// Reduces both ends to one loop and gathers one stretch, or two when the span crosses the loop's
// end. The indices serve as hints and results, as in FindPosition.
status_t TrajectoryWatcher::GetTextCommandsInRange(uint32 table, float32 rate, uint64 from, uint64 to, uint64 limit,
                                                   Queue<String>& commands, int32& fromIndex, int32& toIndex) const
{
   const Queue<uint64>* c = GetTable(table);
   if (c == nullptr) return B_BAD_ARGUMENT;
   // A last start of 0 would make the remainders below divide by zero; a free-running table with
   // one node is such a case.
   if ((c->IsEmpty()) || (rate == 0.0f) || (c->Tail() == 0)) return B_NO_ERROR;
   const uint64 length = c->Tail();
   uint64 a = from % length;
   uint64 b = to % length;

   if (FindPosition(table, a, limit, fromIndex) == nullptr) return B_NO_ERROR;
   if (FindPosition(table, b, limit, toIndex) == nullptr)
      toIndex = nodeOrder.HasItems() ? static_cast<int32>(nodeOrder.GetNumItems() - 1) : 0;

   const uint32 count = nodeOrder.GetNumItems();
   uint32 budget = MAX_TRAJECTORY_TEXT_COMMANDS;
   status_t ret;
   if (rate > 0.0f)
   {
      // A remainder never reaches length itself. With starts 0, 4 and 10 and b = 9, the index goes
      // from 1 to 2 and b to 10, which takes in the node at 10.
      if (b + 1 >= length)
      {
         // The node that starts at the loop's end is passed too.
         toIndex++;
         b++;
      }
      const uint32 fi = static_cast<uint32>(fromIndex);
      const uint32 ti = static_cast<uint32>(toIndex);
      // With a length of 10, going from 2 to 7 is one stretch, while 8 to 13 gives a = 8 and b =
      // 3: first 8 to 10, then 0 to 3.
      if (a <= b) return CollectTextCommands(table, a, b, commands, fi, ti, budget);

      // Over the loop's end: the tail of this loop, then (unless playback ends there) the head of the next.
      if ((ret = CollectTextCommands(table, a, length, commands, fi, count, budget)).IsError()) return ret;
      return (to >= limit) ? ret : CollectTextCommands(table, 0, b, commands, 0, ti, budget);
   }

   // Backwards (or a rate that is not a number).
   const uint32 fi = static_cast<uint32>(fromIndex);
   const uint32 ti = static_cast<uint32>(toIndex);
   // Backwards b is the earlier end, so times and positions are swapped. Commands within a stretch
   // are still listed in ascending position order.
   if (a >= b) return CollectTextCommands(table, b, a, commands, ti, fi, budget);
   // Going back from 13 to 8 with a length of 10 gives a = 3 and b = 8: first 0 to 3, then 8 to
   // 10. With a = 0 only the second stretch is gathered.
   if ((a != 0) && (to < limit))
      if ((ret = CollectTextCommands(table, 0, a, commands, 0, fi, budget)).IsError()) return ret;
   return CollectTextCommands(table, b, length, commands, ti, count, budget);
}

} // namespace qorvcommon
