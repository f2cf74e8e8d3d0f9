// Lines of the text-command language that are large or hostile: option words, '$' words and references cost work
// in proportion to the line, and the alias product is refused before any of it is written.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "corvid/regex/CompiledExpression.h"
#include "qorvcommon/osc/AliasPatternCache.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "qorvcommon/osc/TextCommandReferences.h"
#include "support/AliasTokenTable.h"
#include "support/AllocationMeter.h"
#include "support/LogCapture.h"
#include "support/RecordingAutomationGateway.h"

using namespace corvid;
using namespace qorvcommon;
using namespace qorvcommon_test;
using namespace textcmd_test;

namespace
{
// Far above what the work takes under the sanitizers on a loaded machine; the inputs below cost minutes to work
// that grows with the square of their size.
constexpr auto kGenerousDeadline = std::chrono::seconds(20);

template <typename Work>
std::chrono::steady_clock::duration Elapsed(Work work)
{
   const auto start = std::chrono::steady_clock::now();
   work();
   return std::chrono::steady_clock::now() - start;
}

std::string Repeated(const std::string& piece, int count)
{
   std::string s;
   s.reserve(piece.size() * static_cast<size_t>(count));
   for (int i = 0; i < count; i++) s += piece;
   return s;
}

// The steps of a call these lines were built against (a call has more by default, so that no ordinary call is refused;
// tests/qorvcommon/osc/OrdinaryWorkUnitsTest.cpp): the same refusals at any budget past what the lines that resolve
// take, which a larger one only makes longer under the sanitizers.
constexpr uint64 kStepsPerCall = 1u << 30;

class TextCommandWorkTest : public ::testing::Test
{
protected:
   TextCommandWorkTest() { resolver.SetStepsPerCall(kStepsPerCall); }

   void Put(int id, const std::string& name, const std::vector<std::string>& values)
   {
      textcmd_test::PutAlias(resolver, id, name, values);
   }

   std::string Line(const std::string& line) const
   {
      return DescribePacket(GenerateOSCPacketForTextCommand(line.c_str(), &resolver, nullptr));
   }

   RecordingAutomationGateway gateway;
   AliasResolver resolver{&gateway, nullptr};
};
} // namespace

TEST_F(TextCommandWorkTest, OptionWordsAmidALongCommandAreDroppedInOnePass)
{
   // Option words between two long runs of other words: each removal used to move one of the runs.
   const std::string line =
       "nop" + Repeated(" x", 40000) + " bundletime=5" + Repeated(" bundletime=7", 40000) + Repeated(" x", 40000);
   std::string packet;
   EXPECT_LT(Elapsed([&] { packet = Line(line); }), kGenerousDeadline);
   EXPECT_EQ(packet, "#bundle(5) { /nop , }"); // the leftmost option word wins, the others are gone
}

TEST_F(TextCommandWorkTest, ManyDollarWordsExpandWithoutRecursion)
{
   // Every '$' word used to add a level of recursion holding a copy of the word list: thousands of them overflowed
   // the stack.
   Put(1, "one", {"v"});
   Put(2, "two", {"1", "2"});
   std::string packet;
   EXPECT_LT(Elapsed([&] { packet = Line("nop" + Repeated(" $one", 20000) + Repeated(" $", 20000)); }),
             kGenerousDeadline);
   EXPECT_EQ(packet, "/nop ,");

   // Words of one value are replaced in place; the words of two values still make every combination, in order.
   EXPECT_EQ(Line("moveby $two" + Repeated(" $one", 10000) + " $two"),
             "#bundle(1) { /moveby ,i 1 | /moveby ,i 1 | /moveby ,i 2 | /moveby ,i 2 }");
   EXPECT_EQ(Line("recall cue $two $one $nothing"), "#bundle(1) { /recall ,ii 0 1 | /recall ,ii 0 2 }");
}

