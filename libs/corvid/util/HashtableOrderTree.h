// A search tree over a hash table's iteration order, by which an ordered table finds a sorted place without walking.
#ifndef CORVID_UTIL_HASHTABLEORDERTREE_H
#define CORVID_UTIL_HASHTABLEORDERTREE_H

#include <cstddef>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** A splay tree of slot indices whose in-order walk is the table's iteration order, kept in step with every link
 *  and unlink of the order. A sorted table descends it to find where an entry goes: n insertions cost O(n log n)
 *  comparisons and steps amortised, in whatever order the keys come, crafted or not (splaying gives the bound with
 *  nothing random to guess), and an entry that goes next to the one put before it costs O(1).
 *
 *  The links live in one array the table owns: the root, then left, right and parent of each slot. This class is a
 *  view of that array. */
class HashtableOrderTree
{
public:
   static constexpr uint32 NONE = 0xFFFFFFFF;

   /** The links of an empty tree over a table of the given capacity; null when memory ran out. */
   static uint32* Allocate(uint32 capacity)
   {
      const uint64 count = 1 + (uint64)3 * capacity;
      if (count > (uint64)SIZE_MAX / sizeof(uint32)) return nullptr;
      uint32* links = newnothrow uint32[(size_t)count];
      if (links) links[0] = NONE;
      return links;
   }
   static void Free(uint32* links) { delete[] links; }

   explicit HashtableOrderTree(uint32* links) : _links(links) {}

   /** Puts the slot in right behind another one in the order (first when behind is NONE). */
   void InsertBehind(uint32 x, uint32 behind)
   {
      Left(x) = Right(x) = NONE;
      if (Root() == NONE)
      {
         Parent(x) = NONE;
         Root() = x;
         return;
      }
      // x becomes the leftmost node right of behind, or behind's right child; the path there is paid by the splay.
      uint32 at = (behind == NONE) ? Root() : Right(behind);
      if (at == NONE)
         Right(behind) = x;
      else
      {
         while (Left(at) != NONE) at = Left(at);
         Left(at) = x;
      }
      Parent(x) = (at == NONE) ? behind : at;
      Splay(x);
   }

   /** Takes the slot out of the tree. */
   void Remove(uint32 x)
   {
      Splay(x);
      const uint32 l = Left(x), r = Right(x);
      if (l == NONE)
      {
         Root() = r;
         if (r != NONE) Parent(r) = NONE;
         return;
      }
      // The left subtree's last node, splayed to its top, has no right child: the right subtree goes there.
      Parent(l) = NONE;
      Root() = l;
      uint32 m = l;
      while (Right(m) != NONE) m = Right(m);
      Splay(m);
      Right(m) = r;
      if (r != NONE) Parent(r) = m;
   }

   /** The last slot of the order that a new entry goes behind, given goesBehind(slot), which must hold for a prefix
    *  of the order and fail for the rest (as "not greater than the entry" does in a sorted order); NONE when it
    *  holds for none. Descends once: the InsertBehind() that follows splays the path. */
   template <typename GoesBehindFn>
   uint32 FindPlace(GoesBehindFn&& goesBehind) const
   {
      uint32 place = NONE;
      for (uint32 n = Root(); n != NONE;)
      {
         if (goesBehind(n))
         {
            place = n;
            n = Right(n);
         }
         else
            n = Left(n);
      }
      return place;
   }

   /** Makes a balanced tree of count slots, the first given and each next one by next(slot). */
   template <typename NextFn>
   void Build(uint32 first, uint32 count, NextFn&& next)
   {
      Root() = BuildAux(first, count, next);
      if (Root() != NONE) Parent(Root()) = NONE;
   }

private:
   uint32& Root() const { return _links[0]; }
   uint32& Left(uint32 x) const { return _links[1 + (size_t)3 * x]; }
   uint32& Right(uint32 x) const { return _links[2 + (size_t)3 * x]; }
   uint32& Parent(uint32 x) const { return _links[3 + (size_t)3 * x]; }

   // Moves x above its parent, keeping the in-order walk.
   void Rotate(uint32 x)
   {
      const uint32 p = Parent(x), g = Parent(p);
      if (Left(p) == x)
      {
         Left(p) = Right(x);
         if (Right(x) != NONE) Parent(Right(x)) = p;
         Right(x) = p;
      }
      else
      {
         Right(p) = Left(x);
         if (Left(x) != NONE) Parent(Left(x)) = p;
         Left(x) = p;
      }
      Parent(p) = x;
      Parent(x) = g;
      if (g == NONE)
         Root() = x;
      else if (Left(g) == p)
         Left(g) = x;
      else
         Right(g) = x;
   }

   // Brings x to the root: zig-zig steps rotate the parent first, zig-zag steps x twice.
   void Splay(uint32 x)
   {
      while (Parent(x) != NONE)
      {
         const uint32 p = Parent(x), g = Parent(p);
         if (g != NONE) Rotate(((Left(g) == p) == (Left(p) == x)) ? p : x);
         Rotate(x);
      }
   }

   // The balanced tree of the count slots from cursor on, which moves past them (recursion depth log2 of count).
   template <typename NextFn>
   uint32 BuildAux(uint32& cursor, uint32 count, NextFn& next)
   {
      if (count == 0) return NONE;
      const uint32 l = BuildAux(cursor, count / 2, next);
      const uint32 x = cursor;
      cursor = next(cursor);
      const uint32 r = BuildAux(cursor, count - count / 2 - 1, next);
      Left(x) = l;
      Right(x) = r;
      if (l != NONE) Parent(l) = x;
      if (r != NONE) Parent(r) = x;
      return x;
   }

   uint32* _links;
};

} // namespace corvid

#endif
