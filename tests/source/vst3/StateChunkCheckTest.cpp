/*
 * Checks how StateChunkCheck splits a saved chunk into the processor's state and JUCE's private
 * data, and which chunks it refuses. The helpers build a real processor state and a trailer in
 * JUCE's layout, then alter the size field, the tree or the length. A table of such chunks is run
 * through one loop that compares the verdict and, for accepted chunks, the split. A second test
 * looks at the message and position given with a refusal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/PluginProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "vst3/StateChunkCheck.h"

namespace
{

using StateChunkCheck::identifierBytes;
using StateChunkCheck::leadBytes;
using StateChunkCheck::maxChunkBytes;
using StateChunkCheck::sizeFieldBytes;
using StateChunkCheck::trailerBytes;

// The length is passed explicitly because the block holds zero bytes, at which a plain C string
// would end.
std::string bytesOf(const juce::MemoryBlock& block)
{
   return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** The trailer as JUCE's VST3 wrapper writes it after the processor's state (its getStateInformation()): the lead,
 *  the private tree (the bypass flag, when the processor has no bypass parameter of its own), its size, the
 *  identifier. */
std::string jucesTrailer(bool bypassed = false)
{
   juce::MemoryOutputStream extraData;
   extraData.writeInt64(0);
   juce::ValueTree privateData(StateChunkCheck::identifier);
   privateData.setProperty("Bypass", juce::var(bypassed), nullptr);
   privateData.writeToStream(extraData);
   // Counts the tree only: the eight bytes of the lead are already in the stream and are taken off
   // again.
   const auto privateDataSize = static_cast<juce::int64>(extraData.getDataSize() - sizeof(juce::int64));
   extraData.writeInt64(privateDataSize);
   extraData << StateChunkCheck::identifier;
   return bytesOf(extraData.getMemoryBlock());
}

