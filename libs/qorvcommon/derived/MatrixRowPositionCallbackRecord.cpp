/*
 * Keeps a matrix row's position up to date from a set of subscribed inputs. SetupCallback
 * subscribes them, ControlPointValueUpdated stores each arriving input in a field and schedules a
 * recalculation, and CalculateSyntheticValue then picks between the row's own playback state and
 * the point of the row it maps from, by which changed last. Rotation and scale are cached as
 * matrices that the const calculation rebuilds on demand when a dirty flag is set. A set of the
 * position does not store a point directly: FilterSetValue turns it into a new time base, which
 * feeds the same calculation.
 */
#include "qorvcommon/derived/MatrixRowPositionCallbackRecord.h"

#include <cmath>

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/derived/TrajectoryPlaybackState.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

static constexpr float32 DEGREES_TO_RADIANS = static_cast<float32>(0.017453292519943295);

// Scales after rotating, so each scale acts on an output axis, and a positive angle turns
// clockwise when y points up. With a quarter turn and scales 2 and 3 the matrix is about {0, 2,
// -3, 0}, which takes (1, 0) to (0, -3).
void PointTransform::Set(float32 radians, float32 scaleX, float32 scaleY)
{
   const float32 s = std::sin(radians), c = std::cos(radians);
   m[0] = scaleX * c;
   m[1] = scaleX * s;
   m[2] = -scaleY * s;
   m[3] = scaleY * c;
}

// The offset is added last, so neither rotation nor scale affects it; that is why a changed offset
// does not need a new matrix.
Point PointTransform::Apply(const Point& p, float32 offsetX, float32 offsetY) const
{
   return Point(m[0] * p.x() + m[1] * p.y() + offsetX, m[2] * p.x() + m[3] * p.y() + offsetY);
}

MatrixRowPositionCallbackRecord::MatrixRowPositionCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                                 SharedWatcherTable* trajectoryWatchers)
    : TrajectoryWatcherHolder(automationGateway, trajectoryWatchers)
{
}

// Both dirty flags must go up here, because the cached matrices still belong to the old rotation
// and scale. With the own scale at 0 a trajectory point collapses onto the offset until real
// scales arrive, and the wide open box lets finite points through unclamped.
void MatrixRowPositionCallbackRecord::ResetFields()
{
   _row = -1;
   _offset[0] = _offset[1] = 0.0f;
   _scale[0] = _scale[1] = 0.0f;
   _minimum[0] = _minimum[1] = -FLT_MAX;
   _maximum[0] = _maximum[1] = FLT_MAX;
   _rotation = 0.0f;
   _timeCode = false;
   _trajectoryOffset = ControlPointValue();
   _transformDirty = true;
   _mapFromRow = -1;
   _mapFromSource = ControlPointValue();
   _mapFromScale[0] = _mapFromScale[1] = 1.0f;
   _mapFromOffset[0] = _mapFromOffset[1] = 0.0f;
   _mapFromRotation = 0.0f;
   _mapFromDirty = true;
}

void MatrixRowPositionCallbackRecord::ResetCallback()
{
   SetTrajectoryID(-1);
   _ownTimeBase.Reset();
   ResetFields(); // the map-from time base keeps its state
   TimeBasedSyntheticCallbackRecord::ResetCallback();
}

void MatrixRowPositionCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                    const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   // One class serves two addresses, told apart by token 1: it is Position for the row's position
   // and MapFrom for the map-from source.
   _isPosition = (address.GetToken(1) == tok::Position);
   _row = address.GetNthIndexValue(0, 0);
   const int16 r = _row;
   ListAddressSet inputs;
   Queue<ControlPointAddress>& q = inputs.GetAddresses();
   (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::ID, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::TimeBase, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::Rotation, r));
   // Four kinds times two axes add eight addresses.
   for (int16 kind : {tok::Offset, tok::Scale, tok::Minimum, tok::Maximum})
      for (int16 axis : {tok::X, tok::Y})
         (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::Trajectory, kind, axis, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::Position, r));
   // The source record leaves these out, so its own map-from row stays -1 and its value comes from
   // its own playback alone. Two rows that map from each other therefore cannot feed back into one
   // another.
   if (_isPosition)
   {
      (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::MatrixRow, r));
      (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Rotation, r));
      for (int16 kind : {tok::Offset, tok::Scale})
         for (int16 axis : {tok::X, tok::Y})
            (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::MapFrom, kind, axis, r));
   }
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

