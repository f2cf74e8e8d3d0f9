/*
 * Stores, restores, hashes, compares and prints a trajectory node, and rescales its two durations
 * to a new total. Position and the crossfade, spread and level triple are written every time; the
 * other members are written when they differ from their defaults, which loading puts back.
 * Durations are unsigned in the object but travel through signed archive fields, with a cast on
 * each side.
 */
#include "qorvcommon/db/CoreTrajectoryNode.h"

#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Saving and loading share these names; changing one makes archives already stored load that
// member as its default.
const char* const TRAJECTORY_NODE_FIELD_MOVE = "n";
const char* const TRAJECTORY_NODE_FIELD_WAIT = "w";
const char* const TRAJECTORY_NODE_FIELD_POSITION = "p";
const char* const TRAJECTORY_NODE_FIELD_COMMAND = "cmd";
const char* const TRAJECTORY_NODE_FIELD_SMPTE_POSITION = "sp";
const char* const TRAJECTORY_NODE_FIELD_DATA = "d"; // crossfade, spread, level
} // namespace

status_t CoreTrajectoryNode::SaveToArchive(Message& archive) const
{
   status_t ret = CoreDBObject::SaveToArchive(archive);
   // A duration above the signed maximum becomes negative in the archive, and the cast back in
   // SetFromArchive gives the same 64 bits again.
   if (_moveNanos != 0) ret |= archive.AddInt64(TRAJECTORY_NODE_FIELD_MOVE, static_cast<int64>(_moveNanos));
   if (_waitNanos != 0) ret |= archive.AddInt64(TRAJECTORY_NODE_FIELD_WAIT, static_cast<int64>(_waitNanos));
   ret |= archive.AddPoint(TRAJECTORY_NODE_FIELD_POSITION, _position);
   if (_command.HasChars()) ret |= archive.AddString(TRAJECTORY_NODE_FIELD_COMMAND, _command);
   if (_smptePosition != TRAJECTORY_NODE_NO_SMPTE_POSITION)
      ret |= archive.AddInt32(TRAJECTORY_NODE_FIELD_SMPTE_POSITION, static_cast<int32>(_smptePosition));
   // The order is part of the format: SetFromArchive reads crossfade, spread and level from
   // indices 0, 1 and 2.
   const float32 data[3] = {_crossfade, _spread, _level};
   ret |= archive.AddData(TRAJECTORY_NODE_FIELD_DATA, B_FLOAT_TYPE, data, sizeof(data));
   return ret;
}

status_t CoreTrajectoryNode::SetFromArchive(const Message& archive)
{
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   int64 i64 = 0;
   _waitNanos = archive.FindInt64(TRAJECTORY_NODE_FIELD_WAIT, i64).IsOK() ? static_cast<uint64>(i64) : 0;
   _moveNanos = archive.FindInt64(TRAJECTORY_NODE_FIELD_MOVE, i64).IsOK() ? static_cast<uint64>(i64) : 0;
   if (archive.FindPoint(TRAJECTORY_NODE_FIELD_POSITION, 0, _position).IsError()) _position = Point();
   // The three values are looked up one by one, so with just one value stored, crossfade is loaded
   // and spread and level become 0.
   if (archive.FindFloat(TRAJECTORY_NODE_FIELD_DATA, 0, _crossfade).IsError()) _crossfade = 0.0f;
   if (archive.FindFloat(TRAJECTORY_NODE_FIELD_DATA, 1, _spread).IsError()) _spread = 0.0f;
   if (archive.FindFloat(TRAJECTORY_NODE_FIELD_DATA, 2, _level).IsError()) _level = 0.0f;
   if (archive.FindString(TRAJECTORY_NODE_FIELD_COMMAND, 0, _command).IsError()) _command.Clear();
   int32 i32 = 0;
   _smptePosition = archive.FindInt32(TRAJECTORY_NODE_FIELD_SMPTE_POSITION, i32).IsOK()
                        ? static_cast<uint32>(i32)
                        : TRAJECTORY_NODE_NO_SMPTE_POSITION;
   return B_NO_ERROR;
}

// The terms are added with 32-bit wrap-around. The SMPTE position goes in unhashed, so a node
// without one adds 0xFFFFFFFF, the same as subtracting 1.
uint32 CoreTrajectoryNode::CalculateChecksum() const
{
   return CoreDBObject::CalculateChecksum() + HashDBFloat(_position.x()) + (3 * HashDBFloat(_position.y())) +
          HashDBUint64(_waitNanos) + HashDBUint64(_moveNanos) + HashDBFloat(_crossfade) + HashDBFloat(_spread) +
          HashDBFloat(_level) + HashDBText(_command) + _smptePosition;
}

bool CoreTrajectoryNode::IsEqualTo(const CoreDBObject& other) const
{
   if (&other == this) return true; // also with a NaN member
   const CoreTrajectoryNode* n = dynamic_cast<const CoreTrajectoryNode*>(&other);
   return (n != nullptr) && CoreDBObject::IsEqualTo(other) && (_position.x() == n->_position.x()) &&
          (_position.y() == n->_position.y()) && (_crossfade == n->_crossfade) && (_spread == n->_spread) &&
          (_level == n->_level) && (_waitNanos == n->_waitNanos) && (_moveNanos == n->_moveNanos) &&
          (_command == n->_command) && (_smptePosition == n->_smptePosition);
}

String CoreTrajectoryNode::ToString() const
{
   // The command goes in last and on its own, so that a "%N" inside it is shown as it stands.
   String ret = CoreDBObject::ToString();
   ret += String(" pos=[%1,%2] waitDur=[%3] moveDur=[%4] crossfade=[%5] spread=[%6] level=[%7dB] cmd=[")
              .Arg(DBFloatText(_position.x()))
              .Arg(DBFloatText(_position.y()))
              .Arg(static_cast<unsigned long long>(_waitNanos), "%llu")
              .Arg(static_cast<unsigned long long>(_moveNanos), "%llu")
              .Arg(DBFloatText(_crossfade))
              .Arg(DBFloatText(_spread))
              .Arg(DBFloatText(_level));
   ret += SanitizeBrackets(_command);
   ret += String("] smptePos=[%1]").Arg(_smptePosition, "%u");
   return ret;
}

// A total of 0 clears both parts and with them their proportion, so a later call gives its whole
// total to the move.
void CoreTrajectoryNode::SetCombinedDurationNanoseconds(uint64 totalNanoseconds)
{
   if (_waitNanos == 0)
      _moveNanos = totalNanoseconds;
   else if (_moveNanos == 0)
      _waitNanos = totalNanoseconds;
   else
   {
      // Both parts are non-zero here, so the divisor is too; adding them as doubles avoids a
      // 64-bit overflow. Wait 1000 and move 3000 with a total of 2000 give the ratio 0.5, hence
      // wait 500 and move 1500.
      const double ratio =
          static_cast<double>(totalNanoseconds) / (static_cast<double>(_waitNanos) + static_cast<double>(_moveNanos));
      const double newWait = static_cast<double>(_waitNanos) * ratio;
      // Rounding can carry the product a hair past the total; the two parts must still add up to it.
      _waitNanos = (newWait >= static_cast<double>(totalNanoseconds)) ? totalNanoseconds : static_cast<uint64>(newWait);
      // The move takes the remainder, including the fraction cut from the wait: wait 1 and move 2
      // with a total of 10 become 3 and 7. As the wait never exceeds the total, the subtraction
      // cannot wrap.
      _moveNanos = totalNanoseconds - _waitNanos;
   }
}

} // namespace qorvcommon
