/*
 * Translates the channel test's int32 settings to display text and typed text back to numbers. The
 * family setting goes through the address translator, while signal and transport index the name
 * tables below and are recognized by fragments of the typed text. Unrecognized text becomes 0 for
 * the family but the empty value for the other two, whose code 0 is a real choice.
 */
#include "qorvcommon/norm/ChannelTestTextNormalizers.h"

#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Both directions of the family normalizer ask this, so a family added here is both shown and
// accepted, though not listed by its enumeration.
bool IsTestedFamily(int32 token)
{
   return (token == tok::Input) || (token == tok::Output) || (token == tok::Aux) || (token == tok::Bus) ||
          (token == tok::MatrixRow);
}

// A name's position is its code. The DenormalizeValue() methods return these positions as literal
// numbers, so reordering a table means changing them too.
const char* const _audioTypeNames[] = {"Voice", "Voice+Pink", "Pink Noise", "Log Sweep", "Pink Pulse"};
const char* const _statusNames[] = {"Stop", "Pause", "Start", "Loop"};

/** The name of the code, "???" outside the table; the empty value for a value that is not an int32. */
template <uint32 N>
ControlPointValue NameOf(const ControlPointValue& raw, const char* const (&names)[N])
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const int32 code = raw.GetValueInt32();
   return MakeStringValue(((code >= 0) && (static_cast<uint32>(code) < N)) ? names[code] : "???");
}

/** Appends 0 .. min(maxCount, count) - 1. */
status_t AppendCodes(uint32 maxCount, uint32 count, Queue<ControlPointValue>& out)
{
   // A maxCount of 3 with five codes appends 0, 1 and 2; codes appended before a failure stay in
   // the queue.
   for (uint32 i = 0; (i < maxCount) && (i < count); i++)
      if (out.AddTail(MakeInt32Value(static_cast<int32>(i))).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

bool Has(const String& text, const char* part)
{
   return text.IndexOfIgnoreCase(part) >= 0;
}

} // namespace

ControlPointValue ChannelTestCategoryStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const int32 token = raw.GetValueInt32();
   if (!IsTestedFamily(token)) return MakeStringValue("None");
   return MakeStringValue(ControlPointAddress(token).ToString(true, ControlPointAddress::_defaultTranslator));
}

ControlPointValue ChannelTestCategoryStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   // The parse status is ignored because the family test on the first token alone decides the
   // result.
   ControlPointAddress address;
   (void)address.FromString(text.GetValueString(), true, ControlPointAddress::_defaultTranslator);
   const int16 token = address.GetToken(0);
   return MakeInt32Value(IsTestedFamily(token) ? token : 0);
}

status_t ChannelTestCategoryStringNormalizer::EnumerateDenormalizedValueSequence(uint32,
                                                                                 Queue<ControlPointValue>& out) const
{
   // Aux and Bus are left out of the offered choices, although both conversions accept them.
   for (const int16 token : {tok::MatrixRow, tok::Input, tok::Output}) (void)out.AddTail(MakeInt32Value(token));
   return B_NO_ERROR;
}

ControlPointValue ChannelTestAudioTypeStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   return NameOf(raw, _audioTypeNames);
}

ControlPointValue ChannelTestAudioTypeStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& t = text.GetValueString();
   int32 type = -1;
   // The order of the tests matters, as the fragments overlap. "voice and pink" holds both "v" and
   // "p" and must be caught before the lone "v". "Log Sweep" and "Pink Pulse" also contain "p", so
   // "log", "sw" and "pu" come before the lone "p", which would make either of them Pink Noise.
   if (Has(t, "+"))
      type = 1; // Voice+Pink
   else if ((Has(t, "v")) && ((Has(t, "no")) || (Has(t, "p"))))
      type = 1; // voice and noise, voice and pink
   else if ((Has(t, "log")) || (Has(t, "sw")))
      type = 3; // Log Sweep
   else if (Has(t, "pu"))
      type = 4; // Pink Pulse
   else if (Has(t, "v"))
      type = 0; // Voice
   else if ((Has(t, "p")) || (Has(t, "8")))
      type = 2; // Pink Noise
   return (type >= 0) ? MakeInt32Value(type) : ControlPointValue();
}

status_t ChannelTestAudioTypeStringNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                                  Queue<ControlPointValue>& out) const
{
   return AppendCodes(maxCount, CORVID_ARRAYITEMS(_audioTypeNames), out);
}

ControlPointValue ChannelTestStatusStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   return NameOf(raw, _statusNames);
}

ControlPointValue ChannelTestStatusStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().ToLowerCase();
   if (t.IsEmpty()) return ControlPointValue();
   // The first match wins: "start/stop" gives 0, and "loop play" gives 2 because "play" is tested
   // before "loop". The fragment "paus" covers both "pause" and "pausing".
   if (t.IndexOf("stop") >= 0) return MakeInt32Value(0);
   if (t.IndexOf("paus") >= 0) return MakeInt32Value(1);
   if ((t.IndexOf("play") >= 0) || (t.IndexOf("start") >= 0)) return MakeInt32Value(2);
   if (t.IndexOf("loop") >= 0) return MakeInt32Value(3);
   return ControlPointValue();
}

status_t ChannelTestStatusStringNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                               Queue<ControlPointValue>& out) const
{
   return AppendCodes(maxCount, CORVID_ARRAYITEMS(_statusNames), out);
}

} // namespace qorvcommon
