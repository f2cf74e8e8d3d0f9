/*
 * Describes a box of control-point addresses by two opposite corners: each token position has its
 * own span, and the box holds all combinations. Which corner has the larger token sets the walk's
 * direction along that position, so range tests sort the two ends first. Size, position lookups
 * and iterator share one numbering, in which the last varying token moves fastest; they must be
 * changed together. Two boxes merge when their union is itself a box, and the list merge applies
 * this to sorted neighbours, then within runs of one category until nothing more joins.
 */
#include "qorvcommon/sets/BlockAddressSet.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

// CreateImplementation and Clone draw their iterator states from this pool and return an empty
// reference when it cannot supply one.
static ProcessWide<ObjectPool<BlockAddressSetIteratorImplementation>> _blockAddressIteratorPool;
static const SetKindRegistration _blockAddressSetRegistration(SetFamily::ADDRESS_SETS, BLOCK_ADDRESS_SET_TYPE_CODE,
                                                              MakeSetPool<BlockAddressSet>);

namespace
{

constexpr uint32 NUM_POSITIONS = ControlPointAddress::NUM_TOKENS;

int32 Token(const ControlPointAddress& a, uint32 i)
{
   return a.GetToken(i);
}

// Both ends count, so a fixed token has span 1 and 5-3 has span 3. The difference is taken in 32
// bits, where two 16-bit tokens cannot overflow it.
uint64 Span(const ControlPointAddress& first, const ControlPointAddress& last, uint32 i)
{
   return static_cast<uint64>(std::abs(Token(first, i) - Token(last, i))) + 1;
}

int32 Lo(const ControlPointAddress& first, const ControlPointAddress& last, uint32 i)
{
   return (Token(first, i) < Token(last, i)) ? Token(first, i) : Token(last, i);
}

int32 Hi(const ControlPointAddress& first, const ControlPointAddress& last, uint32 i)
{
   return (Token(first, i) > Token(last, i)) ? Token(first, i) : Token(last, i);
}

bool Inside(int32 v, int32 lo, int32 hi)
{
   return (v >= lo) && (v <= hi);
}

// Products saturate instead of wrapping: eight spans of up to 65536 can exceed 64 bits.
constexpr uint64 TOO_LARGE = 0xFFFFFFFFFFFFFFFFull;

// The test divides, so it cannot wrap itself. An exact product equal to TOO_LARGE counts as too
// large as well, which keeps that value unambiguous, and once reached it sticks through further
// factors.
uint64 SaturatingProduct(uint64 a, uint64 b)
{
   if ((a == TOO_LARGE) || (b == TOO_LARGE)) return TOO_LARGE;
   if ((b != 0) && (a > (TOO_LARGE - 1) / b)) return TOO_LARGE;
   return a * b;
}

} // namespace

// Fixed tokens multiply by 1, so only the varying spans matter: 1-2 by 1-3 gives 6, a single
// address 1.
uint64 BlockAddressSet::GetSize64() const
{
   uint64 size = 1;
   for (uint32 i = NUM_POSITIONS; i > 0; i--) size = SaturatingProduct(size, Span(_first, _last, i - 1));
   return size;
}

