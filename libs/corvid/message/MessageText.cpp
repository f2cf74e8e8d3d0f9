// The multi-line text form of messages, for logs and debugging.
#include "corvid/message/Message.h"

namespace corvid
{
namespace corvid_message_imp
{

// Handles a field whose single value is stored inline; arrays print themselves. Each case gives
// the value index 0, so the line looks like the first line of an array.
void MessageField::SingleAddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const
{
   switch (_typeCode)
   {
   case B_BOOL_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%i]", GetInlineItemAsBool() ? 1 : 0, s);
      break;
   case B_INT8_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%i]", static_cast<int>(GetInlineItemAsInt8()), s);
      break;
   case B_INT16_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%i]", static_cast<int>(GetInlineItemAsInt16()), s);
      break;
   case B_INT32_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%i]", static_cast<int>(GetInlineItemAsInt32()), s);
      break;
   case B_INT64_TYPE:
      // The cast makes the argument match %lli, whichever type int64 is on the platform.
      AddFormattedSingleItemToString(indentLevel, "[%lli]", static_cast<long long>(GetInlineItemAsInt64()), s);
      break;
   case B_FLOAT_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%f]", static_cast<double>(GetInlineItemAsFloat()), s);
      break;
   case B_DOUBLE_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%f]", GetInlineItemAsDouble(), s);
      break;
   case B_POINTER_TYPE:
      AddFormattedSingleItemToString(indentLevel, "[%p]", GetInlineItemAsPointer(), s);
      break;
   case B_POINT_TYPE:
   {
      String text;
      AppendPointText(text, GetInlineItemAsPoint());
      AddSingleItemToString(indentLevel, text.Cstr(), s);
      break;
   }
   case B_RECT_TYPE:
   {
      String text;
      AppendRectText(text, GetInlineItemAsRect());
      AddSingleItemToString(indentLevel, text.Cstr(), s);
      break;
   }
   case B_STRING_TYPE:
      // The text is appended directly, without going through a format, so the indent and the "
      // 0. " prefix are written out here. They must match what AddSingleItemToString() produces.
      AppendIndent(s, indentLevel);
      s += "    0. [";
      s += GetInlineItemAsString();
      s += "]\n";
      break;
   case B_MESSAGE_TYPE:
      MessageDataArray::AddItemDescriptionToString(indentLevel, 0, _u._message(), s, maxRecurseLevel);
      break;
   default:
   {
      // Tags and raw values: a byte buffer shows its bytes, anything else its address.
      const RefCountable* rc = GetInlineItemAsRefCountable();
      // A null reference also fails this cast and is printed as a null address by the other
      // branch.
      if (const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(rc))
         ByteBufferDataArray::AddItemDescriptionToString(indentLevel, 0, bb, s);
      else
         AddFormattedSingleItemToString(indentLevel, "%p", static_cast<const void*>(rc), s);
      break;
   }
   }
}

// A field in neither of these two states holds no value to show and adds nothing.
void MessageField::AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const
{
   if (_state == FIELD_STATE_ARRAY)
      _u._array()->AddToString(s, maxRecurseLevel, indentLevel);
   else if (_state == FIELD_STATE_INLINE)
      SingleAddToString(s, maxRecurseLevel, indentLevel);
}

} // namespace corvid_message_imp

void Message::AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const
{
   using namespace corvid_message_imp;

   // Four characters and a NUL. The buffer is reused for every field below, so its text must be
   // appended before the next conversion.
   char code[5];
   TypeCodeToText(what, code);
   AppendIndent(s, indentLevel);
   // The code appears three ways: 0x41424344 is shown as 'ABCD' (1094861636/0x41424344).
   AppendFormat(s, "Message:  what='%s' (%i/0x%x), entryCount=%i, flatSize=%u checksum=%u\n", code,
                static_cast<int32>(what), what, static_cast<int32>(GetNumNames()), FlattenedSize(),
                CalculateChecksum(false));

   // Doesn't ask IsFlattenable(), so pointers and tags, which the flat form leaves out, are listed
   // too.
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& mf = it.CurrentValue();
      TypeCodeToText(mf.TypeCode(), code);
      AppendIndent(s, indentLevel);
      s += "  Entry: Name=[";
      // Appended as plain text, so a percent sign in a name is not taken for a format.
      s += it.CurrentKey();
      AppendFormat(s, "], GetNumItems()=%i, TypeCode()='%s' (%i) flatSize=%u checksum=%u\n",
                   static_cast<int32>(mf.GetNumItems()), code, static_cast<int32>(mf.TypeCode()), mf.FlattenedSize(),
                   mf.CalculateChecksum(false));
      mf.AddToString(s, maxRecurseLevel, indentLevel);
   }
}

String Message::ToString(uint32 maxRecurseLevel, int32 indentLevel) const
{
   String s;
   AddToString(s, maxRecurseLevel, indentLevel);
   return s;
}

void Message::PrintToStream(FILE* optFile, uint32 maxRecurseLevel, int32 indentLevel) const
{
   // The whole text is built in memory first and then written with a single call. A null file
   // means standard output.
   const String s = ToString(maxRecurseLevel, indentLevel);
   fputs(s.Cstr(), optFile ? optFile : stdout);
}

} // namespace corvid
