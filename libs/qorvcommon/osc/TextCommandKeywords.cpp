/*
 * Turns a command typed as text, already split into words, into one OSC message, inside a
 * time-tagged bundle when the command asks for one. The option words are taken out of the list
 * first; then the lower-cased first word picks a branch, which parses the remaining words and
 * writes the address, type tags and arguments through the writer. "fade" is the one command that
 * is rewritten and goes through the dispatch a second time. Type tags are written before the
 * arguments, so the calls that follow must match the tags in number, kind and order. An error from
 * a step travels up as a status, and the packet is then given up.
 */
#include "qorvcommon/osc/TextCommandKeywords.h"

#include <mutex>

#include "corvid/message/Message.h"
#include "corvid/system/ArgumentParsing.h"
#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/HexDump.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/StringTokenizer.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/osc/TextCommandWriteStatus.h"
#include "qorvcommon/osc/ValueSettingCommands.h"
#include "qorvcommon/util/CaseInsensitivePrefix.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// False for an empty string, and a sign does not count: "-3" gives false. Callers that accept
// negative numbers test for the '-' themselves.
bool BeginsWithDigit(const String& s)
{
   return (s.HasChars()) && (IsAsciiDigit(s[0]));
}

/** A signed 64-bit number: characters before the first digit are skipped, every '-' among them flips the sign,
 *  then the run of digits (saturating); 0 without digits. */
int64 ReadSignedInt64(const String& text)
{
   // Since every '-' before the first digit flips the sign, "-5" gives -5 and "--5" gives 5.
   bool negative = false;
   uint32 i = 0;
   for (; (i < text.Length()) && (!IsAsciiDigit(text[i])); i++)
      if (text[i] == '-') negative = !negative;
   uint64 n = 0;
   for (; (i < text.Length()) && (IsAsciiDigit(text[i])); i++)
   {
      const uint32 d = static_cast<uint32>(text[i] - '0');
      // The limit is tested before multiplying, so n x 10 + d cannot overflow. With n =
      // 922337203685477580 a 7 still fits and gives exactly INT64_MAX, while an 8 saturates. Once
      // saturated, n stays there whatever digits follow.
      n = (n > (static_cast<uint64>(INT64_MAX) - d) / 10) ? static_cast<uint64>(INT64_MAX) : n * 10 + d;
   }
   // n is at most INT64_MAX, so the cast and the negation cannot overflow; the lowest result is
   // -INT64_MAX, not INT64_MIN.
   const int64 v = static_cast<int64>(n);
   return negative ? -v : v;
}

int32 LeadingInt32(const String& text)
{
   return ParseLeadingInt32(text.Cstr());
}

/** Options a command carries besides its words. */
struct CommandOptions
{
   // Negative means no bundle was asked for. 0 and above are used as the bundle's time tag, so
   // "bundletime=0" does open a bundle.
   int64 bundleTime = -1;
   float32 waitTime = 0.0f;
   float32 fadeTime = 0.0f;
   // Tells a typed "fadetime=0" from no fade time at all: "fade" puts in its default of one second
   // only in the second case.
   bool fadeTimeGiven = false;
};

enum OptionWordKind
{
   OPTION_WORD_NONE = 0,
   OPTION_WORD_BUNDLE_TIME,
   OPTION_WORD_WAIT_TIME,
   OPTION_WORD_FADE_TIME,
};

// The '=' belongs to the prefix, so a bare word "fadetime" stays an ordinary word. ScanOptions
// skips these prefixes by fixed lengths (11, 9 and 9 characters), which must change with the texts
// here.
OptionWordKind GetOptionWordKind(const String& w)
{
   if (StartsWithIgnoreCase(w, "bundletime=")) return OPTION_WORD_BUNDLE_TIME;
   if (StartsWithIgnoreCase(w, "waittime=")) return OPTION_WORD_WAIT_TIME;
   if (StartsWithIgnoreCase(w, "fadetime=")) return OPTION_WORD_FADE_TIME;
   return OPTION_WORD_NONE;
}

/** Takes the option words out of the list, scanning backwards so that the leftmost occurrence wins. The values are
 *  read in one backward pass and the words then dropped in one forward pass: removing each from the middle of the
 *  list as it was found moved the rest of the list every time. */