TEST_F(TextCommandWorkTest, AliasProductIsRefusedBeforeAnyCommandIsWritten)
{
   Put(1, "two", {"1", "2"});
   const int oldLevel = GetConsoleLogLevel();
   (void)SetConsoleLogLevel(LOG_LEVEL_DEBUG); // every written command is logged at this level
   LogCapture log;
   const std::string line = "nop" + Repeated(" $two", 40);
   std::string packet;
   EXPECT_LT(Elapsed([&] { packet = Line(line); }), kGenerousDeadline);
   (void)SetConsoleLogLevel(oldLevel);
   EXPECT_EQ(packet, "null");
   EXPECT_TRUE(log.Contains("expands into more than 508 commands")) << log.text;
   EXPECT_FALSE(log.Contains("Expanded OSC Text")) << "commands were written before the product was refused";

   // Within the bound, commands already collected by earlier commands of the line count against it.
   EXPECT_EQ(Line("nop" + Repeated(" $two", 6) + "; go").substr(0, 10), "#bundle(1)");      // 65 commands
   EXPECT_EQ(Line("go; go; go; go" + std::string("; nop") + Repeated(" $two", 9)), "null"); // 4 + 512 > 508
}

TEST_F(TextCommandWorkTest, AliasResolutionOfALineIsBounded)
{
   // 1500 aliases whose values are all different expression-engine wildcards without a literal prefix: a resolution
   // compares each of them with every alias, 2.25 million comparisons at the most the engine may take, past the
   // line's budget.
   for (int i = 0; i < 1500; i++) Put(i, "a" + std::to_string(i), {"*z" + std::to_string(i) + "[0-9]*"});
   LogCapture log;
   EXPECT_EQ(Line("trigger $a*"), "null");
   EXPECT_TRUE(log.Contains("takes more than " + std::to_string(kStepsPerCall) + " steps; refused")) << log.text;

   Hashtable<String, Void> results;
   EXPECT_EQ(resolver.ResolveAddressesFromString("a*", results), B_ALIAS_RESOLUTION_LIMIT);
   EXPECT_TRUE(results.IsEmpty() || (results.GetNumItems() < 1500u));
   results.Clear();
   EXPECT_TRUE(resolver.ResolveAddressesFromString("a7", results).IsOK()); // the budget is per call
   EXPECT_TRUE(results.ContainsKey("*z7[0-9]*"));
}

TEST_F(TextCommandWorkTest, WildcardWordsCompileOncePerLineAndPayForIt)
{
   // A 60 KB line of one costly wildcard word 5000 times: each used to compile its own matcher, unpaid (a second of
   // processor time). Compiled once now, it costs little more than a line of plain words.
   const std::string costlyLine = "nop" + Repeated(" $[01]{2040}", 5000);
   for (const int aliases : {0, 100})
   {
      for (int i = 0; i < aliases; i++) Put(i, "spk" + std::to_string(i), {"v" + std::to_string(i)});
      const uint64 compilesBefore = resolver.GetNumPatternCompiles();
      std::string packet;
      EXPECT_LT(Elapsed([&] { packet = Line(costlyLine); }), kGenerousDeadline);
      EXPECT_EQ(packet, "/nop ,") << aliases; // the pattern names no alias: each word stays as it is
      EXPECT_EQ(resolver.GetNumPatternCompiles() - compilesBefore, 1u) << aliases;
   }

   // 5000 distinct costly words: each compile is paid for from the line's budget, which runs out long before.
   std::string distinctLine = "nop";
   for (int i = 0; i < 5000; i++)
      distinctLine +=
          " $[" + std::to_string(i % 10) + std::to_string((i / 10) % 10) + "]{" + std::to_string(2040 - i / 100) + "}";
   LogCapture log;
   const uint64 compilesBefore = resolver.GetNumPatternCompiles();
   std::string packet;
   EXPECT_LT(Elapsed([&] { packet = Line(distinctLine); }), kGenerousDeadline);
   EXPECT_EQ(packet, "null");
   EXPECT_TRUE(log.Contains("takes more than " + std::to_string(kStepsPerCall) + " steps; refused")) << log.text;
   EXPECT_LT(resolver.GetNumPatternCompiles() - compilesBefore, 2500u);

   // A word whose program is past the engine's bound is refused after the engine's work: that is paid for too, and
   // done once per line.
   const uint64 refusedBefore = resolver.GetNumPatternCompiles();
   EXPECT_EQ(Line("nop" + Repeated(" $[01]{16400}", 4000)), "/nop ,"); // a refused pattern matches no alias
   EXPECT_EQ(resolver.GetNumPatternCompiles() - refusedBefore, 1u);
   std::string distinctRefused = "nop";
   for (int i = 0; i < 4000; i++)
      distinctRefused +=
          " $[" + std::to_string(i % 10) + std::to_string((i / 10) % 10) + "]{" + std::to_string(16400 + i / 100) + "}";
   const uint64 distinctRefusedBefore = resolver.GetNumPatternCompiles();
   EXPECT_EQ(Line(distinctRefused), "null");
   EXPECT_LT(resolver.GetNumPatternCompiles() - distinctRefusedBefore, 100u);

   // A plain line of the same length: the yardstick, whose words are looked up.
   EXPECT_EQ(Line("nop" + Repeated(" $x", 20000)), "/nop ,");
}

