#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugin/PluginParametersBase.h"
#include "plugin/SavedStateReader.h"
#include "plugin/ValueTreeStreamCheck.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/SpdlogCapture.h"
#include "util/LogRate.h"

namespace
{

std::string bytesOf(const juce::ValueTree& tree)
{
   juce::MemoryOutputStream out;
   tree.writeToStream(out);
   return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

ValueTreeStreamCheck::Result check(const std::string& bytes, std::string* canonical = nullptr)
{
   return ValueTreeStreamCheck::check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), canonical);
}

juce::ValueTree read(const std::string& bytes)
{
   return SavedStateReader::read(bytes.data(), static_cast<int>(bytes.size()));
}

/** Bytes written by hand: text with its terminator, and compressed ints as the writer makes them. */
struct Bytes
{
   std::string b;
   Bytes& text(const std::string& t)
   {
      b += t;
      b += '\0';
      return *this;
   }
   Bytes& raw(std::initializer_list<int> values)
   {
      for (int v : values) b += static_cast<char>(v);
      return *this;
   }
   /** A small compressed int (0 to 255). */
   Bytes& num(int n) { return n == 0 ? raw({0}) : raw({1, n}); }
   Bytes& repeat(const std::string& part, int times)
   {
      for (int i = 0; i < times; ++i) b += part;
      return *this;
   }
};

/** A state chunk as the processor writes it, with every property of the plug-in state set. */
juce::ValueTree fullChunk()
{
   const auto& ids = PluginParametersBase::IDs();
   juce::ValueTree parameters(ids.pluginParameters);
   parameters.setProperty(ids.selectedChannelIndex, 12, nullptr);
   parameters.setProperty(ids.mixSnapshotsEnabled, true, nullptr);
   parameters.setProperty(ids.channelSnapshotsEnabled, false, nullptr);
   parameters.setProperty(ids.systemSnapshotsEnabled, true, nullptr);
   parameters.setProperty(ids.mixLevelEnabled, true, nullptr);
   juce::ValueTree client("TesseraClient_TesseraClient");
   client.setProperty("TesseraClient_ConnectedSystemName", "Alpha", nullptr);
   juce::ValueTree chunk("TesseraControllerState");
   chunk.appendChild(parameters, nullptr);
   chunk.appendChild(client, nullptr);
   return chunk;
}

} // namespace

TEST(SavedStateReaderTest, TreesWrittenByJuceAreReadExactlyAsWritten)
{
   juce::ValueTree root("Root");
   root.setProperty("int", -123456, nullptr);
   root.setProperty("int64", juce::var(static_cast<juce::int64>(-1) << 40), nullptr);
   root.setProperty("double", 2.5e-300, nullptr);
   root.setProperty("true", true, nullptr);
   root.setProperty("false", false, nullptr);
   root.setProperty("text", juce::String::fromUTF8("K\xc3\xb6ln \xe2\x9c\x93"), nullptr);
   root.setProperty("empty", "", nullptr);
   root.setProperty("void", juce::var(), nullptr);
   root.setProperty("binary", juce::var(juce::MemoryBlock("\0\1\2\xff", 4)), nullptr);
   juce::Array<juce::var> inner{2.5, false};
   root.setProperty("array", juce::Array<juce::var>{1, "a", juce::var(inner), juce::Array<juce::var>{}}, nullptr);
   juce::ValueTree child("Child"), grandchild("Grandchild");
   grandchild.setProperty("x", 1, nullptr);
   child.appendChild(grandchild, nullptr);
   root.appendChild(child, nullptr);
   root.appendChild(juce::ValueTree("Empty"), nullptr);

   for (const juce::ValueTree& tree : {root, fullChunk(), juce::ValueTree("Bare")})
   {
      SCOPED_TRACE(tree.getType().toString().toStdString());
      const std::string bytes = bytesOf(tree);
      std::string canonical;
      const ValueTreeStreamCheck::Result result = check(bytes + "trailing", &canonical);
      ASSERT_TRUE(result.wellFormed) << result.problem << " at " << result.length;
      EXPECT_EQ(result.length, bytes.size());
      EXPECT_EQ(canonical, bytes);
      EXPECT_TRUE(read(bytes).isEquivalentTo(tree));
   }
}