/** The chunk with the trailer's size field replaced. */
std::string withPrivateSize(std::string chunk, std::uint64_t size)
{
   // The size field sits directly before the identifier at the chunk's end. The chunk must hold at
   // least both fields, or this unsigned subtraction wraps.
   const std::size_t field = chunk.size() - identifierBytes - sizeFieldBytes;
   // Lowest byte first, as JUCE's writeInt64() stores it: a size of 258 becomes 02 01 and six zero
   // bytes.
   for (std::size_t i = 0; i < sizeFieldBytes; ++i) chunk[field + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
   return chunk;
}

StateChunkCheck::Result check(const std::string& chunk)
{
   return StateChunkCheck::check(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
}

/** The processor's own state, as a fresh instance saves it. */
std::string processorState()
{
   // Declared before the processor so that it outlives it; the processor is destroyed before the
   // last pump, while the loop still exists.
   JuceMessageLoop loop;
   std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
   juce::MemoryBlock state;
   processor->getStateInformation(state);
   processor.reset();
   loop.pump(10);
   return bytesOf(state);
}

} // namespace

TEST(StateChunkCheckTest, ChunksAreTakenAsJucesWrapperReadsThemAndRefusedWhereItsTrailerDoesNotFit)
{
   const std::string state = processorState();
   const std::string trailer = jucesTrailer();
   ASSERT_GT(state.size(), 0u);
   ASSERT_GT(trailer.size(), trailerBytes);
   // What remains of the trailer without its lead, size field and identifier is the serialized
   // tree, the largest private size that fits when the trailer is the whole chunk.
   const std::size_t privateTree = trailer.size() - trailerBytes;
   const std::string own = state + trailer;
   // Just the chunk's last two fields, with a size of 0. Cases put their own bytes in front, or
   // none, to test where a trailer begins to count as one.
   const std::string sizeAndIdentifier = withPrivateSize(std::string(sizeFieldBytes, '\0') + "JUCEPrivateData", 0);
   // A serialized tree by hand: the type name with its ending zero, a property count of 0, then
   // the child count as a length byte of 4 and four bytes, lowest first.
   static constexpr char tooManyChildren[] =
       "JUCEPrivateData\0\0\x04\xFF\xFF\xFF\x7F"; // no property, 2^31 - 1 children
   // Built with a length because the text has zeros inside; the 1 taken off is the literal's own
   // terminator.
   const std::string hugeTree(tooManyChildren, sizeof tooManyChildren - 1);
   // The size field matches the tree exactly, so the refusal comes from the tree's content and not
   // from its size.
   const std::string hugeTreeTrailer =
       withPrivateSize(std::string(leadBytes, '\0') + hugeTree + sizeAndIdentifier, hugeTree.size());
   constexpr std::size_t none = 0;
   constexpr std::uint64_t all = ~std::uint64_t(0);

   // One chunk and the result expected for it. The loop compares the last three fields only where
   // accepted is true.
   struct Case
   {
      const char* what;
      std::string chunk;
      bool accepted;
      bool trailered;
      std::size_t stateBytes;   // accepted: handed to the processor
      std::size_t privateBytes; // accepted: read by the wrapper
   };
   // Sizes are derived from the parts, not written as numbers. With a private size of 0, for
   // example, only the trailer's fixed bytes are taken off, so the bytes of the real tree count
   // towards the state.
   const std::vector<Case> cases = {
       {"the processor's state alone", state, true, false, state.size(), none},
       {"the processor's state and JUCE's own trailer", own, true, true, state.size(), privateTree},
       {"JUCE's own trailer, bypassed", state + jucesTrailer(true), true, true, state.size(), privateTree},
       {"a private size of 0", withPrivateSize(own, 0), true, true, own.size() - trailerBytes, none},
       {"a chunk of exactly JUCE's trailer, its size an exact fit", trailer, true, true, none, privateTree},
       {"the trailer's fields alone, nothing in between", std::string(leadBytes, '\0') + sizeAndIdentifier, true, true,
        none, none},
       {"a private size one byte larger than fits", withPrivateSize(trailer, privateTree + 1), false, true, none, none},
       {"a private size of the whole chunk", withPrivateSize(own, own.size()), false, true, none, none},
       {"a private size of 2^63", withPrivateSize(own, std::uint64_t(1) << 63), false, true, none, none},
       {"a private size of 2^64 - 1", withPrivateSize(own, all), false, true, none, none},
       {"the size and identifier alone, without the lead", sizeAndIdentifier, false, true, none, none},
       {"the identifier after fewer bytes than its size field", sizeAndIdentifier.substr(1), true, false,
        sizeAndIdentifier.size() - 1, none},
       {"the identifier alone", "JUCEPrivateData", true, false, identifierBytes, none},
       {"a trailer cut short by one byte", own.substr(0, own.size() - 1), true, false, own.size() - 1, none},
       {"another identifier", own.substr(0, own.size() - 1) + "A", true, false, own.size(), none},
       {"a private tree announcing 2^31 - 1 children", hugeTreeTrailer, false, true, none, none},
       {"a chunk of the largest size taken, with the trailer's fields",
        std::string(maxChunkBytes - sizeAndIdentifier.size(), '\0') + sizeAndIdentifier, true, true,
        maxChunkBytes - trailerBytes, none},
       {"a chunk one byte larger", std::string(maxChunkBytes + 1, '\0'), false, false, none, none},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      const StateChunkCheck::Result result = check(c.chunk);
      EXPECT_EQ(result.accepted, c.accepted);
      // A problem text is present exactly when the chunk is refused.
      EXPECT_EQ(result.problem == nullptr, c.accepted);
      if (!c.accepted)
      {
         // The position may equal the chunk's size, meaning its end, but not lie beyond it.
         EXPECT_LE(result.at, c.chunk.size());
         continue;
      }
      // For a trailered chunk, state, lead, private data, size field and identifier must add up to
      // the whole chunk, with no byte lost or counted twice.
      EXPECT_EQ(result.trailered, c.trailered);
      EXPECT_EQ(result.stateBytes, c.stateBytes);
      EXPECT_EQ(result.privateBytes, c.privateBytes);
      if (c.trailered)
         EXPECT_EQ(result.stateBytes + leadBytes + result.privateBytes + sizeFieldBytes + identifierBytes,
                   c.chunk.size());
      // The start of the private data is compared only when there is some.
      if (result.privateBytes > 0) EXPECT_EQ(result.privateBegin, result.stateBytes + leadBytes);
   }
}

TEST(StateChunkCheckTest, RefusalsSayWhyAndWhere)
{
   const std::string trailer = jucesTrailer();
   // The trailer is the whole chunk here, so offsets in it are also the positions that a refusal
   // reports.
   const std::size_t sizeField = trailer.size() - identifierBytes - sizeFieldBytes;
   const StateChunkCheck::Result tooLarge = check(withPrivateSize(trailer, ~std::uint64_t(0)));
   EXPECT_EQ(tooLarge.at, sizeField);
   EXPECT_STREQ(tooLarge.problem, "JUCE's private data does not fit in the chunk");

   // A tree that the tree reader could not take: where its check stopped, from the chunk's start.
   std::string damaged = trailer;
   // The tree follows the lead and opens with its type name and a zero byte; the byte after these
   // gives the width of the property count. Widening it makes the reader take later bytes of the
   // tree as part of the count.
   damaged[leadBytes + identifierBytes + 1] = '\x04'; // the tree's property count, now four bytes wide
   const StateChunkCheck::Result tree = check(damaged);
   EXPECT_FALSE(tree.accepted);
   // Inside the tree, past the lead and before the size field, which shows that the position is
   // not counted from the tree's own start.
   EXPECT_GT(tree.at, leadBytes);
   EXPECT_LT(tree.at, sizeField);

   // One byte over the limit concerns the chunk as a whole, so the position is 0 and the message
   // names the limit.
   const StateChunkCheck::Result huge = check(std::string(maxChunkBytes + 1, 'x'));
   EXPECT_EQ(huge.at, 0u);
   EXPECT_NE(std::string(huge.problem).find("larger than the 131103 bytes"), std::string::npos);
}
