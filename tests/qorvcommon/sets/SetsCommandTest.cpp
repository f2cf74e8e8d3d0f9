// The sets command: its fields and their order, the flag word, all-or-nothing building, and every set kind
// carried through it and rebuilt by the factories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/FakeAddressSet.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"
#include "support/LogCapture.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;

namespace sets_command_test
{
using namespace value_test;
using set_test::Addresses;
using set_test::Make;
using set_test::Values;

using Addr = ControlPointAddress;

const uint32 SET_WHAT = 0x716e7434; // an operation code of the caller's choosing
// A and B share their first token and C does not, so the sets below mix addresses from two groups.
const Addr A(0x8018, 1), B(0x8018, 2), C(0x8019, 7);

// Collects the names in the order the message iterates them, so a comparison with a literal vector
// fails on a wrong order as well as on a missing or extra field.
std::vector<std::string> FieldNames(const Message& msg)
{
   std::vector<std::string> out;
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
      out.push_back(it.GetFieldName().Cstr());
   return out;
}

TEST(SetsCommandTest, FieldsInOrderAndTheFlagWord)
{
   const SingleAddressSet address(A);
   const SingleValueSet value(Int32Value(3));
   MixerFlags flags;
   // Bit 15 alone gives 1 << 15 = 32768, the word expected under "flags" below.
   flags.SetBit(15);
   MessageRef cmd = MakeSetsCommand(SET_WHAT, &address, &value, flags);
   ASSERT_NE(cmd(), nullptr);
   EXPECT_EQ(cmd()->what, SET_WHAT);
   // Addresses come first, then values, then flags. The exact comparison also rules out further
   // fields.
   EXPECT_EQ(FieldNames(*cmd()), (std::vector<std::string>{"a", "v", "flags"}));
   int32 word = 0;
   ASSERT_TRUE(cmd()->FindInt32("flags", word).IsOK());
   EXPECT_EQ(word, 32768);
   // A set travels as a nested message whose what is the set's type code. The factories choose the
   // class to build from that code.
   MessageRef a;
   ASSERT_TRUE(cmd()->FindMessage("a", a).IsOK());
   EXPECT_EQ(a()->what, SINGLE_ADDRESS_SET_TYPE_CODE);
   MessageRef v;
   ASSERT_TRUE(cmd()->FindMessage("v", v).IsOK());
   EXPECT_EQ(v()->what, SINGLE_VALUE_SET_TYPE_CODE);

   // A null set and a flag word with no bit set leave no field behind, so a reader has to treat a
   // missing "v" or "flags" as normal.
   MessageRef noFlags = MakeSetsCommand(SET_WHAT, &address, nullptr, MixerFlags());
   ASSERT_NE(noFlags(), nullptr);
   EXPECT_EQ(FieldNames(*noFlags()), (std::vector<std::string>{"a"}));

   // With nothing to carry, the result is still a valid message holding just the operation code.
   // Null is thus kept for failure, as AllOrNothing shows.
   MessageRef bare = MakeSetsCommand(SET_WHAT, nullptr, nullptr, MixerFlags());
   ASSERT_NE(bare(), nullptr);
   EXPECT_EQ(bare()->what, SET_WHAT);
   EXPECT_EQ(bare()->GetNumNames(), 0u);
}

TEST(SetsCommandTest, AllOrNothing)
{
   // One more than the largest size that may be iterated, so this set can't be written into a
   // command.
   const set_test::FakeAddressSet tooLarge(MAX_ITERABLE_ADDRESS_SET_SIZE + 1, 0);
   const ListValueSet values(Int32Value(1));
   // The value set is fine by itself, but one set that can't be saved makes the whole call return
   // null. The caller gets no command with "v" and a missing "a", which would look like a valid
   // one without addresses.
   EXPECT_TRUE(MakeSetsCommand(SET_WHAT, &tooLarge, &values, MixerFlags()).IsNull());
}

TEST(SetsCommandTest, LookupsThatFindNothing)
{
   // One address set goes in and no value set, so the command has a single "a" field and no "v".
   const ListAddressSet one(A);
   MessageRef cmd = MakeSetsCommand(SET_WHAT, &one, nullptr, MixerFlags());
   ASSERT_NE(cmd(), nullptr);
   // Index 1 lies past the one set that was added.
   EXPECT_TRUE(GetAddressSet(*cmd(), 1, nullptr).IsNull());
   EXPECT_TRUE(GetValueSet(*cmd()).IsNull());
   // The field name can be given by the caller, and here it names a field that the command lacks.
   EXPECT_TRUE(GetAddressSet(*cmd(), 0, "v").IsNull());
   // The same command read with the default arguments does find its set, so the nulls above come
   // from what was asked for and not from a bad command.
   ASSERT_NE(GetAddressSet(*cmd())(), nullptr);

   // The nested message sits in the right field but carries a value set's type code. The address
   // factory does not know that code, so the lookup gives null and logs the number in decimal.
   Message wrong(SET_WHAT);
   ASSERT_TRUE(wrong.AddMessage("a", GetMessageFromPool(LIST_VALUE_SET_TYPE_CODE)).IsOK());
   LogCapture log;
   EXPECT_TRUE(GetAddressSet(wrong).IsNull());
   EXPECT_TRUE(log.Contains("GetControlPointAddressSet():  Unknown type code 1668704561\n"));

   // A known code without content builds an empty set rather than null, so callers can tell an
   // empty list from an unknown kind.
   AddressSetRef empty = GetDefaultAddressSetFactory()->GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   ASSERT_NE(empty(), nullptr);
   EXPECT_EQ(empty()->GetSize(), 0u);
}

TEST(SetsCommandTest, EveryAddressKindRoundTrips)
{
   // C goes in before A, so the comparison of addresses would notice a table that came back sorted
   // instead of in insertion order.
   Hashtable<Addr, ControlPointValue> table;
   ASSERT_TRUE(table.Put(C, ControlPointValue()).IsOK());
   ASSERT_TRUE(table.Put(A, ControlPointValue()).IsOK());
   // This table holds a pointer to B, not B itself. B is a namespace constant and outlives both
   // the table and the set built over it.
   PointerAddressTable<Void> pointers;
   ASSERT_TRUE(pointers.Put(&B, Void()).IsOK());
   // Two members of different kinds, a list and a block, so that nested sets have to be rebuilt by
   // their own type codes too.
   Ref<MultiAddressSet> multi = Make<MultiAddressSet>();
   ASSERT_TRUE(multi()->GetSubsets().AddTail(Make<ListAddressSet>(A, B)).IsOK());
   ASSERT_TRUE(multi()->GetSubsets().AddTail(Make<BlockAddressSet>(Addr(0x8019, 0), Addr(0x8019, 2))).IsOK());

   const struct
   {
      const char* what;
      ConstAddressSetRef set;
      // The type code expected after the trip, which depends on the archived form and not on the
      // class that was sent. A pointer table has no readable form of its own and comes back as a
      // plain table set. The filter case has a null filter, and the block case runs from 3 down to
      // 0.
      uint32 codeBack;
   } cases[] = {
       {"list", Make<ListAddressSet>(A, C), LIST_ADDRESS_SET_TYPE_CODE},
       {"block", Make<BlockAddressSet>(Addr(0x8018, 3), Addr(0x8018, 0)), BLOCK_ADDRESS_SET_TYPE_CODE},
       {"table", Make<TableAddressSet<ControlPointValue>>(table), TABLE_ADDRESS_SET_TYPE_CODE},
       {"pointer table", Make<PointerTableAddressSet<Void>>(&pointers), TABLE_ADDRESS_SET_TYPE_CODE},
       {"multi", multi, MULTI_ADDRESS_SET_TYPE_CODE},
       {"single", Make<SingleAddressSet>(B), SINGLE_ADDRESS_SET_TYPE_CODE},
       {"filter", Make<FilterAddressSet>(ConstAddressSetRef(Make<ListAddressSet>(C, A)), ConstAddressFilterRef()),
        FILTER_ADDRESS_SET_TYPE_CODE},
   };
   for (const auto& c : cases)
   {
      MessageRef cmd = MakeSetsCommand(SET_WHAT, c.set(), nullptr, MixerFlags());
      ASSERT_NE(cmd(), nullptr) << c.what;
      ConstAddressSetRef back = GetAddressSet(*cmd());
      ASSERT_NE(back(), nullptr) << c.what;
      EXPECT_EQ(back()->TypeCode(), c.codeBack) << c.what;
      // Compares the addresses and their order with those of the set that was sent, so a matching
      // type code with wrong content still fails.
      EXPECT_EQ(Addresses(*back()), Addresses(*c.set())) << c.what;
      // Without this check two empty lists would compare equal and the case would prove nothing.
      EXPECT_FALSE(Addresses(*back()).empty()) << c.what;
   }
}

TEST(SetsCommandTest, EveryValueKindRoundTrips)
{
   // Values of two types under two addresses. The set built over this table sends the values
   // without their addresses.
   Hashtable<Addr, ControlPointValue> table;
   ASSERT_TRUE(table.Put(A, FloatValue(0.25f)).IsOK());
   ASSERT_TRUE(table.Put(B, Int32Value(-9)).IsOK());
   Ref<MultiValueSet> multi = Make<MultiValueSet>();
   ASSERT_TRUE(multi()->GetSubsets().AddTail(Make<ListValueSet>(Int32Value(1), Int32Value(2))).IsOK());
   ASSERT_TRUE(multi()->GetSubsets().AddTail(Make<SingleValueSet>(ControlPointValue("x"), 2)).IsOK());
   // The inner set mixes signs, 1.5 and -2.0, so losing the negation on the way would change both
   // values.
   Ref<NegateValueSet> negate = Make<NegateValueSet>();
   negate()->SetInnerSet(Make<ListValueSet>(FloatValue(1.5f), FloatValue(-2.0f)));
   // Pairs two addresses with two values and leaves both filter references null, so the trip has
   // to cope with absent filters.
   Ref<FilterValueSet> filter = Make<FilterValueSet>();
   filter()->SetMembers(Make<ListAddressSet>(A, B), Make<ListValueSet>(Int32Value(5), Int32Value(6)),
                        ConstAddressFilterRef(), ConstValueFilterRef());

   const struct
   {
      const char* what;
      ConstValueSetRef set;
      // As with the addresses, this is the code of the form that was written: the table of values
      // is archived as a list and comes back as one.
      uint32 codeBack;
   } cases[] = {
       {"list", Make<ListValueSet>(Int32Value(4), FloatValue(2.0f)), LIST_VALUE_SET_TYPE_CODE},
       {"table", Make<TableValueSet<Addr>>(table), LIST_VALUE_SET_TYPE_CODE},
       {"multi", multi, MULTI_VALUE_SET_TYPE_CODE},
       {"single", Make<SingleValueSet>(Int32Value(8), 4), SINGLE_VALUE_SET_TYPE_CODE},
       {"filter", filter, FILTER_VALUE_SET_TYPE_CODE},
       {"negate", negate, NEGATE_VALUE_SET_TYPE_CODE},
   };
   for (const auto& c : cases)
   {
      MessageRef cmd = MakeSetsCommand(SET_WHAT, nullptr, c.set(), MixerFlags());
      ASSERT_NE(cmd(), nullptr) << c.what;
      ConstValueSetRef back = GetValueSet(*cmd());
      ASSERT_NE(back(), nullptr) << c.what;
      EXPECT_EQ(back()->TypeCode(), c.codeBack) << c.what;
      const std::vector<ControlPointValue> want = Values(*c.set()), got = Values(*back());
      // The sizes must agree before the loop, since it indexes both vectors with the length of
      // got.
      ASSERT_EQ(got.size(), want.size()) << c.what;
      EXPECT_FALSE(got.empty()) << c.what;
      // Deep equality is the comparison that counts here, as the values must survive the trip in
      // full.
      for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(got[i].IsDeeplyEqualTo(want[i])) << c.what << " " << i;
   }
}

TEST(SetsCommandTest, EveryCodeReadsBackFromNoBytes)
{
   // The factory needs no more than the code to build these kinds, and the object it returns
   // reports that same code.
   const uint32 addressCodes[] = {LIST_ADDRESS_SET_TYPE_CODE,   BLOCK_ADDRESS_SET_TYPE_CODE,
                                  TABLE_ADDRESS_SET_TYPE_CODE,  MULTI_ADDRESS_SET_TYPE_CODE,
                                  SINGLE_ADDRESS_SET_TYPE_CODE, FILTER_ADDRESS_SET_TYPE_CODE};
   for (uint32 code : addressCodes)
   {
      AddressSetRef s = GetDefaultAddressSetFactory()->GetControlPointAddressSet(code);
      ASSERT_NE(s(), nullptr) << code;
      EXPECT_EQ(s()->TypeCode(), code);
   }
   // The table and negate codes are left out because the factory gives null for them when it has
   // the bare code, as checked at the end.
   const uint32 valueCodes[] = {LIST_VALUE_SET_TYPE_CODE, MULTI_VALUE_SET_TYPE_CODE, SINGLE_VALUE_SET_TYPE_CODE,
                                FILTER_VALUE_SET_TYPE_CODE};
   for (uint32 code : valueCodes)
   {
      ValueSetRef s = GetDefaultValueSetFactory()->GetControlPointValueSet(code);
      ASSERT_NE(s(), nullptr) << code;
      EXPECT_EQ(s()->TypeCode(), code);
   }
   // A null result has two forms. An unknown code is logged, as LookupsThatFindNothing shows,
   // while these two known codes return null without a log event. A negate set does come back in
   // EveryValueKindRoundTrips, where the command carries an inner set.
   LogCapture log;
   EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(TABLE_VALUE_SET_TYPE_CODE).IsNull());
   EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(NEGATE_VALUE_SET_TYPE_CODE).IsNull());
   EXPECT_TRUE(log.events.empty()) << "both codes are known: " << log.text;
}

} // namespace sets_command_test
