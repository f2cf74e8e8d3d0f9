/*
 * Computes where a row's trajectory playback stands and the parameter value that results there.
 * The position record combines the time base, the trajectory length and either the clock or the
 * time-code frame count; a set on it becomes a new time base for the row, sent through the
 * gateway. The parameter record subscribes the row's position, looks up the trajectory at that
 * offset and adds the row's own setting. Both get lengths or values from a trajectory watcher
 * chosen by the row's trajectory id.
 */
#include "qorvcommon/derived/TrajectoryPlaybackCallbackRecords.h"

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

static const ControlPointAddress TIME_CODE_COUNT_ADDRESS(tok::System, tok::TimeCode, tok::Count);

static bool AddressContains(const ControlPointAddress& a, int16 token)
{
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if (a.GetToken(i) == token) return true;
   return false;
}

// A missing watcher reads as length 0, so callers must check for 0 before dividing.
uint64 GetHeldTrajectoryLength(const TrajectoryWatcherHolder& holder, uint32 table)
{
   const RefCountableTrajectoryWatcher* w = holder.GetTrajectoryWatcher();
   return w ? w->GetTrajectoryLength(table) : 0;
}

MatrixRowTrajectoryPositionCallbackRecord::MatrixRowTrajectoryPositionCallbackRecord(
    IAutomationUpdateGateway* automationGateway, SharedWatcherTable* trajectoryWatchers)
    : TrajectoryWatcherHolder(automationGateway, trajectoryWatchers)
{
}

void MatrixRowTrajectoryPositionCallbackRecord::ResetCallback()
{
   SetTrajectoryID(-1);
   _timeBase.Reset();
   _row = -1;
   _timeCode = false;
   _timeCodeCount = ControlPointValue();
   TimeBasedSyntheticCallbackRecord::ResetCallback();
}

void MatrixRowTrajectoryPositionCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                              const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   // An Active token asks for the offset over the whole playback instead of within one pass of the
   // trajectory; a PositionPercent token asks for a fraction, with 1.0 as the full length, instead
   // of nanoseconds.
   _wholePlayback = AddressContains(address, tok::Active);
   _percent = AddressContains(address, tok::PositionPercent);
   _row = address.GetNthIndexValue(0, 0);
   const ListAddressSet inputs(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, _row),
                               RowTrajectoryAddress(tok::ID, _row), RowTrajectoryAddress(tok::TimeBase, _row));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void MatrixRowTrajectoryPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                         const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value)) return;
   const int16 kind = address.GetToken(2);
   if (kind == tok::TimeBase)
      TakeTimeBase(value, _timeBase);
   else if (kind == tok::ID)
      SetTrajectoryID(value.GetValueInt32(0));
   else if ((kind == tok::TimeCode) && (address.GetToken(3) == tok::Enable))
   {
      const bool tc = value.GetValueBool(false);
      // Leaving early on an unchanged mode keeps the count subscription from being added or
      // removed twice.
      if (tc == _timeCode) return;
      _timeCode = tc;
      // The old count is dropped, so time-code mode starts from frame 0 until a new count arrives.
      _timeCodeCount = ControlPointValue();
      const SingleAddressSet count(TIME_CODE_COUNT_ADDRESS);
      if (tc)
         (void)GetGateway()->AddMixerSubscription(count, this);
      else
         (void)GetGateway()->RemoveMixerSubscription(count, this);
   }
   else if (kind == tok::Count)
      _timeCodeCount = value;
   else
      return;
   ScheduleUpdateSyntheticValue();
}

ControlPointValue MatrixRowTrajectoryPositionCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   if (!IsTrajectoryModeWithStart(_timeBase)) return ret;
   const uint64 length = GetHeldTrajectoryLength(*this, _timeCode ? 1 : 0);
   // Frames count at 30 per second: 45 frames give 1500000000 ns. Multiplying before dividing
   // keeps the part of a second, and the largest 32-bit count times 1000000000 still fits in 64
   // unsigned bits.
   const uint64 offset =
       _timeCode ? static_cast<uint64>(static_cast<uint32>(_timeCodeCount.GetValueInt32(0))) * 1000000000ull / 30
                 : static_cast<uint64>(_timeBase.GetNanosecondOffsetAtTime(GetNow(), length));
   if (_wholePlayback)
   {
      // An offset of 10 s in a playback of 40 s reads 10000000000 or 0.25. A duration of 0 or
      // INT64_MAX gives the fraction 0.
      const int64 d = _timeBase.GetDuration();
      if (_percent)
         ret.SetValueFloat(((d == 0) || (d == INT64_MAX))
                               ? 0.0f
                               : static_cast<float32>(offset) / static_cast<float32>(static_cast<uint64>(d)));
      else
         ret.SetValueInt64(static_cast<int64>(offset));
      return ret;
   }
   // Time code past the end holds at the end instead of wrapping round.
   if ((_timeCode) && (offset >= length))
   {
      if (_percent)
         ret.SetValueFloat(1.0f);
      else
         ret.SetValueInt64(static_cast<int64>(length));
      return ret;
   }
   // An offset of 10 s in a trajectory of 4 s reads 2 s, or 0.5 as a fraction. Length 0 is kept
   // away from the division.
   const uint64 o = (length == 0) ? 0 : (offset % length);
   if (_percent)
      ret.SetValueFloat((length == 0) ? 0.0f : static_cast<float32>(o) / static_cast<float32>(length));
   else
      ret.SetValueInt64(static_cast<int64>(o));
   return ret;
}

bool MatrixRowTrajectoryPositionCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   return (!_timeCode) && (IsTrajectoryPlayingAt(_timeBase, now));
}

