// TrajectoryWatcher: one trajectory of a connected system mirrored from its automation database (its nodes and
// their order), with the start time of every node, free-running and time-code locked, and the position,
// parameters and text commands at any offset along it.
#ifndef QORVCOMMON_WATCHERS_TRAJECTORYWATCHER_H
#define QORVCOMMON_WATCHERS_TRAJECTORYWATCHER_H

#include "corvid/support/Point.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

class TrajectoryWatcherHolder;

/** The most node objects, and the most index entries, one trajectory keeps; further new ones are dropped (logged
 *  once per batch). */
inline constexpr corvid::uint32 MAX_TRAJECTORY_NODES = 65536;

/** The most text commands one GetTextCommandsInRange() call appends; the rest of its span is skipped (logged). */
inline constexpr corvid::uint32 MAX_TRAJECTORY_TEXT_COMMANDS = 4096;

/** The address tokens that choose a node parameter. */
inline constexpr corvid::int16 TRAJECTORY_PARAMETER_CROSSFADE = static_cast<corvid::int16>(0x801D);
inline constexpr corvid::int16 TRAJECTORY_PARAMETER_SPREAD = static_cast<corvid::int16>(0x803B);
inline constexpr corvid::int16 TRAJECTORY_PARAMETER_LEVEL = static_cast<corvid::int16>(0x8018);

/** The start-time tables. */
enum : corvid::uint32
{
   TRAJECTORY_TABLE_FREE_RUNNING = 0, // each node starts when the previous one's wait and move are over; loops
   TRAJECTORY_TABLE_TIME_CODE,        // nodes with a time-code position pinned there, the others stretched between
   NUM_TRAJECTORY_TABLES
};

/** The id in a trajectory node's name: "I" followed by a signed decimal number (no digits give 0, held at the
 *  int32 limits); -1 for a name that does not begin with "I". */
corvid::int32 ParseTrajectoryNodeName(const char* name);

class TrajectoryWatcher : public IAutomationSubscriber
{
public:
   /** Subscribes to the trajectory's index and to its nodes, when a gateway is given. */
   TrajectoryWatcher(corvid::uint32 trajectoryId, IAutomationUpdateGateway* gateway);

