/*
 * Mirrors one control point under a second address and converts values both ways. Setup strips the
 * first token, picks a normalizer by value category and subscribes to what remains. Incoming
 * updates are cached raw and converted only when CalculateSyntheticValue runs, while sets are
 * converted back and sent to the wrapped point through the gateway. The two setups at the end
 * differ only in the normalizer lookup they pass.
 */
#include "qorvcommon/derived/WrapperCallbackRecords.h"

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

WrapperCallbackRecord& WrapperCallbackRecord::operator=(const WrapperCallbackRecord& rhs)
{
   if (this != &rhs)
   {
      SyntheticCallbackRecord::operator=(rhs);
      _wrappedAddress = rhs._wrappedAddress;
      _wrappedValue = rhs._wrappedValue;
      _normalizer = rhs._normalizer;
   }
   return *this;
}

void WrapperCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _wrappedAddress = ControlPointAddress();
   _wrappedValue = ControlPointValue();
   _normalizer.Reset();
}

void WrapperCallbackRecord::SetupWrapper(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address,
                                         ConstControlPointValueNormalizerRef (*lookUp)(int32 category))
{
   // Attaching comes first, since the subscription below goes through GetGateway().
   SyntheticCallbackRecord::SetupCallback(hub, address);
   _wrappedAddress = ControlPointAddress();
   // [ASCII, a, b] becomes [a, b]: each token moves down one place, and the last slot keeps the
   // default from the fresh address above.
   for (uint32 i = 1; i < ControlPointAddress::NUM_TOKENS; i++) _wrappedAddress.SetToken(i - 1, address.GetToken(i));
   // The category is that of the wrapped address, not the wrapper's own, and the normalizer is in
   // place before the subscription can bring a value.
   _normalizer = lookUp(GetAddressInfo(_wrappedAddress).GetValueCategory());
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_wrappedAddress), this);
}

void WrapperCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
   if (!(address == _wrappedAddress)) return;
   _wrappedValue = value;
   ScheduleUpdateSyntheticValue();
}

ControlPointValue WrapperCallbackRecord::CalculateSyntheticValue() const
{
   return _normalizer() ? _normalizer()->NormalizeValue(_wrappedValue, NormFlags()) : _wrappedValue;
}

bool WrapperCallbackRecord::ForwardSet(const ControlPointValue& value, ValueType accepted)
{
   if (value.GetValueType() != accepted) return false;
   const ControlPointValue raw = _normalizer() ? _normalizer()->DenormalizeValue(value, NormFlags()) : value;
   (void)GetGateway()->SetControlPointValues(SingleAddressSet(_wrappedAddress), SingleValueSet(raw), this,
                                             MixerFlags());
   // The cached value is left alone here; the shown value follows once the wrapped point's update
   // arrives in ControlPointValueUpdated.
   return false;
}

void StringWrapperCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                const ControlPointAddress& address)
{
   // Variant 7: the time-code format a user reads unless a caller has a format of its own.
   SetupWrapper(hub, address, [](int32 category) { return GetValueParseNormalizer(category, 7); });
}

void NormalizedWrapperCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                    const ControlPointAddress& address)
{
   SetupWrapper(hub, address, [](int32 category) { return GetNormalizerForValueCategory(category); });
}

} // namespace qorvcommon
