// Mirrors the aliases of the automation database (named lists of text values under the ipaliases node of venue
// 10000) through an automation gateway, keeps the enabled and the disabled ones apart, tells an optional target
// when the enabled set changes, and resolves alias names (wildcard patterns, recursively, cycles stopped) into their
// final values. Used by the text-command language for words beginning with '$', for '$' references inside texts,
// and for the "alias_" environment variables of the scripts the system runs.
//
// Not thread-safe: the callbacks and the resolution functions run on the thread that dispatches the gateway's
// callbacks, one at a time.
#ifndef QORVCOMMON_OSC_ALIASRESOLVER_H
#define QORVCOMMON_OSC_ALIASRESOLVER_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

/** Told when the enabled aliases have changed. */
class IAliasesChangedTarget
{
public:
   virtual ~IAliasesChangedTarget() = default;
   virtual void AliasesChanged() = 0;
};

/** The tag of the resolver's startup ping. */
extern const corvid::String ALIAS_RESOLVER_STARTUP_TAG;

/** Alias resolution is paid for in steps, each about a nanosecond of work in an optimised build, by the kind of work
 *  done (bench/README.md, "The costliest alias resolutions", gives the calibration):
 *  - a byte read, compared, folded, hashed or copied costs ALIAS_STEPS_PER_BYTE;
 *  - a name or value entered in, looked up in or dropped from a table of names (the pending, visited and found names,
 *    the index of alias names, a kept matcher), copied out into a string of its own, or an alias found by its id,
 *    costs AliasEntrySteps() of the table's size besides its bytes: from 24 steps in tables of a few hundred names,
 *    which stay in the caches, to 2048 in tables of half a million, where each entry misses them;
 *  - a name compared with a wildcard's matcher costs half an entry of the table it is read from, and the steps the
 *    matcher counted (StringMatcher::Match()): ALIAS_STEPS_PER_MATCH_WORK each for the expression engine, which
 *    counts the most it may take ((n + 1) times its GetMatchWork()), ALIAS_STEPS_PER_PLAIN_MATCH_STEP each for the
 *    matcher's own plain path, which counts what it did; the most a comparison may cost must be left before it is
 *    made;
 *  - compiling a wildcard name costs ALIAS_STEPS_PER_COMPILE_WORK for each unit of its GetCompileWork().
 *  A resolution step touches the name in the visited and pending names, reads it for wildcard characters, and looks a
 *  plain name up, by its lower-case form, in the index of alias names; that index is kept up to date by the changes
 *  of the table (paid for there, never by a resolution). What is made of the results is paid for by its bytes: a
 *  script variable, or the text whose references ExpandAliasesInString() replaces (which also pays for every piece of
 *  the text it looks up, and, when a name holds a '$', for searching the text for every alias's token).
 *
 *  MAX_ALIAS_RESOLUTION_STEPS (2^30) is one call's budget: a text-command line's '$' words share one, as do the
 *  references of one text. Each kind of work alone, in its costliest measured shape, spends it in 0.3 to 1.05 CPU
 *  seconds, optimised (bench/README.md): long names 0.4 s, half a million short values 0.4 s (a million are refused
 *  before any is entered), chains 0.3 to 0.9 s, engine words 1.05 s, plain wildcards 1 s. What would go beyond it is
 *  refused, as a whole. */
inline constexpr corvid::uint64 MAX_ALIAS_RESOLUTION_STEPS = 1u << 30;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_BYTE = 1;
inline constexpr corvid::uint64 ALIAS_STEPS_PER_SMALL_ENTRY = 24;   // tables of fewer than 2^10 names
inline constexpr corvid::uint64 ALIAS_STEPS_PER_ENTRY = 64;         // tables of 2^10 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_LARGE_ENTRY = 256;  // tables of 2^14 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_HUGE_ENTRY = 512;   // tables of 2^17 names and more
inline constexpr corvid::uint64 ALIAS_STEPS_PER_GIANT_ENTRY = 2048; // tables of 2^19 names and more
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

/** The most matching steps (as StringMatcher::Match() counts them) that one call can pay for: its budget spent on
 *  nothing else, at the cheapest rate. */
inline constexpr corvid::uint64 MAX_ALIAS_MATCH_WORK = MAX_ALIAS_RESOLUTION_STEPS / ALIAS_STEPS_PER_PLAIN_MATCH_STEP;

/** What a resolution may still spend; one is shared by all the resolutions of a line. */
struct AliasResolutionBudget
{
   corvid::uint64 steps = MAX_ALIAS_RESOLUTION_STEPS;
};

