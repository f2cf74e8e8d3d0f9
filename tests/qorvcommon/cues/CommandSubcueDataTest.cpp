/*
 * Exercises command entries and the subcue that holds a list of them. The entry tests cover
 * archiving, older field names, wait time texts, display texts and the test for track-from-top
 * breakpoints; the subcue tests build on entries to check archiving, longest wait, execution
 * order, merged references and the audition message. Entries are held by reference, so a change
 * made through a test's own reference also shows in the subcue that contains the entry. Archive
 * checks compare field names in order, which pins both what is written and what is left out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "qorvcommon/cues/CommandSubcueData.h"
#include "qorvcommon/osc/OSCMessageDump.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

using namespace corvid;
using namespace qorvcommon;

namespace corvid
{
// GoogleTest finds PrintTo by argument-dependent lookup, so it is declared in the namespace
// corvid. The quotes make an empty string visible in a failure message.
inline void PrintTo(const String& s, std::ostream* os)
{
   *os << '"' << s.Cstr() << '"';
}
} // namespace corvid

namespace
{

// Names come in the message's own order, each once however many values it has, so comparing the
// result checks the order of the fields as well as their presence.
std::vector<std::string> FieldNames(const Message& msg)
{
   std::vector<std::string> names;
   for (auto it = msg.GetFieldNameIterator(); it.HasData(); it++) names.push_back(it.GetFieldName().Cstr());
   return names;
}

// Whatever is not passed in keeps its default; in particular the entry is enabled.
CommandEntryRef MakeEntry(uint32 wait, uint16 subOffset, const char* command = "")
{
   CommandEntryRef e(new CommandEntry);
   e()->SetWaitTime(wait);
   e()->SetWaitTimeSubOffset(subOffset);
   e()->SetCommandText(command);
   return e;
}

// The size is passed separately because OSC data contains zero bytes, at which a text length would
// stop.
ConstByteBufferRef Bytes(const void* data, uint32 n)
{
   return GetByteBufferFromPool(n, static_cast<const uint8*>(data));
}

} // namespace

// An entry at its defaults writes just three fields, and reading them back has to restore the
// defaults of all the others.
TEST(CommandEntryTest, DefaultArchive)
{
   const CommandEntry def;
   Message archive;
   ASSERT_TRUE(def.SaveToArchive(archive).IsOK());
   // Type, command and GUI message are written even when empty; the wait time, for instance, is
   // left out at 0.
   EXPECT_EQ(FieldNames(archive), (std::vector<std::string>{"ce_type", "ce_cmd", "ce_gui"}));
   String s;
   EXPECT_TRUE(archive.FindString("ce_type", s).IsOK() && s.IsEmpty());
   EXPECT_TRUE(archive.FindString("ce_cmd", s).IsOK() && s.IsEmpty());
   MessageRef gui;
   ASSERT_TRUE(archive.FindMessage("ce_gui", gui).IsOK());
   EXPECT_EQ(gui()->GetNumNames(), 0u);

   CommandEntry back;
   // Values other than the defaults are set first, so the checks below fail if reading leaves a
   // member alone when its field is missing.
   back.SetEnabled(false);
   back.SetTTTMode(7);
   ASSERT_TRUE(back.SetFromArchive(archive).IsOK());
   EXPECT_TRUE(back == def);
   EXPECT_EQ(back.GetTTTMode(), 1); // a missing "ce_tttm" is 1, not 0
   EXPECT_TRUE(back.IsEnabled());
}

// Gives the entry values other than the defaults so that the optional fields are written too, then
// checks equality, checksum and copying on the result.
TEST(CommandEntryTest, FullArchiveRoundTrip)
{
   CommandEntry e;
   e.SetEnabled(false);
   e.SetTypeText("OSC");
   e.SetCommandText("/go");
   e.SetComment("note");
   e.SetIcon(-3);
   e.SetWarningText("careful");
   e.SetWaitTime(1500);
   e.SetWaitTimeSubOffset(27);
   ASSERT_TRUE(e.GetGUIMessage().AddInt32("x", 4).IsOK());
   // The code of the GUI message is part of what must survive the archive, beside its fields.
   e.GetGUIMessage().what = 77;
   const uint8 data[] = {'/', 'a', 0, 0};
   e.SetCommandData(Bytes(data, 4));
   e.SetTTTMode(3);
   e.SetTTTKey("k");
   e.SetTTTUser(true);
   // "subcue" is put before "cue" so that the ascending order checked in the archive cannot come
   // from the order of insertion.
   ASSERT_TRUE(e.GetReferences().GetOrPut("subcue")->AddTail(2).IsOK());
   ASSERT_TRUE(e.GetReferences().GetOrPut("cue")->AddTail(5).IsOK());
   ASSERT_TRUE(e.GetReferences().GetOrPut("cue")->AddTail(6).IsOK());

   Message archive;
   ASSERT_TRUE(e.SaveToArchive(archive).IsOK());
   EXPECT_EQ(FieldNames(archive),
             (std::vector<std::string>{"ce_ref", "ce_act", "ce_type", "ce_cmd", "ce_cmt", "ce_icn", "ce_wrn", "ce_gui",
                                       "ce_wt", "ce_wtso", "ce_dta", "ce_tttm", "ce_tttk", "ce_tttu"}));
   MessageRef refs;
   ASSERT_TRUE(archive.FindMessage("ce_ref", refs).IsOK());
   EXPECT_EQ(FieldNames(*refs()), (std::vector<std::string>{"cue", "subcue"})); // ascending names

   CommandEntry back;
   ASSERT_TRUE(back.SetFromArchive(archive).IsOK());
   EXPECT_TRUE(back == e);
   EXPECT_EQ(back.CalculateChecksum(), e.CalculateChecksum());
   EXPECT_EQ(back.GetGUIMessage().what, 77u);
   // A name can hold several values, and their order has to survive: 5, then 6.
   const Queue<int32>* cues = back.GetReferences().Get("cue");
   ASSERT_NE(cues, nullptr);
   ASSERT_EQ(cues->GetNumItems(), 2u);
   EXPECT_EQ((*cues)[0], 5);
   EXPECT_EQ((*cues)[1], 6);

   // Copy takes the references along; equality does not look at them.
   CommandEntry copy;
   copy.SetFrom(e);
   EXPECT_TRUE(copy == e);
   EXPECT_EQ(copy.GetReferences().GetNumItems(), 2u);
   copy.GetReferences().Clear();
   EXPECT_TRUE(copy == e);
   // Three of the four bytes: a buffer that is only a prefix counts as different.
   copy.SetCommandData(Bytes(data, 3));
   EXPECT_FALSE(copy == e);
   copy.SetCommandData(Bytes(data, 4)); // another buffer with the same bytes
   EXPECT_TRUE(copy == e);
   copy.SetWaitTime(1);
   EXPECT_FALSE(copy == e);
   EXPECT_NE(copy.CalculateChecksum(), e.CalculateChecksum());
}

TEST(CommandEntryTest, OlderFieldNames)
{
   // The older "se_" names are read whenever the type and command texts are both empty after the "ce_" fields; an
   // older field that is missing never wipes a value read before it.
   CommandEntry written;
   // Type and command stay empty here, so reading this archive also looks for the older names.
   // None are there, and 1500, "keep me" and 4 must come through.
   written.SetWaitTime(1500);
   written.SetComment("keep me");
   written.SetTTTMode(4);

   struct Row
   {
      const char* what;
      // Fills the archive for this row; the members after it are what the entry must hold once it
      // is read.
      std::function<void(Message&)> fill;
      const char* type;
      const char* command;
      uint32 wait;
      const char* comment;
      int32 tttMode;
      uint32 guiWhat;
   };
   const Row rows[] = {
       {"written with empty texts", [&](Message& m) { EXPECT_TRUE(written.SaveToArchive(m).IsOK()); }, "", "", 1500,
        "keep me", 4, 0},
       {"older names alone",
        [](Message& m)
        {
           EXPECT_TRUE(m.AddString("se_type", "External_Control").IsOK());
           EXPECT_TRUE(m.AddString("se_cmd", "go").IsOK());
           EXPECT_TRUE(m.AddInt32("se_wt", 250).IsOK());
           EXPECT_TRUE(m.AddString("ce_cmt", "new comment").IsOK()); // no "se_cmt": the "ce_" value stays
           // The pool message gets code 5, which the row expects back as the code of the GUI
           // message.
           EXPECT_TRUE(m.AddMessage("se_gui", GetMessageFromPool(5)).IsOK());
        },
        "External_Control", "go", 250, "new comment", 1, 5},
       {"empty \"ce_\" texts beside older ones",
        [](Message& m)
        {
           EXPECT_TRUE(m.AddString("ce_type", "").IsOK());
           EXPECT_TRUE(m.AddString("ce_cmd", "").IsOK());
           // With no "se_wt" beside it, this 1500 stays although the type and command are taken
           // from the older fields.
           EXPECT_TRUE(m.AddInt32("ce_wt", 1500).IsOK());
           EXPECT_TRUE(m.AddString("ce_cmt", "note").IsOK());
           EXPECT_TRUE(m.AddString("se_type", "OSC").IsOK());
           EXPECT_TRUE(m.AddString("se_cmd", "/go").IsOK());
        },
        "OSC", "/go", 1500, "note", 1, 0},
       {"a \"ce_\" command",
        [](Message& m)
        {
           // One non-empty text is enough to shut out the older names: the type stays empty and
           // the wait stays 0 instead of 250.
           EXPECT_TRUE(m.AddString("ce_cmd", "/go").IsOK());
           EXPECT_TRUE(m.AddString("se_type", "OSC").IsOK());
           EXPECT_TRUE(m.AddInt32("se_wt", 250).IsOK());
        },
        "", "/go", 0, "", 1, 0},
       {"a \"ce_\" type",
        [](Message& m)
        {
           // The same with the type filled in: "/x" and 250 are both ignored, and the command
           // stays empty.
           EXPECT_TRUE(m.AddString("ce_type", "OSC").IsOK());
           EXPECT_TRUE(m.AddString("ce_cmd", "").IsOK());
           EXPECT_TRUE(m.AddString("se_cmd", "/x").IsOK());
           EXPECT_TRUE(m.AddInt32("se_wt", 250).IsOK());
        },
        "OSC", "", 0, "", 1, 0},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      Message archive;
      row.fill(archive);
      CommandEntry e;
      ASSERT_TRUE(e.SetFromArchive(archive).IsOK());
      EXPECT_EQ(e.GetTypeText(), row.type);
      EXPECT_EQ(e.GetCommandText(), row.command);
      EXPECT_EQ(e.GetWaitTime(), row.wait);
      EXPECT_EQ(e.GetComment(), row.comment);
      EXPECT_EQ(e.GetTTTMode(), row.tttMode);
      EXPECT_EQ(e.GetGUIMessage().what, row.guiWhat);
   }
}

// Wait times are in milliseconds and shown in seconds; the sub-offset becomes letters counted like
// spreadsheet columns. 26 is "z", 27 is "aa", 52 is 1 x 26 + 26 or "az", 53 is 2 x 26 + 1 or "ba",
// and 702 is 26 x 26 + 26 or "zz". 0 shows no letters, and anything above 702 also shows "zz", so
// such an offset cannot be recovered from its text.
TEST(CommandEntryTest, WaitTimeTexts)
{
   struct Case
   {
      uint32 wait;
      uint16 subOffset;
      const char* text;
   };
   const Case cases[] = {
       {0, 0, "0.00s"},           {1500, 0, "1.50s"},         {1500, 2, "1.50s (b)"},   {250, 27, "0.25s (aa)"},
       {1000, 26, "1.00s (z)"},   {1000, 52, "1.00s (az)"},   {1000, 53, "1.00s (ba)"}, {1000, 702, "1.00s (zz)"},
       {1000, 703, "1.00s (zz)"}, {1000, 65535, "1.00s (zz)"}};
   for (const Case& c : cases) EXPECT_EQ(CommandEntry::GetWaitTimeString(c.wait, c.subOffset), c.text);

   struct Parse
   {
      const char* text;
      uint32 wait;
      uint16 subOffset;
   };
   // Letters may come in either case and without parentheses: "AB" is 26 + 2 = 28. Waits are held
   // between 0 and 999990, so "5000" and "inf" give the upper end and "-3" gives 0. A suffix that
   // is not letters, or that has no space before it, gives offset 0.
   const Parse parses[] = {{"1.50s (b)", 1500, 2}, {"2", 2000, 0},       {"1.5 AB", 1500, 28},
                           {"5000", 999990, 0},    {"1.5 (3)", 1500, 0}, {"0.25s (aa)", 250, 27},
                           {"-3 a", 0, 1},         {"x", 0, 0},          {"", 0, 0},
                           {"inf", 999990, 0},     {"1.0s(b)", 1000, 0}};
   for (const Parse& p : parses)
   {
      // Starting from 12345 shows that both outputs are written even when nothing can be parsed,
      // as with "x" or an empty text.
      uint32 wait = 12345;
      uint16 subOffset = 12345;
      CommandEntry::ParseWaitTimeFromString(p.text, wait, subOffset);
      EXPECT_EQ(wait, p.wait) << p.text;
      EXPECT_EQ(subOffset, p.subOffset) << p.text;
   }
}

TEST(CommandEntryTest, Texts)
{
   CommandEntry e;
   e.SetTypeText("External_Control");
   e.SetCommandText("go");
   e.SetWaitTime(1500);
   EXPECT_EQ(e.ToString(), "[External_Control / go]: enabled=true icon=0 waitTime=1500 waitTimeSubOffset=0 Cmt=[] "
                           "tttMode=1 tttKey=[] user=false");

   // Texts are put in as they are, whatever placeholders they hold; brackets are balanced.
   e.SetCommandText("set %3 to 50%1");
   // Between its brackets this comment would read "[a]]", with one closing bracket too many, so
   // another opening one is added in front: "[[a]]".
   e.SetComment("a]");
   // The icon is printed as an unsigned 32-bit number, so -1 appears as 4294967295.
   e.SetIcon(-1);
   EXPECT_EQ(e.ToString(), "[External_Control / set %3 to 50%1]: enabled=true icon=4294967295 waitTime=1500 "
                           "waitTimeSubOffset=0 Cmt=[[a]] tttMode=1 tttKey=[] user=false");

   // No command data has been set yet, and each of the three conversions answers with an empty
   // text.
   EXPECT_EQ(e.GetCommandDataAsHexString(), "");
   EXPECT_EQ(e.GetCommandDataAsOSCString(), "");
   EXPECT_EQ(e.GetCommandDataAsAnnotatedHexString(), "");
   // A whole OSC message of 12 bytes: the address "/a" and the type tag ",i", each padded with
   // zeros to 4 bytes, then the big-endian integer 7.
   const uint8 packet[] = {'/', 'a', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 7};
   e.SetCommandData(Bytes(packet, sizeof(packet)));
   EXPECT_EQ(e.GetCommandDataAsHexString(), "2f 61 00 00 2c 69 00 00 00 00 00 07");
   EXPECT_EQ(e.GetCommandDataAsOSCString(), GetHumanReadableTextForOSCMessage(packet, sizeof(packet), 0));
   // Looks only for the first four bytes in hex, leaving the layout of the annotations open.
   EXPECT_NE(e.GetCommandDataAsAnnotatedHexString().IndexOf("2f 61 00 00"), -1);
}

// For the type "External_Control" the type alone decides, with no data set. For "OSC" the address
// at the start of the command data decides.
TEST(CommandEntryTest, TrackFromTopBreakpoints)
{
   CommandEntry e;
   EXPECT_FALSE(e.IsTrackFromTopBreakpointCommand());
   e.SetTypeText("External_Control");
   EXPECT_TRUE(e.IsTrackFromTopBreakpointCommand());
   e.SetTypeText("OSC");
   struct Case
   {
      const char* bytes;
      uint32 size;
      bool breakpoint;
   };
   // Addresses are padded as OSC requires: "/dcasld/setvalues" has 17 characters and takes 20
   // bytes. The whole address has to match, so the one ending in X fails. With size 17 the
   // terminating zero lies outside the buffer, and that is not a match either.
   const Case cases[] = {{"/dcasld/setvalues\0\0\0", 20, true},
                         {"/dcasld/changepage\0\0", 20, true},
                         {"/dcasld/adjustpath\0\0", 20, true},
                         {"/dcasld/controldecksbykey\0\0\0", 28, true},
                         {"/dcasld/setvaluesX\0\0", 20, false},
                         {"/dcasld/setvalues", 17, false},
                         {"", 0, false}};
   for (const Case& c : cases)
   {
      e.SetCommandData(Bytes(c.bytes, c.size));
      EXPECT_EQ(e.IsTrackFromTopBreakpointCommand(), c.breakpoint) << c.bytes;
   }
}

TEST(CommandSubcueDataTest, ArchiveAndTexts)
{
   CommandSubcueData subcue;
   ASSERT_TRUE(subcue.GetEntries().AddTail(MakeEntry(100, 0)).IsOK());
   ASSERT_TRUE(subcue.GetEntries().AddTail(MakeEntry(200, 1, "go")).IsOK());
   // The first entry has no command text, so the title comes from the second.
   EXPECT_EQ(subcue.GetSuggestedTitle(), "go");

   // Starts with an unrelated code to show that saving sets the message's code to the subcue type.
   Message archive(99);
   ASSERT_TRUE(subcue.SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, SUBCUE_TYPE_COMMANDS);
   EXPECT_EQ(archive.GetNumValuesInName("ssd_ext"), 2u);

   CommandSubcueData back;
   ASSERT_TRUE(back.SetFromArchive(archive, true).IsOK());
   ASSERT_EQ(back.GetEntries().GetNumItems(), 2u);
   EXPECT_TRUE(*back.GetEntries()[1]() == *subcue.GetEntries()[1]());
   EXPECT_EQ(back.CalculateChecksum(), subcue.CalculateChecksum());
   // The subcue's checksum is the plain sum of its entries' checksums, so it does not change when
   // the entries are reordered.
   EXPECT_EQ(back.CalculateChecksum(),
             back.GetEntries()[0]()->CalculateChecksum() + back.GetEntries()[1]()->CalculateChecksum());
   EXPECT_EQ(back.ToString(), back.GetEntries()[0]()->ToString() + "\n" + back.GetEntries()[1]()->ToString() + "\n");
   EXPECT_EQ(back.ToReportString(), back.ToString());

   archive.what = SUBCUE_TYPE_REELBANK_DECK;
   // The type is checked before anything is replaced: the read fails and the two entries from the
   // earlier read remain.
   EXPECT_EQ(back.SetFromArchive(archive, false), B_TYPE_MISMATCH);
   EXPECT_EQ(back.GetEntries().GetNumItems(), 2u);

   CommandSubcueData untitled;
   ASSERT_TRUE(untitled.GetEntries().AddTail(MakeEntry(0, 0)).IsOK());
   // With no command text to take a title from, a fixed one is used.
   EXPECT_EQ(untitled.GetSuggestedTitle(), "Commands");
   EXPECT_EQ(CommandSubcueData().ToString(), "");
}

// The entries share wait times and offsets on purpose: a and c differ only in offset, c and d in
// neither, and the disabled one has the longest wait.
TEST(CommandSubcueDataTest, MetaDataAndExecutionOrder)
{
   CommandSubcueData subcue;
   CommandEntryRef a = MakeEntry(500, 2, "a"), b = MakeEntry(0, 0, "b"), c = MakeEntry(500, 1, "c");
   CommandEntryRef d = MakeEntry(500, 1, "d"), off = MakeEntry(9000, 0, "off");
   off()->SetEnabled(false);
   for (const CommandEntryRef& e : {a, b, c, d, off}) ASSERT_TRUE(subcue.GetEntries().AddTail(e).IsOK());

   uint32 meta = 1234;
   subcue.CalculateMetaData(meta);
   EXPECT_EQ(meta, 1234u); // never lowered; the disabled entry does not count
   // The result is the larger of the value passed in and the longest wait among enabled entries:
   // 100 rises to 500, not to the 9000 of the disabled entry.
   meta = 100;
   subcue.CalculateMetaData(meta);
   EXPECT_EQ(meta, 500u);

   // Sorts by wait time, then by sub-offset: b at 0, c and d at 500 with offset 1, a at 500 with
   // offset 2. The disabled entry is sorted along by its wait of 9000.
   subcue.SortEntriesIntoExecutionOrder();
   std::string order;
   for (const CommandEntryRef& e : subcue.GetEntries()) order += e()->GetCommandText().Cstr();
   EXPECT_EQ(order, "bcdaoff"); // equal entries (c, d) keep their order

   // Null references compare as lower than an entry and as equal to each other, so the comparison
   // stays consistent in both directions.
   const ExecutionOrderCompareFunc cmp;
   EXPECT_LT(cmp.Compare(CommandEntryRef(), a, nullptr), 0);
   EXPECT_GT(cmp.Compare(a, CommandEntryRef(), nullptr), 0);
   EXPECT_EQ(cmp.Compare(CommandEntryRef(), CommandEntryRef(), nullptr), 0);
}

// When several entries refer to the same name, the values are not joined: the earliest enabled
// entry that has the name supplies them.
TEST(CommandSubcueDataTest, References)
{
   CommandSubcueData subcue;
   CommandEntryRef first = MakeEntry(0, 0), second = MakeEntry(0, 0);
   ASSERT_TRUE(first()->GetReferences().GetOrPut("cue")->AddTail(5).IsOK());
   ASSERT_TRUE(second()->GetReferences().GetOrPut("cue")->AddTail(7).IsOK());
   ASSERT_TRUE(second()->GetReferences().GetOrPut("tessera")->AddTail(3).IsOK());
   ASSERT_TRUE(subcue.GetEntries().AddTail(first).IsOK());
   ASSERT_TRUE(subcue.GetEntries().AddTail(second).IsOK());

   SubcueReferences refs = subcue.GetReferences();
   ASSERT_EQ(refs.GetNumItems(), 2u);
   EXPECT_EQ(*refs.GetFirstKey(), "cue"); // names in the order of the first put: the later entry's come first
   // One value, the 5 of the first entry; the 7 of the second is replaced, not appended. "tessera"
   // comes from the second entry, as only that one has it.
   EXPECT_EQ(refs.Get("cue")->GetNumItems(), 1u);
   EXPECT_EQ(refs.Get("cue")->Head(), 5);
   EXPECT_EQ(refs.Get("tessera")->Head(), 3);

   // The subcue shares this entry, so disabling it here takes its references out of the merge, and
   // the second entry's 7 comes through.
   first()->SetEnabled(false);
   refs = subcue.GetReferences();
   EXPECT_EQ(refs.Get("cue")->Head(), 7);
}

// Wraps a finished OSC packet in a message that carries an archived command subcue with a single
// entry, then reads that subcue back.
TEST(CommandSubcueDataTest, AuditionMessage)
{
   uint8 storage[64];
   OSCbuf_struct buf;
   OSC_initBuffer(buf, sizeof(storage), storage);
   // The address and type tags go in before the argument they describe. The packet takes 12 bytes
   // for the padded address, 4 for the tags and 4 for the integer, 20 of the 64 available.
   ASSERT_EQ(OSC_writeAddressAndTypes(buf, "/audition", ",i"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeIntArg(buf, 3), OSC_WRITE_OK);

   MessageRef msg = CreateOSCAuditionMessage(buf);
   ASSERT_NE(msg(), nullptr);
   EXPECT_EQ(msg()->what, 0x716E7445u); // 'qntE'
   MessageRef csd;
   ASSERT_TRUE(msg()->FindMessage("csd", csd).IsOK());
   EXPECT_EQ(csd()->what, SUBCUE_TYPE_COMMANDS);
   ASSERT_EQ(csd()->GetNumValuesInName("ssd_ext"), 1u);
   MessageRef entry;
   ASSERT_TRUE(csd()->FindMessage("ssd_ext", entry).IsOK());
   // Beside the three fields that a default entry writes there is only the data: no wait time and
   // no disabled mark.
   EXPECT_EQ(FieldNames(*entry()), (std::vector<std::string>{"ce_type", "ce_cmd", "ce_gui", "ce_dta"}));
   const void* data;
   uint32 size;
   ASSERT_TRUE(entry()->FindData("ce_dta", B_RAW_TYPE, &data, &size).IsOK());
   // The data must be as long as the packet, not as the storage behind it.
   ASSERT_EQ(size, static_cast<uint32>(OSC_packetSize(buf)));
   EXPECT_EQ(memcmp(data, storage, size), 0);

   // Reading the nested message as an ordinary subcue shows that it is a complete archive, not
   // just a carrier for the bytes.
   CommandSubcueData read;
   ASSERT_TRUE(read.SetFromArchive(*csd(), false).IsOK());
   ASSERT_EQ(read.GetEntries().GetNumItems(), 1u);
   EXPECT_EQ(read.GetEntries()[0]()->GetCommandData()()->GetNumBytes(), size);
}
