// Archived trajectory nodes and a recording holder for the trajectory watcher tests.
#ifndef TESTS_QORVCOMMON_WATCHERS_TRAJECTORYTESTNODES_H
#define TESTS_QORVCOMMON_WATCHERS_TRAJECTORYTESTNODES_H

#include <functional>
#include <string>
#include <vector>

#include "qorvcommon/watchers/TrajectoryWatcherHolder.h"

namespace trajectory_test
{

using namespace corvid;
using namespace qorvcommon;

inline constexpr uint64 SEC = 1000000000ULL;
inline constexpr uint64 MS = 1000000ULL;

struct NodeSetup
{
   float32 x = 0.0f;
   float32 y = 0.0f;
   double waitSeconds = 0.0;
   double moveSeconds = 0.0;
   int32 timeCode = -1; // frames at 30 per second
   const char* command = "";
   float32 crossfade = 0.0f;
   float32 spread = 0.0f;
   float32 level = 0.0f;
};

inline MessageRef NodeArchive(const NodeSetup& s)
{
   CoreTrajectoryNode n;
   n.SetPosition(Point(s.x, s.y));
   n.SetWaitDurationNanoseconds(static_cast<uint64>(s.waitSeconds * SEC));
   n.SetMoveDurationNanoseconds(static_cast<uint64>(s.moveSeconds * SEC));
   n.SetSMPTEPosition(static_cast<uint32>(s.timeCode));
   n.SetCommand(s.command);
   n.SetCrossfade(s.crossfade);
   n.SetSpread(s.spread);
   n.SetLevel(s.level);
   MessageRef m = GetMessageFromPool();
   if (m() && n.SaveToArchive(*m()).IsError()) m.Reset();
   return m;
}

inline std::string NodeName(int32 id)
{
   return "I" + std::to_string(id);
}

inline std::string TrajectoryNodePath(uint32 trajectory, int32 id)
{
   return "default/traj/" + std::to_string(trajectory) + "/" + NodeName(id);
}

/** Gives the watcher the nodes as ids 1, 2, 3... and puts them in that order into its index. */
inline void Load(TrajectoryWatcher& w, const std::vector<NodeSetup>& setups)
{
   for (size_t i = 0; i < setups.size(); i++)
   {
      const int32 id = static_cast<int32>(i + 1);
      w.AutomationEntryUpdated(TrajectoryNodePath(w.trajectoryID, id).c_str(), NodeArchive(setups[i]));
      w.NodeIndexEntryInserted("", static_cast<uint32>(i), NodeName(id).c_str());
   }
}

/** The start-time table, in whole milliseconds. */
inline std::vector<uint64> TableMs(const TrajectoryWatcher& w, uint32 table)
{
   w.EnsureNanosecondCountsUpdated();
   std::vector<uint64> ret;
   const Queue<uint64>& c = w.nanosecondCounts[table];
   for (uint32 i = 0; i < c.GetNumItems(); i++) ret.push_back(c[i] / MS);
   return ret;
}

/** A holder that writes its name to a shared journal each time it is told of a change. */
class JournalTrajectoryHolder : public TrajectoryWatcherHolder
{
public:
   JournalTrajectoryHolder(std::vector<std::string>& journal, std::string name, IAutomationUpdateGateway* gateway,
                           SharedWatcherTable* table)
       : TrajectoryWatcherHolder(gateway, table), _journal(journal), _name(std::move(name))
   {
   }
   void WatchedTrajectoryChanged() override
   {
      _journal.push_back(_name);
      if (onChange) onChange();
   }
   std::function<void()> onChange;

private:
   std::vector<std::string>& _journal;
   std::string _name;
};

} // namespace trajectory_test

#endif
