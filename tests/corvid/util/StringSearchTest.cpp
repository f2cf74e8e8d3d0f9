/*
 * Pins down String's searches, edited copies and replacements with small inputs and exact results.
 * The copying methods leave their source unchanged, whereas Replace() edits in place and returns
 * the number of replacements, so tests that need the text again copy it first. MakeTable() builds
 * the tables for WithReplacements(), where insertion order decides between keys that match at the
 * same place. The last test repeats the counting and replacing on a text of over a million
 * characters.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

using namespace corvid;

TEST(StringSearchTest, SearchesOnBanana)
{
   const String s("banana");
   EXPECT_EQ(s.IndexOf('a'), 1);
   EXPECT_EQ(s.IndexOf('a', 2), 3);
   EXPECT_EQ(s.IndexOf('a', 6), -1);
   EXPECT_EQ(s.IndexOf("na"), 2);
   EXPECT_EQ(s.IndexOf("na", 3), 4);
   EXPECT_EQ(s.IndexOf("x"), -1);
   EXPECT_EQ(s.IndexOf(String("nan")), 2);

   EXPECT_EQ(s.LastIndexOf("an", 5), 3);
   // The index is the latest place where a match may start: from 2 the search goes back to the
   // "an" at 1, and from 0 there is none.
   EXPECT_EQ(s.LastIndexOf("an", 2), 1);
   EXPECT_EQ(s.LastIndexOf("an", 0), -1);
   EXPECT_EQ(s.LastIndexOf("an", 6), -1); // start index at or past the end
   EXPECT_EQ(s.LastIndexOf("an"), 3);
   EXPECT_EQ(s.LastIndexOf("bananas"), -1);
   EXPECT_EQ(s.LastIndexOf('n'), 4);
   EXPECT_EQ(s.LastIndexOf('z'), -1);
   // An empty pattern is found at the last character, length minus one, so an empty string gives
   // -1.
   EXPECT_EQ(String("hello").LastIndexOf(""), 4);
   EXPECT_EQ(String().LastIndexOf(""), -1);

   EXPECT_EQ(s.LastIndexOfIgnoreCase("AN", 2), 3);
   EXPECT_EQ(s.LastIndexOfIgnoreCase("AN", 4), -1); // fromIndex is the earliest place a match may take
   // Here an empty pattern is found at the length itself, one further than LastIndexOf() reports.
   EXPECT_EQ(String("hello").LastIndexOfIgnoreCase("", 0), 5);
   EXPECT_EQ(s.LastIndexOfIgnoreCase('A', 2), 5);
   EXPECT_EQ(s.LastIndexOfIgnoreCase('B', 1), -1);

   EXPECT_EQ(s.IndexOfIgnoreCase('N'), 2);
   EXPECT_EQ(s.IndexOfIgnoreCase("NAN"), 2);
   EXPECT_EQ(s.IndexOfIgnoreCase("NA", 5), -1); // too few characters remain
   EXPECT_EQ(s.IndexOfIgnoreCase("", 3), 3);
   EXPECT_EQ(s.IndexOfIgnoreCase('-'), -1);

   // The match at 1 uses up characters 1 to 3, so the "ana" starting at 3 is not counted.
   EXPECT_EQ(s.GetNumInstancesOf("ana"), 1u); // no overlaps
   EXPECT_EQ(s.GetNumInstancesOf("a"), 3u);
   EXPECT_EQ(s.GetNumInstancesOf('a', 4), 1u);
   EXPECT_EQ(s.GetNumInstancesOf(""), 0u);

   EXPECT_TRUE(s.StartsWith("ban"));
   EXPECT_TRUE(s.StartsWith(""));
   EXPECT_FALSE(s.StartsWith("bananas"));
   EXPECT_TRUE(s.StartsWith('b'));
   EXPECT_TRUE(s.EndsWith("nana"));
   EXPECT_TRUE(s.EndsWith(String("a")));
   EXPECT_FALSE(s.EndsWith("xbanana"));
   EXPECT_TRUE(s.EndsWithIgnoreCase("ANA"));
   EXPECT_FALSE(String().EndsWith('a'));
}

TEST(StringSearchTest, SubstringByMarker)
{
   // The result is what follows the last marker, or the whole string when the marker is absent.
   EXPECT_EQ(String("dir/sub/file").Substring("/"), "file");
   EXPECT_EQ(String("file").Substring("/"), "file");
   EXPECT_EQ(String("a::b::c").Substring("::"), "c");
   // An empty marker counts as found at the last character, as in LastIndexOf(), so that character
   // is returned.
   EXPECT_EQ(String("abc").Substring(""), "c");
   EXPECT_EQ(String("ab").Substring("abc"), "ab");
}

TEST(StringCopiesTest, CaseChangesAndTrim)
{
   EXPECT_EQ(String("Hello World 42").ToLowerCase(), "hello world 42");
   EXPECT_EQ(String("Hello World 42").ToUpperCase(), "HELLO WORLD 42");
   // A letter is capitalised when no letter or digit precedes it. The digit in "2nd" therefore
   // keeps the n small, while an apostrophe, hyphen or underscore starts a new word.
   EXPECT_EQ(String("hello wORLD 2nd").ToMixedCase(), "Hello World 2nd");
   EXPECT_EQ(String("o'neil").ToMixedCase(), "O'Neil");
   EXPECT_EQ(String("x-RAY_tube").ToMixedCase(), "X-Ray_Tube");

   EXPECT_EQ(String("\t \r\n text \r\n\t ").Trim(), "text");
   // Vertical tab and form feed do not count as white space here.
   EXPECT_EQ(String("\vtext\f").Trim(), "\vtext\f");
   EXPECT_EQ(String(" \t ").Trim(), "");

   EXPECT_EQ(String("42").Pad(5, false, '0'), "00042");
   // True pads on the right, false on the left. The length is a minimum, so longer text is never
   // cut.
   EXPECT_EQ(String("42").Pad(4, true), "42  ");
   EXPECT_EQ(String("longer").Pad(1, true, ' '), "longer");
}

TEST(StringCopiesTest, Indent)
{
   EXPECT_EQ(String("a\nb").Indent(2), "  a\n  b");
   // The start of the text is indented even when its first line is empty. Later empty lines are
   // not, and nothing follows the final newline.
   EXPECT_EQ(String("\na\n\nb\r\n").Indent(1), " \n a\n\n b\r\n");
   EXPECT_EQ(String("a\nb").Indent(1, '\t'), "\ta\n\tb");
   EXPECT_EQ(String("a\nb").Indent(0), "a\nb");
   EXPECT_EQ(String("a\nb").Indent(3, '\0'), "a\nb");
}

TEST(StringCopiesTest, AppendPrependAndWords)
{
   const String s("ab");
   EXPECT_EQ(s.Append("-", 3), "ab---");
   EXPECT_EQ(s.Prepend(String("xy"), 2), "xyxyab");
   // The argument may be the string itself or, as in the next line, a pointer into its own buffer.
   EXPECT_EQ(s.Append(s, 2), "ababab");
   EXPECT_EQ(s.Prepend(s.Cstr() + 1), "bab");
   EXPECT_EQ(s.Append("x", 0), "ab");
   EXPECT_EQ(s.Prepend(nullptr), "ab");

   EXPECT_EQ(String("a").AppendWord("b", ", "), "a, b");
   EXPECT_EQ(String().AppendWord("b", ", "), "b");
   // The separator is added only between two non-empty parts, and only if neither side already
   // supplies it.
   EXPECT_EQ(String("a, ").AppendWord("b", ", "), "a, b");
   EXPECT_EQ(String("a").AppendWord(", b", ", "), "a, b");
   EXPECT_EQ(String("a").AppendWord("", ", "), "a");
   EXPECT_EQ(String("a").AppendWord(String("b"), nullptr), "ab");
   EXPECT_EQ(String("base").AppendWord("ext", "."), "base.ext");
   EXPECT_EQ(String("Locked").AppendWord("Hidden"), "Locked Hidden");
}

TEST(StringCopiesTest, PrefixAndSuffixRemoval)
{
   // The second argument limits the removals, and 0 means no limit: all three slashes go, but the
   // inner pair stays because it is not at the end.
   EXPECT_EQ(String("a//b///").WithoutSuffix('/', 0), "a//b");
   EXPECT_EQ(String("a//b///").WithoutSuffix('/', 1), "a//b//");
   EXPECT_EQ(String("a//b///").WithoutSuffix('/'), "a//b");
   EXPECT_EQ(String("///").WithoutSuffix('/'), "");
   EXPECT_EQ(String("ababx").WithoutPrefix(String("ab"), 0), "x");
   EXPECT_EQ(String("ababx").WithoutPrefix(String("ab"), 1), "abx");
   EXPECT_EQ(String("abab").WithoutPrefix(String("ab")), "");
   EXPECT_EQ(String("xab").WithoutPrefix(String("ab")), "xab");
   EXPECT_EQ(String("xxy").WithoutPrefix('x'), "y");
   EXPECT_EQ(String("file.txt.txt").WithoutSuffix(String(".txt"), 1), "file.txt");
   EXPECT_EQ(String("file.TXT").WithoutSuffixIgnoreCase(String(".txt")), "file");
   EXPECT_EQ(String("XxXy").WithoutPrefixIgnoreCase('x'), "y");
   EXPECT_EQ(String("AbabC").WithoutPrefixIgnoreCase(String("AB")), "C");
   EXPECT_EQ(String("yXx").WithoutSuffixIgnoreCase('x', 1), "yX");
}

TEST(StringCopiesTest, NumericSuffix)
{
   uint32 v = 99;
   EXPECT_EQ(String("item42").WithoutNumericSuffix(&v), "item");
   EXPECT_EQ(v, 42u);
   EXPECT_EQ(String("item").WithoutNumericSuffix(&v), "item");
   // Without digits the output is set to 0, not left at its earlier 42.
   EXPECT_EQ(v, 0u);
   EXPECT_EQ(String("12").WithoutNumericSuffix(), "");
   EXPECT_EQ(String("item").ParseNumericSuffix(7), 7u);
   // Leading zeros are skipped and the digits read as decimal. The argument is the result for a
   // string with no numeric suffix.
   EXPECT_EQ(String("ch008").ParseNumericSuffix(7), 8u);
   EXPECT_EQ(String("ch12").ParseNumericSuffix(), 12u);
}

TEST(StringCopiesTest, DistanceTo)
{
   EXPECT_EQ(String("book").GetDistanceTo("back"), 2u);
   // Three edits: k to s, e to i, and an added g.
   EXPECT_EQ(String("kitten").GetDistanceTo(String("sitting")), 3u);
   EXPECT_EQ(String("sitting").GetDistanceTo(String("kitten")), 3u);
   // The last argument caps the result, so the true distance of 2 is reported as 1.
   EXPECT_EQ(String("book").GetDistanceTo("back", 1), 1u);
   EXPECT_EQ(String("").GetDistanceTo("abcde"), 5u);
   EXPECT_EQ(String("abc").GetDistanceTo(static_cast<const char*>(nullptr)), 3u);
}

namespace string_search_test
{
using Table = Hashtable<String, String>;

Table MakeTable(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
   Table t;
   // EXPECT is used because gtest's ASSERT macros need a function returning void.
   for (const auto& p : pairs) EXPECT_TRUE(t.Put(p.first, p.second).IsOK());
   return t;
}

TEST(StringCopiesTest, ReplacementsByTable)
{
   // A key earlier in the table's order wins where two keys start at the same place.
   EXPECT_EQ(String("abc").WithReplacements(MakeTable({{"a", "1"}, {"ab", "2"}})), "1bc");
   EXPECT_EQ(String("abc").WithReplacements(MakeTable({{"ab", "2"}, {"a", "1"}})), "2c");

   // Replacements are not searched again, so a swap works.
   const Table swap = MakeTable({{"cat", "dog"}, {"dog", "cat"}});
   EXPECT_EQ(String("cat chases dog").WithReplacements(swap), "dog chases cat");
   // The limit counts replacements over all keys, from the left. Both cats use it up, so the last
   // "dog" is the original word, not a replaced one.
   EXPECT_EQ(String("cat cat dog").WithReplacements(swap, 2), "dog dog dog");

   // A later key that would run into claimed characters is skipped.
   EXPECT_EQ(String("abc").WithReplacements(MakeTable({{"bc", "X"}, {"ab", "Y"}})), "aX");

   // One table both shrinks and grows the text: two characters vanish and one becomes sixteen.
   EXPECT_EQ(String("xyx").WithReplacements(MakeTable({{"x", ""}, {"y", "long replacement"}})), "long replacement");
   EXPECT_EQ(String("a-b").WithReplacements(MakeTable({{"", "never"}, {"-", "+"}})), "a+b"); // an empty key is skipped

   // More keys than fit the stack work space.
   Table many;
   String text, expected;
   for (int i = 0; i < 40; i++)
   {
      // The closing bracket keeps one key from being a prefix of another, such as <1> of <12>, so
      // the table's order cannot affect the result.
      const String key = String("<%1>").Arg(i), value = String("%1;").Arg(i * 2);
      ASSERT_TRUE(many.Put(key, value).IsOK());
      text += key;
      expected += value;
   }
   EXPECT_EQ(text.WithReplacements(many), expected);

   EXPECT_EQ(String("abc").WithReplacements(Table()), "abc");
   // A limit of 0 means no replacements here, unlike the 0 of WithoutSuffix().
   EXPECT_EQ(String("abc").WithReplacements(swap, 0), "abc");
   EXPECT_EQ(String().WithReplacements(swap), "");
}

// A key or pattern may hold a NUL byte (a String counts its bytes): it matches only all of its bytes, never the part
// before the NUL, so nothing is claimed or skipped past the text's end.
TEST(StringCopiesTest, KeysHoldingANulMatchWhole)
{
   String key("b");
   // The NUL is appended on its own because a C string literal would end there. The key is five
   // bytes long, and a comparison stopping at the NUL would wrongly match the b in "ab".
   key += '\0';
   key += "xyz";
   Table table;
   ASSERT_TRUE(table.Put(key, "!").IsOK());
   EXPECT_EQ(String("ab").WithReplacements(table), "ab");
   EXPECT_EQ(String("abab").WithReplacements(table), "abab");

   String replaced("abab");
   EXPECT_EQ(replaced.GetNumInstancesOf(key), 0u);
   // The three Replace() calls use a replacement of equal, shorter and greater length than the
   // key; none may touch the text.
   EXPECT_EQ(replaced.Replace(key, key), 0);
   EXPECT_EQ(replaced.Replace(key, "!"), 0);
   EXPECT_EQ(replaced, "abab");
   EXPECT_EQ(replaced.Replace(key, "longer than the key"), 0);
   EXPECT_EQ(replaced, "abab");

   // A search that starts beyond a NUL of the text reads up to the next one.
   String text("ab");
   text += '\0';
   text += "abab"; // "ab", NUL, "abab"
   // Index 4 is the b of the first "ab" after the NUL, so only the pair at 5 is left to find.
   EXPECT_EQ(text.GetNumInstancesOf("ab", 4), 1u);
   String shorter(text), longer(text);
   EXPECT_EQ(shorter.Replace("ab", "x", UINT32_MAX, 4), 1);
   EXPECT_EQ(shorter.Length(), 6u);
   EXPECT_EQ(longer.Replace("ab", "xyz", UINT32_MAX, 4), 1);
   EXPECT_EQ(longer.Length(), 8u);
   // Nine bytes take in the inner NUL and the terminator; strcmp() would stop after "ab".
   EXPECT_EQ(memcmp(longer.Cstr(), "ab\0abxyz", 9), 0);
}

} // namespace string_search_test

// Every match of a long text, counted, replaced or replaced by table: each reads the text once. (Searched from each
// match with the C library's strstr(), a sanitizer build measured the rest of the text at every match: this test
// then ran for many minutes.)
TEST(StringCopiesTest, EveryMatchOfALongTextIsFoundInOneReading)
{
   constexpr uint32 matches = 300000;
   String text;
   ASSERT_TRUE(text.EnsureBufferSize(matches * 4 + 1).IsOK());
   for (uint32 i = 0; i < matches; i++) text += "$ab ";

   EXPECT_EQ(text.GetNumInstancesOf("$ab"), matches);
   // Each four-character group becomes "x " here, and five characters in the growing Replace()
   // below. Exact lengths thus show that no match was missed.
   EXPECT_EQ(text.WithReplacements(string_search_test::MakeTable({{"$ab", "x"}})).Length(), matches * 2);

   String grown(text), shrunk(text);
   EXPECT_EQ(grown.Replace("$ab", "$abc"), static_cast<int32>(matches));
   EXPECT_EQ(grown.Length(), matches * 5);
   EXPECT_EQ(shrunk.Replace("$ab", "-"), static_cast<int32>(matches));
   EXPECT_EQ(shrunk.Length(), matches * 2);
   EXPECT_TRUE(shrunk.StartsWith("- - "));
}