status_t ScanOptions(Queue<String>& words, CommandOptions& opts)
{
   // With "fadetime=2 fadetime=5" the 5 is stored first and then overwritten by the 2.
   for (uint32 i = words.GetNumItems(); i > 0; i--)
   {
      const String& w = words[i - 1];
      switch (GetOptionWordKind(w))
      {
      case OPTION_WORD_BUNDLE_TIME:
         opts.bundleTime = ReadSignedInt64(w.Substring(11));
         break;
      case OPTION_WORD_WAIT_TIME:
         // The text is read as a double, which may lie outside the range of a float, so it is
         // saturated rather than cast.
         opts.waitTime = SaturatingFloat(ParseLeadingDouble(w.Cstr() + 9));
         break;
      case OPTION_WORD_FADE_TIME:
         opts.fadeTime = SaturatingFloat(ParseLeadingDouble(w.Cstr() + 9));
         opts.fadeTimeGiven = true;
         break;
      default:
         // One ordinary word containing this text (in capitals) turns the whole command into
         // "nop". Options to its right have been read by now and stay in force, so a bundle time
         // there still wraps the "nop"; those to its left are not read. Option words are not
         // tested for it.
         if ((w.HasChars()) && (w.IndexOf("NULL_IGNORE") >= 0))
         {
            words.Clear();
            return words.AddTail("nop");
         }
         break;
      }
   }

   // Words before kept are the survivors in their old order, and kept never passes i. Swapping
   // leaves the option words at the end of the list, where the truncation drops them.
   uint32 kept = 0;
   for (uint32 i = 0; i < words.GetNumItems(); i++)
   {
      if (GetOptionWordKind(words[i]) != OPTION_WORD_NONE) continue;
      if (kept != i) words[kept].SwapContents(words[i]);
      kept++;
   }
   words.TruncateToLength(kept);
   return B_NO_ERROR;
}

/** Writes a message whose arguments are all int32s (the type tags say how many). */
status_t WriteInts(OSCbuf_struct& w, const char* address, const char* tags, int32 a = 0, int32 b = 0, int32 c = 0)
{
   const int32 values[] = {a, b, c};
   status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, address, tags));
   // Stops at the first tag that is not 'i', so a caller may pass ",iiss" and write the strings
   // itself afterwards. At most three leading 'i' tags are allowed, as there are only three values
   // to read.
   for (uint32 i = 0; (ret.IsOK()) && (tags[i + 1] == 'i'); i++) ret = OSCWriteStatus(OSC_writeIntArg(w, values[i]));
   return ret;
}

/** Writes a message with string arguments only (the type tags say how many). */
status_t WriteStrings(OSCbuf_struct& w, const char* address, const char* tags, const String& a = String(),
                      const String& b = String(), const String& c = String())
{
   const String* values[] = {&a, &b, &c};
   status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, address, tags));
   // As in WriteInts, other tags end the loop: with ",ssi" the caller still has to write the int,
   // while a 'T' needs nothing more because it has no argument bytes.
   for (uint32 i = 0; (ret.IsOK()) && (i < 3) && (tags[i + 1] == 's'); i++)
      ret = OSCWriteStatus(OSC_writeStringArg(w, values[i]->Cstr()));
   return ret;
}

/** "/moveby" with the amount and, when one is named, the player. */
status_t WriteMoveBy(OSCbuf_struct& w, int32 amount, int32 player)
{
   // A negative player means none was named; the argument is then left out instead of being sent
   // as -1.
   return (player >= 0) ? WriteInts(w, "/moveby", ",ii", amount, player) : WriteInts(w, "/moveby", ",i", amount);
}

/** An address of the fixed test pattern. */
ControlPointAddress TestAddress(int32 t0, int32 t1, int32 t2)
{
   return ControlPointAddress(t0, t1, t2);
}

String FieldText(const Message& args, const char* name, const char* defaultText)
{
   // The default stands in only for a missing field; one that is present but empty is returned
   // empty.
   String s;
   return args.FindString(name, s).IsOK() ? s : String(defaultText);
}

status_t DoSaveProjectToFlash(OSCbuf_struct& w, const String& address, const Queue<String>& words)
{
   Message args;
   const status_t parsed = ParseArgs(words, args);
   if (parsed.IsError()) return parsed;

   const bool autoStart = ParseBool(FieldText(args, "autostart", ""), true);
   const bool recallFirst = ParseBool(FieldText(args, "recallfirstcueentry", "false"), true);
   // OSC carries booleans in the type tags themselves, as 'T' or 'F', with no argument bytes. The
   // two X places, at indexes 1 and 5, are filled in before the tags are written, and only the
   // three ints and the string follow as arguments.
   char tags[] = ",XiiiXs";
   tags[1] = autoStart ? 'T' : 'F';
   tags[5] = recallFirst ? 'T' : 'F';
   String completion = FieldText(args, "completionmessage", "");
   completion = completion.WithoutPrefix('"').WithoutSuffix('"');

   status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, address.Cstr(), tags));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeIntArg(w, LeadingInt32(FieldText(args, "startupdelay", "60"))));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeIntArg(w, LeadingInt32(FieldText(args, "startupcue", "-1"))));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeIntArg(w, LeadingInt32(FieldText(args, "startupcuelist", "-1"))));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, completion.Cstr()));
   return ret;
}

