/*
 * Converts three kinds of time value to text and back: packed MTC words, signed 30 fps frame
 * counts and int64 nanosecond times. The two MTC displays share ParseMTCFields(), which limits
 * each field to its range; the word display first cuts the rate off the text, and the count
 * display first cuts the sign. Nanosecond times go through ParseText() instead, which aligns the
 * fields from the right and lets the text name its own format. Values that cannot be shown give
 * "N/A" in the MTC displays and the empty text in the nanosecond one.
 */
#include "qorvcommon/norm/TimeCodeDisplayNormalizers.h"

#include <cstdio>
#include <cstring>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Tested when a word is shown and set when one is packed, so both directions must use the same
// bit.
constexpr uint8 MTC_DROP_FRAME_FLAG = 4;
// Each is built on the one before: 30 * 60 = 1800 and 1800 * 60 = 108000. No frames are dropped in
// this count.
constexpr int32 FRAMES_PER_SECOND = 30, FRAMES_PER_MINUTE = 1800, FRAMES_PER_HOUR = 108000;

/** The largest hours field a typed nanosecond time may give. */
constexpr uint32 MAX_TYPED_HOURS = 40000000;

/** The largest time a parse gives: INT64_MAX itself shows as no time. */
constexpr uint64 MAX_PARSED_NANOSECONDS = static_cast<uint64>(INT64_MAX) - 1;

int32 Clamp(int32 v, int32 lo, int32 hi)
{
   return (v < lo) ? lo : ((v > hi) ? hi : v);
}

// Wide enough to hold typed numbers before they are limited. ParseMTCFields() returns them within
// 23, 59, 59 and 29, so the later casts to uint8 lose nothing.
struct MTCFields
{
   int32 hours = 0, minutes = 0, seconds = 0, frames = 0;
};

/** The time fields of typed MTC text: ".ff" gives the frames; then one token is seconds, two minutes and seconds,
 *  three or four hours, minutes, seconds (and frames), each clamped to its range. */
MTCFields ParseMTCFields(String s)
{
   MTCFields ret;
   bool framesGiven = false;
   const int32 point = s.IndexOf('.');
   if (point >= 0)
   {
      // The digits are read as a whole number, not as a fraction: ".5" is frame 5. Because of the
      // modulo, ".256" gives frame 0, while ".300" gives 44 and is then limited to 29.
      ret.frames = static_cast<uint8>(ParseLeadingInt32(s.Cstr() + point + 1)); // kept modulo 256
      framesGiven = true;
      s = s.Substring(0, point).Trim();
   }

   StringTokenizer tok(s.Cstr(), ":;,", " \t\r\n");
   const char* t[4] = {nullptr, nullptr, nullptr, nullptr};
   for (const char*& token : t)
      if ((token = tok.GetNextToken()) == nullptr) break;

   // A fourth token counts as frames only when there was no '.', so "1:2:3:4" and "1:2:3.4" give
   // the same fields.
   if (!framesGiven) ret.frames = t[3] ? ParseLeadingInt32(t[3]) : 0;
   if (static_cast<uint32>(ret.frames) > 29) ret.frames = 29; // a negative number too

   // The tokens shift with their number: "5" is 5 seconds, "4:5" is 4 minutes 5 seconds, and
   // "3:4:5" has 3 hours in front.
   const char* secondsToken = t[2] ? t[2] : (t[1] ? t[1] : t[0]);
   const char* minutesToken = t[2] ? t[1] : (t[1] ? t[0] : nullptr);
   const char* hoursToken = t[2] ? t[0] : nullptr;
   // Excess is cut off, not carried: "90" gives 59 seconds, not 1 minute 30.
   ret.seconds = secondsToken ? Clamp(ParseLeadingInt32(secondsToken), 0, 59) : 0;
   ret.minutes = minutesToken ? Clamp(ParseLeadingInt32(minutesToken), 0, 59) : 0;
   ret.hours = hoursToken ? Clamp(ParseLeadingInt32(hoursToken), 0, 23) : 0;
   return ret;
}