/** A resolution would take more than its budget. */
inline constexpr corvid::status_t B_ALIAS_RESOLUTION_LIMIT("Alias Resolution Too Large");

/** What GetEnvironmentVariablesForPythonScript spends on all its variables together: as much as one line, so that the
 *  call too holds the thread for about a second at most (each variable may take all that is left; see also
 *  AliasResolver::SetStepsPerCall()). */
inline constexpr corvid::uint64 MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS = MAX_ALIAS_RESOLUTION_STEPS;

class AliasPatternCache;

class AliasResolver : public IAutomationSubscriber
{
public:
   AliasResolver(IAutomationUpdateGateway* optGateway, IAliasesChangedTarget* optTarget);
   ~AliasResolver() override;

   /** Subscribes to the aliases and, when connected, asks for the startup pong. */
   corvid::status_t Start();

   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& optArchive) override;
   void AutomationUpdateBatchEnding() override;
   /** Drops every alias (the fresh subscription results rebuild them), tells the target when enabled aliases were
    *  dropped or a change was pending, and pings again when connected. */
   void AutomationGatewayConnectionStateChanged() override;
   void ServerPonged(const corvid::String& tag) override;

   /** Calls the target's AliasesChanged() when a change is pending. */
   void FlushTargetNotification();

   /** The final values of one name pattern; a name that matches no alias is its own value. */
   corvid::status_t ResolveAddressesFromString(const corvid::String& name,
                                               corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** As above; names of extraNames that the pattern matches are final values too. */
   corvid::status_t ResolveAddressesFromString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                               const corvid::String& name,
                                               corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** As above, spending from the caller's budget (shared by several resolutions); a resolution that would go
    *  beyond it is logged and fails with B_ALIAS_RESOLUTION_LIMIT. With optPatternCache, the matchers of wildcard
    *  names are kept there and taken from there (the caller keeps it for the resolutions of one line). */
   corvid::status_t ResolveAddressesFromString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                               const corvid::String& name,
                                               corvid::Hashtable<corvid::String, corvid::Void>& results,
                                               AliasResolutionBudget& budget,
                                               AliasPatternCache* optPatternCache = nullptr) const;
   /** Each ';'-separated name of the text, into the same results. */
   corvid::status_t ResolveAddressesFromStringList(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                                   const corvid::String& text,
                                                   corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** One expansion step of a resolution. A name without wildcard characters finds its aliases and extra names by
    *  look-up; a wildcard name is compared with every alias and extra name, letters in either case (ASCII's, see
    *  StringMatcher). */
   corvid::status_t ExpandAlias(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                const corvid::Hashtable<corvid::String, corvid::Void>& extraNames) const;
   void CleanupTemporaryState() const;

   /** The text with every '$' + alias name replaced by the alias's values joined by ',' (longer names first).
    *  Reading the text, the resolutions and the text written share one budget; a text whose work would go beyond it
    *  comes back as it was (logged), and so does one that could not be expanded for want of memory. optRetStatus,
    *  when given, says which: B_NO_ERROR when the text came back expanded (or had nothing to expand),
    *  B_ALIAS_RESOLUTION_LIMIT or B_OUT_OF_MEMORY when it came back as it was for that reason. */
   corvid::String ExpandAliasesInString(const corvid::String& text, corvid::status_t* optRetStatus = nullptr) const;
   corvid::String ExpandAliasesInString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                        const corvid::String& text, corvid::status_t* optRetStatus = nullptr) const;

   /** "alias_" + name = the values joined by ',' for every enabled alias that resolves to something (an alias whose
    *  name holds '=' gives none, logged). Each variable is resolved within one resolution's budget, and all of them
    *  within MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS: a variable that either budget cannot resolve fails the whole call
    * with B_ALIAS_RESOLUTION_LIMIT (logged, naming it), as does any other failure with its status, before any variable
    * is put into variables: a script never gets some of its variables without the others. */
   corvid::status_t
   GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables) const;
   /** As above, with the given budget for all the variables together. */
   corvid::status_t GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables,
                                                           const AliasResolutionBudget& total) const;

   bool IsDisabledAliasName(const corvid::String& name) const;

   /** The budget of a call that is given none (a line, a text, a script-variables call, a resolution on its own):
    *  MAX_ALIAS_RESOLUTION_STEPS unless set lower (a fuzz harness runs many calls a second). */
   corvid::uint64 GetStepsPerCall() const { return _stepsPerCall; }
   void SetStepsPerCall(corvid::uint64 steps) { _stepsPerCall = steps; }

   bool IsStartRequested() const { return _startRequested; }
   bool IsStartupPongReceived() const { return _startupPongReceived; }
   const corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>>& GetAliases() const { return _aliases; }
   const corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>>& GetDisabledAliases() const
   {
      return _disabledAliases;
   }
   const corvid::String& GetSubscriptionPath() const { return _subscriptionPath; }

   /** How many wildcard names were compared with the aliases since this resolver was made (for tests and
    *  benchmarks: names without wildcards are looked up, not compared). */
   corvid::uint64 GetNumPatternWalks() const { return _numPatternWalks; }

   /** How many matchers were compiled for wildcard names since this resolver was made (for tests and benchmarks: a
    *  line compiles each distinct name once). */
   corvid::uint64 GetNumPatternCompiles() const { return _numPatternCompiles; }

   /** The steps that comparing names with the matchers of wildcard names took since this resolver was made, as
    *  StringMatcher::Match() counts them (for tests and benchmarks: never more than the matching work charged). */
   corvid::uint64 GetNumMatchSteps() const { return _numMatchSteps; }

   /** The steps that the index of alias names has done to keep up with the table since this resolver was made (for
    *  tests: the changes pay for it, in entries and bytes as the resolutions count theirs). */
   corvid::uint64 GetNumIndexSteps() const { return _numIndexSteps; }

   /** The resolution steps paid for since this resolver was made (for tests and benchmarks: never more than the
    *  budgets allowed). */
   corvid::uint64 GetNumResolutionSteps() const { return _numResolutionSteps; }

