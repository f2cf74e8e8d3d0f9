// The set factories and the archive form of sets: type codes, pools, unknown codes, the archive's field and the
// iteration limit.
#include <gtest/gtest.h>

#include <thread>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/FakeAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

TEST(SetTypeCodesTest, Values)
{
   const struct
   {
      uint32 code;
      const char* text;
   } codes[] = {
       {LIST_ADDRESS_SET_TYPE_CODE, "csi1"},          {BLOCK_ADDRESS_SET_TYPE_CODE, "csi2"},
       {TABLE_ADDRESS_SET_TYPE_CODE, "csi3"},         {MULTI_ADDRESS_SET_TYPE_CODE, "csi4"},
       {INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE, "csi5"}, {SINGLE_ADDRESS_SET_TYPE_CODE, "csi6"},
       {FILTER_ADDRESS_SET_TYPE_CODE, "csi7"},        {LIST_VALUE_SET_TYPE_CODE, "cvi1"},
       {TABLE_VALUE_SET_TYPE_CODE, "cvi2"},           {MULTI_VALUE_SET_TYPE_CODE, "cvi3"},
       {SINGLE_VALUE_SET_TYPE_CODE, "cvi4"},          {FILTER_VALUE_SET_TYPE_CODE, "cvi5"},
       {NEGATE_VALUE_SET_TYPE_CODE, "cvi6"},
   };
   for (const auto& c : codes)
   {
      // The first character lands in the top byte, so "csi1" gives 0x63736931. Going through uint8
      // first keeps a negative char from spreading its sign bits over the other bytes.
      const uint32 expected = (uint32(uint8(c.text[0])) << 24) | (uint32(uint8(c.text[1])) << 16) |
                              (uint32(uint8(c.text[2])) << 8) | uint32(uint8(c.text[3]));
      EXPECT_EQ(c.code, expected) << c.text;
   }
}

// Asks for sets by code alone, with no archive to fill them, and checks the state in which each
// kind is handed out. The pool counts at the end depend on all the requests before them.
TEST(SetFactoryTest, BareCodes)
{
   ControlPointAddressSetFactory addresses;
   ControlPointValueSetFactory values;

   AddressSetRef list = addresses.GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   ListAddressSet* l = dynamic_cast<ListAddressSet*>(list());
   ASSERT_NE(l, nullptr);
   EXPECT_EQ(l->GetSize(), 0u);
   // The set is made dirty before its only reference is dropped, so leftover contents would show
   // up in the next set of this kind. The raw pointer l must not be used after the Reset.
   ASSERT_TRUE(l->GetAddresses().AddTail(ControlPointAddress(0x8018, 1)).IsOK());
   list.Reset();
   list = addresses.GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   ASSERT_NE(list(), nullptr);
   EXPECT_EQ(list()->GetSize(), 0u) << "a set back from its pool starts empty again";

   AddressSetRef single = addresses.GetControlPointAddressSet(SINGLE_ADDRESS_SET_TYPE_CODE);
   ASSERT_NE(dynamic_cast<SingleAddressSet*>(single()), nullptr);
   EXPECT_EQ(single()->GetFirstAddress(), ControlPointAddress());

   ValueSetRef vlist = values.GetControlPointValueSet(LIST_VALUE_SET_TYPE_CODE);
   ListValueSet* vl = dynamic_cast<ListValueSet*>(vlist());
   ASSERT_NE(vl, nullptr);
   EXPECT_EQ(vl->GetRepeatIndex(), -1);
   EXPECT_EQ(vl->GetDeclaredNumValues(), -1);
   EXPECT_EQ(vl->GetValues().GetNumItems(), 0u);

   ValueSetRef vsingle = values.GetControlPointValueSet(SINGLE_VALUE_SET_TYPE_CODE);
   SingleValueSet* vs = dynamic_cast<SingleValueSet*>(vsingle());
   ASSERT_NE(vs, nullptr);
   // A fresh single value set already counts one value, although that value is unset.
   EXPECT_EQ(vs->GetCount(), 1u);
   EXPECT_EQ(vs->GetValue().GetValueType(), VALUE_TYPE_UNSET);

   // Three address requests were made, but two of them used the list code and share a pool.
   EXPECT_EQ(addresses.GetNumPools(), 2u) << "one pool per requested code";
   EXPECT_EQ(values.GetNumPools(), 2u);
}

