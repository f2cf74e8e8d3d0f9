// PathMatcher: a set of "/"-separated node-path patterns, each with an optional query filter.
#ifndef CORVID_REGEX_PATHMATCHER_H
#define CORVID_REGEX_PATHMATCHER_H

#include "corvid/regex/PathClauses.h"
#include "corvid/regex/PathMatcherEntry.h"

namespace corvid
{

/** Answers whether a node path, with the message stored at it, matches any of its patterns. Each clause of a pattern
 *  is a simple-mode wildcard; a "*" clause matches any clause. Entries are keyed by the exact path text. */
class PathMatcher : public RefCountable
{
public:
   PathMatcher() = default;
   ~PathMatcher() override { Clear(); }

   /** Adds an entry under exactly this path text, or replaces the entry already there. An empty path is ignored.
    *  B_BAD_ARGUMENT for a clause that does not compile, B_OUT_OF_MEMORY; on failure nothing changes. */
   status_t PutPathString(const String& path, const ConstRef<QueryFilter>& filter);

   /** PutPathString() of the path without its leading "/", or, for a path without one, with the prefix and a "/" put
    *  in front when a prefix is given. */
   status_t PutPathFromString(const String& path, const ConstRef<QueryFilter>& filter,
                              const char* optPrependIfNoLeadingSlash = nullptr);

   /** Puts every string of the path field. A message at the same index of the filter field gives that path's filter
    *  (through the global factory); a path without one keeps the filter made last in this call. Every path is tried;
    *  the last error is returned. */
   status_t PutPathsFromMessage(const char* pathFieldName, const char* optFilterFieldName, const Message& msg,
                                const char* optPrependIfNoLeadingSlash = nullptr);

   /** Puts every entry of the other matcher, sharing its clause queues and filters. */
   status_t PutPathsFromMatcher(const PathMatcher& other);

   /** B_DATA_NOT_FOUND when no entry has exactly this path text. */
   status_t RemovePathString(const String& path);

   /** Gives the entry a new filter (null removes it); B_DATA_NOT_FOUND when there is no such entry. */
   status_t SetFilterForEntry(const String& path, const ConstRef<QueryFilter>& filter);

   /** Whether an entry of the path's depth matches every clause and, when it has a filter and a message is given,
    *  its filter accepts the message. */
   bool MatchesPath(const char* path, const Message* optMessage = nullptr, const DataNode* optNode = nullptr) const;

   /** Removes every entry. */
   void Clear();

   /** The entries, keyed by path text, in insertion order. */
   const Hashtable<String, PathMatcherEntry>& GetEntries() const { return _entries; }

   /** The number of entries that have a filter. */
   uint32 GetNumFilters() const { return _numFilters; }

private:
   status_t PutEntry(const String& path, const PathMatcherEntry& entry);

   Hashtable<String, PathMatcherEntry> _entries;
   uint32 _numFilters = 0;
};

using PathMatcherRef = Ref<PathMatcher>;
using ConstPathMatcherRef = ConstRef<PathMatcher>;

} // namespace corvid

#endif
