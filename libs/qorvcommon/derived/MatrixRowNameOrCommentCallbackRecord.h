// [MatrixRow, Trajectory | Tessera, Name | Comment, (A | B,) row]: the name or comment of the trajectory or map
// assigned to a matrix row. The record follows the row's ID control point and moves its text subscription to the
// object's own name or comment control point whenever the ID changes; "(unassigned)" while the row has none.
#ifndef QORVCOMMON_DERIVED_MATRIXROWNAMEORCOMMENTCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_MATRIXROWNAMEORCOMMENTCALLBACKRECORD_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

class MatrixRowNameOrCommentCallbackRecord : public SyntheticCallbackRecord
{
public:
   /** The text shown for a row without an object. */
   static const corvid::String _unassignedStr;

   MatrixRowNameOrCommentCallbackRecord() = default;
   MatrixRowNameOrCommentCallbackRecord& operator=(const MatrixRowNameOrCommentCallbackRecord& rhs);

   /** Leaving the hub ends both subscriptions; then the ID and the text are forgotten. */
   void ResetCallback() override;
   /** Attaches, then subscribes the row's ID control point. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** Empty until an ID arrives, then the text (or "(unassigned)"). */
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   /** Subscribes the text of the current ID's object, or ends that subscription. */
   void SetSubscribeToStringControlPoint(bool subscribe);

   const ControlPointAddress& GetIDAddress() const { return _idAddress; }
   const ControlPointAddress& GetStringAddress() const { return _stringAddress; }

private:
   ControlPointAddress _idAddress;
   ControlPointValue _idValue;
   ControlPointAddress _stringAddress;
   ControlPointValue _stringValue;
};

} // namespace qorvcommon

#endif
