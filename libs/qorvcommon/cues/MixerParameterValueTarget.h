// MixerParameterValueTarget: what one entry of a mixer-parameter snapshot does to each of its addresses: the value
// to set (or the amount to add or subtract), with a wait time before the change and a fade time over which it runs.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERVALUETARGET_H
#define QORVCOMMON_CUES_MIXERPARAMETERVALUETARGET_H

#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

/** Operations of a value target. */
enum : corvid::uint8
{
   MIXER_PARAMETER_OPERATION_SET = 0,
   MIXER_PARAMETER_OPERATION_ADD,
   MIXER_PARAMETER_OPERATION_SUBTRACT,
};

/** The longest wait time a target holds, in milliseconds (999.99 s): the wait shares its archived word with the
 *  operation, so it is kept within 0 .. this and always fits the 24 bits beside it. Typed times and the results of
 *  batch edits stay within it too; a fade time has a word of its own and is kept as given. */
inline constexpr corvid::uint32 MAX_WAIT_FADE_MILLIS = 999990;

/** Prefix tokens that name a control point's value, wait time and fade time. */
inline constexpr corvid::int16 MIXER_PREFIX_VALUE = static_cast<corvid::int16>(0x8003);
inline constexpr corvid::int16 MIXER_PREFIX_WAIT_TIME = static_cast<corvid::int16>(0x8007);
inline constexpr corvid::int16 MIXER_PREFIX_FADE_TIME = static_cast<corvid::int16>(0x8008);

/** Address-info flag bits: the control point takes a wait time, a fade time. */
inline constexpr corvid::uint32 MIXER_TAKES_WAIT_TIME = 0x10;
inline constexpr corvid::uint32 MIXER_TAKES_FADE_TIME = 0x20;

/** millis within 0 .. MAX_WAIT_FADE_MILLIS. */
constexpr corvid::uint32 ClampWaitFadeMillis(corvid::int64 millis)
{
   return (millis < 0) ? 0
                       : ((millis > MAX_WAIT_FADE_MILLIS) ? MAX_WAIT_FADE_MILLIS : static_cast<corvid::uint32>(millis));
}

class MixerParameterValueTarget
{
public:
   /** No times, no value, value-set flag clear, enabled, operation set. */
   MixerParameterValueTarget() = default;

   corvid::uint32 GetWaitTime() const { return _waitTime; }
   /** Clamped to 0 .. MAX_WAIT_FADE_MILLIS. */
   void SetWaitTime(corvid::int64 millis) { _waitTime = ClampWaitFadeMillis(millis); }
   corvid::uint32 GetFadeTime() const { return _fadeTime; }
   /** Any 32-bit time: a peer's long fade reads, checksums and writes back unchanged. */
   void SetFadeTime(corvid::uint32 millis) { _fadeTime = millis; }

   const ControlPointValue& GetValue() const { return _value; }
   /** Takes the value and sets the value-set flag. */
   void SetValue(const ControlPointValue& value)
   {
      _value = value;
      _valueSet = true;
   }
   bool IsValueSet() const { return _valueSet; }
   void SetValueSet(bool valueSet) { _valueSet = valueSet; }

   bool IsEnabled() const { return _enabled; }
   void SetEnabled(bool enabled) { _enabled = enabled; }

   corvid::uint8 GetOperation() const { return _operation; }
   void SetOperation(corvid::uint8 operation) { _operation = operation; }

   /** Back to the default target. */
   void Reset() { *this = MixerParameterValueTarget(); }

   /** Enabled but without a value. */
   bool IsUnset() const { return (_enabled) && (_value.GetValueType() == VALUE_TYPE_UNSET); }

   /** Same enabled flag, operation, times and (when compareValues) value; the value-set flag is not compared. */
   bool HasSameEffectAs(const MixerParameterValueTarget& rhs, bool compareValues = true) const
   {
      return (_enabled == rhs._enabled) && (_operation == rhs._operation) && (_fadeTime == rhs._fadeTime) &&
             (_waitTime == rhs._waitTime) && ((!compareValues) || (_value == rhs._value));
   }

   /** Three-way order: enabled flag, operation, fade time, wait time as unsigned numbers, then (when compareValues)
    *  the values by their less-than. */
   static int CompareTargets(const MixerParameterValueTarget& a, const MixerParameterValueTarget& b,
                             bool compareValues = true);

   /** wait + fade + value checksum + 7 with the value-set flag + 19 when enabled + operation, wrapping. */
   corvid::uint32 CalculateChecksum() const;

   /** The value text (through the address's display when it has one), the wait and fade clauses the address takes
    *  and the disabled mark in parentheses, and the add or subtract tag. */
   corvid::String ToString(const ControlPointAddress* address) const;

   /** " name=1.50s" for a time; empty when the address, prefixed with the token, is no control point. */
   static corvid::String TimeString(const ControlPointAddress* address, corvid::int16 prefixToken,
                                    corvid::uint32 millis, const char* name);

   /** Seconds typed as text (leading decimal number, optional white space and sign, fraction and exponent) to
    *  milliseconds within 0 .. MAX_WAIT_FADE_MILLIS, truncated; no number gives 0. With allowNegative a text
    *  starting with '-' gives the negated milliseconds of the rest. */
   static corvid::int32 ParseWaitFadeTimeFromString(const char* text, bool allowNegative);

private:
   corvid::uint32 _waitTime = 0;
   corvid::uint32 _fadeTime = 0;
   ControlPointValue _value;
   bool _valueSet = false;
   bool _enabled = true;
   corvid::uint8 _operation = MIXER_PARAMETER_OPERATION_SET;
};

/** The display normalizer of the address's value category (variant as GetValueParseNormalizer takes it); null when
 *  the category has none or the address is no control point. */
corvid::ConstRef<class IControlPointValueNormalizer> GetDisplayNormalizerForAddress(const ControlPointAddress& address,
                                                                                    corvid::uint32 variant);

} // namespace qorvcommon

#endif