TEST_F(TextCommandWorkTest, TheMatchersALineKeepsHoldBoundedMemory)
{
   // Distinct wildcard words whose automata each fill a good part of their cache of states on the long alias names
   // they are compared with (up to MAX_EXPRESSION_MEMORY a matcher): a line keeps MAX_CACHED_ALIAS_PATTERNS of them,
   // not one per word.
   ASSERT_TRUE(test_support::AllocationMeter::IsAvailable());
   std::mt19937 bits(7);
   for (int i = 0; i < 4; i++) Put(i, RandomBinaryName(bits, 600), {"v" + std::to_string(i)});
   const auto word = [](int i) { return " $*0[01]{" + std::to_string(16 + i % 16) + "}2" + std::to_string(i) + "*"; };
   int64_t onePeak = 0;
   {
      test_support::AllocationMeter meter;
      EXPECT_EQ(Line("nop" + word(15)), "/nop ,"); // no alias name holds a '2': the word stays as it is
      onePeak = meter.GetPeakBytes();
   }
   constexpr int kWords = 128;
   std::string line = "nop";
   for (int i = 0; i < kWords; i++) line += word(i);
   const uint64 compilesBefore = resolver.GetNumPatternCompiles();
   test_support::AllocationMeter meter;
   EXPECT_EQ(Line(line), "/nop ,");
   EXPECT_EQ(resolver.GetNumPatternCompiles() - compilesBefore, uint64(kWords));
   static_assert(MAX_CACHED_ALIAS_PATTERNS < kWords / 5);
   EXPECT_LT(meter.GetPeakBytes(), (kWords / 5) * onePeak) << onePeak;
}

