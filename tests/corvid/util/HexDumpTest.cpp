/*
 * Compares hex dumps, hex parsing and nybble text with literal expected strings. The printing form
 * is captured through a memory stream, the string form is compared directly, and the log form is
 * collected by a LogCapture. One expected dump serves these three forms and several kinds of byte
 * source, so a change to the layout must reach them all together. Parsing and nybble decoding are
 * also run on the output of their counterparts, which proves the round trip.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvid/util/HexDump.h"
#include "corvid/util/NybbleEncoding.h"
#include "support/LogCapture.h"

using namespace corvid;

namespace
{

// Runs the printing dump into memory and returns what it wrote.
template <typename Fn>
std::string Printed(Fn fn)
{
   // open_memstream fills in buf and len dependably only once the stream is flushed or closed, so
   // fclose must come before the copy. The buffer then belongs to the caller and is released with
   // free.
   char* buf = nullptr;
   size_t len = 0;
   FILE* f = open_memstream(&buf, &len);
   fn(f);
   fclose(f);
   std::string ret(buf, len);
   free(buf);
   return ret;
}

// With 4 columns these give one full line and one short one, and 0x0A is an unprintable byte that
// must show as a dot.
const uint8 _fiveBytes[] = {0x61, 0x62, 0x0A, 0x63, 0x64};
// The header is padded with dashes to the width of a full line: 4 x 4 + 8 = 24, here 16 characters
// of text and 8 dashes. The short line pads its text column, so the bracket stays aligned.
const char* const _fiveBytesDump = "---  (5 bytes): --------\n"
                                   "0000: ab.c [61 62 0a 63]\n"
                                   "0004: d    [64]\n";

} // namespace

TEST(HexDumpTest, AnnotatedDumpInEveryForm)
{
   EXPECT_EQ(Printed([](FILE* f) { PrintHexBytes(_fiveBytes, 5, nullptr, 4, f); }), _fiveBytesDump);
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(_fiveBytes, 5, nullptr, 4).Cstr()), _fiveBytesDump);

   // The same bytes from a buffer, a counted reference and a queue whose items wrap around its array.
   const ByteBuffer buf(5, _fiveBytes);
   const ConstByteBufferRef ref(GetByteBufferFromPool(5, _fiveBytes));
   Queue<uint8> q;
   ASSERT_TRUE(q.EnsureSize(5).IsOK());
   // Filling with zeros and removing all but one moves the start of the queue towards the end of
   // its array, so the five bytes added next run past that end. The last zero is removed only
   // afterwards, leaving just the five bytes.
   for (uint32 i = 0; i + 2 < q.GetCapacity(); i++) q.AddTail(uint8(0));
   while (q.GetNumItems() > 1) q.RemoveHead();
   for (uint8 b : _fiveBytes) q.AddTail(b);
   q.RemoveHead();
   uint32 secondRun = 0;
   (void)q.GetArrayPointer(1, secondRun);
   // Without a second run the queue checks below would pass without covering wrapped contents.
   ASSERT_GT(secondRun, 0u);
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(buf, nullptr, 4).Cstr()), _fiveBytesDump);
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(ref, nullptr, 4).Cstr()), _fiveBytesDump);
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(q, nullptr, 4).Cstr()), _fiveBytesDump);
   EXPECT_EQ(Printed([&](FILE* f) { PrintHexBytes(q, nullptr, 4, f); }), _fiveBytesDump);

   // The log form carries the same text (the preambles go to the console and the file only).
   LogCapture log;
   LogHexBytes(LOG_LEVEL_TRACE, _fiveBytes, 5, nullptr, 4);
   EXPECT_EQ(log.text, _fiveBytesDump);
   ASSERT_EQ(log.events.size(), 4u); // header, dashes, two lines
   EXPECT_EQ(log.events[0].level, LOG_LEVEL_TRACE);
}

TEST(HexDumpTest, HeaderDescriptionAndPadding)
{
   // These lengths lie on either side of the limit for the columned form: 199 characters are
   // printed whole, while with 200 the description is left out and the header reads as if none was
   // given.
   const std::string d199(199, 'd'), d200(200, 'd');
   const uint8 one = 0x41;
   const std::string h199 = HexBytesToAnnotatedString(&one, 1, d199.c_str(), 16).Cstr();
   // No dashes here, since the long header already exceeds the 72 characters of a full line.
   EXPECT_EQ(h199, "--- " + d199 + " (1 bytes): \n0000: A                [41]\n");

   const std::string h200 = HexBytesToAnnotatedString(&one, 1, d200.c_str(), 16).Cstr();
   const std::string header200 = "---  (1 bytes): "; // 16 characters, padded to 4 x 16 + 8 = 72
   EXPECT_EQ(h200.substr(0, h200.find('\n')), header200 + std::string(72 - header200.size(), '-'));

   // A full line is exactly as wide as the padded header.
   uint8 sixteen[16];
   for (int i = 0; i < 16; i++) sixteen[i] = uint8(0x30 + i);
   const std::string full = HexBytesToAnnotatedString(sixteen, 16, "x", 16).Cstr();
   const size_t nl = full.find('\n');
   // Offset 6, text 16, a space, two brackets and 16 x 2 + 15 = 47 for the hex digits make 72, the
   // same as 4 x 16 + 8.
   EXPECT_EQ(nl, 72u);
   EXPECT_EQ(full.substr(nl + 1), "0000: 0123456789:;<=>? [30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f]\n");

   // Zero bytes from a real source: only the header line.
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(sixteen, 0, "e", 2).Cstr()), "--- e (0 bytes): \n");
}

// A null source is reported as such and differs from an empty one. Zero columns selects the
// compact form, which has one line and no offsets or text column.
TEST(HexDumpTest, NullSourcesAndCompactForm)
{
   const std::string nullHeader = "---  (0 bytes): ";
   const std::string nullDump = nullHeader + std::string(72 - nullHeader.size(), '-') + "\nNULL buffer";
   EXPECT_EQ(Printed([](FILE* f) { PrintHexBytes(ConstByteBufferRef(), nullptr, 16, f); }), nullDump + "\n");
   // The count of 10 is ignored for a null pointer: the header says 0 bytes. The string form also
   // lacks the final newline that the printed form adds.
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(nullptr, 10, nullptr, 16).Cstr()), nullDump);

   const uint8 two[] = {0x01, 0x02};
   EXPECT_EQ(Printed([&](FILE* f) { PrintHexBytes(two, 2, "x", 0, f); }), "x: [01 02]\n");
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(two, 2, "x", 0).Cstr()), "x: [01 02]");
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(two, 2, nullptr, 0).Cstr()), "[01 02]");
   // The compact form has no 200-character limit, so even this description appears in full.
   const std::string longDesc(300, 'L');
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(two, 2, longDesc.c_str(), 0).Cstr()), longDesc + ": [01 02]");
   EXPECT_EQ(std::string(HexBytesToAnnotatedString(nullptr, 0, nullptr, 0).Cstr()), "[NULL buffer]");

   LogCapture log;
   LogHexBytes(LOG_LEVEL_TRACE, two, 2, "x", 0);
   EXPECT_EQ(log.text, "x: [01 02]\n");
}

TEST(HexDumpTest, CompactHexStrings)
{
   const uint8 three[] = {0x00, 0xFF, 0x10};
   EXPECT_EQ(HexBytesToString(three, 3), "00 ff 10");
   EXPECT_EQ(HexBytesToString(three, 0), "");
   EXPECT_EQ(HexBytesToString(ByteBuffer(3, three)), "00 ff 10");
   // A null reference gives a marker of its own, so it can be told from zero bytes, which give an
   // empty string.
   EXPECT_EQ(HexBytesToString(ConstByteBufferRef()), "(null)");
   Queue<uint8> q;
   for (uint8 b : three) q.AddTail(b);
   EXPECT_EQ(HexBytesToString(q), "00 ff 10");
}

TEST(HexDumpTest, ParseHexBytes)
{
   struct Case
   {
      const char* text;
      std::vector<uint8> bytes;
   };
   // Tokens are split at whitespace. A slash takes the next character literally (/B is 0x42) and a
   // backslash starts an escape; an unknown escape or a lone slash or backslash gives 0. Anything
   // else is read as hex up to the first unfit character, keeping the low 8 bits: 1ff gives 0xFF,
   // 3g gives 3, zz gives 0.
   const Case cases[] = {
       {"41 /B \\n zz 1ff", {0x41, 0x42, 0x0A, 0x00, 0xFF}},
       {"  00\tff\r\n10  ", {0x00, 0xFF, 0x10}},
       {"\\\" \\' \\? \\\\ \\a \\b \\f \\r \\t \\v \\q \\", {0x22, 0x27, 0x3F, 0x5C, 7, 8, 12, 13, 9, 11, 0, 0}},
       {"0x7f -1 / 3g", {0x7F, 0xFF, 0x00, 0x03}},
       {"", {}},
   };
   for (const Case& c : cases)
   {
      const ByteBufferRef b = ParseHexBytes(c.text);
      // Must hold for the empty text too, which yields a valid buffer of zero bytes rather than a
      // null reference.
      ASSERT_TRUE(b.IsValid()) << c.text;
      EXPECT_EQ(std::vector<uint8>(b()->GetBuffer(), b()->GetBuffer() + b()->GetNumBytes()), c.bytes) << c.text;
   }
   // The dump's own compact text reads back.
   const uint8 three[] = {0x00, 0xFF, 0x10};
   EXPECT_EQ(*ParseHexBytes(HexBytesToString(three, 3).Cstr())(), ByteBuffer(3, three));
}

TEST(NybbleTest, RoundTripAndErrors)
{
   String text;
   ASSERT_TRUE(NybbleizeData(reinterpret_cast<const uint8*>("abc"), 3, text).IsOK());
   // The low nybble comes first, with A standing for 0: 'a' is 0x61, so 1 gives B and 6 gives G.
   EXPECT_EQ(text, "BGCGDG");
   EXPECT_EQ(NybbleizeString("abc"), "BGCGDG");
   EXPECT_EQ(DenybbleizeString("BGCGDG"), "abc");

   // All 256 byte values cover each pair of nybbles, so every letter from A to P is used in both
   // positions.
   uint8 all[256];
   for (int i = 0; i < 256; i++) all[i] = uint8(i);
   const ByteBuffer allBuf(256, all);
   ASSERT_TRUE(NybbleizeData(allBuf, text).IsOK());
   EXPECT_EQ(text.Length(), 512u);
   for (uint32 i = 0; i < text.Length(); i++) EXPECT_TRUE(text[i] >= 'A' && text[i] <= 'P');
   ByteBuffer back;
   ASSERT_TRUE(DenybbleizeData(text, back).IsOK());
   EXPECT_EQ(back, allBuf);

   LogCapture log;
   ByteBuffer out;
   EXPECT_EQ(DenybbleizeData("BGC", out), B_BAD_DATA);
   EXPECT_TRUE(log.Contains("Nybblized text [BGC] has an odd length"));
   // Q is the first letter past P, the closest invalid one.
   EXPECT_EQ(DenybbleizeData("BGCQ", out), B_BAD_DATA);
   EXPECT_TRUE(log.Contains("Nybblized text [BGCQ] contains characters other than A through P!"));
   // A failed decode does not empty the output: it keeps the size meant for the whole text, 4
   // letters / 2 = 2 bytes, so callers must go by the status.
   ASSERT_EQ(out.GetNumBytes(), 2u);
   EXPECT_EQ(out.GetBuffer()[0], 'a'); // decoded before the bad letter
   EXPECT_EQ(log.events.back().level, LOG_LEVEL_ERRORS);
   EXPECT_EQ(DenybbleizeString("BGC"), "");

   // A decoded NUL ends the string form.
   EXPECT_EQ(DenybbleizeString("BGAAGG"), "a");
}

// The limit is cut to the buffer's size, and the header gives the number of bytes printed, not the
// number held: 3 of 5 first, then 5 for a limit of 100.
TEST(HexDumpTest, ByteBufferPrintsAtMostMaxBytes)
{
   const ByteBuffer buf(5, _fiveBytes);
   EXPECT_EQ(Printed([&](FILE* f) { buf.PrintToStream(3, 4, f); }),
             "--- ByteBuffer (3 bytes): \n0000: ab.  [61 62 0a]\n");
   EXPECT_EQ(Printed([&](FILE* f) { buf.PrintToStream(100, 4, f); }),
             "--- ByteBuffer (5 bytes): \n0000: ab.c [61 62 0a 63]\n0004: d    [64]\n");
}