status_t DoOpenProjectFromFlash(OSCbuf_struct& w, const String& address, const Queue<String>& words)
{
   Message args;
   const status_t parsed = ParseArgs(words, args);
   if (parsed.IsError()) return parsed;
   const bool loadMixer = ParseBool(FieldText(args, "loadmixersettings", ""), true);
   // The boolean is again only a tag, so the serial number is the single argument written.
   status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, address.Cstr(), loadMixer ? ",Ti" : ",Fi"));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeIntArg(w, LeadingInt32(FieldText(args, "serialnumber", "0"))));
   return ret;
}

/** The value-kind prefixes of the "osc" command's arguments, indexed by value kind (empty: not typeable). */
const String* GetValueTypePrefixes()
{
   // The position in this table becomes the kind the switch in DoRawOSC works on, so the order
   // must follow the VALUE_TYPE_ numbering. "(address)" is listed so that it is recognised and
   // refused with its own log line.
   static const String prefixes[NUM_VALUE_TYPES] = {"(null)",  "(bool)", "(float)", "(int32)",   "(string)",
                                                    "(point)", "",       "",        "(address)", "(int64)",
                                                    "",        "(blob)", ""};
   return prefixes;
}

status_t DoRawOSC(OSCbuf_struct& w, const Queue<String>& words)
{
   // Inside quotes a blank and a comma are hidden, so that neither separates.
   String argText;
   // The quote characters themselves stay in the text, since the string case later strips them. An
   // unclosed quote hides the blanks and commas up to the end of the command.
   bool quoted = false;
   const String raw = ConcatArgs(words, 2);
   for (uint32 i = 0; i < raw.Length(); i++)
   {
      char c = raw[i];
      if (c == '"') quoted = !quoted;
      if ((quoted) && (c == ' ')) c = '\x01';
      if ((quoted) && (c == ',')) c = '\x02';
      argText += c;
   }

   Queue<ControlPointValue> values;
   // The word after "osc" goes first in the list and the typed arguments follow it. For example,
   // osc /foo (int32) 5, (string) "a, b" sends "/foo", 5 and "a, b" as the arguments of one
   // "/docommand" message. The caller has checked that words[1] exists.
   if (values.AddTail(ControlPointValue(words[1].Cstr())).IsError()) return B_OUT_OF_MEMORY;

   const String* prefixes = GetValueTypePrefixes();
   uint32 argNum = 0;
   // start becomes -1 after the last piece, which ends the loop. Without argument text the loop
   // does not run and only the first value is sent.
   for (int32 start = 0; (argText.HasChars()) && (start >= 0);)
   {
      const int32 comma = argText.IndexOf(',', static_cast<uint32>(start));
      const String piece =
          argText.Substring(static_cast<uint32>(start), (comma >= 0) ? static_cast<uint32>(comma) : UINT32_MAX).Trim();
      start = (comma >= 0) ? comma + 1 : -1;
      argNum++;

      int32 kind = -1;
      for (uint32 k = 0; k < NUM_VALUE_TYPES; k++)
      {
         const String& p = prefixes[k];
         // Empty table entries must be skipped, because comparing zero characters would match
         // every piece. An empty piece, as between two commas, matches no prefix and so fails the
         // whole command.
         if ((p.HasChars()) && (p.Length() <= piece.Length()) && (strncasecmp(piece.Cstr(), p.Cstr(), p.Length()) == 0))
         {
            kind = static_cast<int32>(k);
            break;
         }
      }
      if (kind < 0)
      {
         LogTime(LOG_LEVEL_ERRORS,
                 "osc text command:  Unknown argument type or argument type not specified in argument #%u \"%s\"\n",
                 argNum, piece.Cstr());
         return B_BAD_ARGUMENT;
      }

      // The hidden blanks and commas are put back only now, after splitting and trimming are done.
      const String text =
          piece.Substring(prefixes[kind].Length()).Trim().WithReplacements('\x01', ' ').WithReplacements('\x02', ',');
      ControlPointValue v;
      switch (kind)
      {
      case VALUE_TYPE_BOOL:
         v.SetValueBool(ParseBool(text, true));
         break;
      case VALUE_TYPE_FLOAT:
         v.SetValueFloat(SaturatingFloat(ParseLeadingDouble(text.Cstr())));
         break;
      case VALUE_TYPE_INT32:
         v.SetValueInt32(LeadingInt32(text));
         break;
      case VALUE_TYPE_STRING:
         // A single '"' both starts and ends with a quote; the length test turns it into an empty
         // string instead of asking for a range that ends before it starts.
         if ((text.StartsWith('"')) && (text.EndsWith('"')))
            v.SetValueString((text.Length() >= 2) ? text.Substring(1, text.Length() - 1) : String());
         else
            v.SetValueString(text);
         break;
      case VALUE_TYPE_POINT:
      {
         // A comma outside quotes has already ended the piece, so the coordinates come separated
         // by blanks, as in (point) 0.5 0.25. A missing coordinate is 0.
         StringTokenizer tok(text.Cstr(), ",", " \t\r\n");
         const char* x = tok.GetNextToken();
         const char* y = x ? tok.GetNextToken() : nullptr;
         v.SetValuePoint(Point(x ? SaturatingFloat(ParseLeadingDouble(x)) : 0.0f,
                               y ? SaturatingFloat(ParseLeadingDouble(y)) : 0.0f));
         break;
      }
      case VALUE_TYPE_INT64:
         v.SetValueInt64(ReadSignedInt64(text));
         break;
      case VALUE_TYPE_BYTES:
      {
         const ByteBufferRef bytes = ParseHexBytes(text.Cstr());
         if (bytes() == nullptr) return B_OUT_OF_MEMORY;
         v.SetValueBytes(bytes);
         break;
      }
      case VALUE_TYPE_ADDRESS:
         // An address cannot be typed here; sending a nil in its place would make the command lie.
         LogTime(LOG_LEVEL_ERRORS, "Unknown value type %u parsed from OSC argument #%u\n", 8u, argNum);
         return B_BAD_ARGUMENT;
      default:
         break; // "(null)": a value of no kind
      }
      if (values.AddTail(v).IsError()) return B_OUT_OF_MEMORY;
   }
   return OSCWriteStatus(OSC_writeAllData(w, "/docommand", values));
}

