// What the basic automation gateway keeps per local subscriber: its subscribed paths as a path matcher (one
// entry per path, accepting what any of its subscriptions on that path accepts), every subscription it made on
// each path, and the paths it was given a node for.
#ifndef QORVCOMMON_AUTOMATION_BASICSUBSCRIBERINFO_H
#define QORVCOMMON_AUTOMATION_BASICSUBSCRIBERINFO_H

#include "corvid/regex/PathMatcher.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"

namespace qorvcommon
{

using corvid::uint32;

/** A subscriber is given nodes at no more than this many distinct paths at once: a system that invents paths
 *  under a wildcard subscription cannot make the gateway (or the subscriber) hold without bound. */
inline constexpr uint32 AUTOMATION_MAX_DELIVERED_PATHS = 65536;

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

   corvid::Hashtable<corvid::String, corvid::Void>& GetDeliveredPaths() { return _deliveredPaths; }

   /** Records that the subscriber is given a node at path. False, with nothing recorded, when the path is new and
    *  AUTOMATION_MAX_DELIVERED_PATHS are held already: the node must then not be given (logged once). */
   bool NoteDeliveredPath(const corvid::String& path);

   /** The matcher key of a path: the path without one leading '/'. */
   static corvid::String MatcherKey(const corvid::String& path);

private:
   /** Puts the entry for key with the filter that ORs every subscription on it (none when one has no filter). */
   corvid::status_t RebuildEntry(const corvid::String& key, const corvid::Queue<SubscribedPathAndFilter>& subs);

   corvid::Hashtable<corvid::String, corvid::Queue<SubscribedPathAndFilter>> _subscriptions;
   corvid::Hashtable<corvid::String, corvid::Void> _deliveredPaths;
   bool _warnedFull = false;
};

} // namespace qorvcommon

#endif
