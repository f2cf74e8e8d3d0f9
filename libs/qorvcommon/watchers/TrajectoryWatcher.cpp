/*
 * Mirrors one trajectory's nodes and their playing order from database updates. Entry updates fill
 * a table of nodes by id, while index callbacks keep a separate list of ids, so either may hold an
 * id the other lacks, and lookups by position go through both. Changes that affect timing only
 * mark the start-time tables stale; the next timing query rebuilds them. Holders are told at the
 * end of an update batch, not at each change.
 */
#include "qorvcommon/watchers/TrajectoryWatcher.h"

#include "corvid/regex/PathClauses.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/util/DatabaseNodePaths.h"
#include "qorvcommon/watchers/TrajectoryTime.h"
#include "qorvcommon/watchers/TrajectoryWatcherHolder.h"

namespace qorvcommon
{

using namespace corvid;

int32 ParseTrajectoryNodeName(const char* name)
{
   if ((name == nullptr) || (*name != 'I')) return -1;
   const char* p = name + 1;
   bool negative = false;
   if ((*p == '-') || (*p == '+')) negative = (*p++ == '-');

   // Accumulated in 64 bits and held at the int32 limits, so a long run of digits cannot overflow.
   const int64 limit = negative ? -static_cast<int64>(INT32_MIN) : static_cast<int64>(INT32_MAX);
   int64 value = 0;
   for (; (*p >= '0') && (*p <= '9'); p++)
   {
      value = value * 10 + (*p - '0');
      if (value > limit) value = limit;
   }
   // The sign is applied in 64 bits, since 2147483648, the limit for negative numbers, fits int32
   // only once negated.
   return static_cast<int32>(negative ? -value : value);
}

namespace
{

/** The last clause of a path (a trailing '/' is not a clause of its own). */
const char* LastPathClause(const String& path)
{
   const char* s = path.Cstr();
   uint32 len = path.Length();
   // The slash is only skipped by the search, not removed: "default/traj/5/I7/" gives "I7/", where
   // the name parser stops at the slash. The result points into the path's own text.
   if ((len > 0) && (s[len - 1] == '/')) len--;
   for (uint32 i = len; i > 0; i--)
      if (s[i - 1] == '/') return s + i;
   return s;
}

} // namespace

TrajectoryWatcher::TrajectoryWatcher(uint32 trajectoryId, IAutomationUpdateGateway* gateway)
    : IAutomationSubscriber(gateway), trajectoryID(trajectoryId)
{
   // Without a gateway nothing is subscribed; contents can still come through
   // CopyTrajectoryContentsFrom.
   if (gateway == nullptr) return;

   const String path = String("default/traj/%1").Arg(trajectoryID);
   const ConstRef<QueryFilter> filter = GetEnabledItemsOnlyQueryFilter();
   status_t ret;
   if ((ret = gateway->AddAutomationSubscription(path, filter, this, false)).IsError())
      LogTime(LOG_LEVEL_ERRORS, "TrajectoryWatcher could not subscribe to index of trajectory #%i! [%s]\n",
              trajectoryID, ret());
   if ((ret = gateway->AddAutomationSubscription(path + "/*", filter, this, false)).IsError())
      LogTime(LOG_LEVEL_ERRORS, "TrajectoryWatcher could not subscribe to contents of trajectory #%i! [%s]\n",
              trajectoryID, ret());
}

TrajectoryWatcher::~TrajectoryWatcher()
{
   holders.Clear();
   nodes.Clear();
}

void TrajectoryWatcher::NoteDropped(const char* what, int32 id)
{
   // Nodes and index entries share this flag, so one batch logs only the first drop of either
   // kind; AutomationUpdateBatchEnding resets it.
   if (_limitLogged) return;
   _limitLogged = true;
   LogTime(LOG_LEVEL_ERRORS,
           "TrajectoryWatcher:  Trajectory #%u already holds %u %s; node #%i and any further new ones are dropped\n",
           trajectoryID, MAX_TRAJECTORY_NODES, what, id);
}

void TrajectoryWatcher::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
   // Set before the depth test, so an update of the trajectory node itself also reaches the
   // holders.
   contentsChanged = true;
   if (GetPathDepth(path.Cstr()) != 4) return; // the trajectory node itself, or something deeper

   const int32 id = ParseTrajectoryNodeName(LastPathClause(path));
   // A null entry means removal. The id stays in nodeOrder until the index callbacks take it out,
   // and until then its position yields no node.
   if (entry() == nullptr)
   {
      if (nodes.Remove(id).IsOK()) nanosecondCountsDirty = true;
      return;
   }