TEST(SavedStateReaderTest, BytesThatWouldExhaustJucesReaderAreRefused)
{
   const std::string maxInt = std::string("\x04\xff\xff\xff\x7f", 5);
   const std::string deepTrees = Bytes().repeat(Bytes().text("T").num(0).num(1).b, 40).b;
   // A property holding [[[...]]]: each level an array value of 5 bytes with one item.
   const std::string deepArrays = Bytes().text("T").num(1).text("p").repeat(Bytes().num(5).raw({7}).num(1).b, 40).b;
   const std::string oneProperty = Bytes().text("T").num(1).text("p").b;
   struct Case
   {
      const char* name;
      std::string bytes;
   };
   const std::vector<Case> cases = {
       {"empty", ""},
       {"no terminator", "TesseraControllerState"},
       {"no type", std::string("\0\0\0", 3)},
       {"a billion properties", Bytes().text("T").b + maxInt},
       {"a billion children", Bytes().text("T").num(0).b + maxInt},
       {"huge binary", oneProperty + maxInt + "\x08"},
       {"huge text", oneProperty + maxInt + "\x05"},
       {"huge array", oneProperty + Bytes().num(5).raw({7}).b + maxInt},
       {"unknown kind skipping past the end", oneProperty + maxInt + "\x63"},
       {"trees nested too deep", deepTrees},
       {"arrays nested too deep", deepArrays},
       {"wide compressed int", Bytes().text("T").raw({5, 1, 0, 0, 0, 0}).b},
       {"negative count", Bytes().text("T").raw({0x81, 1}).b},
       {"int cut short", oneProperty + Bytes().num(5).raw({1, 0, 0}).b},
       {"type not UTF-8", Bytes().text("T\xc3").num(0).num(0).b},
       {"name overlong", Bytes().text("T").num(1).text("\xc0\x80").num(0).num(0).b},
       {"name with a surrogate", Bytes().text("T").num(1).text("\xed\xa0\x80").num(0).num(0).b},
       {"children missing", Bytes().text("T").num(0).num(2).text("A").num(0).num(0).b},
   };
   SpdlogCapture log;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const ValueTreeStreamCheck::Result result = check(c.bytes);
      EXPECT_FALSE(result.wellFormed);
      EXPECT_NE(result.problem, nullptr);
      EXPECT_LE(result.length, c.bytes.size());
      EXPECT_FALSE(read(c.bytes).isValid());
   }
   EXPECT_EQ(log.count(PluginLog::Level::warn, "Saved state not restored, the instance keeps its own: "),
             static_cast<int>(cases.size()) - 1);

   // What JUCE's reader passes over is passed over alike: a property without name (its value is not read) and,
   // among children, a tree without type, which ends its parent's children.
   std::string canonical;
   EXPECT_TRUE(check(Bytes().text("T").num(1).text("").num(1).text("C").num(0).num(0).b, &canonical).wellFormed);
   EXPECT_EQ(canonical, Bytes().text("T").num(0).num(1).text("C").num(0).num(0).b);
   canonical.clear();
   EXPECT_TRUE(check(Bytes().text("T").num(0).num(3).text("C").num(0).num(0).text("").b, &canonical).wellFormed);
   EXPECT_EQ(canonical, Bytes().text("T").num(0).num(1).text("C").num(0).num(0).b);

   // The same shapes within the limits are read.
   const std::string level = Bytes().text("T").num(0).num(1).b;
   EXPECT_TRUE(read(Bytes().repeat(level, 20).text("T").num(0).num(0).b).isValid());
   const std::string arrayLevel = Bytes().num(5).raw({7}).num(1).b;
   const juce::ValueTree arrays =
       read(Bytes().text("T").num(1).text("p").repeat(arrayLevel, 20).num(2).raw({7}).num(0).num(0).b);
   ASSERT_TRUE(arrays.isValid());
   EXPECT_TRUE(arrays["p"].isArray());
}

