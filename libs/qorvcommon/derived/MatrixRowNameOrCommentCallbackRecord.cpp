/*
 * Shows the name or comment of the object assigned to a matrix row, which takes two chained
 * subscriptions. SetupCallback subscribes the address holding the object's id; when a new id
 * arrives, ControlPointValueUpdated drops the string subscription of the old id and makes one for
 * the new. _stringValue holds what is shown: the arrived text, nothing while it is awaited, or the
 * unassigned text when the id is negative.
 */
#include "qorvcommon/derived/MatrixRowNameOrCommentCallbackRecord.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

const String MatrixRowNameOrCommentCallbackRecord::_unassignedStr("(unassigned)");

MatrixRowNameOrCommentCallbackRecord&
MatrixRowNameOrCommentCallbackRecord::operator=(const MatrixRowNameOrCommentCallbackRecord& rhs)
{
   if (this != &rhs)
   {
      SyntheticCallbackRecord::operator=(rhs);
      _idAddress = rhs._idAddress;
      _idValue = rhs._idValue;
      _stringAddress = rhs._stringAddress;
      _stringValue = rhs._stringValue;
   }
   return *this;
}

void MatrixRowNameOrCommentCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _idAddress = ControlPointAddress();
   _idValue = ControlPointValue();
   _stringAddress = ControlPointAddress();
   _stringValue = MakeStringValue(_unassignedStr);
}

void MatrixRowNameOrCommentCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                         const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   _idAddress = ControlPointAddress();
   _idValue = ControlPointValue();
   _stringAddress = ControlPointAddress();
   _stringValue = MakeStringValue(_unassignedStr);

   const int16 row = address.GetNthIndexValue(0, 0);
   // A Tessera address picks map B only when it names B, and map A otherwise; other addresses
   // follow the row's trajectory.
   if (HasToken(address, tok::Tessera))
      _idAddress =
          ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, HasToken(address, tok::B) ? tok::B : tok::A, row);
   else
      _idAddress = ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::ID, row);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_idAddress), this);
}

void MatrixRowNameOrCommentCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value)
{
   if (address == _idAddress)
   {
      // The same id again would otherwise drop and remake the string subscription and blank the
      // text meanwhile.
      if (value == _idValue) return;
      // The old subscription has to go while _stringAddress still names it; the new one is built
      // from _idValue, hence the assignment in between.
      if (_idValue.GetValueInt32(-1) >= 0) SetSubscribeToStringControlPoint(false);
      _idValue = value;
      if (_idValue.GetValueInt32(-1) >= 0) SetSubscribeToStringControlPoint(true);
      ScheduleUpdateSyntheticValue();
   }
   else if ((_stringAddress.GetToken(0) != 0) && (address == _stringAddress))
   {
      _stringValue = value;
      ScheduleUpdateSyntheticValue();
   }
}

void MatrixRowNameOrCommentCallbackRecord::SetSubscribeToStringControlPoint(bool subscribe)
{
   if (subscribe)
   {
      const int32 id = _idValue.GetValueInt32(-1);
      const int16 kind = HasToken(GetAddress(), tok::Comment) ? tok::Comment : tok::Name;
      // The object number as the address text writes it: index id - 1, or the index written "0" for object 0.
      const int32 index = (id > 0) ? (id - 1) : ONE_BASED_ZERO_TOKEN;
      _stringValue = ControlPointValue();
      // Reached by ids above 32768: id 32769 gives index 32768, one past the int16 range.
      // _stringAddress then stays null.
      if (index > INT16_MAX) return; // no object can have that number: nothing to show
      // Token 1 of the id address is Tessera or Trajectory, so it names the kind of object whose
      // string is wanted.
      _stringAddress = ControlPointAddress(_idAddress.GetToken(1), kind, index);
      (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_stringAddress), this);
   }
   else
   {
      if (_stringAddress.GetToken(0) != 0)
         (void)GetGateway()->RemoveMixerSubscription(SingleAddressSet(_stringAddress), this);
      _stringAddress = ControlPointAddress();
      _stringValue = MakeStringValue(_unassignedStr);
   }
}

ControlPointValue MatrixRowNameOrCommentCallbackRecord::CalculateSyntheticValue() const
{
   // Until the first id arrives the value stays empty, rather than claiming that nothing is
   // assigned.
   return (_idValue.GetValueType() == VALUE_TYPE_UNSET) ? ControlPointValue() : _stringValue;
}

} // namespace qorvcommon
