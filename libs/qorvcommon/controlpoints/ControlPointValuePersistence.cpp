// The persistence text of a control-point value, and the deck key strings.
#include <cstdlib>

#include "corvid/util/HexDump.h"
#include "corvid/util/StringTokenizer.h"
#include "corvid/util/StringUtilities.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ReelbankDeckKeyString.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/util/FormattedText.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

/** The token count used to reorder an address for its text: that of its catalogue row, or its whole length when
 *  it has no row (a count of 0 would turn the address into the all-zero one and lose it). */
int32 TextTokenCount(const ControlPointAddress& canonical)
{
   const uint8 n = GetAddressInfo(canonical).GetNumTokens();
   return (n > 0) ? n : -1;
}

String Printf(const char* fmt, double a, double b)
{
   // Room for two float32 values: the longest "%f" text of one is 47 characters with its sign, so
   // a pair with its comma and terminator needs 96.
   char buf[128];
   snprintf(buf, sizeof(buf), fmt, a, b);
   return String(buf);
}

/** Decimal text parsed in 64 bits and cut to the low 32 bits ("4294967297" gives 1). */
int32 ParseInt32Truncating(const char* text)
{
   // A number beyond 64 bits is first pinned by strtoll to the largest int64, whose low 32 bits
   // then give -1.
   return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(strtoll(text, nullptr, 10))));
}

Point ParsePointText(const char* text)
{
   StringTokenizer tok(text, ",", " \t\r\n");
   const char* x = tok.GetNextToken();
   const char* y = x ? tok.GetNextToken() : nullptr;
   // A missing coordinate becomes 0: "3" gives (3, 0) and an empty text gives (0, 0).
   return Point(x ? static_cast<float32>(atof(x)) : 0.0f, y ? static_cast<float32>(atof(y)) : 0.0f);
}

String ParenthesizedIfSpaced(const String& s, bool quote)
{
   return ((quote) && (s.IndexOf(' ') >= 0)) ? (String("(") + s + ")") : s;
}

} // namespace

// The text does not name the kind, so the caller must keep the type and pass it to
// SetValueFromString. Messages, geometries and value lists are written as pointer texts, which
// cannot be read back into their contents. Floats keep six decimals, so 0.0000001 is saved as
// "0.000000".
String ControlPointValue::SaveValueToString(bool quoteIfNecessary) const
{
   char buf[64];
   switch (GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return GetValueBool() ? "true" : "false";
   case VALUE_TYPE_FLOAT:
      snprintf(buf, sizeof(buf), "%f", static_cast<double>(GetValueFloat()));
      return buf;
   case VALUE_TYPE_INT32:
      snprintf(buf, sizeof(buf), "%i", GetValueInt32());
      return buf;
   case VALUE_TYPE_INT64:
      snprintf(buf, sizeof(buf), "%lli", static_cast<long long>(GetValueInt64()));
      return buf;
   case VALUE_TYPE_STRING:
   {
      if (quoteIfNecessary == false) return GetValueString();
      // Inner quotes are escaped before the outer ones are added, or the outer ones would be
      // escaped too. A text with a quote but no space or tab is escaped and left unwrapped.
      String s = GetValueString().WithReplacements("\"", "\\\"");
      if ((s.HasChars()) && ((s.IndexOf(' ') >= 0) || (s.IndexOf('\t') >= 0))) s = String("\"") + s + "\"";
      return s;
   }
   case VALUE_TYPE_POINT:
      return Printf("%f,%f", static_cast<double>(GetValuePoint().x()), static_cast<double>(GetValuePoint().y()));
   case VALUE_TYPE_MESSAGE:
      return String("msg=") + PointerText(GetValueMessage()());
   case VALUE_TYPE_GEOMETRY:
      return String("geom=") + PointerText(GetValueCoreGeometry()());
   case VALUE_TYPE_VLIST:
      return String("vlist=") + PointerText(GetValueVList()());
   case VALUE_TYPE_ADDRESS:
   {
      const ControlPointAddress& a = GetValueAddress();
      return ParenthesizedIfSpaced(a.ToUserFriendly(TextTokenCount(a)).ToString(true, nullptr), quoteIfNecessary);
   }
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* b = GetValueBytes()();
      return ParenthesizedIfSpaced(b ? HexBytesToString(*b) : String(), quoteIfNecessary);
   }
   case VALUE_TYPE_TPTB:
   {
      const TrajectoryPlaybackTimeBase* tb = GetValueTPTB()();
      return ParenthesizedIfSpaced(tb ? tb->ToString() : String(), quoteIfNecessary);
   }
   default:
      return "null";
   }
}