   Ref<CoreTrajectoryNode> node(newnothrow CoreTrajectoryNode);
   if (node() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }
   // An entry that cannot be read leaves the node stored earlier in place.
   if (node()->SetFromArchive(*entry()).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "TrajectoryWatcher:  Error storing node #%i of trajectory #%u\n", id, trajectoryID);
      return;
   }

   Ref<CoreTrajectoryNode>* stored = nodes.Get(id);
   if (stored)
   {
      // The tables depend only on the sum of wait and move and on the pin. Changing wait 2 and
      // move 3 to wait 3 and move 2 needs no rebuild, because interpolation reads the wait from
      // the node itself.
      const CoreTrajectoryNode* old = (*stored)();
      if ((GetTrajectoryNodeDuration(*old) != GetTrajectoryNodeDuration(*node())) ||
          (old->GetSMPTEPosition() != node()->GetSMPTEPosition()))
         nanosecondCountsDirty = true;
      *stored = node;
      return;
   }

   // The ids come from the database: a trajectory that keeps announcing new ones stops growing at the limit.
   if (nodes.GetNumItems() >= MAX_TRAJECTORY_NODES)
   {
      NoteDropped("nodes", id);
      return;
   }
   if (nodes.Put(id, node).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }
   nanosecondCountsDirty = true;
}

void TrajectoryWatcher::NodeIndexCleared(const String& /*path*/)
{
   if (nodeOrder.IsEmpty()) return;
   nodeOrder.Clear();
   nanosecondCountsDirty = contentsChanged = true;
}

void TrajectoryWatcher::NodeIndexEntryInserted(const String& /*path*/, uint32 position, const String& nodeName)
{
   const int32 id = ParseTrajectoryNodeName(nodeName.Cstr());
   // A position equal to the count appends; a larger one would leave a gap and is ignored.
   if ((id < 0) || (position > nodeOrder.GetNumItems())) return;
   if (nodeOrder.GetNumItems() >= MAX_TRAJECTORY_NODES)
   {
      NoteDropped("index entries", id);
      return;
   }
   if (nodeOrder.InsertItemAt(position, id).IsOK()) nanosecondCountsDirty = contentsChanged = true;
}

void TrajectoryWatcher::NodeIndexEntryRemoved(const String& /*path*/, uint32 position, const String& /*nodeName*/)
{
   // Only the position counts here; the node stays in the table, which has its own removal through
   // AutomationEntryUpdated.
   if (nodeOrder.RemoveItemAt(position).IsOK()) nanosecondCountsDirty = contentsChanged = true;
}

void TrajectoryWatcher::AutomationUpdateBatchEnding()
{
   _limitLogged = _commandLimitLogged = false;
   if (!contentsChanged) return;
   // Cleared before the calls, so that a change made by a holder during its call is kept for the
   // next batch.
   contentsChanged = false;
   // A registered iterator, so that a holder may leave the table from inside its call.
   for (auto it = holders.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->WatchedTrajectoryChanged();
}

void TrajectoryWatcher::AutomationGatewayConnectionStateChanged()
{
   // Order and tables are emptied together, so nothing is left to rebuild.
   nanosecondCountsDirty = false;
   nodeOrder.Clear();
   for (Queue<uint64>& c : nanosecondCounts) c.Clear();
   nodes.Clear();
}

// Null means either a position past the end or a listed id without a stored node; the timing code
// treats both alike.
const CoreTrajectoryNode* TrajectoryWatcher::GetNodeAtPosition(uint32 position) const
{
   const int32* id = nodeOrder.GetItemAt(position);
   if (id == nullptr) return nullptr;
   const Ref<CoreTrajectoryNode>* n = nodes.Get(*id);
   return n ? (*n)() : nullptr;
}

const CoreTrajectoryNode* TrajectoryWatcher::GetNthTrajectoryNode(int32 position) const
{
   return (position < 0) ? nullptr : GetNodeAtPosition(static_cast<uint32>(position));
}

status_t TrajectoryWatcher::GetNodePoint(uint32 position, Point& retPoint) const
{
   const CoreTrajectoryNode* n = GetNodeAtPosition(position);
   if (n == nullptr) return B_DATA_NOT_FOUND;
   retPoint = n->GetPosition();
   return B_NO_ERROR;
}

status_t TrajectoryWatcher::GetNodeParam(int16 token, uint32 position, float32& retValue) const
{
   const CoreTrajectoryNode* n = GetNodeAtPosition(position);
   if (n == nullptr) return B_DATA_NOT_FOUND;
   return GetTrajectoryNodeParameter(*n, token, retValue);
}

status_t TrajectoryWatcher::CopyTrajectoryContentsFrom(const TrajectoryWatcher& other)
{
   // Copying onto itself only marks the contents as changed, so the holders are told at the next
   // batch end.
   if (&other == this)
   {
      contentsChanged = true;
      return B_NO_ERROR;
   }

   status_t ret;
   // Nodes are shared by reference. That holds because an update replaces the stored object
   // instead of altering it.
   if ((ret = nodes.CopyFrom(other.nodes)).IsError()) return ret;
   if ((ret = nodeOrder.CopyFrom(other.nodeOrder)).IsError()) return ret;
   // A stale source passes on only its flag, and the tables are then rebuilt here when first
   // needed.
   nanosecondCountsDirty = other.nanosecondCountsDirty;
   if (!nanosecondCountsDirty)
      for (uint32 i = 0; i < NUM_TRAJECTORY_TABLES; i++)
         if ((ret = nanosecondCounts[i].CopyFrom(other.nanosecondCounts[i])).IsError())
         {
            nanosecondCountsDirty = true; // rebuilt from the copied nodes at the next query
            return ret;
         }
   contentsChanged = true;
   return B_NO_ERROR;
}

} // namespace qorvcommon
