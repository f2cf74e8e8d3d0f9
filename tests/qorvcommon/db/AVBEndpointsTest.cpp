/*
 * Checks two lookups: the stream endpoints, with their channel counts, that belong to a module
 * type, and the next free channel name derived from a stream name. Small builders spell out
 * numbered and ranged stream names so that the expected tables stay short. Channel names are
 * handed out against a table of used ones, and a successful call adds its own name there, so
 * repeated calls with one table walk through a stream's channels in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "corvid/util/HashtableIterator.h"
#include "qorvcommon/db/AVBEndpoints.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Endpoints = std::vector<std::pair<std::string, uint32>>;

// The vector keeps the iteration order, so the comparisons check the order of the endpoints as
// well as their content.
Endpoints Listed(uint32 moduleType, uint32 sinks)
{
   Endpoints ret;
   const Hashtable<String, uint32> t = GetAVBEndpointInfoForModuleType(moduleType, sinks);
   for (HashtableIterator<String, uint32> it(t); it.HasCurrent(); it++)
      ret.emplace_back(it.CurrentKey().Cstr(), it.CurrentValue());
   return ret;
}

Endpoints Numbered(const char* word, uint32 first, uint32 last, uint32 channels = 8)
{
   Endpoints ret;
   // Both ends are included: Sink from 1 to 4 gives four entries.
   for (uint32 i = first; i <= last; i++) ret.emplace_back(std::string(word) + " " + std::to_string(i), channels);
   return ret;
}

Endpoints Ranged(const char* word)
{
   Endpoints ret;
   // i = 0 gives 1-8 and i = 7 gives 57-64.
   for (uint32 i = 0; i < 8; i++)
      ret.emplace_back(std::string(word) + " " + std::to_string(i * 8 + 1) + "-" + std::to_string(i * 8 + 8), 8);
   return ret;
}

Endpoints Join(Endpoints a, const Endpoints& b)
{
   // a is a copy, so the shared constants passed in stay as they are.
   a.insert(a.end(), b.begin(), b.end());
   return a;
}

const Endpoints PELLION_SINKS = {
    {"Input A-H", 8}, {"Matrix Input 1-8", 8}, {"Matrix Input 9-16", 8}, {"Matrix Input 17-24", 8}};
const Endpoints PELLION_SOURCES = {{"Outputs 1-8", 8}, {"Outputs 9-16", 8}, {"Nyrel Outputs", 8}, {"Input Split", 8}};

} // namespace

TEST(AVBEndpointsTest, StreamTablesPerModuleType)
{
   const struct
   {
      uint32 type;
      Endpoints sinks, sources;
   } cases[] = {
       {0x0018170B, Ranged("Audio Input Stream"), Ranged("Audio Output Stream")},
       {0x0018130B, Ranged("Audio Input Stream"), Ranged("Audio Output Stream")},
       {0x0000130B, Join(Ranged("Audio Input Stream"), Numbered("Audio Input Stream", 1, 8)),
        Join(Ranged("Audio Output Stream"), Numbered("Audio Output Stream", 1, 8))},
       {0x00100D0B, PELLION_SINKS, PELLION_SOURCES},
       {0x0000140B, PELLION_SINKS, PELLION_SOURCES},
       {0x0000150B, Join(PELLION_SINKS, Numbered("Sink", 1, 4)), PELLION_SOURCES},
       {0x0200150B, Join(PELLION_SINKS, Numbered("Sink", 1, 4)), PELLION_SOURCES},
       {0x0000160B, Join(PELLION_SINKS, Numbered("Sink", 1, 8)), PELLION_SOURCES},
       {0x00000015, {{"Input A", 1}, {"Input B", 1}, {"Input C", 1}}, {}},
       {0x00000701, Numbered("Sink", 1, 9), Numbered("Source", 1, 9)},
       {0x00000A01, Numbered("Sink", 1, 9), Numbered("Source", 1, 9)},
       {0x00020202, {}, Numbered("Source", 1, 3)},
       {0x00030303, Numbered("Sink", 1, 3), {}},
       {0x00030202, Numbered("Sink", 1, 1), Numbered("Source", 1, 2)},
       {0x00030302, Numbered("Sink", 1, 2), Numbered("Source", 1, 1)},
       {0x00050505, Numbered("Output", 1, 3), Numbered("Audio Source", 1, 3)},
       {0x0000110B, {}, {}},
       {0x0000120B, {}, {}},
       {0x00000006, {}, {}},
       {0x02000801, {}, {}},
       {0, {}, {}},
   };
   for (const auto& c : cases)
   {
      // The testing:: prefix picks the test library's Message over corvid's own. The type is shown
      // in hex, as in the table.
      SCOPED_TRACE(testing::Message() << std::hex << c.type);
      EXPECT_EQ(Listed(c.type, 1), c.sinks);
      EXPECT_EQ(Listed(c.type, 0xFF00), c.sinks) << "any non-zero value asks for sinks";
      EXPECT_EQ(Listed(c.type, 0), c.sources);
   }
}

TEST(AVBEndpointsTest, FirstChannelNames)
{
   const struct
   {
      const char* stream;
      std::vector<const char*> used;
      const char* expected;
   } cases[] = {
       {"Audio Input Stream 9-16", {}, "Audio Input Channel 9"},
       {"Outputs 1-8", {}, "Output 1"},
       {"Outputs 1-8", {"Output 1", "Output 2"}, "Output 3"},
       {"Input A-H", {}, "Input A"},
       {"Input A-H",
        {"Input A", "Input B", "Input C", "Input D", "Input E", "Input F", "Input G", "Input H"},
        "Input I"},
       {"Input C", {}, "Input C"},
       {"Nyrel Outputs", {}, "Nyrel Output 1"},
       {"Input Split", {}, "Input Split 1"},
       {"Sink 3", {}, "Sink 3"},
       {"Matrix Input 17-24", {"Matrix Input 17"}, "Matrix Input 18"},
       {"audio streams", {}, "audio channel 1"}, // the plural test ignores case
       {"audio STREAMS", {}, "audio STREAM 1"},  // the renaming does not
       {"Audio Sources 5", {}, "Audio Source 5"},
       {"My stream 2", {}, "My channel 2"},
       {"X", {}, "X 1"},                         // a single character: number mode
       {"Input b", {}, "Input b 1"},             // a lower-case letter: number mode
       {"  Talkers - 4  ", {}, "Talkers - 4 1"}, // trailing blanks: no digits at the very end
       {"Talkers -4", {}, "Talker 1"},           // the part before the "-" sets the start
       {"0", {}, " 1"},
   };
   for (const auto& c : cases)
   {
      Hashtable<String, Void> used;
      for (const char* u : c.used) ASSERT_TRUE(used.Put(String(u), Void()).IsOK());
      const String* name = GetNextChannelNameFromStreamName(c.stream, used);
      ASSERT_NE(name, nullptr) << c.stream;
      EXPECT_STREQ(name->Cstr(), c.expected) << '"' << c.stream << '"';
      EXPECT_TRUE(used.ContainsKey(c.expected));
      // One name is added per call, the one returned.
      EXPECT_EQ(used.GetNumItems(), c.used.size() + 1);
   }
}

TEST(AVBEndpointsTest, ChannelsOfAStreamInOrder)
{
   const struct
   {
      const char* stream;
      uint32 count;
      std::vector<std::string> expected;
   } cases[] = {
       {"Outputs 9-16",
        8,
        {"Output 9", "Output 10", "Output 11", "Output 12", "Output 13", "Output 14", "Output 15", "Output 16"}},
       {"Input A-H", 3, {"Input A", "Input B", "Input C"}},
       {"Audio Output Stream 57-64", 2, {"Audio Output Channel 57", "Audio Output Channel 58"}},
   };
   for (const auto& c : cases)
   {
      // Fresh for each row, but kept within a row, since the names in it are what moves the next
      // call on.
      Hashtable<String, Void> used;
      std::vector<std::string> got;
      for (uint32 i = 0; i < c.count; i++)
      {
         const String* name = GetNextChannelNameFromStreamName(c.stream, used);
         ASSERT_NE(name, nullptr);
         // Copied at once, so the result does not depend on the pointer after the table has grown.
         got.push_back(name->Cstr());
      }
      EXPECT_EQ(got, c.expected);
   }
}

// Letter names go on past Z through the following character codes, and stop where one byte ends.
TEST(AVBEndpointsTest, LetterNamesRunOut)
{
   Hashtable<String, Void> used;
   // The bound of 1000 in the loop ends the test should the names never run out.
   uint32 handedOut = 0;
   while (GetNextChannelNameFromStreamName("Input A-H", used) != nullptr) ASSERT_LT(++handedOut, 1000u);
   // 'A' is 65, so the codes 65 to 255 give 191 names, and the next would need more than one byte.
   EXPECT_EQ(handedOut, 256u - 'A');
   EXPECT_TRUE(used.ContainsKey("Input Z"));
   // [ is code 91, right after Z at 90.
   EXPECT_TRUE(used.ContainsKey("Input ["));
   EXPECT_EQ(used.GetNumItems(), handedOut);
}