TEST_F(TextCommandWorkTest, ComparisonsWithLongAliasNamesArePaidForByTheirLength)
{
   // Forty aliases of 1000 characters, against which the engine takes milliseconds a comparison with this pattern
   // (its automaton outgrows its memory). A comparison used to cost one step whatever the name's length: 3000 such
   // words took minutes.
   std::mt19937 bits(11);
   const auto putLongNames = [&](int from, int to)
   {
      for (int i = from; i < to; i++) Put(i, RandomBinaryName(bits, 1000), {"v" + std::to_string(i)});
   };
   putLongNames(0, 40);
   const auto word = [](int i) { return " $*0[01]{" + std::to_string(1000 + i) + "}2*"; };

   // One word repeated: compiled and compared with the aliases once, however often the line names it.
   const uint64 compilesBefore = resolver.GetNumPatternCompiles();
   std::string packet;
   EXPECT_LT(Elapsed([&] { packet = Line("nop" + Repeated(word(0), 3000)); }), kGenerousDeadline);
   EXPECT_EQ(packet, "/nop ,"); // no alias name holds a '2': each word stays as it is
   EXPECT_EQ(resolver.GetNumPatternCompiles() - compilesBefore, 1u);

   // Distinct words against 400 such names: each one's comparisons are paid for by the names' length, and the
   // budget runs out within the first word (paid for by their number, some fifty words took over a minute).
   putLongNames(40, 400);
   std::string distinct = "nop";
   for (int i = 0; i < 3000; i++) distinct += word(i);
   LogCapture log;
   EXPECT_LT(Elapsed([&] { packet = Line(distinct); }), kGenerousDeadline);
   EXPECT_EQ(packet, "null");
   EXPECT_TRUE(log.Contains("takes more than " + std::to_string(kStepsPerCall) + " steps; refused")) << log.text;
}

// Wildcards that the matcher compares without the expression engine ("*", "?" and texts) cost work too: a piece of
// 256 "?" is tried at each place of a name. Their comparisons used to be free and each use of the word compared it
// again (minutes of processor time for one line). Counted in the matcher's own steps, no such line, and no line of
// an engine word, takes more than a line's matching work.
TEST_F(TextCommandWorkTest, PlainWildcardWordsPayForTheirComparisons)
{
   std::mt19937 bits(17);
   const std::string plainWord = " $*" + std::string(255, '?') + "2*"; // no alias name holds a '2'
   const auto distinctPlainWords = [&](int n)
   {
      std::string words;
      for (int i = 0; i < n; i++)
         words += " $" + std::string(1 + i % 40, '*') + std::string(255 - i / 40, '?') + "2*"; // all different
      return words;
   };
   const auto distinctEngineWords = [&](int n)
   {
      std::string words;
      for (int i = 0; i < n; i++) words += " $*0[01]{" + std::to_string(150 + i) + "}2*";
      return words;
   };
   const struct
   {
      int aliases;
      int nameLength;
      std::string words;
      bool resolves;
   } lines[] = {
       {40, 1000, Repeated(plainWord, 3500), true},  {400, 1000, Repeated(plainWord, 1590), true},
       {100, 10000, Repeated(plainWord, 200), true}, {40, 1000, distinctPlainWords(3500), false},
       {40, 1000, distinctEngineWords(3000), false},
   };
   for (const auto& line : lines)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      for (int i = 0; i < line.aliases; i++) Put(i, RandomBinaryName(bits, line.nameLength), {"v" + std::to_string(i)});
      const uint64 stepsBefore = resolver.GetNumMatchSteps(), compilesBefore = resolver.GetNumPatternCompiles();
      LogCapture log;
      const std::string packet = Line("nop" + line.words);
      const uint64 steps = resolver.GetNumMatchSteps() - stepsBefore;
      EXPECT_EQ(packet, line.resolves ? "/nop ," : "null") << line.aliases << " x " << line.nameLength;
      EXPECT_EQ(log.Contains("steps; refused"), !line.resolves) << log.text;
      EXPECT_GT(steps, 0u);
      EXPECT_LE(steps, kStepsPerCall / ALIAS_STEPS_PER_PLAIN_MATCH_STEP) << line.aliases << " x " << line.nameLength;
      if (line.resolves)
      {
         EXPECT_EQ(resolver.GetNumPatternCompiles() - compilesBefore, 1u); // compared with the aliases once
      }
   }
}

