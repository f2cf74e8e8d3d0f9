/*
 * Both splitters first swap each character that must not separate for the character 1, then let a
 * tokenizer cut, and finally put the character back in each piece.
 */
#include "qorvcommon/osc/TextCommandLines.h"

#include "corvid/util/StringTokenizer.h"

using namespace corvid;

namespace qorvcommon
{

const char* const MUNGE_STR = "\x01";

Queue<String> GetTextCommandsFromLine(const String& line)
{
   Queue<String> commands;
   if ((line.IndexOf(';') < 0) && (line.IndexOf('\r') < 0) && (line.IndexOf('\n') < 0))
   {
      // A line of blanks alone still counts as a command here; it yields no words, which
      // ExpandTextCommandWords refuses.
      if (line.HasChars()) (void)commands.AddTail(line);
      return commands;
   }

   // Must precede the cut: "a\;b;c" gives "a;b" and "c". Quotes are not looked at, so a quoted ';'
   // still separates.
   const String munged = line.WithReplacements("\\;", MUNGE_STR);
   StringTokenizer tok(munged.Cstr(), nullptr, ";\r\n");
   while (const char* piece = tok.GetNextToken())
      if (commands.AddTail(String(piece).WithReplacements(MUNGE_STR, ";")).IsError()) break;
   return commands;
}

Queue<String> GetTextCommandWords(const String& command)
{
   // Inside quotes a blank becomes the character 1, so that it does not separate; it is put back afterwards.
   String protectedText;
   bool quoted = false;
   for (uint32 i = 0; i < command.Length(); i++)
   {
      const char c = command[i];
      if (c == '"') quoted = !quoted;
      // Only blanks are shielded: a quoted tab still separates, and an unclosed quote shields
      // blanks up to the command's end.
      protectedText += ((quoted) && (c == ' ')) ? MUNGE_STR[0] : c;
   }

   Queue<String> words;
   StringTokenizer tok(protectedText.Cstr(), nullptr, " \t\r\n");
   while (const char* word = tok.GetNextToken())
      if (words.AddTail(String(word).WithReplacements(MUNGE_STR[0], ' ')).IsError()) break;
   return words;
}

} // namespace qorvcommon