status_t DoSetAvbConnection(OSCbuf_struct& w, const Queue<String>& words)
{
   String text = ConcatArgs(words, 1);
   // -2 says that no latency was given, -1 that "latency=" was followed by something other than a
   // digit; otherwise the number itself is sent.
   int32 latency = -2;
   // The latency is cut off before the separator is looked for, as its own '=' could otherwise be
   // taken for one. Whatever follows it in the text goes with it.
   const int32 lat = text.IndexOf(" latency=");
   if (lat >= 0)
   {
      const String rest = text.Substring(static_cast<uint32>(lat) + 9);
      latency = BeginsWithDigit(rest) ? LeadingInt32(rest) : -1;
      text = text.Substring(0, static_cast<uint32>(lat));
   }
   int32 sep = text.IndexOf("->");
   uint32 sepLength = 2;
   // "=>" has to be tried before the plain '=': split at the '=', "a=>b" would give the
   // destination ">b". Without a separator the whole text is the source and the destination is
   // empty.
   if (sep < 0) sep = text.IndexOf("=>");
   if (sep < 0)
   {
      sep = text.IndexOf('=');
      sepLength = 1;
   }
   const String source = (sep >= 0) ? text.Substring(0, static_cast<uint32>(sep)).Trim() : text.Trim();
   const String dest = (sep >= 0) ? text.Substring(static_cast<uint32>(sep) + sepLength).Trim() : String();

   status_t ret = WriteStrings(w, "/setavbconnections", ",ssi", source, dest);
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeIntArg(w, latency));
   return ret;
}

status_t DoAliasCommand(OSCbuf_struct& w, int32 opCode, const Queue<String>& words)
{
   const String text = ConcatArgs(words, 1);
   const int32 eq = text.IndexOf('=');
   const String name = (eq >= 0) ? text.Substring(0, static_cast<uint32>(eq)).Trim() : text;
   const String valuesText = (eq >= 0) ? text.Substring(static_cast<uint32>(eq) + 1).Trim() : String();
   // The tags announce two ints and two strings; WriteInts writes the ints and the strings follow.
   // "setalias a = b" sends 0, 0, "a", "b", the second 0 being the operation code.
   status_t ret = WriteInts(w, "/setaliases", ",iiss", 0, opCode);
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, name.Cstr()));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, valuesText.Cstr()));
   return ret;
}

// Declared ahead because DoFade and DispatchCommand call each other.
status_t DispatchCommand(OSCbuf_struct& w, Queue<String>& words, CommandOptions& opts, bool* optRetHasWait,
                         uint32 depth);

