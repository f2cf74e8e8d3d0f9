// Where the playback of a trajectory stands: moving or stopped, from which moment and at what rate, for how long,
// on which trajectory, and how the position blends in from an intro point. All times are nanoseconds of the
// processor system's clock. Flattens to 80 bytes with the type code 'TpTb'.
#ifndef QORVCOMMON_CONTROLPOINTS_TRAJECTORYPLAYBACKTIMEBASE_H
#define QORVCOMMON_CONTROLPOINTS_TRAJECTORYPLAYBACKTIMEBASE_H

#include "corvid/support/Point.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/Flattenable.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Type code of the flat form. */
inline constexpr corvid::uint32 TPTB_TYPE_CODE = 0x54705462; // 'TpTb'

/** Options of TrajectoryPlaybackTimeBase::Start(). */
enum
{
   TPTB_START_FLAG_RESET_DURATION = 0,             // recompute the duration even when resuming inside the playback
   TPTB_START_FLAG_REWIND_IF_FINISHED,             // a stopped playback that has run its duration starts from 0
   TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION, // repetitions count from the start of the current one
   NUM_TPTB_START_FLAGS
};

struct TPTBStartFlagsTag
{
};
using TPTBStartFlags = corvid::BitChord<NUM_TPTB_START_FLAGS, TPTBStartFlagsTag>;

class TrajectoryPlaybackTimeBase : public corvid::FlatCountable
{
public:
   static constexpr corvid::uint32 FLAT_SIZE = 80;

   // Bits of the flags word.
   static constexpr corvid::uint32 FLAG_MOVING = 1u << 0;
   static constexpr corvid::uint32 FLAG_HELD = 1u << 1;
   static constexpr corvid::uint32 FLAG_ON_TRAJECTORY = 1u << 2;
   static constexpr corvid::uint32 FLAG_EXPLICIT_POINT = 1u << 3;
   static constexpr corvid::uint32 ALL_FLAGS = 0x0F;

   /** The reset state: stopped at offset INT64_MAX, unbounded, rate 1, no trajectory, no intro. */
   TrajectoryPlaybackTimeBase() { Reset(); }

   /** Back to the reset state. */
   void Reset();

   // ---- playback ----

   /** Starts, restarts or stops the playback at now: a moving playback restarts from 0, a stopped one resumes
    *  from its offset; with rate 0 a moving playback stops where it stands. */
   void Start(corvid::int64 now, corvid::float32 repetitions, corvid::uint64 trajectoryLength,
              const TPTBStartFlags& startFlags);

   /** The raw playback offset at now: the held offset while stopped, else the time since the virtual start (at
    *  least the position-wait end) times the rate, kept within 0 and the duration minus one. */
   corvid::int64 GetNanosecondOffsetAtTimeAux(corvid::int64 now) const;

   /** The offset within a trajectory of that length, counted from its end for a negative rate; a negative result
    *  is wrapped into 1..length. */
   corvid::int64 GetNanosecondOffsetAtTime(corvid::int64 now, corvid::uint64 trajectoryLength) const;

   /** Duration of that many passes: unbounded for a negative or not-a-number count. */
   void SetDurationFromRepCount(corvid::float32 repetitions, corvid::int64 trajectoryLength);

   /** The largest whole number of trajectory lengths that fits into about 2.44 hours. */
   static corvid::uint64 GetInfiniteDurationForTrajectoryLength(corvid::uint64 trajectoryLength);

   // ---- explicit point and intro ----

   /** Holds the position at p (also as intro point), without intro times. */
   void SetExplicitPoint(const corvid::Point& p);
   /** B_DATA_NOT_FOUND, retPoint untouched, when no explicit point is set. */
   corvid::status_t GetExplicitPoint(corvid::Point& retPoint) const;

   void SetLinearIntroFadeParameters(const corvid::Point& introPoint, corvid::uint64 introStartTime,
                                     corvid::uint64 introEndTime, corvid::uint64 posWaitEndTime);

   /** Nanoseconds of linear intro fade still to run at now (0 when there is no fade). */
   corvid::uint64 GetIntroFadeNanosRemaining(corvid::uint64 now) const;
   /** Nanoseconds of intro wait still to run at now. */
   corvid::uint64 GetIntroWaitNanosRemaining(corvid::uint64 now) const;
   /** p blended in from the intro point during a linear intro fade; p itself otherwise. */
   corvid::Point ApplyLinearIntroFade(const corvid::Point& p, corvid::uint64 now) const;