/** A tree of the type with that many properties of distinct names (the value of the first a text of the length, the
 *  rest empty) and the children given (as bytes). */
std::string treeBytes(const std::string& type, int properties, const std::vector<std::string>& children = {},
                      std::size_t firstValueLength = 0)
{
   juce::MemoryOutputStream out;
   out.writeString(type);
   out.writeCompressedInt(properties);
   for (int i = 0; i < properties; ++i)
   {
      out.writeString("p" + juce::String(i));
      if (i == 0 && firstValueLength > 0)
         juce::var(juce::String::repeatedString("v", static_cast<int>(firstValueLength))).writeToStream(out);
      else
         out.writeCompressedInt(0);
   }
   out.writeCompressedInt(static_cast<int>(children.size()));
   for (const std::string& child : children) out.write(child.data(), child.size());
   return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// JUCE's reader pays the square of one tree's properties (0.7 s for 20 000) and reads the whole chunk before its type
// can be asked: a chunk is refused as soon as it cannot be the plug-in's, before the reader does any of that work.
// How far the walk got is the count of what the refusal cost.
TEST(SavedStateReaderTest, ChunksBeyondTheBoundsAreRefusedBeforeTheirWorkIsDone)
{
   const char* const ours = "TesseraControllerState";
   const std::string oursWithNul = std::string(ours) + '\0';
   const std::size_t countBytes = 3; // a compressed count of 256 to 65535
   const std::string atTheBound = treeBytes(ours, ValueTreeStreamCheck::maxProperties);
   // A text value takes four bytes beside its characters (a length of three bytes, the kind, the terminator) where an
   // empty one takes one.
   const std::string fullSize = treeBytes(ours, 1, {}, ValueTreeStreamCheck::maxBytes - treeBytes(ours, 1).size() - 4);
   // Names in all (trees and properties): a root and four children of 200 properties each.
   const std::string child = treeBytes("Child", 200);
   const std::vector<std::string> children(4, child);
   const std::string namesAtTheBound = treeBytes(ours, ValueTreeStreamCheck::maxNames - 1 - 4 * 201, children);
   const std::string namesBeyond = treeBytes(ours, ValueTreeStreamCheck::maxNames - 4 * 201 + 4, children);
   // Refused after the fourth child's count: the root up to its count of children (two bytes), three children, the
   // fourth one's type and count (two bytes).
   const std::size_t namesBeyondWalked = treeBytes(ours, ValueTreeStreamCheck::maxNames - 4 * 201 + 4).size() - 1 + 2 +
                                         3 * child.size() + std::string("Child").size() + 1 + 2;
   ASSERT_EQ(fullSize.size(), ValueTreeStreamCheck::maxBytes);

   struct Case
   {
      const char* name;
      std::string bytes;
      std::size_t walked; // bytes read before the refusal; for what is accepted, its size
      bool accepted;
   };
   const std::vector<Case> cases = {
       {"20 000 properties", treeBytes(ours, 20000), 0, false},
       {"one byte more than the bound", fullSize + '\0', 0, false},
       {"4 000 properties, within the bytes' bound", treeBytes(ours, 4000), oursWithNul.size() + countBytes, false},
       {"one property more than the bound", treeBytes(ours, ValueTreeStreamCheck::maxProperties + 1),
        oursWithNul.size() + countBytes, false},
       {"another root type before 4 000 properties", treeBytes("SomeoneElsesState", 4000),
        std::string("SomeoneElsesState").size() + 1, false},
       {"a root without type", Bytes().text("").num(0).num(0).b, 1, false},
       {"a child beyond the bound",
        Bytes().text(ours).num(0).num(1).b + treeBytes("Child", ValueTreeStreamCheck::maxProperties + 1),
        oursWithNul.size() + 3 + 6 + countBytes, false},
       {"more names in all than the bound", namesBeyond, namesBeyondWalked, false},
       {"properties at the bound", atTheBound, atTheBound.size(), true},
       {"names at the bound", namesAtTheBound, namesAtTheBound.size(), true},
       {"bytes at the bound", fullSize, fullSize.size(), true},
       {"the full state", bytesOf(fullChunk()), bytesOf(fullChunk()).size(), true},
   };
   SpdlogCapture log;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const ValueTreeStreamCheck::Result result = ValueTreeStreamCheck::check(
          reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), nullptr, ours);
      EXPECT_EQ(result.wellFormed, c.accepted);
      EXPECT_EQ(result.length, c.walked);
      log.clear();
      const juce::ValueTree tree = SavedStateReader::read(c.bytes.data(), static_cast<int>(c.bytes.size()), ours);
      EXPECT_EQ(tree.isValid(), c.accepted);
      EXPECT_EQ(log.lines().size(), c.accepted ? 0u : 1u) << "one line tells a refusal";
      if (c.accepted) EXPECT_EQ(bytesOf(tree), c.bytes) << "read as JUCE reads it";
   }
}

