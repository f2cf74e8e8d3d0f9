// Checking of discovery reply datagrams: what is accepted, what is dropped, and the sender that every accepted
// reply carries.
#include <gtest/gtest.h>

#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoverySession.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Differs in address and port from the forged sources used below, so a reply that kept its own
// source can't match it by chance.
const IPAddressAndPort SENDER(Inet_AtoN("fe80::1:2"), 36211);

// Flatten() gets only a pointer and no length, so the buffer must already have the full
// FlattenedSize().
std::vector<uint8> Flat(const Message& m)
{
   std::vector<uint8> buf(m.FlattenedSize());
   m.Flatten(buf.data());
   return buf;
}

// Has no "source" field, so a test that wants one adds it and knows exactly how many values went
// in.
Message Reply()
{
   Message m(DISCOVERY_REPLY_WHAT);
   (void)m.AddInt32("sernum", 4001);
   (void)m.AddString("systemname", "Studio");
   (void)m.AddString("mlname", "Engine");
   return m;
}

} // namespace

TEST(DiscoveryReplyTest, AcceptsRepliesWithASerialNumberOnly)
{
   // Each variant departs from Reply() in one respect, so a drop can be put down to that alone.
   Message otherWhat = Reply();
   otherWhat.what = DISCOVERY_PING_WHAT;
   Message noSerial = Reply();
   (void)noSerial.RemoveName("sernum");
   // Keeps the digits 4001 but changes the field type, which shows that the type decides and the
   // text isn't converted.
   Message serialAsString = Reply();
   (void)serialAsString.RemoveName("sernum");
   (void)serialAsString.AddString("sernum", "4001");
   // A missing source is fine and a string one gets replaced, but one of another type drops the
   // whole reply.
   Message sourceAsInt = Reply();
   (void)sourceAsInt.AddInt32("source", 7);

   const struct
   {
      const char* name;
      std::vector<uint8> bytes;
      bool accepted;
   } cases[] = {
       {"a plain reply", Flat(Reply()), true},
       {"another what-code", Flat(otherWhat), false},
       {"no serial number", Flat(noSerial), false},
       {"a serial number that is no int32", Flat(serialAsString), false},
       {"a source that is no string", Flat(sourceAsInt), false},
       {"nothing", {}, false},
       {"bytes that are no message", {'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 4, 5, 6}, false},
   };
   for (const auto& tc : cases)
   {
      MessageRef reply;
      uint32 serial = 0;
      EXPECT_EQ(
          ParseDiscoveryReply(tc.bytes.data(), static_cast<uint32>(tc.bytes.size()), SENDER, reply, serial).IsOK(),
          tc.accepted)
          << tc.name;
   }
}

TEST(DiscoveryReplyTest, EveryCutOfAReplyIsDroppedAndTrailingBytesAreIgnored)
{
   const std::vector<uint8> whole = Flat(Reply());
   // Stops one byte short of the whole, since the full length is a valid reply; n = 0 covers an
   // empty datagram.
   for (size_t n = 0; n < whole.size(); n++)
   {
      MessageRef reply;
      uint32 serial = 0;
      EXPECT_TRUE(ParseDiscoveryReply(whole.data(), static_cast<uint32>(n), SENDER, reply, serial).IsError())
          << "cut to " << n << " bytes";
   }
   std::vector<uint8> longer = whole;
   longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef, 0x00});
   MessageRef reply;
   uint32 serial = 0;
   // Asserts, because the serial checked next means something only after a successful parse.
   ASSERT_TRUE(ParseDiscoveryReply(longer.data(), static_cast<uint32>(longer.size()), SENDER, reply, serial).IsOK());
   EXPECT_EQ(serial, 4001u);
}

TEST(DiscoveryReplyTest, TheSourceIsTheTrueSenderEvenWhenTheReplyNamesAnother)
{
   // Two values, so that overwriting just the first would leave a count of 2 and fail the check
   // for one source.
   Message forged = Reply();
   (void)forged.AddString("source", "[fe80::bad]:1");
   (void)forged.AddString("source", "[fe80::bad]:2");
   // As int32 the first value is -2147483646, and it must come back as the uint32 2147483650;
   // taking the last value would give 5.
   Message negativeSerial = Reply();
   (void)negativeSerial.ReplaceInt32(false, "sernum", 0, static_cast<int32>(0x80000002u));
   (void)negativeSerial.AddInt32("sernum", 5); // only the first counts

   const struct
   {
      const char* name;
      Message msg;
      uint32 serial;
   } cases[] = {
       {"plain", Reply(), 4001},
       {"forged source", forged, 4001},
       {"serial number negative as int32, two of them", negativeSerial, 0x80000002u},
   };
   for (const auto& tc : cases)
   {
      const std::vector<uint8> bytes = Flat(tc.msg);
      MessageRef reply;
      uint32 serial = 0;
      ASSERT_TRUE(ParseDiscoveryReply(bytes.data(), static_cast<uint32>(bytes.size()), SENDER, reply, serial).IsOK())
          << tc.name;
      EXPECT_EQ(serial, tc.serial) << tc.name;
      uint32 numSources = 0;
      ASSERT_TRUE(reply()->GetInfo("source", nullptr, &numSources).IsOK()) << tc.name;
      EXPECT_EQ(numSources, 1u) << tc.name;
      String source;
      ASSERT_TRUE(reply()->FindString("source", source).IsOK()) << tc.name;
      // The count alone would also pass with a single forged value left, so the text is compared
      // too.
      EXPECT_EQ(source, SENDER.ToString(true, true)) << tc.name;
      String mlname;
      EXPECT_TRUE(reply()->FindString("mlname", mlname).IsOK() && (mlname == "Engine")) << tc.name << ": passes on";
   }
}
