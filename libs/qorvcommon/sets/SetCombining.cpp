/*
 * Joins one set onto the end of another, with a single template body serving both addresses and
 * values. AddressKinds and ValueKinds supply the types, type codes and accessors that Combine
 * works through. Combine classifies both sets as single, list, multi or none of these, then tries
 * its rows from top to bottom, ending with a new multi set around both. Where a new set is built,
 * target is assigned last, so a failure on the way leaves it holding its old set.
 */
#include "qorvcommon/sets/SetCombining.h"

#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// What combining needs to know of one family of sets (addresses or values).
struct AddressKinds
{
   using Set = IControlPointAddressSet;
   using SetRef = AddressSetRef;
   using Member = ControlPointAddress;
   using List = ListAddressSet;
   using Multi = MultiAddressSet;
   static constexpr uint32 LIST_CODE = LIST_ADDRESS_SET_TYPE_CODE;
   static constexpr uint32 MULTI_CODE = MULTI_ADDRESS_SET_TYPE_CODE;

   static bool IsSingle(const Set& s) { return s.TypeCode() == SINGLE_ADDRESS_SET_TYPE_CODE; }
   static bool IsList(const Set& s) { return s.TypeCode() == LIST_CODE; }
   // Has nothing to update for addresses; it exists so that Combine can make the same call for
   // both families.
   static void MembersChanged(List&) {}
   // Valid only after IsSingle returned true, since the cast is unchecked.
   static const Member& SingleMember(const Set& s)
   {
      return static_cast<const SingleReferenceAddressSet&>(s).GetAddress();
   }
   static Queue<Member>& Members(List& l) { return l.GetAddresses(); }
   static SetRef NewSet(uint32 typeCode) { return GetDefaultAddressSetFactory()->GetControlPointAddressSet(typeCode); }
};

struct ValueKinds
{
   using Set = IControlPointValueSet;
   using SetRef = ValueSetRef;
   using Member = ControlPointValue;
   using List = ListValueSet;
   using Multi = MultiValueSet;
   static constexpr uint32 LIST_CODE = LIST_VALUE_SET_TYPE_CODE;
   static constexpr uint32 MULTI_CODE = MULTI_VALUE_SET_TYPE_CODE;

   // A single value set with another count stands for repeats, which one list entry would lose, so
   // it does not pass as single and is combined whole as a member of a multi set.
   static bool IsSingle(const Set& s)
   {
      return (s.TypeCode() == SINGLE_VALUE_SET_TYPE_CODE) &&
             (static_cast<const SingleReferenceValueSet&>(s).GetCount() == 1);
   }
   static const Member& SingleMember(const Set& s) { return static_cast<const SingleReferenceValueSet&>(s).GetValue(); }

   // A value list takes part as a list only while it stores one value per address; one whose declared count
   // differs from what it stores (a consolidated list, or one that repeats from its repeat index) stands for
   // values that appending would lose or reorder, so it is combined like any other kind of set.
   static bool IsList(const Set& s)
   {
      if (s.TypeCode() != LIST_CODE) return false;
      const ListValueSet& l = static_cast<const ListValueSet&>(s);
      // A negative count means none is declared. A list storing 4 values qualifies when it
      // declares 4 or -1; one storing 1 and declaring 50 does not.
      return (l.GetDeclaredNumValues() < 0) ||
             (static_cast<uint32>(l.GetDeclaredNumValues()) == l.GetValues().GetNumItems());
   }

   // A list that declares its count keeps declaring exactly what it stores.
   static void MembersChanged(List& l)
   {
      // Without this, a list that declares 4 and gains a fifth value would fail IsList at the next
      // combine.
      if (l.GetDeclaredNumValues() >= 0) l.SetDeclaredNumValues(static_cast<int32>(l.GetValues().GetNumItems()));
   }
   static Queue<Member>& Members(List& l) { return l.GetValues(); }
   static SetRef NewSet(uint32 typeCode) { return GetDefaultValueSetFactory()->GetControlPointValueSet(typeCode); }
};

// Whether the caller's reference is the only holder of the set, so that changing it in place disturbs nobody.
template <class SetRef>
bool IsSoleHolder(const SetRef& r)
{
   // A reference that does not count gives no hold on who else uses the object, so it is treated
   // as shared.
   return r.IsRefCounting() && (r()->GetRefCount() == 1);
}

