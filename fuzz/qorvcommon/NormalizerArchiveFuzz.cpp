// Rebuilds a normalizer from arbitrary archive bytes through the factory, under the archive's own type code or one of
// every code the factory knows (chosen by the first byte), converts values and typed text with it, and checks that a
// rebuilt normalizer archives back to an archive that rebuilds into an equal one.
//
// A first byte from 128 to 246 names a value category instead (128 + category): the text is then typed into that
// category's text normalizer (the archive's what-code, modulo 16, is the variant, and the archive itself is offered as
// a Message value), used as the limits of the category's fader, and expanded as a command for the address whose
// tokens the archive's int16 field "cpa" holds.
//
// Input: [code selector or 128 + category][uint32 little-endian length][flattened archive][text to parse]
#include <cmath>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr uint32 CODES[] = {
    NormalizerTypeCode(0), NormalizerTypeCode(1), NormalizerTypeCode(2), NormalizerTypeCode(3), NormalizerTypeCode(4),
    NormalizerTypeCode(5), NormalizerTypeCode(6), NormalizerTypeCode(7), NormalizerTypeCode(8), NormalizerTypeCode(9),
    NormalizerTypeCode(36), NormalizerTypeCode(25), NormalizerTypeCode(26), NormalizerTypeCode(37),
    NormalizerTypeCode(47), NormalizerTypeCode(53), 0, NormalizerTypeCode(200),
    // The value-parse catalogue's classes, and the three whose archives are not rebuilt.
    NormalizerTypeCode(16), NormalizerTypeCode(22), NormalizerTypeCode(23), NormalizerTypeCode(24),
    NormalizerTypeCode(27), NormalizerTypeCode(28), NormalizerTypeCode(29), NormalizerTypeCode(30),
    NormalizerTypeCode(32), NormalizerTypeCode(33), NormalizerTypeCode(34), NormalizerTypeCode(38),
    NormalizerTypeCode(40), NormalizerTypeCode(41), NormalizerTypeCode(42), NormalizerTypeCode(43),
    NormalizerTypeCode(44), NormalizerTypeCode(48), NormalizerTypeCode(55), NormalizerTypeCode(56),
    NormalizerTypeCode(57), NormalizerTypeCode(58)};

/** Selectors from this one on name a value category (up to the last category; the selectors above it, 255 among
 *  them, keep the archive's own code). */
constexpr uint8 FIRST_CATEGORY_SELECTOR = 128;

/** Quiets the library's log while the fuzzer runs (unknown codes and refused stages log). */
struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

ConstControlPointValueNormalizerRef Rebuild(const Message& archive)
{
   return GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive);
}

void Exercise(const IControlPointValueNormalizer& n, const String& text, const uint8* rest, uint32 restSize)
{
   float32 f = 0.37f;
   int32 i = 7;
   int64 l = 5000000000LL;
   if (restSize >= sizeof(f)) memcpy(&f, rest, sizeof(f));
   if (restSize >= sizeof(i)) memcpy(&i, rest, sizeof(i));
   if (restSize >= sizeof(l)) memcpy(&l, rest, sizeof(l));

   ControlPointValue point, oddPoint;
   point.SetValuePoint(Point(0.25f, 0.75f));
   oddPoint.SetValuePoint(Point(std::numeric_limits<float32>::quiet_NaN(), 1e30f));
   const ControlPointValue values[] = {
       ControlPointValue(),
       MakeBoolValue(true),
       MakeBoolValue(false),
       MakeFloatValue(0.0f),
       MakeFloatValue(0.5f),
       MakeFloatValue(1.0f),
       MakeFloatValue(-1.0f),
       MakeFloatValue(1e30f),
       MakeFloatValue(-1e30f),
       MakeFloatValue(std::numeric_limits<float32>::quiet_NaN()),
       MakeFloatValue(std::numeric_limits<float32>::infinity()),
       MakeFloatValue(f),
       MakeInt32Value(i),
       MakeInt32Value(INT32_MIN),
       MakeInt64Value(l),
       MakeInt64Value(INT64_MAX),
       MakeStringValue(text),
       MakeStringValue("12"),
       point,
       oddPoint,
   };
   for (uint32 bits = 0; bits < 4; bits++)
   {
      NormFlags flags;
      flags.SetWord(0, bits);
      for (const ControlPointValue& v : values)
      {
         (void)n.NormalizeValue(v, flags).ToString();
         (void)n.NormalizeValue(n.DenormalizeValue(v, flags), flags).ToString();
      }
   }

   String entry = text;
   (void)n.FilterInputCharacter(entry, "5");
   Queue<ControlPointValue> sequence;
   (void)n.EnumerateDenormalizedValueSequence(16, sequence);
   FUZZ_CHECK(sequence.GetNumItems() <= 16);
   (void)n.AcceptsDataTypeKey(i);

   if (const auto* fn = dynamic_cast<const FloatControlPointValueNormalizer*>(&n))
   {
      (void)fn->GetAdjacentValueRaw(fn->GetCenterValueRaw(), true);
      (void)fn->GetAdjacentValueRaw(MakeFloatValue(f), false);
      (void)fn->GetExtremeValueRaw(i);
   }

   const ConstControlPointValueNormalizerRef clone = ConstControlPointValueNormalizerRef(&n, false).Clone();
   if (clone()) FUZZ_CHECK(clone()->CalculateChecksum() == n.CalculateChecksum());
}

