/*
 * Decides between three sources for a crosspoint level: an ordinary fade, a fixed override, or a
 * lookup of the row's position on its maps. ControlPointValueUpdated stores the arriving inputs
 * and, going by the playback time base on the companion address, lets FollowRow subscribe or drop
 * the row's position and trajectory values. CalculateSyntheticValue then picks the source, with
 * CalculateMapLevel mixing the linear gains of the maps and turning them into dB. The override
 * value does double duty: above -1000 it is a level, otherwise a selector that may also carry the
 * start level of an intro.
 */
#include "qorvcommon/derived/MatrixLevelCallbackRecord.h"

#include <cmath>

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

static constexpr float32 MIN_LEVEL = -90.0f, MAX_LEVEL = 20.0f;

MatrixLevelCallbackRecord::MatrixLevelCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                     SharedWatcherTable* tesseraWatchers)
    : _mapA(automationGateway, tesseraWatchers), _mapB(automationGateway, tesseraWatchers)
{
   _mapA.SetTarget(this);
   _mapB.SetTarget(this);
}

void MatrixLevelCallbackRecord::ResetCallback()
{
   FadingDecibelValueCallbackRecord::ResetCallback();
   _mapA.SetTesseraID(-1);
   _mapB.SetTesseraID(-1);
   _followingRow = false;
   _position = INVALID_TESSERA_POSITION;
   _spread = 0.0f;
   _levelGain = 1.0f;
   _crossfade = 0.0f;
}

const IControlPointValueNormalizer* MatrixLevelCallbackRecord::GetFadeNormalizer() const
{
   return ((GetAddress().GetToken(0) == tok::MatrixRow) ? GetMatrixDecibelsNormalizer(false)
                                                        : GetDecibelsNormalizer(false))();
}

void MatrixLevelCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                              const ControlPointAddress& address)
{
   FadingDecibelValueCallbackRecord::SetupCallback(hub, address);
   const int16 r = address.GetToken(3);
   const ListAddressSet maps(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, r),
                             ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::B, r));
   (void)GetGateway()->AddMixerSubscription(maps, this);
}

const TrajectoryPlaybackTimeBase* MatrixLevelCallbackRecord::GetInputTimeBase() const
{
   return GetInputValue().GetValueTPTB()();
}

void MatrixLevelCallbackRecord::FollowRow(bool follow)
{
   const int16 r = GetAddress().GetToken(3);
   ListAddressSet row;
   Queue<ControlPointAddress>& q = row.GetAddresses();
   (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::Position, r));
   for (int16 word : {tok::Spread, tok::Level, tok::Crossfade})
      (void)q.AddTail(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Active, word, r));
   _followingRow = follow;
   if (follow)
   {
      // A failed subscription clears the flag again, so the next update finds a mismatch and tries
      // once more.
      if (GetGateway()->AddMixerSubscription(row, this).IsError()) _followingRow = false;
   }
   else
   {
      (void)GetGateway()->RemoveMixerSubscription(row, this);
      _position = INVALID_TESSERA_POSITION;
      _spread = 0.0f;
   }
}

void MatrixLevelCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
   const bool mapID = (address.GetToken(0) == tok::MatrixRow) && (address.GetToken(1) == tok::Tessera) &&
                      (address.GetToken(2) == tok::ID);
   if (mapID)
   {
      ((address.GetToken(3) == tok::B) ? _mapB : _mapA).SetTesseraID(value.GetValueInt32(-1));
      ScheduleUpdateSyntheticValue(); // another map gives another level
   }
   else
      FadingDecibelValueCallbackRecord::ControlPointValueUpdated(address, value);

   // Must follow the base call above, which may just have stored a new time base in the input
   // value.
   const TrajectoryPlaybackTimeBase* tb = GetInputTimeBase();
   const bool follow = (tb) && (tb->GetOverrideDB() <= -1000.0f);
   if (follow != _followingRow) FollowRow(follow);

   // Map ids were already handled above, and the companion address starts with TimeBase, so
   // neither goes further.
   if ((!_followingRow) || (mapID) || (address.GetToken(0) != tok::MatrixRow)) return;
   if (address.GetToken(1) == tok::Position)
      _position = (value.GetValueType() == VALUE_TYPE_POINT) ? value.GetValuePoint() : INVALID_TESSERA_POSITION;
   else if ((address.GetToken(1) == tok::Trajectory) && (address.GetToken(2) == tok::Active))
   {
      const int16 word = address.GetToken(3);
      if (word == tok::Level)
      {
         const float32 f = value.GetValueFloat(1.0f);
         // The gain is a linear factor: -20 dB gives 0.1, while -90 dB or less gives exactly 0 and
         // so silences the row.
         _levelGain = (f <= MIN_LEVEL) ? 0.0f : std::pow(10.0f, f / 20.0f);
      }
      else if (word == tok::Crossfade)
         _crossfade = value.GetValueFloat(0.0f);
      else if (word == tok::Spread)
         _spread = value.GetValueFloat(0.0f);
      else
         return;
   }
   else
      return;
   ScheduleUpdateSyntheticValue();
}

