/*
 * Checks the process-wide table of subcue address patterns: its keys and their order, the
 * categories stored for each key, and the channel types and index categories that go with it. The
 * table is built once per process and depends on marker files in the settings folder, so a fixture
 * test prepares the folder and then lets a child process build and examine the table. In the
 * child, Checker gathers mismatches and ends the process; the parent judges only its exit code and
 * stderr text. The remaining tests call the list builder, row builder and sort functors in the
 * test process itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "../settings/TempHome.h"
#include "SubcuePatternKeys.h"
#include "qorvcommon/sets/CoreAddressPatterns.h"
#include "qorvcommon/settings/ConditionalFeature.h"

using namespace qorvcommon;
using namespace qorvcommon_test;

namespace
{

int16 Word(const char* word)
{
   return IndexRange().ValueFromString(word, true);
}

/** An address of vocabulary words. */
ControlPointAddress Addr(std::initializer_list<const char*> words)
{
   ControlPointAddress a;
   uint32 i = 0;
   for (const char* w : words) a.SetToken(i++, Word(w));
   return a;
}

std::string Text(const ControlPointAddress& a)
{
   // The std::string is built before the temporary that Cstr() points into is destroyed at the end
   // of this expression.
   return a.ToString(true, nullptr).Cstr();
}

// Joins with the same "; " that the expected strings below use, so order and spelling are compared
// at once. An empty queue gives an empty string.
std::string Texts(const Queue<ControlPointAddress>& q)
{
   std::string out;
   for (uint32 i = 0; i < q.GetNumItems(); i++) out += (i ? "; " : "") + Text(q[i]);
   return out;
}

/** The values of the row whose key reads as text, or "<absent>". */
std::string ValuesOf(const char* keyText)
{
   IndexedBlockAddressSet key;
   // A key that does not parse gets its own text, so a misspelt key in a test cannot pass for a
   // row that is absent.
   if (key.FromString(keyText, true).IsError()) return "<unreadable>";
   // Wildcard slots read as "*" come back as empty slots.
   const Queue<ControlPointAddress>* v = GetAllValidSubcuePatterns().Get(key);
   // A stored row without values gives an empty string, as for "System Level", and so stays
   // distinct from a row that does not exist.
   return v ? Texts(*v) : "<absent>";
}

/** Collects mismatches in a child process and leaves with 0 only when there were none. */
struct Checker
{
   // One line per mismatch; Finish() takes an empty string as success.
   std::string errors;
   // Both arguments must deduce the same T, so callers wrap literals in std::string and cast
   // counts to uint32. A new T also needs a ToStd() overload.
   template <typename T>
   void Eq(const T& got, const T& want, const std::string& what)
   {
      if (!(got == want)) errors += what + ": got \"" + ToStd(got) + "\", want \"" + ToStd(want) + "\"\n";
   }
   static std::string ToStd(const std::string& s) { return s; }
   static std::string ToStd(uint32 n) { return std::to_string(n); }
   [[noreturn]] void Finish()
   {
      // A gtest death test matches its pattern against the child's stderr, so both the success
      // text and the mismatches have to go there.
      fputs(errors.empty() ? "checks passed\n" : errors.c_str(), stderr);
      TempFolder::ExitRemovingOwnFolders(errors.empty() ? 0 : 1); // the child's own HOME too
   }
};

// Keeps the table's own iteration order, so comparing the result with a sorted list checks the
// ordering as well as the contents.
std::vector<std::string> Keys()
{
   std::vector<std::string> out;
   for (auto it = GetAllValidSubcuePatterns().GetIterator(); it.HasCurrent(); it++)
      out.push_back(it.CurrentKey().ToString(true, true).Cstr());
   return out;
}

/** The expected keys in table order: the given lists minus the removed ones, sorted byte by byte. */
std::vector<std::string> Expected(std::initializer_list<const std::vector<const char*>*> lists,
                                  const std::vector<const char*>* removed = nullptr)
{
   // Duplicates are kept: a key listed twice would make the expected count too high.
   std::vector<std::string> out;
   for (const auto* l : lists)
      for (const char* k : *l)
         if (!removed ||
             std::none_of(removed->begin(), removed->end(), [&](const char* r) { return k == std::string(r); }))
            out.push_back(k);
   // std::string compares characters as unsigned bytes, so "PRAX Name *" sorts before "PageGroup
   // Size * *" ('R' is 0x52, 'a' is 0x61). The input lists may be in any order.
   std::sort(out.begin(), out.end());
   return out;
}