TEST(SetFactoryTest, UnknownCodesGiveNullAndOneLogLineEachTime)
{
   ControlPointAddressSetFactory addresses;
   ControlPointValueSetFactory values;
   // Capture has to begin before the first request, since the checks below rely on the position of
   // each line in events.
   LogCapture log;
   EXPECT_TRUE(addresses.GetControlPointAddressSet(0x63736938).IsNull()); // 'csi8'
   // A message is looked up by its what-code, so this fails just like the bare code above and must
   // log the same text.
   EXPECT_TRUE(addresses.GetControlPointAddressSet(Message(0x63736938)).IsNull());
   EXPECT_TRUE(addresses.GetControlPointAddressSet(LIST_VALUE_SET_TYPE_CODE).IsNull()); // a value-set code
   EXPECT_TRUE(values.GetControlPointValueSet(LIST_ADDRESS_SET_TYPE_CODE).IsNull());
   ASSERT_EQ(log.events.size(), 4u);
   // The log prints the code in decimal: 1668507960 is 0x63736938.
   EXPECT_EQ(log.events[0].text, "GetControlPointAddressSet():  Unknown type code 1668507960\n");
   EXPECT_EQ(log.events[1].text, log.events[0].text);
   EXPECT_EQ(log.events[2].text, "GetControlPointAddressSet():  Unknown type code 1668704561\n");
   EXPECT_EQ(log.events[3].text, "GetControlPointValueSet():  Unknown type code 1668507953\n");
   EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
   EXPECT_EQ(addresses.GetNumPools(), 0u) << "an unknown code is not remembered";
}

// A set is taken from the pool before its archive is read, so a failed read must give it back. The
// test shows this by object identity: one set is created and released, the bad archive is tried,
// and the next request must return that same object.
TEST(SetFactoryTest, RefusedArchiveGivesNullAndReturnsTheSetToItsPool)
{
   ControlPointAddressSetFactory addresses;
   Message bad(LIST_ADDRESS_SET_TYPE_CODE);
   // The bytes begin with a count of three in little-endian order, but only ten bytes follow, too
   // few for three addresses.
   const Bytes shortList = Cat({LE<uint32>(3), Bytes(10, 0)});
   ASSERT_TRUE(bad.AddData("cpas", B_RAW_TYPE, shortList.data(), static_cast<uint32>(shortList.size())).IsOK());

   AddressSetRef first = addresses.GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   ASSERT_TRUE(first.IsValid());
   // Kept as a bare pointer for comparison only; holding a reference instead would keep the set
   // out of the pool.
   const void* object = first();
   first.Reset();
   EXPECT_TRUE(addresses.GetControlPointAddressSet(bad).IsNull());
   AddressSetRef again = addresses.GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(again(), object) << "the refused set went back to the pool";
}

TEST(SetArchiveTest, ValueListWithRepeatsRoundTrips)
{
   ListValueSet list;
   // Two runs, 150 equal values and then 50 equal values, give the archive something to fold.
   for (uint32 i = 0; i < 200; i++) ASSERT_TRUE(list.GetValues().AddTail(Int32Value(i < 150 ? 1 : 2, 5)).IsOK());
   // Neither number follows from the 200 stored values, so both have to travel in the archive to
   // survive.
   list.SetRepeatIndex(-3);
   list.SetDeclaredNumValues(400);
   Message archive;
   ASSERT_TRUE(list.SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, LIST_VALUE_SET_TYPE_CODE);
   const void* data = nullptr;
   uint32 numBytes = 0;
   ASSERT_TRUE(archive.FindData("cpvs", B_RAW_TYPE, &data, &numBytes).IsOK());
   EXPECT_EQ(numBytes, list.FlattenedSize());
   // The bound works out at 50 bytes for 200 values, which cannot be met with even one byte per
   // value.
   EXPECT_LT(numBytes, 8u + 4u + 2 * 17u + 4u) << "runs are written as repeat bytes";

   ValueSetRef back = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
   const ListValueSet* l = dynamic_cast<const ListValueSet*>(back());
   ASSERT_NE(l, nullptr);
   // The lists are wrapped in values to make use of IsDeeplyEqualTo. Each wrapper gets a heap copy
   // because a Ref owns its object, while `list` lives on the stack and `l` belongs to `back`.
   ControlPointValue a, b;
   a.SetValueVList(Ref<ListValueSet>(new ListValueSet(list)));
   b.SetValueVList(Ref<ListValueSet>(new ListValueSet(*l)));
   EXPECT_TRUE(a.IsDeeplyEqualTo(b));
   EXPECT_EQ(l->CalculateChecksum(), list.CalculateChecksum());
}

