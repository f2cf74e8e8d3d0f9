/*
 * Pins down the text, length and buffer size of String after each kind of operation, since the
 * buffer size shows whether the text lives inside the object or on the heap. Each test builds its
 * own strings, so the tests share no state. Within a test the order matters, because later lines
 * work on the text and buffer that earlier ones left. Several cases feed a string a piece of
 * itself: an edit that moves or overwrites the buffer too early would lose its own source.
 */
#include <gtest/gtest.h>

#include <utility>

#include "corvid/util/DefaultObject.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

using namespace corvid;

// Buffer sizes count the terminating NUL, so the 8 bytes inside the object hold seven characters,
// and eight characters need 9 bytes.
TEST(StringStorageTest, InlineAndExactFirstAllocation)
{
   String s;
   EXPECT_STREQ(s.Cstr(), "");
   EXPECT_EQ(s.Length(), 0u);
   EXPECT_EQ(s.GetBufferSize(), 8u);

   s = "1234567"; // seven characters stay inside the object
   EXPECT_EQ(s.GetBufferSize(), 8u);
   EXPECT_STREQ(s.Cstr(), "1234567");

   String t("12345678"); // the first heap buffer is exact
   EXPECT_EQ(t.GetBufferSize(), 9u);
   t += '9';
   EXPECT_EQ(t.GetBufferSize(), 17u); // 10 + 7
   EXPECT_STREQ(t.Cstr(), "123456789");

   String u;
   // An empty string gets exactly the size asked for; the growth rule needs existing text.
   ASSERT_TRUE(u.EnsureBufferSize(100).IsOK());
   EXPECT_EQ(u.GetBufferSize(), 100u);
}

TEST(StringStorageTest, GrowthRule)
{
   // Up to 31 the listed results are the request plus 7. From 32 to 1025 they equal 2 * (request -
   // 1) rounded up to a power of two: 33 gives 64, but 34 gives 66 and so 128. Beyond that they
   // are multiples of 4096 less 12, such as 12288 - 12 = 12276 for 8181.
   const struct
   {
      uint32 request, expected;
   } cases[] = {{9, 16},      {31, 38},     {32, 64},     {33, 64},     {34, 128},
                {1025, 2048}, {1026, 4084}, {4083, 4084}, {4084, 8180}, {8181, 12276}};
   for (const auto& c : cases)
   {
      String s("x"); // not empty, so the growth rule applies
      ASSERT_TRUE(s.EnsureBufferSize(c.request).IsOK());
      EXPECT_EQ(s.GetBufferSize(), c.expected) << c.request;
      EXPECT_STREQ(s.Cstr(), "x");
   }

   // Appending one character at a time grows the buffer only a logarithmic number of times.
   String s;
   uint32 changes = 0, lastSize = s.GetBufferSize();
   for (int i = 0; i < 100000; i++)
   {
      s += static_cast<char>('a' + (i % 26));
      if (s.GetBufferSize() != lastSize) changes++, lastSize = s.GetBufferSize();
   }
   EXPECT_EQ(s.Length(), 100000u);
   // Growing by single bytes would change the size nearly 100000 times.
   EXPECT_LT(changes, 40u);
   EXPECT_EQ(s[99999], 'a' + (99999 % 26));
}

TEST(StringStorageTest, ShrinkAndFlush)
{
   String s("abcdefghijkl");
   // Ten bytes hold nine characters and the NUL, so the text is cut and the stored length has to
   // follow.
   ASSERT_TRUE(s.EnsureBufferSize(10, true, true).IsOK());
   EXPECT_EQ(s.GetBufferSize(), 10u);
   EXPECT_STREQ(s.Cstr(), "abcdefghi");
   EXPECT_EQ(s.Length(), 9u);

   // The request still limits the text to four characters, though the reported size stays at the 8
   // bytes of the object.
   ASSERT_TRUE(s.EnsureBufferSize(5, true, true).IsOK()); // back into the object
   EXPECT_EQ(s.GetBufferSize(), 8u);
   EXPECT_STREQ(s.Cstr(), "abcd");
   EXPECT_EQ(s.Length(), 4u);

   String t("abcdefghijkl");
   // Zero bytes leave no room even for the NUL; the inline buffer remains and holds an empty text.
   ASSERT_TRUE(t.EnsureBufferSize(0, true, true).IsOK());
   EXPECT_EQ(t.GetBufferSize(), 8u);
   EXPECT_TRUE(t.IsEmpty());

   // SetCstr of an empty text keeps the buffer; an empty range of SetFromString frees it.
   String u("a fairly long text");
   const uint32 size = u.GetBufferSize();
   ASSERT_TRUE(u.SetCstr("").IsOK());
   EXPECT_EQ(u.GetBufferSize(), size);
   u = "another fairly long text";
   // Start 5 lies past end 2, which makes the range empty rather than an error.
   ASSERT_TRUE(u.SetFromString(String("0123456789"), 5, 2).IsOK());
   EXPECT_TRUE(u.IsEmpty());
   EXPECT_EQ(u.GetBufferSize(), 8u);

   u = "a fairly long text";
   u.ClearAndFlush();
   EXPECT_EQ(u.GetBufferSize(), 8u);
   EXPECT_STREQ(u.Cstr(), "");
}