// A resolution pays for every byte it touches, and each '$' word resolves afresh (pending and visited names of its
// own): the alias A naming one long name, or a long list of copies of it, costs every word the list and about eight
// touches of the name. Each name used to cost one step however long it was: 20 000 words naming a 1 MiB name took
// two minutes, and resolved. Bytes cost the same at any budget: an eighth of a second's keeps the test short.
TEST_F(TextCommandWorkTest, LongNamesAndLongListsCostEveryWordTheirBytes)
{
   const struct
   {
      int nameLength;
      int copies; // of the long name in A's values
      int words;  // "$A"
      bool resolves;
   } lines[] = {
       {4096, 1, 50, true},
       {65536, 1, 200, false},
       {1024, 48, 20, true},
       {16384, 48, 200, false},
   };
   constexpr uint64 kSteps = 1u << 23;
   resolver.SetStepsPerCall(kSteps);
   for (const auto& line : lines)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      const std::string longName(static_cast<size_t>(line.nameLength), 'B');
      Put(1, longName, {"x"});
      Put(2, "A", std::vector<std::string>(static_cast<size_t>(line.copies), longName));
      const uint64 before = resolver.GetNumResolutionSteps();
      LogCapture log;
      const std::string packet = Line("nop" + Repeated(" $A", line.words));
      const uint64 steps = resolver.GetNumResolutionSteps() - before;
      SCOPED_TRACE(std::to_string(line.copies) + " x " + std::to_string(line.nameLength) + ", " +
                   std::to_string(line.words) + " words");
      EXPECT_LE(steps, kSteps);
      if (line.resolves)
      {
         EXPECT_EQ(packet, "/nop ,");
         // Per word: the copies entered among the pending names, and the name copied out, looked up and entered
         // among the visited names, read for wildcards, folded, looked up in the index and dropped from the pending.
         EXPECT_GE(steps, uint64(line.words) * uint64(line.copies + 7) * uint64(line.nameLength + 1));
      }
      else
      {
         EXPECT_EQ(packet, "null");
         EXPECT_TRUE(log.Contains("takes more than " + std::to_string(kSteps) + " steps; refused")) << log.text;
      }
   }
}

// The index of the aliases by name is kept up to date by the table's changes, which pay for it: no line pays for the
// names of the table, however long they are (a line used to rebuild the index and pay for every name after any
// change, and a table past a line's budget resolved no word at all).
TEST_F(TextCommandWorkTest, TheIndexOfAliasNamesIsPaidForByTheTablesChanges)
{
   const struct
   {
      int names;
      int nameLength;
   } tables[] = {
       {16, 65536},
       {40, 1 << 20},
   };
   for (const auto& table : tables)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      const uint64 indexBefore = resolver.GetNumIndexSteps();
      for (int i = 0; i < table.names; i++)
         Put(i + 1, std::string(static_cast<size_t>(table.nameLength), 'B') + std::to_string(i), {"x"});
      Put(table.names + 1, "A", {"v"});
      SCOPED_TRACE(std::to_string(table.names) + " names of " + std::to_string(table.nameLength) + " bytes");
      EXPECT_GE(resolver.GetNumIndexSteps() - indexBefore, 2 * uint64(table.names) * uint64(table.nameLength + 1));
      for (int line = 0; line < 2; line++)
      {
         const uint64 before = resolver.GetNumResolutionSteps();
         const uint64 indexed = resolver.GetNumIndexSteps();
         EXPECT_EQ(Line("nop $A"), "/nop ,");
         // The word's own steps: "A" and "v" each entered, looked up and dropped some eight times.
         EXPECT_LT(resolver.GetNumResolutionSteps() - before, 20 * (ALIAS_STEPS_PER_ENTRY + 2));
         EXPECT_EQ(resolver.GetNumIndexSteps(), indexed);
      }
   }
}

