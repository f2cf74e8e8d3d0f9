/*
 * Computes effective level, solo and delay values from other control points. A record's
 * SetupCallback derives its input addresses from its own address by removing, replacing or
 * inserting tokens, and CalculateSyntheticValue combines what those inputs hold. In the level
 * record the set-up also fixes the mode, on which the calculation later branches. Its VGroup level
 * inputs cannot be pointed at set-up, because their addresses depend on the numbers in the
 * assignment slots; FunctionInputControlPointValueChanged points them when a slot delivers.
 */
#include "qorvcommon/derived/EffectiveCallbackRecords.h"

#include <algorithm>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/cues/SaturatingTime.h"
#include "qorvcommon/derived/DerivedTokens.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** a + b in dB, where a term at or below silence silences the sum. */
float32 LevelSum(float32 a, float32 b)
{
   // Without the test, a silent term of -90 dB raised by a +10 dB trim would come out at -80 dB,
   // no longer silence.
   return ((a <= EFFECTIVE_LEVEL_SILENCE) || (b <= EFFECTIVE_LEVEL_SILENCE)) ? EFFECTIVE_LEVEL_SILENCE : (a + b);
}

float32 ClampLevel(float32 x, float32 maximum)
{
   if (x < EFFECTIVE_LEVEL_SILENCE) return EFFECTIVE_LEVEL_SILENCE;
   return (x > maximum) ? maximum : x;
}

ControlPointAddress WithToken(const ControlPointAddress& a, uint32 pos, int16 token)
{
   ControlPointAddress ret = a;
   ret.SetToken(pos, token);
   return ret;
}

/** [VGroup, Effective, Level, k] for a VGroup number, the null address for none (or one past the index range). */
ControlPointAddress VGroupLevelAddress(int32 k)
{
   if ((k < 0) || (k > INT16_MAX)) return ControlPointAddress();
   return ControlPointAddress(tok::VGroup, tok::Effective, tok::Level, k);
}

} // namespace

// ---- EffectiveLevelCallbackRecord ----

EffectiveLevelCallbackRecord& EffectiveLevelCallbackRecord::operator=(const EffectiveLevelCallbackRecord& rhs)
{
   DerivedFromInputsCallbackRecord::operator=(rhs);
   _mode = rhs._mode;
   return *this;
}

void EffectiveLevelCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                 const ControlPointAddress& own)
{
   SyntheticCallbackRecord::SetupCallback(hub, own);
   const int16 kind = own.GetToken(0);
   // The kinds System and VGroup must be tested first: their own addresses also hold Effective as
   // token 1, as in [VGroup, Effective, Level, k], and would otherwise be taken for channels.
   if (kind == tok::System)
      _mode = MODE_SYSTEM;
   else if (kind == tok::VGroup)
      _mode = MODE_VGROUP;
   else if (own.GetToken(1) == tok::Effective)
      _mode = MODE_CHANNEL;
   else
      _mode = MODE_CROSSPOINT_VGROUP_TRIM;

   // Without the infix, [VGroup, Effective, Level, k] becomes [VGroup, Level, k], so replacing
   // token 1 gives the trim and mute addresses.
   const ControlPointAddress a = own.WithoutInfix(tok::Effective);
   IControlPointValueUpdateGateway* gateway = GetGateway();
   gateway->BeginGatewayOperationBatch(nullptr);
   switch (_mode)
   {
   case MODE_SYSTEM:
   case MODE_VGROUP:
      ChangeFunctionInputAddress(ELEVEL_CP_LEVEL, a);
      ChangeFunctionInputAddress(ELEVEL_CP_TRIM, WithToken(a, 1, tok::Trim));
      ChangeFunctionInputAddress(ELEVEL_CP_MUTE, WithToken(a, 1, tok::Mute));
      if (_mode == MODE_VGROUP) ChangeFunctionInputAddress(ELEVEL_CP_EFFECTIVE_SOLO, WithToken(own, 2, tok::Solo));
      break;
   case MODE_CHANNEL:
   {
      const int16 ch = own.GetToken(3);
      // Just these three kinds take part in the system level. For other channel kinds both system
      // inputs stay unsubscribed, which the calculation checks before it adds that level.
      if ((kind == tok::Output) || (kind == tok::Aux) || (kind == tok::Listen))
      {
         ChangeFunctionInputAddress(ELEVEL_CP_SYSTEM_EFFECTIVE_LEVEL,
                                    ControlPointAddress(tok::System, tok::Effective, tok::Level));
         ControlPointAddress enable(kind, tok::System, tok::Enable);
         for (uint32 i = 3; i < ControlPointAddress::NUM_TOKENS; i++) enable.SetToken(i, own.GetToken(i));
         ChangeFunctionInputAddress(ELEVEL_CP_SYSTEM_ENABLE, enable);
      }
      ChangeFunctionInputAddress(ELEVEL_CP_VGROUP_SLOT_0, ControlPointAddress(kind, tok::VGroup, ch, 0));
      ChangeFunctionInputAddress(ELEVEL_CP_VGROUP_SLOT_1, ControlPointAddress(kind, tok::VGroup, ch, 1));
      ChangeFunctionInputAddress(ELEVEL_CP_LEVEL, a);
      ChangeFunctionInputAddress(ELEVEL_CP_TRIM, WithToken(a, 1, tok::Trim));
      ChangeFunctionInputAddress(ELEVEL_CP_EFFECTIVE_SOLO, WithToken(own, 2, tok::Solo));
      break;
   }
   case MODE_CROSSPOINT_VGROUP_TRIM:
      for (uint32 slot = 0; slot < 2; slot++)
         ChangeFunctionInputAddress(ELEVEL_CP_VGROUP_SLOT_0 + slot,
                                    ControlPointAddress(a.GetToken(0), a.GetToken(1), tok::VGroup, a.GetToken(3),
                                                        a.GetToken(4), static_cast<int32>(slot)));
      break;
   default:
      break;
   }
   gateway->EndGatewayOperationBatch(nullptr);
}