uint32 BlockAddressSet::GetSize() const
{
   // Clamped rather than cut to 32 bits: a box of exactly 2^32 addresses would otherwise report 0.
   const uint64 size = GetSize64();
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

status_t BlockAddressSet::SaveToArchive(Message& archive) const
{
   // A box's flat form is its two corners, so even a box too large to walk can be archived.
   return AddFlatFormToArchive(archive);
}

void BlockAddressSet::PrintToStream() const
{
   printf("BlockAddressSet:  corner[0] is: ");
   _first.PrintToStream(false, nullptr);
   printf("                  corner[1] is: ");
   _last.PrintToStream(false, nullptr);
}

ConstAddressSetIteratorImplementationRef BlockAddressSet::CreateImplementation() const
{
   BlockAddressSetIteratorImplementation* imp = _blockAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   // Taking the reference before the list is built lets the object go again if a later step fails.
   ConstAddressSetIteratorImplementationRef ret(imp);

   Queue<int> varying;
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
      if ((Token(_first, i) != Token(_last, i)) && (varying.AddTail(static_cast<int>(i)).IsError()))
         return ConstAddressSetIteratorImplementationRef();
   // The walk steps the last varying token first, hence the index count - 1. With equal corners
   // that is -1, and the pending first address is the whole walk.
   imp->SetState(_first, _last, _first, static_cast<int32>(varying.GetNumItems()) - 1, &varying, true);
   return ret;
}

// The layout is a little-endian count followed by the corners at bytes 4 and 20. Equal corners are
// stored once, which takes 20 bytes instead of 36.
void BlockAddressSet::Flatten(uint8* buffer) const
{
   const bool one = (_first == _last);
   StoreLittleEndian(buffer, static_cast<uint32>(one ? 1 : 2));
   _first.Flatten(buffer + 4);
   if (!one) _last.Flatten(buffer + 20);
}

status_t BlockAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   // The corners are read into a queue first, so a failed read leaves this box as it was. A single
   // address becomes both corners, and addresses beyond the second are ignored.
   Queue<ControlPointAddress> corners;
   const status_t ret = UnflattenControlPointAddressesFromBuffer(corners, buffer, numBytes);
   if (ret.IsError()) return ret;
   switch (corners.GetNumItems())
   {
   case 0:
      _first = _last = ControlPointAddress();
      break;
   case 1:
      _first = _last = corners[0];
      break;
   default:
      _first = corners[0];
      _last = corners[1];
      break;
   }
   return B_NO_ERROR;
}

// Grows this box to the smallest one that holds both, which may take in addresses of neither: 1-2
// with 5-6 becomes 1-6. The low end goes into the first corner, so a span that ran downwards runs
// upwards afterwards. Merge therefore tries it on a copy.
void BlockAddressSet::Unify(const BlockAddressSet& other)
{
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
   {
      const int32 lo = std::min(Lo(_first, _last, i), Lo(other._first, other._last, i));
      const int32 hi = std::max(Hi(_first, _last, i), Hi(other._first, other._last, i));
      _first.SetToken(i, static_cast<int16>(lo));
      _last.SetToken(i, static_cast<int16>(hi));
   }
}

bool BlockAddressSet::CanIntersect(const BlockAddressSet& other) const
{
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
   {
      const int32 lo = Lo(_first, _last, i), hi = Hi(_first, _last, i);
      const int32 olo = Lo(other._first, other._last, i), ohi = Hi(other._first, other._last, i);
      // One token whose spans miss each other keeps the boxes apart, however much the others
      // overlap.
      if ((ohi < lo) || (olo > hi)) return false;
   }
   return true;
}

status_t BlockAddressSet::Intersect(const BlockAddressSet& other)
{
   // The result is built in copies, so a token without overlap found late leaves this box
   // unchanged.
   ControlPointAddress first = _first, last = _last;
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
   {
      const int32 lo = Lo(_first, _last, i), hi = Hi(_first, _last, i);
      const int32 olo = Lo(other._first, other._last, i), ohi = Hi(other._first, other._last, i);
      int32 f, l;
      // The other span lies within this one or equals it; it is taken low end first.
      if (Inside(olo, lo, hi) && Inside(ohi, lo, hi))
      {
         f = olo;
         l = ohi;
      }
      else if (Inside(lo, olo, ohi) && Inside(hi, olo, ohi))
      {
         // This span lies inside the other, so its ends stay where they are and its direction
         // survives.
         f = Token(_first, i);
         l = Token(_last, i);
      }
      else if (Inside(olo, lo, hi))
      {
         // Overlap at this span's upper end: 2-6 with 4-9 leaves 4-6.
         f = olo;
         l = hi;
      }
      else if (Inside(ohi, lo, hi))
      {
         // Overlap at this span's lower end: 4-9 with 2-6 leaves 4-6.
         f = lo;
         l = ohi;
      }
      else
         return B_DATA_NOT_FOUND;
      first.SetToken(i, static_cast<int16>(f));
      last.SetToken(i, static_cast<int16>(l));
   }
   _first = first;
   _last = last;
   return B_NO_ERROR;
}