/** "fade": rewritten into a value-setting command and dispatched again. */
status_t DoFade(OSCbuf_struct& w, Queue<String> words, CommandOptions& opts, bool* optRetHasWait, uint32 depth)
{
   // The words are taken by value, so the rewriting leaves the caller's list alone. "fade x up 5
   // over 2 seconds" becomes "increase x by 5" with a fade time of 2; "to" becomes "set", "down"
   // becomes "decrease ... by" and "step" becomes "step ... to".
   if (!opts.fadeTimeGiven) opts.fadeTime = 1.0f;
   if (words.GetNumItems() < 2) return B_NO_ERROR;

   const char* command = nullptr;
   const char* modeWord = nullptr;
   int32 modeIndex = -1;
   for (uint32 i = 1; i < words.GetNumItems(); i++)
   {
      const String& word = words[i];
      if (word == "over")
      {
         // What follows "over" is parsed to microseconds and divided down to seconds. It replaces
         // a fade time given as an option, and the words from "over" on are dropped.
         const uint64 us = ParseHumanReadableTimeIntervalString(ConcatArgs(words, i + 1));
         opts.fadeTime = static_cast<float32>(static_cast<double>(us) / 1000000.0);
         (void)words.TruncateToLength(i);
         break;
      }
      // Later matches overwrite earlier ones, so the last mode word before "over" decides both the
      // command and the place that is rewritten.
      if (word == "to") command = "set", modeWord = "to", modeIndex = static_cast<int32>(i);
      if (word == "up") command = "increase", modeWord = "by", modeIndex = static_cast<int32>(i);
      if (word == "down") command = "decrease", modeWord = "by", modeIndex = static_cast<int32>(i);
      if (word == "step") command = "step", modeWord = "to", modeIndex = static_cast<int32>(i);
   }
   // Without a mode word no message is written, but the status is success, so the caller does not
   // give up the packet.
   if (modeIndex < 0) return B_NO_ERROR;

   words[0] = command;
   words[static_cast<uint32>(modeIndex)] = modeWord;
   // The times go back into the list as option words and ScanOptions takes them straight out
   // again. "%f" keeps six decimals, so a time comes back rounded to a microsecond.
   if (opts.fadeTime >= 0.0f)
   {
      if (words.AddTail(String("fadetime=%1").Arg(static_cast<double>(opts.fadeTime), "%f")).IsError())
         return B_OUT_OF_MEMORY;
   }
   if (opts.waitTime >= 0.0f)
   {
      if (words.AddTail(String("waittime=%1").Arg(static_cast<double>(opts.waitTime), "%f")).IsError())
         return B_OUT_OF_MEMORY;
   }
   const status_t scanned = ScanOptions(words, opts);
   if (scanned.IsError()) return scanned;
   // The first word is now "set", "increase", "decrease" or "step", so the second pass cannot come
   // back here.
   return DispatchCommand(w, words, opts, optRetHasWait, depth + 1);
}

