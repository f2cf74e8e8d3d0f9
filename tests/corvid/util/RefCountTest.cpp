#include <gtest/gtest.h>

#include <unistd.h>

#include "corvid/util/ObjectPool.h"
#include "corvid/util/RefCount.h"

using namespace corvid;

namespace
{

class Item : public RefCountable
{
public:
   Item() = default;
   explicit Item(int* destroyed) : _destroyed(destroyed) {}
   ~Item() override
   {
      if (_destroyed) ++*_destroyed;
   }
   Ref<Item> child;
   int value = 0;

private:
   int* _destroyed = nullptr;
};

class OtherItem : public RefCountable
{
};

class CloneableItem : public RefCountable, public Cloneable
{
public:
   DECLARE_STANDARD_CLONE_METHOD(CloneableItem)
   int value = 0;
};

class BadCloneable : public CloneableItem
{
   // Inherits CloneImp() from CloneableItem, so a copy comes back with the wrong type.
};

} // namespace

TEST(RefCountTest, DefaultIsNullAndCounting)
{
   Ref<Item> r;
   EXPECT_TRUE(r.IsNull());
   EXPECT_TRUE(r.IsRefCounting());
   r.UnrefItem();
   EXPECT_TRUE(r.IsRefCounting());
}

TEST(RefCountTest, CountingAndNonCountingReferences)
{
   int destroyed = 0;
   Item* item = new Item(&destroyed);
   {
      Ref<Item> r;
      r.SetRef(item, true);
      EXPECT_EQ(item->GetRefCount(), 1u);
      {
         Ref<Item> copy(r);
         EXPECT_TRUE(copy.IsRefCounting());
         EXPECT_EQ(item->GetRefCount(), 2u);
         Ref<Item> uncounted(item, false);
         Ref<Item> copyOfUncounted(uncounted);
         EXPECT_FALSE(copyOfUncounted.IsRefCounting());
         EXPECT_EQ(item->GetRefCount(), 2u);
      }
      EXPECT_EQ(item->GetRefCount(), 1u);
      EXPECT_EQ(destroyed, 0);
   }
   EXPECT_EQ(destroyed, 1);

   // A non-counting reference never disposes, even of an object whose count is 0.
   Item onStack(&destroyed);
   {
      Ref<Item> r;
      r.SetRef(&onStack, false);
      EXPECT_EQ(onStack.GetRefCount(), 0u);
   }
   EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, SetRefOnTheCurrentObject)
{
   Item item;
   Ref<Item> r(&item, false);
   r.SetRef(&item, false); // same object and flag: nothing
   EXPECT_EQ(r.GetItemPointer(), &item);
   EXPECT_EQ(item.GetRefCount(), 0u);

   r.SetRef(&item, true); // starts counting, keeps the pointer
   EXPECT_EQ(r.GetItemPointer(), &item);
   EXPECT_TRUE(r.IsRefCounting());
   EXPECT_EQ(item.GetRefCount(), 1u);

   item.IncrementRefCount(); // keep the stack object from being deleted when the count is released
   r.SetRef(&item, false);   // stops counting: releases and ends null, non-counting
   EXPECT_TRUE(r.IsNull());
   EXPECT_FALSE(r.IsRefCounting());
   EXPECT_EQ(item.GetRefCount(), 1u);
}

TEST(RefCountTest, SetRefToNullKeepsTheRequestedFlag)
{
   int destroyed = 0;
   Ref<Item> r(new Item(&destroyed));
   r.SetRef(nullptr, false);
   EXPECT_EQ(destroyed, 1);
   EXPECT_TRUE(r.IsNull());
   EXPECT_FALSE(r.IsRefCounting());

   r.SetRef(new Item(&destroyed), true);
   r.SetRef(nullptr, true);
   EXPECT_EQ(destroyed, 2);
   EXPECT_TRUE(r.IsRefCounting());
}

TEST(RefCountTest, MoveLeavesSourceNullAndCountUnchanged)
{
   Ref<Item> a(new Item);
   Item* item = a();
   Ref<Item> b(std::move(a));
   EXPECT_TRUE(a.IsNull());
   EXPECT_FALSE(a.IsRefCounting());
   EXPECT_EQ(b(), item);
   EXPECT_EQ(item->GetRefCount(), 1u);

   Ref<Item> c(new Item);
   c = std::move(b);
   EXPECT_EQ(c(), item);
   EXPECT_EQ(item->GetRefCount(), 1u);
}