// Counting shows whether the union holds extra addresses: its size must equal both sizes less
// their overlap. 1-3 with 2-5 gives 5 = 3 + 4 - 2 and merges, while 1-3 with 5-6 gives 6 against 5
// and does not. This box is changed last, so a refusal leaves it intact.
status_t BlockAddressSet::Merge(const BlockAddressSet& other, bool ordered)
{
   BlockAddressSet u(*this);
   u.Unify(other);
   // All three counts in 64 bits: a union beyond 32 bits is refused rather than compared after wrapping.
   const uint64 unionSize = u.GetSize64();
   if (unionSize > 0xFFFFFFFFull) return B_TIMED_OUT;
   const uint64 mine = GetSize64(), theirs = other.GetSize64();
   if ((mine > 0xFFFFFFFFull) || (theirs > 0xFFFFFFFFull)) return B_TIMED_OUT;
   const uint64 sum = mine + theirs;
   if (unionSize > sum) return B_DATA_NOT_FOUND;

   BlockAddressSet common(*this);
   const uint64 overlap = common.Intersect(other).IsOK() ? common.GetSize64() : 0;
   if (sum - overlap != unionSize) return B_DATA_NOT_FOUND;

   // An ordered merge also examines the first token whose ends differ. A shared token that rises
   // before it refuses the merge, because the joined walk would interleave the boxes: (1-2, 1-3)
   // followed by (1-2, 4-6) finishes the first box before the second, whereas the joined box goes
   // from (1, 1) to (1, 6) and then on to (2, 1).
   if (ordered)
   {
      uint32 i = 0;
      for (; i < NUM_POSITIONS; i++)
      {
         if ((Token(_first, i) != Token(other._first, i)) || (Token(_last, i) != Token(other._last, i))) break;
         if (Token(_first, i) < Token(_last, i)) return B_DATA_NOT_FOUND;
      }
      // Equal boxes stay apart, since merging them would drop the repeat from the walk.
      if (i == NUM_POSITIONS) return B_DATA_NOT_FOUND;
      // The other box may not lie before this one: 4-6 refuses 1-3 because 3 is below 4, while 1-3
      // can take in 4-6.
      if (Token(other._last, i) < Token(_first, i)) return B_DATA_NOT_FOUND;
   }

   _first = u._first;
   _last = u._last;
   return B_NO_ERROR;
}

uint32 BlockAddressSet::GetNumDimensions() const
{
   // Starts at 1, so a single address yields 1 and a box with two varying tokens 3.
   uint32 ret = 1;
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
      if (Token(_first, i) != Token(_last, i)) ret++;
   return ret;
}

String GetStringForAddressIndex(int16 token)
{
   // This token is written as 0 without asking the translator. Any other gets the translator's
   // word if there is one, else its number counted from 1, so token 4 becomes "5".
   if (token == 32765) return "0";
   const IAddressProtocolTranslator* t = GetDefaultAddressTranslator();
   String word;
   if ((t) && (t->ConvertTokenToString(token, word).IsOK())) return word;
   char buf[16];
   snprintf(buf, sizeof(buf), "%i", static_cast<int>(token) + 1);
   return buf;
}

String BlockAddressSet::ToString() const
{
   // The longer corner sets the length, so none of its tokens is dropped. Where the translator has
   // no words, a token 0 followed by a span 2-4 gives "1 3-5".
   const uint32 n = std::max(_first.GetLength(), _last.GetLength());
   String ret;
   for (uint32 i = 0; i < n; i++)
   {
      if (ret.HasChars()) ret += ' ';
      ret += GetStringForAddressIndex(_first.GetToken(i));
      if (_first.GetToken(i) != _last.GetToken(i))
      {
         ret += '-';
         ret += GetStringForAddressIndex(_last.GetToken(i));
      }
   }
   return ret;
}

// Reads the address as a number with one digit per token: the last token weighs 1, each earlier
// one the product of the spans after it. Digits are distances from the first corner, so downward
// spans work too. In the box (1-2, 1-3) the address (2, 3) is at 1 * 3 + 2 * 1 = 5, the last of
// six positions.
uint32 BlockAddressSet::GetIteratorPositionForAddress(const ControlPointAddress& a) const
{
   uint64 position = 0, weight = 1;
   for (uint32 i = NUM_POSITIONS; i > 0; i--)
   {
      const uint32 p = i - 1;
      if (!Inside(Token(a, p), Lo(_first, _last, p), Hi(_first, _last, p))) return 0xFFFFFFFF;
      position += static_cast<uint64>(std::abs(Token(a, p) - Token(_first, p))) * weight;
      if (position >= 0xFFFFFFFFull) return 0xFFFFFFFF;
      weight = SaturatingProduct(weight, Span(_first, _last, p));
   }
   return static_cast<uint32>(position);
}