TEST(SetArchiveTest, AddressListRoundTrips)
{
   // The two addresses are built from two and three tokens, so the archive has to keep the length
   // of each.
   const ListAddressSet list(ControlPointAddress(0x8018, 1), ControlPointAddress(0x800A, 0x8018, 2));
   Message archive;
   ASSERT_TRUE(list.SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, LIST_ADDRESS_SET_TYPE_CODE);
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   const ListAddressSet* l = dynamic_cast<const ListAddressSet*>(back());
   ASSERT_NE(l, nullptr);
   EXPECT_EQ(l->GetAddresses(), list.GetAddresses());

   // Reference kinds are read back as their owning kinds.
   const ControlPointAddress held(0x8018, 7);
   Message singleArchive;
   // The factory chooses the kind by the what-code. The archive of a reference set therefore has
   // to carry the code of the owning kind, which can hold the address by itself once it is read.
   ASSERT_TRUE(SingleReferenceAddressSet(held).SaveToArchive(singleArchive).IsOK());
   AddressSetRef single = GetDefaultAddressSetFactory()->GetControlPointAddressSet(singleArchive);
   ASSERT_NE(dynamic_cast<SingleAddressSet*>(single()), nullptr);
   EXPECT_EQ(single()->GetFirstAddress(), held);

   const ControlPointValue value = FloatValue(2.0f, 3);
   Message valueArchive;
   ASSERT_TRUE(SingleReferenceValueSet(value, 6).SaveToArchive(valueArchive).IsOK());
   ValueSetRef sv = GetDefaultValueSetFactory()->GetControlPointValueSet(valueArchive);
   const SingleValueSet* s = dynamic_cast<const SingleValueSet*>(sv());
   ASSERT_NE(s, nullptr);
   // The count is stored beside the value: six values come back from one stored value.
   EXPECT_EQ(s->GetCount(), 6u);
   EXPECT_TRUE(s->GetValue().IsDeeplyEqualTo(value));
}

TEST(SetArchiveTest, SetFromArchiveCases)
{
   ListAddressSet set(ControlPointAddress(0x8018, 1));
   // The type code is checked before anything is changed, so a mismatch leaves the one address in
   // place. With the right code and no field, the read succeeds and empties the set.
   EXPECT_EQ(set.SetFromArchive(Message(SINGLE_ADDRESS_SET_TYPE_CODE)), B_TYPE_MISMATCH);
   EXPECT_EQ(set.GetSize(), 1u);
   EXPECT_TRUE(set.SetFromArchive(Message(LIST_ADDRESS_SET_TYPE_CODE)).IsOK()) << "no field: no bytes";
   EXPECT_EQ(set.GetSize(), 0u);

   Message nested(LIST_ADDRESS_SET_TYPE_CODE);
   // The field has the right name but holds a message instead of raw bytes. The two families
   // report this differently: an address set gives B_TYPE_MISMATCH, a value list B_BAD_DATA.
   ASSERT_TRUE(nested.AddMessage("cpas", GetMessageFromPool(1)).IsOK());
   EXPECT_EQ(set.SetFromArchive(nested), B_TYPE_MISMATCH);
   ListValueSet values;
   // The message is reused for the value list: only its what-code changes, and a field under the
   // name that value sets read is added beside the old one.
   nested.what = LIST_VALUE_SET_TYPE_CODE;
   ASSERT_TRUE(nested.AddMessage("cpvs", GetMessageFromPool(1)).IsOK());
   EXPECT_EQ(values.SetFromArchive(nested), B_BAD_DATA);

   // Two archives in one message: the first is read.
   Message twice;
   ASSERT_TRUE(ListAddressSet(ControlPointAddress(0x8018, 1)).SaveToArchive(twice).IsOK());
   // Saving adds to the field rather than replacing it, so the message now holds a list of one
   // address followed by a list of two. The size of 1 below tells which was read.
   ASSERT_TRUE(
       ListAddressSet(ControlPointAddress(0x8018, 2), ControlPointAddress(0x8018, 3)).SaveToArchive(twice).IsOK());
   EXPECT_EQ(twice.GetNumValuesInName("cpas"), 2u);
   ASSERT_TRUE(set.SetFromArchive(twice).IsOK());
   ASSERT_EQ(set.GetSize(), 1u);
   EXPECT_EQ(set.GetFirstAddress(), ControlPointAddress(0x8018, 1));

   // A reference kind cannot be read.
   const ControlPointAddress held;
   SingleReferenceAddressSet ref(held);
   // The code matches here, so the refusal comes from the kind itself and not from the type check.
   EXPECT_EQ(ref.SetFromArchive(Message(SINGLE_ADDRESS_SET_TYPE_CODE)), B_UNIMPLEMENTED);
}

