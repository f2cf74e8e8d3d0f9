// The text form of a deck: its settings on one line, then one line per entry.
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

// Settings come first and entries follow in the table's current order, which UpdateSendsAux()
// changes with MoveToBack(), so the ids need not ascend.
String ReelbankDeckData::ToString() const
{
   // The strings behind the Cstr() pointers are temporaries that live until the end of this
   // statement, so the formatting has to be finished within it.
   String text = FormattedText(
       "DeckEnabled=%i OnRecall=%s OnComplete=%s OnTCComplete=%s DeckPlayOffset=%s Trim=%.02f FadeTime=%iuS Units=[",
       _enabled ? 1 : 0, GetOnRecallActionString(static_cast<uint32>(_onRecallAction)).Cstr(),
       GetOnCompleteActionString(static_cast<uint32>(_onCompleteAction)).Cstr(),
       GetOnTimeCodeCompleteActionString(static_cast<uint32>(_onTimeCodeCompleteAction)).Cstr(),
       NanosecondSMPTEToString(_deckPlayOffset, 2).Cstr(), static_cast<double>(_trim), _fadeTime);
   text += _units.ToString(true, true);
   text += "] ";
   // Left out entirely when no command is set, so a reader of the text cannot count on this field
   // being there.
   if (_onCompleteCommand.HasChars()) text += String("OnCCmd=[%1] ").Arg(SanitizeBrackets(_onCompleteCommand));
   text += "Decks=[";
   text += _decks.ToString(true, true);
   text += "]\n";
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
   {
      text += String("%2. ").Arg(it.CurrentKey(), "%u");
      text += it.CurrentValue()()->ToString();
      text += "\n";
   }
   return text;
}

} // namespace qorvcommon
