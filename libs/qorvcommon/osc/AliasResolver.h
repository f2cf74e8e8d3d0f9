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

/** Most steps of alias resolution in one call of a resolution function (a text-command line's '$' words share one
 *  budget, though each word starts its pending and visited names afresh). A step is a byte: each time a resolution
 *  touches a name or value of n bytes, it pays n + 1 steps. A name pays when it is entered among the pending names,
 *  copied out of them for its step (but the first), looked up among the visited names, entered there (or dropped from
 *  the pending names when it was visited), read for wildcard characters, and dropped from the pending names when its
 *  step ends (entered among the results too when it matched nothing). A name without wildcards pays for being folded to
 *  lower case and looked up in the index of alias names (rebuilt after the table changed by the first resolution that
 *  needs it, which pays twice each alias name), and in that of the extra names, whose building costs twice each extra
 *  name once per resolution. A wildcard name pays for its look-up among the kept matchers, for its compiling
 *  (once per line, see AliasPatternCache: its length, and ALIAS_STEPS_PER_COMPILE_WORK for each unit of the matcher's
 *  GetCompileWork()) and for being kept, and each alias or extra name compared with it pays (besides the matching work
 *  below). Each alias found costs one step, and each of its values and each extra name found pays as it is entered
 *  among the pending names or the results. What is made of the results is paid for by its bytes too: a script variable,
 *  or the text whose references ExpandAliasesInString() replaces (which also pays for reading every alias name and
 *  every piece of the text that it looks up). Refused, as a whole, beyond it.
 *
 *  A line of 20 000 '$' words naming an alias of one short value takes about a ninth of it, and one of 3 500 wildcard
 *  words of 258 bytes (each touched eight times) three quarters. A step costs from about a nanosecond (long names,
 *  copied and hashed in bulk) to about 50 ns (hundreds of thousands of names of a few bytes, each entered in large
 *  tables), so that a line's steps hold the thread for 0.4 s at most (bench/README.md). */
inline constexpr corvid::uint64 MAX_ALIAS_RESOLUTION_STEPS = 1u << 23;

/** What one unit of a compiled pattern's work (StringMatcher::GetCompileWork()) costs in resolution steps. The
 *  engine takes about 0.1 µs a unit; at 32 steps a unit, a line of distinct wildcard words spends its steps in about
 *  30 ms (compiling each and comparing it with 100 aliases, bench/README.md), less than its other steps may take. */
inline constexpr corvid::uint64 ALIAS_STEPS_PER_COMPILE_WORK = 32;

/** Most work of comparing names with the matchers of wildcard names in one call (shared as the steps are): a name
 *  of n bytes compared with a matcher costs (n + 1) times its StringMatcher::GetMatchWork(), whether the expression
 *  engine compares them or the matcher's own plain path does. A unit costs at most about 8 ns (the engine, where
 *  the pattern's states outgrow its memory; the plain path a tenth of that, bench/README.md), so a call holds the
 *  thread for about a second at worst however long the names are, while a word that lists 600 aliases by name
 *  compared with as many takes a fifth of it. */
inline constexpr corvid::uint64 MAX_ALIAS_MATCH_WORK = 1u << 27;

/** What a resolution may still spend; one is shared by all the resolutions of a line. */
struct AliasResolutionBudget
{
   corvid::uint64 steps = MAX_ALIAS_RESOLUTION_STEPS;
   corvid::uint64 matchWork = MAX_ALIAS_MATCH_WORK;
};

/** A resolution would take more than its budget. */
inline constexpr corvid::status_t B_ALIAS_RESOLUTION_LIMIT("Alias Resolution Too Large");

/** What GetEnvironmentVariablesForPythonScript spends on all its variables together (each variable also has one
 *  resolution's budget of its own within it): eight single resolutions' steps, some seven times what a table of
 *  1600 aliases, half of them each gathering others by a wildcard, takes (0.06 s in an optimised build; a table that
 *  spends all of them, about 2 s at most), and one resolution's work of comparing names (about a second at most), so
 *  that the call too holds the thread for seconds at most. */