// The iteration limit, and the archive that must not claim success for a set it could not write.
TEST(SetArchiveTest, SetsTooLargeToIterate)
{
   const ListAddressSet small(ControlPointAddress(1));
   // The limit itself is still allowed; one more and the largest uint32 are refused.
   for (uint32 size : {MAX_ITERABLE_ADDRESS_SET_SIZE, MAX_ITERABLE_ADDRESS_SET_SIZE + 1, 0xFFFFFFFFu})
   {
      const set_test::FakeAddressSet set(size, 2);
      ControlPointAddressSetIterator iter;
      // The iterator is first loaded from another set, so that a refused GetIterator can be seen
      // to leave it alone. When the call succeeds, the first address must come from the new set
      // instead.
      ASSERT_TRUE(small.GetIterator(iter).IsOK());
      LogCapture log;
      const status_t ret = set.GetIterator(iter);
      if (size <= MAX_ITERABLE_ADDRESS_SET_SIZE)
      {
         EXPECT_TRUE(ret.IsOK());
         EXPECT_EQ(*iter.GetNextAddress(), set_test::FakeAddressSet::Nth(0));
         EXPECT_TRUE(log.events.empty());
         continue;
      }
      EXPECT_EQ(ret, B_TIMED_OUT) << size;
      // Checked before SaveToArchive and PrintToStream run, as these try to iterate too and may
      // log again.
      ASSERT_EQ(log.events.size(), 1u);
      EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
      EXPECT_EQ(log.events[0].text, "FakeAddressSet::GetIterator:  AddressSet size (" + std::to_string(size) +
                                        ") is too large to iterate over, GetIterator() failing to avoid denial of "
                                        "service!\n");
      const ControlPointAddress* kept = iter.GetNextAddress();
      ASSERT_NE(kept, nullptr) << "the iterator keeps what it held";
      EXPECT_EQ(*kept, ControlPointAddress(1));

      Message archive;
      // The status of GetIterator is passed on. It matters to the caller, because what is left in
      // the message, a list code without a field, would read back as a valid empty list.
      EXPECT_EQ(set.SaveToArchive(archive), B_TIMED_OUT);
      EXPECT_EQ(archive.what, LIST_ADDRESS_SET_TYPE_CODE) << "the what-code is set first";
      EXPECT_FALSE(archive.HasNames()) << "no field of stale bytes";

      testing::internal::CaptureStdout();
      set.PrintToStream();
      const std::string printed = testing::internal::GetCapturedStdout();
      // (the refusal's log line may appear between the two when the console log is on)
      EXPECT_NE(printed.find("contains " + std::to_string(size) + " addresses. Addresses are:\n"), std::string::npos);
      // Printing has no status to return, so it states the size first and then reports the failure
      // in its text.
      EXPECT_NE(printed.find("Error, could not get iterator!\n"), std::string::npos);
   }
}