void CheckKeys(Checker& c, const std::vector<std::string>& want)
{
   const std::vector<std::string> got = Keys();
   c.Eq(static_cast<uint32>(got.size()), static_cast<uint32>(want.size()), "number of keys");
   for (size_t i = 0; i < std::max(got.size(), want.size()); i++)
      c.Eq(i < got.size() ? got[i] : std::string("<none>"), i < want.size() ? want[i] : std::string("<none>"),
           "key " + std::to_string(i));
}

std::string ChannelTypes()
{
   std::string out;
   const Hashtable<ControlPointAddress, Void> types = GetAllValidChannelTypesFromSubcuePatterns();
   for (auto it = types.GetIterator(); it.HasCurrent(); it++) out += (out.empty() ? "" : "; ") + Text(it.CurrentKey());
   return out;
}

// 32 names sorted byte by byte. EveryOptionAddsItsRows searches this text for "; PageGroup;"; if
// that were gone, find() would return npos and insert() would throw.
const char* const kDefaultChannelTypes =
    "Column; CueListPlayer; Input; Input Delay; Input Parametric; Input Trough Frequency; Input Trough Level; "
    "Kevaspan; MatrixRow; Ostrel; Ostrel Analog Input; Ostrel Analog Output; Output; Output AllPass; Output Delay; "
    "Output Parametric; Output Trough Frequency; Output Trough Level; PageGroup; PageGroup Index; Pellion; "
    "Pellion Display; Pellion Talker; Reelbank; Reelbank Deck; Row; Scratch; Script; Talvex; Tessera MatrixRow; "
    "VGroup; VGroup Index";

// 19 names in a fixed order that is not alphabetical. "; VGroup Index" has to stay in it as the
// insertion point for the optional categories.
const char* const kDefaultCategories =
    "Input; Output; VGroup; MatrixRow; Assign; CueListPlayer; Reelbank; Reelbank Channel; Reelbank Deck; "
    "Input Parametric; Output Parametric; Input Dynamics; Output Dynamics; Input Delay; Output Delay; "
    "Tessera MatrixRow; VGroup Index; PageGroup; Scratch";

/** Each test that looks at the whole table runs in a fresh process (the table is built once per process), with
 *  its own settings folder holding the given markers. */
class SubcuePatternTableBuild : public TempHomeTest
{
protected:
   void SetUp() override
   {
      // The threadsafe style starts the test binary afresh and runs this one test up to its
      // EXPECT_EXIT, so the child does not inherit a table built by an earlier test. SetUp() and
      // the Mark() calls ahead of EXPECT_EXIT therefore run again in the child.
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      TempHomeTest::SetUp();
   }

   void Mark(const std::string& name)
   {
      // No separator is added here, so SettingsFolder() has to end with one.
      const std::string path = SettingsFolder() + name;
      // Only the file's existence matters and nothing is written to it. Without O_EXCL, marking
      // the same name twice succeeds.
      const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0) << path;
      close(fd);
   }
};

} // namespace