/** The format named by "NNfps" (the number touching "fps"), cutting it and what follows from s; 0 without one. */
uint8 TakeFrameRate(String& s)
{
   const int32 fps = s.IndexOfIgnoreCase("fps");
   if (fps < 0) return 0;

   int32 b = fps;
   while ((b > 0) && (((s[b - 1] >= '0') && (s[b - 1] <= '9')) || (s[b - 1] == '.'))) b--;
   // Looked up before s is cut below, since the words may follow the rate, as in "29.97fps drop
   // frame".
   const bool dropFrame = (s.IndexOf("drop frame") >= 0);
   uint8 format;
   // Only the whole part selects the format, so "29.97fps" lands on 29. The scan back also steps
   // over the '.', otherwise it would stop at "97".
   switch (ParseLeadingInt32(s.Cstr() + b))
   {
   case 24:
      format = SMPTE_FORMAT_24FPS;
      break;
   case 25:
      format = SMPTE_FORMAT_25FPS;
      break;
   case 29:
      format = dropFrame ? SMPTE_FORMAT_2997_DROP : SMPTE_FORMAT_2997;
      break;
   case 30:
      format = dropFrame ? SMPTE_FORMAT_30FPS_DROP : SMPTE_FORMAT_30FPS;
      break;
   default:
      format = SMPTE_FORMAT_30FPS;
      break;
   }
   s = s.Substring(0, static_cast<uint32>(b)).Trim();
   return format;
}

/** The format named by a "(name)" suffix as the display writes it, cutting it from s; 0 without one. */
uint8 TakeFormatNameSuffix(String& s)
{
   if (!s.EndsWith(')')) return 0;
   const int32 open = s.LastIndexOf('(');
   if (open < 0) return 0;
   const String name = s.Substring(static_cast<uint32>(open) + 1, s.Length() - 1).Trim();
   if (name.IsEmpty()) return 0;
   const uint32 format = ParseSMPTEFormatDescription(name);
   // An unknown name leaves s untouched; the suffix is cut only once it has been recognised.
   if (format == SMPTE_FORMAT_INVALID) return 0;
   s = s.Substring(0, static_cast<uint32>(open)).Trim();
   return static_cast<uint8>(format);
}

} // namespace

// ---- MTCDisplayNormalizer ----

MTCDisplayNormalizer::MTCDisplayNormalizer(bool showValue, bool showRate)
    : IControlPointValueNormalizer(40), _showValue(showValue), _showRate(showRate)
{
}

status_t MTCDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   // Both flags go under one name, so their order is what tells them apart: index 0 is the value,
   // index 1 the rate.
   if ((ret = archive.AddBool("sdn_b", _showValue)).IsError()) return ret;
   return archive.AddBool("sdn_b", _showRate);
}

status_t MTCDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   bool b;
   // A missing flag counts as true, matching the constructor's defaults.
   _showValue = archive.FindBool("sdn_b", 0, b).IsOK() ? b : true;
   _showRate = archive.FindBool("sdn_b", 1, b).IsOK() ? b : true;
   return B_NO_ERROR;
}

ControlPointValue MTCDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // A value that is not an int32 leaves format at 0 and the other fields unset, so the format
   // test must come before any of them is read.
   uint8 format = 0, hours, minutes, seconds, frames, flags;
   if (raw.GetValueType() == VALUE_TYPE_INT32)
      UnpackMTCValue(static_cast<uint32>(raw.GetValueInt32()), format, hours, minutes, seconds, frames, flags);
   if (format == 0) return MakeStringValue("N/A");

   const char sep = (flags & MTC_DROP_FRAME_FLAG) ? ';' : ':';
   const char* rate = GetSMPTEFormatDescription(format, true);
   // Starts empty because nothing is written to it when both parts are switched off.
   char buf[128] = "";
   if ((_showValue) && (_showRate))
      snprintf(buf, sizeof(buf), "%02u%c%02u%c%02u.%02u (%s)", hours, sep, minutes, sep, seconds, frames, rate);
   else if (_showValue)
      snprintf(buf, sizeof(buf), "%02u%c%02u%c%02u.%02u", hours, sep, minutes, sep, seconds, frames);
   else if (_showRate)
      snprintf(buf, sizeof(buf), "%s", rate);
   return MakeStringValue(buf);
}

ControlPointValue MTCDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   if (text.GetValueType() != VALUE_TYPE_STRING) return ControlPointValue();
   String s = text.GetValueString();

   // The rate must be cut before the fields are parsed: in "01:02:03 (29.97DF)" the '.' of the
   // rate would otherwise be taken as the start of the frames. An explicit "fps" wins over a name
   // in brackets.
   uint8 format = TakeFrameRate(s);
   if (format == 0) format = TakeFormatNameSuffix(s); // the display's own "(29.97DF)"
   if (format == 0) format = SMPTE_FORMAT_30FPS;

   // What is left decides the drop-frame flag: the word "drop", or the ';' that the display puts between the
   // fields of a drop-frame word.
   const String timeText = (s.IndexOf('.') >= 0) ? s.Substring(0, static_cast<uint32>(s.IndexOf('.'))) : s;
   // Only the text before the first '.' is searched, so "01;02;03.04" sets the flag through its
   // separators.
   const bool drop = (timeText.IndexOfIgnoreCase("drop") >= 0) || (timeText.IndexOf(';') >= 0);
   const MTCFields f = ParseMTCFields(s);
   const uint32 word =
       PackMTCValue(format, static_cast<uint8>(f.hours), static_cast<uint8>(f.minutes), static_cast<uint8>(f.seconds),
                    static_cast<uint8>(f.frames), drop ? MTC_DROP_FRAME_FLAG : 0);
   return MakeInt32Value(static_cast<int32>(word));
}