status_t DispatchCommand(OSCbuf_struct& w, Queue<String>& words, CommandOptions& opts, bool* optRetHasWait,
                         uint32 depth)
{
   // The list can be empty although something was typed: a command of option words alone has lost
   // them all by now. Depth 0 is the typed command and depth 1 a rewritten "fade"; anything deeper
   // is refused.
   if ((words.IsEmpty()) || (depth > 1)) return B_BAD_ARGUMENT;
   // Only the keyword is lower-cased, for the comparisons and the addresses built from it; the
   // other words keep their case.
   const String kw = words[0].ToLowerCase();
   const uint32 count = words.GetNumItems();
   const String word1 = (count > 1) ? words[1] : String();

   if ((kw == "set") || (kw == "setwf"))
      return DoSetCommand(words, w, opts.waitTime, opts.fadeTime, SET_COMMAND_MODE_SET);
   if (kw == "step") return DoSetCommand(words, w, opts.waitTime, opts.fadeTime, SET_COMMAND_MODE_STEP);
   if ((kw == "inc") || (kw == "increase"))
      return DoSetCommand(words, w, opts.waitTime, opts.fadeTime, SET_COMMAND_MODE_INCREASE);
   if ((kw == "dec") || (kw == "decrease"))
      return DoSetCommand(words, w, opts.waitTime, opts.fadeTime, SET_COMMAND_MODE_DECREASE);
   if (kw == "fade") return DoFade(w, words, opts, optRetHasWait, depth);

   if (kw == "get")
   {
      const String text = ConcatArgs(words, 1);
      const int32 eq = text.IndexOf('=');
      if (eq >= 0)
      {
         const String left = text.Substring(0, static_cast<uint32>(eq)).Trim();
         const String right = text.Substring(static_cast<uint32>(eq) + 1).Trim();
         // The part to the right of the '=' is sent first: "get x = y" sends "y", "x". With
         // nothing to the left, only the right part is sent.
         return left.HasChars() ? WriteStrings(w, "/get", ",ss", right, left) : WriteStrings(w, "/get", ",s", right);
      }
      return WriteStrings(w, "/get", ",s", text);
   }
   if ((kw == "go") || (kw == "stop"))
   {
      const String address = String("/") + kw;
      const int32 player = ParseOptionalCueListPlayerArgument(words, 1);
      return (player >= 0) ? WriteInts(w, address.Cstr(), ",i", player) : WriteInts(w, address.Cstr(), ",");
   }
   // The amount is looked for in words[1] only and the player from words[2] on. "moveby 3 player
   // 2" gives amount 3 and player 1 (counted from 0), and "next player 2" keeps the default amount
   // of 1.
   if (kw == "moveby")
      return WriteMoveBy(w, ParseOptionalMoveByArg(words, 1, false), ParseOptionalCueListPlayerArgument(words, 2));
   if (kw == "top") return WriteMoveBy(w, -99999, ParseOptionalCueListPlayerArgument(words, 1));
   if ((kw == "bot") || (kw == "bottom")) return WriteMoveBy(w, 99999, ParseOptionalCueListPlayerArgument(words, 1));
   // The amount is negated, default included: "prev" moves by -1 and "prev 3" by -3.
   if ((kw == "prev") || (kw == "previous"))
      return WriteMoveBy(w, ParseOptionalMoveByArg(words, 1, true), ParseOptionalCueListPlayerArgument(words, 2));
   if (kw == "next")
      return WriteMoveBy(w, ParseOptionalMoveByArg(words, 1, false), ParseOptionalCueListPlayerArgument(words, 2));

   // With fewer than three words the command matches none of the later branches either and ends as
   // a bad argument.
   if (((kw == "recall") || (kw == "update")) && (count >= 3))
   {
      const bool recall = (kw == "recall");
      const String type = word1.ToLowerCase();
      if ((type != "cue") && (type != "subcue"))
      {
         LogTime(LOG_LEVEL_ERRORS,
                 recall
                     ? "GenerateOSCPacketForText command:  Unknown recall type [%s], expected \"cue\" or \"subcue\".\n"
                     : "GenerateOSCPacketForText command:  Unknown update type [%s], expected \"cue\" or \"subcue\".\n",
                 type.Cstr());
         return B_NO_ERROR;
      }
      const int32 isSubcue = (type == "subcue") ? 1 : 0;
      const int32 number = LeadingInt32(words[2]);
      if (!recall) return WriteInts(w, "/update", ",ii", isSubcue, number);
      const int32 player = ParseOptionalCueListPlayerArgument(words, 3);
      return (player >= 0) ? WriteInts(w, "/recall", ",iii", isSubcue, number, player)
                           : WriteInts(w, "/recall", ",ii", isSubcue, number);
   }

   // The order sets the level sent, the index plus 1: "crit" is 1 and "trace" is 6.
   static const char* const logKeywords[] = {"crit", "error", "warn", "log", "debug", "trace"};
   for (uint32 i = 0; i < 6; i++)
      if (kw == logKeywords[i]) return WriteLogOSC(w, static_cast<int32>(i) + 1, words);

   if ((kw == "subscribe") || (kw == "unsubscribe") || (kw == "print") || (kw == "watch") || (kw == "unwatch"))
   {
      Queue<String> rest(words);
      String tags(",s");
      // Stays -1 when no depth is given. A negative depth counts as not given too, though its word
      // is still removed from the text.
      int32 depth32 = -1;
      if (kw == "watch")
      {
         // Only the first "quietly" is taken out and becomes a 'T' tag; stopping there also avoids
         // walking on with indexes that the removal has shifted.
         for (uint32 i = 1; i < rest.GetNumItems(); i++)
            if (rest[i] == "quietly")
            {
               (void)rest.RemoveItemAt(i);
               tags += 'T';
               break;
            }
      }
      if (kw == "print")
      {
         for (uint32 i = rest.GetNumItems(); i > 1; i--)
            if (StartsWithIgnoreCase(rest[i - 1], "maxdepth="))
            {
               depth32 = LeadingInt32(rest[i - 1].Substring(9));
               (void)rest.RemoveItemAt(i - 1);
               break;
            }
         if (depth32 >= 0) tags += 'i';
      }
      // The optional tags come after the 's', so WriteStrings writes the text and stops; the
      // depth, if announced, must be written next.
      status_t ret = WriteStrings(w, (String("/") + kw).Cstr(), tags.Cstr(), ConcatArgs(rest, 1));
      if ((ret.IsOK()) && (depth32 >= 0)) ret = OSCWriteStatus(OSC_writeIntArg(w, depth32));
      return ret;
   }
   if ((kw == "unsubscribeall") || (kw == "unsubscribeallevents") || (kw == "unwatchall"))
      return WriteInts(w, (String("/") + kw).Cstr(), ",");
   if ((kw == "subscribeevent") || (kw == "unsubscribeevent") || (kw == "setstatusupdates"))
      return WriteStrings(w, (String("/") + kw).Cstr(), ",s", ConcatArgs(words, 1));
   if (kw == "saveprojecttoflash") return DoSaveProjectToFlash(w, String("/") + kw, words);
   if (kw == "openprojectfromflash") return DoOpenProjectFromFlash(w, String("/") + kw, words);
   if ((kw == "setidletimeout") || (kw == "setreplyport"))
      return WriteInts(w, (String("/") + kw).Cstr(), ",i", (count > 1) ? LeadingInt32(word1) : 0);

   // Accepts any keyword that starts with "test" and uses the rest of it as the address: "testfoo"
   // sends the five fixed addresses to "/foo". Only the first word after it is added, as a string.
   if (kw.StartsWith("test"))
   {
      const ControlPointAddress addresses[] = {TestAddress(0x800A, 0x8018, 0), TestAddress(0x800A, 0x8018, 3),
                                               TestAddress(0x800B, 0x8018, 5), TestAddress(0x800B, 0x8018, 6),
                                               TestAddress(0x800B, 0x801B, 1)};
      const String address = String("/") + kw.Substring(4);
      status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, address.Cstr(), (count >= 2) ? ",AAAAAs" : ",AAAAA"));
      for (uint32 i = 0; (ret.IsOK()) && (i < 5); i++) ret = OSCWriteStatus(OSC_writeAddressArg(w, addresses[i]));
      if ((ret.IsOK()) && (count >= 2)) ret = OSCWriteStatus(OSC_writeStringArg(w, word1.Cstr()));
      return ret;
   }
   if ((kw == "wait") || (kw == "sleep"))
   {
      // The flag is only ever set here, not cleared, so the caller has to initialise it.
      if (optRetHasWait) *optRetHasWait = true;
      if (count < 2) return WriteInts(w, "/wait", ",");
      const int64 us = static_cast<int64>(ParseHumanReadableTimeIntervalString(ConcatArgs(words, 1)));
      // Microseconds are sent as whole milliseconds, rounded down and capped to the int32 range:
      // 2000000 becomes 2000.
      return WriteInts(w, "/wait", ",i", SaturatingTruncate<int32>(static_cast<double>(us / 1000)));
   }
   if (kw == "cancel") return WriteInts(w, word1.EqualsIgnoreCase("all") ? "/cancelall" : "/cancel", ",");
   if (kw == "ping")
      return (count < 2) ? WriteInts(w, "/ping", ",") : WriteStrings(w, "/ping", ",s", ConcatArgs(words, 1));
   if (kw == "projectping") return WriteStrings(w, "/projectping", ",s", ConcatArgs(words, 1));

   if ((kw == "heypython") && (count >= 2))
   {
      if ((word1.StartsWith('-')) || (BeginsWithDigit(word1)))
      {
         const int32 n = LeadingInt32(word1);
         // An unsigned number is counted from 1 and sent counted from 0, so "1" becomes 0, while a
         // number typed with '-' is sent as it is. The INT32_MIN test keeps n - 1 from
         // overflowing.
         const int32 target = word1.StartsWith('-') ? n : ((n == INT32_MIN) ? n : n - 1);
         status_t ret = WriteInts(w, "/heypython", ",is", target);
         if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, ConcatArgs(words, 2).Cstr()));
         return ret;
      }
      // Without a leading number, two separate words and then the text are required, which makes
      // four words with the keyword.
      if (count < 4) return B_BAD_ARGUMENT;
      return WriteStrings(w, "/heypython", ",sss", word1, words[2], ConcatArgs(words, 3));
   }
   if (kw == "runpython")
   {
      Queue<String> rest(words);
      String filter("*");
      // The filter may stand anywhere after the keyword, so it is removed before the other words
      // are read by position and counted. The last one given wins, and 17 is the length of its
      // prefix.
      for (uint32 i = rest.GetNumItems(); i > 1; i--)
         if (StartsWithIgnoreCase(rest[i - 1], "modulenamefilter="))
         {
            filter = rest[i - 1].Substring(17);
            (void)rest.RemoveItemAt(i - 1);
            break;
         }
      if (rest.GetNumItems() < 3) return B_BAD_ARGUMENT;
      const int32 n = LeadingInt32(rest[1]);
      status_t ret = WriteInts(w, "/runpython", ",isss", (n == INT32_MIN) ? n : n - 1);
      // The script is passed as an include line naming it, not as its text. "runpython 2 a.py x y"
      // sends 1, the include line for a.py, "x y" and the filter "*".
      if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, (String("#include \"") + rest[2] + "\"").Cstr()));
      if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, ConcatArgs(rest, 3).Cstr()));
      if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(w, filter.Cstr()));
      return ret;
   }
   if ((kw == "trigger") && (count >= 2)) return WriteStrings(w, "/trigger", ",s", ConcatArgs(words, 1));
   if (kw == "nop") return WriteInts(w, "/nop", ",");
   if ((kw == "osc") && (count >= 2)) return DoRawOSC(w, words);

   static const char* const moduleKeywords[] = {"disablemodule", "enablemodule", "togglemodule"};
   // Longer forms of the keyword match too, but the address is built from the table entry, so
   // "enablemodules" still goes to "/enablemodule". Each further word becomes a string argument of
   // its own.
   for (const char* mk : moduleKeywords)
      if (kw.StartsWith(mk))
      {
         String tags(",");
         for (uint32 i = 1; i < count; i++) tags += 's';
         status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(w, (String("/") + mk).Cstr(), tags.Cstr()));
         for (uint32 i = 1; (ret.IsOK()) && (i < count); i++)
            ret = OSCWriteStatus(OSC_writeStringArg(w, words[i].Cstr()));
         return ret;
      }

   // The position in this table is sent as the operation code, so reordering it changes the
   // messages. Matching by prefix also accepts plural forms such as "setaliases".
   static const char* const aliasKeywords[] = {"setalias", "deletealias", "addaliasvalues", "removealiasvalues"};
   for (uint32 i = 0; i < 4; i++)
      if (kw.StartsWith(aliasKeywords[i])) return DoAliasCommand(w, static_cast<int32>(i), words);

   if ((kw == "setavbconnection") && (count >= 2)) return DoSetAvbConnection(w, words);
   if (((kw == "removeavbconnection") || (kw == "removeavbconnections")) && (count >= 2))
      return WriteStrings(w, "/removeavbconnections", ",s", ConcatArgs(words, 1));

   // Reached by unknown keywords and by known ones that lack the words they need.
   return B_BAD_ARGUMENT;
}

} // namespace

