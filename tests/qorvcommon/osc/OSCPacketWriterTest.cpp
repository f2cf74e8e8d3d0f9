/*
 * Checks the functions that write OSC packets into a fixed-size buffer, mostly by comparing the
 * bytes they produce with packets spelled out by hand. A test makes a Writer, passes its buf to
 * the OSC_ functions in the order a sender would (open a bundle, write an address with its type
 * tags, write the arguments, close), then compares the copy Packet() returns. Refusals are checked
 * by return code and usually by OSC_errorMessage, a global that the next refusal may overwrite, so
 * it is read right after the call. The last test covers time tag arithmetic and needs no buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCTimeTag.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Bytes = std::vector<uint8>;

// A writer over a buffer with guard bytes behind its capacity, so that a write past the end shows.
class Writer
{
public:
   // The buffer is told only of capacity, not of the 16 extra bytes, so a write that runs past its
   // end lands in memory the vector still owns and changes a 0xEE there instead of corrupting the
   // heap.
   explicit Writer(int32 capacity = 256) : _storage(static_cast<size_t>(capacity) + 16, 0xEE), _capacity(capacity)
   {
      OSC_initBuffer(buf, capacity, _storage.data());
   }

   // Returns a copy, so a packet taken before a step can be compared with the buffer after it.
   Bytes Packet() const { return Bytes(OSC_getPacket(buf), OSC_getPacket(buf) + OSC_packetSize(buf)); }
   bool GuardIntact() const
   {
      for (size_t i = static_cast<size_t>(_capacity); i < _storage.size(); i++)
         if (_storage[i] != 0xEE) return false;
      return true;
   }

   OSCbuf_struct buf;

private:
   std::vector<uint8> _storage;
   int32 _capacity;
};

// Twelve bytes: the address padded with NULs to 4, the type tags padded to 4, and the int 5 in
// big-endian order. Inside a bundle its size word is therefore 12.
const Bytes MESSAGE_A_I5 = {'/', 'a', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 5};

Bytes Concat(std::initializer_list<Bytes> parts)
{
   Bytes ret;
   for (const Bytes& p : parts) ret.insert(ret.end(), p.begin(), p.end());
   return ret;
}

// Leaves a finished packet holding one empty bundle. The code of a failed open is returned before
// any close is tried, so a caller sees the first failure.
int OpenAndClose(OSCbuf_struct& b)
{
   const int ret = OSC_openBundle(b, 1);
   return (ret != OSC_WRITE_OK) ? ret : OSC_closeBundle(b);
}

} // namespace

TEST(OSCPacketWriterTest, SingleMessageBytes)
{
   Writer w;
   EXPECT_TRUE(OSC_isBufferEmpty(w.buf));
   ASSERT_EQ(OSC_writeAddressAndTypes(w.buf, "/a", ",i"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeIntArg(w.buf, 5), OSC_WRITE_OK);
   EXPECT_EQ(w.Packet(), MESSAGE_A_I5);
   EXPECT_EQ(w.buf.state, OSCBufferState::SingleMessage);
   EXPECT_TRUE(OSC_isBufferDone(w.buf));
   EXPECT_EQ(OSC_freeSpaceInBuffer(w.buf), 256 - 12);

   Writer four;
   ASSERT_EQ(OSC_writeAddress(four.buf, "/abc"), OSC_WRITE_OK); // a length that is a multiple of 4: four NULs
   EXPECT_EQ(four.Packet(), (Bytes{'/', 'a', 'b', 'c', 0, 0, 0, 0}));
   // The length counts the terminating NUL and rounds up to a multiple of 4: 4 characters and a
   // NUL make 5, so 8; the empty string is a lone NUL, so 4.
   EXPECT_EQ(OSC_effectiveStringLength("/abc"), 8);
   EXPECT_EQ(OSC_effectiveStringLength(""), 4);
}

TEST(OSCPacketWriterTest, BundlesAndTheirSizeWords)
{
   Writer w;
   ASSERT_EQ(OSC_openBundle(w.buf, 0x0102030405060708ULL), OSC_WRITE_OK);
   EXPECT_FALSE(OSC_isBufferDone(w.buf));
   ASSERT_EQ(OSC_writeAddressAndTypes(w.buf, "/a", ",i"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeIntArg(w.buf, 5), OSC_WRITE_OK);
   ASSERT_EQ(OSC_closeBundle(w.buf), OSC_WRITE_OK);
   const Bytes header = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 1, 2, 3, 4, 5, 6, 7, 8};
   // The outermost bundle has no size word of its own; each element in it does. That makes 16
   // bytes of header, 4 of size and 12 of message: 32.
   EXPECT_EQ(w.Packet(), Concat({header, {0, 0, 0, 12}, MESSAGE_A_I5}));
   EXPECT_EQ(OSC_packetSize(w.buf), 32);
   EXPECT_EQ(w.buf.state, OSCBufferState::Finished);

   // A nested bundle gets a size word; the message after it is patched when the next element starts.
   Writer n;
   ASSERT_EQ(OSC_openBundle(n.buf, 1), OSC_WRITE_OK);
   ASSERT_EQ(OSC_openBundle(n.buf, 1), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeAddressAndTypes(n.buf, "/a", ",i"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeIntArg(n.buf, 5), OSC_WRITE_OK);
   ASSERT_EQ(OSC_closeBundle(n.buf), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeAddress(n.buf, "/b"), OSC_WRITE_OK);
   // Only the outer bundle is still open here. Closing it also has to fill in the size of "/b",
   // since no further element follows to do so.
   ASSERT_EQ(OSC_closeAllBundles(n.buf), OSC_WRITE_OK);
   const Bytes tag1 = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
   // The inner bundle's size word covers its header, its element's size word and the message: 16 +
   // 4 + 12 = 32. "/b" has neither tags nor arguments, so its size is 4.
   EXPECT_EQ(n.Packet(),
             Concat({tag1, {0, 0, 0, 32}, tag1, {0, 0, 0, 12}, MESSAGE_A_I5, {0, 0, 0, 4}, {'/', 'b', 0, 0}}));
   EXPECT_TRUE(OSC_isBufferDone(n.buf));

   // The outermost time tag can be rewritten, also after the bundle was closed.
   ASSERT_EQ(ChangeOutermostTimestamp(n.buf, 0x1122334455667788ULL), OSC_WRITE_OK);
   // The time tag follows the 8 bytes of "#bundle" and its NUL, most significant byte first: bytes
   // 8 to 15 of the packet.
   EXPECT_EQ(n.Packet()[8], 0x11);
   EXPECT_EQ(n.Packet()[15], 0x88);
   Writer none;
   EXPECT_EQ(ChangeOutermostTimestamp(none.buf, 5), OSC_ERROR_BUFFER_OVERFLOW);
   EXPECT_STREQ(OSC_errorMessage, "No outermost timestamp to change.");
}

TEST(OSCPacketWriterTest, NestingStopsAt31)
{
   // The capacity must exceed what 32 levels would take (16 + 31 * 20 = 636 bytes), or the extra
   // open could be refused for lack of room instead of for its depth.
   Writer w(2048);
   for (int i = 0; i < OSC_MAX_BUNDLE_NESTING; i++) ASSERT_EQ(OSC_openBundle(w.buf, 1), OSC_WRITE_OK) << i;
   const int32 size = OSC_packetSize(w.buf);
   EXPECT_EQ(OSC_openBundle(w.buf, 1), OSC_ERROR_NESTED_TOO_DEEPLY);
   EXPECT_STREQ(OSC_errorMessage, "Bundles nested too deeply; change MAX_BUNDLE_NESTING in OpenSoundControl");
   EXPECT_EQ(w.buf.nestingDepth, 31);
   EXPECT_EQ(OSC_packetSize(w.buf), size);
   for (int i = OSC_MAX_BUNDLE_NESTING; i > 0; i--)
   {
      ASSERT_EQ(OSC_closeBundle(w.buf), OSC_WRITE_OK);
      EXPECT_EQ(w.buf.nestingDepth, i - 1);
   }
   EXPECT_EQ(w.buf.state, OSCBufferState::Finished);
   // The outermost bundle is a 16-byte header; each of the 30 inside it adds a 4-byte size word
   // and a header of its own, 616 bytes in all.
   EXPECT_EQ(OSC_packetSize(w.buf), 16 + 30 * 20);
}

TEST(OSCPacketWriterTest, RefusedStepsLeaveThePacketAsItWas)
{
   // prepare brings a new buffer to the state under test and must return 0; step is the call to be
   // refused with code and text. The lambdas capture nothing, which is what lets them convert to
   // plain function pointers.
   struct Case
   {
      const char* name;
      int (*prepare)(OSCbuf_struct&);
      int (*step)(OSCbuf_struct&);
      int32 code;
      const char* text;
   };
   const Case cases[] = {
       {"close without bundle", [](OSCbuf_struct&) { return 0; }, [](OSCbuf_struct& b) { return OSC_closeBundle(b); },
        OSC_ERROR_NO_BUNDLE_TO_CLOSE, "Can not close bundle; no bundle is open!"},
       {"close all without bundle", [](OSCbuf_struct&) { return 0; },
        [](OSCbuf_struct& b) { return OSC_closeAllBundles(b); }, OSC_ERROR_NO_BUNDLES_TO_CLOSE,
        "Can not close all bundles; no bundle is open!"},
       {"bundle after a message", [](OSCbuf_struct& b) { return OSC_writeAddress(b, "/m"); },
        [](OSCbuf_struct& b) { return OSC_openBundle(b, 1); }, OSC_ERROR_BUNDLE_IN_ONE_MESSAGE,
        "Can not open a bundle in a one-message packet"},
       {"second message", [](OSCbuf_struct& b) { return OSC_writeAddress(b, "/m"); },
        [](OSCbuf_struct& b) { return OSC_writeAddress(b, "/n"); }, OSC_ERROR_NOT_A_BUNDLE,
        "This packet is not a bundle, so you can not write another address"},
       {"message after the bundle closed", [](OSCbuf_struct& b) { return OpenAndClose(b); },
        [](OSCbuf_struct& b) { return OSC_writeAddress(b, "/n"); }, OSC_ERROR_FINISHED_NO_ADDRESS,
        "This packet is finished; can not write another address"},
       {"bundle after the bundle closed", [](OSCbuf_struct& b) { return OpenAndClose(b); },
        [](OSCbuf_struct& b) { return OSC_openBundle(b, 1); }, OSC_ERROR_FINISHED_NO_BUNDLE,
        "This packet is finished; can not open a new bundle"},
   };
   for (const Case& c : cases)
   {
      Writer w;
      ASSERT_EQ(c.prepare(w.buf), 0) << c.name;
      // Bytes and state are both kept, because a refusal that wrote nothing could still have moved
      // the state and so changed what the next call may do.
      const Bytes before = w.Packet();
      const OSCBufferState state = w.buf.state;
      EXPECT_EQ(c.step(w.buf), c.code) << c.name;
      EXPECT_STREQ(OSC_errorMessage, c.text) << c.name;
      EXPECT_EQ(w.Packet(), before) << c.name;
      EXPECT_EQ(w.buf.state, state) << c.name;
   }
}

TEST(OSCPacketWriterTest, TypeTagChecks)
{
   const char* const different = "According to the type tag I expected an argument of a different type.";
   const char* const noMore = "According to the type tag I did not expect any more arguments.";
   const char* const more = "According to the type tag I expected more arguments.";

   Writer w;
   ASSERT_EQ(OSC_writeAddressAndTypes(w.buf, "/x", ",fi"), OSC_WRITE_OK);
   const int32 size = OSC_packetSize(w.buf);
   EXPECT_EQ(OSC_writeIntArg(w.buf, 1), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_STREQ(OSC_errorMessage, different);
   EXPECT_EQ(OSC_packetSize(w.buf), size);
   ASSERT_EQ(OSC_writeFloatArg(w.buf, 1.0f), OSC_WRITE_OK); // the refusal left the cursor at the 'f'
   ASSERT_EQ(OSC_writeIntArg(w.buf, 2), OSC_WRITE_OK);
   // Both tags are used up by now, so the complaint is about an argument too many, not about one
   // of a different type.
   EXPECT_EQ(OSC_writeStringArg(w.buf, "x"), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_STREQ(OSC_errorMessage, noMore);

   Writer b;
   ASSERT_EQ(OSC_openBundle(b.buf, 1), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeAddressAndTypes(b.buf, "/x", ",fi"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeFloatArg(b.buf, 1.0f), OSC_WRITE_OK);
   // The 'i' has no argument yet. An unfinished message blocks both the close and the next
   // address, and the bundle stays open at depth 1.
   EXPECT_EQ(OSC_closeBundle(b.buf), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_STREQ(OSC_errorMessage, more);
   EXPECT_EQ(OSC_writeAddress(b.buf, "/y"), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_EQ(b.buf.nestingDepth, 1);

   // Dataless tags are passed over; a tag-less blob fits only where the tags have ended.
   Writer t;
   ASSERT_EQ(OSC_writeAddressAndTypes(t.buf, "/x", ",TiN"), OSC_WRITE_OK);
   // The blob comes with no tag of its own ('\0'), and the cursor still has the 'i' ahead. Once
   // the int is written only the dataless 'N' remains, so the same kind of blob is accepted below.
   EXPECT_EQ(OSC_writeBlobArg(t.buf, 0, nullptr, '\0'), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_STREQ(OSC_errorMessage, more);
   EXPECT_EQ(OSC_writeIntArg(t.buf, 3), OSC_WRITE_OK);
   EXPECT_EQ(OSC_writeBlobArg(t.buf, 1, "z", '\0'), OSC_WRITE_OK);

   // Several floats stop at the first one the tags refuse; the earlier ones stay.
   Writer f;
   ASSERT_EQ(OSC_writeAddressAndTypes(f.buf, "/x", ",ffi"), OSC_WRITE_OK);
   const float values[] = {1.0f, 2.0f, 3.0f};
   const int32 before = OSC_packetSize(f.buf);
   // The tags allow two floats and the third meets the 'i'. The call reports an error although 8
   // bytes were added, so a caller can't take a failure here to mean an unchanged packet.
   EXPECT_EQ(OSC_writeFloatArgs(f.buf, 3, values), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_EQ(OSC_packetSize(f.buf), before + 8);
}

TEST(OSCPacketWriterTest, StringsAfterABareAddressCannotPassForTypeTags)
{
   Writer bare;
   ASSERT_EQ(OSC_writeAddress(bare.buf, "/s"), OSC_WRITE_OK);
   // Without type tags, a first string starting with ',' would read as the tag string. The writer
   // doubles the comma, so ",x" goes out as ",,x"; after real tags, as in the second half, it goes
   // out unchanged.
   ASSERT_EQ(OSC_writeStringArg(bare.buf, ",x"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeStringArg(bare.buf, ",y"), OSC_WRITE_OK); // only the first argument is escaped
   EXPECT_EQ(bare.Packet(), (Bytes{'/', 's', 0, 0, ',', ',', 'x', 0, ',', 'y', 0, 0}));

   Writer typed;
   ASSERT_EQ(OSC_writeAddressAndTypes(typed.buf, "/s", ",s"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeStringArg(typed.buf, ",x"), OSC_WRITE_OK);
   EXPECT_EQ(typed.Packet(), (Bytes{'/', 's', 0, 0, ',', 's', 0, 0, ',', 'x', 0, 0}));
}

TEST(OSCPacketWriterTest, BlobsAndTheExtraTypes)
{
   Writer w;
   ASSERT_EQ(OSC_writeAddressAndTypes(w.buf, "/b", ",bPAh"), OSC_WRITE_OK);
   const uint8 prefix[] = {0xA1, 0xA2};
   const uint8 data[] = {1, 2, 3};
   // The blob's size is 2 prefix bytes + 3 data bytes = 5; the suffix length of 7 is ignored
   // because its pointer is null. Padding brings the 5 bytes to 8.
   ASSERT_EQ(OSC_writeBlobArg(w.buf, 3, data, 'b', 2, prefix, 7, nullptr), OSC_WRITE_OK); // the null suffix counts 0
   ASSERT_EQ(OSC_writePointArg(w.buf, Point(1.0f, -2.0f)), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeAddressArg(w.buf, ControlPointAddress(0x8018, 3, -1)), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeInt64Arg(w.buf, -2), OSC_WRITE_OK);
   const Bytes packet = w.Packet();
   // Skips the address (4 bytes) and the tags: ",bPAh" with its NUL is 6 bytes, padded to 8.
   const Bytes args(packet.begin() + 12, packet.end());
   // The address argument takes 16 bytes: three big-endian 16-bit values, with -1 as 0xFFFF, then
   // ten zero bytes.
   EXPECT_EQ(args, Concat({{0, 0, 0, 5, 0xA1, 0xA2, 1, 2, 3, 0, 0, 0},
                           {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0},
                           {0x80, 0x18, 0, 3, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}}));
}

TEST(OSCPacketWriterTest, RoomIsCheckedBeforeEveryWrite)
{
   Writer w(16);
   ASSERT_EQ(OSC_writeAddressAndTypes(w.buf, "/a", ",bi"), OSC_WRITE_OK); // 8 bytes
   const uint8 data[5] = {};
   EXPECT_EQ(OSC_writeBlobArg(w.buf, 5, data, 'b'), OSC_ERROR_BUFFER_OVERFLOW); // 4 + 8 > 8 left
   EXPECT_STREQ(OSC_errorMessage, "buffer overflow");
   EXPECT_EQ(OSC_packetSize(w.buf), 8);
   ASSERT_EQ(OSC_writeIntArg(w.buf, 1), OSC_WRITE_OK);                // the refused blob had used its tag
   // The int left 4 bytes and no tags, so this call breaks both rules; the overflow code shows
   // which is tested first.
   EXPECT_EQ(OSC_writeInt64Arg(w.buf, 1), OSC_ERROR_BUFFER_OVERFLOW); // room is checked before the tag
   EXPECT_EQ(OSC_freeSpaceInBuffer(w.buf), 4);
   EXPECT_TRUE(w.GuardIntact());

   Writer tiny(8);
   // 13 characters and a NUL pad to 16 bytes, twice the capacity. The state must stay Empty and
   // the depth 0, as if neither call had been made.
   EXPECT_EQ(OSC_writeAddress(tiny.buf, "/long/address"), OSC_ERROR_BUFFER_OVERFLOW);
   EXPECT_EQ(tiny.buf.state, OSCBufferState::Empty);
   EXPECT_EQ(OSC_openBundle(tiny.buf, 1), OSC_ERROR_BUFFER_OVERFLOW);
   EXPECT_EQ(tiny.buf.nestingDepth, 0);
   EXPECT_TRUE(tiny.GuardIntact());
}

TEST(OSCPacketWriterTest, ValueLists)
{
   Queue<ControlPointValue> values;
   ControlPointValue b, f;
   b.SetValueBool(true);
   f.SetValueFloat(2.5f);
   ASSERT_TRUE(values.AddTail(b).IsOK());
   ASSERT_TRUE(values.AddTail(f).IsOK());
   Writer w;
   ASSERT_EQ(OSC_writeAllData(w.buf, "/v", values), OSC_WRITE_OK);
   // The bool is carried by its 'T' tag alone, so the only argument bytes are those of 2.5f,
   // 0x40200000.
   EXPECT_EQ(w.Packet(), (Bytes{'/', 'v', 0, 0, ',', 'T', 'f', 0, 0x40, 0x20, 0, 0}));

   // A kind without a tag refuses the whole message before anything is written.
   ControlPointValue a;
   a.SetValueAddress(ControlPointAddress(1));
   ASSERT_TRUE(values.AddTail(a).IsOK());
   Writer refused;
   // A known text is put in first, since the global may still hold one from an earlier refusal.
   // This refusal is told by its return code only and leaves the text alone.
   OSC_errorMessage = "before";
   EXPECT_EQ(OSC_writeAllData(refused.buf, "/v", values), OSC_ERROR_TYPE_TAG_MISMATCH);
   EXPECT_EQ(OSC_packetSize(refused.buf), 0);
   EXPECT_STREQ(OSC_errorMessage, "before");

   // The argument list writes nothing for kinds without an OSC form and goes on with the next value.
   Queue<ControlPointValue> mixed;
   ControlPointValue m, i, bytes;
   m.SetValueMessage(GetMessageFromPool(1));
   i.SetValueInt32(7);
   bytes.SetValueBytes(ConstByteBufferRef()); // a null buffer is an empty blob
   ASSERT_TRUE(mixed.AddTail(m).IsOK());
   ASSERT_TRUE(mixed.AddTail(i).IsOK());
   ASSERT_TRUE(mixed.AddTail(bytes).IsOK());
   Writer list;
   // The tags name only the int and the blob. The message value writes nothing and uses no tag, so
   // the int that follows it still meets the 'i'.
   ASSERT_EQ(OSC_writeAddressAndTypes(list.buf, "/l", ",ib"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeArgsList(list.buf, mixed), OSC_WRITE_OK);
   const Bytes packet = list.Packet();
   EXPECT_EQ(Bytes(packet.begin() + 8, packet.end()), (Bytes{0, 0, 0, 7, 0, 0, 0, 0}));
}

TEST(OSCPacketWriterTest, TimeTags)
{
   EXPECT_EQ(OSCTT_Immediately(), 1u);
   EXPECT_EQ(OSCTT_Compare(1, OSCTT_BiggestPossibleTimeTag()), -1);
   EXPECT_EQ(OSCTT_Compare(7, 7), 0);
   EXPECT_EQ(OSCTT_Compare(OSCTT_BiggestPossibleTimeTag(), 1), 1);
   // A time tag holds seconds in its upper 32 bits and the fraction in the lower 32, so one second
   // adds 2^32 and half a second 2^31.
   EXPECT_EQ(OSCTT_PlusSeconds(1000, 1.0f), 1000 + (1ULL << 32));
   EXPECT_EQ(OSCTT_PlusSeconds(1000, 0.5f), 1000 + (1ULL << 31));

   const struct timezone utc = {0, 0};
   struct timeval tv = {0, 0};
   // 2208988800 is the number of seconds from 1900, where OSC time starts, to the Unix epoch of
   // 1970.
   EXPECT_EQ(OSCTT_TimeFromTimeVal(tv, utc), 2208988800ULL << 32);
   const struct timezone eastWithDst = {-60, 1}; // one hour east of UTC, daylight saving: two hours ahead
   // The first timezone field counts minutes west, so -60 adds 3600 s, and the daylight saving
   // flag adds another 3600 s.
   EXPECT_EQ(OSCTT_TimeFromTimeVal(tv, eastWithDst) >> 32, 2208988800ULL + 7200);

   // The fraction keeps growing to the end of the second: no jump back in its last microseconds.
   tv.tv_usec = 500000;
   EXPECT_EQ(OSCTT_TimeFromTimeVal(tv, utc) & 0xFFFFFFFFu, 1ULL << 31);
   // Starting from 0 lets the first microsecond pass; from then on each tag must be strictly
   // greater than the one before while the seconds stay the same.
   uint64 previous = 0;
   for (long us = 999990; us <= 999999; us++)
   {
      tv.tv_usec = us;
      const uint64 tag = OSCTT_TimeFromTimeVal(tv, utc);
      EXPECT_EQ(tag >> 32, 2208988800ULL) << us;
      EXPECT_GT(tag, previous) << us;
      previous = tag;
   }
   tv.tv_sec = 1;
   tv.tv_usec = 0;
   // The start of the next second must still come after the tag for 999999 microseconds, which the
   // loop left in previous.
   EXPECT_GT(OSCTT_TimeFromTimeVal(tv, utc), previous);
   EXPECT_GT(OSCTT_CurrentTime(), 2208988800ULL << 32);
}