private:
   /** Takes cost steps from the budget, or refuses (logged, naming the name, once per budget). */
   bool PaySteps(corvid::uint64 cost, AliasResolutionBudget& budget, const corvid::String& name) const;
   /** The alias enters the index of names (or leaves it): its folded name's ids, its exact name's count, its
    *  length's count, and whether it holds a '$' (or a NUL). */
   corvid::status_t IndexAlias(corvid::int32 id, const CoreAlias& alias);
   void UnindexAlias(corvid::int32 id, const CoreAlias& alias);
   void ClearIndex();
   void RebuildIndex();
   void SetIndexFailed();
   // Expansion by a table of every token found and its value, longest tokens claiming first (for names that hold a
   // '$', whose tokens may overlap at different places).
   corvid::String ExpandAliasesByReplacementTable(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                                  const corvid::String& text, AliasResolutionBudget& budget,
                                                  AliasPatternCache& patternCache, corvid::status_t& status) const;
   /** The name resolved (into results, cleared first) and its values joined by ',' into value, all paid for. */
   corvid::status_t ResolveJoined(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                  const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                  AliasResolutionBudget& budget, AliasPatternCache& patternCache,
                                  corvid::String& value) const;
   corvid::status_t ResolveListWithBudget(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                          const corvid::String& text,
                                          corvid::Hashtable<corvid::String, corvid::Void>& results,
                                          AliasResolutionBudget& budget) const;
   corvid::status_t ExpandAliasAux(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                   const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                   AliasResolutionBudget& budget, AliasPatternCache* optPatternCache) const;
   const corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>>*
   GetExtraNameIndex(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames) const;

   bool _startRequested = false;
   bool _startupPongReceived = false;
   corvid::String _subscriptionPath;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _aliases;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _disabledAliases;
   IAliasesChangedTarget* _target;
   bool _aliasesChanged = false;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _visitedNames;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _pendingNames;

   // The index of the enabled aliases, kept up to date as they arrive and leave: their ids by their name in lower
   // case (in table order), how many hold each exact name and each name length, and how many names hold a '$' or a
   // NUL (tokens of such names may overlap in a text). During one resolution, the extra names by their lower-case
   // form.
   corvid::Hashtable<corvid::String, corvid::Hashtable<corvid::int32, corvid::Void>> _nameIndex;
   corvid::Hashtable<corvid::String, corvid::uint32> _exactNames;
   corvid::Hashtable<corvid::uint32, corvid::uint32> _nameLengths;
   corvid::uint32 _numDollarNames = 0;
   bool _indexFailed = false; // an update found no memory for the index: rebuilt at the next change
   mutable corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>> _extraNameIndex;
   mutable const void* _extraNameIndexSource = nullptr;
   mutable corvid::uint64 _numPatternWalks = 0;
   mutable corvid::uint64 _numPatternCompiles = 0;
   mutable corvid::uint64 _numMatchSteps = 0;
   mutable corvid::uint64 _numResolutionSteps = 0;
   corvid::uint64 _numIndexSteps = 0;
   corvid::uint64 _stepsPerCall = MAX_ALIAS_RESOLUTION_STEPS;
};

} // namespace qorvcommon

#endif
