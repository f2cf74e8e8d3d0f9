// Content checksums of messages and fields: independent of field order and of inline-versus-array storage.
#include "corvid/message/Message.h"

namespace corvid
{
namespace corvid_message_imp
{

// Turns one inline value into a 32-bit v and adds the type code and 1, so that it gives the same
// sum as an array holding that value alone; the two formulas have to change together.
uint32 MessageField::SingleCalculateChecksum(bool countNonFlattenableFields) const
{
   CORVID_ASSERT(_state == FIELD_STATE_INLINE, "SingleCalculateChecksum() called on empty field");
   uint32 v;
   switch (_typeCode)
   {
   case B_BOOL_TYPE:
      v = GetInlineItemAsBool() ? 1 : 0;
      break;
   case B_INT8_TYPE:
      // Going through int32 extends the sign, so an int8 of -1 becomes 0xFFFFFFFF, exactly as an
      // int32 of -1 does.
      v = static_cast<uint32>(static_cast<int32>(GetInlineItemAsInt8()));
      break;
   case B_INT16_TYPE:
      v = static_cast<uint32>(static_cast<int32>(GetInlineItemAsInt16()));
      break;
   case B_INT32_TYPE:
      v = static_cast<uint32>(GetInlineItemAsInt32());
      break;
   case B_INT64_TYPE:
      v = Int64Checksum(GetInlineItemAsInt64());
      break;
   case B_FLOAT_TYPE:
      v = FloatChecksum(GetInlineItemAsFloat());
      break;
   case B_DOUBLE_TYPE:
      v = DoubleChecksum(GetInlineItemAsDouble());
      break;
   case B_POINT_TYPE:
      v = PointChecksum(GetInlineItemAsPoint());
      break;
   case B_RECT_TYPE:
      v = RectChecksum(GetInlineItemAsRect());
      break;
   case B_STRING_TYPE:
      v = StringChecksum(GetInlineItemAsString());
      break;
   case B_MESSAGE_TYPE:
      v = _u._message() ? _u._message()->CalculateChecksum(countNonFlattenableFields) : 0;
      break;
   case B_TAG_TYPE:
   case B_POINTER_TYPE:
      // The value plays no part here: fields that differ just in the pointer or tag they hold get
      // equal checksums.
      v = 0;
      break;
   default:
      v = ByteBufferDataArray::ItemChecksum(_u._flat());
      break;
   }
   return _typeCode + 1 + v;
}

uint32 MessageField::CalculateChecksum(bool countNonFlattenableFields) const
{
   switch (_state)
   {
   case FIELD_STATE_ARRAY:
      return _u._array()->CalculateChecksum(countNonFlattenableFields);
   case FIELD_STATE_INLINE:
      return SingleCalculateChecksum(countNonFlattenableFields);
   default:
      return _typeCode; // the array formula with no items
   }
}

} // namespace corvid_message_imp

uint32 Message::CalculateChecksum(bool countNonFlattenableFields) const
{
   uint32 sum = what;
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const corvid_message_imp::MessageField& mf = it.CurrentValue();
      if ((!countNonFlattenableFields) && (!mf.IsFlattenable())) continue;
      const String& name = it.CurrentKey();
      const uint32 h = CalculateHashCode(name.Cstr(), name.Length(), 0);
      // Addition makes field order irrelevant, while the factor h ties contents to their name: h =
      // 5 and a field checksum of 10 add 5 + 0 + 50 = 55. With h = 0 the product vanishes, and the
      // extra 1 still records that the field exists.
      sum += h + ((h == 0) ? 1 : 0) + h * mf.CalculateChecksum(countNonFlattenableFields);
   }
   return sum;
}

} // namespace corvid
