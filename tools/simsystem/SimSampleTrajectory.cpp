/*
 * Fills the automation tree with one trajectory and its sample nodes. The trajectory's own node
 * goes in directly; each row of a local table then becomes an insert command handed to the tree,
 * as if a client had sent it. The first error ends the work, and what was added before it is not
 * taken out again.
 */
#include "simsystem/SimSampleTrajectory.h"

#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"

namespace simsystem
{

using qorvcommon::CoreDBObject;

namespace
{

// A failed allocation and a failed save both come back as a null reference.
MessageRef Archive(const CoreDBObject& object)
{
   MessageRef m = GetMessageFromPool();
   return (m() && object.SaveToArchive(*m()).IsOK()) ? m : MessageRef();
}

struct SampleNode
{
   float32 x, y;
   uint64 waitSeconds, moveSeconds;
   uint32 timeCode;
   float32 crossfade, spread, level;
   const char* command;
};

} // namespace

status_t AddSampleTrajectory(AutomationTree& tree)
{
   const String path = String("default/traj/%1").Arg(SIM_TRAJECTORY_ID);
   qorvcommon::CoreStub trajectory;
   trajectory.SetName("Sim orbit");
   status_t ret;
   // The parent goes in first, because the inserts below name it by its path.
   if ((ret = tree.PutNode(path, Archive(trajectory))).IsError()) return ret;

   const uint32 none = qorvcommon::TRAJECTORY_NODE_NO_SMPTE_POSITION;
   const SampleNode nodes[] = {{-0.5f, -0.5f, 1, 2, none, -1.0f, 0.0f, -20.0f, "start"},
                               {0.5f, -0.5f, 0, 3, 90, 0.0f, 0.5f, -10.0f, ""},
                               {0.5f, 0.5f, 2, 1, none, 1.0f, 1.0f, 0.0f, "end"}};
   for (const SampleNode& s : nodes)
   {
      qorvcommon::CoreTrajectoryNode n;
      n.SetPosition(Point(s.x, s.y));
      // The table holds whole seconds: a wait of 2 becomes 2000000000 nanoseconds.
      n.SetWaitDurationNanoseconds(s.waitSeconds * 1000000000ULL);
      n.SetMoveDurationNanoseconds(s.moveSeconds * 1000000000ULL);
      n.SetSMPTEPosition(s.timeCode);
      n.SetCrossfade(s.crossfade);
      n.SetSpread(s.spread);
      n.SetLevel(s.level);
      n.SetCommand(s.command);
      // Appended to the trajectory's index as a client uploads it ('!Pc8' with no entry of the key "append").
      MessageRef insert = GetMessageFromPool(0x21506338);
      if (insert() == nullptr) return B_OUT_OF_MEMORY;
      if ((ret = insert()->AddString("!SnKy", path)).IsError()) return ret;
      if ((ret = insert()->AddMessage("append", Archive(n))).IsError()) return ret;
      // One command per node, so the table's order becomes the order of the index.
      if ((ret = tree.HandleMessage(0, insert)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace simsystem
