/*
 * Converts between a count of nanoseconds and text in the instance's unit. NormalizeValue
 * separates the sign, works on the unsigned magnitude and joins sign, number and suffix;
 * DenormalizeValue scales the leading number back to nanoseconds and clamps it to the range. The
 * unit number selects the branch in both and is not checked when it is set, so each copes with one
 * that is out of range. The checksum and the archive cover all five fields.
 */
#include "qorvcommon/norm/DelayDisplayNormalizer.h"

#include <cstdio>

#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** The distance sound travels in one nanosecond at 343.4 m/s, in metres and in feet. */
constexpr float64 METRES_PER_NANOSECOND = 3.434e-7;
// The metre figure divided by 0.3048. Showing multiplies by it and reading divides by it, so both
// directions use one speed of sound.
constexpr float64 FEET_PER_NANOSECOND = 1.12664042166e-6;

// Indexed by the unit number, so the order has to follow the DELAY_UNITS enum.
const char* const SUFFIXES[NUM_DELAY_UNITS] = {"S", "mS", "uS", "nS", "m", "f", "mS"};

using ull = unsigned long long;

} // namespace

DelayDisplayNormalizer::DelayDisplayNormalizer(int32 units, bool showUnits, bool trim, int64 minimum, int64 maximum)
    : _units(units), _showUnits(showUnits), _trim(trim), _minimum(minimum), _maximum(maximum)
{
}

ControlPointValue DelayDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // The unit may come from an archive with any number in it, so this test has to precede the
   // lookup in SUFFIXES.
   if ((raw.GetValueType() != VALUE_TYPE_INT64) || (_units < 0) || (_units >= NUM_DELAY_UNITS))
      return MakeStringValue("");
   const int64 d = raw.GetValueInt64();
   if ((d < 0) && (!_trim)) return MakeStringValue("");

   const char* sign = (d < 0) ? "-" : "";
   const uint64 n = (d < 0) ? (0ULL - static_cast<uint64>(d)) : static_cast<uint64>(d); // no overflow near the ends
   const char* suffix = _showUnits ? SUFFIXES[_units] : "";
   char buf[256] = "";
   switch (_units)
   {
   case DELAY_UNITS_SECONDS:
   {
      // Half of the last digit shown, 0.5 ms, is added so that the divisions below round:
      // 1234500000 gives 1235000000 and prints as 1.235. A carry reaches the seconds too, as
      // 999500000 prints as 1.000.
      const uint64 r = n + 500000;
      snprintf(buf, sizeof(buf), "%s%llu.%03llu%s", sign, static_cast<ull>(r / 1000000000),
               static_cast<ull>((r / 1000000) % 1000), suffix);
      break;
   }
   case DELAY_UNITS_MILLISECONDS:
   {
      const uint64 r = n + 500;
      snprintf(buf, sizeof(buf), "%s%llu.%03llu%s", sign, static_cast<ull>(r / 1000000),
               static_cast<ull>((r / 1000) % 1000), suffix);
      break;
   }
   case DELAY_UNITS_MICROSECONDS:
      snprintf(buf, sizeof(buf), "%s%llu%s", sign, static_cast<ull>((n + 500) / 1000), suffix);
      break;
   case DELAY_UNITS_NANOSECONDS:
      snprintf(buf, sizeof(buf), "%s%llu%s", sign, static_cast<ull>(n), suffix);
      break;
   case DELAY_UNITS_METRES:
      snprintf(buf, sizeof(buf), "%s%.02f%s", sign, static_cast<float64>(n) * METRES_PER_NANOSECOND, suffix);
      break;
   case DELAY_UNITS_FEET:
      snprintf(buf, sizeof(buf), "%s%.02f%s", sign, static_cast<float64>(n) * FEET_PER_NANOSECOND, suffix);
      break;
   case DELAY_UNITS_TENTH_MILLISECOND:
   {
      const uint64 r = n + 500;
      snprintf(buf, sizeof(buf), "%s%llu.%01llu%s", sign, static_cast<ull>(r / 1000000),
               static_cast<ull>(((r / 1000) % 1000) / 100), suffix);
      break;
   }
   default:
      break;
   }
   return MakeStringValue(buf);
}

