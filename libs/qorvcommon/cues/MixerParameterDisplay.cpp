/*
 * Picks the normalizer for an address's values: the value category in the address's catalogue
 * info, together with the variant, selects one of the value-parse normalizers.
 */
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/cues/MixerParameterValueTarget.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"

using namespace corvid;

namespace qorvcommon
{

ConstRef<IControlPointValueNormalizer> GetDisplayNormalizerForAddress(const ControlPointAddress& address,
                                                                      uint32 variant)
{
   return GetValueParseNormalizer(GetAddressInfo(address).GetValueCategory(), variant);
}

} // namespace qorvcommon
