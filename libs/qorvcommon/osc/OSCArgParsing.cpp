/*
 * Turns the bytes of an OSC message into a list of typed values, and builds or compares type-tag
 * strings. ParseOSCArgsAtDepth finds the tag string behind the address and the arguments behind
 * the tags, then walks the tags while one shared cursor moves through the argument bytes;
 * ReadArgument reads the value for one tag. For a nested message the two call each other, with
 * depth counting the levels. A failure at any argument drops the whole list, so callers get either
 * all the values or null.
 */
#include "qorvcommon/osc/OSCArgParsing.h"

#include <cstring>

#include "corvid/regex/RegexTokens.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/core/CoreGeometry.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"
#include "qorvcommon/osc/OSCReadCursor.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
Ref<ListValueSet> NewListValueSet()
{
   ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(LIST_VALUE_SET_TYPE_CODE);
   // The cast gives null when the factory returns nothing or another type; ParseOSCArgsAtDepth
   // then fails the parse.
   return Ref<ListValueSet>(dynamic_cast<ListValueSet*>(set()), set.IsRefCounting());
}

/** Reads one argument of the tag into value; false when it is malformed or cannot be stored. */
bool ReadArgument(char tag, OSCReadCursor& cursor, const char* address, uint32 depth, ControlPointValue& value)
{
   switch (tag)
   {
   case 'i':
   {
      int32 v;
      if (!cursor.Read(v)) return false;
      value.SetValueInt32(v);
      return true;
   }
   case 'f':
   {
      float v;
      if (!cursor.Read(v)) return false;
      value.SetValueFloat(v);
      return true;
   }
   case 'h':
   // Both become a plain 64-bit integer, so GetOSCTypeTag later gives 'h' for a value that was
   // read as 't'.
   case 't':
   {
      int64 v;
      if (!cursor.Read(v)) return false;
      value.SetValueInt64(v);
      return true;
   }
   case 'P':
   {
      float x, y;
      if ((!cursor.Read(x)) || (!cursor.Read(y))) return false;
      value.SetValuePoint(Point(x, y));
      return true;
   }
   case 'A':
   {
      ControlPointAddress a;
      if (!cursor.ReadAddress(a)) return false;
      value.SetValueAddress(a);
      return true;
   }
   case 's':
   {
      const char* text;
      uint32 length;
      if (!cursor.ReadString(text, length)) return false;
      value.SetValueString(String(text, length));
      return true;
   }
   case 'T':
   case 'F':
      // The tag alone carries the value; the cursor stays where it is.
      value.SetValueBool(tag == 'T');
      return true;
   case 'N':
   case 'I':
      value.ChangeType(VALUE_TYPE_UNSET);
      return true;
   case 'b':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, true)) return false;
      ConstByteBufferRef buf = GetByteBufferFromPool(count, bytes);
      if (buf() == nullptr) return false;
      value.SetValueBytes(buf);
      return true;
   }
   case 'C':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, false)) return false;
      Ref<CoreGeometry> geometry(newnothrow CoreGeometry);
      if (geometry() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return false;
      }
      Message archive;
      if ((archive.Unflatten(bytes, count).IsError()) || (geometry()->SetFromArchive(archive).IsError())) return false;
      value.SetValueCoreGeometry(geometry);
      return true;
   }
   case 'M':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, false)) return false;
      MessageRef msg = GetMessageFromPool(bytes, count);
      if (msg() == nullptr) return false;
      value.SetValueMessage(msg);
      return true;
   }
   case 'V':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, false)) return false;
      // The counted bytes are a complete message with an address and tags of its own. A failure
      // inside it fails the outer message too, through the null result.
      Ref<ListValueSet> nested = ParseOSCArgsAtDepth(bytes, count, depth + 1);
      if (nested() == nullptr) return false;
      value.SetValueVList(nested);
      return true;
   }
   default:
      LogTime(LOG_LEVEL_ERRORS, "ParseOSCArgs:  Unknown tag [%c] in OSC command [%s]\n", tag, address);
      return false;
   }
}
} // namespace

