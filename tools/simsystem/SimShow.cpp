#include "simsystem/SimShow.h"

#include <string>

#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/db/CoreTriset.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

namespace simsystem
{

using namespace qorvcommon;

namespace
{

/** The automation command that inserts an index entry ('!Pc8'). */
constexpr uint32 SHOW_INSERT_INDEX_CODE = 0x21506338;

status_t Put(AutomationTree& tree, const std::string& path, const CoreDBObject& object)
{
   MessageRef archive = GetMessageFromPool();
   if (archive() == nullptr) return B_OUT_OF_MEMORY;
   status_t ret;
   if ((ret = object.SaveToArchive(*archive())).IsError()) return ret;
   return tree.PutNode(path.c_str(), archive);
}

status_t Named(AutomationTree& tree, const std::string& path, const char* name)
{
   CoreStub stub;
   stub.SetName(name);
   return Put(tree, path, stub);
}

/** A map of four speakers on the corners of a square, (+-halfSide, +-halfSide), a virtual node in the middle fed to
 *  the two front speakers, and four triangle sets. */
status_t PutMap(AutomationTree& tree, int32 id, const char* name, float32 halfSide, int16 firstOutput)
{
   const std::string map = "default/maps/" + std::to_string(id);
   status_t ret;
   if ((ret = Named(tree, map, name)).IsError()) return ret;
   const float32 h = halfSide;
   const Point corners[4] = {Point(-h, h), Point(h, h), Point(h, -h), Point(-h, -h)};
   for (int32 i = 0; i < 4; i++)
   {
      CoreTesseraNode speaker;
      speaker.SetPosition(corners[i]);
      speaker.SetNodeType(1);
      speaker.SetOutputIndex(static_cast<int16>(firstOutput + i));
      speaker.SetOutputCategory(TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT);
      if ((ret = Put(tree, map + "/nodes/" + std::to_string(i + 1), speaker)).IsError()) return ret;
   }
   CoreTesseraNode centre;
   centre.SetPosition(Point(0.0f, 0.0f));
   centre.SetNodeType(2);
   centre.SetName("Centre");
   if ((ret = Put(tree, map + "/nodes/5", centre)).IsError()) return ret;
   for (int32 target : {1, 2})
   {
      CoreTesseraLink link;
      link.SetTargetNodeID(target);
      link.SetWeight(0.5f);
      if ((ret = Put(tree, map + "/nodes/5/" + std::to_string(target), link)).IsError()) return ret;
   }
   CoreTriset front(1, 2, 5), back(3, 4, 5), left(1, 4, 5), right(2, 3, 5);
   front.SetName("Front");
   back.SetName("Back");
   left.SetName("Left");
   right.SetName("Right");
   int32 n = 1;
   for (const CoreTriset* t : {&front, &right, &back, &left})
      if ((ret = Put(tree, map + "/sets/" + std::to_string(n++), *t)).IsError()) return ret;
   return B_NO_ERROR;
}

/** A square walk around the middle of the maps and back to its start: five nodes, two seconds apart, appended
 *  to the trajectory's index as a client uploads them. */
status_t PutTrajectory(AutomationTree& tree)
{
   const std::string traj = "default/traj/" + std::to_string(SHOW_TRAJECTORY_ID);
   status_t ret;
   if ((ret = Named(tree, traj, "Square walk")).IsError()) return ret;
   const float32 c = SHOW_WALK_CORNER;
   const Point corners[5] = {Point(-c, c), Point(c, c), Point(c, -c), Point(-c, -c), Point(-c, c)};
   for (const Point& corner : corners)
   {
      CoreTrajectoryNode node;
      node.SetPosition(corner);
      node.SetMoveDurationNanoseconds(SHOW_TRAJECTORY_PASS_NANOS / 4);
      MessageRef archive = GetMessageFromPool(), insert = GetMessageFromPool(SHOW_INSERT_INDEX_CODE);
      if ((archive() == nullptr) || (insert() == nullptr)) return B_OUT_OF_MEMORY;
      if ((ret = node.SaveToArchive(*archive())).IsError()) return ret;
      if ((ret = insert()->AddString("!SnKy", traj.c_str())).IsError()) return ret;
      if ((ret = insert()->AddMessage("append", archive)).IsError()) return ret; // no entry of that key: appended
      if ((ret = tree.HandleMessage(0, insert)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

/** Where each named channel stands and its crossfade and spread: channel 1 (row 0) on its trajectory, the others
 *  each held at a point of its own, none at the centre, which the plug-in shows for a position it has not been told. */
struct ShowChannel
{
   Point point;
   float32 crossfade;
   float32 spread;
};
const ShowChannel showChannels[SHOW_NAMED_CHANNELS] = {
    {Point(-SHOW_WALK_CORNER, SHOW_WALK_CORNER), -0.25f, 0.3f},
    {Point(-300.0f, 500.0f), -0.5f, 0.1f},
    {Point(-500.0f, -200.0f), 0.0f, 0.2f},
    {Point(-150.0f, -500.0f), 0.25f, 0.05f},
    {Point(200.0f, -450.0f), 0.5f, 0.4f},
    {Point(500.0f, -100.0f), 0.75f, 0.15f},
    {Point(400.0f, 350.0f), -0.75f, 0.25f},
    {Point(100.0f, 700.0f), 1.0f, 0.5f},
};

/** A channel placed on both maps, in the box of +-SHOW_BOX_EDGE, held at its point: on the show's trajectory (channel
 *  1), or on none. */
status_t PutChannel(ControlPointStore& store, int16 row)
{
   const ShowChannel& channel = showChannels[row];
   const bool onTrajectory = row == 0;
   TrajectoryPlaybackTimeBase held;
   if (onTrajectory) held.SetTrajectoryID(SHOW_TRAJECTORY_ID);
   held.SetExplicitPoint(channel.point);
   held.SetChangeTime(0);
   ControlPointValue timeBase;
   timeBase.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(held));
   const struct
   {
      ControlPointAddress address;
      ControlPointValue value;
   } values[] = {
       {ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, row), MakeInt32Value(1)},
       {ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::B, row), MakeInt32Value(2)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::ID, row),
        MakeInt32Value(onTrajectory ? SHOW_TRAJECTORY_ID : -1)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeBase, row), timeBase},
       {ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Crossfade, row),
        MakeFloatValue(channel.crossfade)},
       {ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Spread, row),
        MakeFloatValue(channel.spread)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Scale, tok::X, row), MakeFloatValue(1.0f)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Scale, tok::Y, row), MakeFloatValue(1.0f)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Minimum, tok::X, row),
        MakeFloatValue(-SHOW_BOX_EDGE)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Minimum, tok::Y, row),
        MakeFloatValue(-SHOW_BOX_EDGE)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Maximum, tok::X, row), MakeFloatValue(SHOW_BOX_EDGE)},
       {ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Maximum, tok::Y, row), MakeFloatValue(SHOW_BOX_EDGE)},
   };
   status_t ret;
   for (const auto& v : values)
      if ((ret = store.SetValue(v.address, v.value)).IsError()) return ret;
   return B_NO_ERROR;
}

} // namespace

