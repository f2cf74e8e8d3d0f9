/*
 * Feeds typed command lines to the text command parser and compares a readable description of the
 * resulting OSC packet with the expected one. Tables of line and packet pairs run through one
 * shared loop, while the cases whose log output matters are written out beside a log capture that
 * is created before the lines run. The fade tests compare a line either with an equivalent command
 * or with its exact message. The last test skips packets and calls the argument parsers directly
 * on word lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/TextCommandKeywords.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace textcmd_test;

namespace
{
// The expected text holds the address, the type tags and then the arguments, with strings in
// brackets. "null" stands for a line that fails and "()" for one that succeeds with nothing
// written.
struct Case
{
   const char* line;
   const char* packet;
};

// The count is passed along because the array arrives as a bare pointer. A mismatch doesn't stop
// the loop, so one run reports each wrong row with its line.
void LineCases(const Case* cases, size_t n)
{
   for (size_t i = 0; i < n; i++) EXPECT_EQ(DescribeLine(cases[i].line), cases[i].packet) << cases[i].line;
}
} // namespace

TEST(TextCommandKeywordsTest, EveryKeywordWritesItsMessage)
{
   // Player numbers are typed from 1 and sent from 0, so "stop 3" sends 2, but a typed 0 stays 0.
   // In "moveby - 4" the lone '-' is read as a distance of 0, which leaves 4 as the player, sent
   // as 3. Some values mark absence: an AVB latency is -2 when not given and -1 when it isn't a
   // number, and a print depth of -1 is left out of the message. The four alias commands share one
   // address and differ in the second integer, 0 to 3.
   const Case cases[] = {
       {"get Input 1 Level", "/get ,s [Input 1 Level]"},
       {"get x = Input 1 Level", "/get ,ss [Input 1 Level] [x]"},
       {"get = Input 1", "/get ,s [Input 1]"},
       {"go", "/go ,"},
       {"go player 2", "/go ,i 1"},
       {"go 0", "/go ,i 0"},
       {"go on", "/go ,"},
       {"stop 3", "/stop ,i 2"},
       {"moveby", "/moveby ,i 1"},
       {"moveby -3", "/moveby ,i -3"},
       {"moveby - 4", "/moveby ,ii 0 3"},
       {"top", "/moveby ,i -99999"},
       {"top 2", "/moveby ,ii -99999 1"},
       {"bot", "/moveby ,i 99999"},
       {"bottom", "/moveby ,i 99999"},
       {"prev 2 player 4", "/moveby ,ii -2 3"},
       {"previous", "/moveby ,i -1"},
       {"next 5", "/moveby ,i 5"},
       {"recall cue 12", "/recall ,ii 0 12"},
       {"recall Cue 12 on 3", "/recall ,iii 0 12 2"},
       {"Recall SUBCUE 7", "/recall ,ii 1 7"},
       {"update subcue 9 4", "/update ,ii 1 9"},
       {"crit a  b", "/log ,is 1 [a b]"},
       {"error x", "/log ,is 2 [x]"},
       {"warn x", "/log ,is 3 [x]"},
       {"log x", "/log ,is 4 [x]"},
       {"debug x", "/log ,is 5 [x]"},
       {"trace x", "/log ,is 6 [x]"},
       {"subscribe a b", "/subscribe ,s [a b]"},
       {"unsubscribe a", "/unsubscribe ,s [a]"},
       {"print a", "/print ,s [a]"},
       {"print maxdepth=2 a", "/print ,si [a] 2"},
       {"print MAXDEPTH=-1 a", "/print ,s [a]"},
       {"watch quietly a", "/watch ,sT [a] T"},
       {"unwatch quietly a", "/unwatch ,s [quietly a]"},
       {"unsubscribeall", "/unsubscribeall ,"},
       {"unsubscribeallevents", "/unsubscribeallevents ,"},
       {"unwatchall", "/unwatchall ,"},
       {"subscribeevent e", "/subscribeevent ,s [e]"},
       {"unsubscribeevent e", "/unsubscribeevent ,s [e]"},
       {"setstatusupdates on", "/setstatusupdates ,s [on]"},
       {"saveprojecttoflash", "/saveprojecttoflash ,TiiiFs T 60 -1 -1 F []"},
       {"saveprojecttoflash autostart=no recallfirstcueentry=yes startupdelay=5 startupcue=3 startupcuelist=2 "
        "completionmessage=\"\"done\"\"",
        "/saveprojecttoflash ,FiiiTs F 5 3 2 T [done]"},
       {"openprojectfromflash", "/openprojectfromflash ,Ti T 0"},
       {"openprojectfromflash loadmixersettings=off serialnumber=42", "/openprojectfromflash ,Fi F 42"},
       {"setidletimeout 30", "/setidletimeout ,i 30"},
       {"setreplyport", "/setreplyport ,i 0"},
       {"testabc", "/abc ,AAAAA A(800a,8018,0) A(800a,8018,3) A(800b,8018,5) A(800b,8018,6) A(800b,801b,1)"},
       {"test x", "/ ,AAAAAs A(800a,8018,0) A(800a,8018,3) A(800b,8018,5) A(800b,8018,6) A(800b,801b,1) [x]"},
       {"wait 2 seconds", "/wait ,i 2000"},
       {"sleep", "/wait ,"},
       {"cancel ALL", "/cancelall ,"},
       {"cancel 3", "/cancel ,"},
       {"ping", "/ping ,"},
       {"ping a b", "/ping ,s [a b]"},
       {"projectping", "/projectping ,s []"},
       {"heypython 3 print(1)", "/heypython ,is 2 [print(1)]"},
       {"heypython -1 x", "/heypython ,is -1 [x]"},
       {"heypython mod fn a b", "/heypython ,sss [mod] [fn] [a b]"},
       {"runpython 2 lib.py go now", "/runpython ,isss 1 [#include \"lib.py\"] [go now] [*]"},
       {"runpython 2 modulenamefilter=io* lib.py x", "/runpython ,isss 1 [#include \"lib.py\"] [x] [io*]"},
       {"trigger t 1", "/trigger ,s [t 1]"},
       {"nop", "/nop ,"},
       {"osc /a/b (int32)5, (float)1.5, (string)\"x, y\", (bool)off, (null), (int64)-7, (point)1 2, (blob)01 02",
        "/docommand ,sifsFNhPb [/a/b] 5 1.5f [x, y] F N -7h (1,2) b2"},
       {"disablemodule a b", "/disablemodule ,ss [a] [b]"},
       {"enablemodulex", "/enablemodule ,"},
       {"togglemodule m", "/togglemodule ,s [m]"},
       {"setalias name = a; b", "null"}, // the ';' ends the command: "b" is no keyword
       {"setalias name = a, b", "/setaliases ,iiss 0 0 [name] [a, b]"},
       {"setalias name", "/setaliases ,iiss 0 0 [name] []"},
       {"deletealias n", "/setaliases ,iiss 0 1 [n] []"},
       {"addaliasvalues n=x", "/setaliases ,iiss 0 2 [n] [x]"},
       {"removealiasvalues n=x", "/setaliases ,iiss 0 3 [n] [x]"},
       {"setavbconnection a -> b latency=5", "/setavbconnections ,ssi [a] [b] 5"},
       {"setavbconnection a => b", "/setavbconnections ,ssi [a] [b] -2"},
       {"setavbconnection a = b latency=x", "/setavbconnections ,ssi [a] [b] -1"},
       {"setavbconnection a", "/setavbconnections ,ssi [a] [] -2"},
       {"removeavbconnection a b", "/removeavbconnections ,s [a b]"},
       {"removeavbconnections a", "/removeavbconnections ,s [a]"},
   };
   LineCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(TextCommandKeywordsTest, MissingArgumentsFailAndUnknownTypesLog)
{
   // Each row stops short of something its keyword needs. "heypython mod fn" lacks the text after
   // the function name, the comma in "osc /a (int32)1," announces an argument that never comes,
   // and "osc /a 5" gives a value without its type in parentheses.
   const Case failing[] = {
       {"recall cue", "null"},
       {"update cue", "null"},
       {"heypython", "null"},
       {"heypython mod fn", "null"},
       {"runpython 2", "null"},
       {"trigger", "null"},
       {"osc", "null"},
       {"osc /a (int32)1,", "null"},
       {"osc /a 5", "null"},
       {"setavbconnection", "null"},
       {"removeavbconnection", "null"},
       {"frobnicate", "null"},
   };
   LineCases(failing, sizeof(failing) / sizeof(failing[0]));

   LogCapture log;
   EXPECT_EQ(DescribeLine("recall scene 4"), "()"); // logged, nothing written, the command succeeds
   EXPECT_TRUE(log.Contains("Unknown recall type [scene], expected \"cue\" or \"subcue\".")) << log.text;
   // An unknown type doesn't fail the line: the update leaves an empty element in the bundle and
   // "go" is still sent.
   EXPECT_EQ(DescribeLine("update Scene 4; go"), "#bundle(1) { () | /go , }");
   EXPECT_TRUE(log.Contains("Unknown update type [scene]")) << log.text;
   EXPECT_EQ(DescribeLine("osc /a (int32)1, 7"), "null");
   // OSC arguments are counted from 1 in the log, so the untyped 7 after the valid (int32)1 is
   // number 2.
   EXPECT_TRUE(log.Contains("argument #2 \"7\"")) << log.text;
}

TEST(TextCommandKeywordsTest, AddressArgumentOfOscFailsTheCommand)
{
   // An address cannot be typed: the command fails rather than sending a nil in its place.
   LogCapture log;
   EXPECT_EQ(DescribeLine("osc /a (int32)1, (address)Input 1 Level"), "null");
   EXPECT_TRUE(log.Contains("Unknown value type 8 parsed from OSC argument #2")) << log.text;
   // The refusal has to stay an ordinary logged error; no captured event may reach the critical
   // level.
   for (const auto& e : log.events) EXPECT_NE(e.level, LOG_LEVEL_CRITICAL) << e.text;
}

// The expected side is mostly a command line too, so these checks pin which command a fade equals.
// Without a time it waits 0 and fades over 1 second, "over 3 seconds" acts as fadetime=3, and an
// explicit fadetime=0 leaves a plain set.
TEST(TextCommandKeywordsTest, FadeIsRewrittenIntoValueSettingCommands)
{
   EXPECT_EQ(DescribeLine("fade Input 1 Mute to on"), DescribeLine("setwf Input 1 Mute to on fadetime=1 waittime=0"));
   EXPECT_EQ(DescribeLine("fade Input 1 Mute to on over 3 seconds"), DescribeLine("set Input 1 Mute=on fadetime=3"));
   EXPECT_EQ(DescribeLine("fade Input 1 Mute to on fadetime=0"), DescribeLine("set Input 1 Mute=on"));
   EXPECT_EQ(DescribeLine("fade Input 1 Mute"), "()"); // no mode word: nothing written, no failure
   EXPECT_EQ(DescribeLine("fade"), "()");
}

// The floats after the name are the wait, the fade and then the value, so "down 3 over 2 seconds"
// gives 0, 2, 3. The 3 stays positive because the address carries the direction. Only "step" takes
// two values.
TEST(TextCommandKeywordsTest, FadeModes)
{
   // Each mode word picks its own command (wait 0, fade 1 s unless "over" gives it).
   const Case cases[] = {
       {"fade Input 1 Level to -6", "/setwf ,sfff [Input 1 Level] 0f 1f -6f"},
       {"fade Input 1 Level up 3", "/incwf ,sfff [Input 1 Level] 0f 1f 3f"},
       {"fade Input 1 Level down 3 over 2 seconds", "/decwf ,sfff [Input 1 Level] 0f 2f 3f"},
       {"fade Input 1 Level step -1, -2", "/stepwf ,sffff [Input 1 Level] 0f 1f -1f -2f"},
   };
   LineCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// The number after the words is the index where parsing starts, past the keyword. The player
// parser returns a zero-based player, or -1 for none.
TEST(TextCommandKeywordsTest, PlayerAndMoveArguments)
{
   // "on" and "PLAYER" are skipped in any case, and "3x" is read up to its first non-digit: 3,
   // returned as 2.
   EXPECT_EQ(ParseOptionalCueListPlayerArgument(Words({"go", "on", "PLAYER", "3x"}), 1), 2);
   // A word that is neither a filler nor a number ends the search, so the 3 behind it is not used.
   EXPECT_EQ(ParseOptionalCueListPlayerArgument(Words({"go", "x", "3"}), 1), -1);
   EXPECT_EQ(ParseOptionalCueListPlayerArgument(Words({"go", "0"}), 1), 0);
   EXPECT_EQ(ParseOptionalCueListPlayerArgument(Words({"go"}), 1), -1);
   // The last argument asks for the opposite direction: the default move of 1 becomes -1.
   EXPECT_EQ(ParseOptionalMoveByArg(Words({"next"}), 1, true), -1);
   EXPECT_EQ(ParseOptionalMoveByArg(Words({"next", "x"}), 1, false), 1);
   EXPECT_EQ(ParseOptionalMoveByArg(Words({"next", "-"}), 1, false), 0);
   // Negating the lowest int32 would give 2147483648, one more than the type holds, so the result
   // stops at the maximum.
   EXPECT_EQ(ParseOptionalMoveByArg(Words({"next", "-2147483648"}), 1, true), 2147483647);
}