   // ---- fields ----

   /** While moving: the moment of offset 0. While stopped: the held offset. */
   corvid::int64 GetIdx() const { return _idx; }
   void SetIdx(corvid::int64 idx) { _idx = idx; }
   corvid::int64 GetDuration() const { return _dur; }
   void SetDuration(corvid::int64 dur) { _dur = dur; }
   corvid::int64 GetChangeTime() const { return _cTime; }
   void SetChangeTime(corvid::int64 t) { _cTime = t; }
   corvid::float32 GetRate() const { return _rate; }
   /** Sets the rate and its magnitude. */
   void SetRate(corvid::float32 rate);
   corvid::float32 GetAbsRate() const { return _absRate; }
   /** The explicit point field, whether or not the explicit-point flag is set. */
   const corvid::Point& GetPoint() const { return _pt; }
   corvid::int32 GetTrajectoryID() const { return _tid; }
   void SetTrajectoryID(corvid::int32 tid) { _tid = tid; }
   corvid::uint32 GetFlags() const { return _flags; }
   bool IsMoving() const { return (_flags & FLAG_MOVING) != 0; }
   void SetMoving(bool b) { SetFlag(FLAG_MOVING, b); }
   bool IsHeld() const { return (_flags & FLAG_HELD) != 0; }
   void SetHeld(bool b) { SetFlag(FLAG_HELD, b); }
   bool IsOnTrajectory() const { return (_flags & FLAG_ON_TRAJECTORY) != 0; }
   void SetOnTrajectory(bool b) { SetFlag(FLAG_ON_TRAJECTORY, b); }
   bool HasExplicitPoint() const { return (_flags & FLAG_EXPLICIT_POINT) != 0; }
   /** Selects the intro: above -1000 none, above -1100 a linear fade, else a wait. */
   corvid::float32 GetOverrideDB() const { return _odB; }
   void SetOverrideDB(corvid::float32 odB) { _odB = odB; }
   corvid::int64 GetIntroStartTime() const { return _introStartTime; }
   corvid::int64 GetIntroEndTime() const { return _introEndTime; }
   const corvid::Point& GetIntroPoint() const { return _introPoint; }
   corvid::int64 GetPosWaitEndTime() const { return _posWaitEndTime; }
   void SetPosWaitEndTime(corvid::int64 t) { _posWaitEndTime = t; }

   // ---- identity and text ----

   /** Every flattened field equal (floats by value, so 0.0 equals -0.0 and a NaN field never matches). */
   bool operator==(const TrajectoryPlaybackTimeBase& rhs) const;
   bool operator!=(const TrajectoryPlaybackTimeBase& rhs) const { return !(*this == rhs); }

   /** The hashes of the fields' bytes (of y coordinates 3 times), the track id and the flags, summed. */
   corvid::uint32 CalculateChecksum() const { return corvid::HashParts::PlainHashOf(*this); }
   corvid::uint32 HashCode() const { return CalculateChecksum(); }
   void AddHashParts(corvid::HashParts& parts) const;

   corvid::String ToString() const;
   void PrintToStream() const;

   // ---- flat form ----

   bool IsFixedSize() const override { return true; }
   corvid::uint32 TypeCode() const override { return TPTB_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override { return FLAT_SIZE; }
   void Flatten(corvid::uint8* buffer) const override;
   /** B_BAD_DATA, with the object unchanged, for fewer than 80 bytes; bytes past 80 are ignored. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 size) override;
   corvid::status_t CopyFromImplementation(const corvid::Flattenable& source) override;

private:
   void SetFlag(corvid::uint32 bit, bool b) { _flags = b ? (_flags | bit) : (_flags & ~bit); }
   /** Whether the fields describe an intro at all (both intro texts and timings rely on this). */
   bool HasIntroInterval() const;

   corvid::int64 _idx;
   corvid::int64 _dur;
   corvid::int64 _cTime;
   corvid::float32 _rate;
   corvid::float32 _absRate; // |_rate|, kept beside it; not flattened, not compared
   corvid::Point _pt;
   corvid::int32 _tid;
   corvid::uint32 _flags;
   corvid::float32 _odB;
   corvid::int64 _introStartTime; // compared as unsigned
   corvid::int64 _introEndTime;   // compared as unsigned; INT64_MAX means no intro
   corvid::Point _introPoint;
   corvid::int64 _posWaitEndTime;
};

} // namespace qorvcommon

#endif
