// [Input | Output, Channel, Test, Active, Index]: the zero-based channel that the system's channel test is on, or -1.
// The test runs on inputs or outputs ([System, Active, Channel, Test, Type] names which by its category token),
// over the one-based channel list text of [.., Channel, Test, Channel, Set]; [.., Channel, Test, Active, Offset]
// is the position reached in that list while the status ([.., Channel, Test, Status]) is 2 or 3.
#ifndef QORVCOMMON_DERIVED_TESTINDEXCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_TESTINDEXCALLBACKRECORD_H

#include "corvid/util/Queue.h"
#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

class TestIndexCallbackRecord : public SyntheticCallbackRecord
{
public:
   /** [System, Active, Channel, Test, Type]. */
   static const ControlPointAddress _typeAddress;

   /** The test type no record of this kind has as its first token. */
   static constexpr corvid::int16 NO_TEST_TYPE = static_cast<corvid::int16>(0x8003);

   /** The synthetic reset, then the inputs are forgotten (the built addresses stay). */
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Attaches, then subscribes the test's type, status, offset and channel list. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
   void ClearInputs();

   ControlPointAddress _statusAddress;
   ControlPointAddress _offsetAddress;
   ControlPointAddress _setAddress;
   corvid::int16 _testType = NO_TEST_TYPE;
   corvid::int32 _status = -1;
   corvid::int32 _offset = -1;
   corvid::Queue<corvid::int16> _channels;
};

} // namespace qorvcommon

#endif
