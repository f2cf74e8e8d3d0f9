// The value-parse catalogue: for every value category, the shared normalizer that writes a raw value as the text a
// user reads (NormalizeValue) and reads typed text back into a raw value (DenormalizeValue). Instances are built
// once, at their first request (safe when several threads make it together), never change afterwards and are handed
// out by references that do not count; entries that are display normalizers come from their getters. Every program
// that links the library has the catalogue's creator installed with the normalizer factory.
//
// Also the two tools built on the catalogues: the fader normalizer and the command-string tokens.
#ifndef QORVCOMMON_NORM_COREVALUEPARSENORMALIZERS_H
#define QORVCOMMON_NORM_COREVALUEPARSENORMALIZERS_H

#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"

namespace qorvcommon
{

/** The text normalizer of the category, or null for a category without one (0, 2, 29, 32, 39, 42, 45, 46, 56, 59,
 *  65, 66, 67, 77, 112 and any number outside 0 .. 118). variant matters for category 30 only: it picks the
 *  time-code format, min(variant, 8); callers pass 7 unless they have a format of their own. */
ConstControlPointValueNormalizerRef GetValueParseNormalizer(ValueCategory category, corvid::uint32 variant);

/** The catalogue's creator for the factory: a new counted normalizer of one of the catalogue's classes, ready for
 *  SetFromArchive; null for a code that is not the catalogue's (the time-code hint, meter geometry and
 *  normalized-fraction classes are not rebuilt) or when memory runs out. */
ControlPointValueNormalizerRef CreateValueParseNormalizerObj(corvid::uint32 typeCode);

/** The normalizer of a fader for the category: the category's fader law (the 100-unit Keltor2 law for levels in
 *  decibels). With limitRange, the fader's whole travel covers only the part of the law between the two limits,
 *  typed as the category's text (limits in reverse order reverse the fader); limits that take in the whole law give
 *  the law itself. Null when the category has no law, or with limitRange no text normalizer, or when memory runs
 *  out. Safe from any thread. */
ConstControlPointValueNormalizerRef GetFaderNormalizer(ValueCategory category, bool limitRange,
                                                       const corvid::String& lowText, const corvid::String& highText,
                                                       corvid::uint32 variant);

/** The command with every "%address" replaced by the address as a user reads it ("(Unset)" when its first token is
 *  0), then every "%value" by the value as a user reads it (the text of its category's text normalizer, or the
 *  value's own text when the category has none). Safe from any thread. */
corvid::String ExpandCommandStringMagicTokens(const corvid::String& command, const ControlPointAddress& address,
                                              const ControlPointValue& value);

} // namespace qorvcommon

#endif