// Adds or removes the two inputs needed from the other row: its source position and its time base.
// A negative row does nothing, so the caller can pass the old and new row without testing for "no
// mapping". The caller keeps rows at or below 32767, so narrowing to int16 keeps the value.
void MatrixRowPositionCallbackRecord::SubscribeMapFrom(int32 mapFromRow, bool subscribe)
{
   if (mapFromRow < 0) return;
   const int16 m = static_cast<int16>(mapFromRow);
   const ListAddressSet pair(ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Source, tok::Position, m),
                             RowTrajectoryAddress(tok::TimeBase, m));
   if (subscribe)
      (void)GetGateway()->AddMixerSubscription(pair, this);
   else
      (void)GetGateway()->RemoveMixerSubscription(pair, this);
}

void MatrixRowPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                               const ControlPointValue& value)
{
   // Clock updates are taken here first, so they never reach the token tests below.
   if (TakeClockUpdate(address, value)) return;
   const int16 kind = address.GetToken(2);
   // Anything but Y counts as axis 0; the kinds without an axis ignore this index.
   const int axis = (address.GetToken(3) == tok::Y) ? 1 : 0;
   if (address.GetToken(1) == tok::Trajectory)
   {
      // Limits and offsets are read afresh in each calculation, outside the cached matrix, so they
      // leave the dirty flag alone, unlike scale and rotation.
      if ((kind == tok::Minimum) || (kind == tok::Maximum) || (kind == tok::Offset))
         ((kind == tok::Minimum) ? _minimum : ((kind == tok::Maximum) ? _maximum : _offset))[axis] =
             value.GetValueFloat(-1.0f);
      else if (kind == tok::Scale)
      {
         _scale[axis] = value.GetValueFloat(-1.0f);
         _transformDirty = true;
      }
      else if (kind == tok::Rotation)
      {
         // Stored in radians, as the matrix needs them: 90 degrees become about 1.5708.
         _rotation = value.GetValueFloat(0.0f) * DEGREES_TO_RADIANS;
         _transformDirty = true;
      }
      else if (kind == tok::TimeCode)
         _timeCode = value.GetValueBool(false);
      else if (kind == tok::TimeBase)
      {
         // Two rows' time bases can arrive under this kind, and the row in token 3 tells them
         // apart. One from a row that is no longer mapped matches neither and causes no
         // recalculation.
         if (address.GetToken(3) == _row)
            TakeTimeBase(value, _ownTimeBase);
         else if ((_mapFromRow >= 0) && (address.GetToken(3) == _mapFromRow))
            TakeTimeBase(value, _mapFromTimeBase);
         else
            return;
      }
      else if (kind == tok::Position)
         _trajectoryOffset = value;
      else if (kind == tok::ID)
         SetTrajectoryID(value.GetValueInt32(0));
      else
         return;
   }
   else if (address.GetToken(1) == tok::MapFrom)
   {
      if (kind == tok::Rotation)
      {
         _mapFromRotation = value.GetValueFloat(0.0f) * DEGREES_TO_RADIANS;
         _mapFromDirty = true;
      }
      else if (kind == tok::MatrixRow)
      {
         int32 m = value.GetValueInt32(-1);
         // Rows must fit an address token, so 40000, like any negative number, ends up as -1,
         // meaning no mapping.
         if ((m == _row) || (m < 0) || (m > 32767)) m = -1; // a row cannot map from itself
         if (m != _mapFromRow)
         {
            // The old pair has to be dropped while _mapFromRow still names the old row, since the
            // addresses to remove are built from it.
            SubscribeMapFrom(_mapFromRow, false);
            _mapFromRow = m;
            SubscribeMapFrom(_mapFromRow, true);
         }
      }
      else if (kind == tok::Source)
      {
         // This address is one token longer, so the row sits in token 4. Comparing it keeps a late
         // update of a previously mapped row from replacing the current source point.
         if ((address.GetToken(3) == tok::Position) && (_mapFromRow >= 0) && (address.GetToken(4) == _mapFromRow))
            _mapFromSource = value;
      }
      else if (kind == tok::Offset)
         _mapFromOffset[axis] = value.GetValueFloat(-1.0f);
      else if (kind == tok::Scale)
      {
         _mapFromScale[axis] = value.GetValueFloat(-1.0f);
         _mapFromDirty = true;
      }
      else
         return;
   }
   else
      return;
   // Only addresses that were recognised above get this far.
   ScheduleUpdateSyntheticValue();
}

