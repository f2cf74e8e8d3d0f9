// Walks of a received address set against the table of what its receiver holds, that cost what the set means to the
// receiver and never more than the message's budget (SetWalkBudget.h). Either way the receiver is called for the same
// addresses, with the same values, in the same order, repeats included, as by a plain walk that passes over the
// addresses it does not hold, and that meets an address the receiver adds on the way where the walk yields it later.
//
// A short walk that asking would not make cheaper is made as it comes. Any other walk is planned first, without
// calling anyone: when the set names more addresses than the table holds, the set is asked where each held address
// lies in its walk (FindWalkPositionGrids(): a box answers from its corners, an indexed block from its slots, with one
// grid however often its ranges repeat the address); otherwise the set is walked and the held positions kept (when
// they are many against the walk, or the questions found most of the walk, the walk is made again plainly instead).
// The walk ends where the values end, whatever their kind. Of asking and walking the cheaper that fits the budget's
// units runs; a plan that passes the units or the ceiling refuses the message whole (B_SET_WALK_LIMIT) before any
// call. The calls
// then follow the plan, values skipped to each position. An address the receiver adds (noted through HeldAdditions)
// is asked about alone, its positions after the current one merged into those still to come (all of them, for one
// added by the calls of another walk of the same message since this walk was planned); once such questions
// have cost more than the whole walk, the rest of the walk is made plainly instead, so that the questions and the walk
// together cost at most twice what the receiver's additions did. The repeats such an answer counts (an indexed block's)
// are the sender's: they are charged to the same units and share of counted positions, and past them the walk stops
// there (B_SET_WALK_STOPPED, the one case where part of a message was delivered: a receiver that adds, from its
// calls, an address the rest of the message repeats past its budget).
//
// Why plan first rather than stop a walk part way: a refused message then changes nothing the receiver holds, and the
// calls a plan makes cost about what its planning cost (each position it hands on it visited or counted).
#ifndef QORVCOMMON_SETS_HELDADDRESSWALK_H
#define QORVCOMMON_SETS_HELDADDRESSWALK_H

#include "corvid/support/NotCopyable.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/SetWalkBudget.h"

namespace qorvcommon
{

/** A walk of at most this many positions that asking would not make cheaper is made as it comes, unplanned: it costs
 *  a fraction of a millisecond, far below any budget. */
inline constexpr corvid::uint32 HELD_WALK_DIRECT_STEPS = 4096;

/** The addresses a receiver's table took while walks of it were under way, for those walks to ask about. The
 *  receiver notes each address it puts into its table; a walk reads what was noted since it began. */
class HeldAdditions : private corvid::NotCopyable
{
public:
   /** Notes an address just put into the table; nothing while no walk is under way. */
   void Note(const ControlPointAddress& address)
   {
      if (_walks > 0) NoteAux(address);
   }

   corvid::uint32 GetNumNoted() const { return _noted.GetNumItems(); }
   const ControlPointAddress& GetNoted(corvid::uint32 i) const { return _noted[i]; }
   /** True when an address could not be noted (memory ran out): the walks under way then walk plainly. */
   bool IsIncomplete() const { return _incomplete; }

   void BeginWalk() { _walks++; }
   /** The last walk to end forgets what was noted. */
   void EndWalk();

private:
   void NoteAux(const ControlPointAddress& address);

   corvid::Queue<ControlPointAddress> _noted;
   corvid::uint32 _walks = 0;
   bool _incomplete = false;
};

/** A position of a set's walk and the address that the walk yields there. */
struct HeldPosition
{
   corvid::uint32 position = 0;
   ControlPointAddress address;
};

/** One walk of one set against one table: prepared, planned (when not made as it comes), then made. Lives while the
 *  set and the table do; used by one thread. */
class HeldWalk : public corvid::RefCountable, private corvid::NotCopyable
{
public:
   /** additions, when given, must note every address put into the table while the walk lives. */
   HeldWalk(const IControlPointAddressSet& set, SetWalkBudget& budget, HeldAdditions* additions);
   ~HeldWalk() override;

