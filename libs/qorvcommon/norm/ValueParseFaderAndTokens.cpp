// The fader normalizer and the command-string tokens, built on the category and value-parse catalogues.
#include <cmath>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Levels in decibels, whose faders follow the 100-unit law. */
constexpr ValueCategory LEVEL_CATEGORY = 12;

/** The law's position of a typed limit, within 0 .. 1; a limit the law cannot place (not a number) gives
 *  unreadable, so that the fader keeps that end of its travel. */
float32 LawPosition(const IControlPointValueNormalizer& law, const IControlPointValueNormalizer& parser,
                    const String& text, float32 unreadable)
{
   const ControlPointValue raw = parser.DenormalizeValue(MakeStringValue(text), NormFlags());
   const float32 t = law.NormalizeValue(raw, NormFlags()).GetValueFloat(-1.0f);
   if (std::isnan(t)) return unreadable;
   return (t < 0.0f) ? 0.0f : ((t > 1.0f) ? 1.0f : t);
}

String UserFriendlyAddressText(const ControlPointAddress& address)
{
   if (address.GetToken(0) == 0) return "(Unset)";
   IndexedBlockAddressSet slots;
   (void)slots.SetFromControlPointAddress(address, true);
   return slots.ToUserFriendly().ToString(true, true);
}

} // namespace

ConstControlPointValueNormalizerRef GetFaderNormalizer(ValueCategory category, bool limitRange, const String& lowText,
                                                       const String& highText, uint32 variant)
{
   const ConstControlPointValueNormalizerRef law =
       (category == LEVEL_CATEGORY) ? GetKeltor2DecibelsNormalizer() : GetNormalizerForValueCategory(category);
   if ((!limitRange) || (law() == nullptr)) return law;

   const ConstControlPointValueNormalizerRef parser = GetValueParseNormalizer(category, variant);
   if (parser() == nullptr) return ConstControlPointValueNormalizerRef();

   const float32 t0 = LawPosition(*law(), *parser(), lowText, 0.0f);
   const float32 t1 = LawPosition(*law(), *parser(), highText, 1.0f);
   if ((t0 <= 0.0f) && (t1 >= 1.0f)) return law; // the limits take in the whole law

   // The law, then the part t0 .. t1 of its travel stretched over the whole fader.
   LinearFloatControlPointValueNormalizer* stretch =
       newnothrow LinearFloatControlPointValueNormalizer(MakeFloatValue(t0), MakeFloatValue(t1));
   MultiStageControlPointValueNormalizer* fader = newnothrow MultiStageControlPointValueNormalizer();
   const ConstControlPointValueNormalizerRef stretchRef(stretch);
   const ConstControlPointValueNormalizerRef faderRef(fader);
   if ((stretch == nullptr) || (fader == nullptr) || (fader->AddStage(law).IsError()) ||
       (fader->AddStage(stretchRef).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ConstControlPointValueNormalizerRef();
   }
   return faderRef;
}

String ExpandCommandStringMagicTokens(const String& command, const ControlPointAddress& address,
                                      const ControlPointValue& value)
{
   String result = command;
   if (result.IsEmpty()) return result;

   if (result.IndexOf("%address") >= 0)
   {
      (void)result.Replace("%address", UserFriendlyAddressText(address));
      if (result.IsEmpty()) return result;
   }

   if (result.IndexOf("%value") >= 0)
   {
      const ConstControlPointValueNormalizerRef n =
          GetValueParseNormalizer(GetAddressInfo(address).GetValueCategory(), 7);
      const String text = n() ? n()->NormalizeValue(value, NormFlags()).GetValueString() : value.ToString(false);
      (void)result.Replace("%value", text);
   }
   return result;
}

} // namespace qorvcommon