Ref<ListValueSet> ParseOSCArgsAtDepth(const uint8* data, uint32 numBytes, uint32 depth)
{
   // The outermost message has depth 0, so 16 levels of 'V' inside it are followed and the 17th is
   // refused. This bounds the recursion, however deep the data nests.
   if ((data == nullptr) || (depth > MAX_OSC_NESTING_DEPTH)) return Ref<ListValueSet>();

   const char* const start = reinterpret_cast<const char*>(data);
   const char* const end = start + numBytes;
   const char* types = OSCGetPointerAfterEndOfString(start, end);
   // A message that ends after its address, or has no ',' there, is refused rather than taken as
   // one without arguments; that needs a tag string of just ",".
   if ((types == nullptr) || (types >= end) || (*types != ',')) return Ref<ListValueSet>();
   const char* args = OSCGetPointerAfterEndOfString(types, end);
   if (args == nullptr) return Ref<ListValueSet>();

   Ref<ListValueSet> list = NewListValueSet();
   if (list() == nullptr) return Ref<ListValueSet>();
   Queue<ControlPointValue>& values = list()->GetValues();
   const uint32 numTags = static_cast<uint32>(strlen(types + 1));
   if (values.EnsureSize(numTags).IsError()) return Ref<ListValueSet>();

   // The cursor's start is an offset into data, not a pointer. For "/a" and ",i", each padded to 4
   // bytes, types is at 4 and args at 8, where the integer begins.
   OSCReadCursor cursor(data, numBytes, static_cast<uint32>(args - start));
   for (const char* tag = types + 1; *tag != '\0'; tag++)
   {
      ControlPointValue v;
      if ((!ReadArgument(*tag, cursor, start, depth, v)) || (values.AddTail(v).IsError())) return Ref<ListValueSet>();
   }
   return list;
}

Ref<ListValueSet> ParseOSCArgs(const uint8* data, uint32 numBytes)
{
   return ParseOSCArgsAtDepth(data, numBytes, 0);
}

char GetOSCTypeTag(const ControlPointValue& value)
{
   switch (value.GetValueType())
   {
   case VALUE_TYPE_UNSET:
      return 'N';
   case VALUE_TYPE_BOOL:
      // A bool has no argument bytes, so its value goes into the tag.
      return value.GetValueBool() ? 'T' : 'F';
   case VALUE_TYPE_FLOAT:
      return 'f';
   case VALUE_TYPE_INT32:
      return 'i';
   case VALUE_TYPE_STRING:
      return 's';
   case VALUE_TYPE_POINT:
      return 'P';
   case VALUE_TYPE_MESSAGE:
      return 'M';
   case VALUE_TYPE_GEOMETRY:
      return 'C';
   case VALUE_TYPE_ADDRESS:
      return 'A';
   case VALUE_TYPE_INT64:
      return 'h';
   case VALUE_TYPE_VLIST:
      return 'V';
   case VALUE_TYPE_BYTES:
      return 'b';
   default:
      return '?';
   }
}

String GetOSCArgTypesString(const ListValueSet& values, uint32 first, bool includeComma)
{
   const Queue<ControlPointValue>& q = values.GetValues();
   String ret(includeComma ? "," : "");
   // The test keeps the unsigned subtraction from wrapping when first is past the end: 5 values
   // from index 2 give 3 tags, from index 7 none.
   const uint32 numTags = (first < q.GetNumItems()) ? (q.GetNumItems() - first) : 0;
   if (ret.EnsureBufferSize(ret.Length() + numTags + 1).IsError()) return "<error>";
   for (uint32 i = first; i < q.GetNumItems(); i++)
   {
      ret += GetOSCTypeTag(q[i]);
   }
   return ret;
}

status_t ValidateOSCArgTypes(const char* expected, const char* actual)
{
   if ((expected == nullptr) || (actual == nullptr) || (expected[0] != ',') || (actual[0] != ','))
      return B_BAD_ARGUMENT;
   const char* want = expected + 1;
   const char* have = actual + 1;
   if (CanWildcardStringMatchMultipleValues(want))
   {
      StringMatcher matcher;
      // The added '*' lets further tags follow, as the prefix comparison below does.
      if (matcher.SetPattern(String(want) + "*", true).IsError()) return B_BAD_ARGUMENT;
      return matcher.Match(have) ? B_NO_ERROR : B_BAD_ARGUMENT;
   }
   const size_t n = strlen(want);
   // An expected ",if" accepts ",ifs" but not ",i", where the actual tags end too soon; "," alone
   // accepts any tags.
   return (strncmp(want, have, n) == 0) ? B_NO_ERROR : B_BAD_ARGUMENT;
}

} // namespace qorvcommon