// A text's references share one budget with the text written: each place a value is copied to costs its bytes, so a
// short text naming a long value many times comes back as it was (both ways of replacing: a name holding a '$' takes
// the replacement table).
TEST_F(TextCommandWorkTest, TextsWhoseExpansionWouldBeTooLongStayAsTheyWere)
{
   const std::string value(65536, 'v');
   for (const bool table : {false, true})
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      Put(1, "a", {value});
      if (table) Put(2, "x$y", {"z"});
      const std::string fits = Repeated("$a ", 20), tooLong = Repeated("$a ", 20000);
      status_t status = B_ERROR;
      EXPECT_EQ(std::string(resolver.ExpandAliasesInString(fits.c_str(), &status).Cstr()), Repeated(value + " ", 20))
          << table;
      EXPECT_EQ(status, B_NO_ERROR);
      LogCapture log;
      EXPECT_EQ(std::string(resolver.ExpandAliasesInString(tooLong.c_str(), &status).Cstr()), tooLong) << table;
      EXPECT_EQ(status, B_ALIAS_RESOLUTION_LIMIT) << table;
      EXPECT_TRUE(log.Contains("steps; refused")) << log.text;
   }

   // A call's whole budget pays for writing 1.3 GB: what a call writes is bounded apart, at what a call of 2^30 steps
   // could write, and the text stays as it was before anything is made.
   resolver.SetStepsPerCall(MAX_ALIAS_RESOLUTION_STEPS);
   const std::string tooLong = Repeated("$a ", 20000);
   status_t status = B_ERROR;
   LogCapture log;
   EXPECT_EQ(std::string(resolver.ExpandAliasesInString(tooLong.c_str(), &status).Cstr()), tooLong);
   EXPECT_EQ(status, B_ALIAS_RESOLUTION_LIMIT);
   EXPECT_TRUE(log.Contains("more than " + std::to_string(MAX_ALIAS_WRITTEN_BYTES) + "; refused")) << log.text;
}

// Expanding a text reads it once: at each '$' the bytes up to the next '$' are looked up among the names by their
// hashes (kept up to date by the table's changes, so that the long names themselves are not read), and a name holding
// a '$' is followed past it only while the text holds its pieces. As soon as one name held a '$', the text used to be
// searched once for every alias's token: 1100 aliases over 1 MiB were refused after seconds.
TEST_F(TextCommandWorkTest, ATextIsReadOnceForAllTheNamesItHolds)
{
   const struct
   {
      int aliases; // besides a = v
      int nameLength;
      bool dollarName; // one more alias, named "x$y"
      int textLength;  // after "$a "
   } cases[] = {
       {16, 65536, false, 0},
       {200, 65536, false, 0},
       {20, 4, true, 65536},
       {1100, 4, true, 1 << 20},
   };
   for (const auto& c : cases)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      Put(1, "a", {"v"});
      for (int i = 0; i < c.aliases; i++)
         Put(i + 2, std::string(static_cast<size_t>(c.nameLength), 'B') + std::to_string(i), {"w"});
      if (c.dollarName) Put(c.aliases + 2, "x$y", {"z"});
      const std::string filler(static_cast<size_t>(c.textLength), 'z'), text = "$a " + filler;
      SCOPED_TRACE(std::to_string(c.aliases) + " names of " + std::to_string(c.nameLength) + " bytes" +
                   (c.dollarName ? " and x$y, " : ", ") + std::to_string(text.size()) + " bytes of text");
      const uint64 before = resolver.GetNumResolutionSteps();
      status_t status = B_ERROR;
      const std::string expanded = resolver.ExpandAliasesInString(text.c_str(), &status).Cstr();
      EXPECT_EQ(status, B_NO_ERROR);
      EXPECT_TRUE(expanded == "v " + filler) << expanded.substr(0, 80);
      // The text read and written once (and, with a name holding a '$', its places claimed), and the name found
      // resolved: however many aliases there are.
      EXPECT_LT(resolver.GetNumResolutionSteps() - before, 3 * text.size() + 40 * (ALIAS_STEPS_PER_ENTRY + 2));
   }
}

