// What alias resolution may spend, and what each kind of its work costs: the steps of a call's budget, the charges by
// kind of work, and the meter that takes them from the budget and counts them.
#ifndef QORVCOMMON_OSC_ALIASBUDGET_H
#define QORVCOMMON_OSC_ALIASBUDGET_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/CpuCeiling.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Alias resolution is paid for in steps, each about a nanosecond of work in an optimised build, by the kind of work
 *  done (bench/README.md, "The costliest alias resolutions", gives the calibration):
 *  - a byte read, compared, folded, hashed or copied costs ALIAS_STEPS_PER_BYTE;
 *  - a name or value entered in, looked up in or dropped from a table of names (the pending, visited and found names,
 *    the indexes of alias names, a kept matcher), copied out into a string of its own, or an alias found by its id,
 *    costs AliasEntrySteps() of the table's size besides its bytes: from 48 steps in tables of a few hundred names,
 *    which stay in the caches, to 2048 in tables of half a million, where each entry misses them; and
 *    ALIAS_STEPS_PER_HEAP_TEXT more when the text is longer than a string holds in place (7 bytes), as each copy of it
 *    then takes a block of memory and gives it back;
 *  - a name compared with a wildcard's matcher costs ALIAS_STEPS_PER_COMPARISON (what reaching a name and setting the
 *    matcher on it costs, however short it is), half an entry of the table it is read from (when the wildcard index
 *    named it, an entry for the index and its bytes up to the prefix's length, read as the index's run is followed,
 *    and one entry for the alias's look-up by its id), and the steps the matcher counted
 *    (StringMatcher::Match()): ALIAS_STEPS_PER_MATCH_WORK each for the expression engine, which counts the most it
 *    may take ((n + 1) times its GetMatchWork()), ALIAS_STEPS_PER_PLAIN_MATCH_STEP each for the matcher's own plain
 *    path, which counts what it did; the most a comparison may cost must be left before it is made;
 *  - compiling a wildcard name costs ALIAS_STEPS_PER_COMPILE_WORK for each unit of its GetCompileWork().
 *  A resolution step touches the name in the visited and pending names, reads it for wildcard characters, and looks a
 *  plain name up, by its lower-case form, in the index of alias names; a wildcard name is compared with the aliases
 *  whose names begin with one of its literal prefixes (AliasWildcardIndex), or with every alias when it has none.
 *  The indexes are kept up to date by the changes of the table (paid for there, never by a resolution). What is made
 *  of the results is paid for by its bytes: a script variable, or the text whose references ExpandAliasesInString()
 *  replaces (which also pays for every byte of the text it reads and every name it looks up there).
 *
 *  MAX_ALIAS_RESOLUTION_STEPS is one call's budget: a text-command line's '$' words share one, as do the references
 *  of one text. What would go beyond it is refused, as a whole. A call also stops at its ceiling of processor time
 *  (AliasResolutionBudget, 1.5 s), refused the same way. The ceiling is the guarantee of time; the steps, exact and
 *  the same on every machine, are sized so that they refuse no ordinary work: each kind of work alone, in its
 *  costliest measured shape, spends 2^30 steps within about a CPU second, optimised (bench/README.md), and a call
 *  has 2.25 times that, 9 * 2^28. The charges of an entry were raised since a call had 2^30 steps (48 for 24 in a
 *  small table, 16 more for a name over 7 bytes): no charge is more than 2.21 times what it was then (an entry of an
 *  8-byte name in a small table, 73 for 33), so that these steps refuse no call that those let through, and the
 *  costliest shapes are stopped by the ceiling, at 1.5 s, before their steps run out. */
inline constexpr corvid::uint64 MAX_ALIAS_RESOLUTION_STEPS = 9ULL << 28;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_BYTE = 1;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_SMALL_ENTRY = 48;   // tables of fewer than 2^10 names
inline constexpr corvid::uint64 ALIAS_STEPS_PER_ENTRY = 64;         // tables of 2^10 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_LARGE_ENTRY = 256;  // tables of 2^14 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_HUGE_ENTRY = 512;   // tables of 2^17 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_GIANT_ENTRY = 2048; // tables of 2^19 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_HEAP_TEXT = 16;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_COMPARISON = 96;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_MATCH_WORK = 16;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_PLAIN_MATCH_STEP = 2;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_COMPILE_WORK = 128;

/** What an entry in (or a look-up in, or a removal from) a table of tableSize names costs, its bytes aside. */
constexpr corvid::uint64 AliasEntrySteps(corvid::uint64 tableSize)
{
   return (tableSize < (1u << 10))   ? ALIAS_STEPS_PER_SMALL_ENTRY
          : (tableSize < (1u << 14)) ? ALIAS_STEPS_PER_ENTRY
          : (tableSize < (1u << 17)) ? ALIAS_STEPS_PER_LARGE_ENTRY
          : (tableSize < (1u << 19)) ? ALIAS_STEPS_PER_HUGE_ENTRY
                                     : ALIAS_STEPS_PER_GIANT_ENTRY;
}

/** What reading n bytes once costs (the terminating byte too). */
constexpr corvid::uint64 AliasBytesCost(corvid::uint64 n)
{
   return ALIAS_STEPS_PER_BYTE * (n + 1);
}

/** What reading a name or value once costs. */
inline corvid::uint64 AliasReadCost(const corvid::String& text)
{
   return AliasBytesCost(text.Length());
}

/** What entering a name or value in a table of tableSize names (or looking it up there, dropping it, copying it
 *  out) costs. */
inline corvid::uint64 AliasEntryCost(const corvid::String& text, corvid::uint64 tableSize = 0)
{
   return AliasReadCost(text) + AliasEntrySteps(tableSize) + ((text.Length() > 7) ? ALIAS_STEPS_PER_HEAP_TEXT : 0);
}

/** What a comparison with a matcher costs that counted the given steps (StringMatcher::Match()) at the given rate,
 *  reaching the name for perName; saturated, so that no product wraps. */
constexpr corvid::uint64 AliasCompareCost(corvid::uint64 perName, corvid::uint64 matchSteps, corvid::uint64 rate)
{
   if ((matchSteps > 0) && (matchSteps > (UINT64_MAX / 4) / rate)) return UINT64_MAX;
   return ALIAS_STEPS_PER_COMPARISON + perName + rate * matchSteps;
}

/** The least b with 2^b >= n. */
constexpr corvid::uint64 AliasLog2Ceiling(corvid::uint64 n)
{
   corvid::uint64 bits = 0;
   while ((bits < 64) && ((1ull << bits) < n)) bits++;
   return bits;
}

/** What sorting n names, places or candidates costs: 4 steps for each of about n log n comparisons. */
constexpr corvid::uint64 AliasSortCost(corvid::uint64 n)
{
   return 4 * n * AliasLog2Ceiling(n + 1);
}

/** The most matching steps (as StringMatcher::Match() counts them) that one call can pay for: its budget spent on
 *  nothing else, at the cheapest rate. */
inline constexpr corvid::uint64 MAX_ALIAS_MATCH_WORK = MAX_ALIAS_RESOLUTION_STEPS / ALIAS_STEPS_PER_PLAIN_MATCH_STEP;

/** Steps between two reads of the thread's processor clock (corvid::CpuCeiling): about 4 ms of the costliest work, and
 *  no less than half a millisecond of the cheapest for its charge, so that a read (about a microsecond) costs a call
 *  at most 0.3 %, and a call that pays less than that never reads it. */
inline constexpr corvid::uint64 ALIAS_STEPS_PER_CLOCK_READ = 1u << 22;

/** What a resolution may still spend; one is shared by all the resolutions of a line. Besides the steps, the call may
 *  take at most its ceiling of the thread's processor time: past it, the next payment is refused as one past the
 *  steps is (corvid::CeilingBudget, one countdown for both), so that work the steps under-charge still ends. */
class AliasResolutionBudget : public corvid::CeilingBudget
{
public:
   explicit AliasResolutionBudget(corvid::uint64 steps = MAX_ALIAS_RESOLUTION_STEPS,
                                  corvid::uint64 cpuCeilingNanos = corvid::DEFAULT_CPU_CEILING_NANOS)
       : CeilingBudget(steps, cpuCeilingNanos, ALIAS_STEPS_PER_CLOCK_READ)
   {
   }
};

/** The most one call may write: a text's expansion, or the script variables together. 2^30 bytes, what a call's steps
 *  let it write when it had 2^30 of them: the steps a call has now buy it more work, not more memory. */
inline constexpr corvid::uint64 MAX_ALIAS_WRITTEN_BYTES = 1u << 30;

/** A resolution would take more than its budget. */
inline constexpr corvid::status_t B_ALIAS_RESOLUTION_LIMIT("Alias Resolution Too Large");

/** What GetEnvironmentVariablesForPythonScript spends on all its variables together: as much as one line, so that the
 *  call too holds the thread for about a second at most (each variable may take all that is left; see also
 *  AliasResolver::SetStepsPerCall()). */
inline constexpr corvid::uint64 MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS = MAX_ALIAS_RESOLUTION_STEPS;

/** The name as a log line shows it: a long one cut after 64 bytes (at the start of a character), with its length. */
corvid::String LoggedAliasName(const corvid::String& name);

/** Takes the resolutions' steps from their budgets and counts what was done (for tests and benchmarks). */
class AliasWorkMeter
{
public:
   /** Takes cost from the budget, or refuses: the budget is then spent, and its first refusal is logged, naming what
    *  was being resolved and the steps a call is given (or its ceiling of processor time, when that was passed). */
   [[gnu::always_inline]] bool Pay(corvid::uint64 cost, AliasResolutionBudget& budget, const corvid::String& name)
   {
      if (!budget.Take(cost)) return Refuse(budget, name);
      resolutionSteps += cost;
      return true;
   }

   /** Refuses what is left of the budget (always false), logged as Pay() logs it. */
   bool Refuse(AliasResolutionBudget& budget, const corvid::String& name) const;

   corvid::uint64 stepsPerCall = MAX_ALIAS_RESOLUTION_STEPS;             // named by the refusals' log lines
   corvid::uint64 cpuCeilingPerCall = corvid::DEFAULT_CPU_CEILING_NANOS; // of such a call, ns
   corvid::uint64 resolutionSteps = 0;                                   // paid
   corvid::uint64 patternWalks = 0;                                      // wildcard names compared with the aliases
   corvid::uint64 patternCompiles = 0;                                   // matchers compiled
   corvid::uint64 matchSteps = 0;                                        // as the matchers counted them
};

} // namespace qorvcommon

#endif