/** The text typed into the category's text normalizer, its fader and a command for one of its addresses. */
void ExerciseCategory(ValueCategory category, const Message& archive, const String& text, const uint8* rest,
                      uint32 restSize)
{
   const uint32 variant = archive.what % 16;
   const ConstControlPointValueNormalizerRef n = GetValueParseNormalizer(category, variant);
   if (n())
   {
      Exercise(*n(), text, rest, restSize);
      ControlPointValue message;
      message.SetValueMessage(MessageRef(new Message(archive)));
      (void)n()->NormalizeValue(message, NormFlags()).ToString();
   }

   // The fader between two typed limits (the text split at its middle).
   const String low = text.Substring(0, text.Length() / 2), high = text.Substring(text.Length() / 2);
   const ConstControlPointValueNormalizerRef fader = GetFaderNormalizer(category, true, low, high, variant);
   if (fader())
   {
      const ControlPointValue raw =
          n() ? n()->DenormalizeValue(MakeStringValue(text), NormFlags()) : ControlPointValue();
      const ControlPointValue position = fader()->NormalizeValue(raw, NormFlags());
      // A fader narrowed to its limits keeps to its travel, and so does the law of every kind but the exponential
      // one (frequencies), which does not limit: when the fader is that law itself (limits that take in the whole
      // law, or none the law can place), a typed value beyond the law's range lies beyond the travel.
      const bool keepsToTravel = (dynamic_cast<const ExponentialFloatControlPointValueNormalizer*>(fader()) == nullptr);
      if ((keepsToTravel) && (position.GetValueType() == VALUE_TYPE_FLOAT))
      {
         const float32 t = position.GetValueFloat();
         FUZZ_CHECK(std::isnan(t) || ((t >= -1e-4f) && (t <= 1.0001f)));
      }
      (void)fader()->DenormalizeValue(MakeFloatValue(0.5f), NormFlags()).ToString();
   }

   // A command for the address whose tokens the archive's "cpa" items give.
   ControlPointAddress address;
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
   {
      int16 token = 0;
      if (archive.FindInt16("cpa", i, token).IsOK()) address.SetToken(i, token);
   }
   const ControlPointValue value =
       n() ? n()->DenormalizeValue(MakeStringValue(text), NormFlags()) : MakeStringValue(text);
   (void)ExpandCommandStringMagicTokens(text, address, value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const QuietLog _quiet;
   if (size < 1) return 0;
   const uint8 selector = data[0];
   const uint8* flat = nullptr;
   const uint8* rest = nullptr;
   uint32 flatSize = 0, restSize = 0;
   if (!corvid_fuzz::SplitLengthPrefixed(data + 1, size - 1, flat, flatSize, rest, restSize)) return 0;

   Message archive;
   if (archive.Unflatten(flat, flatSize).IsError()) return 0;
   const String text(reinterpret_cast<const char*>(rest), restSize);
   if ((selector >= FIRST_CATEGORY_SELECTOR) && (selector - FIRST_CATEGORY_SELECTOR < NUM_VALUE_CATEGORIES))
   {
      ExerciseCategory(static_cast<ValueCategory>(selector - FIRST_CATEGORY_SELECTOR), archive, text, rest, restSize);
      return 0;
   }
   if (selector < CORVID_ARRAYITEMS(CODES)) archive.what = CODES[selector];

   const ConstControlPointValueNormalizerRef n = Rebuild(archive);
   if (n() == nullptr) return 0;
   Exercise(*n(), text, rest, restSize);

   // What was rebuilt archives back; from the second round on the archives and checksums stay the same.
   Message second;
   if (n()->SaveToArchive(second).IsError()) return 0; // out of memory only
   const ConstControlPointValueNormalizerRef again = Rebuild(second);
   FUZZ_CHECK(again());
   FUZZ_CHECK(again()->TypeCode() == n()->TypeCode());
   Message third;
   FUZZ_CHECK(again()->SaveToArchive(third).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(third) == corvid_fuzz::FlattenChecked(second));
   FUZZ_CHECK(again()->CalculateChecksum() == n()->CalculateChecksum());
   return 0;
}