// A box holds an address at most once, so at most one position is appended, with the offset added
// to the box's own numbering. An address outside is not an error and appends nothing.
status_t BlockAddressSet::FindWalkPositions(const ControlPointAddress& address, uint32 offset, Queue<uint32>& positions,
                                            uint32 maxPositions) const
{
   const uint32 position = GetIteratorPositionForAddress(address);
   if (position == 0xFFFFFFFF) return B_NO_ERROR; // outside the box, or past any walk
   return AddWalkPosition(positions, offset + position, maxPositions);
}

status_t BlockAddressSet::FindWalkPositionGrids(const ControlPointAddress& address, uint32 offset,
                                                WalkPositionGrids& grids, uint32 maxGrids, uint32* walkLength) const
{
   // Set before the lookup, so the caller learns the length even when the address is outside the
   // box.
   if (walkLength) *walkLength = GetSize();
   const uint32 position = GetIteratorPositionForAddress(address);
   if (position == 0xFFFFFFFF) return B_NO_ERROR;
   if (grids.GetNumGrids() >= maxGrids) return B_TOO_MANY_WALK_POSITIONS;
   return grids.AddPosition(offset + position);
}

// Undoes GetIteratorPositionForAddress with the same weights: in (1-2, 1-3), position 5 is 5 / 3 =
// 1 step along the first token and the remainder 2 along the second, which gives (2, 3). A
// position past the end gives the default address.
ControlPointAddress BlockAddressSet::GetAddressAtIteratorPosition(uint32 position) const
{
   if (position >= GetSize64()) return ControlPointAddress();
   uint64 weights[NUM_POSITIONS];
   uint64 w = 1;
   for (uint32 i = NUM_POSITIONS; i > 0; i--)
   {
      weights[i - 1] = w;
      w = SaturatingProduct(w, Span(_first, _last, i - 1));
   }
   ControlPointAddress ret = _first;
   uint64 p = position;
   for (uint32 i = 0; i < NUM_POSITIONS; i++)
   {
      if (Token(_first, i) == Token(_last, i)) continue;
      // A saturated weight exceeds any 32-bit position, so it yields 0 steps here and leaves p
      // unchanged.
      const uint64 offset = p / weights[i];
      p %= weights[i];
      const int32 step = (Token(_first, i) < Token(_last, i)) ? 1 : -1;
      ret.SetToken(i, static_cast<int16>(Token(_first, i) + step * static_cast<int32>(offset)));
   }
   return ret;
}

// Cuts a box that spans several categories into one box per combination of category tokens, each
// keeping the remaining tokens of both corners: three categories with a rest of 1-5 give three
// boxes of 1-5. A box within one category is passed on whole.
status_t BlockAddressSet::SplitNegativeIndices(Queue<BlockAddressSet>& out) const
{
   if (_first.CategoryMatches(_last)) return out.AddTail(*this).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;

   const uint32 k = _first.GetNumCategoryTokens();
   // Corners with different numbers of category tokens have no common place to cut.
   if (_last.GetNumCategoryTokens() != k) return B_UNIMPLEMENTED;

   // The tokens after the category are set to 0 in both corners, so the walk below meets each
   // category combination once.
   ControlPointAddress cf = _first, cl = _last;
   for (uint32 i = k; i < NUM_POSITIONS; i++)
   {
      cf.SetToken(i, 0);
      cl.SetToken(i, 0);
   }
   const BlockAddressSet categories(cf, cl);
   ControlPointAddressSetIterator iter;
   // Refuses a category box too large to walk, so that no piece is lost silently.
   status_t ret = categories.GetIterator(iter);
   if (ret.IsError()) return ret;
   const uint32 numPieces = categories.GetSize();
   // Sized in advance because the pieces are stored by index below.
   ret = out.EnsureSize(numPieces, true);
   if (ret.IsError()) return ret;
   for (uint32 j = 0; j < numPieces; j++)
   {
      const ControlPointAddress* a = iter.GetNextAddress();
      if (a == nullptr) return B_LOGIC_ERROR;
      ControlPointAddress pf = *a, pl = *a;
      for (uint32 i = k; i < NUM_POSITIONS; i++)
      {
         pf.SetToken(i, _first.GetToken(i));
         pl.SetToken(i, _last.GetToken(i));
      }
      out[j] = BlockAddressSet(pf, pl);
   }
   return B_NO_ERROR;
}

