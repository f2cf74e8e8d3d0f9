/*
 * Checks how the value-setting commands turn typed words into OSC packets. The local helper runs
 * DoSetCommand into a buffer and returns either the described packet or the status text, so one
 * string comparison covers success and failure. A recording normalizer shows which flags the value
 * parser passes on for each mode, and the remaining checks cover full packets and the joining of
 * words.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "qorvcommon/osc/ValueSettingCommands.h"

using namespace corvid;
using namespace qorvcommon;
using namespace textcmd_test;

namespace
{
/** DoSetCommand into a fresh packet, described; the status text when it fails. */
std::string Set(std::initializer_list<const char*> words, float wait, float fade, int32 mode, uint32 room = 2048)
{
   // Shared by all calls and not cleared between them, so the result is turned into text before
   // returning. The room given must not exceed these 2048 bytes.
   static uint8 storage[2048];
   OSCbuf_struct w;
   OSC_initBuffer(w, static_cast<int32>(room), storage);
   const status_t ret = DoSetCommand(Words(words), w, wait, fade, mode);
   if (ret.IsError()) return std::string("error: ") + ret();
   // Only the bytes written by this call are described; whatever an earlier, longer packet left
   // behind them is not read.
   return DescribePacket(storage, static_cast<uint32>(OSC_packetSize(w)));
}

/** Reads the text back as a string value and records the flags it was given. */
class EchoNormalizer : public IControlPointValueNormalizer
{
public:
   uint32 TypeCode() const override { return 0; }
   DECLARE_STANDARD_CLONE_METHOD(EchoNormalizer);
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags) const override { return raw; }
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override
   {
      lastFlags = flags;
      return text;
   }
   // Mutable because DenormalizeValue is const; it holds the flags of the latest call only.
   mutable NormFlags lastFlags;
};
} // namespace