   /** Forgets the holders without telling them. */
   ~TrajectoryWatcher() override;

   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& entry) override;
   void AutomationUpdateBatchEnding() override;
   void AutomationGatewayConnectionStateChanged() override;
   void NodeIndexCleared(const corvid::String& path) override;
   void NodeIndexEntryInserted(const corvid::String& path, corvid::uint32 position,
                               const corvid::String& nodeName) override;
   void NodeIndexEntryRemoved(const corvid::String& path, corvid::uint32 position,
                              const corvid::String& nodeName) override;

   /** Rebuilds both start-time tables when a change made them stale. */
   void EnsureNanosecondCountsUpdated() const;

   /** The start time of the last node in the table (the last node's own wait and move are not part of it); 0 for
    *  an empty or unknown table. */
   corvid::uint64 GetTrajectoryLength(corvid::uint32 table) const
   {
      if (nanosecondCountsDirty) EnsureNanosecondCountsUpdated();
      return ((table < NUM_TRAJECTORY_TABLES) && nanosecondCounts[table].HasItems()) ? nanosecondCounts[table].Tail()
                                                                                     : 0;
   }

   /** The node whose segment holds the offset: the last position whose start is at or before it. In the
    *  free-running table an offset past the end (up to the limit) is wrapped into the loop, and the caller's
    *  offset takes the wrapped value. index is the search's starting hint and receives the position. Null (index 0)
    *  for an empty table. */
   const CoreTrajectoryNode* FindPosition(corvid::uint32 table, corvid::uint64& offset, corvid::uint64 limit,
                                          corvid::int32& index) const;

   /** The point at the offset within the segment that starts at index (the node there is given). */
   corvid::status_t InterpolatePosition(const CoreTrajectoryNode* node, corvid::uint32 table, corvid::uint64 offset,
                                        corvid::Point& retPoint, corvid::uint32 index) const;

   /** The parameter the token chooses at the offset within the segment that starts at index; the level follows the
    *  fader law. B_BAD_ARGUMENT for another token. */
   corvid::status_t InterpolateParam(const CoreTrajectoryNode* node, corvid::uint32 table, corvid::int16 token,
                                     corvid::uint64 offset, corvid::float32& retValue, corvid::uint32 index) const;

   /** FindPosition(), then InterpolatePosition(); B_DATA_NOT_FOUND when no node is there. */
   corvid::status_t GetPositionAtNanosecondOffset(corvid::uint32 table, corvid::uint64 offset, corvid::uint64 limit,
                                                  corvid::Point& retPoint, corvid::int32& index) const;

   /** FindPosition(), then InterpolateParam(); B_DATA_NOT_FOUND when no node is there. */
   corvid::status_t GetParameterAtNanosecondOffset(corvid::uint32 table, corvid::int16 token, corvid::uint64 offset,
                                                   corvid::uint64 limit, corvid::float32& retValue,
                                                   corvid::int32& index) const;

   /** Appends the text commands of the nodes whose start the playback passed going from one offset to the other at
    *  the rate's sign, wrapping at the loop's end (the head of the next loop only while to is below the limit). */
   corvid::status_t GetTextCommandsInRange(corvid::uint32 table, corvid::float32 rate, corvid::uint64 from,
                                           corvid::uint64 to, corvid::uint64 limit,
                                           corvid::Queue<corvid::String>& commands, corvid::int32& fromIndex,
                                           corvid::int32& toIndex) const;

   /** Appends, in position order, the non-empty commands of the positions first..last that start within from..to. */
   corvid::status_t GetTextCommandsInRangeAux(corvid::uint32 table, corvid::uint64 from, corvid::uint64 to,
                                              corvid::Queue<corvid::String>& commands, corvid::uint32 first,
                                              corvid::uint32 last) const;

   /** The node at that position of the order, or null. */
   const CoreTrajectoryNode* GetNthTrajectoryNode(corvid::int32 position) const;
   corvid::status_t GetNodePoint(corvid::uint32 position, corvid::Point& retPoint) const;
   corvid::status_t GetNodeParam(corvid::int16 token, corvid::uint32 position, corvid::float32& retValue) const;

   /** Shares the other watcher's node objects and copies its order and up-to-date start times. */
   corvid::status_t CopyTrajectoryContentsFrom(const TrajectoryWatcher& other);

   const corvid::uint32 trajectoryID;
   mutable bool nanosecondCountsDirty = false;
   bool contentsChanged = false;
   corvid::Queue<corvid::int32> nodeOrder; // node ids in path order
   mutable corvid::Queue<corvid::uint64> nanosecondCounts[NUM_TRAJECTORY_TABLES];
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreTrajectoryNode>> nodes;
   corvid::Hashtable<TrajectoryWatcherHolder*, corvid::Void> holders; // in registration order

private:
   const CoreTrajectoryNode* GetNodeAtPosition(corvid::uint32 position) const;
   const corvid::Queue<corvid::uint64>* GetTable(corvid::uint32 table) const;
   void RebuildFreeRunningTable() const;
   void RebuildTimeCodeTable() const;
   corvid::status_t CollectTextCommands(corvid::uint32 table, corvid::uint64 from, corvid::uint64 to,
                                        corvid::Queue<corvid::String>& commands, corvid::uint32 first,
                                        corvid::uint32 last, corvid::uint32& budget) const;
   void NoteDropped(const char* what, corvid::int32 id);

   bool _limitLogged = false;                // the node limit has been logged in the current batch
   mutable bool _commandLimitLogged = false; // the command limit has been logged in the current batch
};

} // namespace qorvcommon

#endif
