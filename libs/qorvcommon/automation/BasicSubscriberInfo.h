// What the basic automation gateway keeps per local subscriber: its subscribed paths as a path matcher (one
// entry per path, accepting what any of its subscriptions on that path accepts), every subscription it made on
// each path, and the paths it was given a node for (so that it can be told when such a node goes), bounded.
#ifndef QORVCOMMON_AUTOMATION_BASICSUBSCRIBERINFO_H
#define QORVCOMMON_AUTOMATION_BASICSUBSCRIBERINFO_H

#include "corvid/regex/PathMatcher.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"

namespace qorvcommon
{

using corvid::uint32;

/** The paths a subscriber was given nodes at are followed up to this many, whose texts (with their terminators) take
 *  up to this many bytes: a system that invents paths, or long ones, under a wildcard subscription cannot make the
 *  gateway hold without bound. Past either bound the paths first given longest ago are followed no more (evicted): the
 *  node at a new path is still given, so that what a subscriber follows now always reaches it, and only the removal
 *  of an evicted node is not told (a subscriber that keeps a bounded part of what it is given has let such nodes go
 *  too); an evicted path given again is followed again, as a new one. A path longer than the whole byte bound is
 *  refused: its node is not given. A path given again costs the one look-up it always did. */
inline constexpr uint32 AUTOMATION_MAX_DELIVERED_PATHS = 16384;
inline constexpr uint32 AUTOMATION_MAX_DELIVERED_PATH_BYTES = 1024 * 1024;

/** One subscription of a subscriber: the path as it was given and its filter (may be null). */
struct SubscribedPathAndFilter
{
   corvid::String path;
   corvid::ConstRef<corvid::QueryFilter> filter;
};

class BasicSubscriberInfo : public corvid::PathMatcher
{
public:
   BasicSubscriberInfo() = default;
   ~BasicSubscriberInfo() override;

   /** Records one more subscription and widens the path's matcher entry to accept it too. On failure nothing
    *  changes. */
   corvid::status_t AddSubscription(const corvid::String& path, const corvid::ConstRef<corvid::QueryFilter>& filter);

   /** Drops one subscription with this path (as given) and this filter object, the newest one when fromNewest is
    *  set, else the oldest; the path's matcher entry then accepts what the remaining ones accept, and goes with
    *  the last. B_DATA_NOT_FOUND when there is no such subscription. */
   corvid::status_t RemoveSubscription(const corvid::String& path, const corvid::ConstRef<corvid::QueryFilter>& filter,
                                       bool fromNewest = false);

   /** Every subscription, path by path in the order the paths were first subscribed. */
   void GetSubscriptions(corvid::Queue<SubscribedPathAndFilter>& ret) const;

   /** The number of subscriptions held for the path (a leading '/' is ignored). */
   uint32 GetSubscriptionCount(const corvid::String& path) const;

   /** The paths the subscriber was given a node at, in the order they were first given. */
   const corvid::Hashtable<corvid::String, corvid::Void>& GetDeliveredPaths() const { return _deliveredPaths; }
   /** The bytes their texts take, terminators included. */
   uint32 GetDeliveredPathBytes() const { return _deliveredPathBytes; }

   /** Records that the subscriber is given a node at path, evicting the paths first given longest ago when the
    *  bounds call for it (logged once). False, with nothing recorded, for a path longer than the byte bound: the node
    * must then not be given (logged once). */
   bool NoteDeliveredPath(const corvid::String& path);

   /** Forgets the path; false when it was not followed (then the subscriber was not given its node, or no longer
    *  hears of it). */
   bool ForgetDeliveredPath(const corvid::String& path);

   /** The matcher key of a path: the path without one leading '/'. */
   static corvid::String MatcherKey(const corvid::String& path);

private:
   /** Puts the entry for key with the filter that ORs every subscription on it (none when one has no filter). */
   corvid::status_t RebuildEntry(const corvid::String& key, const corvid::Queue<SubscribedPathAndFilter>& subs);

   corvid::Hashtable<corvid::String, corvid::Queue<SubscribedPathAndFilter>> _subscriptions;
   corvid::Hashtable<corvid::String, corvid::Void> _deliveredPaths; // in the order first given
   uint32 _deliveredPathBytes = 0;
   bool _warnedFull = false;
   bool _warnedTooLong = false;
};

} // namespace qorvcommon

#endif
