// The written form of text from outside in a log line: control characters and bytes that are not valid UTF-8 as
// "\xNN", valid UTF-8 as it stands; names quoted so that nothing in them ends them early.
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "util/LogText.h"

TEST(LogTextTest, ControlCharactersAndInvalidUtf8AreEscapedAndValidTextStays)
{
   struct Case
   {
      std::string text;
      std::string written;
   };
   const Case cases[] = {
       {"Studio 1", "Studio 1"},
       {"", ""},
       {"a\nb", "a\\x0ab"},
       {"a\r\nb", "a\\x0d\\x0ab"},
       {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
       {std::string("a\0b", 3), "a\\x00b"},
       {"tab\there\x7f", "tab\\x09here\\x7f"},
       {"a\x80z", "a\\x80z"},                        // a lone continuation byte
       {"ab\xe4\xb8", "ab\\xe4\\xb8"},               // a 3-byte sequence cut short at the end
       {"\xe4\xb8x", "\\xe4\\xb8x"},                 // ... and inside the text
       {"/\xc0\xaf", "/\\xc0\\xaf"},                 // overlong '/'
       {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},          // overlong in three bytes
       {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
       {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // beyond U+10FFFF
       {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
       {"\xc2\x9b[31m", "\\xc2\\x9b[31m"}, // a C1 control (CSI)
       {"\xc2\xa0", "\xc2\xa0"},           // U+00A0, just past the C1 range
       {"Caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5", "Caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb5"}, // é, 中, emoji
       {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xef\xbf\xbf\xf4\x8f\xbf\xbf"}, // the last code points of 3 and 4 bytes
       {"back\\x0aslash", "back\\x0aslash"},                             // a backslash stays: it never breaks the line
       {"\xc3\xa9\n\xc3", "\xc3\xa9\\x0a\\xc3"},
   };
   for (const Case& c : cases)
   {
      std::string storage;
      const std::string_view written = LogText::written(c.text, storage);
      SCOPED_TRACE(std::string(written));
      EXPECT_EQ(written, c.written);
      // Text with nothing to escape is given back as it stands, not copied.
      EXPECT_EQ(written.data() == c.text.data(), c.text == c.written);
      EXPECT_EQ(LogText::cleanLength(c.text) == c.text.size(), c.text == c.written);
   }
   EXPECT_EQ(LogText::cleanLength("ab\ncd"), 2u);
   EXPECT_EQ(LogText::cleanLength("\xc3\xa9\xe4\xb8"), 2u);
}

namespace
{

/** Reads a quoted name back as a reader of the log would: from the opening quote to the first quote no backslash
 *  precedes. Gives the name and where the quoted form ended. */
std::pair<std::string, std::size_t> readQuoted(const std::string& line)
{
   std::string name;
   std::size_t at = 1;
   while (at < line.size() && line[at] != '"')
   {
      if (line[at] != '\\')
      {
         name += line[at++];
         continue;
      }
      const char next = line[at + 1];
      if (next == 'x')
      {
         name += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
         at += 4;
      }
      else
      {
         name += next;
         at += 2;
      }
   }
   return {name, at + 1};
}

} // namespace

// A name ends where its closing quote is, whatever it holds: a quote, a backslash, a bracket or an escape's spelling
// inside cannot end it early or read as something else, and the name reads back whole.
TEST(LogTextTest, AQuotedNameEndsAtItsOwnQuoteAndReadsBackWhole)
{
   struct Case
   {
      std::string name;
      std::string quoted;
   };
   const Case cases[] = {
       {"Studio", "\"Studio\""},
       {"", "\"\""},
       {"Studio] is gone from the network; System [Booth", "\"Studio] is gone from the network; System [Booth\""},
       {"Studio\" is gone from the network; System \"Booth",
        "\"Studio\\\" is gone from the network; System \\\"Booth\""},
       {"back\\", "\"back\\\\\""},                                   // a closing backslash cannot take the quote
       {"a\nb", "\"a\\x0ab\""},                                      // a line break, escaped
       {"spells\\x0a", "\"spells\\\\x0a\""},                         // ... and one that only spells it: told apart
       {"Caf\xc3\xa9 \xe2\x80\x9d", "\"Caf\xc3\xa9 \xe2\x80\x9d\""}, // UTF-8 stays, a typographic quote too
       {"\xff\"", "\"\\xff\\\"\""},
   };
   for (const Case& c : cases)
   {
      const std::string quoted = LogText::quoted(c.name);
      SCOPED_TRACE(quoted);
      EXPECT_EQ(quoted, c.quoted);
      const std::string line = quoted + " is gone from the network";
      const auto [name, end] = readQuoted(line);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(line.substr(end), " is gone from the network");
      // Already in its written form: a line that takes it writes it as it stands.
      EXPECT_EQ(LogText::cleanLength(quoted), quoted.size());
   }
}
