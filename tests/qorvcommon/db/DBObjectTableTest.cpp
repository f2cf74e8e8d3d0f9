/*
 * Packs a table of keyed database objects into one message and reads it back, with a description
 * that depends on the number of objects. Archives and keys travel in two parallel fields, drg_obj
 * and drg_key, matched by position, so many of the cases vary the lengths and types of those two
 * fields. Parsing yields archives, not objects; turning one into an object is left to the caller.
 */
#include <gtest/gtest.h>

#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTriset.h"
#include "qorvcommon/db/DBObjectTable.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Null when memory runs out, otherwise a reference that owns the node.
Ref<CoreDBObject> Node(const char* name, float x)
{
   CoreTesseraNode* n = newnothrow CoreTesseraNode;
   if (n == nullptr) return Ref<CoreDBObject>();
   n->SetName(name);
   n->SetPosition(Point(x, 0));
   return Ref<CoreDBObject>(n);
}

Ref<CoreDBObject> Triset(int32 a, int32 b, int32 c)
{
   CoreTriset* t = newnothrow CoreTriset(a, b, c);
   return Ref<CoreDBObject>(t);
}

// A table message built by hand: objects first, then keys.
Message HandMade(uint32 numObjects, uint32 numKeys)
{
   // Archive i has type code 100 + i and key 10 * i, so a wrong pairing is visible: key 10 must
   // lead to code 101.
   Message m;
   for (uint32 i = 0; i < numObjects; i++) EXPECT_TRUE(m.AddMessage("drg_obj", GetMessageFromPool(100 + i)).IsOK());
   for (uint32 i = 0; i < numKeys; i++) EXPECT_TRUE(m.AddInt32("drg_key", static_cast<int32>(10 * i)).IsOK());
   return m;
}

} // namespace

TEST(DBObjectTableTest, MakeAndParseRoundTrip)
{
   Hashtable<int32, Ref<CoreDBObject>> table;
   // The keys are in neither rising nor falling order, so the walk below shows that the table's
   // own order is kept.
   ASSERT_TRUE(table.Put(7, Node("a", 1.0f)).IsOK());
   ASSERT_TRUE(table.Put(-3, Triset(1, 2, 3)).IsOK());
   ASSERT_TRUE(table.Put(5, Node("b", 2.0f)).IsOK());

   const MessageRef msg = MakeDBObjectMessage(table);
   ASSERT_TRUE(msg());
   EXPECT_EQ(msg()->what, DB_OBJECT_TYPE_TESSERA_NODE); // the last object's type code
   EXPECT_EQ(msg()->GetNumValuesInName("drg_key", B_INT32_TYPE), 3u);

   Hashtable<int32, MessageRef> parsed;
   ASSERT_TRUE(ParseDBObjectMessage(*msg(), parsed).IsOK());
   ASSERT_EQ(parsed.GetNumItems(), 3u);
   auto iter = parsed.GetIterator();
   // Both tables are walked in step, which works only if parsing keeps the order.
   for (auto orig = table.GetIterator(); orig.HasCurrent(); orig++, iter++)
   {
      ASSERT_TRUE(iter.HasCurrent());
      EXPECT_EQ(iter.CurrentKey(), orig.CurrentKey());
      const Message& archive = *iter.CurrentValue()();
      EXPECT_EQ(archive.what, orig.CurrentValue()()->TypeCode());

      // The caller picks the class; the object read back equals the one sent.
      Ref<CoreDBObject> back = (archive.what == DB_OBJECT_TYPE_TRISET) ? Triset(0, 0, 0) : Node("", 0);
      // The target starts with other values, so equality must come from the archive.
      ASSERT_TRUE(back()->SetFromArchive(archive).IsOK());
      EXPECT_TRUE(back()->IsEqualTo(*orig.CurrentValue()()));
   }

   // A node and then a triset: the message takes the triset's code.
   Hashtable<int32, Ref<CoreDBObject>> mixed;
   ASSERT_TRUE(mixed.Put(1, Node("n", 0)).IsOK());
   ASSERT_TRUE(mixed.Put(2, Triset(1, 2, 3)).IsOK());
   const MessageRef mixedMsg = MakeDBObjectMessage(mixed);
   ASSERT_TRUE(mixedMsg());
   // Compared with the number itself, so a changed constant would be noticed.
   EXPECT_EQ(mixedMsg()->what, 0x64626F69u);
}

TEST(DBObjectTableTest, MakeGivesAllOrNothing)
{
   Hashtable<int32, Ref<CoreDBObject>> empty;
   // An empty table gives a null reference, not an empty message.
   EXPECT_TRUE(MakeDBObjectMessage(empty).IsNull());

   Hashtable<int32, Ref<CoreDBObject>> withHole;
   ASSERT_TRUE(withHole.Put(1, Node("n", 0)).IsOK());
   // One null object spoils the whole result, although the entry before it is good.
   ASSERT_TRUE(withHole.Put(2, Ref<CoreDBObject>()).IsOK());
   EXPECT_TRUE(MakeDBObjectMessage(withHole).IsNull());
}

