// Address text: printing and parsing through the core and null translators, and the vocabulary itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "AddressTestTokens.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/AddressTokenWords.h"

using namespace corvid;
using namespace qorvcommon;
using namespace addresstest;

namespace
{

// The case tables store this tag instead of a pointer, so the null translator is fetched only when
// Pick runs inside a test, not while the static tables are being built.
enum class Tr
{
   Core,
   Null
};

// Core maps to nullptr, not to a translator object. The Core cases thus also check that ToString
// and FromString fall back to the core vocabulary when they are given no translator.
const IAddressProtocolTranslator* Pick(Tr t)
{
   return (t == Tr::Null) ? ControlPointAddress::GetNullTranslator() : nullptr;
}

struct PrintCase
{
   CPA address;
   bool userFriendly;
   Tr translator;
   const char* text;
};

// One-based text adds 1 to index numbers, so a stored 3 prints as "4". The stored value 32765
// prints as "0" instead of 32766, while 32766 prints normally as "32767". A token without a word
// prints as its signed 16-bit value: 0x80D2 is -32558, or -32557 with 1 added. The null translator
// has no words at all, so LEVEL (0x8018) prints as -32744. Zeros after the last used token are not
// printed, but zeros between tokens are.
const PrintCase printCases[] = {
    {CPA(INPUT, LEVEL, 3), false, Tr::Core, "Input Level 3"},
    {CPA(INPUT, LEVEL, 3), true, Tr::Core, "Input Level 4"},
    {CPA(LEVEL, 32765), true, Tr::Core, "Level 0"},
    {CPA(LEVEL, 32765), false, Tr::Core, "Level 32765"},
    {CPA(LEVEL, 3), false, Tr::Null, "-32744 3"},
    {CPA(LEVEL, 3), true, Tr::Null, "-32743 4"},
    {CPA(), false, Tr::Core, ""},
    {CPA(), true, Tr::Core, ""},
    {CPA(LEVEL, 32766), true, Tr::Core, "Level 32767"},
    {CPA(LEVEL, -1), true, Tr::Core, "Level 0"},
    {CPA(LEVEL, -1), false, Tr::Core, "Level -1"},
    {CPA(NO_WORD), false, Tr::Core, "-32558"},
    {CPA(NO_WORD), true, Tr::Core, "-32557"},
    {CPA(INPUT, 0, 5), false, Tr::Core, "Input 0 5"},
    {CPA(INPUT, 0, 5), true, Tr::Core, "Input 1 6"},
    {CPA(MINIMUM, ANGLE, TIMEBASE, 1, 2, 3, 4, 5), false, Tr::Core, "Minimum Angle TimeBase 1 2 3 4 5"},
    {CPA(LEVEL, INPUT, 3), false, Tr::Core, "Level Input 3"}, // never reordered
};

TEST(AddressText, PrintsExactly)
{
   for (const PrintCase& c : printCases)
   {
      EXPECT_STREQ(c.address.ToString(c.userFriendly, Pick(c.translator)).Cstr(), c.text)
          << "case " << c.text << " userFriendly=" << c.userFriendly;
   }
}

// Whether a row holds for zero-based text, for one-based text or for both. Rows marked Either run
// twice, once with each value of userFriendly.
enum class Flag
{
   Plain,
   OneBased,
   Either
};

struct ParseCase
{
   const char* text;
   Flag userFriendly;
   Tr translator;
   bool ok;
   CPA expected; // ignored when the parse must fail
};

// Numbers are cut to 16 bits before the one-based step: 65536 becomes 0, which one-based reading
// turns into 32765, just as for "Level 0". 99999999999 is held at 0x7FFFFFFF, whose low 16 bits
// are 0xFFFF or -1, and one-based reading makes that -2. A comma must directly follow its item,
// and a final comma is accepted only with white space after it. Input after the eighth token is
// not examined, so even an unknown ninth word does no harm.
const ParseCase parseCases[] = {
    {"Input Level 4", Flag::OneBased, Tr::Core, true, CPA(INPUT, LEVEL, 3)},
    {"input, LEVEL, 4", Flag::OneBased, Tr::Core, true, CPA(INPUT, LEVEL, 3)},
    {"Input,Level,4", Flag::OneBased, Tr::Core, true, CPA(INPUT, LEVEL, 3)},
    {"Input Level 3", Flag::Plain, Tr::Core, true, CPA(INPUT, LEVEL, 3)},
    {"Level 0", Flag::OneBased, Tr::Core, true, CPA(LEVEL, 32765)},
    {"Level 65536", Flag::OneBased, Tr::Core, true, CPA(LEVEL, 32765)},
    {"Level 65536", Flag::Plain, Tr::Core, true, CPA(LEVEL, 0)},
    {"Level -", Flag::Plain, Tr::Core, true, CPA(LEVEL, 0)},
    {"Level -", Flag::OneBased, Tr::Core, true, CPA(LEVEL, 32765)},
    {"Level 3abc", Flag::Plain, Tr::Core, true, CPA(LEVEL, 3)},
    {"Level 0", Flag::Plain, Tr::Core, true, CPA(LEVEL, 0)},
    {"Level -5", Flag::OneBased, Tr::Core, true, CPA(LEVEL, -6)},
    {"Level 32768", Flag::Plain, Tr::Core, true, CPA(LEVEL, -32768)},
    {"Level -32768", Flag::OneBased, Tr::Core, true, CPA(LEVEL, 32767)}, // v - 1 wraps in 16 bits
    // Out-of-range numbers are held at the 32-bit limits before being cut to 16 bits.
    {"Level 99999999999", Flag::Plain, Tr::Core, true, CPA(LEVEL, -1)},
    {"Level 99999999999", Flag::OneBased, Tr::Core, true, CPA(LEVEL, -2)},
    {"Level -99999999999", Flag::Plain, Tr::Core, true, CPA(LEVEL, 0)},
    {"Level 999999999999999999999999999999", Flag::Plain, Tr::Core, true, CPA(LEVEL, -1)},
    {"", Flag::Either, Tr::Core, true, CPA()},
    {" \t\r\n ", Flag::Either, Tr::Core, true, CPA()},
    {"Level, 3, ", Flag::Plain, Tr::Core, true, CPA(LEVEL, 3)},
    {"Level,3 ", Flag::Plain, Tr::Core, true, CPA(LEVEL, 3)},
    {"  tImEbAsE  ", Flag::Either, Tr::Core, true, CPA(TIMEBASE)},
    {"1 2 3 4 5 6 7 8 9", Flag::Plain, Tr::Core, true, CPA(1, 2, 3, 4, 5, 6, 7, 8)},
    {"1 2 3 4 5 6 7 8 Foo", Flag::Plain, Tr::Core, true, CPA(1, 2, 3, 4, 5, 6, 7, 8)},
    {"-32744 3", Flag::Plain, Tr::Null, true, CPA(LEVEL, 3)},
    {"Level,,3", Flag::Either, Tr::Core, false, CPA()},
    {"Level,3,", Flag::Either, Tr::Core, false, CPA()},
    {"Level , 3", Flag::Either, Tr::Core, false, CPA()},
    {",Level 3", Flag::Either, Tr::Core, false, CPA()},
    {"Level Foo", Flag::Either, Tr::Core, false, CPA()},
    {"Level +3", Flag::Either, Tr::Core, false, CPA()},
    {"Level 3", Flag::Plain, Tr::Null, false, CPA()},
    {"Level 3", Flag::OneBased, Tr::Null, false, CPA()},
};

// Each row is parsed into an address that already holds other tokens. Success must replace all of
// them, and failure must return B_BAD_ARGUMENT and keep them as they were.
TEST(AddressText, ParsesExactlyAndLeavesAddressAloneOnFailure)
{
   // Four positions are filled, so a successful parse of shorter text that left old tokens behind
   // would not equal the expected address. "Level 3", for example, must also clear the 11 and the
   // 12.
   const CPA before(OUTPUT, MUTE, 11, 12);
   for (const ParseCase& c : parseCases)
   {
      for (bool uf : {false, true})
      {
         // Skips the mode for which the row makes no claim. The Plain row "Level 0" expects 0, for
         // instance, and would fail in one-based mode, where the same text gives 32765.
         if ((c.userFriendly == Flag::Plain && uf) || (c.userFriendly == Flag::OneBased && !uf)) continue;
         CPA a = before;
         const status_t ret = a.FromString(c.text, uf, Pick(c.translator));
         if (c.ok)
         {
            EXPECT_TRUE(ret.IsOK()) << "\"" << c.text << "\" uf=" << uf << ": " << ret();
            EXPECT_EQ(a, c.expected) << "\"" << c.text << "\" uf=" << uf << " gave " << a.ToString().Cstr();
         }
         else
         {
            EXPECT_EQ(ret, B_BAD_ARGUMENT) << "\"" << c.text << "\" uf=" << uf;
            // The status is also checked by its text, since callers may log ret() as well as
            // compare the code.
            EXPECT_STREQ(ret(), "Bad Argument");
            EXPECT_EQ(a, before) << "\"" << c.text << "\" uf=" << uf;
         }
      }
   }
}

TEST(AddressText, PrintToStreamWritesOneLine)
{
   const CPA a(INPUT, LEVEL, 3);
   char expected[64];
   // The printed line contains the memory address of the object itself, so the expected text has
   // to be built at run time from the same object that is printed.
   snprintf(expected, sizeof(expected), "CPA %p: Input Level 4\n", static_cast<const void*>(&a));
   // Capturing must begin before the print. GetCapturedStdout ends the capture, so the second
   // print further down needs a CaptureStdout of its own.
   testing::internal::CaptureStdout();
   a.PrintToStream(true);
   EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

   // Without words and without the one-based shift, the stored values appear as they are: INPUT is
   // 0x800A or -32758, LEVEL is 0x8018 or -32744, and the index stays 3.
   snprintf(expected, sizeof(expected), "CPA %p: -32758 -32744 3\n", static_cast<const void*>(&a));
   testing::internal::CaptureStdout();
   a.PrintToStream(false, ControlPointAddress::GetNullTranslator());
   EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// Printing and parsing must use the same flag and the same translator to be inverses. The
// addresses include the special value 32765, its neighbour 32766, a category without a word, a
// negative index with an inner zero, and a full address of eight tokens.
TEST(AddressText, PrintedTextParsesBack)
{
   const CPA addresses[] = {CPA(INPUT, LEVEL, 3), CPA(LEVEL, 32765),    CPA(LEVEL, 32766),
                            CPA(NO_WORD, 7),      CPA(LEVEL, -5, 0, 9), CPA(SYSTEM, 1, 2, 3, 4, 5, 6, 7)};
   for (const CPA& a : addresses)
   {
      for (bool uf : {false, true})
      {
         for (Tr t : {Tr::Core, Tr::Null})
         {
            CPA back;
            ASSERT_TRUE(back.FromString(a.ToString(uf, Pick(t)), uf, Pick(t)).IsOK());
            EXPECT_EQ(back, a) << a.ToString().Cstr() << " uf=" << uf;
         }
      }
   }
   // The one-based text cannot tell -1 from 32765: both print as "0", which reads back as 32765.
   CPA back;
   ASSERT_TRUE(back.FromString(CPA(LEVEL, -1).ToString(true), true).IsOK());
   EXPECT_EQ(back, CPA(LEVEL, 32765));
}

// The vocabulary index and the token value are tied together: word i belongs to token 0x8000 + i.
// Each word is converted to text and back in three spellings, which also shows that no two words
// differ only in case.
TEST(AddressVocabulary, EveryWordConvertsBothWaysInAnyCase)
{
   CoreAddressProtocolTranslator t;
   for (uint32 i = 0; i < NUM_ADDRESS_TOKEN_WORDS; i++)
   {
      // The cast turns the sum into a negative 16-bit value, which is how category tokens are
      // stored; i = 0 gives -32768, the token of "Minimum".
      const int16 token = static_cast<int16>(0x8000 + i);
      String word;
      ASSERT_TRUE(t.ConvertTokenToString(token, word).IsOK()) << i;
      EXPECT_TRUE(word.HasChars());
      for (const String& variant : {word, word.ToUpperCase(), word.ToLowerCase()})
      {
         // Zero is no category token, so a conversion that reported success without writing its
         // result would fail the comparison below.
         int16 back = 0;
         ASSERT_TRUE(t.ConvertStringToToken(variant, back).IsOK()) << variant.Cstr();
         EXPECT_EQ(back, token) << variant.Cstr(); // a collision would map two words to one token
      }
      // The second argument is returned only for a token without a word, so it must not appear
      // here.
      EXPECT_STREQ(t.GetStringForSemanticToken(token, "fallback"), word.Cstr());
   }
}

// The three kinds of miss have different codes: a token without a word gives B_BAD_ARGUMENT, an
// unknown word gives B_DATA_NOT_FOUND, and the null translator answers both conversions with
// B_UNIMPLEMENTED. Code that tells these cases apart depends on the exact values.
TEST(AddressVocabulary, FixedWordsAndMisses)
{
   const IAddressProtocolTranslator* t = ControlPointAddress::_defaultTranslator;
   ASSERT_NE(t, nullptr);
   const struct
   {
      int16 token;
      const char* word;
   } known[] = {{MINIMUM, "Minimum"}, {LEVEL, "Level"},         {TIMEBASE, "TimeBase"},   {ANGLE, "Angle"},
                {SELECT, "Select"},   {int16(0x8098), "Clock"}, {int16(0x80B2), "Nyrel3"}};
   for (const auto& k : known)
   {
      String w;
      ASSERT_TRUE(t->ConvertTokenToString(k.token, w).IsOK());
      EXPECT_STREQ(w.Cstr(), k.word);
   }

   // This text and the 42 in tok further down are markers: a failed conversion must leave its
   // output argument untouched.
   String w("untouched");
   // NO_WORD lies directly after the token of the last word, -1 is 0xFFFF and far beyond the
   // vocabulary, and the others are index values, which have no words.
   for (int16 token : {NO_WORD, int16(0), int16(3), int16(-1), int16(32767)})
   {
      EXPECT_EQ(t->ConvertTokenToString(token, w), B_BAD_ARGUMENT) << token;
      EXPECT_STREQ(t->GetStringForSemanticToken(token, "fb"), "fb");
   }
   EXPECT_STREQ(w.Cstr(), "untouched");

   int16 tok = 42;
   // The whole word must match; "Levels" is not accepted for starting with "Level".
   EXPECT_EQ(t->ConvertStringToToken("Levels", tok), B_DATA_NOT_FOUND);
   EXPECT_EQ(t->ConvertStringToToken("", tok), B_DATA_NOT_FOUND);
   EXPECT_EQ(tok, 42);

   const IAddressProtocolTranslator* nt = ControlPointAddress::GetNullTranslator();
   EXPECT_EQ(nt, ControlPointAddress::GetNullTranslator());
   EXPECT_EQ(nt->ConvertTokenToString(LEVEL, w), B_UNIMPLEMENTED);
   EXPECT_EQ(nt->ConvertStringToToken("Level", tok), B_UNIMPLEMENTED);
   EXPECT_STREQ(nt->GetStringForSemanticToken(TIMEBASE, "fb"), "fb");
}

// Every test runs in a process of its own, so these are the first uses of the default and null translators.
TEST(AddressVocabulary, FirstUseFromManyThreadsBuildsOneTranslator)
{
   constexpr int numThreads = 8;
   // Holds the threads back until all have been created, so that their first calls overlap as much
   // as possible. Without it, an early thread could finish building the translators before the
   // next one starts.
   std::atomic<bool> go{false};
   // The vectors get their full size before any thread starts, and thread i writes only to element
   // i. No lock is needed, and no element moves while threads are running.
   std::vector<const IAddressProtocolTranslator*> seen(numThreads), seenNull(numThreads);
   std::vector<String> texts(numThreads);
   std::vector<std::thread> threads;
   for (int i = 0; i < numThreads; i++)
   {
      // The index is captured by value because the loop changes i while the threads run.
      // Everything else is captured by reference and outlives the threads, which are joined before
      // the test ends.
      threads.emplace_back(
          [&, i]
          {
             while (!go.load()) std::this_thread::yield();
             CPA a;
             // A failed parse leaves the text empty, which the comparison after the join reports.
             // One-based "4" is stored as 3 and printed zero-based as "3".
             if (a.FromString("Input Level 4", true).IsOK()) texts[i] = a.ToString(false);
             seen[i] = ControlPointAddress::_defaultTranslator;
             seenNull[i] = ControlPointAddress::GetNullTranslator();
          });
   }
   go = true;
   // All threads must be finished before their results are read; the join also makes their writes
   // visible to this thread.
   for (auto& th : threads) th.join();
   for (int i = 0; i < numThreads; i++)
   {
      EXPECT_EQ(seen[i], seen[0]);
      EXPECT_EQ(seenNull[i], seenNull[0]);
      EXPECT_STREQ(texts[i].Cstr(), "Input Level 3");
   }
   EXPECT_NE(seen[0], seenNull[0]);
}

} // namespace