   /** Refuses a set too large to walk as GetIterator() refuses it (B_TIMED_OUT, logged), and chooses how to walk the
    *  positions below limit of the set against numHeld addresses, with values when given (a walk whose values do not
    *  skip cheaply is not asked about). */
   corvid::status_t Prepare(corvid::uint32 numHeld, corvid::uint32 limit, const IControlPointValueSet* values);

   /** True when the walk is made as it comes, without a plan. */
   bool IsDirect() const { return _direct; }

   /** Plans the walk against the table under the budget; B_SET_WALK_LIMIT when it passes the budget, and the
    *  set's own errors (B_OUT_OF_MEMORY). Nothing when the walk is direct. */
   template <typename V>
   corvid::status_t Plan(const corvid::Hashtable<ControlPointAddress, V>& held)
   {
      if (_direct) return corvid::B_NO_ERROR;
      if (const corvid::status_t r = BeginPlan(held.GetNumItems()); r.IsError()) return EndPlan(r);
      corvid::status_t ret;
      if (_asking)
      {
         for (auto it = held.GetIterator(); it.HasCurrent(); it++)
            if ((ret = AskAbout(it.CurrentKey(), 0, true)).IsError()) break;
         // An answer that names most of the walk (repeats) is called faster by walking it than by merging grids.
         if ((ret.IsOK()) && (IsWalkingTheAnswerCheaper())) ret = PlanPlainWalk<V>(nullptr);
      }
      else
         ret = PlanPlainWalk(&held);
      return EndPlan(ret);
   }

   /** Calls fn(position, address, value held for it) for each position below the limit at which the set's walk
    *  yields an address that the table holds when its turn comes, in walk order, until fn returns false. A walk
    *  stopped by the work that additions cause returns B_SET_WALK_STOPPED. */
   template <typename V, typename Fn>
   corvid::status_t Make(const corvid::Hashtable<ControlPointAddress, V>& held, Fn&& fn)
   {
      if ((_direct) || (_plain)) return WalkAsItComes(held, 0, fn);
      // Addresses taken since the plan (by the calls of another walk of the same message) are met from the start.
      if ((_noting) && ((_additions->GetNumNoted() != _seen) || (_additions->IsIncomplete())))
      {
         switch (TakeAdditions(0))
         {
         case AfterAdditions::GO_ON:
            break;
         case AfterAdditions::WALK_PLAINLY:
            return WalkAsItComes(held, 0, fn);
         case AfterAdditions::STOP:
            return B_SET_WALK_STOPPED;
         }
      }
      corvid::uint32 position = 0;
      ControlPointAddress address;
      while (NextPosition(position, address))
      {
         const V* v = held.Get(address);
         if (v == nullptr) continue; // dropped since
         if (!fn(position, address, *v)) return corvid::B_NO_ERROR;
         if ((_noting) && ((_additions->GetNumNoted() != _seen) || (_additions->IsIncomplete())))
         {
            switch (TakeAdditions(position + 1))
            {
            case AfterAdditions::GO_ON:
               break;
            case AfterAdditions::WALK_PLAINLY:
               return WalkAsItComes(held, position + 1, fn);
            case AfterAdditions::STOP:
               return B_SET_WALK_STOPPED;
            }
         }
      }
      return corvid::B_NO_ERROR;
   }

   /** How the walk went, for tests and benchmarks: asked about the held addresses, and the questions about additions
    *  (in the set's find cost). */
   bool IsAsking() const { return _asking; }
   corvid::uint64 GetAdditionQuestionsCost() const { return _reAsks; }

private:
   enum class AfterAdditions
   {
      GO_ON,
      WALK_PLAINLY,
      STOP
   };

   /** What a planned walk keeps: made only for a walk that is not direct, so that a short walk costs no more than
    *  the plain one. */
   struct Positions;

