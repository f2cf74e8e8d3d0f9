/*
 * Checks the parsers that turn text into Message fields, and the unparsers that turn them back:
 * command lines, config text with nested sections, connect and port arguments, boolean words and
 * message batches. Most parsing tests feed in a literal and flatten the resulting string fields
 * through Values, so repeated values become one comparable text such as 1|2. The round-trip tests
 * also pin the exact quoting and indentation of the written text, which the parser must then
 * accept.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "corvid/system/ArgumentParsing.h"
#include "support/TempFolder.h"

using namespace corvid;

namespace
{

// The values of a string field, joined by '|'.
std::string Values(const Message& m, const char* name)
{
   std::string ret;
   const String* v = nullptr;
   // The loop ends at the first index without a value, so a missing field and a field holding one
   // empty string both give "". GetInfo tells the two apart.
   for (uint32 i = 0; m.FindString(name, i, &v).IsOK(); i++) ret += (i ? "|" : "") + std::string(v->Cstr());
   return ret;
}

std::string Str(const String& s)
{
   return s.Cstr();
}

} // namespace

TEST(ParseArgsTest, SpacedFormsQuotesAndComments)
{
   Message m;
   // The spaces around '=' are tried on neither side, both sides and each side alone. All four
   // must bind to one pair, and the bare word e still becomes a field, which makes five names.
   ASSERT_TRUE(ParseArgs("a=1 b = 2 c= 3 d =4 e", m).IsOK());
   EXPECT_EQ(m.GetNumNames(B_STRING_TYPE), 5u);
   EXPECT_EQ(Values(m, "a"), "1");
   EXPECT_EQ(Values(m, "b"), "2");
   EXPECT_EQ(Values(m, "c"), "3");
   EXPECT_EQ(Values(m, "d"), "4");
   EXPECT_TRUE(m.GetInfo("e").IsOK());
   EXPECT_EQ(Values(m, "e"), "");

   Message q;
   ASSERT_TRUE(ParseArgs("name=\"two words\" # a comment", q).IsOK());
   // The comment's words would add fields if '#' did not end the line here, and the count would
   // exceed 1.
   EXPECT_EQ(q.GetNumNames(), 1u);
   EXPECT_EQ(Values(q, "name"), "two words");

   Message q2;
   ASSERT_TRUE(ParseArgs("name=\"two # words\"", q2).IsOK());
   EXPECT_EQ(Values(q2, "name"), "two # words");

   Message esc;
   // After C++ unescaping the parser sees a backslash before each quote. Such quotes are kept as
   // characters of the value and open no quoted word.
   ASSERT_TRUE(ParseArgs("say=\\\"hi\\\" k = v =", esc).IsOK());
   EXPECT_EQ(Values(esc, "say"), "\"hi\"");
   EXPECT_EQ(Values(esc, "k"), "v");
   EXPECT_EQ(esc.GetNumNames(), 2u); // the trailing lone "=" is an empty name

   Queue<String> words;
   // The Queue form keeps words instead of fields. The five pieces x, =, 1, "a b" and c become
   // three words, because a spaced pair is first joined to x=1.
   ASSERT_TRUE(ParseArgs("x = 1 \"a b\" c", words).IsOK());
   ASSERT_EQ(words.GetNumItems(), 3u);
   EXPECT_EQ(words[0], "x=1");
   EXPECT_EQ(words[1], "a b");
   EXPECT_EQ(words[2], "c");
}

TEST(ParseArgsTest, CaseRepeatsAndTypeReplacement)
{
   Message m;
   // By default the name of a pair is lowered while its value keeps its case. A bare word keeps
   // its case and only loses the surrounding spaces.
   ASSERT_TRUE(ParseArg("Name=X", m).IsOK());
   ASSERT_TRUE(ParseArg("  Bare  ", m).IsOK());
   EXPECT_EQ(Values(m, "name"), "X");
   EXPECT_TRUE(m.GetInfo("Bare").IsOK());
   EXPECT_TRUE(m.GetInfo("Name").IsError());

   Message cs;
   // The third argument keeps the name as written.
   ASSERT_TRUE(ParseArg("Name=X", cs, true).IsOK());
   EXPECT_EQ(Values(cs, "Name"), "X");

   Message r;
   // The int32 field must give way to the first string value, and the second value is then added
   // to it: 1|2, with no trace of 7.
   ASSERT_TRUE(r.AddInt32("x", 7).IsOK());
   ASSERT_TRUE(ParseArgs("x=1 x=2", r).IsOK());
   uint32 type = 0;
   ASSERT_TRUE(r.GetInfo("x", &type).IsOK());
   EXPECT_EQ(type, B_STRING_TYPE);
   EXPECT_EQ(Values(r, "x"), "1|2");

   char a0[] = "prog", a1[] = "port=9", a2[] = " v ";
   // The null entry must be skipped, not taken as the end of the list: prog, port and v make three
   // names.
   char* argv[] = {a0, a1, nullptr, a2};
   Message cmd;
   ASSERT_TRUE(ParseArgs(4, argv, cmd).IsOK());
   EXPECT_EQ(cmd.GetNumNames(), 3u);
   EXPECT_EQ(Values(cmd, "port"), "9");
   EXPECT_TRUE(cmd.GetInfo("v").IsOK());
}

TEST(ParseArgsTest, UnparseArgsRoundTrip)
{
   Message m;
   m.AddString("a", "b c");
   m.AddString("flag", "");
   m.AddString("q", "say \"x\"");
   m.AddString("q", "tab\there");
   m.AddString("eq", "1=2#3");
   m.AddInt32("skipped", 5);
   // A space, a tab or a '#' forces quotes, an inner quote gets a backslash, an empty value leaves
   // just the name, and the int32 field is left out. Both values of q are written as pairs of
   // their own, in order.
   const String line = UnparseArgs(m);
   EXPECT_EQ(Str(line), "a=\"b c\" flag q=\"say \\\"x\\\"\" q=\"tab\there\" eq=\"1=2#3\"");

   Message back;
   ASSERT_TRUE(ParseArgs(line, back).IsOK());
   EXPECT_EQ(Values(back, "a"), "b c");
   EXPECT_EQ(Values(back, "flag"), "");
   EXPECT_EQ(Values(back, "q").substr(0, 8), "say \"x\"|"); // tabs inside quotes still separate words
   EXPECT_EQ(Values(back, "eq"), "1=2#3");

   // An empty item has no name to show, so only its separator remains: two spaces after one. An
   // inner quote without a space is escaped but does not cause quoting.
   Queue<String> items;
   for (const char* s : {"one", "", "two words", "say\"x\""}) items.AddTail(String(s));
   EXPECT_EQ(Str(UnparseArgs(items)), "one  \"two words\" say\\\"x\\\"");
   // The start is inclusive and the end exclusive, so 2, 3 gives item 2 alone. An end of 100 is
   // cut to the 4 items present.
   EXPECT_EQ(Str(UnparseArgs(items, 2, 3)), "\"two words\"");
   EXPECT_EQ(Str(UnparseArgs(items, 3, 100)), "say\\\"x\\\"");

   EXPECT_EQ(Str(QuoteAndEscapeStringIfNecessary("plain=")), "plain=");
   EXPECT_EQ(Str(QuoteAndEscapeStringIfNecessary("#x")), "\"#x\""); // else read back as a comment
   EXPECT_EQ(Str(QuoteAndEscapeStringIfNecessary("a\nb")), "\"a\nb\"");
}

TEST(ParseArgsTest, FilesWithNestedSections)
{
   Message m;
   // A '\r' left on the first word would make the lookup of "Sub" fail.
   ASSERT_TRUE(ParseFile(String("Sub\r\nk=v\nend\nz=1\n"), m).IsOK());
   // "Sub" is a bare word, then a top-level end stops reading.
   EXPECT_TRUE(m.GetInfo("Sub").IsOK());
   EXPECT_EQ(Values(m, "k"), "v");
   EXPECT_TRUE(m.GetInfo("z").IsError());

   // Keywords match in either case and section names are lowered, so "BEGIN Outer" and "begin
   // outer" become values 0 and 1 of one field. The z after the sections shows that each end
   // returned to the enclosing level.
   const String text = "top=1\n"
                       "BEGIN Outer   # comment\n"
                       "  k = v\n"
                       "  begin inner\n"
                       "    deep=\"x y\"\n"
                       "  end\n"
                       "end\n"
                       "begin outer\n"
                       "  second=2\n"
                       "end\n"
                       "z=1\n";
   Message f;
   ASSERT_TRUE(ParseFile(text, f).IsOK());
   EXPECT_EQ(Values(f, "top"), "1");
   EXPECT_EQ(Values(f, "z"), "1");
   MessageRef outer0, outer1, inner;
   ASSERT_TRUE(f.FindMessage("outer", 0, outer0).IsOK());
   ASSERT_TRUE(f.FindMessage("outer", 1, outer1).IsOK());
   EXPECT_EQ(Values(*outer0(), "k"), "v");
   ASSERT_TRUE(outer0()->FindMessage("inner", 0, inner).IsOK());
   EXPECT_EQ(Values(*inner(), "deep"), "x y");
   EXPECT_EQ(Values(*outer1(), "second"), "2");

   // Written out and read back, the message is the same.
   const String written = UnparseFile(f);
   // The written form is canonical: three spaces of indent per level, lowered names, no comments
   // and no spaces around '='. It differs from the input text yet describes the same Message.
   EXPECT_EQ(Str(written), "top=1\n"
                           "begin outer\n"
                           "   k=v\n"
                           "   begin inner\n"
                           "      deep=\"x y\"\n"
                           "   end\n"
                           "end\n"
                           "begin outer\n"
                           "   second=2\n"
                           "end\n"
                           "z=1\n");
   Message again;
   ASSERT_TRUE(ParseFile(written, again).IsOK());
   EXPECT_EQ(again, f);

   // Through a real file.
   TempFolder tmp;
   const std::string path = tmp / "conf.txt";
   FILE* out = fopen(path.c_str(), "w");
   ASSERT_NE(out, nullptr);
   ASSERT_TRUE(UnparseFile(f, out).IsOK());
   // Closing flushes the stdio buffer; without it the read below could see an incomplete file.
   fclose(out);
   FILE* in = fopen(path.c_str(), "r");
   ASSERT_NE(in, nullptr);
   Message fromFile;
   EXPECT_TRUE(ParseFile(in, fromFile).IsOK());
   fclose(in);
   EXPECT_EQ(fromFile, f);

   // Into a queue begin and end are ordinary lines.
   Queue<String> lines;
   ASSERT_TRUE(ParseFile(String("begin s\nk=v\nend\n"), lines).IsOK());
   // "begin s" counts as two words, so three lines give four items.
   ASSERT_EQ(lines.GetNumItems(), 4u);
   EXPECT_EQ(lines[0], "begin");
   EXPECT_EQ(lines[3], "end");

   // Text without a single word is an error, not an empty Message.
   EXPECT_EQ(ParseFile(String("\r\n\n"), m), B_BAD_ARGUMENT);
   EXPECT_EQ(ParseFile(static_cast<FILE*>(nullptr), m), B_BAD_ARGUMENT);
   EXPECT_EQ(UnparseFile(f, nullptr), B_BAD_ARGUMENT);
}

TEST(ParseArgsTest, SectionFieldReplacesOtherTypesAndDeepNestingIsRefused)
{
   Message m;
   m.AddString("s", "was a string");
   ASSERT_TRUE(ParseFile(String("begin s\nk=v\nend"), m).IsOK());
   uint32 type = 0;
   ASSERT_TRUE(m.GetInfo("s", &type).IsOK());
   EXPECT_EQ(type, B_MESSAGE_TYPE);

   std::string deep;
   // Parsing level by level on the stack could exhaust it here, so a nesting limit must answer
   // with B_BAD_DATA first.
   for (int i = 0; i < 100000; i++) deep += "begin x\n";
   Message d;
   EXPECT_EQ(ParseFile(String(deep.c_str()), d), B_BAD_DATA);

   std::string ok;
   // 200 levels must still pass. None is closed, so the end of the text has to be accepted as the
   // end of open sections.
   for (int i = 0; i < 200; i++) ok += "begin x\n";
   Message o;
   EXPECT_TRUE(ParseFile(String(ok.c_str()), o).IsOK());
}

TEST(ParseArgsTest, ConnectAndPortArgs)
{
   // Host and port are compared on failure too: a refused port leaves the host filled in and the
   // port at its starting value.
   struct Case
   {
      const char* text;
      bool portRequired;
      status_t ret;
      const char* host;
      uint16 port; // the port starts at 1234
   };
   // An unbracketed address with several colons is all host, so fe80::1 does not yield port 1.
   // 65616 is 65536 + 80 and would pass as 80 if cut to 16 bits. Port 0 counts as none given,
   // which is accepted when the port is optional.
   const Case cases[] = {
       {"h:80", true, B_NO_ERROR, "h", 80},
       {"[::1]:80", true, B_NO_ERROR, "::1", 80},
       {"[::1]", true, B_BAD_ARGUMENT, "::1", 1234},
       {"[::1]", false, B_NO_ERROR, "::1", 1234},
       {"fe80::1", false, B_NO_ERROR, "fe80::1", 1234},
       {"fe80::1", true, B_BAD_ARGUMENT, "fe80::1", 1234},
       {"h", true, B_BAD_ARGUMENT, "h", 1234},
       {"h:", true, B_BAD_ARGUMENT, "h", 1234},
       {"h:0", false, B_NO_ERROR, "h", 1234},
       {"h:65535", true, B_NO_ERROR, "h", 65535},
       {"h:65536", true, B_BAD_ARGUMENT, "h", 1234},
       {"h:65616", false, B_BAD_ARGUMENT, "h", 1234},
       {"h:99999999999999999999", false, B_BAD_ARGUMENT, "h", 1234},
       {"[fe80::2%eth0]:9000", true, B_NO_ERROR, "fe80::2%eth0", 9000},
   };
   for (const Case& c : cases)
   {
      String host;
      uint16 port = 1234;
      EXPECT_EQ(ParseConnectArg(c.text, host, port, c.portRequired), c.ret) << c.text;
      EXPECT_EQ(Str(host), c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
   }

   Message args;
   args.AddString("connect", "a:1");
   args.AddString("connect", "b:2");
   args.AddString("port", "443");
   args.AddString("port", "0");
   args.AddString("port", "70000");
   args.AddString("port", "-1");
   String host;
   uint16 port = 0;
   // The last argument picks the value: index 1 of "connect" is b:2.
   EXPECT_TRUE(ParseConnectArg(args, "connect", host, port, true, 1).IsOK());
   EXPECT_EQ(Str(host), "b");
   EXPECT_EQ(port, 2);
   EXPECT_EQ(ParseConnectArg(args, "missing", host, port), B_DATA_NOT_FOUND);

   EXPECT_TRUE(ParsePortArg(args, "port", port, 0).IsOK());
   EXPECT_EQ(port, 443);
   // These are 0, 70000 and -1. Cut to 16 bits, 70000 would become 4464 and -1 would become 65535,
   // so the range check must come before the narrowing. Each refusal leaves port at 443.
   for (uint32 i = 1; i <= 3; i++) EXPECT_EQ(ParsePortArg(args, "port", port, i), B_BAD_ARGUMENT) << i;
   EXPECT_EQ(port, 443);
   EXPECT_EQ(ParsePortArg(args, "port", port, 4), B_DATA_NOT_FOUND);
}

TEST(ParseArgsTest, ParseBoolWords)
{
   // The default passed in is the opposite of the expected result, so an unrecognised word fails
   // the check.
   for (const char* t : {"on", "enable", "enabled", "true", "t", "y", " Yes ", "1", "TRUE"})
   {
      EXPECT_TRUE(ParseBool(t, false)) << t;
   }
   for (const char* f : {"off", "disable", "disabled", "false", "f", "n", "no", "0", "\tNo\n"})
   {
      EXPECT_FALSE(ParseBool(f, true)) << f;
   }
   EXPECT_FALSE(ParseBool("maybe", false));
   EXPECT_TRUE(ParseBool("maybe", true));
   EXPECT_TRUE(ParseBool("", true));
}

TEST(ParseArgsTest, AssembleBatchMessage)
{
   const uint32 batchCode = 0x2150633D; // '!Pc='
   MessageRef m1 = GetMessageFromPool(1), m2 = GetMessageFromPool(2), m3 = GetMessageFromPool(3);
   MessageRef batch;
   // The first message is not wrapped: the reference simply points to m1 itself.
   ASSERT_TRUE(AssembleBatchMessage(batch, m1).IsOK());
   EXPECT_EQ(batch(), m1());
   ASSERT_TRUE(AssembleBatchMessage(batch, m2).IsOK());
   EXPECT_EQ(batch()->what, batchCode);
   EXPECT_EQ(batch()->GetNumValuesInName("!SnKy", B_MESSAGE_TYPE), 2u);
   // The third message must join the existing batch. Wrapping the batch again would leave 2 values
   // instead of 3.
   ASSERT_TRUE(AssembleBatchMessage(batch, m3).IsOK());
   ASSERT_EQ(batch()->GetNumValuesInName("!SnKy", B_MESSAGE_TYPE), 3u);
   for (uint32 i = 0; i < 3; i++)
   {
      MessageRef sub;
      ASSERT_TRUE(batch()->FindMessage("!SnKy", i, sub).IsOK());
      EXPECT_EQ(sub()->what, i + 1);
   }

   // With prepend the new message goes first.
   MessageRef pb = m1;
   ASSERT_TRUE(AssembleBatchMessage(pb, m2, true).IsOK());
   // Each prepend goes before all earlier messages, so the order becomes 3, 2, 1.
   ASSERT_TRUE(AssembleBatchMessage(pb, m3, true).IsOK());
   MessageRef first, last;
   ASSERT_TRUE(pb()->FindMessage("!SnKy", 0, first).IsOK());
   ASSERT_TRUE(pb()->FindMessage("!SnKy", 2, last).IsOK());
   EXPECT_EQ(first()->what, 3u);
   EXPECT_EQ(last()->what, 1u);

   // A null message cannot join a batch; the batch stays as it was.
   MessageRef single = m1;
   EXPECT_TRUE(AssembleBatchMessage(single, MessageRef()).IsError());
   EXPECT_EQ(single(), m1());
}