// Uses the corners as they stand, so 1-3 and 3-1 feed different bytes although they hold the same
// addresses.
void BlockAddressSet::AddHashParts(HashParts& parts) const
{
   uint8 first[ControlPointAddress::FlattenedSize()], last[ControlPointAddress::FlattenedSize()];
   _first.Flatten(first);
   _last.Flatten(last);
   parts.Bytes(first, sizeof(first)).Bytes(last, sizeof(last), 3);
}

int CompareBlockAddressRefsFunctor::Compare(const AddressSetRef& a, const AddressSetRef& b, void*) const
{
   // An empty reference sorts as the default address instead of being followed.
   const ControlPointAddress fa = a() ? a()->GetFirstAddress() : ControlPointAddress();
   const ControlPointAddress fb = b() ? b()->GetFirstAddress() : ControlPointAddress();
   const int c = fa.SmartCompare(fb);
   return (c < 0) ? -1 : ((c > 0) ? 1 : 0);
}

namespace
{

// Gives null for an empty reference as well as for a set of another kind; the merge loops pass
// over such entries.
BlockAddressSet* AsBlock(const AddressSetRef& r)
{
   return dynamic_cast<BlockAddressSet*>(r());
}

void RemoveNullEntries(Queue<AddressSetRef>& q)
{
   // Survivors move down over the gaps in their old order, then the surplus tail is dropped.
   uint32 kept = 0;
   for (uint32 i = 0; i < q.GetNumItems(); i++)
      if (q[i]()) q[kept++] = q[i];
   while (q.GetNumItems() > kept) (void)q.RemoveTail();
}

} // namespace

status_t BlockAddressSet::MergeSetList(Queue<AddressSetRef>& in, Queue<AddressSetRef>& out, bool checkValues,
                                       bool ordered)
{
   if (in.IsEmpty())
   {
      RemoveNullEntries(out);
      return B_NO_ERROR;
   }
   status_t ret = out.EnsureSize(out.GetNumItems() + in.GetNumItems());
   if (ret.IsError()) return ret;
   // The caller's queue is reordered here, and the merges below change the set objects that its
   // references share with the output.
   in.Sort(CompareBlockAddressRefsFunctor());

   if (out.AddTail(in[0]).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 i = 1; i < in.GetNumItems(); i++)
   {
      const AddressSetRef& e = in[i];
      BlockAddressSet* eb = AsBlock(e);
      BlockAddressSet* lastOut = AsBlock(out.Tail());
      // In this first pass values must be the same object to match; the second pass also accepts
      // equal contents.
      const bool tryIt = (eb != nullptr) && (lastOut != nullptr) &&
                         ((!checkValues) || (eb->_associatedValue == lastOut->_associatedValue));
      if ((tryIt) && (lastOut->Merge(*eb, ordered).IsOK())) continue;
      if (out.AddTail(e).IsError()) return B_OUT_OF_MEMORY;
   }

   uint32 runStart = 0;
   // The second pass cuts the queue into runs of one category and merges within each. The index
   // goes one past the last item so that the final run is closed too.
   for (uint32 i = 1; i <= out.GetNumItems(); i++)
   {
      bool endOfRun = (i == out.GetNumItems());
      if (!endOfRun)
      {
         const ControlPointAddress prev = out[i - 1]() ? out[i - 1]()->GetFirstAddress() : ControlPointAddress();
         const ControlPointAddress cur = out[i]() ? out[i]()->GetFirstAddress() : ControlPointAddress();
         endOfRun = !cur.CategoryMatches(prev);
      }
      if (endOfRun)
      {
         MergeSetListAux(out, checkValues, ordered, runStart, i);
         runStart = i;
      }
   }
   // Merged entries stay behind as empty slots until now, because removing them earlier would
   // shift the run indices.
   RemoveNullEntries(out);
   return B_NO_ERROR;
}