TEST(SetArchiveTest, DefaultPrintOfAddressSets)
{
   testing::internal::CaptureStdout();
   const ListAddressSet empty;
   empty.PrintToStream();
   const std::string printed = testing::internal::GetCapturedStdout();
   // An empty set stops after the count, without the "Addresses are:" heading. The object's
   // address differs between runs, so the expected text is built from it.
   EXPECT_EQ(printed, "ListAddressSet " + HexPointer(&empty) + ":  contains 0 addresses.\n");
}

// Four threads each make 500 pairs of sets through the shared default factories, so pools are
// created, drained and refilled concurrently. The archive is finished before the threads start and
// is only read by them.
TEST(SetFactoryTest, ConcurrentUse)
{
   const ListValueSet list(Int32Value(1), Int32Value(2));
   Message archive;
   ASSERT_TRUE(list.SaveToArchive(archive).IsOK());
   std::atomic<uint32> failures{0};
   std::vector<std::thread> threads;
   for (uint32 t = 0; t < 4; t++)
      threads.emplace_back(
          [&]()
          {
             for (uint32 i = 0; i < 500; i++)
             {
                ValueSetRef v = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
                AddressSetRef a =
                    GetDefaultAddressSetFactory()->GetControlPointAddressSet(SINGLE_ADDRESS_SET_TYPE_CODE);
                uint32 n = 0;
                // The null checks come first because the calls after them go through the
                // references. An archived list of two values must count two each time; any other
                // number would mean that a set was shared or badly filled.
                if ((v.IsNull()) || (a.IsNull()) || (v()->GetNumValues(n).IsError()) || (n != 2)) failures++;
             }
          });
   // The threads capture local variables by reference, so all of them must be joined before the
   // function ends, and before the total is read.
   for (std::thread& t : threads) t.join();
   EXPECT_EQ(failures.load(), 0u);
}

// A kind built elsewhere registers its maker beside its code, and the factories make it from then on.
class LaterKind : public ListAddressSet
{
public:
   static constexpr uint32 CODE = 0x74737431; // 'tst1'
   // Storage and archive reading are inherited from ListAddressSet. Overriding the code is enough
   // for an archive to be written under it and accepted again.
   uint32 TypeCode() const override { return CODE; }
   const char* GetClassName() const override { return "LaterKind"; }
};

TEST(SetFactoryTest, KindsRegisterTheirMakers)
{
   // This factory is asked for the kind before it is registered and again at the end, to show that
   // registration reaches factories that already exist.
   ControlPointAddressSetFactory before;
   {
      // The inner scope ends the capture once the one expected refusal has been counted.
      LogCapture log;
      EXPECT_TRUE(before.GetControlPointAddressSet(LaterKind::CODE).IsNull());
      EXPECT_EQ(log.events.size(), 1u);
   }
   // The maker is filed under both family and code, so the same number could be used for a value
   // set without a clash.
   ASSERT_TRUE(RegisterSetKind(SetFamily::ADDRESS_SETS, LaterKind::CODE, MakeSetPool<LaterKind>).IsOK());
   EXPECT_EQ(FindSetKind(SetFamily::VALUE_SETS, LaterKind::CODE), nullptr) << "the families stay apart";

   ControlPointAddressSetFactory factory;
   // A lambda called on the spot fills the set and returns it, which lets `original` be const.
   const LaterKind original = []
   {
      LaterKind k;
      (void)k.GetAddresses().AddTail(ControlPointAddress(0x8018, 4));
      return k;
   }();
   Message archive;
   ASSERT_TRUE(original.SaveToArchive(archive).IsOK());
   AddressSetRef made = factory.GetControlPointAddressSet(archive);
   ASSERT_NE(dynamic_cast<LaterKind*>(made()), nullptr);
   EXPECT_EQ(made()->GetFirstAddress(), ControlPointAddress(0x8018, 4));
   // The same factory refused this code above. It must look the code up again on each request: a
   // stored failure would still give null here.
   EXPECT_TRUE(before.GetControlPointAddressSet(LaterKind::CODE).IsValid()) << "an unknown code was not remembered";
}

} // namespace
