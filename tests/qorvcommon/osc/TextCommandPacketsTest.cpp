#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace textcmd_test;

namespace
{
std::vector<uint8> PacketBytes(const ConstRef<OSCPacketBuffer>& p)
{
   if (p() == nullptr) return {};
   return std::vector<uint8>(p()->packetData, p()->packetData + p()->dataSize);
}
} // namespace

TEST(TextCommandPacketsTest, ExactBytesOfABundleAndOfOneMessage)
{
   const std::vector<uint8> bundle = {
       0x23, 0x62, 0x75, 0x6E, 0x64, 0x6C, 0x65, 0x00, 0,   0, 0, 0, 0,   0, 0, 1,  // "#bundle", time tag 1
       0,    0,    0,    8,    '/',  'g',  'o',  0,    ',', 0, 0, 0,                // /go
       0,    0,    0,    0x0C, '/',  's',  't',  'o',  'p', 0, 0, 0, ',', 0, 0, 0}; // /stop
   EXPECT_EQ(PacketBytes(GenerateOSCPacketForTextCommand("go; stop", nullptr, nullptr)), bundle);

   const std::vector<uint8> recall = {0x2F, 0x72, 0x65, 0x63, 0x61, 0x6C, 0x6C, 0x00, 0x2C, 0x69,
                                      0x69, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
   EXPECT_EQ(PacketBytes(GenerateOSCPacketForTextCommand("RECALL SUBCUE 7", nullptr, nullptr)), recall);
}

TEST(TextCommandPacketsTest, LinesSplitIntoCommandsAndWords)
{
   struct Case
   {
      const char* line;
      const char* packet;
   };
   const Case cases[] = {
       {"trigger a\\;b", "/trigger ,s [a;b]"},           // the escaped ';' stays in the command
       {"trigger a;b", "null"},                          // "b" is no keyword: the whole line fails
       {";;go;", "/go ,"},                               // empty commands are skipped
       {"go\r\nstop", "#bundle(1) { /go , | /stop , }"}, // line ends separate commands
       {"trigger \"two  words\"", "/trigger ,s [\"two  words\"]"},
       {"   ", "null"},
       {"go;   ;stop", "null"}, // a command of blanks fails the line
       {"", "null"},
       {"bogus", "null"},
       {"go; bogus", "null"},
   };
   for (const Case& c : cases) EXPECT_EQ(DescribeLine(c.line), c.packet) << c.line;
}

TEST(TextCommandPacketsTest, OptionWords)
{
   struct Case
   {
      const char* line;
      const char* packet;
   };
   const Case cases[] = {
       {"go bundletime=0", "#bundle(0) { /go , }"},
       {"go bundletime=-3", "/go ,"},
       {"go BUNDLETIME=x-12", "/go ,"}, // the '-' before the digits makes it negative: no bundle
       {"bundletime=5 go bundletime=7", "#bundle(5) { /go , }"}, // the leftmost occurrence wins
       {"go a_NULL_IGNORE_b", "/nop ,"},
       {"go a_null_ignore_b", "/go ,"}, // only the capitals count
       {"waittime=2", "null"},          // option words only: no keyword
   };
   for (const Case& c : cases) EXPECT_EQ(DescribeLine(c.line), c.packet) << c.line;
}

TEST(TextCommandPacketsTest, WaitCommandsReportTheirWait)
{
   bool hasWait = false;
   EXPECT_EQ(DescribeLine("go; wait 1.5", &hasWait), "#bundle(1) { /go , | /wait ,i 1500 }");
   EXPECT_TRUE(hasWait);
   hasWait = false;
   EXPECT_EQ(DescribeLine("sleep", &hasWait), "/wait ,");
   EXPECT_TRUE(hasWait);
   hasWait = false;
   EXPECT_EQ(DescribeLine("go", &hasWait), "/go ,");
   EXPECT_FALSE(hasWait);
   EXPECT_EQ(DescribeLine("wait forever"), "/wait ,i 0"); // all bits set, taken as signed
}

TEST(TextCommandPacketsTest, LineTooLongForOnePacketFails)
{
   // Each "/trigger" with a 100-character word takes 4 + 120 bytes of the bundle: 16 fit, 17 do not.
   const std::string word(100, 'x');
   std::string fits, tooLong;
   for (int i = 0; i < 17; i++)
   {
      if (i < 16) fits += "trigger " + word + ";";
      tooLong += "trigger " + word + ";";
   }
   const ConstRef<OSCPacketBuffer> ok = GenerateOSCPacketForTextCommand(fits.c_str(), nullptr, nullptr);
   ASSERT_NE(ok(), nullptr);
   EXPECT_EQ(ok()->dataSize, 16u + 16u * 124u);

   LogCapture log;
   EXPECT_EQ(GenerateOSCPacketForTextCommand(tooLong.c_str(), nullptr, nullptr)(), nullptr);
   EXPECT_TRUE(log.Contains("more than the 2048 a packet holds")) << log.text;
}

TEST(TextCommandPacketsTest, MessageTooLongForItsPacketFailsTheLine)
{
   // One word longer than a packet: the writer runs out of room, and the command must not be sent half written.
   const std::string big(3000, 'y');
   const char* forms[] = {"trigger ",         "log ",         "setalias a=",   "get ", "osc /x (string)",
                          "disablemodule a ", "heypython 1 ", "runpython 1 f "};
   for (const char* f : forms)
   {
      const std::string line = std::string(f) + big;
      EXPECT_EQ(DescribeLine(line.c_str()), "null") << f;
   }
   // Many module names: the type-tag string alone overflows.
   std::string modules = "enablemodule";
   for (int i = 0; i < 1200; i++) modules += " m";
   EXPECT_EQ(DescribeLine(modules.c_str()), "null");
}