uint32 MTCDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + (_showValue ? 1 : 0) + (_showRate ? 1 : 0);
}

// ---- MTCCountDisplayNormalizer ----

ControlPointValue MTCCountDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return MakeStringValue("N/A");
   const int32 n = raw.GetValueInt32();
   // Negating in unsigned arithmetic also covers INT32_MIN, whose magnitude 2147483648 fits no
   // int32.
   const uint32 a = (n < 0) ? (0u - static_cast<uint32>(n)) : static_cast<uint32>(n);
   char buf[64];
   // Minutes and seconds wrap at 60 but hours run on: 2700000 frames show as "25:00:00.00".
   snprintf(buf, sizeof(buf), "%s%02u:%02u:%02u.%02u", (n < 0) ? "-" : "", a / FRAMES_PER_HOUR,
            (a / FRAMES_PER_MINUTE) % 60, (a / FRAMES_PER_SECOND) % 60, a % FRAMES_PER_SECOND);
   return MakeStringValue(buf);
}

ControlPointValue MTCCountDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   if (text.GetValueType() != VALUE_TYPE_STRING) return ControlPointValue();
   String s = text.GetValueString();
   const bool negative = s.StartsWith('-');
   // The sign is cut first; otherwise the first field would parse as negative and be limited to 0.
   if (negative) s = s.Substring(1);
   const MTCFields f = ParseMTCFields(s);
   // "01:00:01.15" gives 15 + 30 + 0 + 108000 = 108045. With every field at its limit the sum is
   // 2591999, so it cannot overflow an int32.
   const int32 count =
       f.frames + (f.seconds * FRAMES_PER_SECOND) + (f.minutes * FRAMES_PER_MINUTE) + (f.hours * FRAMES_PER_HOUR);
   return MakeInt32Value(negative ? -count : count);
}

// ---- NanosecondSMPTEDisplayNormalizer ----

NanosecondSMPTEDisplayNormalizer::NanosecondSMPTEDisplayNormalizer(uint32 format)
    : IControlPointValueNormalizer(30), _format((format < NUM_SMPTE_FORMATS) ? format : 0)
{
}

status_t NanosecondSMPTEDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return (_format != DEFAULT_FORMAT) ? archive.AddInt32("ssm_f", static_cast<int32>(_format)) : B_NO_ERROR;
}

status_t NanosecondSMPTEDisplayNormalizer::SetFromArchive(const Message& archive)
{
   int32 format = DEFAULT_FORMAT;
   // A missing field means the default format, which SaveToArchive() leaves out.
   if (archive.FindInt32("ssm_f", 0, format).IsError()) format = DEFAULT_FORMAT;
   // The time-code conversions know formats 0 to 8 only: refuse any other before changing anything.
   if ((archive.what == TypeCode()) && ((format < 0) || (format >= NUM_SMPTE_FORMATS))) return B_BAD_DATA;

   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   // Assigned only after the base class has accepted the archive, so a failure there keeps the old
   // format.
   _format = static_cast<uint32>(format);
   return B_NO_ERROR;
}

ControlPointValue NanosecondSMPTEDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if ((raw.GetValueType() != VALUE_TYPE_INT64) || (raw.GetValueInt64() == INT64_MAX)) return MakeStringValue("");

   const int64 t = raw.GetValueInt64();
   const char* sign = (t < 0) ? "-" : "";
   // The sign is printed separately and the conversion gets the magnitude. Unsigned negation keeps
   // INT64_MIN well defined, giving 2^63.
   const uint64 magnitude = (t < 0) ? (0ULL - static_cast<uint64>(t)) : static_cast<uint64>(t);
   uint32 hours, minutes, seconds, fourth, hundredths;
   NanosecondsToSMPTE(magnitude, _format, hours, minutes, seconds, fourth, hundredths);

   char buf[128];
   // These formats have no frame field, so the fourth number is shown after the '.' with five
   // digits and the hundredths are not used.
   if (_format <= SMPTE_FORMAT_SAMPLES)
      snprintf(buf, sizeof(buf), "%s%02u:%02u:%02u.%05u", sign, hours, minutes, seconds, fourth);
   else
   {
      const char sep = ((_format == SMPTE_FORMAT_2997_DROP) || (_format == SMPTE_FORMAT_30FPS_DROP)) ? ';' : ':';
      snprintf(buf, sizeof(buf), "%s%02u%c%02u%c%02u%c%02u.%02u", sign, hours, sep, minutes, sep, seconds, sep, fourth,
               hundredths);
   }
   return MakeStringValue(buf);
}

