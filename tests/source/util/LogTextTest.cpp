// The written form of text from outside in a log line: control characters and bytes that are not valid UTF-8 as
// "\xNN", valid UTF-8 as it stands.
#include <string>
#include <string_view>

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
