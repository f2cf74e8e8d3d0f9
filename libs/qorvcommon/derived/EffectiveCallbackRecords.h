// What a channel, a VGroup or the whole system really has once mute, solo, trim, VGroup membership and bypass are
// taken into account: the effective level (dB), the effective solo (audible, or silenced by another's solo) and
// the effective delay (ns). Each is computed from its inputs as soon as all of them have delivered; the effective
// levels of channels chain through those of their VGroups and of the system. Sets of them go nowhere.
#ifndef QORVCOMMON_DERIVED_EFFECTIVECALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_EFFECTIVECALLBACKRECORDS_H

#include "qorvcommon/derived/DerivedFromInputsCallbackRecord.h"

namespace qorvcommon
{

/** The inputs of the effective level. */
enum ELevelCPs : corvid::uint32
{
   ELEVEL_CP_SYSTEM_EFFECTIVE_LEVEL = 0, // [System, Effective, Level] (outputs, aux and listen channels)
   ELEVEL_CP_VGROUP_SLOT_0,              // the VGroup numbers of the two assignment slots (negative: none)
   ELEVEL_CP_VGROUP_SLOT_1,
   ELEVEL_CP_VGROUP_LEVEL_0, // [VGroup, Effective, Level, k] of the slots' VGroups
   ELEVEL_CP_VGROUP_LEVEL_1,
   ELEVEL_CP_LEVEL,
   ELEVEL_CP_TRIM,
   ELEVEL_CP_MUTE,
   ELEVEL_CP_SYSTEM_ENABLE, // [X, System, Enable, ch]: whether the system level applies
   ELEVEL_CP_EFFECTIVE_SOLO,
   NUM_ELEVEL_CPS
};

/** The inputs of the effective solo. */
enum ESoloCPs : corvid::uint32
{
   ESOLO_CP_MASTER_SOLO = 0, // [Master, X, Solo]: a solo of that kind is engaged
   ESOLO_CP_SOLO,            // [X, Solo, n]
   NUM_ESOLO_CPS
};

/** The inputs of the effective delay. */
enum EDelayCPs : corvid::uint32
{
   EDELAY_CP_DELAY = 0,
   EDELAY_CP_DELAY_BYPASS,
   EDELAY_CP_TRIM,
   EDELAY_CP_TRIM_BYPASS,
   NUM_EDELAY_CPS
};

/** The lowest level (dB): silence. */
inline constexpr corvid::float32 EFFECTIVE_LEVEL_SILENCE = -90.0f;

class EffectiveLevelCallbackRecord : public DerivedFromInputsCallbackRecord<corvid::BitChord<NUM_ELEVEL_CPS, ELevelCPs>>
{
public:
   enum Mode : corvid::int32
   {
      MODE_SYSTEM = 0,
      MODE_VGROUP,
      MODE_CHANNEL,
      MODE_CROSSPOINT_VGROUP_TRIM,
      MODE_NONE
   };

   EffectiveLevelCallbackRecord() = default;
   EffectiveLevelCallbackRecord& operator=(const EffectiveLevelCallbackRecord& rhs);

   /** Attaches, chooses the mode from the address and points the mode's inputs, in one operation batch. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** The level (dB) as a float; empty before set-up. */
   ControlPointValue CalculateSyntheticValue() const override;
   /** A VGroup slot's new number re-points the matching VGroup level input. */
   void FunctionInputControlPointValueChanged(corvid::uint32 index, const ControlPointValue& value) override;

   Mode GetMode() const { return _mode; }

private:
   Mode _mode = MODE_NONE;
};

class EffectiveSoloCallbackRecord : public DerivedFromInputsCallbackRecord<corvid::BitChord<NUM_ESOLO_CPS, ESoloCPs>>
{
public:
   /** Attaches and points the master solo of the address's kind and the own solo. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** True unless a solo of that kind is engaged and this one is not soloed. */
   ControlPointValue CalculateSyntheticValue() const override;
};

class EffectiveDelayCallbackRecord : public DerivedFromInputsCallbackRecord<corvid::BitChord<NUM_EDELAY_CPS, EDelayCPs>>
{
public:
   EffectiveDelayCallbackRecord() = default;
   EffectiveDelayCallbackRecord& operator=(const EffectiveDelayCallbackRecord& rhs);

   /** Attaches, takes the largest delay from the delay's normalizer and points delay, trim and their bypasses. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** The delay plus its trim (ns), within 0 and the largest delay, or as bypassed. */
   ControlPointValue CalculateSyntheticValue() const override;

   corvid::int64 GetMaxDelay() const { return _maxDelay; }

private:
   corvid::int64 _maxDelay = 0;
};

} // namespace qorvcommon

#endif