   /** The plain walk from position from, each address looked up as it comes. */
   template <typename V, typename Fn>
   corvid::status_t WalkAsItComes(const corvid::Hashtable<ControlPointAddress, V>& held, corvid::uint32 from, Fn& fn)
   {
      // The set's size was checked by Prepare(): its state is taken without asking again.
      ControlPointAddressSetIterator iter(_set.CreateImplementation());
      if (iter.IsEmpty()) return corvid::B_OUT_OF_MEMORY;
      for (corvid::uint32 position = 0; position < _limit; position++)
      {
         const ControlPointAddress* a = iter.GetNextAddress();
         if (a == nullptr) break;
         if (position < from) continue;
         if (const V* v = held.Get(*a))
            if (!fn(position, *a, *v)) break;
      }
      return corvid::B_NO_ERROR;
   }

   /** Plans the walk by walking the set, each position charged: with held, keeps the held positions while they are
    *  few against the walk; past that, or without held, the walk is made plainly once planned, each address looked
    *  up as it comes. */
   template <typename V>
   corvid::status_t PlanPlainWalk(const corvid::Hashtable<ControlPointAddress, V>* held)
   {
      if (held == nullptr) DropPlan();
      ControlPointAddressSetIterator iter(_set.CreateImplementation());
      if (iter.IsEmpty()) return corvid::B_OUT_OF_MEMORY;
      const corvid::uint32 maxKept = GetMaxKeptPositions();
      for (corvid::uint32 position = 0; position < _limit; position++)
      {
         const ControlPointAddress* a = iter.GetNextAddress();
         if (a == nullptr) break;
         if (!_budget.Charge(1)) return B_SET_WALK_LIMIT;
         if ((_plain) || (!held->ContainsKey(*a))) continue;
         if (GetNumKept() >= maxKept)
            DropPlan();
         else if (const corvid::status_t r = Keep(position, *a); r.IsError())
            return r;
      }
      return corvid::B_NO_ERROR;
   }

   corvid::status_t BeginPlan(corvid::uint32 numHeld);
   corvid::uint32 GetNumKept() const;
   /** Forgets what the plan kept: the walk is made plainly. */
   void DropPlan();
   /** The most positions a plan by walking keeps: past them, looking the addresses up again costs less. */
   corvid::uint32 GetMaxKeptPositions() const;
   /** True when the positions an asking plan found are so many that walking the set plainly costs less, and the
    *  budget has room for that walk. */
   bool IsWalkingTheAnswerCheaper() const;
   /** Bounds the walk by the values (counted under the budget when they do not skip cheaply). */
   corvid::status_t BoundByValues();
   corvid::status_t EndPlan(corvid::status_t ret);
   /** Keeps a position the planning walk met. */
   corvid::status_t Keep(corvid::uint32 position, const ControlPointAddress& address);
   /** Asks the set where its walk yields the address at or after from, and keeps (planning) or merges the answer. */
   corvid::status_t AskAbout(const ControlPointAddress& address, corvid::uint32 from, bool planning);
   /** Asks about the additions noted since the last time, for the positions from on. */
   AfterAdditions TakeAdditions(corvid::uint32 from);
   /** The next position still to come (each once); false at the end. */
   bool NextPosition(corvid::uint32& position, ControlPointAddress& address);

