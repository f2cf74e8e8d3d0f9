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
#include "qorvcommon/osc/AliasBudget.h"
#include "qorvcommon/osc/AliasNameIndex.h"
#include "qorvcommon/osc/AliasWalk.h"
#include "qorvcommon/osc/AliasWildcardIndex.h"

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
    *  beyond it is logged and fails with B_ALIAS_RESOLUTION_LIMIT. With optPatternCache, what each wildcard name
    *  matched among the aliases (and some of their matchers) is kept there and taken from there: the caller keeps it
    *  for the resolutions of one call (a line, a text, the script variables), while the aliases do not change. */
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
    *  look-up; a wildcard name is compared with every extra name and with the aliases whose names begin with one of
    *  its literal prefixes (every alias when it has none), letters in either case (ASCII's, see StringMatcher). */
   corvid::status_t ExpandAlias(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                const corvid::Hashtable<corvid::String, corvid::Void>& extraNames) const;
   void CleanupTemporaryState() const;

   /** The text with every '$' + alias name replaced by the alias's values joined by ',' (longer names first, and
    *  where tokens of names holding a '$' overlap, the longest claims its place first). The references are found in
    *  one pass over the text (AliasNameIndex::FindReferences()) and only the names that claim a place are resolved.
    *  Reading the text, the resolutions and the text written share one budget; a text whose work would go beyond it
    *  comes back as it was (logged), and so does one that could not be expanded for want of memory. optRetStatus,
    *  when given, says which: B_NO_ERROR when the text came back expanded (or had nothing to expand),
    *  B_ALIAS_RESOLUTION_LIMIT or B_OUT_OF_MEMORY when it came back as it was for that reason. */
   corvid::String ExpandAliasesInString(const corvid::String& text, corvid::status_t* optRetStatus = nullptr) const;
   corvid::String ExpandAliasesInString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                        const corvid::String& text, corvid::status_t* optRetStatus = nullptr) const;

   /** "alias_" + name = the values joined by ',' for every enabled alias that resolves to something (an alias whose
    *  name holds '=' gives none, logged). All of them are resolved within one call's budget (the resolver's steps per
    *  call, MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS unless set lower), each taking from what the ones before it left: a
    *  variable that cannot be resolved in that fails the whole call with B_ALIAS_RESOLUTION_LIMIT (logged, naming it),
    *  as does any other failure with its status, before any variable is put into variables: a script never gets some
    *  of its variables without the others. */
   corvid::status_t
   GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables) const;
   /** As above, with the given budget for all the variables together. */
   corvid::status_t GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables,
                                                           const AliasResolutionBudget& total) const;

   bool IsDisabledAliasName(const corvid::String& name) const;

   /** The budget of a call that is given none (a line, a text, a script-variables call, a resolution on its own):
    *  MAX_ALIAS_RESOLUTION_STEPS unless set lower (a fuzz harness runs many calls a second). */
   corvid::uint64 GetStepsPerCall() const { return _meter.stepsPerCall; }
   void SetStepsPerCall(corvid::uint64 steps) { _meter.stepsPerCall = steps; }

   /** The ceiling of processor time of such a call, in nanoseconds: corvid::DEFAULT_CPU_CEILING_NANOS unless set
    *  (a test lowers it). */
   corvid::uint64 GetCpuCeilingPerCall() const { return _meter.cpuCeilingPerCall; }
   void SetCpuCeilingPerCall(corvid::uint64 nanos) { _meter.cpuCeilingPerCall = nanos; }

   /** A new budget of a call: its steps and its ceiling, as set above. */
   AliasResolutionBudget NewCallBudget() const
   {
      return AliasResolutionBudget(_meter.stepsPerCall, _meter.cpuCeilingPerCall);
   }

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
   corvid::uint64 GetNumPatternWalks() const { return _meter.patternWalks; }

   /** How many matchers were compiled for wildcard names since this resolver was made (for tests and benchmarks: a
    *  call compiles each distinct name once, and again only to compare it with extra names once its cache has no
    *  room left for its matcher). */
   corvid::uint64 GetNumPatternCompiles() const { return _meter.patternCompiles; }

   /** The steps that comparing names with the matchers of wildcard names took since this resolver was made, as
    *  StringMatcher::Match() counts them (for tests and benchmarks: never more than the matching work charged). */
   corvid::uint64 GetNumMatchSteps() const { return _meter.matchSteps; }

   /** The steps that the indexes of alias names have done to keep up with the table since this resolver was made
    *  (for tests: the changes pay for it, in entries and bytes as the resolutions count theirs). */
   corvid::uint64 GetNumIndexSteps() const { return _names.GetNumSteps() + _wildcards.GetNumSteps(); }

   /** The resolution steps paid for since this resolver was made (for tests and benchmarks: never more than the
    *  budgets allowed). */
   corvid::uint64 GetNumResolutionSteps() const { return _meter.resolutionSteps; }

private:
   /** The alias enters the indexes of names (or leaves them). */
   corvid::status_t IndexAlias(corvid::int32 id, const CoreAlias& alias);
   void UnindexAlias(corvid::int32 id, const CoreAlias& alias);
   void ClearIndex();
   void RebuildIndex();
   void SetIndexFailed();
   /** The values joined by ',' into value, paid for (false when refused). */
   bool JoinValues(const corvid::Hashtable<corvid::String, corvid::Void>& results, AliasResolutionBudget& budget,
                   const corvid::String& name, corvid::String& value) const;
   /** The name resolved (into results, cleared first) and its values joined by ',' into value, all paid for. */
   corvid::status_t ResolveJoined(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                  const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                  AliasResolutionBudget& budget, AliasPatternCache& patternCache,
                                  corvid::String& value) const;
   corvid::status_t ResolveListWithBudget(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                          const corvid::String& text,
                                          corvid::Hashtable<corvid::String, corvid::Void>& results,
                                          AliasResolutionBudget& budget, AliasPatternCache* optPatternCache) const;
   /** ExpandAliasesInString() once its text is known to hold a '$' and the indexes to be whole. */
   corvid::String ExpandReferences(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                   const corvid::String& text, corvid::status_t& status) const;

   bool _startRequested = false;
   bool _startupPongReceived = false;
   corvid::String _subscriptionPath;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _aliases;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _disabledAliases;
   IAliasesChangedTarget* _target;
   bool _aliasesChanged = false;

   // The indexes of the enabled aliases, kept up to date as they arrive and leave (AliasNameIndex,
   // AliasWildcardIndex), and the walk of a resolution, which reads them.
   AliasNameIndex _names;
   AliasWildcardIndex _wildcards;
   bool _indexFailed = false; // an update found no memory for the indexes: rebuilt at the next change
   mutable AliasWorkMeter _meter;
   mutable AliasWalk _walk{AliasTables{_aliases, _names, _wildcards, _indexFailed}, _meter};
};

} // namespace qorvcommon

#endif