float32 MatrixLevelCallbackRecord::LookUpGain(const ProxyTesseraWatcherHolder& holder, int32& hint) const
{
   const RefCountableTesseraWatcher* w = holder.GetTesseraWatcher();
   if (w == nullptr) return 0.0f;
   const ControlPointAddress& a = GetAddress();
   return w->GetMatrixLinearValueForPosition(_position, _spread, a.GetToken(1), a.GetToken(3), a.GetToken(4), hint);
}

float32 MatrixLevelCallbackRecord::CalculateMapLevel() const
{
   if (IsInvalidTesseraPosition(_position)) return MIN_LEVEL;
   const bool haveA = (_mapA.GetTesseraID() >= 0), haveB = (_mapB.GetTesseraID() >= 0);
   float32 g;
   if ((haveA) && (haveB))
   {
      const float32 c = _crossfade;
      // At either end of the crossfade one map has weight 0, so its lookup is left out.
      const float32 gA = (c < 1.0f) ? LookUpGain(_mapA, _hintA) : 0.0f;
      const float32 gB = (c > -1.0f) ? LookUpGain(_mapB, _hintB) : 0.0f;
      // The crossfade runs from -1 (A alone) to +1 (B alone): 0.5 weighs A with 0.25 and B with
      // 0.75.
      const float32 wA = static_cast<float32>(0.5 - 0.5 * static_cast<double>(c));
      const float32 wB = static_cast<float32>(0.5 + 0.5 * static_cast<double>(c));
      g = wA * gA + wB * gB;
   }
   else if (haveA)
      g = LookUpGain(_mapA, _hintA);
   else if (haveB)
      g = LookUpGain(_mapB, _hintB);
   else
      return MIN_LEVEL;
   // Written as a negation so that NaN ends here as well as 0 and negative gains; the logarithm
   // below needs a positive number.
   if (!(g > 0.0f)) return MIN_LEVEL;
   g *= _levelGain;
   if (!(g > 0.0f)) return MIN_LEVEL;
   // The factor turns the natural logarithm into one to base 10: a gain of 0.5 gives about -6 dB.
   const float32 level = 20.0f * std::log(g) * 0.43429446f;
   return (level < MIN_LEVEL) ? MIN_LEVEL : ((level > MAX_LEVEL) ? MAX_LEVEL : level);
}

ControlPointValue MatrixLevelCallbackRecord::CalculateSyntheticValue() const
{
   const TrajectoryPlaybackTimeBase* tb = GetInputTimeBase();
   if (tb == nullptr) return FadingDecibelValueCallbackRecord::CalculateSyntheticValue();

   ControlPointValue ret;
   const float32 odB = tb->GetOverrideDB();
   if (odB > -1000.0f)
   {
      ret.SetValueFloat(odB);
      return ret;
   }
   float32 level = CalculateMapLevel();
   const int64 start = tb->GetIntroStartTime(), end = tb->GetIntroEndTime();
   if ((odB <= -1100.0f) && (end != INT64_MAX) && (start <= end))
   {
      // The override carries the start level shifted by -1120: -1210 starts at -90 dB and -1100 at
      // +20 dB. Values above -1100 up to -1000 use the map level directly.
      const float32 startLevel = (odB + 20.0f) + 1100.0f;
      const int64 now = GetNow();
      const int64 t = now - start;
      if (t <= 0)
         level = startLevel;
      else if (now < end)
      {
         // Here start < now < end, so the divisor cannot be 0. Halfway from -90 dB to a map level
         // of -10 dB the result is -50 dB.
         const double f = static_cast<double>(t) / static_cast<double>(end - start);
         level = static_cast<float32>(level * f + startLevel * (1.0 - f));
      }
   }
   ret.SetValueFloat(level);
   return ret;
}

bool MatrixLevelCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   if (const TrajectoryPlaybackTimeBase* tb = GetInputTimeBase())
   {
      const float32 odB = tb->GetOverrideDB();
      // Must match the intro test in CalculateSyntheticValue. Clock updates are asked for before
      // the start too, so that the intro gets going on time.
      if ((odB <= -1100.0f) && (tb->GetIntroEndTime() != INT64_MAX) &&
          (tb->GetIntroStartTime() <= tb->GetIntroEndTime()) && (tb->GetIntroEndTime() > now))
         return true;
      // The map level changes through updates of its inputs, not with the clock.
      if (odB <= -1000.0f) return false;
   }
   return FadingDecibelValueCallbackRecord::AreTimeUpdatesRequired(now);
}

} // namespace qorvcommon