TEST(StringStorageTest, HugeRequestFailsAndKeepsText)
{
   String s("keep me please");
   EXPECT_EQ(s.EnsureBufferSize(0x80000000u), B_OUT_OF_MEMORY);
   EXPECT_EQ(s.EnsureBufferSize(0xFFFFFFFFu), B_OUT_OF_MEMORY);
   EXPECT_STREQ(s.Cstr(), "keep me please");
   // With its NUL, a text of this length would need a size that wraps to 0 in 32 bits.
   EXPECT_EQ(s.Pad(0xFFFFFFFFu).Length(), 0u); // cannot be built: reported, not overrun
}

TEST(StringStorageTest, SetCstrAndSetFromString)
{
   String s;
   ASSERT_TRUE(s.SetCstr("abcdefghij", 4).IsOK());
   EXPECT_STREQ(s.Cstr(), "abcd");
   ASSERT_TRUE(s.SetCstr(nullptr).IsOK());
   EXPECT_STREQ(s.Cstr(), "");

   String big("0123456789abcdef");
   ASSERT_TRUE(big.SetCstr(big.Cstr() + 10).IsOK()); // from inside its own buffer
   EXPECT_STREQ(big.Cstr(), "abcdef");
   // The end index is exclusive: characters 1 to 3 of "abcdef" remain.
   ASSERT_TRUE(big.SetFromString(big, 1, 4).IsOK()); // from itself
   EXPECT_STREQ(big.Cstr(), "bcd");
   EXPECT_EQ(String("hello world").Substring(6), "world");
   EXPECT_EQ(String("hello world").Substring(2, 4), "ll");
   EXPECT_EQ(String("hello").Substring(9), "");
}

TEST(StringStorageTest, MoveAndCopy)
{
   String a("a text on the heap");
   // The heap buffer changes owner, so the moved-from string goes back to its inline buffer and
   // stays usable.
   String b(std::move(a));
   EXPECT_STREQ(b.Cstr(), "a text on the heap");
   EXPECT_TRUE(a.IsEmpty());
   EXPECT_EQ(a.GetBufferSize(), 8u);
   a = "usable again";
   EXPECT_EQ(a, "usable again");

   String c("short");
   c = std::move(b); // move assignment exchanges the contents
   EXPECT_EQ(c, "a text on the heap");
   EXPECT_EQ(b, "short");

   String d(c);
   EXPECT_EQ(d, c);
   // This compares addresses: a copy owns a buffer of its own.
   EXPECT_NE(d.Cstr(), c.Cstr());
   const String& sameD = d;
   // Self-assignment through an alias has to leave the text intact.
   d = sameD;
   EXPECT_EQ(d, "a text on the heap");
}