TEST(ValueSettingCommandsTest, SeparatorsAddressesAndTimes)
{
   struct Case
   {
      // The list does not own its words: their arrays live as long as the table because it is
      // brace-initialized in place.
      std::initializer_list<const char*> words;
      float wait, fade;
      int32 mode;
      const char* packet;
   };
   // A time above zero selects the "wf" address and puts both times before the value: wait 0 and
   // fade 1.5 give "0f 1.5f 3f". Times of zero or below give the plain address, even for a typed
   // "setwf". In a step list, an escaped comma stays in its value and an empty place counts as an
   // empty string.
   const Case cases[] = {
       {{"set", "Input", "1", "Level", "=", "-6"}, 0, 0, SET_COMMAND_MODE_SET, "/set ,sf [Input 1 Level] -6f"},
       {{"set", "Input", "1", "Level", "to", "-6"}, 0, 0, SET_COMMAND_MODE_SET, "/set ,sf [Input 1 Level] -6f"},
       // '=' wins over " to ", and the address is written as typed (display order, trimmed).
       {{"set", "Input", "Level", "1", "to", "x=-3"}, 0, 0, SET_COMMAND_MODE_SET, "/set ,sf [Input Level 1 to x] -3f"},
       {{"setwf", "Input 1 Level=-6"}, 0, 0, SET_COMMAND_MODE_SET, "/set ,sf [Input 1 Level] -6f"},
       {{"setwf", "Input 1 Level=-6"}, 2, 0, SET_COMMAND_MODE_SET, "/setwf ,sfff [Input 1 Level] 2f 0f -6f"},
       {{"set", "Input 1 Level=-6"}, -1, -2, SET_COMMAND_MODE_SET, "/set ,sf [Input 1 Level] -6f"},
       {{"inc", "Input 1-3 Level by 3"},
        0,
        1.5f,
        SET_COMMAND_MODE_INCREASE,
        "/incwf ,sfff [Input 1-3 Level] 0f 1.5f 3f"},
       {{"dec", "Output 2 Level by 3"}, 0, 0, SET_COMMAND_MODE_DECREASE, "/dec ,sf [Output 2 Level] 3f"},
       {{"inc", "Input 1 Level=3"}, 0, 0, SET_COMMAND_MODE_INCREASE, "error: Bad Argument"},
       {{"inc", "Input 1 Level to 3"}, 0, 0, SET_COMMAND_MODE_INCREASE, "error: Bad Argument"},
       {{"step", "Input 1 Level = -1, -2,-3"}, 0, 0, SET_COMMAND_MODE_STEP, "/step ,sfff [Input 1 Level] -1f -2f -3f"},
       {{"step", "Input 1 Name = a\\,b,,c"}, 0, 0, SET_COMMAND_MODE_STEP, "/step ,ssss [Input 1 Name] [a,b] [] [c]"},
       {{"set"}, 0, 0, SET_COMMAND_MODE_SET, "error: Bad Argument"},
       {{"set", "Input 1 Level"}, 0, 0, SET_COMMAND_MODE_SET, "error: Bad Argument"},
       {{"set", "Matrix 1 2 Level = 0"}, 0, 0, SET_COMMAND_MODE_SET, "error: Type Mismatch"},
       {{"set", "Input 1 Name = hi there"}, 0, 0, SET_COMMAND_MODE_SET, "/set ,ss [Input 1 Name] [hi there]"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(Set(c.words, c.wait, c.fade, c.mode), c.packet) << ConcatArgs(Words(c.words), 0).Cstr();
}

TEST(ValueSettingCommandsTest, FullPacketFailsTheCommand)
{
   // Room for the address and the type tags but not for all arguments: the command fails, it is not sent short.
   EXPECT_EQ(Set({"setwf", "Input 1 Level=-6"}, 2, 0, SET_COMMAND_MODE_SET, 40), "error: OSC Packet Full");
   // The packet takes 44 bytes: 8 for the address, 8 for the tags, 16 for the padded string and 12
   // for three floats. So 40 is too little and 48 is enough.
   EXPECT_EQ(Set({"setwf", "Input 1 Level=-6"}, 2, 0, SET_COMMAND_MODE_SET, 48),
             "/setwf ,sfff [Input 1 Level] 2f 0f -6f");
   // Through a whole line: a step list too long for its packet fails the line.
   std::string line = "step Input 1 Level = 1";
   // With the first 1 this makes 601 values, whose floats alone would take 2404 bytes.
   for (int i = 0; i < 600; i++) line += ",1";
   EXPECT_EQ(DescribePacket(GenerateOSCPacketForTextCommand(line.c_str(), nullptr, nullptr)), "null");
}

TEST(ValueSettingCommandsTest, RelativeModesKeepTheTypedSign)
{
   const EchoNormalizer echo;
   Queue<ControlPointValue> values;
   const int32 modes[] = {SET_COMMAND_MODE_SET, SET_COMMAND_MODE_STEP, SET_COMMAND_MODE_INCREASE,
                          SET_COMMAND_MODE_DECREASE};
   // Matched to modes by index.
   const bool relative[] = {false, false, true, true};
   for (int i = 0; i < 4; i++)
   {
      // The queue is not emptied between modes, so the final count of four shows that each call
      // appends one value.
      ASSERT_TRUE(ParseValueIntoQueue("-3", echo, values, modes[i]).IsOK());
      EXPECT_EQ(echo.lastFlags.IsBitSet(NORM_FLAG_RELATIVE), relative[i]) << modes[i];
   }
   EXPECT_EQ(values.GetNumItems(), 4u);
}

TEST(ValueSettingCommandsTest, ConcatArgs)
{
   // Joining starts at index 1, past the command word; the outer blanks are trimmed, the inner
   // ones kept.
   EXPECT_EQ(ConcatArgs(Words({"a", "b", " c "}), 1), "b  c");
   EXPECT_EQ(ConcatArgs(Words({"a", "", "b"}), 1), "b");
   EXPECT_EQ(ConcatArgs(Words({"a"}), 1), "");
   // A start index past the end gives an empty text.
   EXPECT_EQ(ConcatArgs(Words({"a"}), 7), "");
}