TEST_F(SubcuePatternTableBuild, DefaultTableHoldsItsKeysInTextOrderWithTheirCategories)
{
   const auto body = [&]()
   {
      Checker c;
      CheckKeys(c, Expected({&kDefaultKeys}));
      const std::vector<std::string> keys = Keys();
      // front() and back() are undefined on an empty vector, so an empty table is turned into an
      // ordinary mismatch.
      c.Eq(keys.empty() ? std::string() : keys.front(), std::string("ASCII Command Log Filter"), "first key");
      c.Eq(keys.empty() ? std::string() : keys.back(), std::string("VGroup Trim *"), "last key");

      struct Row
      {
         const char* key;
         const char* values;
      };
      // An empty string expects a row without categories, while "<absent>" expects no row at all.
      // The first two absent keys are found present in EveryOptionAddsItsRows.
      const Row rows[] = {
          {"Input Parametric Frequency * *", "Input; Input Parametric"},
          {"MatrixRow Output VGroup * * *", "MatrixRow; Output; VGroup Index"},
          {"Input Trough Slope * *", "Input; Input Trough Frequency"},
          {"MatrixRow Output Delay * *", "MatrixRow; Output"},
          {"CueListPlayer Reelbank Next Media * *", "CueListPlayer; Reelbank Deck"},
          {"Output Invert *", "Output"},
          {"Reelbank Name *", "Reelbank"},
          {"Pellion Kevaspan Output Index * *", "Pellion; Kevaspan"},
          {"System Level", ""},
          {"CueListPlayer Isolate Subcue Type", ""},
          {"Input Channel Test Level", "<absent>"},
          {"PRAX Name *", "<absent>"},
          {"Pellion Nyrel3 Bus Address *", "<absent>"},
      };
      for (const Row& r : rows) c.Eq(ValuesOf(r.key), std::string(r.values), r.key);

      c.Eq(ChannelTypes(), std::string(kDefaultChannelTypes), "channel types");
      c.Eq(Texts(GetAllIndexCategories()), std::string(kDefaultCategories), "index categories");

      // Markers made after the build change nothing.
      Mark("enable_core_prax");
      Mark("disable_matrix_delays");
      // The checks above have already built the table, so the counts must not move; 19 is also the
      // number of names in kDefaultCategories.
      c.Eq(GetAllValidSubcuePatterns().GetNumItems(), 220u, "entries after new markers");
      c.Eq(GetAllIndexCategories().GetNumItems(), 19u, "categories after new markers");
      c.Finish();
   };
   // Exit code 0 alone is not enough: the text comes from Finish(), so a child that leaves before
   // its checks are done fails too.
   EXPECT_EXIT(body(), testing::ExitedWithCode(0), "checks passed");
}

TEST_F(SubcuePatternTableBuild, EveryOptionAddsItsRows)
{
   // All three markers must exist before body() first touches the table, since later ones are
   // ignored.
   Mark("enable_core_prax");
   Mark(GetConditionalFeatureMarkerName(0, 15649, false).Cstr());
   Mark(GetConditionalFeatureMarkerName(0, 14191, false).Cstr());
   const auto body = [&]()
   {
      Checker c;
      CheckKeys(c, Expected({&kDefaultKeys, &kChannelTestKeys, &kNyrel3Keys, &kPraxKeys}));
      c.Eq(ValuesOf("Input Channel Test Level"), std::string("Input"), "channel test row");
      c.Eq(ValuesOf("PRAX Name *"), std::string("PRAX"), "name row");
      c.Eq(ValuesOf("PRAX Reverb Parametric Q * * *"), std::string("PRAX; PRAX Reverb; PRAX Reverb Parametric"),
           "reverb row");
      c.Eq(ValuesOf("PRAX Reverb Dynamics NoiseGate Range * *"), std::string("PRAX; PRAX Reverb"), "dynamics row");
      c.Eq(ValuesOf("Pellion Nyrel3 Console Probe Point *"), std::string("Pellion"), "probe row");

      const std::string prax = "; PRAX; PRAX Channel; PRAX Reverb; PRAX Reverb Delay; PRAX Reverb Parametric; "
                               "PRAX Reverb Type";
      std::string want = kDefaultChannelTypes;
      // Upper case sorts before lower case, so the PRAX names belong just before PageGroup. The
      // trailing semicolon keeps the search from matching "PageGroup Index".
      want.insert(want.find("; PageGroup;"), prax);
      c.Eq(ChannelTypes(), want, "channel types");
      // The 32 default types plus the six inserted above.
      c.Eq(static_cast<uint32>(GetAllValidChannelTypesFromSubcuePatterns().GetNumItems()), 38u, "channel count");

      std::string cats = kDefaultCategories;
      // Categories are not sorted: the two new ones land between Tessera MatrixRow and VGroup
      // Index.
      cats.insert(cats.find("; VGroup Index"), "; PRAX; PRAX EarlyReflection");
      c.Eq(Texts(GetAllIndexCategories()), cats, "index categories");
      c.Finish();
   };
   EXPECT_EXIT(body(), testing::ExitedWithCode(0), "checks passed");
}

TEST_F(SubcuePatternTableBuild, DisabledMatrixDelaysDropOnlyTheirKeys)
{
   Mark("disable_matrix_delays");
   const auto body = [&]()
   {
      Checker c;
      // The second argument takes the delay keys out of the default list, so a neighbouring row
      // dropped along with them shows up as a mismatch.
      CheckKeys(c, Expected({&kDefaultKeys}, &kMatrixDelayKeys));
      c.Eq(ValuesOf("MatrixRow Output Level * *"), std::string("MatrixRow; Output"), "level row");
      c.Eq(ValuesOf("MatrixRow Output VGroup * * *"), std::string("MatrixRow; Output; VGroup Index"), "vgroup row");
      c.Finish();
   };
   EXPECT_EXIT(body(), testing::ExitedWithCode(0), "checks passed");
}