ControlPointValue NanosecondSMPTEDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   return MakeInt64Value(ParseText(text.GetValueString(), _format));
}

int64 NanosecondSMPTEDisplayNormalizer::ParseText(const String& text, uint32 format)
{
   if (format >= NUM_SMPTE_FORMATS) format = SMPTE_FORMAT_INVALID;

   // "(name) rest" reads rest in the named format; read in a loop, so that no text can nest calls.
   String s = text;
   while (s.StartsWith('('))
   {
      const int32 close = s.IndexOf(')');
      if (close < 0) break;
      // The name replaces the caller's format, and with several prefixes the last one counts. Each
      // pass removes a bracketed part, so the loop ends.
      format = ParseSMPTEFormatDescription(s.Substring(1, static_cast<uint32>(close)).Trim());
      s = s.Substring(static_cast<uint32>(close) + 1).Trim();
   }

   // Every '-' is removed, wherever it stands, so no field parses as negative and the sign is
   // applied once at the end.
   const bool negative = (s.IndexOf('-') >= 0);
   if (negative)
   {
      String unsignedText;
      for (uint32 i = 0; i < s.Length(); i++)
         if (s[i] != '-') unsignedText += s[i];
      s = unsignedText;
   }

   // Tokens up to the first one that holds a '.' (only the first five can count), right-aligned by padding at the
   // front: a '.' ends the frame field in the frame formats and the seconds field in the others.
   Queue<String> tokens;
   bool sawPoint = false;
   StringTokenizer tok(s.Cstr(), ";:", " \t\r\n");
   for (const char* next; (tokens.GetNumItems() < 5) && ((next = tok.GetNextToken()) != nullptr);)
   {
      if (tokens.AddTail(String(next)).IsError()) break;
      if (strchr(next, '.') != nullptr)
      {
         sawPoint = true;
         break;
      }
   }
   // In a frame format "5:12.50" is padded to 0:0:5:12.50, which is 5 seconds and 12 frames.
   // Without the '.', "5:12" is padded to three fields and means 5 minutes 12 seconds, with frame
   // 0.
   const uint32 wanted = ((sawPoint) && (format >= SMPTE_FORMAT_24FPS)) ? 4 : 3;
   while (tokens.GetNumItems() < wanted)
      if (tokens.AddHead(String("0")).IsError()) break;

   uint32 v[5] = {0, 0, 0, 0, 0};
   // Splitting at a '.' inserts the digits after it as the next token, which the following pass
   // reads because the count is checked anew. So "12.50" at index 3 gives v[3] = 12 and v[4] = 50.
   for (uint32 i = 0; (i < 5) && (i < tokens.GetNumItems()); i++)
   {
      const int32 point = tokens[i].IndexOf('.');
      if (point >= 0)
      {
         const String after = tokens[i].Substring(static_cast<uint32>(point) + 1);
         tokens[i] = tokens[i].Substring(0, static_cast<uint32>(point));
         (void)tokens.InsertItemAt(i + 1, after);
      }
      v[i] = static_cast<uint32>(ParseLeadingInt32(tokens[i].Cstr())); // never negative: the '-' are gone
   }
   // Only the hours are limited here; minutes and seconds above 59 are passed on as typed, unlike
   // in the MTC parse.
   if (v[0] > MAX_TYPED_HOURS) v[0] = MAX_TYPED_HOURS;

   uint64 ns = SMPTEToNanoseconds(format, v[0], v[1], v[2], v[3], v[4]);
   if (ns > MAX_PARSED_NANOSECONDS) ns = MAX_PARSED_NANOSECONDS; // thousands of hours fit no int64
   // After the limit above, the cast and the negation both stay within int64.
   return negative ? -static_cast<int64>(ns) : static_cast<int64>(ns);
}

status_t NanosecondSMPTEDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   if (typedCharacter.IsEmpty()) return B_ERROR;
   const char c = typedCharacter[0];
   const bool accepted = ((c >= '0') && (c <= '9')) || (c == ':') || (c == ';') || (c == ' ') ||
                         ((c == '.') && (entryText.IndexOf('.') < 0));
   // A refused character leaves entryText unchanged. '-' is among those refused, although
   // ParseText() understands it.
   if (!accepted) return B_ERROR;
   entryText += typedCharacter;
   return B_NO_ERROR;
}

uint32 NanosecondSMPTEDisplayNormalizer::CalculateChecksum() const
{
   // The format is added because two displays that differ only in it show the same time
   // differently.
   return IControlPointValueNormalizer::CalculateChecksum() + _format;
}

} // namespace qorvcommon