// The lower limit is applied first, so the upper one wins if they cross: 5 with limits 10 and 3
// becomes 10, then 3. A NaN fails both comparisons and comes out unchanged, which is why
// CheckSetValue has to stop it earlier.
Point MatrixRowPositionCallbackRecord::Clamp(const Point& p) const
{
   const auto c = [](float32 v, float32 lo, float32 hi) { return std::min(std::max(v, lo), hi); };
   return Point(c(p.x(), _minimum[0], _maximum[0]), c(p.y(), _minimum[1], _maximum[1]));
}

// Applies this row's map-from transform and then this row's own box to the other row's point. On
// false, ret is left untouched.
bool MatrixRowPositionCallbackRecord::GetMapFromPoint(Point& ret) const
{
   if ((_mapFromRow < 0) || (_mapFromRow == _row) || (_mapFromSource.GetValueType() != VALUE_TYPE_POINT)) return false;
   if (_mapFromDirty)
   {
      _mapFromTransform.Set(_mapFromRotation, _mapFromScale[0], _mapFromScale[1]);
      _mapFromDirty = false;
   }
   ret = Clamp(_mapFromTransform.Apply(_mapFromSource.GetValuePoint(), _mapFromOffset[0], _mapFromOffset[1]));
   return true;
}

// A started trajectory with a known int64 playback offset is looked up and transformed; otherwise
// the explicit point is used as it stands, without rotation, scale or offset. If neither yields a
// point, the result is the bool false.
ControlPointValue MatrixRowPositionCallbackRecord::CalculateOwnValue() const
{
   ControlPointValue ret;
   const uint64 now = static_cast<uint64>(GetNow());
   Point p;
   if ((IsTrajectoryModeWithStart(_ownTimeBase)) && (_trajectoryOffset.GetValueType() == VALUE_TYPE_INT64))
   {
      const RefCountableTrajectoryWatcher* w = GetTrajectoryWatcher();
      int32& hint = const_cast<MatrixRowPositionCallbackRecord*>(this)->lookupHint; // the lookup's search state
      if ((w == nullptr) ||
          (w->GetPositionAtNanosecondOffset(_timeCode ? 1 : 0, static_cast<uint64>(_trajectoryOffset.GetValueInt64()),
                                            static_cast<uint64>(_ownTimeBase.GetDuration()), p, hint)
               .IsError()))
      {
         ret.SetValueBool(false);
         return ret;
      }
      if (_transformDirty)
      {
         _transform.Set(_rotation, _scale[0], _scale[1]);
         _transformDirty = false;
      }
      p = _transform.Apply(p, _offset[0], _offset[1]);
   }
   else if (_ownTimeBase.GetExplicitPoint(p).IsError())
   {
      ret.SetValueBool(false);
      return ret;
   }
   // Fading comes before clamping, so points on the way from the intro point also stay inside the
   // box.
   ret.SetValuePoint(Clamp(_ownTimeBase.ApplyLinearIntroFade(p, now)));
   return ret;
}

