/*
 * Exercises Message as a store of named, typed, multi-valued fields: adding, finding, replacing,
 * removing, copying, sharing, comparing and sorting them, plus value objects kept by their flat
 * form. Each test builds its own messages and checks a call's result first, then what the message
 * holds. Int32s() reads back one field's values in order, while Describe() gives name, type and
 * count per field in field order, so value changes need a separate look. Steps that later checks
 * rest on use ASSERT, and refused calls are compared with their exact error code.
 */
#include <gtest/gtest.h>

#include "support/MessageTestUtil.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// Reads from index 0 until the first find that fails, so a missing field gives an empty vector,
// and comparing the result checks count and order as well as values.
std::vector<int32> Int32s(const Message& msg, const char* name)
{
   std::vector<int32> ret;
   int32 v;
   for (uint32 i = 0; msg.FindInt32(name, i, v).IsOK(); i++) ret.push_back(v);
   return ret;
}

} // namespace

TEST(MessageTest, PoolHandsOutEmptyMessages)
{
   MessageRef m = GetMessageFromPool(0);
   ASSERT_TRUE(m());
   EXPECT_EQ(m()->what, 0u);
   EXPECT_EQ(m()->GetNumNames(), 0u);

   // The message is filled with a code and 20 fields ("fa" to "ft") before its release, so
   // anything left over in a recycled object would show in the next one taken. The raw pointer
   // must not be used once m is reset.
   Message* raw = m();
   raw->what = 42;
   for (int i = 0; i < 20; i++) ASSERT_TRUE(raw->AddInt32(String("f") + static_cast<char>('a' + i), i).IsOK());
   m = MessageRef(); // back to the pool
   const MessageRef again = GetMessageFromPool(7);
   EXPECT_EQ(again()->what, 7u);
   EXPECT_EQ(again()->GetNumNames(), 0u);

   // Compares addresses: both calls must hand out the same shared empty message.
   EXPECT_EQ(GetEmptyMessageRef()(), GetEmptyMessageRef()());
   EXPECT_EQ(GetEmptyMessageRef()()->GetNumNames(), 0u);
}

TEST(MessageTest, AddingPrependingAndTypeMismatch)
{
   Message msg;
   ASSERT_TRUE(msg.AddInt32("x", 1).IsOK());
   // The first value fixes the field's type. A refused add must leave the values alone, which the
   // next line checks.
   EXPECT_EQ(msg.AddString("x", "no"), B_TYPE_MISMATCH);
   EXPECT_EQ(Int32s(msg, "x"), (std::vector<int32>{1}));
   ASSERT_TRUE(msg.AddInt32("x", 2).IsOK());
   ASSERT_TRUE(msg.PrependInt32("x", 0).IsOK());
   EXPECT_EQ(Int32s(msg, "x"), (std::vector<int32>{0, 1, 2}));

   int64 big;
   // A typed find on a field of another type reports "not found", whereas the add above reported a
   // type mismatch.
   EXPECT_EQ(msg.FindInt64("x", 0, big), B_DATA_NOT_FOUND);
   int32 v = 0;
   EXPECT_TRUE(msg.FindDataItemAux("x", 2, B_ANY_TYPE, &v, sizeof(v)).IsOK());
   EXPECT_EQ(v, 2);
   EXPECT_EQ(msg.FindDataItemAux("x", 5, B_ANY_TYPE, &v, sizeof(v)), B_DATA_NOT_FOUND);

   ASSERT_TRUE(msg.AddInt32("one", 1).IsOK());
   // An index past the end gives a different code here than for "x" above: a field with a single
   // value answers B_BAD_ARGUMENT, one with several answers B_DATA_NOT_FOUND.
   EXPECT_EQ(msg.FindDataItemAux("one", 1, B_INT32_TYPE, &v, sizeof(v)), B_BAD_ARGUMENT);

   const void* data = nullptr;
   uint32 numBytes = 0;
   ASSERT_TRUE(msg.FindData("x", B_ANY_TYPE, 2, &data, &numBytes).IsOK());
   EXPECT_EQ(*static_cast<const int32*>(data), 2);
   EXPECT_EQ(numBytes, 4u);
   ASSERT_TRUE(msg.AddString("s", "hey").IsOK());
   ASSERT_TRUE(msg.FindData("s", B_ANY_TYPE, 0, &data, &numBytes).IsOK());
   EXPECT_STREQ(static_cast<const char*>(data), "hey");
   // The size of a string item includes its terminating zero: three characters and one byte make
   // 4.
   EXPECT_EQ(numBytes, 4u);
}