TEST(SubcuePatternBuilding, MakeListSkipsZerosAnywhere)
{
   const int16 in = Word("Input"), out = Word("Output");
   // Zero counts as an unused argument wherever it stands, so the two words close up to positions
   // 0 and 1.
   const Queue<short> q = MakeList(0, in, 0, out);
   ASSERT_EQ(q.GetNumItems(), 2u);
   EXPECT_EQ(q[0], in);
   EXPECT_EQ(q[1], out);
   EXPECT_TRUE(MakeList(0).IsEmpty());
   EXPECT_EQ(MakeList(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15).GetNumItems(), 15u);
}

TEST(SubcuePatternBuilding, AddSingleSetSubstitutesEveryPlaceholderAndDropsEmptyCategories)
{
   // A template that the catalogue does not hold, with the placeholder in two slots.
   const int16 s = Word("Talvex");
   ControlPointAddress tmpl(PATTERN_SUBSTITUTION_TOKEN, Word("Rotation"), PATTERN_SUBSTITUTION_TOKEN,
                            PATTERN_ANY_INDEX_TOKEN, PATTERN_ANY_INDEX_TOKEN);
   const ControlPointAddress first(PATTERN_SUBSTITUTION_TOKEN, Word("Delay"));
   const ControlPointAddress empty;
   // Both placeholder slots become s, giving the key "Talvex Rotation Talvex * *", and the
   // placeholder in the first category is replaced as well. The empty second category and the null
   // third add no value. The row stays in this process's table, which the fixture tests do not see
   // because they look at a child's.
   AddSingleSet(tmpl, first, s, &empty, nullptr);
   EXPECT_EQ(ValuesOf("Talvex Rotation Talvex * *"), "Talvex Delay");

   // A first category of zero tokens stores no value at all.
   AddSingleSet(ControlPointAddress(Word("Talvex"), Word("Hold")), ControlPointAddress(), s, nullptr, nullptr);
   // The empty string shows that the key was stored; a missing row would read "<absent>".
   EXPECT_EQ(ValuesOf("Talvex Hold"), "");
}

TEST(SubcuePatternBuilding, SortFunctorsCompareTextsByteByByte)
{
   struct Case
   {
      const char* a;
      const char* b;
      int want;
   };
   const Case cases[] = {
       {"Input Delay *", "Input Delay * *", -1},        // a text before a longer one that begins with it
       {"Input Delay * *", "Input Delay Bypass *", -1}, // "*" before upper case
       {"PRAX Type *", "PageGroup Size * *", -1},       // upper case before lower case
       {"Output Level *", "Output Level *", 0},         {"VGroup Trim *", "ASCII Reply Log Filter", 1},
   };
   const SortBlocksFunctor blocks;
   for (const Case& c : cases)
   {
      IndexedBlockAddressSet a, b;
      ASSERT_TRUE(a.FromString(c.a, true).IsOK());
      ASSERT_TRUE(b.FromString(c.b, true).IsOK());
      // Exactly -1, 0 or 1 is expected, not just the right sign.
      EXPECT_EQ(blocks.Compare(a, b, nullptr), c.want) << c.a << " / " << c.b;
      // Swapping the arguments must negate the result, which sorting needs for a consistent order.
      EXPECT_EQ(blocks.Compare(b, a, nullptr), -c.want) << c.b << " / " << c.a;
   }

   const AlphabeticSortFunctor words;
   EXPECT_EQ(words.Compare(Addr({"PRAX", "Reverb"}), Addr({"PageGroup"}), nullptr), -1);
   // The shorter address is the beginning of the longer one and sorts first, as with the block
   // keys above.
   EXPECT_EQ(words.Compare(Addr({"Input"}), Addr({"Input", "Delay"}), nullptr), -1);
   EXPECT_EQ(words.Compare(Addr({"Output"}), Addr({"Input"}), nullptr), 1);
   EXPECT_EQ(words.Compare(Addr({"Output"}), Addr({"Output"}), nullptr), 0);
}