// The text form that the LV2 state and the Standalone's settings keep ("<size>.<digits>"): JUCE's decoder makes room
// for the size announced before it reads a digit, so the size and the text's length are bounded as the bytes are. The
// settings' text is taken out of them before JUCE's window decodes it as it is made, and the refusal told later.
TEST(SavedStateReaderTest, TextFormsAnnouncingMoreThanTheBoundAreRefused)
{
   juce::MemoryBlock full(ValueTreeStreamCheck::maxBytes);
   const std::string longest = full.toBase64Encoding().toStdString();
   ASSERT_LE(longest.size() + 1, ValueTreeStreamCheck::maxTextBytes);
   const std::string chunk = bytesOf(fullChunk());
   const std::string real = juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding().toStdString();
   struct Case
   {
      const char* name;
      std::string text;
      bool accepted;
   };
   const std::vector<Case> cases = {
       {"a real state", real, true},
       {"the longest state", longest, true},
       {"no dot: decodes to nothing", "garbage", true},
       {"empty", "", true},
       {"2 GB announced", "2147483647.AAAA", false},
       {"a negative size (a huge one to the decoder)", "-1.AAAA", false},
       {"one byte more than the bound announced", "65537.AAAA", false},
       {"a size with a sign", "+12.AAAA", false},
       {"no size before the dot", ".AAAA", false},
       {"longer than the bound's digits", "12." + std::string(ValueTreeStreamCheck::maxTextBytes, 'A'), false},
   };
   SpdlogCapture log;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      log.clear();
      EXPECT_EQ(SavedStateReader::mayDecodeText(c.text.c_str(), c.text.size() + 1), c.accepted);
      EXPECT_EQ(log.count(PluginLog::Level::warn, "Saved state not restored, the instance keeps its own: text form"),
                c.accepted ? 0 : 1);

      // The Standalone's settings, where the text may also be their fallback's (its common settings, the same file).
      const juce::String kept = juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size()));
      for (const bool inFallback : {false, true})
      {
         SCOPED_TRACE(inFallback ? "in the fallback" : "in the settings");
         log.clear();
         juce::PropertySet settings, fallback;
         (inFallback ? fallback : settings).setValue("filterState", kept);
         settings.setValue("other", 7);
         settings.setFallbackPropertySet(&fallback);
         const std::optional<SavedStateReader::Refusal> refused =
             SavedStateReader::takeOutUndecodableText(settings, "filterState");
         EXPECT_EQ(refused.has_value(), !c.accepted);
         EXPECT_EQ(settings.getValue("filterState"), c.accepted ? kept : juce::String())
             << "only a text JUCE may decode stays in its way";
         EXPECT_EQ(settings.getIntValue("other"), 7) << "the other settings stay";
         EXPECT_TRUE(log.lines().empty()) << "the refusal is told later, once the instance's log is there";
         if (refused)
         {
            EXPECT_NE(std::string(refused->problem).find("text form"), std::string::npos);
            EXPECT_EQ(refused->size, c.text.size());
         }
         // What JUCE's window then does with the settings as it is made.
         juce::MemoryBlock decoded;
         if (decoded.fromBase64Encoding(settings.getValue("filterState")))
            EXPECT_EQ(decoded.getSize(), c.text == real ? chunk.size() : ValueTreeStreamCheck::maxBytes);
      }
   }
   juce::PropertySet none;
   EXPECT_FALSE(SavedStateReader::takeOutUndecodableText(none, "filterState").has_value()) << "no state kept";
}

