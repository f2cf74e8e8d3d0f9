// Records without inputs of their own, computed when set up: an address's info archived as a message, and the
// multicast metering's panic state.
#ifndef QORVCOMMON_DERIVED_INPUTLESSCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_INPUTLESSCALLBACKRECORDS_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

/** [Info, ...]: the archived address info of the record's own address (a null message when it cannot be made). */
class AddressInfoCallbackRecord : public SyntheticCallbackRecord
{
public:
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Attaches and publishes. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
};

/** [System, Meter, Fault]: whether the hub's multicast metering reports a panic; false without a hub. */
class UDPPanicCallbackRecord : public SyntheticCallbackRecord
{
public:
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Attaches and publishes. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
};

} // namespace qorvcommon

#endif