   const IControlPointAddressSet& _set;
   SetWalkBudget& _budget;
   HeldAdditions* _additions;
   const IControlPointValueSet* _values = nullptr;
   corvid::uint32 _seen = 0;           // additions already asked about (or noted before the walk)
   corvid::uint32 _limit = 0xFFFFFFFF; // positions at or past it are never called
   corvid::uint32 _walk = 0;           // the walk's length, up to the limit
   corvid::uint64 _findCost = 0;
   corvid::uint64 _reAsks = 0; // what the questions about additions cost
   bool _direct = false;
   bool _asking = false;
   bool _noting = false; // a walk of _additions
   bool _skipsCheaply = true;
   bool _plain = false;                // planned, then made as it comes
   corvid::uint64 _askedPositions = 0; // the positions the questions of the plan found
   Positions* _positions = nullptr;    // made by the plan
};

namespace held_walk_detail
{

/** The pairs read in step, each address looked up as it comes: the walk of a set no longer than the table. */
template <typename V, typename Fn>
corvid::status_t WalkPairsAsTheyCome(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                     const corvid::Hashtable<ControlPointAddress, V>& held, Fn& fn)
{
   // Its size was read already: the state is taken without asking again.
   ControlPointAddressSetIterator ai(addresses.CreateImplementation());
   if (ai.IsEmpty()) return corvid::B_OUT_OF_MEMORY;
   ControlPointValueSetIterator vi;
   if (const corvid::status_t r = values.GetIterator(vi); r.IsError()) return r;
   while (true)
   {
      const ControlPointAddress* a = ai.GetNextAddress();
      const ControlPointValue* v = a ? vi.GetNextValue() : nullptr;
      if ((a == nullptr) || (v == nullptr)) break;
      if (const V* h = held.Get(*a))
         if (!fn(*a, *v, *h)) break;
   }
   return corvid::B_NO_ERROR;
}

template <typename V, typename Fn>
corvid::status_t WalkHeldPairs(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                               const corvid::Hashtable<ControlPointAddress, V>& held, SetWalkBudget& budget, Fn& fn,
                               HeldAdditions* additions)
{
   HeldWalk walk(addresses, budget, additions);
   if (const corvid::status_t r = walk.Prepare(held.GetNumItems(), 0xFFFFFFFF, &values); r.IsError()) return r;
   ControlPointValueSetIterator vi;
   if (const corvid::status_t r = values.GetIterator(vi); r.IsError()) return r;
   if (const corvid::status_t r = walk.Plan(held); r.IsError()) return r;
   corvid::uint32 next = 0; // the position of the value that vi yields next
   return walk.Make(held,
                    [&](corvid::uint32 position, const ControlPointAddress& a, const V& heldValue)
                    {
                       if (position != next)
                       {
                          const corvid::uint32 gap = position - next;
                          if (vi.SkipValues(gap) != gap) return false; // the values end before this address
                       }
                       const ControlPointValue* v = vi.GetNextValue();
                       if (v == nullptr) return false;
                       next = position + 1;
                       return static_cast<bool>(fn(a, *v, heldValue));
                    });
}

} // namespace held_walk_detail

/** Calls fn(address, value, value held for it) for the pairs of the two sets read in step (as
 *  ForEachAddressValuePair() reads them) whose address the table holds when its turn comes, in the same order,
 *  until either set ends or fn returns false; as HeldWalk walks them, under the budget (B_SET_WALK_LIMIT before any
 *  call when it passes it). additions as for HeldWalk. */
template <typename V, typename Fn>
corvid::status_t ForEachHeldAddressValuePair(const IControlPointAddressSet& addresses,
                                             const IControlPointValueSet& values,
                                             const corvid::Hashtable<ControlPointAddress, V>& held,
                                             SetWalkBudget& budget, Fn&& fn, HeldAdditions* additions = nullptr)
{
   // A set no longer than the table is never cheaper to ask about (each question costs a step at least): a short one
   // is walked as it comes, as the plain walk did, each pair looked up once.
   const corvid::uint32 size = addresses.GetSize();
   if ((size <= HELD_WALK_DIRECT_STEPS) && (size <= held.GetNumItems()))
      return held_walk_detail::WalkPairsAsTheyCome(addresses, values, held, fn);
   return held_walk_detail::WalkHeldPairs(addresses, values, held, budget, fn, additions);
}

/** Calls fn(position, address, value held for it) for each position below limit at which the set's walk yields an
 *  address the table holds, as HeldWalk walks it, under the budget. */
template <typename V, typename Fn>
corvid::status_t ForEachHeldAddress(const IControlPointAddressSet& set,
                                    const corvid::Hashtable<ControlPointAddress, V>& held, corvid::uint32 limit,
                                    SetWalkBudget& budget, Fn&& fn, HeldAdditions* additions = nullptr)
{
   HeldWalk walk(set, budget, additions);
   if (const corvid::status_t r = walk.Prepare(held.GetNumItems(), limit, nullptr); r.IsError()) return r;
   if (const corvid::status_t r = walk.Plan(held); r.IsError()) return r;
   return walk.Make(held, fn);
}

} // namespace qorvcommon

#endif