TEST(SavedStateReaderTest, DamagedChunksNeverBreakTheRestoredState)
{
   // Bytes of a real chunk, damaged at random: whatever is read, the restored state stays a state the plug-in can
   // hold, and saving it and restoring the save gives the same bytes again.
   JuceMessageLoop loop;
   SpdlogCapture log;
   const std::string original = bytesOf(fullChunk());
   std::mt19937 random(20261214);
   int restored = 0;
   for (int round = 0; round < 3000; ++round)
   {
      std::string bytes = original;
      const int damage = 1 + static_cast<int>(random() % 4);
      for (int d = 0; d < damage; ++d)
      {
         const std::size_t at = random() % (bytes.size() + 1);
         switch (random() % 4)
         {
         case 0:
            if (at < bytes.size()) bytes[at] = static_cast<char>(random());
            break;
         case 1:
            bytes.resize(at);
            break;
         case 2:
            bytes.insert(at, 1, static_cast<char>(random()));
            break;
         case 3:
            if (at < bytes.size()) bytes[at] = static_cast<char>(0xff);
            break;
         }
      }
      SCOPED_TRACE(juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size())).toStdString());

      std::string canonical, again;
      const ValueTreeStreamCheck::Result first = check(bytes, &canonical);
      const juce::ValueTree tree = read(bytes);
      ASSERT_EQ(tree.isValid(), first.wellFormed);
      if (!first.wellFormed) continue;
      const ValueTreeStreamCheck::Result second = check(canonical, &again);
      ASSERT_TRUE(second.wellFormed);
      EXPECT_EQ(second.length, canonical.size());
      EXPECT_EQ(again, canonical);

      PluginParametersBase state;
      state.setStateInformation(tree);
      ++restored;
      const int index = state.getSelectedChannelIndex();
      EXPECT_TRUE(index >= -1 && index < 32) << index;

      juce::ValueTree saved("TesseraControllerState");
      state.getStateInformation(saved);
      PluginParametersBase copy;
      copy.setStateInformation(read(bytesOf(saved)));
      juce::ValueTree savedAgain("TesseraControllerState");
      copy.getStateInformation(savedAgain);
      EXPECT_EQ(bytesOf(savedAgain), bytesOf(saved));
   }
   EXPECT_GT(restored, 100); // the damage leaves enough chunks readable to mean something
}

TEST(SavedStateReaderTest, RefusalsThatAHostCanRepeatAreRated)
{
   // A host may offer the same refused state again and again (a preset browser, a script): each place that tells it
   // with a rate writes a burst, then lines at the rate, and says later how many it left out.
   std::uint64_t now = 0;
   LogRate rate([&now] { return now; });
   SpdlogCapture log;
   const std::string refused = "Saved state not restored, the instance keeps its own: too large (at byte 0 of 9)";
   for (int i = 0; i < 3 * static_cast<int>(LogRate::burst); ++i)
      SavedStateReader::reportRefusal("too large", 0, 9, &rate);
   EXPECT_EQ(log.count(PluginLog::Level::warn, refused), static_cast<int>(LogRate::burst));
   EXPECT_EQ(rate.getNumLinesLeftOut(), 2 * LogRate::burst);
   now += 10'000'000;
   SavedStateReader::reportRefusal("too large", 0, 9, &rate);
   EXPECT_EQ(log.count(PluginLog::Level::warn, refused), static_cast<int>(LogRate::burst) + 1);

   log.clear(); // without a rate, every refusal is told
   for (int i = 0; i < 3 * static_cast<int>(LogRate::burst); ++i) SavedStateReader::reportRefusal("too large", 0, 9);
   EXPECT_EQ(log.count(PluginLog::Level::warn, refused), 3 * static_cast<int>(LogRate::burst));
}