TEST(MessageTest, RemovingAndRenaming)
{
   Message msg;
   ASSERT_TRUE(msg.AddInt8("a", 1).IsOK() && msg.AddInt8("b", 2).IsOK() && msg.AddInt8("c", 3).IsOK());
   // Copied before the first rename, so that both rename cases start from a, b, c.
   Message copy(msg);

   // A renamed field goes to the end of the order, so a, b, c becomes b, c, d.
   ASSERT_TRUE(msg.Rename("a", "d").IsOK());
   EXPECT_EQ(Describe(msg), "b:BYTE:1,c:BYTE:1,d:BYTE:1");
   // Renaming onto a name in use replaces that field. Describe() shows only counts, so the value
   // is read as well: c must now hold a's 1 and not its old 3.
   ASSERT_TRUE(copy.Rename("a", "c").IsOK());
   EXPECT_EQ(Describe(copy), "b:BYTE:1,c:BYTE:1");
   int8 v = 0;
   ASSERT_TRUE(copy.FindInt8("c", 0, v).IsOK());
   EXPECT_EQ(v, 1);
   EXPECT_EQ(msg.Rename("zz", "y"), B_DATA_NOT_FOUND);

   // A single value has only index 0; the refused call must not drop the field.
   EXPECT_EQ(msg.RemoveData("b", 1), B_BAD_ARGUMENT);
   EXPECT_EQ(msg.GetNumNames(), 3u);
   ASSERT_TRUE(msg.RemoveData("b", 0).IsOK());
   EXPECT_EQ(Describe(msg), "c:BYTE:1,d:BYTE:1");
   EXPECT_EQ(msg.RemoveName("b"), B_DATA_NOT_FOUND);

   // Removing array items down to one keeps an array; the last one removes the field.
   ASSERT_TRUE(msg.AddInt8("c", 4).IsOK());
   ASSERT_TRUE(msg.RemoveData("c", 0).IsOK());
   ASSERT_NE(msg.GetMessageField("c", B_INT8_TYPE)->GetArray(), nullptr);
   ASSERT_TRUE(msg.RemoveData("c", 0).IsOK());
   EXPECT_EQ(Describe(msg), "d:BYTE:1");
}

TEST(MessageTest, ReplaceSemantics)
{
   Message msg;
   ASSERT_TRUE(msg.AddInt32("x", 1).IsOK() && msg.AddInt32("x", 2).IsOK());
   EXPECT_EQ(msg.ReplaceInt32(false, "x", 5, 9), B_BAD_ARGUMENT);
   // With the flag set, an index past the end appends: 9 lands at index 2, not 5, and no gap is
   // filled.
   ASSERT_TRUE(msg.ReplaceInt32(true, "x", 5, 9).IsOK());
   EXPECT_EQ(Int32s(msg, "x"), (std::vector<int32>{1, 2, 9}));
   ASSERT_TRUE(msg.ReplaceInt32(false, "x", 1, 7).IsOK());
   EXPECT_EQ(Int32s(msg, "x"), (std::vector<int32>{1, 7, 9}));
   EXPECT_EQ(msg.ReplaceInt32(false, "none", 0, 1), B_DATA_NOT_FOUND);
   // For a missing field the two replace calls differ: the number version reports
   // B_DATA_NOT_FOUND, the flat one B_BAD_ARGUMENT.
   EXPECT_EQ(msg.ReplaceFlat(false, "none", 0, Ref<FlatCountable>(GetByteBufferFromPool(1, nullptr))), B_BAD_ARGUMENT);
   // The flag that allows adding does not get round the type check.
   EXPECT_EQ(msg.ReplaceString(true, "x", 0, "s"), B_TYPE_MISMATCH);

   ASSERT_TRUE(msg.AddInt32("one", 3).IsOK());
   EXPECT_EQ(msg.ReplaceInt32(false, "one", 1, 4), B_BAD_ARGUMENT);
   ASSERT_TRUE(msg.ReplaceInt32(false, "one", 0, 4).IsOK());
   EXPECT_EQ(Int32s(msg, "one"), (std::vector<int32>{4}));

   // Raw values are replaced by reference; a null buffer is never stored.
   ASSERT_TRUE(msg.AddDataAux("r", "abc", 3, B_RAW_TYPE, false).IsOK());
   const Ref<ByteBuffer> buf = GetByteBufferFromPool(2, reinterpret_cast<const uint8*>("zz"));
   ASSERT_TRUE(msg.ReplaceFlatAux(false, "r", 0, buf, B_RAW_TYPE).IsOK());
   // Compares pointers, not bytes: the field must hold this very buffer.
   EXPECT_EQ(msg.GetFlat("r")(), buf());
   EXPECT_EQ(msg.ReplaceFlatAux(false, "r", 0, Ref<ByteBuffer>(), B_RAW_TYPE), B_TYPE_MISMATCH);
   EXPECT_EQ(msg.GetFlat("r")(), buf());
}

