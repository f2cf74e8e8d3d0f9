/*
 * Checks how AVB location strings are split into entity, module and channel, how parts are joined
 * again, and how a type number plus a channel name decides a channel's role in a matrix. The tests
 * mostly walk tables of literal cases and compare each result with a stated value. Parse and Parts
 * fold the parser's three output arguments into one value that can be compared and printed.
 * Outputs start from marker texts, so an expected "?m" means the argument was not written, while
 * "" means it was written as empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/db/AVBLocation.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
struct Parts
{
   std::string entity, module, channel;
   bool operator==(const Parts&) const = default;
};

// Has to sit in the same namespace as Parts, since gtest finds it by argument-dependent lookup;
// without it a failed comparison would print no readable parts.
std::ostream& operator<<(std::ostream& os, const Parts& p)
{
   return os << "(" << p.entity << ", " << p.module << ", " << p.channel << ")";
}

// Starts from marker texts, so that an output left alone shows.
Parts Parse(const String& location)
{
   String e("?e"), m("?m"), c("?c");
   ParseAVBLocationString(location, e, m, c);
   return {e.Cstr(), m.Cstr(), c.Cstr()};
}
} // namespace

TEST(AVBLocationTest, ParsesEveryForm)
{
   // A plain location with one part is a channel and with two a module and channel; parts after
   // the third are dropped. After "external:", the text up to the first dot is the entity and the
   // rest is read as a location of its own, whose entity is then replaced: "external:Ent.X.Y.Z"
   // reads "X.Y.Z" as X, Y, Z and ends as Ent, Y, Z. With no dot after the prefix nothing is
   // written. The prefix is case-sensitive.
   const struct
   {
      const char* location;
      Parts expected;
   } cases[] = {
       {"ent.mod.chan", {"ent", "mod", "chan"}},
       {"mod.chan", {"", "mod", "chan"}},
       {"chan", {"", "", "chan"}},
       {"", {"", "", ""}},
       {"a.b.c.d", {"a", "b", "c"}},
       {"a..c", {"a", "", "c"}},
       {"a.", {"", "a", ""}},
       {".", {"", "", ""}},
       {"external:Ent.Mod.Chan", {"Ent", "Mod", "Chan"}},
       {"external:Ent.Chan", {"Ent", "", "Chan"}},
       {"external:Ent.X.Y.Z", {"Ent", "Y", "Z"}},
       {"external:.Mod.Chan", {"", "Mod", "Chan"}},
       {"external:Ent.", {"Ent", "", ""}},
       {"External:Ent.Mod.Chan", {"External:Ent", "Mod", "Chan"}},
       {"external:A.external:B.M.C", {"A", "M", "C"}},
       {"external:A.external:B", {"A", "?m", "?c"}}, // the inner location writes nothing; the entity is set
       {"external:", {"?e", "?m", "?c"}},
       {"external:Ent", {"?e", "?m", "?c"}},
   };
   for (const auto& c : cases) EXPECT_EQ(Parse(c.location), c.expected) << '"' << c.location << '"';
}

// Nested prefixes come from outside: a long chain of them is walked without recursion.
TEST(AVBLocationTest, LongChainsOfExternalPrefixes)
{
   // The outermost entity has to win while module and channel come from the innermost text, so
   // none of the X entities may show in the result.
   std::string location = "external:E.";
   for (int i = 0; i < 200000; i++) location += "external:X.";
   EXPECT_EQ(Parse((location + "M.C").c_str()), (Parts{"E", "M", "C"}));
}

TEST(AVBLocationTest, EntityLocationsAndChannelPaths)
{
   // Here a single part is the module, not the channel, and a third part is dropped. "external:"
   // gets no special treatment and stays in the entity text.
   const struct
   {
      const char* location;
      const char* entity;
      const char* module;
   } entities[] = {
       {"e.m", "e", "m"}, {"e.m.x", "e", "m"}, {"m", "", "m"}, {"", "", ""}, {"external:e.m", "external:e", "m"}};
   for (const auto& c : entities)
   {
      String e("?"), m("?");
      ParseAVBEntityLocationString(c.location, e, m);
      EXPECT_STREQ(e.Cstr(), c.entity) << c.location;
      EXPECT_STREQ(m.Cstr(), c.module) << c.location;
   }

   // The same three variables go through all the calls, so the markers must survive both refusals.
   // The accepted "mod.chan" then overwrites the entity with "" instead of leaving "?e".
   String e("?e"), m("?m"), ch("?c");
   EXPECT_EQ(ParseAVBChannelPath("chan", e, m, ch), B_BAD_ARGUMENT);
   EXPECT_EQ(ParseAVBChannelPath("", e, m, ch), B_BAD_ARGUMENT);
   EXPECT_EQ((Parts{e.Cstr(), m.Cstr(), ch.Cstr()}), (Parts{"?e", "?m", "?c"}));
   EXPECT_EQ(ParseAVBChannelPath("mod.chan", e, m, ch), B_NO_ERROR);
   EXPECT_EQ((Parts{e.Cstr(), m.Cstr(), ch.Cstr()}), (Parts{"", "mod", "chan"}));
}

TEST(AVBLocationTest, JoinsParts)
{
   // Empty parts vanish together with their dot, and a dot already present at a seam is not
   // doubled: "E." and "M" give "E.M".
   const struct
   {
      const char *entity, *module, *channel, *expected;
   } cases[] = {
       {"E", "M", "C", "E.M.C"},  {"", "M", "C", "M.C"},     {"E", "", "C", "E.C"}, {"", "", "C", "C"},
       {"E.", "M", "C", "E.M.C"}, {"E", ".M", "C", "E.M.C"}, {"E", "M", "", "E.M"}, {"", "", "", ""},
   };
   for (const auto& c : cases)
      EXPECT_STREQ(GetAVBLocationString(c.entity, c.module, c.channel).Cstr(), c.expected)
          << c.entity << "|" << c.module << "|" << c.channel;

   // Joining loses the position of an empty part: "E", "", "C" becomes "E.C", which reads back
   // with E as the module.
   EXPECT_EQ(Parse(GetAVBLocationString("E", "", "C")), (Parts{"", "E", "C"}));
   EXPECT_STREQ(GetAVBLocationString("E", "M").Cstr(), "E.M");
   EXPECT_STREQ(GetAVBEffectiveModuleName("", "M").Cstr(), "M");
   EXPECT_STREQ(GetAVBEffectiveModuleName("E", "M").Cstr(), "E.M");
   EXPECT_STREQ(GetAVBEffectiveModuleName("E", "").Cstr(), "E");
}

TEST(AVBLocationTest, ChannelKinds)
{
   // Separate bits let one number state the expected answer of all three predicates; 0 means that
   // each must say no.
   enum : uint32
   {
      SPLIT = 1,
      INSERT = 2,
      INPUT = 4
   };
   // For 0x0018170B the cases sit at the edges of the number ranges: outputs 49 to 64 are split
   // sources, inputs 1 to 16 are input sinks and 17 to 64 insert sinks. For 0x00100D0B, "Input B"
   // counts only without a location in front, whereas "Matrix Input" and "Input Split" may have
   // one. "Input Splits" shows that a longer word does not match.
   const struct
   {
      uint32 type;
      const char* location;
      uint32 kinds;
   } cases[] = {
       {0x0018170B, "Audio Output Stream 49", SPLIT},
       {0x0018170B, "e.m.Audio Output Stream 64", SPLIT},
       {0x0018170B, "Audio Output Stream 48", 0},
       {0x0018170B, "Audio Output Stream 65", 0},
       {0x0018170B, "Audio Input Stream 16", INPUT},
       {0x0018170B, "Audio Input Stream 1", INPUT},
       {0x0018170B, "Audio Input Stream 17", INSERT},
       {0x0018170B, "m.Audio Input Stream 64", INSERT},
       {0x0018170B, "Audio Input Stream 0", 0},
       {0x0018170B, "Audio Input Stream", 0},
       {0x0018170B, "Input Split 3", 0},
       {0x0018130B, "Audio Output Stream 50", SPLIT}, // the 60R takes the stream test of the 60
       {0x0018130B, "Audio Input Stream 3", INPUT},
       {0x0000130B, "Audio Input Stream 3", 0}, // the Reelbank module has no matrix
       {0x0000130B, "Input Split", 0},
       {0x0028130B, "Input Split", 0},
       {0x00100D0B, "Input B", INPUT},
       {0x00100D0B, "ent.mod.Input B", 0},
       {0x00100D0B, "Input I", 0},
       {0x00100D0B, "Input b", 0},
       {0x00100D0B, "mod.Matrix Input 5", INSERT},
       {0x00100D0B, "Matrix Input", INSERT},
       {0x00100D0B, "matrix input 5", 0},
       {0x00100D0B, "Input Split 3", SPLIT},
       {0x00100D0B, "e.m.Input Split", SPLIT},
       {0x00100D0B, "Input Splits", 0},
       {0x00000015, "Input A", INPUT},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << std::hex << c.type << " \"" << c.location << '"');
      EXPECT_EQ(IsInputSplitSource(c.type, c.location), (c.kinds & SPLIT) != 0);
      EXPECT_EQ(IsMatrixInsertSink(c.type, c.location), (c.kinds & INSERT) != 0);
      EXPECT_EQ(IsInputChannelSink(c.type, c.location), (c.kinds & INPUT) != 0);
   }

   EXPECT_TRUE(HasChannelNamePrefix("Input Split 3", "Input Split"));
   // With a null prefix the answer is whether the channel part is empty: nothing follows the last
   // dot in "a.b.", but x does in "a.b.x".
   EXPECT_TRUE(HasChannelNamePrefix("a.b.", nullptr));
   EXPECT_FALSE(HasChannelNamePrefix("a.b.x", nullptr));
}

TEST(AVBLocationTest, MatrixConnections)
{
   // Both ends must fit: a split source with an ordinary sink fails, and so does an ordinary
   // source with a matrix sink.
   const struct
   {
      const char* source;
      const char* sink;
      bool expected;
   } cases[] = {
       {"Input Split 2", "Matrix Input 4", true}, {"Input Split 2", "Input C", true},
       {"Input Split 2", "Outputs 4", false},     {"Outputs 3", "Matrix Input 4", false},
       {"Outputs 3", "Input C", false},
   };
   for (const auto& c : cases)
      EXPECT_EQ(IsMatrixConnection(0x00100D0B, c.source, 0x00100D0B, c.sink), c.expected)
          << c.source << " -> " << c.sink;
   // Each end is judged by its own type number, so the two may differ. The next two checks change
   // only the source type, and that alone turns the answer.
   EXPECT_TRUE(IsMatrixConnection(0x0018170B, "Audio Output Stream 50", 0x00100D0B, "Input A"));
   EXPECT_TRUE(IsMatrixConnection(0x0000120B, "Input Split", 0x00100D0B, "Input A"));
   EXPECT_FALSE(IsMatrixConnection(0x0000130B, "Input Split", 0x00100D0B, "Input A"));
}