// Names holding '$' make tokens overlap wherever they start: "$n30$n31" holds the tokens of n3, n30, n31 and
// n30$n31, and the name "n35$" makes "$n35$" a token too. A text of thousands of such references is read once and
// answers as the table of every token and its value would replace them, longest first (the way texts were expanded
// when a name held a '$', searching the text once for every alias's token).
TEST_F(TextCommandWorkTest, OverlappingReferencesAreFoundInOnePassAndClaimedLongestFirst)
{
   constexpr int kNames = 1000;
   int id = 0;
   for (int i = 0; i < kNames; i++) Put(id++, "n" + std::to_string(i), {"v" + std::to_string(i)});
   for (int i = 0; i < kNames; i += 10)
   {
      Put(id++, "n" + std::to_string(i) + "$n" + std::to_string(i + 1), {"pair" + std::to_string(i)});
      Put(id++, "n" + std::to_string(i + 5) + "$", {"tail" + std::to_string(i)});
   }
   std::string text;
   for (int i = 0; text.size() < 65536; i = (i + 1) % kNames)
      text += "$n" + std::to_string(i) + ((i % 7 == 0) ? " $$n" + std::to_string(i) + "$ " : "");

   // The table of every token that the text holds and its value, longest first.
   String expected;
   ASSERT_TRUE(alias_test_support::ExpandByTokenTable(resolver, text.c_str(), expected));

   const auto expand = [&]
   {
      const uint64 before = resolver.GetNumResolutionSteps();
      status_t status = B_ERROR;
      const std::string expanded = resolver.ExpandAliasesInString(text.c_str(), &status).Cstr();
      EXPECT_EQ(status, B_NO_ERROR);
      EXPECT_TRUE(expanded == expected.Cstr()) << expanded.substr(0, 200) << "\n" << expected.Substring(0, 200).Cstr();
      return resolver.GetNumResolutionSteps() - before;
   };
   // Each '$' looks up the names of the few lengths that fit there, and each name found is resolved once: the steps
   // grow with the text and what it holds, not with the table (5000 more names cost only the few more steps of the
   // binary searches of the wildcard names' prefixes).
   const uint64 steps = expand();
   EXPECT_LT(steps, 1000 * text.size());
   for (int i = 0; i < 5000; i++) Put(id++, "unused" + std::to_string(i), {"u"});
   EXPECT_LT(expand(), steps + steps / 100);
}

TEST_F(TextCommandWorkTest, AWordListingHundredsOfAliasesResolvesToTheirValues)
{
   // The earlier expression engine's cost guard refused such a list: the word then stood for itself.
   std::string list;
   for (int i = 0; i < 600; i++)
   {
      Put(i, "Speaker_" + std::to_string(i) + "_front", {"/speaker/" + std::to_string(i)});
      list += (i ? "," : "") + std::string("speaker_") + std::to_string(i) + "_FRONT";
   }
   Hashtable<String, Void> results;
   ASSERT_EQ(resolver.ResolveAddressesFromString(list.c_str(), results), B_NO_ERROR);
   ASSERT_EQ(results.GetNumItems(), 600u);
   EXPECT_TRUE(results.ContainsKey("/speaker/0"));
   EXPECT_TRUE(results.ContainsKey("/speaker/599"));
}

TEST(TextCommandReferencesWorkTest, ManyRecallsOfALineCostItsLength)
{
   std::string line;
   for (int i = 0; i < 60000; i++) line += "recall cue " + std::to_string(i % 30000) + ";";
   Hashtable<String, Queue<int32>> refs;
   Queue<int32> before;
   (void)before.AddTail(29999);
   (void)refs.Put("cue", before);
   EXPECT_LT(Elapsed([&] { ASSERT_TRUE(AddTextCommandReferencesForString(line.c_str(), refs).IsOK()); }),
             kGenerousDeadline);
   const Queue<int32>* cues = refs.Get("cue");
   ASSERT_NE(cues, nullptr);
   ASSERT_EQ(cues->GetNumItems(), 30000u); // each number once, the one held before included
   EXPECT_EQ((*cues)[0], 29999);
   EXPECT_EQ((*cues)[1], 0);
   EXPECT_EQ(cues->Tail(), 29998);
}