void EffectiveLevelCallbackRecord::FunctionInputControlPointValueChanged(uint32 index, const ControlPointValue& value)
{
   // The offset of 2 relies on the enum order: slot inputs 1 and 2 lead to level inputs 3 and 4.
   // Reordering ELevelCPs without changing this would point the wrong input.
   if ((index == ELEVEL_CP_VGROUP_SLOT_0) || (index == ELEVEL_CP_VGROUP_SLOT_1))
      ChangeFunctionInputAddress(index + 2, VGroupLevelAddress(value.GetValueInt32(-1)));
}

ControlPointValue EffectiveLevelCallbackRecord::CalculateSyntheticValue() const
{
   // Missing values lean towards silence: a level or trim without a float counts as -90 dB and a
   // solo without a bool as not audible, though a missing mute counts as not muted.
   auto L = [this](uint32 i) { return GetInputValue(i).GetValueFloat(EFFECTIVE_LEVEL_SILENCE); };
   auto B = [this](uint32 i) { return GetInputValue(i).GetValueBool(false); };
   auto K = [this](uint32 i) { return GetInputValue(i).GetValueInt32(-1); };
   auto AddVGroups = [&](float32 x)
   {
      // An empty slot has to be skipped, since its level input has no address and would read as
      // -90 dB, silencing the whole sum.
      if (K(ELEVEL_CP_VGROUP_SLOT_0) >= 0) x = LevelSum(x, L(ELEVEL_CP_VGROUP_LEVEL_0));
      if (K(ELEVEL_CP_VGROUP_SLOT_1) >= 0) x = LevelSum(x, L(ELEVEL_CP_VGROUP_LEVEL_1));
      return x;
   };

   float32 level;
   switch (_mode)
   {
   case MODE_SYSTEM:
   case MODE_VGROUP:
      // The system has no solo input; without the mode test that input would read false and
      // silence the system.
      if ((_mode == MODE_VGROUP) && (!B(ELEVEL_CP_EFFECTIVE_SOLO)))
         level = EFFECTIVE_LEVEL_SILENCE;
      else if (B(ELEVEL_CP_MUTE))
         level = EFFECTIVE_LEVEL_SILENCE;
      else
         level = ClampLevel(LevelSum(L(ELEVEL_CP_LEVEL), L(ELEVEL_CP_TRIM)), 10.0f);
      break;
   case MODE_CHANNEL:
   {
      if (!B(ELEVEL_CP_EFFECTIVE_SOLO))
      {
         level = EFFECTIVE_LEVEL_SILENCE;
         break;
      }
      float32 x = LevelSum(L(ELEVEL_CP_LEVEL), L(ELEVEL_CP_TRIM));
      if ((GetSubscribedInputs().IsBitSet(ELEVEL_CP_SYSTEM_EFFECTIVE_LEVEL)) && (B(ELEVEL_CP_SYSTEM_ENABLE)))
         x = LevelSum(x, L(ELEVEL_CP_SYSTEM_EFFECTIVE_LEVEL));
      // Clamped once, after all terms: level +8 and trim +6 with a VGroup at -10 give +4 dB,
      // whereas clamping the +14 first would give 0.
      level = ClampLevel(AddVGroups(x), 10.0f);
      break;
   }
   case MODE_CROSSPOINT_VGROUP_TRIM:
      // Starts from 0 dB, so a crosspoint without VGroups gets no change. Two VGroups at their
      // maximum of +10 dB reach exactly the limit of 20.
      level = ClampLevel(AddVGroups(0.0f), 20.0f);
      break;
   default:
      return ControlPointValue();
   }
   ControlPointValue ret;
   ret.SetValueFloat(level);
   return ret;
}

