// CoreTrajectoryNode: one node of a trajectory: a position held for a wait, then a move to the next node, with
// crossfade, spread and level, a command text and an optional time-code position.
#ifndef QORVCOMMON_DB_CORETRAJECTORYNODE_H
#define QORVCOMMON_DB_CORETRAJECTORYNODE_H

#include "corvid/support/Point.h"
#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

/** The SMPTE position that stands for none. */
inline constexpr corvid::uint32 TRAJECTORY_NODE_NO_SMPTE_POSITION = 0xFFFFFFFF;

class CoreTrajectoryNode : public CoreDBObject
{
public:
   CoreTrajectoryNode() = default;
   CoreTrajectoryNode(const CoreTrajectoryNode& rhs) = default;
   CoreTrajectoryNode& operator=(const CoreTrajectoryNode& rhs) = default;
   ~CoreTrajectoryNode() override = default;

   /** The base fields, then "n", "w", "p", "cmd", "sp", "d" ("p" and "d" always, the others when not at their
    *  defaults); every field is attempted and the first failure returned. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_TRAJECTORY_NODE; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return false; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   corvid::String ToString() const override;
   const char* GetClassName() const override { return "CoreTrajectoryNode"; }

   /** Sets wait plus move to the total, keeping their proportion (all of it to the one that is set when the
    *  other is 0, to the move when both are). */
   void SetCombinedDurationNanoseconds(corvid::uint64 totalNanoseconds);

   const corvid::Point& GetPosition() const { return _position; }
   void SetPosition(const corvid::Point& p) { _position = p; }
   /** Nanoseconds the position holds at this node. */
   corvid::uint64 GetWaitDurationNanoseconds() const { return _waitNanos; }
   void SetWaitDurationNanoseconds(corvid::uint64 ns) { _waitNanos = ns; }
   /** Nanoseconds of the move from this node to the next. */
   corvid::uint64 GetMoveDurationNanoseconds() const { return _moveNanos; }
   void SetMoveDurationNanoseconds(corvid::uint64 ns) { _moveNanos = ns; }
   corvid::float32 GetCrossfade() const { return _crossfade; }
   void SetCrossfade(corvid::float32 v) { _crossfade = v; }
   corvid::float32 GetSpread() const { return _spread; }
   void SetSpread(corvid::float32 v) { _spread = v; }
   /** Decibels. */
   corvid::float32 GetLevel() const { return _level; }
   void SetLevel(corvid::float32 db) { _level = db; }
   const corvid::String& GetCommand() const { return _command; }
   void SetCommand(const corvid::String& cmd) { _command = cmd; }
   /** A count of frames at 30 frames per second; TRAJECTORY_NODE_NO_SMPTE_POSITION for none. */
   corvid::uint32 GetSMPTEPosition() const { return _smptePosition; }
   void SetSMPTEPosition(corvid::uint32 pos) { _smptePosition = pos; }

private:
   corvid::Point _position;
   corvid::uint64 _waitNanos = 0;
   corvid::uint64 _moveNanos = 0;
   corvid::float32 _crossfade = 0.0f;
   corvid::float32 _spread = 0.0f;
   corvid::float32 _level = 0.0f;
   corvid::String _command;
   corvid::uint32 _smptePosition = TRAJECTORY_NODE_NO_SMPTE_POSITION;
};

} // namespace qorvcommon

#endif