template <class K>
status_t MakeSet(uint32 typeCode, typename K::SetRef& made)
{
   made = K::NewSet(typeCode);
   if (made.IsNull())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

// Each row returns, so a later row can rely on the earlier ones not having matched. The order of
// members is target's, then other's, in each row, which is why some rows insert at the head.
template <class K>
status_t Combine(typename K::SetRef& target, const typename K::SetRef& other)
{
   using List = typename K::List;
   using Multi = typename K::Multi;

   if (other.IsNull()) return B_NO_ERROR; // row 1
   if (target.IsNull())                   // row 2
   {
      // Both references now name one object, so a later combine that extends target in place shows
      // through other as well.
      target = other;
      return B_NO_ERROR;
   }

   const uint32 tc = target()->TypeCode();
   const uint32 oc = other()->TypeCode();
   // A set can be none of the three kinds, such as a block or a value list that declares more than
   // it stores. Rows 8 to 10 then make it a member of a multi set.
   const bool tSingle = K::IsSingle(*target()), oSingle = K::IsSingle(*other());
   const bool tList = K::IsList(*target()), oList = K::IsList(*other());
   const bool tMulti = (tc == K::MULTI_CODE), oMulti = (oc == K::MULTI_CODE);

   if (tSingle && oSingle) // row 3
   {
      typename K::SetRef made;
      if (MakeSet<K>(K::LIST_CODE, made).IsError()) return B_OUT_OF_MEMORY;
      Queue<typename K::Member>& q = K::Members(*static_cast<List*>(made()));
      if ((q.AddTail(K::SingleMember(*target())).IsError()) || (q.AddTail(K::SingleMember(*other())).IsError()))
         return B_OUT_OF_MEMORY;
      target = made;
      return B_NO_ERROR;
   }
   if (tList && oList) // row 4
   {
      List& tl = *static_cast<List*>(target());
      Queue<typename K::Member>& tq = K::Members(tl);
      const Queue<typename K::Member>& oq = K::Members(*static_cast<List*>(other()));
      status_t ret;
      if (&tq == &oq) // the same list twice: copy first, so the source does not grow while it is read
      {
         const Queue<typename K::Member> copy(oq);
         // The copy constructor cannot return a status, so a copy that ran out of memory is
         // detected by its count.
         if (copy.GetNumItems() != oq.GetNumItems()) return B_OUT_OF_MEMORY;
         ret = tq.AddTailMulti(copy);
      }
      else
         ret = tq.AddTailMulti(oq);
      // Called even when the append failed, so that the declared count matches whatever the list
      // now stores.
      K::MembersChanged(tl);
      return ret;
   }
   if (tSingle && oList) // row 5
   {
      // With target X and other {Y, Z}, inserting X at the head gives {X, Y, Z} without copying
      // the list. The caller's other then refers to the joined list too.
      if (IsSoleHolder(other))
      {
         List& ol = *static_cast<List*>(other());
         if (K::Members(ol).AddHead(K::SingleMember(*target())).IsError()) return B_OUT_OF_MEMORY;
         K::MembersChanged(ol);
         target = other;
         return B_NO_ERROR;
      }
      // Another holder shares the other list: leave it alone and build a new one.
      typename K::SetRef made;
      if (MakeSet<K>(K::LIST_CODE, made).IsError()) return B_OUT_OF_MEMORY;
      Queue<typename K::Member>& q = K::Members(*static_cast<List*>(made()));
      if ((q.AddTail(K::SingleMember(*target())).IsError()) ||
          (q.AddTailMulti(K::Members(*static_cast<List*>(other()))).IsError()))
         return B_OUT_OF_MEMORY;
      target = made;
      return B_NO_ERROR;
   }
   if (tList && oSingle) // row 6
   {
      List& tl = *static_cast<List*>(target());
      if (K::Members(tl).AddTail(K::SingleMember(*other())).IsError()) return B_OUT_OF_MEMORY;
      K::MembersChanged(tl);
      return B_NO_ERROR;
   }
   // Members are joined on one level: {A, B} and {C} give {A, B, C}, not {A, B, {C}}.
   if (tMulti && oMulti) // row 7
   {
      Queue<typename K::SetRef>& ts = static_cast<Multi*>(target())->GetSubsets();
      const Queue<typename K::SetRef>& os = static_cast<Multi*>(other())->GetSubsets();
      // The same multi set on both sides is copied first, as with lists in row 4.
      if (&ts == &os)
      {
         const Queue<typename K::SetRef> copy(os);
         if (copy.GetNumItems() != os.GetNumItems()) return B_OUT_OF_MEMORY;
         return ts.AddTailMulti(copy);
      }
      return ts.AddTailMulti(os);
   }
   // Row 7 has taken the case of two multi sets, so other is added whole, as one member shared
   // with its other holders.
   if (tMulti) // row 8
   {
      return static_cast<Multi*>(target())->GetSubsets().AddTail(other).IsError() ? B_OUT_OF_MEMORY : B_NO_ERROR;
   }
   // Target is not a multi set here, so it becomes the first member, ahead of other's. As in row
   // 5, other is extended in place only if nobody else holds it.
   if (oMulti) // row 9
   {
      if (IsSoleHolder(other))
      {
         if (static_cast<Multi*>(other())->GetSubsets().AddHead(target).IsError()) return B_OUT_OF_MEMORY;
         target = other;
         return B_NO_ERROR;
      }
      typename K::SetRef made;
      if (MakeSet<K>(K::MULTI_CODE, made).IsError()) return B_OUT_OF_MEMORY;
      Queue<typename K::SetRef>& ms = static_cast<Multi*>(made())->GetSubsets();
      if ((ms.AddTail(target).IsError()) || (ms.AddTailMulti(static_cast<Multi*>(other())->GetSubsets()).IsError()))
         return B_OUT_OF_MEMORY;
      target = made;
      return B_NO_ERROR;
   }

   // row 10
   typename K::SetRef made;
   // Reached by pairs such as a single and a block, or two blocks. Neither set is changed; the new
   // multi set refers to both.
   if (MakeSet<K>(K::MULTI_CODE, made).IsError()) return B_OUT_OF_MEMORY;
   Queue<typename K::SetRef>& ms = static_cast<Multi*>(made())->GetSubsets();
   if ((ms.AddTail(target).IsError()) || (ms.AddTail(other).IsError())) return B_OUT_OF_MEMORY;
   target = made;
   return B_NO_ERROR;
}
} // namespace

status_t CombineAddressSets(AddressSetRef& target, const AddressSetRef& other)
{
   return Combine<AddressKinds>(target, other);
}

status_t CombineValueSets(ValueSetRef& target, const ValueSetRef& other)
{
   return Combine<ValueKinds>(target, other);
}

} // namespace qorvcommon