TEST(StringCompareTest, EqualityOrderAndHash)
{
   String inlineAbc("abc");
   String heapAbc("abcdefghijklmnop");
   heapAbc.Replace(String("defghijklmnop"), String(""));
   // If both texts were inline, the checks below would no longer show that equality and hash
   // ignore where the text is stored.
   ASSERT_GT(heapAbc.GetBufferSize(), 8u);
   EXPECT_TRUE(inlineAbc == heapAbc);
   EXPECT_EQ(inlineAbc.HashCode(), heapAbc.HashCode());
   EXPECT_EQ(inlineAbc.HashCode(), CalculateHashCode("abc", 3));
   EXPECT_FALSE(String("abc") == String("abd"));
   EXPECT_TRUE(String("abc") != "abcd");
   EXPECT_TRUE("abc" == inlineAbc);
   EXPECT_TRUE(String() == nullptr);
   EXPECT_TRUE(String() == "");
   EXPECT_FALSE(String("abc") == "ab");
   EXPECT_TRUE(String("Audio Output Stream") == "Audio Output Stream");
   EXPECT_FALSE(String("Audio Output Stream") == "Audio Output Streams");
   // A string that holds a NUL equals a C text only as a whole, as it equals another string: never its part before
   // the NUL.
   String withNul("ab");
   // The NUL is appended as an ordinary character, so the finished text has length 5.
   withNul += '\0';
   withNul += "cd";
   EXPECT_FALSE(withNul == "ab");
   EXPECT_FALSE(withNul == String("ab"));
   EXPECT_FALSE(withNul.Equals("ab"));

   EXPECT_TRUE(String("ab") < String("abc"));
   // Order follows byte values: 'B' is 66 and 'a' is 97.
   EXPECT_TRUE(String("B") < String("a"));
   EXPECT_FALSE(String("b") < String("b"));
   EXPECT_TRUE(String("\xe9") > String("z")); // unsigned bytes
   CompareFunctor<String> cmp;
   EXPECT_LT(cmp.Compare("apple", "banana", nullptr), 0);
   EXPECT_EQ(cmp.Compare("x", "x", nullptr), 0);

   EXPECT_TRUE(String("Hello").EqualsIgnoreCase("hELLO"));
   EXPECT_FALSE(String("Hello").EqualsIgnoreCase(String("Hell")));
   EXPECT_EQ(String("abc").CompareToIgnoreCase("ABC"), 0);
   EXPECT_LT(String("abc").CompareToIgnoreCase("ABD"), 0);
   EXPECT_TRUE(GetDefaultObjectForType<String>().IsEmpty());

   // As a hash-table key: found again through an equal string built separately.
   Hashtable<String, int> table;
   ASSERT_TRUE(table.Put("a key long enough for the heap", 1).IsOK());
   ASSERT_TRUE(table.Put("short", 2).IsOK());
   // Built by appending, the probe has its own buffer, so the lookup has to rest on the text
   // alone.
   String probe("a key long enough");
   probe += " for the heap";
   // Ends the test when nothing is found, as the next line dereferences the result.
   ASSERT_NE(table.GetValue(probe), nullptr);
   EXPECT_EQ(*table.GetValue(probe), 1);
   EXPECT_EQ(table.GetWithDefault("short"), 2);
   EXPECT_EQ(table.GetValue("Short"), nullptr);
}

TEST(StringEditTest, Appending)
{
   String s("abcdefgh");
   // The 9-byte buffer has to grow for 16 characters, so the source moves during the operation.
   s += s;
   EXPECT_EQ(s, "abcdefghabcdefgh");

   String t("0123456789");
   t += t.Cstr() + 2; // a text inside its own buffer
   EXPECT_EQ(t, "012345678923456789");

   // The same with room to spare, so nothing moves while the text is copied.
   String roomy("0123456789");
   ASSERT_TRUE(roomy.EnsureBufferSize(64).IsOK());
   // The first copied byte overwrites the NUL that ends the source, so the source length has to be
   // known before copying. The lengths run 10, 18, 36 and 37, within the 64 bytes.
   roomy += roomy.Cstr() + 2;
   roomy += roomy;
   roomy += '!';
   EXPECT_EQ(roomy, "012345678923456789012345678923456789!");
   EXPECT_EQ(roomy.Length(), 37u);

   String u("x");
   u += "";
   u += static_cast<const char*>(nullptr);
   u += String();
   EXPECT_EQ(u, "x");

   EXPECT_EQ(String("ab") + 'c', "abc");
   EXPECT_EQ(String() + 'c', "c");
   EXPECT_EQ(String("ab") + String("cd"), "abcd");
   EXPECT_EQ(String("ab") + "cd", "abcd");
   EXPECT_EQ("ab" + String("cd"), "abcd");

   String v;
   // A float comes out with two decimals and a bool as a word.
   v << -7 << " " << 2.5f << " " << true << String("!");
   EXPECT_EQ(v, "-7 2.50 true!");
}

