/*
 * Publishes values that depend on no other control point: each SetupCallback attaches the record
 * and then calls UpdateSyntheticValue itself, since there is no input whose arrival could trigger
 * the calculation.
 */
#include "qorvcommon/derived/InputlessCallbackRecords.h"

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"

using namespace corvid;

namespace qorvcommon
{

void AddressInfoCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                              const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   UpdateSyntheticValue();
}

ControlPointValue AddressInfoCallbackRecord::CalculateSyntheticValue() const
{
   MessageRef msg = GetMessageFromPool(0);
   // An archive that fails part-way is dropped, so the value holds either a complete message or a
   // null one.
   if ((msg()) && (GetAddressInfo(GetAddress()).SaveToArchive(*msg()).IsError())) msg.Reset();
   ControlPointValue ret;
   ret.SetValueMessage(msg);
   return ret;
}

void UDPPanicCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   UpdateSyntheticValue();
}

ControlPointValue UDPPanicCallbackRecord::CalculateSyntheticValue() const
{
   const BasicControlPointValueUpdateGateway* hub = GetHub();
   ControlPointValue ret;
   ret.SetValueBool((hub) && (hub->IsUDPPanicked()));
   return ret;
}

} // namespace qorvcommon