// The later change wins, and a tie goes to the mapped row: own 100 and other 100 give the mapped
// point, own 200 and other 100 the own value. INT64_MAX never counts as the later change on either
// side. If the mapped row wins but has no point, the own value is used after all.
ControlPointValue MatrixRowPositionCallbackRecord::CalculateSyntheticValue() const
{
   const int64 own = _ownTimeBase.GetChangeTime(), other = _mapFromTimeBase.GetChangeTime();
   if ((other != INT64_MAX) && ((own == INT64_MAX) || (other >= own)))
   {
      Point p;
      if (GetMapFromPoint(p))
      {
         ControlPointValue ret;
         ret.SetValuePoint(p);
         return ret;
      }
   }
   return CalculateOwnValue();
}

// The own playback is enough by itself; the mapped row needs both a usable time base and a point
// that can be mapped.
bool MatrixRowPositionCallbackRecord::HasPositionSource() const
{
   const auto usable = [](const TrajectoryPlaybackTimeBase& tb)
   { return IsTrajectoryModeWithStart(tb) || tb.HasExplicitPoint(); };
   if (usable(_ownTimeBase)) return true;
   Point unused;
   return usable(_mapFromTimeBase) && GetMapFromPoint(unused);
}

bool MatrixRowPositionCallbackRecord::IsSynthesisEnabled() const
{
   return HasPositionSource() && TimeBasedSyntheticCallbackRecord::IsSynthesisEnabled();
}

void MatrixRowPositionCallbackRecord::UpdateSyntheticValue()
{
   if (HasPositionSource())
      TimeBasedSyntheticCallbackRecord::UpdateSyntheticValue();
   else
      SetSyntheticValue(ControlPointValue());
}

// Clock updates stop being needed once now reaches the intro's end. A mapped position needs none,
// because each new source point schedules its own recalculation.
bool MatrixRowPositionCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   return HasPendingIntroInterval(_ownTimeBase) && (_ownTimeBase.GetIntroEndTime() > now);
}

// Other value types pass because FilterSetValue turns them into a time base without an explicit
// point, and values for the source record pass because FilterSetValue ignores them.
status_t MatrixRowPositionCallbackRecord::CheckSetValue(const ControlPointValue& value) const
{
   // A held point that is no number would reach the system and every row that maps from this one.
   if ((!_isPosition) || (value.GetValueType() != VALUE_TYPE_POINT)) return B_NO_ERROR;
   const Point& p = value.GetValuePoint();
   return (std::isfinite(p.x()) && std::isfinite(p.y())) ? B_NO_ERROR : B_BAD_ARGUMENT;
}

// The new time base is stamped with the current system time, so the set point beats a map-from
// time base that changed earlier. It carries over the trajectory ID, so the row keeps its
// assignment.
bool MatrixRowPositionCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   if (!_isPosition) return false;
   TrajectoryPlaybackTimeBase t;
   t.SetChangeTime(GetGateway()->GetSystemTime());
   t.SetTrajectoryID(GetTrajectoryID());
   if (value.GetValueType() == VALUE_TYPE_POINT) t.SetExplicitPoint(value.GetValuePoint());
   ControlPointValue tb;
   tb.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(t));
   if (GetGateway()
           ->SetControlPointValues(SingleAddressSet(RowTrajectoryAddress(tok::TimeBase, _row)), SingleValueSet(tb),
                                   this, MixerFlags())
           .IsOK())
   {
      // Taken over only when the gateway accepted the write, so a refused set leaves the old
      // playback state in force.
      _ownTimeBase = t;
      ScheduleUpdateSyntheticValue();
      // The system sends a write to its other clients only, so no echo of the time base ever reaches the writer:
      // recalculate at the end of this set, so that the writer shows the point as every other client does (clamped
      // to the row's box) rather than the point it asked for.
      if (BasicControlPointValueUpdateGateway* hub = GetHub()) hub->AddToBatchSubscribersToNotify(this);
   }
   return false;
}

} // namespace qorvcommon