// An object kept alive only by the object that the reference is leaving must not be freed on the way.
TEST(RefCountTest, AssigningAnObjectOwnedByTheOldOneFreesNothingEarly)
{
   int destroyed = 0;
   Ref<Item> r(new Item(&destroyed));
   r->child.SetRef(new Item(&destroyed));
   r->child->value = 42;
   r = r->child; // the old object (and its child reference) goes away during the assignment
   EXPECT_EQ(destroyed, 1);
   ASSERT_TRUE(r.IsValid());
   EXPECT_EQ(r->value, 42);
   EXPECT_EQ(r->GetRefCount(), 1u);

   r->child.SetRef(new Item(&destroyed));
   r->child->value = 7;
   r.SetRef(r->child.GetItemPointer(), true);
   EXPECT_EQ(destroyed, 2);
   EXPECT_EQ(r->value, 7);

   // A chain whose nodes are held only by their predecessors, walked in place.
   r->child.SetRef(new Item(&destroyed));
   r->child->child.SetRef(new Item(&destroyed));
   while (r->child.IsValid()) r = r->child;
   EXPECT_EQ(destroyed, 4);
   r.Reset();
   EXPECT_EQ(destroyed, 5);
}

TEST(RefCountTest, HashAndEqualityIgnoreTheCountingFlag)
{
   Item item;
   item.IncrementRefCount(); // the counting reference below must not delete a stack object
   Ref<Item> counting(&item, true);
   Ref<Item> uncounted(&item, false);
   EXPECT_TRUE(counting == uncounted);
   EXPECT_EQ(counting.HashCode(), uncounted.HashCode());
   Item other;
   EXPECT_FALSE(counting == Ref<Item>(&other, false));
   counting.Reset();
}

TEST(RefCountTest, ConversionsAndSetFromRefCountableRef)
{
   Ref<Item> item(new Item);
   RefCountableRef base(item);
   EXPECT_EQ(item->GetRefCount(), 2u);
   ConstRef<Item> constItem = item;
   EXPECT_EQ(item->GetRefCount(), 3u);

   Ref<Item> back;
   EXPECT_EQ(back.SetFromRefCountableRef(base), B_NO_ERROR);
   EXPECT_EQ(back(), item());

   Ref<OtherItem> other(new OtherItem);
   EXPECT_EQ(back.SetFromRefCountableRef(other), B_BAD_ARGUMENT);
   EXPECT_EQ(back(), item()); // unchanged

   EXPECT_EQ(back.SetFromRefCountableRef(RefCountableRef()), B_NO_ERROR);
   EXPECT_TRUE(back.IsNull());
}

TEST(RefCountTest, CloneOfHeapAndNullObjects)
{
   EXPECT_TRUE(Ref<CloneableItem>().Clone().IsNull());

   Ref<CloneableItem> a(new CloneableItem);
   a->value = 5;
   Ref<CloneableItem> b = a.Clone();
   ASSERT_TRUE(b.IsValid());
   EXPECT_NE(b(), a());
   EXPECT_EQ(b->value, 5);
   EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST(RefCountTest, CloneOfPooledObjectComesFromTheSamePool)
{
   ObjectPool<CloneableItem> pool;
   Ref<CloneableItem> a(pool.ObtainObject());
   a->value = 9;
   Ref<CloneableItem> b = a.Clone();
   ASSERT_TRUE(b.IsValid());
   EXPECT_EQ(b->GetManager(), &pool);
   EXPECT_EQ(b->value, 9);
   EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST(RefCountDeathTest, OddPointerAndMalformedCloneAreFatal)
{
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          alignas(8) static char storage[sizeof(Item) + 8];
          Ref<Item> r(reinterpret_cast<Item*>(storage + 1), false);
       },
       "Unaligned pointer detected!");
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          BadCloneable bad;
          delete bad.Clone();
       },
       "Clone\\(\\) detected a malformed Cloneable subclass-implementation");
}
