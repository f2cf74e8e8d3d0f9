/*
 * Turns the bytes of an OSC packet into indented text for people to read. DumpAux tells a bundle
 * from a message by the marker, DumpBundle calls it back for each element, and DumpArgument calls
 * it for a 'V' argument, so the dump recurses with a DumpDepth handed down by value. A malformed
 * element or value list leaves the error text in its own place and the dump goes on around it. The
 * shared tooDeep flag is the exception: it unwinds every level and turns the whole result into the
 * error text.
 */
#include "qorvcommon/osc/OSCMessageDump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corvid/message/Message.h"
#include "corvid/util/HexDump.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"
#include "qorvcommon/osc/OSCReadCursor.h"

using namespace corvid;

namespace qorvcommon
{

const char* const OSC_DUMP_PARSE_ERROR_TEXT = "(Error Parsing OSC Data)";

namespace
{

// Output past 511 characters is cut, so only short pieces go through here; text of unbounded
// length (strings, hex bytes, nested dumps) is appended with += instead. The attribute makes the
// compiler check the arguments against the format.
void AppendFormat(String& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(String& out, const char* format, ...)
{
   char buf[512]; // room for any "%f" of a double
   va_list args;
   va_start(args, format);
   (void)vsnprintf(buf, sizeof(buf), format, args);
   va_end(args);
   out += buf;
}

String AddressText(const ControlPointAddress& a)
{
   // A token count of 0 means there is no user-friendly form to ask for, so the address is then
   // written with its plain ToString.
   const uint8 numTokens = GetAddressInfo(a).GetNumTokens();
   if (numTokens != 0) return a.ToUserFriendly(numTokens).ToString(true);
   return a.ToString(ControlPointAddress::IsCategoryToken(a.GetToken(0)));
}

/** How deep the dump is: value lists ('V') and bundles are nested separately, bundles as deep as the writer makes
 *  them. */
struct DumpDepth
{
   uint32 lists;
   uint32 bundles;
};

/** The dump of one packet, bundle element or nested message: the error text when it is malformed. Nesting past
 *  the limits sets tooDeep, which makes the whole dump the error text. */
String DumpAux(const uint8* data, uint32 numBytes, uint32 indent, DumpDepth depth, bool& tooDeep);

bool DumpBundle(const uint8* data, uint32 numBytes, uint32 indent, DumpDepth depth, const String& pad, String& out,
                bool& tooDeep)
{
   out += pad;
   out += "Begin OSC Bundle\n";
   uint32 pos = 16; // past the marker and the (unprinted) time tag
   // DumpAux made sure of at least 16 bytes, and the size check below keeps pos at or under
   // numBytes, so this unsigned subtraction can't wrap. One to three bytes left over at the end
   // are ignored.
   while (numBytes - pos >= 4)
   {
      const uint32 size = LoadBigEndian<uint32>(data + pos);
      pos += 4;
      // Compared with the bytes left rather than as pos + size, which could wrap for a huge size.
      // Returning false drops the elements already dumped too, as DumpAux then gives the error
      // text for the whole bundle.
      if (size > numBytes - pos) return false;
      out += DumpAux(data + pos, size, indent + 3, DumpDepth{depth.lists, depth.bundles + 1}, tooDeep);
      if (tooDeep) return false;
      pos += size;
   }
   return true;
}

/** One argument's line (after its "Arg #n: " prefix); false for missing bytes, stop set for an unknown tag. */
bool DumpArgument(char tag, OSCReadCursor& cursor, uint32 indent, DumpDepth depth, String& out, bool& stop,
                  bool& tooDeep)
{
   switch (tag)
   {
   case 'A':
   {
      ControlPointAddress a;
      if (!cursor.ReadAddress(a)) return false;
      out += "Address = (";
      out += AddressText(a);
      out += ")\n";
      return true;
   }
   case 'C':
   case 'M':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, false)) return false;
      AppendFormat(out, "%s =\n", (tag == 'C') ? "Config" : "Message");
      Message msg;
      // Bytes that don't unflatten are no reason to fail: their extent is known from the count, so
      // the arguments after them can still be dumped.
      if (msg.Unflatten(bytes, count).IsOK())
         out += msg.ToString(1, static_cast<int32>(indent));
      else
         out += "Error unflattening Message!\n";
      return true;
   }
   case 'V':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, false)) return false;
      out += "VList =\n";
      // The list is dumped as if it were a packet of its own. If it is malformed its error text
      // lands here and the argument still succeeds; only nesting past the limits fails it.
      out += DumpAux(bytes, count, indent + 3, DumpDepth{depth.lists + 1, depth.bundles}, tooDeep);
      return !tooDeep;
   }
   case 'T':
      out += "Boolean = True\n";
      return true;
   case 'F':
      out += "Boolean = False\n";
      return true;
   case 'I':
      out += "Infinitum Arguments\n";
      return true;
   case 'N':
      out += "Nil Argument\n";
      return true;
   case 'P':
   {
      float x, y;
      if ((!cursor.Read(x)) || (!cursor.Read(y))) return false;
      AppendFormat(out, "Point = (%f,%f)\n", static_cast<double>(x), static_cast<double>(y));
      return true;
   }
   case 'b':
   {
      const uint8* bytes;
      uint32 count;
      if (!cursor.ReadCounted(bytes, count, true)) return false;
      out += "Blob = (";
      out += HexBytesToString(bytes, count);
      out += ")\n";
      return true;
   }
   case 'c':
   {
      uint8 b[4];
      if (!cursor.ReadBytes4(b)) return false;
      // The character is in the last of the four bytes. Unprintable ones show as '?': 0x41 gives
      // "Char = 41 (A)" and 0x0A gives "Char = a (?)".
      const char c = ((b[3] >= 0x20) && (b[3] <= 0x7E)) ? static_cast<char>(b[3]) : '?';
      AppendFormat(out, "Char = %0x (%c)\n", b[3], c);
      return true;
   }
   case 'd':
   {
      double v;
      if (!cursor.Read(v)) return false;
      AppendFormat(out, "Double = %f\n", v);
      return true;
   }
   case 'f':
   {
      float v;
      if (!cursor.Read(v)) return false;
      AppendFormat(out, "Float = %f\n", static_cast<double>(v));
      return true;
   }
   // All three are read as signed 64-bit numbers, so a time tag with its top bit set prints as a
   // negative number.
   case 'h':
   case 'q':
   case 't':
   {
      int64 v;
      if (!cursor.Read(v)) return false;
      AppendFormat(out, "%s = %lli\n", (tag == 't') ? "OSCTimeTag" : "Int64", static_cast<long long>(v));
      return true;
   }
   case 'i':
   {
      int32 v;
      if (!cursor.Read(v)) return false;
      AppendFormat(out, "Int32 = %i (0x%x)\n", v, static_cast<unsigned>(v));
      return true;
   }
   case 'm':
   case 'r':
   {
      uint8 b[4];
      if (!cursor.ReadBytes4(b)) return false;
      AppendFormat(out, (tag == 'm') ? "MIDI = PortID:%u Status:%u Data1:%u Data2:%u\n" : "Color = R%u G%u B%u A%u\n",
                   b[0], b[1], b[2], b[3]);
      return true;
   }
   case 's':
   {
      const char* text;
      uint32 length;
      if (!cursor.ReadString(text, length)) return false;
      out += "String = [";
      out += String(text, length);
      out += "]\n";
      return true;
   }
   default:
      AppendFormat(out, "Error, unknown argument type [%c]!\n", tag);
      // The size of an unknown argument's data can't be known, so the arguments after it can't be
      // found. The dump ends here but keeps its text, unlike a false return.
      stop = true;
      return true;
   }
}

