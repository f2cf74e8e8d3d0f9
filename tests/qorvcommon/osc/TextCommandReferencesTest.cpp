#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/osc/TextCommandLines.h"
#include "qorvcommon/osc/TextCommandReferences.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** The table as "name: ids" items in table order. */
std::string Describe(const Hashtable<String, Queue<int32>>& refs)
{
   std::string out;
   for (auto it = refs.GetIterator(); it.HasCurrent(); it++)
   {
      if (!out.empty()) out += " | ";
      out += it.CurrentKey().Cstr();
      out += ":";
      for (int32 id : it.CurrentValue()) out += " " + std::to_string(id);
   }
   return out;
}

std::string Bracketed(const Queue<String>& items)
{
   std::string out;
   for (const String& s : items) out += "[" + std::string(s.Cstr()) + "]";
   return out;
}

} // namespace

TEST(TextCommandReferencesTest, FindsRecallsAndUpdates)
{
   struct Case
   {
      const char* line;
      const char* refs;
   };
   const Case cases[] = {
       {"Recall Cue 12; update cue 12", "cue: 12"},
       {"RECALL cue 12", "cue: 12"},
       {"recall cue x12", ""},
       {"recall subcue 7; recall cue 7", "subcue: 7 | cue: 7"},
       {"recall cue 3\\; recall cue 4", "cue: 3"}, // the escaped ';' keeps one command: only its first recall
       {"go; recall cue 5 fade=2; update subcue 6", "cue: 5 | subcue: 6"},
       {"recall cue", ""},
       {"recall cue 99999999999", ""}, // no such number
       {"recall cue 12abc", "cue: 12"},
       // Commands end at line breaks and words at tabs as well, as when the commands run.
       {"go\r\nrecall cue 4", "cue: 4"},
       {"go\nrecall\tcue  8", "cue: 8"},
       {"recall\tcue\t9", "cue: 9"},
   };
   for (const Case& c : cases)
   {
      Hashtable<String, Queue<int32>> refs;
      EXPECT_TRUE(AddTextCommandReferencesForString(c.line, refs).IsOK());
      EXPECT_EQ(Describe(refs), c.refs) << c.line;
   }

   // Added to what the table already holds, each number once.
   Hashtable<String, Queue<int32>> refs;
   ASSERT_TRUE(AddTextCommandReferencesForString("recall cue 1", refs).IsOK());
   ASSERT_TRUE(AddTextCommandReferencesForString("recall cue 2; recall cue 1", refs).IsOK());
   EXPECT_EQ(Describe(refs), "cue: 1 2");
}

TEST(TextCommandReferencesTest, LinesAndWords)
{
   const std::pair<const char*, const char*> lines[] = {
       {"a\\;b", "[a;b]"},       {"a;b", "[a][b]"},      {";;go;", "[go]"},
       {"one two", "[one two]"}, {"x\r\n\ny", "[x][y]"}, {"", ""},
   };
   for (const auto& [line, commands] : lines) EXPECT_EQ(Bracketed(GetTextCommandsFromLine(line)), commands) << line;

   const std::pair<const char*, const char*> words[] = {
       {"trigger \"a  b\"", "[trigger][\"a  b\"]"},
       {"a\tb \r c", "[a][b][c]"},
       {"say \"x\ty\"", "[say][\"x][y\"]"}, // tabs separate even inside quotes
       {"   ", ""},
   };
   for (const auto& [command, expected] : words)
      EXPECT_EQ(Bracketed(GetTextCommandWords(command)), expected) << command;
}
