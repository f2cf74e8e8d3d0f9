// The text form of a deck entry.
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** Entry times are shown in this time-code format. */
constexpr int32 ENTRY_TIME_FORMAT = 2;

// Callers replace a negative value that has a meaning of its own before they get here; this only
// formats.
String TimeText(int64 t)
{
   return NanosecondSMPTEToString(t, ENTRY_TIME_FORMAT);
}

// A value outside the three known modes prints as "?", so a damaged or newer mode still gives a
// full line.
char SendsModeChar(int32 mode)
{
   switch (mode)
   {
   case REELBANK_SENDS_MODE_PENDING:
      return 'p';
   case REELBANK_SENDS_MODE_ASSIGNED:
      return 'U';
   case REELBANK_SENDS_MODE_BLOCK:
      return 'b';
   default:
      return '?';
   }
}
} // namespace

String ReelbankDeckEntry::ToString() const
{
   String text = FormattedText("Enabled=%i Type=%s Sends=%c", _enabled ? 1 : 0, GetActionDescription().Cstr(),
                               SendsModeChar(_sendsMode));
   text += GetPlayChannelsAsString();
   text += " FileName=[";
   // The name stands between square brackets here, so brackets inside it are treated first to keep
   // the end of the field clear.
   text += SanitizeBrackets(_fileName);
   text += "] Level=(";
   String level;
   // The envelope list may be absent, which leaves "Level=()". Null entries are skipped, and the
   // comma depends on text already collected rather than on an index, so a null first entry leaves
   // no stray separator.
   if (_gainEnvelopes())
      for (const ReelbankGainEnvelopeRef& e : _gainEnvelopes()->GetEnvelopes())
      {
         if (e() == nullptr) continue;
         if (level.HasChars()) level += ", ";
         level += e()->ToString(ENTRY_TIME_FORMAT);
      }
   text += level;
   text += ") PlayAt=";
   text += TimeText(_playAtTime);
   text += " FileOffset=";
   text += TimeText(_fileOffset);
   text += " PlayLength=";
   // Negative play lengths, loop counts, loop ends and length hints are markers, not times, so
   // each is replaced by a word.
   text += (_playLength < 0) ? String("(FileLength)") : TimeText(_playLength);
   text += " Loops=";
   text += (_loopCount < 0) ? String("(Infinite)") : FormattedText("%lli", static_cast<long long>(_loopCount));
   text += " LoopStart=";
   text += TimeText(_loopStart);
   text += " LoopEnd=";
   text += (_loopEnd < 0) ? String("(EndOfFile)") : TimeText(_loopEnd);
   text += " Crossfade=";
   text += TimeText(_crossfade);
   text += " LengthHint=";
   text += (_lengthHint < 0) ? String("(None)") : TimeText(_lengthHint);
   // Just the low eight bits of the first flag word are shown, as two hex digits: 5 prints as
   // "05".
   text += String(" FadeSpliceFlags=%1").Arg(FormattedText("%02x", _flags.GetWord(0) & 0xFF));
   // Red is the top byte and alpha the lowest: 0xFF8000C0 prints as R255,G128,B0,A192.
   text += String(" Color=R%1,G%2,B%3,A%4 thm=%5")
               .Arg((_color >> 24) & 0xFF, "%u")
               .Arg((_color >> 16) & 0xFF, "%u")
               .Arg((_color >> 8) & 0xFF, "%u")
               .Arg(_color & 0xFF, "%u")
               .Arg(static_cast<double>(_thmValue), 0, UINT32_MAX);
   return text;
}

} // namespace qorvcommon
