/*
 * Works out which channel a running channel test is on from four subscribed inputs: the test's
 * type, status, offset and channel list. Each matching update stores its input and schedules a
 * recalculation, which yields a channel only when all four agree. Setup builds three of the
 * addresses from the record's own first token, so the same code serves inputs and outputs.
 */
#include "qorvcommon/derived/TestIndexCallbackRecord.h"

#include "qorvcommon/controlpoints/IndexSequenceText.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

const ControlPointAddress TestIndexCallbackRecord::_typeAddress(tok::System, tok::Active, tok::Channel, tok::Test,
                                                                tok::Type);

void TestIndexCallbackRecord::ClearInputs()
{
   _testType = NO_TEST_TYPE;
   _status = -1;
   _offset = -1;
   _channels.Clear();
}

void TestIndexCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   ClearInputs();
}

void TestIndexCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                            const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   // The inputs are emptied before the subscription is made, so values it delivers are not wiped
   // again.
   ClearInputs();
   const int16 kind = address.GetToken(0);
   _statusAddress = ControlPointAddress(kind, tok::Channel, tok::Test, tok::Status);
   _offsetAddress = ControlPointAddress(kind, tok::Channel, tok::Test, tok::Active, tok::Offset);
   _setAddress = ControlPointAddress(kind, tok::Channel, tok::Test, tok::Channel, tok::Set);
   const ControlPointAddress inputs[] = {_typeAddress, _statusAddress, _offsetAddress, _setAddress};
   (void)GetGateway()->AddMixerSubscription(ListAddressSet(inputs, 4), this);
}

void TestIndexCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                       const ControlPointValue& value)
{
   if (address == _typeAddress)
      _testType = static_cast<int16>(value.GetValueInt32(-1));
   else if (address == _statusAddress)
      _status = value.GetValueInt32(-1);
   else if (address == _offsetAddress)
      _offset = value.GetValueInt32(-1);
   else if (address == _setAddress)
      _channels = ParseIndexSequenceFromString(value.GetValueString(), 1, nullptr);
   else
      return;
   ScheduleUpdateSyntheticValue();
}

ControlPointValue TestIndexCallbackRecord::CalculateSyntheticValue() const
{
   int32 channel = -1;
   // The type must match this record's first token, so an output test leaves the input record at
   // -1. The bound on the offset also covers an empty list: with channels 4, 7 and 9 stored,
   // offset 1 gives 7, while offset 3 keeps -1.
   if ((_testType == GetAddress().GetToken(0)) && ((_status == 2) || (_status == 3)) && (_offset >= 0) &&
       (static_cast<uint32>(_offset) < _channels.GetNumItems()))
      channel = _channels[_offset];
   ControlPointValue ret;
   ret.SetValueInt32(channel);
   return ret;
}

} // namespace qorvcommon