status_t LoadSmallShow(ControlPointStore& store, AutomationTree& tree)
{
   static const char* const names[SHOW_NAMED_CHANNELS] = {"Lead vocal", "Choir", "Guitar",  "Bass",
                                                          "Drums",      "Keys",  "Strings", "Effects"};
   status_t ret;
   for (int16 ch = 0; ch < SHOW_NAMED_CHANNELS; ch++)
      if ((ret = store.SetValue(ControlPointAddress(tok::MatrixRow, tok::Name, ch), ControlPointValue(names[ch])))
              .IsError())
         return ret;

   if ((ret = PutMap(tree, 1, "Stage", SHOW_STAGE_HALF_SIDE, 0)).IsError()) return ret;
   if ((ret = PutMap(tree, 2, "Surround", SHOW_SURROUND_HALF_SIDE, 4)).IsError()) return ret;
   if ((ret = PutTrajectory(tree)).IsError()) return ret;

   // Every named channel stands between the two maps at a point of its own; channel 1 is held on its trajectory
   // until played.
   for (int16 row = 0; row < SHOW_NAMED_CHANNELS; row++)
      if ((ret = PutChannel(store, row)).IsError()) return ret;
   return store.SetValue(ControlPointAddress(tok::TimeBase, tok::System, tok::Level), MakeFloatValue(0.0f));
}

} // namespace simsystem