namespace
{

bool SameValues(const BlockAddressSet& a, const BlockAddressSet& b)
{
   const ControlPointValue* va = a._associatedValue;
   const ControlPointValue* vb = b._associatedValue;
   // Two boxes without a value match; a box with one and a box without do not.
   return (va == vb) || ((va) && (vb) && (*va == *vb));
}

/** A box of a long run with its spans, read once (the boxes are compared many times while they are sorted). */
struct RunBox
{
   BlockAddressSet* box = nullptr;
   uint32 slot = 0; // where it stands in the run's queue, to drop it there
   int32 lo[NUM_POSITIONS] = {};
   int32 hi[NUM_POSITIONS] = {};

   // Must be called again after a merge has changed the box, or the next sort would use its old
   // spans.
   void ReadSpans()
   {
      const ControlPointAddress first = box->GetFirstAddress(), last = box->GetLastAddress();
      for (uint32 t = 0; t < NUM_POSITIONS; t++)
      {
         lo[t] = Lo(first, last, t);
         hi[t] = Hi(first, last, t);
      }
   }
};

/** Orders boxes by their spans along every token but one, then by where they start along that one: boxes that may
 *  join along it come next to each other. */
struct CompareAlongTokenFunctor
{
   int Compare(const RunBox& a, const RunBox& b, void* cookie) const
   {
      // The cookie points at the token to join along. For the second token, (1, 1-3) and (1, 4-6)
      // end up adjacent, with (2, 1-3) after them.
      const uint32 along = *static_cast<const uint32*>(cookie);
      for (uint32 t = 0; t < NUM_POSITIONS; t++)
      {
         if (t == along) continue;
         if (a.lo[t] != b.lo[t]) return (a.lo[t] < b.lo[t]) ? -1 : 1;
         if (a.hi[t] != b.hi[t]) return (a.hi[t] < b.hi[t]) ? -1 : 1;
      }
      return (a.lo[along] < b.lo[along]) ? -1 : ((a.lo[along] > b.lo[along]) ? 1 : 0);
   }
};

/** A long run merged neighbour by neighbour: for each token, the boxes ordered along it, and each merged into the
 *  box before it where their union is a box; repeated until a round over the tokens merges nothing. */
void MergeLongRun(Queue<AddressSetRef>& sets, bool checkValues, bool ordered, uint32 start, uint32 end)
{
   // The entries hold plain pointers, kept alive by the references in the run. Sets that are not
   // boxes are left out and stay in their slots.
   Queue<RunBox> boxes;
   if (boxes.EnsureSize(end - start).IsError()) return; // unmerged is still right
   for (uint32 i = start; i < end; i++)
      if (BlockAddressSet* b = AsBlock(sets[i]))
      {
         RunBox r;
         r.box = b;
         r.slot = i;
         r.ReadSpans();
         (void)boxes.AddTail(r);
      }
   bool changed = true;
   // A join along one token can make boxes fit along another, so the rounds repeat. Each round
   // that changes anything leaves fewer boxes, which ends the loop.
   while (changed)
   {
      changed = false;
      for (uint32 along = 0; along < NUM_POSITIONS; along++)
      {
         boxes.Sort(CompareAlongTokenFunctor(), 0, Queue<RunBox>::ALL, &along);
         uint32 kept = 0;
         for (uint32 i = 0; i < boxes.GetNumItems(); i++)
         {
            if (kept > 0)
            {
               // The kept box grows as it absorbs, so 1-3, 4-6 and 7-9 become one in a single
               // pass.
               RunBox& a = boxes[kept - 1];
               const RunBox& b = boxes[i];
               if (((!checkValues) || (SameValues(*a.box, *b.box))) && (a.box->Merge(*b.box, ordered).IsOK()))
               {
                  // The slot is emptied after the merge has read the box; its entry is not kept,
                  // so the pointer is not used again.
                  sets[b.slot].Reset();
                  a.ReadSpans();
                  changed = true;
                  continue;
               }
            }
            boxes[kept++] = boxes[i];
         }
         boxes.TruncateToLength(kept);
      }
   }
}

} // namespace