int32 ParseOptionalCueListPlayerArgument(const Queue<String>& words, uint32 firstIndex)
{
   // Players are typed from 1 and returned from 0, with -1 for none: "on player 2" gives 1. A
   // typed 0 also gives 0. The first word that is neither "on", "player" nor a number ends the
   // search, so a number after it is not found.
   for (uint32 i = firstIndex; i < words.GetNumItems(); i++)
   {
      const String& w = words[i];
      if ((w.EqualsIgnoreCase("on")) || (w.EqualsIgnoreCase("player"))) continue;
      if (!BeginsWithDigit(w)) return -1;
      const int32 n = LeadingInt32(w);
      return (n < 1) ? 0 : n - 1;
   }
   return -1;
}

int32 ParseOptionalMoveByArg(const Queue<String>& words, int32 defaultAmount, bool negate)
{
   int32 amount = defaultAmount;
   if (words.GetNumItems() >= 2)
   {
      const String& w = words[1];
      // A word that is not a number, such as "player", leaves the default amount in place.
      if ((w.StartsWith('-')) || (BeginsWithDigit(w))) amount = LeadingInt32(w);
   }
   if (!negate) return amount;
   // INT32_MIN has no positive counterpart in 32 bits, so the nearest value is used instead of an
   // overflowing negation.
   return (amount == INT32_MIN) ? INT32_MAX : -amount;
}

