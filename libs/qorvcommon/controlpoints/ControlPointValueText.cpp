// The debug texts of a control-point value: a one-line text and a print on the standard output.
#include <cstdio>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HexDump.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

// Gives debug texts that name the kind by a letter in brackets, as in "value(i)=5". ToString
// builds a string and puts the context, if any, at the end; PrintToStream writes to standard
// output and puts it in front. They switch over the kind separately, so a new kind needs a case in
// both. Verbose spells out messages and byte buffers, which otherwise appear as a pointer or as a
// hash and size. Null references are tested before use.
String ControlPointValue::ToString(bool verbose) const
{
   String s;
   switch (GetValueType())
   {
   case VALUE_TYPE_UNSET:
      s = "unset";
      break;
   case VALUE_TYPE_BOOL:
      s = FormattedText("value(b)=%i", GetValueBool() ? 1 : 0);
      break;
   case VALUE_TYPE_FLOAT:
      s = FormattedText("value(f)=%f", static_cast<double>(GetValueFloat()));
      break;
   case VALUE_TYPE_INT32:
      s = FormattedText("value(i)=%i", static_cast<int>(GetValueInt32()));
      break;
   case VALUE_TYPE_STRING:
      s = "value(s)=";
      s += GetValueString();
      break;
   case VALUE_TYPE_POINT:
      s = FormattedText("value(p)=%f,%f", static_cast<double>(GetValuePoint().x()),
                        static_cast<double>(GetValuePoint().y()));
      break;
   case VALUE_TYPE_MESSAGE:
   {
      const Message* msg = GetValueMessage()();
      s = "value(m)=";
      if (!verbose)
         s += PointerText(msg);
      else if (msg == nullptr)
         s += "NULL";
      else
         s += msg->ToString().Trim();
      break;
   }
   case VALUE_TYPE_GEOMETRY:
   {
      const IValueGeometry* geom = GetValueCoreGeometry()();
      s = "value(C)=";
      // The geometry's flag has the opposite sense to verbose, hence the negation.
      s += geom ? geom->ToString(!verbose) : String("NULL");
      break;
   }
   case VALUE_TYPE_ADDRESS:
      s = "value(a)=";
      s += GetValueAddress().ToString(false, nullptr);
      break;
   case VALUE_TYPE_INT64:
      s = FormattedText("value(L)=%lli", static_cast<long long>(GetValueInt64()));
      break;
   case VALUE_TYPE_VLIST:
   {
      const ListValueSet* list = GetValueVList()();
      s = "value(v)=";
      s += list ? list->ToString() : String("NULL");
      break;
   }
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* bytes = GetValueBytes()();
      if (verbose)
      {
         s = "value(B)=(";
         s += bytes ? HexBytesToString(bytes->GetBuffer(), bytes->GetNumBytes()) : String("NULL");
         s += ")";
      }
      else
      {
         const uint32 n = bytes ? bytes->GetNumBytes() : 0;
         // The hash lets two buffers be compared in a log without dumping their bytes. A null
         // buffer shows as hash=0 and size=0, so only the verbose form, with its NULL, names it as
         // null.
         const uint32 hash = bytes ? CalculateHashCode(bytes->GetBuffer(), n) : 0;
         s = FormattedText("value(B)=(hash=%u,size=%u)", static_cast<unsigned>(hash), static_cast<unsigned>(n));
      }
      break;
   }
   case VALUE_TYPE_TPTB:
   {
      const TrajectoryPlaybackTimeBase* tb = GetValueTPTB()();
      s = "value(T)=";
      s += tb ? tb->ToString() : String("NULL");
      break;
   }
   default:
      s = FormattedText("type=%u???", static_cast<unsigned>(GetValueType()));
      break;
   }

   // Added after the switch so that it follows the text of whichever kind was chosen, an unknown
   // one included.
   if (HasContextInfo())
   {
      s += " (";
      s += GetContextInfo().ToString();
      s += ")";
   }
   return s;
}

// Does not go through ToString, because messages, value lists and time bases print themselves
// straight to the output. The "CPV" prefix is written without a line break, so each case has to
// finish the line it starts.
void ControlPointValue::PrintToStream() const
{
   if (HasContextInfo())
      printf("CPV (@%s) ", GetContextInfo().ToString().Cstr());
   else
      printf("CPV ");

   switch (GetValueType())
   {
   case VALUE_TYPE_UNSET:
      printf("unset\n");
      break;
   case VALUE_TYPE_BOOL:
      printf("value(b)=%i\n", GetValueBool() ? 1 : 0);
      break;
   case VALUE_TYPE_FLOAT:
      printf("value(f)=%f\n", static_cast<double>(GetValueFloat()));
      break;
   case VALUE_TYPE_INT32:
      printf("value(i)=%i\n", static_cast<int>(GetValueInt32()));
      break;
   case VALUE_TYPE_INT64:
      printf("value(L)=%lli\n", static_cast<long long>(GetValueInt64()));
      break;
   case VALUE_TYPE_STRING:
      printf("value(s)=%s\n", GetValueString().Cstr());
      break;
   case VALUE_TYPE_POINT:
      printf("value(p)=%f,%f\n", static_cast<double>(GetValuePoint().x()), static_cast<double>(GetValuePoint().y()));
      break;
   case VALUE_TYPE_MESSAGE:
   {
      const Message* msg = GetValueMessage()();
      // The line is ended before the message prints itself, so its own output starts on a fresh
      // line.
      printf("value(m)=%s\n", msg ? "" : "<null>");
      if (msg) msg->PrintToStream();
      break;
   }
   case VALUE_TYPE_GEOMETRY:
   {
      const IValueGeometry* geom = GetValueCoreGeometry()();
      printf("value(C)=%s\n", geom ? "" : "<null>");
      // Passes false, the same flag that ToString uses when it is verbose.
      if (geom) printf("%s\n", geom->ToString(false).Cstr());
      break;
   }
   case VALUE_TYPE_ADDRESS:
      printf("value(a)=%s\n", GetValueAddress().ToString(false, nullptr).Cstr());
      break;
   case VALUE_TYPE_VLIST:
   {
      const ListValueSet* list = GetValueVList()();
      // No line break here: the list's own output continues this line, and only the null case adds
      // its own.
      printf("value(v)=");
      if (list)
         list->PrintToStream();
      else
         printf("<null>\n");
      break;
   }
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* bytes = GetValueBytes()();
      printf("value(B)=");
      if (bytes)
         PrintHexBytes(bytes->GetBuffer(), bytes->GetNumBytes(), nullptr, 16, stdout);
      else
         printf("<null>\n");
      break;
   }
   case VALUE_TYPE_TPTB:
   {
      const TrajectoryPlaybackTimeBase* tb = GetValueTPTB()();
      printf("value(T)=");
      if (tb)
         tb->PrintToStream();
      else
         printf("<null>\n");
      break;
   }
   default:
      printf("type=%u???\n", static_cast<unsigned>(GetValueType()));
      break;
   }
}

} // namespace qorvcommon
