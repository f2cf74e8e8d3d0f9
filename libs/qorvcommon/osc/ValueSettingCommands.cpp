/*
 * Turns the words of a value-setting command into one OSC message. The words after the command
 * name are joined into one text, which is cut at a separator into an address part and a value
 * part; the address part yields the value category, whose normalizer reads the value part. Writing
 * starts once both parts are parsed, so a parse error leaves the writer untouched. The message's
 * arguments are the address text, the two times when timed, then the values.
 */
#include "qorvcommon/osc/ValueSettingCommands.h"

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/TextCommandWriteStatus.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

String ConcatArgs(const Queue<String>& words, uint32 firstIndex)
{
   String ret;
   for (uint32 i = firstIndex; i < words.GetNumItems(); i++)
   {
      if (ret.HasChars()) ret += ' ';
      ret += words[i];
   }
   return ret.Trim();
}

status_t ParseValueIntoQueue(const String& text, const IControlPointValueNormalizer& normalizer,
                             Queue<ControlPointValue>& values, int32 mode)
{
   ControlPointValue typed;
   typed.SetValueString(text);
   NormFlags flags;
   // For these two modes the value is an amount to change by, not a target, and the flag passes
   // that on to the normalizer.
   if ((mode == SET_COMMAND_MODE_INCREASE) || (mode == SET_COMMAND_MODE_DECREASE)) flags.SetBit(NORM_FLAG_RELATIVE);
   return values.AddTail(normalizer.DenormalizeValue(typed, flags)).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

namespace
{
const char* GetSetCommandAddress(int32 mode, bool timed)
{
   switch (mode)
   {
   case SET_COMMAND_MODE_INCREASE:
      return timed ? "/incwf" : "/inc";
   case SET_COMMAND_MODE_DECREASE:
      return timed ? "/decwf" : "/dec";
   case SET_COMMAND_MODE_STEP:
      return timed ? "/stepwf" : "/step";
   default:
      return timed ? "/setwf" : "/set";
   }
}

/** Parses every item of a step list: items at ',' (empty ones included), a "\," keeping a literal comma. */
status_t ParseStepValues(const String& valueText, const IControlPointValueNormalizer& normalizer,
                         Queue<ControlPointValue>& values)
{
   // Escaped commas are hidden behind the byte 1 during the split and put back in each piece:
   // "a\,b,c" gives the two items "a,b" and "c".
   const String munged = valueText.WithReplacements("\\,", "\x01");
   int32 start = 0;
   while (true)
   {
      const int32 comma = munged.IndexOf(',', static_cast<uint32>(start));
      const String piece =
          munged.Substring(static_cast<uint32>(start), (comma >= 0) ? static_cast<uint32>(comma) : UINT32_MAX);
      const status_t ret =
          ParseValueIntoQueue(piece.Trim().WithReplacements('\x01', ','), normalizer, values, SET_COMMAND_MODE_STEP);
      if (ret.IsError()) return ret;
      // The piece without a comma after it is the last one, so an empty text still gives one value
      // and "1," gives two.
      if (comma < 0) return B_NO_ERROR;
      start = comma + 1;
   }
}
} // namespace

status_t DoSetCommand(const Queue<String>& words, OSCbuf_struct& writer, float32 waitTime, float32 fadeTime, int32 mode)
{
   const String text = ConcatArgs(words, 1);
   if (text.IsEmpty()) return B_BAD_ARGUMENT;

   const bool relative = (mode == SET_COMMAND_MODE_INCREASE) || (mode == SET_COMMAND_MODE_DECREASE);
   int32 sep = -1;
   uint32 sepLength = 0;
   if (relative)
   {
      // The spaces are part of the separator, so "by" inside a word does not match. In "A by 5" it
      // starts at 1 and is 4 long, which leaves "A" and "5".
      sep = text.IndexOf(" by ");
      sepLength = 4;
   }
   else
   {
      // An '=' wins over " to ", wherever the two stand: "A to B = 5" is cut at the '='.
      sep = text.IndexOf('=');
      sepLength = 1;
      if (sep < 0)
      {
         sep = text.IndexOf(" to ");
         sepLength = 4;
      }
   }
   if (sep < 0) return B_BAD_ARGUMENT;

   const String addressText = text.Substring(0, static_cast<uint32>(sep)).Trim();
   const String valueText = text.Substring(static_cast<uint32>(sep) + sepLength).Trim();

   IndexedBlockAddressSet typedSet;
   const status_t parsed = typedSet.FromString(addressText, true);
   if (parsed.IsError()) return parsed;
   const IndexedBlockAddressSet canonical = typedSet.FromUserFriendly();

   const ValueCategory category = GetAddressInfo(canonical.GetFirstAddress()).GetValueCategory();
   const ConstControlPointValueNormalizerRef normalizer = GetValueParseNormalizer(category, 7);
   if (normalizer() == nullptr) return B_TYPE_MISMATCH;

   ListValueSet values;
   const status_t valuesRet = (mode == SET_COMMAND_MODE_STEP)
                                  ? ParseStepValues(valueText, *normalizer(), values.GetValues())
                                  : ParseValueIntoQueue(valueText, *normalizer(), values.GetValues(), mode);
   if (valuesRet.IsError()) return valuesRet;

   // One time above 0 is enough to send both: a wait of 2 with a fade of 0 writes 2 and 0.
   const bool timed = (waitTime > 0.0f) || (fadeTime > 0.0f);
   // The tags go out ahead of the arguments, so the values must be parsed by now, and the writes
   // below must keep the tag order: address, wait, fade, values.
   String tags(timed ? ",sff" : ",s");
   tags += GetOSCArgTypesString(values, 0, false);

   status_t ret = OSCWriteStatus(OSC_writeAddressAndTypes(writer, GetSetCommandAddress(mode, timed), tags.Cstr()));
   if (ret.IsOK()) ret = OSCWriteStatus(OSC_writeStringArg(writer, addressText.Cstr()));
   if ((ret.IsOK()) && (timed)) ret = OSCWriteStatus(OSC_writeFloatArg(writer, waitTime));
   if ((ret.IsOK()) && (timed)) ret = OSCWriteStatus(OSC_writeFloatArg(writer, fadeTime));
   if (ret.IsError()) return ret;

   const int32 argsRet = OSC_writeArgsList(writer, values.GetValues());
   if (argsRet == OSC_ERROR_BUFFER_OVERFLOW) return B_OSC_PACKET_FULL;
   return (argsRet == OSC_WRITE_OK) ? B_NO_ERROR : B_TYPE_MISMATCH;
}

} // namespace qorvcommon
