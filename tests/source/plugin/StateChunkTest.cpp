/*
 * Tests StateChunk::measureTree, which tells how many bytes at the front of a buffer make up one
 * serialized JUCE ValueTree and answers 0 when it refuses them. Trees built in memory are written
 * by JUCE, then measured whole, with bytes after them, cut short and nested too deep. Damaged
 * streams are spelled out byte by byte.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include "plugin/StateChunk.h"

namespace
{

std::string bytesOf(const juce::ValueTree& tree)
{
   juce::MemoryOutputStream stream;
   tree.writeToStream(stream);
   // The size is passed because the data holds NUL bytes; built from the pointer alone, the string
   // would end after the tree's type.
   return std::string(static_cast<const char*>(stream.getData()), stream.getDataSize());
}

std::size_t measure(const std::string& bytes)
{
   return StateChunk::measureTree(bytes.data(), bytes.size());
}

// A tree with every kind of property value the framework writes, and children.
juce::ValueTree richTree()
{
   juce::ValueTree root("TesseraControllerState");
   juce::ValueTree parameters("QVR_PluginParameters");
   parameters.setProperty("QVR_SelectedChannelIndex", 3, nullptr);
   parameters.setProperty("QVR_MixLevelEnabled", true, nullptr);
   parameters.setProperty("Off", false, nullptr);
   // Widened before the shift, since 1 << 40 overflows a 32-bit int.
   parameters.setProperty("Big", juce::int64(1) << 40, nullptr);
   parameters.setProperty("Ratio", 0.25, nullptr);
   parameters.setProperty("Blob", juce::var(juce::MemoryBlock("\x01\x02\x03", 3)), nullptr);
   juce::Array<juce::var> list{1, "two", juce::Array<juce::var>{3.0}};
   parameters.setProperty("List", list, nullptr);
   juce::ValueTree client("TesseraClient_TesseraClient");
   client.setProperty("TesseraClient_ConnectedSystemName", "Alpha", nullptr);
   root.appendChild(parameters, nullptr);
   root.appendChild(client, nullptr);
   return root;
}

TEST(StateChunkTest, MeasuresWhatTheFrameworkWritesAndNothingAfterIt)
{
   const std::string rich = bytesOf(richTree());
   EXPECT_EQ(measure(rich), rich.size());
   EXPECT_EQ(measure(rich + "trailing"), rich.size());
   const std::string bare = bytesOf(juce::ValueTree("T"));
   // The letter, its terminator, and one zero byte each for the property count and the child
   // count.
   EXPECT_EQ(measure(bare), 4u);
}

TEST(StateChunkTest, RefusesEveryTruncation)
{
   const std::string rich = bytesOf(richTree());
   for (std::size_t length = 0; length < rich.size(); ++length)
      EXPECT_EQ(measure(rich.substr(0, length)), 0u) << "cut at " << length;
}

TEST(StateChunkTest, RefusesCountsAndSizesTheBytesCannotHold)
{
   using namespace std::string_literals;
   struct Case
   {
      const char* name;
      std::string bytes;
   };
   // A compressed int is a byte giving the number of value bytes, its top bit the sign, then the
   // value with the low byte first: \x81\x01 is -1. The s suffix keeps the embedded NULs, where a
   // plain literal would be cut off.
   const Case cases[] = {
       {"empty type", "\0\0\0"s},
       {"unterminated type", "Tesser"s},
       {"negative property count", "T\0\x81\x01\0"s},
       {"property count of 2^31 - 1", "T\0\x04\xff\xff\xff\x7f"s},
       {"unnamed property", "T\0\x01\x01\0\x01\x02\0"s},
       {"child count of 2^31 - 1", "T\0\0\x04\xff\xff\xff\x7f"s},
       {"negative child count", "T\0\0\x81\x01"s},
       {"compressed int of five bytes", "T\0\x05\x01\x00\x00\x00\x00\0"s},
       {"string longer than the chunk", "T\0\x01\x01p\0\x04\xff\xff\xff\x7f\x05xyz\0\0"s},
       {"int value cut short", "T\0\x01\x01p\0\x01\x05\x01\x01\x02\0"s},
       {"array of 2^31 - 1 elements", "T\0\x01\x01p\0\x01\x06\x07\x04\xff\xff\xff\x7f\0"s},
   };
   for (const Case& c : cases) EXPECT_EQ(measure(c.bytes), 0u) << c.name;
   EXPECT_EQ(StateChunk::measureTree(nullptr, 10), 0u);
}

TEST(StateChunkTest, LimitsNesting)
{
   auto nested = [](int levels)
   {
      juce::ValueTree root("n");
      juce::ValueTree at = root;
      for (int i = 0; i < levels; ++i)
      {
         juce::ValueTree child("n");
         at.appendChild(child, nullptr);
         // Both are handles to shared nodes, so this steps down while root keeps the whole chain.
         at = child;
      }
      return bytesOf(root);
   };
   EXPECT_NE(measure(nested(StateChunk::maximumDepth)), 0u);
   EXPECT_EQ(measure(nested(StateChunk::maximumDepth + 1)), 0u);

   juce::var deepList = juce::Array<juce::var>{};
   // Lists nest inside a single property value, so the tree itself stays flat and only the depth
   // of the value can cause the refusal.
   for (int i = 0; i < StateChunk::maximumDepth + 1; ++i) deepList = juce::Array<juce::var>{deepList};
   juce::ValueTree holder("h");
   holder.setProperty("p", deepList, nullptr);
   EXPECT_EQ(measure(bytesOf(holder)), 0u);
}

} // namespace