status_t WriteLogOSC(OSCbuf_struct& writer, int32 level, const Queue<String>& words)
{
   // The tags already announce the string, so the message is complete only after the second write.
   status_t ret = WriteInts(writer, "/log", ",is", level);
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(writer, ConcatArgs(words, 1).Cstr()));
   return ret;
}

OSCPacketBufferRef GenerateOSCPacketForTextCommandAuxAuxAux(OSCbuf_struct& writer, OSCPacketBufferRef& packet,
                                                            const Queue<String>& words, bool* optRetHasWait)
{
   // The writer must already be set up on this packet's buffer: the commands write only through
   // the writer, and the packet just receives the resulting size at the end.
   if (packet() == nullptr) return OSCPacketBufferRef();
   // Works on a copy, because taking out the options and rewriting a "fade" change the list.
   Queue<String> cmd(words);
   CommandOptions opts;
   status_t ret = ScanOptions(cmd, opts);

   const bool bundled = (ret.IsOK()) && (opts.bundleTime >= 0);
   if (bundled) ret = OSCWriteStatus(OSC_openBundle(writer, static_cast<uint64>(opts.bundleTime)));
   if (ret.IsOK()) ret = DispatchCommand(writer, cmd, opts, optRetHasWait, 0);
   // The bundle can be closed only after its message is complete, and it is left open on an error,
   // since the packet is then given up anyway.
   if ((ret.IsOK()) && (bundled)) ret = OSCWriteStatus(OSC_closeBundle(writer));
   if (ret.IsError())
   {
      // On failure the caller's own reference is cleared as well, so a half-written packet cannot
      // be sent through it. On success the caller's reference and the returned one share the same
      // buffer.
      packet.Reset();
      return OSCPacketBufferRef();
   }
   packet()->dataSize = static_cast<uint32>(OSC_packetSize(writer));
   return packet;
}

} // namespace qorvcommon