void ControlPointValue::SetValueFromString(const String& text, ValueType type)
{
   const String trimmed = text.Trim();
   switch (type)
   {
   case VALUE_TYPE_BOOL:
      // A 't' or '1' anywhere means true: "True" and "10" are true, "false" and "0" are false.
      SetValueBool((text.IndexOfIgnoreCase('t') >= 0) || (text.IndexOf('1') >= 0));
      break;
   case VALUE_TYPE_FLOAT:
      SetValueFloat(static_cast<float32>(atof(trimmed.Cstr())));
      break;
   case VALUE_TYPE_INT32:
      SetValueInt32(ParseInt32Truncating(trimmed.Cstr()));
      break;
   case VALUE_TYPE_STRING:
      // Takes the untrimmed text, since spaces at either end belong to the string.
      SetValueString(text);
      break;
   case VALUE_TYPE_POINT:
      SetValuePoint(ParsePointText(trimmed.Cstr()));
      break;
   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
   case VALUE_TYPE_VLIST:
   case VALUE_TYPE_TPTB:
      // The text is ignored for these kinds; they get the default of their type.
      SetToDefaultForValueType(type);
      break;
   case VALUE_TYPE_ADDRESS:
   {
      ControlPointAddress parsed;
      (void)parsed.FromString(trimmed, true, nullptr); // a failed parse leaves it all zero
      // the row of the text as it stands; when it has none, the row of its canonical form
      uint8 n = GetAddressInfo(parsed).GetNumTokens();
      if (n == 0) n = GetAddressInfo(parsed.FromUserFriendly(-1)).GetNumTokens();
      SetValueAddress(parsed.FromUserFriendly((n > 0) ? n : -1));
   }
   break;
   case VALUE_TYPE_INT64:
      SetValueInt64(Atoll(trimmed.Cstr()));
      break;
   case VALUE_TYPE_BYTES:
      SetValueBytes(ParseHexBytes(text.Cstr()));
      break;
   default:
      SetToDefaultForValueType(VALUE_TYPE_UNSET);
      break;
   }
}

// Splits the key at '=' into an address template and a value text whose first letter names the
// kind. The numbers u, f, d and t fill the template's placeholders.
status_t ParseReelbankControlDeckKeyString(const String& keyString, ControlPointAddress& retAddress,
                                           ControlPointValue& retValue, int32 u, int32 f, int32 d, int32 t)
{
   const int32 eq = keyString.IndexOf('=');
   if (eq < 0) return B_BAD_ARGUMENT; // also the empty key string

   String tmpl = keyString.Substring(0, static_cast<uint32>(eq)).Trim();
   // With d at 2 and t at 3, x is 1027. The sum is made unsigned because signed overflow would be
   // undefined.
   const int32 x = static_cast<int32>(static_cast<uint32>(d) * 512u + static_cast<uint32>(t)); // wrapping
   const struct
   {
      const char* letter;
      int32 number;
   } placeholders[] = {{"d", d}, {"u", u}, {"f", f}, {"t", t}, {"x", x}};
   // The order of the replacements does not matter, because a number put in holds no letter that a
   // later step could match.
   for (const auto& p : placeholders) (void)tmpl.Replace(p.letter, String("%1").Arg(p.number, "%i"));

   status_t ret;
   if ((ret = retAddress.FromString(tmpl, false, nullptr)).IsError()) return ret;
   retAddress = retAddress.WithPrefix(static_cast<int16>(5));

   const String valueText = keyString.Substring(static_cast<uint32>(eq) + 1).Trim();
   // Keeps valueText[0] valid below. retAddress has already been written by now, while retValue is
   // still untouched.
   if (valueText.IsEmpty()) return B_BAD_ARGUMENT;

   const String arg = valueText.Substring(1);
   switch (valueText[0])
   {
   case 'I':
      retValue.SetValueInt64(Atoll(arg.Cstr()));
      break;
   case 'a':
   {
      ControlPointAddress a;
      // An address that cannot be parsed becomes the default one instead of failing the whole key.
      if (a.FromString(arg, false, nullptr).IsError()) a = ControlPointAddress();
      retValue.SetValueAddress(a);
   }
   break;
   case 'b':
      retValue.SetValueBool(arg.StartsWith('0') == false);
      // Only a leading '0' means false, so "b0" is false while "b1" and a bare "b" are true.
      break;
   case 'f':
      retValue.SetValueFloat(static_cast<float32>(atof(arg.Cstr())));
      break;
   case 'i':
      retValue.SetValueInt32(ParseInt32Truncating(arg.Cstr()));
      break;
   case 'm':
      retValue.SetValueMessage(GetMessageFromPool(0));
      break;
   case 'r':
      retValue.SetValueMessage(GetMessageFromPool(3));
      break;
   case 'p':
   {
      const int32 comma = arg.IndexOf(',');
      const float32 y = (comma >= 0) ? static_cast<float32>(atof(arg.Cstr() + comma + 1)) : 0.0f;
      retValue.SetValuePoint(Point(static_cast<float32>(atof(arg.Cstr())), y));
   }
   break;
   case 's':
      // The trim came before the letter was removed, so "s abc" keeps its leading space, but
      // trailing spaces are gone.
      retValue.SetValueString(arg);
      break;
   default:
      break; // an unknown kind leaves the value as it was
   }
   // Also reached for an unknown kind, so success alone does not tell that retValue was set.
   return B_NO_ERROR;
}

} // namespace qorvcommon