TEST(MessageTest, AddDataAuxAndFlatObjects)
{
   Message msg;
   const int32 pair[2] = {10, 20};
   // The byte count must be a non-zero multiple of the item size. For 4-byte items both 0 and 6
   // are refused, and no empty field may stay behind.
   EXPECT_EQ(msg.AddDataAux("n", pair, 0, B_INT32_TYPE, false), B_BAD_ARGUMENT);
   EXPECT_EQ(msg.AddDataAux("n", pair, 6, B_INT32_TYPE, false), B_BAD_ARGUMENT);
   EXPECT_EQ(msg.GetNumNames(), 0u);
   // With the last argument true each item goes in front of the one before, so {10, 20} ends up as
   // {20, 10}.
   ASSERT_TRUE(msg.AddDataAux("n", pair, 8, B_INT32_TYPE, true).IsOK());
   EXPECT_EQ(Int32s(msg, "n"), (std::vector<int32>{20, 10}));

   // Blocks of numbers go behind a single value or an array alike; a mismatching code adds nothing.
   std::vector<int32> many(300);
   for (uint32 i = 0; i < many.size(); i++) many[i] = static_cast<int32>(i * 3);
   ASSERT_TRUE(msg.AddInt32("m", -1).IsOK());
   // Sizes are in bytes: 400 bytes are the first 100 numbers, and the next call adds the other 200
   // from item 100 on. With the leading -1 the field holds 301 values.
   ASSERT_TRUE(msg.AddData("m", B_INT32_TYPE, many.data(), 4 * 100).IsOK());
   ASSERT_TRUE(msg.AddData("m", B_INT32_TYPE, many.data() + 100, 4 * 200).IsOK());
   std::vector<int32> expected{-1};
   expected.insert(expected.end(), many.begin(), many.end());
   EXPECT_EQ(Int32s(msg, "m"), expected);
   // Eight bytes would be a valid block of four int16 values, so only the type can be the reason
   // for the refusal.
   EXPECT_EQ(msg.AddData("m", B_INT16_TYPE, many.data(), 8), B_TYPE_MISMATCH);
   ASSERT_TRUE(msg.AddData("one", B_INT32_TYPE, pair, 4).IsOK());
   EXPECT_EQ(Int32s(msg, "one"), (std::vector<int32>{10}));
   // A block of just one number must be kept inline, as a plain single add would keep it, and not
   // as an array.
   EXPECT_EQ(msg.GetMessageField("one", B_INT32_TYPE)->GetState(),
             corvid_message_imp::MessageField::FIELD_STATE_INLINE);

   // Raw data is not split into items: the ten bytes form one value.
   ASSERT_TRUE(msg.AddDataAux("raw", "0123456789", 10, B_RAW_TYPE, false).IsOK());
   EXPECT_EQ(msg.GetFlat("raw")()->GetNumBytes(), 10u);

   // A null pointer with a valid size adds default values. Sixteen bytes are one Rect, and its
   // right() of -1 shows that it is a default Rect, not zeroed memory.
   ASSERT_TRUE(msg.AddDataAux("rects", nullptr, 16, B_RECT_TYPE, false).IsOK());
   Rect r;
   ASSERT_TRUE(msg.FindRect("rects", 0, r).IsOK());
   EXPECT_EQ(r.right(), -1.0f);

   // Flat objects go by their type code.
   ASSERT_TRUE(msg.AddFlat("buf", Ref<FlatCountable>(GetByteBufferFromPool(1, nullptr))).IsOK());
   EXPECT_EQ(msg.GetFieldTypeForName("buf"), B_RAW_TYPE);
   MessageRef nested = GetMessageFromPool(3);
   ASSERT_TRUE(msg.AddFlat("nested", Ref<FlatCountable>(nested)).IsOK());
   Ref<FlatCountable> found;
   ASSERT_TRUE(msg.FindFlat("nested", 0, found).IsOK());
   EXPECT_EQ(found(), static_cast<FlatCountable*>(nested()));
   // Set to a real object first, so that the null below proves that a failed find clears the
   // caller's reference.
   found = Ref<FlatCountable>(GetByteBufferFromPool(1, nullptr));
   EXPECT_EQ(msg.FindFlat("n", 0, found), B_TYPE_MISMATCH);
   EXPECT_EQ(found(), nullptr);
}