inline constexpr corvid::uint64 MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS = 1u << 26;
inline constexpr corvid::uint64 MAX_SCRIPT_VARIABLES_MATCH_WORK = MAX_ALIAS_MATCH_WORK;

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
    *  Reading the alias names and the text, the resolutions and the text written share one budget; a text whose work
    *  would go beyond it comes back as it was (logged). */
   corvid::String ExpandAliasesInString(const corvid::String& text) const;
   corvid::String ExpandAliasesInString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                        const corvid::String& text) const;

   /** "alias_" + name = the values joined by ',' for every enabled alias that resolves to something (an alias whose
    *  name holds '=' gives none, logged). Each variable is resolved with a budget of its own, and all of them within
    *  MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS and MAX_SCRIPT_VARIABLES_MATCH_WORK: a variable that either budget
    *  cannot resolve fails the whole call with B_ALIAS_RESOLUTION_LIMIT (logged, naming it), as does any other
    *  failure with its status, before any variable is put into variables: a script never gets some of its variables
    *  without the others. */
   corvid::status_t
   GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables) const;
   /** As above, with the given budget for all the variables together. */
   corvid::status_t GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables,
                                                           const AliasResolutionBudget& total) const;

   bool IsDisabledAliasName(const corvid::String& name) const;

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

   /** The resolution steps paid for since this resolver was made (for tests and benchmarks: never more than the
    *  budgets allowed). */
   corvid::uint64 GetNumResolutionSteps() const { return _numResolutionSteps; }

private:
   /** Takes cost steps from the budget, or refuses (logged, naming the name, once per budget). */
   bool PaySteps(corvid::uint64 cost, AliasResolutionBudget& budget, const corvid::String& name) const;
   // Expansion by a table of every token found and its value, longest tokens claiming first (for names that hold a
   // '$', whose tokens may overlap at different places).
   corvid::String ExpandAliasesByReplacementTable(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                                  const corvid::String& text, AliasResolutionBudget& budget,
                                                  AliasPatternCache& patternCache) const;
   /** The name resolved (into results, cleared first) and its values joined by ',' into value, all paid for; false
    *  when it did not resolve. */
   bool ResolveJoined(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames, const corvid::String& name,
                      corvid::Hashtable<corvid::String, corvid::Void>& results, AliasResolutionBudget& budget,
                      AliasPatternCache& patternCache, corvid::String& value) const;
   corvid::status_t ResolveListWithBudget(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                          const corvid::String& text,
                                          corvid::Hashtable<corvid::String, corvid::Void>& results,
                                          AliasResolutionBudget& budget) const;
   corvid::status_t ExpandAliasAux(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                   const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                   AliasResolutionBudget& budget, AliasPatternCache* optPatternCache) const;
   const corvid::Hashtable<corvid::String, corvid::Queue<corvid::int32>>* GetNameIndex() const;
   const corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>>*
   GetExtraNameIndex(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames) const;
   void AliasesTableChanged() { _nameIndexValid = false; }

   bool _startRequested = false;
   bool _startupPongReceived = false;
   corvid::String _subscriptionPath;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _aliases;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _disabledAliases;
   IAliasesChangedTarget* _target;
   bool _aliasesChanged = false;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _visitedNames;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _pendingNames;

   // The enabled aliases' ids by their name in lower case (in table order), rebuilt (and paid for) by the first
   // resolution that needs it after the table changed; and, during one resolution, the extra names by their
   // lower-case form.
   mutable corvid::Hashtable<corvid::String, corvid::Queue<corvid::int32>> _nameIndex;
   mutable bool _nameIndexValid = false;
   mutable corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>> _extraNameIndex;
   mutable const void* _extraNameIndexSource = nullptr;
   mutable corvid::uint64 _numPatternWalks = 0;
   mutable corvid::uint64 _numPatternCompiles = 0;
   mutable corvid::uint64 _numMatchSteps = 0;
   mutable corvid::uint64 _numResolutionSteps = 0;
};

} // namespace qorvcommon

#endif