TEST(StringEditTest, Removing)
{
   String s("hello");
   s -= 'l';
   EXPECT_EQ(s, "helo");
   s -= 'z';
   EXPECT_EQ(s, "helo");

   String t("abcab");
   // The last match is removed; taking the first would leave "cab".
   t -= String("ab");
   EXPECT_EQ(t, "abc");
   t -= "bc";
   EXPECT_EQ(t, "a");
   t -= "longer than it";
   EXPECT_EQ(t, "a");

   String u("a longer text here");
   const String& sameU = u;
   // The pattern shares the buffer that is being edited.
   u -= sameU;
   EXPECT_TRUE(u.IsEmpty());
   String w("same");
   w -= "same";
   EXPECT_TRUE(w.IsEmpty());
}

TEST(StringEditTest, ReplaceOnBanana)
{
   struct Case
   {
      const char* pattern;
      const char* replacement;
      uint32 maxCount, fromIndex;
      const char* expected;
      int32 result;
   };
   // In the first case three matches each add a character, so the text goes from 6 to 9 and no
   // longer fits inside the object.
   const Case cases[] = {
       {"a", "bb", UINT32_MAX, 0, "bbbnbbnbb", 3}, // growing
       {"an", "", 1, 0, "bana", 1},                // shrinking with a limit
       {"an", "", UINT32_MAX, 0, "ba", 2},
       {"ana", "X", UINT32_MAX, 0, "bXna", 1},   // matches do not overlap
       {"an", "AN", UINT32_MAX, 2, "banANa", 1}, // same size, from an index
       {"a", "aa", 2, 0, "baanaana", 2},         // the replacement is not searched again
       {"an", "an", UINT32_MAX, 0, "banana", 2}, // equal texts: nothing changes, the matches are counted
       {"a", "b", UINT32_MAX, 6, "banana", 0},   // fromIndex at the end
       {"a", "b", 0, 0, "banana", 0},            // no count
       {"x", "yy", UINT32_MAX, 0, "banana", 0},  // no match
       {"", "y", UINT32_MAX, 0, "banana", 0},    // empty pattern
   };
   for (const Case& c : cases)
   {
      String s("banana");
      EXPECT_EQ(s.Replace(String(c.pattern), String(c.replacement), c.maxCount, c.fromIndex), c.result)
          << c.pattern << "->" << c.replacement;
      EXPECT_EQ(s, c.expected) << c.pattern << "->" << c.replacement;
      // Catches a stored length that disagrees with the place of the NUL.
      EXPECT_EQ(s.Length(), strlen(c.expected));
   }

   String s("banana");
   // Index 2 skips the 'a' at 1, so those at 3 and 5 change.
   EXPECT_EQ(s.Replace('a', 'o', 2, 2), 2u);
   EXPECT_EQ(s, "banono");
   // Equal characters count as no replacement, unlike equal strings above, whose matches are
   // counted.
   EXPECT_EQ(s.Replace('o', 'o'), 0u);
   EXPECT_EQ(s.Replace('n', 'N', 0), 0u);

   // The string itself as pattern or replacement.
   String p("banana");
   EXPECT_EQ(p.Replace(p, String("x")), 1);
   EXPECT_EQ(p, "x");
   String r("ab");
   // The replacement is the string being rewritten, so its old text "ab" has to survive until it
   // is inserted after the 'a'.
   EXPECT_EQ(r.Replace(String("b"), r), 1);
   EXPECT_EQ(r, "aab");

   // WithReplacements() returns the changed text instead of a count.
   EXPECT_EQ(String("banana").WithReplacements("an", "AN"), "bANANa");
   EXPECT_EQ(String("banana").WithReplacements('a', '_', 1), "b_nana");
}

TEST(StringEditTest, ReverseAndIndexing)
{
   String s("abcde");
   s.Reverse();
   EXPECT_EQ(s, "edcba");
   String t("ab");
   t.Reverse();
   EXPECT_EQ(t, "ba");
   // There is no last character here: an unsigned length less one would wrap around.
   String e;
   e.Reverse();
   EXPECT_TRUE(e.IsEmpty());

   EXPECT_EQ(s[0], 'e');
   // The index of the NUL is already out of range and ends the process. The death test runs it in
   // a child process, so the test program goes on.
   EXPECT_DEATH((void)s[s.Length()], "");
}