TEST(MessageTest, CopiesShareWhatTheyShould)
{
   Message src(1);
   ASSERT_TRUE(src.AddInt32("many", 1).IsOK() && src.AddInt32("many", 2).IsOK());
   ASSERT_TRUE(src.AddInt32("single", 1).IsOK());
   MessageRef nested = GetMessageFromPool(5);
   ASSERT_TRUE(src.AddMessage("m", nested).IsOK());

   // A lightweight copy shares arrays until a field is made private.
   MessageRef light = GetLightweightCopyOfMessageFromPool(src);
   ASSERT_TRUE(light()->AddInt32("many", 3).IsOK());
   EXPECT_EQ(Int32s(src, "many"), (std::vector<int32>{1, 2, 3}));
   // A single value is held in each message itself, not in a shared array, so this add leaves src
   // with its one value.
   ASSERT_TRUE(light()->AddInt32("single", 2).IsOK());
   EXPECT_EQ(Int32s(src, "single"), (std::vector<int32>{1}));
   ASSERT_TRUE(light()->EnsureFieldIsPrivate("many").IsOK());
   ASSERT_TRUE(light()->AddInt32("many", 4).IsOK());
   EXPECT_EQ(Int32s(src, "many"), (std::vector<int32>{1, 2, 3}));

   // A full copy shares only the nested objects.
   Message full;
   full = src;
   ASSERT_TRUE(full.ReplaceInt32(false, "many", 0, 100).IsOK());
   EXPECT_EQ(Int32s(src, "many")[0], 1);
   // Changes the nested message through the copy; nested itself must then show the new field,
   // because both hold the same object.
   ASSERT_TRUE(full.GetMessage("m")()->AddInt32("seen", 1).IsOK());
   EXPECT_EQ(nested()->GetNumNames(), 1u);

   // ShareName shares an array; CopyName copies it.
   Message target;
   ASSERT_TRUE(src.ShareName("many", target, "shared").IsOK());
   ASSERT_TRUE(src.CopyName("many", target, "copied").IsOK());
   // At this point "many" holds 1, 2, 3. The new value reaches the shared field, which grows to
   // four, but not the copied one, which stays at three.
   ASSERT_TRUE(src.AddInt32("many", 5).IsOK());
   EXPECT_EQ(Int32s(target, "shared").size(), 4u);
   EXPECT_EQ(Int32s(target, "copied").size(), 3u);
   // Copying a field onto itself must succeed.
   EXPECT_TRUE(src.CopyName("many", src, "many").IsOK());

   ASSERT_TRUE(src.MoveName("single", target, "moved").IsOK());
   EXPECT_EQ(src.GetNumValuesInName("single"), 0u);
   EXPECT_EQ(Describe(target), "shared:LONG:4,copied:LONG:3,moved:LONG:1");
}

TEST(MessageTest, EqualityIgnoresFieldOrder)
{
   Message a(9), b(9);
   ASSERT_TRUE(a.AddInt32("x", 1).IsOK() && a.AddString("y", "s").IsOK());
   ASSERT_TRUE(b.AddString("y", "s").IsOK() && b.AddInt32("x", 1).IsOK());
   EXPECT_EQ(a, b);
   ASSERT_TRUE(b.ReplaceInt32(false, "x", 0, 2).IsOK());
   EXPECT_NE(a, b);
   // The flag decides whether values count: x is 1 in one message and 2 in the other, so a is a
   // subset only when values are ignored.
   EXPECT_TRUE(a.FieldsAreSubsetOf(b, false));
   EXPECT_FALSE(a.FieldsAreSubsetOf(b, true));

   // An inline value equals a one-item array of the same value.
   Message inlineOne, arrayOne;
   ASSERT_TRUE(inlineOne.AddString("s", "v").IsOK());
   ASSERT_TRUE(arrayOne.AddString("s", "w").IsOK() && arrayOne.AddString("s", "v").IsOK());
   // Removing one of two items leaves an array with one item, which a plain add would not produce.
   // Equality is then tried both ways round, so that each representation is once on the left.
   ASSERT_TRUE(arrayOne.RemoveData("s", 0).IsOK());
   EXPECT_EQ(inlineOne, arrayOne);
   EXPECT_EQ(arrayOne, inlineOne);
}