// ---- EffectiveSoloCallbackRecord ----

void EffectiveSoloCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                const ControlPointAddress& own)
{
   SyntheticCallbackRecord::SetupCallback(hub, own);
   IControlPointValueUpdateGateway* gateway = GetGateway();
   gateway->BeginGatewayOperationBatch(nullptr);
   ChangeFunctionInputAddress(ESOLO_CP_MASTER_SOLO, ControlPointAddress(tok::Master, own.GetToken(0), tok::Solo));
   ChangeFunctionInputAddress(ESOLO_CP_SOLO, own.WithoutInfix(tok::Effective));
   gateway->EndGatewayOperationBatch(nullptr);
}

ControlPointValue EffectiveSoloCallbackRecord::CalculateSyntheticValue() const
{
   const bool engaged = GetInputValue(ESOLO_CP_MASTER_SOLO).GetValueBool(false);
   ControlPointValue ret;
   ret.SetValueBool((!engaged) || (GetInputValue(ESOLO_CP_SOLO).GetValueBool(false)));
   return ret;
}

// ---- EffectiveDelayCallbackRecord ----

EffectiveDelayCallbackRecord& EffectiveDelayCallbackRecord::operator=(const EffectiveDelayCallbackRecord& rhs)
{
   DerivedFromInputsCallbackRecord::operator=(rhs);
   _maxDelay = rhs._maxDelay;
   return *this;
}

void EffectiveDelayCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                 const ControlPointAddress& own)
{
   SyntheticCallbackRecord::SetupCallback(hub, own);
   const ControlPointAddress delay = own.WithoutInfix(tok::Effective);
   const uint32 c = delay.GetNumCategoryTokens();
   const ControlPointAddress trim = delay.WithInsertion(c, tok::Trim);
   // Position c now holds Trim, so the place for Bypass must be counted anew; inserting at c would
   // put Bypass in front of Trim.
   const uint32 cTrim = trim.GetNumCategoryTokens();

   // Stays 0 when the address has no info or no normalizer, and the calculation then limits the
   // delay plus trim to 0.
   _maxDelay = 0;
   const ControlPointAddressInfo& info = GetAddressInfo(delay);
   if (info.GetNumTokens() != 0)
   {
      const ConstControlPointValueNormalizerRef n = GetNormalizerForValueCategory(info.GetValueCategory());
      ControlPointValue one;
      one.SetValueFloat(1.0f);
      if (n()) _maxDelay = n()->DenormalizeValue(one, NormFlags()).GetValueInt64(0);
   }

   IControlPointValueUpdateGateway* gateway = GetGateway();
   gateway->BeginGatewayOperationBatch(nullptr);
   ChangeFunctionInputAddress(EDELAY_CP_DELAY, delay);
   ChangeFunctionInputAddress(EDELAY_CP_DELAY_BYPASS, delay.WithInsertion(c, tok::Bypass));
   ChangeFunctionInputAddress(EDELAY_CP_TRIM, trim);
   ChangeFunctionInputAddress(EDELAY_CP_TRIM_BYPASS, trim.WithInsertion(cTrim, tok::Bypass));
   gateway->EndGatewayOperationBatch(nullptr);
}

ControlPointValue EffectiveDelayCallbackRecord::CalculateSyntheticValue() const
{
   auto D = [this](uint32 i) { return GetInputValue(i).GetValueInt64(0); };
   int64 result;
   // The delay's own bypass comes first and drops the trim too; a bypassed trim passes the plain
   // delay on without the limit.
   if (GetInputValue(EDELAY_CP_DELAY_BYPASS).GetValueBool(false))
      result = 0;
   else if (GetInputValue(EDELAY_CP_TRIM_BYPASS).GetValueBool(false))
      result = D(EDELAY_CP_DELAY);
   else
   {
      // Saturating, so that extreme inputs cannot wrap round to the other sign. A delay of 5000000
      // ns with a trim of -7000000 gives -2000000, shown as 0.
      const int64 sum = SaturatingAdd(D(EDELAY_CP_DELAY), D(EDELAY_CP_TRIM));
      result = (sum < 0) ? 0 : std::min(sum, _maxDelay);
   }
   ControlPointValue ret;
   ret.SetValueInt64(result);
   return ret;
}

} // namespace qorvcommon