TEST(DBObjectTableTest, ParsePairsUpObjectsWithKeys)
{
   struct Case
   {
      // numPairs counts what is in the table afterwards, even on failure: with 3 objects and 2
      // keys the first two pairs are stored before the third finds no key.
      uint32 numObjects, numKeys, numPairs;
      status_t result;
   };
   const Case cases[] = {
       {3, 2, 2, B_DATA_NOT_FOUND}, // an archive without its key
       {2, 1, 1, B_DATA_NOT_FOUND}, // the same when the one key is the field's single value
       {1, 0, 0, B_DATA_NOT_FOUND}, // no key field at all
       {2, 3, 2, B_NO_ERROR},       // a spare key is ignored
       {0, 2, 0, B_NO_ERROR},       // no objects
       {2, 2, 2, B_NO_ERROR},
   };
   for (const Case& c : cases)
   {
      // Qualified because corvid has a Message of its own.
      SCOPED_TRACE(testing::Message() << c.numObjects << " objects, " << c.numKeys << " keys");
      Hashtable<int32, MessageRef> table;
      EXPECT_EQ(ParseDBObjectMessage(HandMade(c.numObjects, c.numKeys), table), c.result);
      EXPECT_EQ(table.GetNumItems(), c.numPairs);
      for (uint32 i = 0; i < c.numPairs; i++)
      {
         const MessageRef* archive = table.Get(static_cast<int32>(10 * i));
         ASSERT_NE(archive, nullptr);
         EXPECT_EQ((*archive)()->what, 100 + i);
      }
   }
}

TEST(DBObjectTableTest, ParseAddsToTheTableAndSharesArchives)
{
   Message m;
   const MessageRef first = GetMessageFromPool(1), second = GetMessageFromPool(2), third = GetMessageFromPool(3);
   ASSERT_TRUE(m.AddMessage("drg_obj", first).IsOK());
   ASSERT_TRUE(m.AddMessage("drg_obj", second).IsOK());
   ASSERT_TRUE(m.AddMessage("drg_obj", third).IsOK());
   ASSERT_TRUE(m.AddInt32("drg_key", 5).IsOK());
   ASSERT_TRUE(m.AddInt32("drg_key", 6).IsOK());
   ASSERT_TRUE(m.AddInt32("drg_key", 5).IsOK()); // 5 again

   Hashtable<int32, MessageRef> table;
   // Already in the table, to show that parsing adds to it without clearing it.
   ASSERT_TRUE(table.Put(99, GetMessageFromPool(0)).IsOK());
   ASSERT_TRUE(ParseDBObjectMessage(m, table).IsOK());
   // 99, 5 and 6: the second 5 replaces a value and adds no entry.
   ASSERT_EQ(table.GetNumItems(), 3u);
   auto it = table.GetIterator();
   EXPECT_EQ(it.CurrentKey(), 99);
   it++;
   EXPECT_EQ(it.CurrentKey(), 5);           // the first position...
   EXPECT_EQ(it.CurrentValue()(), third()); // ...and the later archive, shared
   it++;
   EXPECT_EQ(it.CurrentKey(), 6);
   EXPECT_EQ(it.CurrentValue()(), second());
}

TEST(DBObjectTableTest, ParseStopsAtForeignFields)
{
   Message wrongObjects;
   ASSERT_TRUE(wrongObjects.AddString("drg_obj", "not a message").IsOK());
   ASSERT_TRUE(wrongObjects.AddInt32("drg_key", 1).IsOK());
   Hashtable<int32, MessageRef> table;
   // A field of another type counts as having no objects, so this succeeds like an empty message.
   // Mistyped keys, below, count as missing and fail, because an object is waiting for one.
   EXPECT_TRUE(ParseDBObjectMessage(wrongObjects, table).IsOK());
   EXPECT_EQ(table.GetNumItems(), 0u);

   Message wrongKeys;
   ASSERT_TRUE(wrongKeys.AddMessage("drg_obj", GetMessageFromPool(1)).IsOK());
   ASSERT_TRUE(wrongKeys.AddInt64("drg_key", 1).IsOK());
   EXPECT_EQ(ParseDBObjectMessage(wrongKeys, table), B_DATA_NOT_FOUND);
   EXPECT_EQ(table.GetNumItems(), 0u);
}

TEST(DBObjectTableTest, Description)
{
   // Only a count of exactly 1 takes the first text; 0 takes the second.
   for (uint32 n : {0u, 1u, 2u})
   {
      Message m = HandMade(n, n);
      ASSERT_TRUE(AddDBObjectDescription(m, "one node", "nodes").IsOK());
      String desc;
      ASSERT_TRUE(ParseDBObjectDescription(m, desc).IsOK());
      EXPECT_EQ(desc, (n == 1) ? "one node" : "nodes") << n;
   }

   Message none;
   String desc("untouched");
   EXPECT_EQ(ParseDBObjectDescription(none, desc), B_DATA_NOT_FOUND);
   Message wrongType;
   ASSERT_TRUE(wrongType.AddInt32("drg_desc", 1).IsOK());
   EXPECT_EQ(ParseDBObjectDescription(wrongType, desc), B_DATA_NOT_FOUND);
   // Reading treats the wrong type as absent, but adding to the mistyped field is an error.
   EXPECT_EQ(AddDBObjectDescription(wrongType, "a", "b"), B_TYPE_MISMATCH);
}