// Returns false on every path: a set is turned into a new time base instead of being accepted as
// the record's own value. In time-code mode and for whole-playback addresses it has no effect.
bool MatrixRowTrajectoryPositionCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   if ((_timeCode) || (_wholePlayback)) return false;
   const uint64 length = GetHeldTrajectoryLength(*this, 0);
   int64 target = 0;
   if (length > 0)
   {
      if (_percent)
      {
         const float32 t = static_cast<float32>(length) * value.GetValueFloat(0.0f);
         // Not-a-number and anything beyond the int64 range fall to the ends below.
         target = (t >= 9.2e18f) ? INT64_MAX : ((t > 0.0f) ? static_cast<int64>(t) : 0);
      }
      else
         target = value.GetValueInt64(0);
      if (target < 0) target = 0;
      // The last position is length - 1, since length itself would wrap to 0 when read back. A
      // fraction of 1.0 on 4000000000 ns therefore gives 3999999999.
      if (static_cast<uint64>(target) >= length) target = static_cast<int64>(length - 1);
   }
   const int64 now = GetGateway()->GetSystemTime();
   if (!_timeBase.IsMoving())
      _timeBase.SetIdx(target);
   else
   {
      // Whether it still runs must be asked before the moving flag is cleared. A running playback
      // is stopped, moved and started again at now; one marked as moving but already over stays
      // stopped at the target.
      const bool running = IsTrajectoryPlayingAt(_timeBase, now);
      _timeBase.SetMoving(false);
      _timeBase.SetIdx(target);
      if (running)
      {
         TPTBStartFlags flags;
         flags.SetBit(TPTB_START_FLAG_REWIND_IF_FINISHED);
         _timeBase.Start(now, 1.0f, static_cast<uint64>(_timeBase.GetDuration()), flags);
      }
   }
   const ConstRef<TrajectoryPlaybackTimeBase> tb = GetTrajectoryPlaybackTimeBaseFromPool(_timeBase);
   if (tb())
   {
      ControlPointValue v;
      v.SetValueTPTB(tb);
      (void)GetGateway()->SetControlPointValues(SingleAddressSet(RowTrajectoryAddress(tok::TimeBase, _row)),
                                                SingleValueSet(v), this, MixerFlags());
   }
   return false;
}

EffectiveTrajectoryParameterCallbackRecord::EffectiveTrajectoryParameterCallbackRecord(
    IAutomationUpdateGateway* automationGateway, SharedWatcherTable* trajectoryWatchers)
    : TrajectoryWatcherHolder(automationGateway, trajectoryWatchers)
{
}

void EffectiveTrajectoryParameterCallbackRecord::ResetCallback()
{
   SetTrajectoryID(-1);
   _timeCode = false;
   SyntheticCallbackRecord::ResetCallback();
}

void EffectiveTrajectoryParameterCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                               const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   // The same token selects the trajectory parameter to look up and the row setting subscribed
   // below.
   _parameter = address.GetToken(3);
   const int16 r = address.GetToken(4);
   ListAddressSet inputs;
   Queue<ControlPointAddress>& q = inputs.GetAddresses();
   (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::ID, r));
   (void)q.AddTail(RowTrajectoryAddress(tok::Position, r));
   (void)q.AddTail(RowTrajectoryAddress(_parameter, r));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void EffectiveTrajectoryParameterCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                          const ControlPointValue& value)
{
   const int16 kind = address.GetToken(2);
   if (kind == _parameter)
      _setting = value;
   else if (kind == tok::TimeCode)
      _timeCode = value.GetValueBool(false);
   else if (kind == tok::Position)
      _offset = value;
   else if (kind == tok::ID)
      SetTrajectoryID(value.GetValueInt32(0));
   ScheduleUpdateSyntheticValue();
}

ControlPointValue EffectiveTrajectoryParameterCallbackRecord::CalculateSyntheticValue() const
{
   // Without an int64 position the row's plain setting is the effective value, as it is below when
   // there is no watcher or the lookup fails.
   if (_offset.GetValueType() != VALUE_TYPE_INT64) return _setting;
   const uint32 table = _timeCode ? 1 : 0;
   const RefCountableTrajectoryWatcher* w = GetTrajectoryWatcher();
   float32 out = 0.0f;
   // The hint is kept in the record between calls, so this const method does change state.
   int32& hint = const_cast<EffectiveTrajectoryParameterCallbackRecord*>(this)->lookupHint; // the search state
   if ((w == nullptr) ||
       (w->GetParameterAtNanosecondOffset(table, _parameter, static_cast<uint64>(_offset.GetValueInt64()),
                                          w->GetTrajectoryLength(table), out, hint)
            .IsError()))
      return _setting;
   // The setting is added to the trajectory's value and the sum limited to the parameter's range:
   // a level of -6 with a setting of 30 makes 24 and ends at 20, a spread of 0.8 with 0.5 ends at
   // 1. Without a float setting the looked-up value passes through unlimited.
   if (_setting.GetValueType() == VALUE_TYPE_FLOAT)
   {
      out += _setting.GetValueFloat(-1.0f);
      float32 lo = -90.0f, hi = 20.0f; // the level, in dB
      if (_parameter == tok::Spread)
         lo = 0.0f, hi = 1.0f;
      else if (_parameter == tok::Crossfade)
         lo = -1.0f, hi = 1.0f;
      out = std::min(std::max(out, lo), hi);
   }
   ControlPointValue ret;
   ret.SetValueFloat(out);
   return ret;
}

} // namespace qorvcommon