ControlPointValue DelayDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const char* t = text.GetValueString().Cstr();
   int64 ns = 0;
   switch (_units)
   {
   case DELAY_UNITS_SECONDS:
      ns = SaturatingTruncate<int64>(ParseLeadingDouble(t) * 1e9);
      break;
   // Both millisecond units read the same way; the tenth limits what is shown, not what can be
   // typed, so "1.25" gives 1250000 ns.
   case DELAY_UNITS_MILLISECONDS:
   case DELAY_UNITS_TENTH_MILLISECOND:
      ns = SaturatingTruncate<int64>(ParseLeadingDouble(t) * 1e6);
      break;
   case DELAY_UNITS_MICROSECONDS:
      ns = SaturatingTruncate<int64>(ParseLeadingDouble(t) * 1000.0);
      break;
   case DELAY_UNITS_NANOSECONDS:
      // Read as an integer because a double cannot hold every nanosecond count above 2^53 exactly.
      ns = ParseLeadingInt64(t);
      break;
   case DELAY_UNITS_METRES:
      ns = SaturatingTruncate<int64>(ParseLeadingDouble(t) / METRES_PER_NANOSECOND);
      break;
   case DELAY_UNITS_FEET:
      ns = SaturatingTruncate<int64>(ParseLeadingDouble(t) / FEET_PER_NANOSECOND);
      break;
   // An unknown unit leaves ns at 0, which the clamp below still brings into the range.
   default:
      break;
   }
   return ClampControlPointValue(MakeInt64Value(ns), MakeInt64Value(_minimum), MakeInt64Value(_maximum), flags);
}

status_t DelayDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   return (_units == DELAY_UNITS_NANOSECONDS) ? B_ERROR : AcceptOneDecimalPoint(entryText, typedCharacter);
}

uint32 DelayDisplayNormalizer::CalculateChecksum() const
{
   // The flags add 1 and 2, so suffix without trim and trim without suffix give different sums.
   return IControlPointValueNormalizer::CalculateChecksum() + static_cast<uint32>(_units) + (_showUnits ? 1 : 0) +
          (_trim ? 2 : 0) + CalculateHashCode(reinterpret_cast<const char*>(&_minimum), sizeof(_minimum), 0) +
          CalculateHashCode(reinterpret_cast<const char*>(&_maximum), sizeof(_maximum), 0);
}

status_t DelayDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret = IControlPointValueNormalizer::SaveToArchive(archive);
   if (!_showUnits) ret |= archive.AddBool("dd_s", false);
   if (_units != DELAY_UNITS_MILLISECONDS) ret |= archive.AddInt32("dd_u", _units);
   if (_trim) ret |= archive.AddBool("dd_trm", true);
   if (_minimum != 0) ret |= archive.AddInt64("dd_min", _minimum);
   if (_maximum != DEFAULT_MAXIMUM_NS) ret |= archive.AddInt64("dd_max", _maximum);
   return ret;
}

status_t DelayDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   // Each absent field takes the default that SaveToArchive leaves out, so the two lists have to
   // change together.
   if (archive.FindBool("dd_s", 0, _showUnits).IsError()) _showUnits = true;
   if (archive.FindInt32("dd_u", 0, _units).IsError()) _units = DELAY_UNITS_MILLISECONDS;
   if (archive.FindBool("dd_trm", 0, _trim).IsError()) _trim = false;
   if (archive.FindInt64("dd_min", 0, _minimum).IsError()) _minimum = 0;
   if (archive.FindInt64("dd_max", 0, _maximum).IsError()) _maximum = DEFAULT_MAXIMUM_NS;
   return B_NO_ERROR;
}

} // namespace qorvcommon