TEST(MessageTest, FieldNameIteratorAndSorting)
{
   Message msg;
   ASSERT_TRUE(msg.AddInt32("c", 1).IsOK() && msg.AddString("a", "x").IsOK() && msg.AddInt32("b", 2).IsOK());
   std::string names;
   // The type filter skips the string field "a", and the rest come in the order they were added, c
   // before b.
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(B_INT32_TYPE); it.HasData(); it++)
      names += it.GetFieldName().Cstr();
   EXPECT_EQ(names, "cb");
   msg.SortFieldsByName();
   EXPECT_EQ(Describe(msg), "a:CSTR:1,b:LONG:1,c:LONG:1");
}

namespace
{

/** A value object with a flat form of its own type code, as address sets and control-point values are. */
class Pair : public Flattenable
{
public:
   Pair(int32 a = 0, int32 b = 0) : _a(a), _b(b) {}
   bool IsFixedSize() const override { return true; }
   uint32 TypeCode() const override { return MakeTypeCode("PAIR"); }
   // Two 4-byte numbers; this size must agree with the offsets in Flatten() and the check in
   // Unflatten().
   uint32 FlattenedSize() const override { return 8; }
   void Flatten(uint8* buffer) const override
   {
      StoreLittleEndian<int32>(buffer, _a);
      StoreLittleEndian<int32>(buffer + 4, _b);
   }
   status_t Unflatten(const uint8* buffer, uint32 size) override
   {
      // Checked before either member is written, so a refused buffer leaves the object as it was.
      if (size != 8) return B_BAD_DATA;
      _a = LoadLittleEndian<int32>(buffer);
      _b = LoadLittleEndian<int32>(buffer + 4);
      return B_NO_ERROR;
   }
   // Both adds run even if one fails, since | does not short-circuit.
   status_t SaveToArchive(Message& archive) const { return archive.AddInt32("a", _a) | archive.AddInt32("b", _b); }
   bool operator==(const Pair& rhs) const { return (_a == rhs._a) && (_b == rhs._b); }

private:
   int32 _a, _b;
};

} // namespace

TEST(MessageTest, FlattenableValueObjects)
{
   Message msg;
   ASSERT_TRUE(msg.AddFlat("p", Pair(1, 2)).IsOK());
   ASSERT_TRUE(msg.AddFlat("p", Pair(3, 4)).IsOK());
   EXPECT_EQ(msg.GetFieldTypeForName("p"), MakeTypeCode("PAIR"));
   ASSERT_TRUE(msg.ReplaceFlat(false, "p", 1, Pair(5, 6)).IsOK());

   Pair out;
   ASSERT_TRUE(msg.FindFlat("p", 1, out).IsOK());
   EXPECT_EQ(out, Pair(5, 6));
   EXPECT_EQ(msg.FindFlat("p", 2, out), B_DATA_NOT_FOUND);
   ASSERT_TRUE(msg.AddInt32("n", 1).IsOK());
   EXPECT_EQ(msg.FindFlat("n", 0, out), B_TYPE_MISMATCH);

   // The flat form carries the objects as raw items of their own code.
   const Bytes flat = Flat(msg);
   Message back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   // The field now comes from flat bytes, so the find has to rebuild the object through Pair's own
   // Unflatten().
   ASSERT_TRUE(back.FindFlat("p", 0, out).IsOK());
   EXPECT_EQ(out, Pair(1, 2));

   // A nested message is found as a live object and copied into the caller's message.
   MessageRef nested = GetMessageFromPool(8);
   ASSERT_TRUE(nested()->AddString("s", "inside").IsOK());
   ASSERT_TRUE(msg.AddMessage("m", nested).IsOK());
   Message copy;
   ASSERT_TRUE(msg.FindFlat("m", 0, copy).IsOK());
   EXPECT_EQ(copy, *nested());

   // The object is stored as a nested message filled by SaveToArchive(), not in flat form, so its
   // members can be read by name.
   ASSERT_TRUE(msg.AddArchiveMessage("archive", Pair(7, 8)).IsOK());
   int32 b = 0;
   ASSERT_TRUE(msg.GetMessage("archive")()->FindInt32("b", b).IsOK());
   EXPECT_EQ(b, 8);
}