void BlockAddressSet::MergeSetListAux(Queue<AddressSetRef>& sets, bool checkValues, bool ordered, uint32 start,
                                      uint32 end)
{
   end = std::min(end, sets.GetNumItems());
   // Trying every pair costs the square of the run's length, so long runs go to the neighbour
   // merge instead.
   if ((start < end) && (end - start > MAX_PAIRWISE_MERGE_RUN))
   {
      MergeLongRun(sets, checkValues, ordered, start, end);
      return;
   }
   bool changed = true;
   // One merge can make another possible: the four quarters of a square must first become two
   // halves before these join.
   while ((start < end) && (changed))
   {
      changed = false;
      for (uint32 i = start; i < end; i++)
      {
         BlockAddressSet* a = AsBlock(sets[i]);
         if (a == nullptr) continue;
         // Covers the whole run, not just the entries after i, because an ordered merge may be
         // refused one way round and succeed the other.
         for (uint32 j = start; j < end; j++)
         {
            BlockAddressSet* b = AsBlock(sets[j]);
            if ((b == nullptr) || (b == a)) continue;
            if ((checkValues) && (!SameValues(*a, *b))) continue;
            if (a->Merge(*b, ordered).IsOK())
            {
               sets[j].Reset();
               changed = true;
            }
         }
      }
   }
}

void BlockAddressSetIteratorImplementation::SetState(const ControlPointAddress& start, const ControlPointAddress& end,
                                                     const ControlPointAddress& current, int32 currentDimension,
                                                     const Queue<int>* varyingPositions, bool pending)
{
   _start = start;
   _end = end;
   _current = current;
   _currentDimension = currentDimension;
   // Without a list the object keeps the one it already has.
   if (varyingPositions) _varying = *varyingPositions;
   _pending = pending;
}

ConstAddressSetIteratorImplementationRef BlockAddressSetIteratorImplementation::Clone() const
{
   BlockAddressSetIteratorImplementation* imp = _blockAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   ConstAddressSetIteratorImplementationRef ret(imp);
   imp->SetState(_start, _end, _current, _currentDimension, &_varying, _pending);
   // A copy of the list that came out short would make the clone walk different addresses, so such
   // a clone is given up.
   if (imp->_varying.GetNumItems() != _varying.GetNumItems()) return ConstAddressSetIteratorImplementationRef();
   return ret;
}

// Counts like an odometer over the varying tokens. In (1-2, 1-3), after (1, 3) the last token is
// at its end, so the search moves back to the first, the last returns to 1 and the first steps to
// 2. The returned pointer refers to the iterator's own address, which the next call overwrites.
const ControlPointAddress* BlockAddressSetIteratorImplementation::GetNextAddress()
{
   if (_pending)
   {
      _pending = false;
      return &_current;
   }
   if (_currentDimension < 0) return nullptr;

   int p = _varying[static_cast<uint32>(_currentDimension)];
   if (_current.GetToken(static_cast<uint32>(p)) == _end.GetToken(static_cast<uint32>(p)))
   {
      while (true)
      {
         _currentDimension--;
         // No token can move any more; the index stays at -1, so further calls return null too.
         if (_currentDimension < 0)
         {
            _currentDimension = -1;
            return nullptr;
         }
         p = _varying[static_cast<uint32>(_currentDimension)];
         if (_current.GetToken(static_cast<uint32>(p)) != _end.GetToken(static_cast<uint32>(p))) break;
      }
      // The tokens after the one about to step start over, and the next call begins at the last of
      // them again.
      for (uint32 d = static_cast<uint32>(_currentDimension) + 1; d < _varying.GetNumItems(); d++)
      {
         const uint32 q = static_cast<uint32>(_varying[d]);
         _current.SetToken(q, _start.GetToken(q));
      }
      _currentDimension = static_cast<int32>(_varying.GetNumItems()) - 1;
   }
   const uint32 up = static_cast<uint32>(p);
   // The end is recognised by equality, so the step has to lead towards it, downwards when the
   // start is the larger token.
   const int32 step = (_start.GetToken(up) < _end.GetToken(up)) ? 1 : -1;
   _current.SetToken(up, static_cast<int16>(_current.GetToken(up) + step));
   return &_current;
}

} // namespace qorvcommon