bool DumpMessage(const uint8* data, uint32 numBytes, uint32 indent, DumpDepth depth, const String& pad, String& out,
                 bool& tooDeep)
{
   const char* const start = reinterpret_cast<const char*>(data);
   const char* const end = start + numBytes;
   // The address is appended below as a C string, so its NUL must lie within the data or the read
   // would run past the end.
   if (memchr(start, '\0', numBytes) == nullptr) return false;
   const char* types = OSCGetPointerAfterEndOfString(start, end);
   // A message without a type tag string counts as malformed here, since the tags alone say how to
   // read the arguments.
   if ((types == nullptr) || (types >= end) || (*types != ',')) return false;
   const char* args = OSCGetPointerAfterEndOfString(types, end);
   if (args == nullptr) return false;

   out += pad;
   out += "Method   = [";
   out += start;
   out += "]\n";
   out += pad;
   out += "Argtypes = [";
   out += types;
   out += "]\n";

   OSCReadCursor cursor(data, numBytes, static_cast<uint32>(args - start));
   uint32 argNumber = 0;
   // Starts after the ',' and takes tags and data in step: ",if" gives Arg #0 from 'i' and Arg #1
   // from 'f'. Bytes left after the last tag are not reported.
   for (const char* tag = types + 1; *tag != '\0'; tag++, argNumber++)
   {
      out += pad;
      AppendFormat(out, "  Arg #%u: ", argNumber);
      bool stop = false;
      if (!DumpArgument(*tag, cursor, indent, depth, out, stop, tooDeep)) return false;
      if (stop) break;
   }
   return true;
}

String DumpAux(const uint8* data, uint32 numBytes, uint32 indent, DumpDepth depth, bool& tooDeep)
{
   // No bytes is not an error: a bundle element of size 0 or an empty value list adds nothing to
   // the dump.
   if (numBytes == 0) return String();
   // Checked before going further down, which bounds the recursion. The outermost packet has depth
   // 0, so a message inside OSC_MAX_BUNDLE_NESTING bundles sits exactly at the limit and is still
   // dumped.
   if ((depth.lists > MAX_OSC_NESTING_DEPTH) || (depth.bundles > static_cast<uint32>(OSC_MAX_BUNDLE_NESTING)))
   {
      tooDeep = true;
      return OSC_DUMP_PARSE_ERROR_TEXT;
   }
   const String pad = String().Pad(indent);
   String out;
   // The length test covers the marker and the time tag and keeps memcmp inside the data; anything
   // shorter is tried as a message.
   const bool ok = ((numBytes >= 16) && (memcmp(data, OSC_BUNDLE_MARKER, sizeof(OSC_BUNDLE_MARKER)) == 0))
                       ? DumpBundle(data, numBytes, indent, depth, pad, out, tooDeep)
                       : DumpMessage(data, numBytes, indent, depth, pad, out, tooDeep);
   return ok ? out : String(OSC_DUMP_PARSE_ERROR_TEXT);
}
} // namespace

String GetHumanReadableTextForOSCMessage(const uint8* data, uint32 numBytes, uint32 indent)
{
   if (data == nullptr) return String();
   bool tooDeep = false;
   const String out = DumpAux(data, numBytes, indent, DumpDepth{0, 0}, tooDeep);
   return tooDeep ? String(OSC_DUMP_PARSE_ERROR_TEXT) : out;
}

} // namespace qorvcommon
