// The clause matchers of one node-path pattern, and a path matcher's entry pairing them with a query filter.
#ifndef CORVID_REGEX_PATHMATCHERENTRY_H
#define CORVID_REGEX_PATHMATCHERENTRY_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/regex/StringMatcher.h"

namespace corvid
{

/** One matcher per clause of a path pattern, in order; a null entry stands for a "*" clause. */
class StringMatcherQueue : public RefCountable
{
public:
   StringMatcherQueue() = default;
   StringMatcherQueue(const StringMatcherQueue&) = delete;
   StringMatcherQueue& operator=(const StringMatcherQueue&) = delete;

   /** Back to empty, with no storage held: how the pool takes an idle queue back. */
   void ResetToDefaultState() { _matchers.Clear(true); }

   Queue<Ref<StringMatcher>>& GetStringMatchers() { return _matchers; }
   const Queue<Ref<StringMatcher>>& GetStringMatchers() const { return _matchers; }

   /** The clauses' texts separated by spaces, "(null)" for a "*" clause. */
   String ToString() const;

private:
   Queue<Ref<StringMatcher>> _matchers;
};

using StringMatcherQueueRef = Ref<StringMatcherQueue>;
using ConstStringMatcherQueueRef = ConstRef<StringMatcherQueue>;

/** The process-wide pool of clause queues (at most 100 idle ones). */
ObjectPool<StringMatcherQueue>& GetStringMatcherQueuePool();

/** A pooled, empty clause queue; null (after the out-of-memory warning) when none can be had. */
Ref<StringMatcherQueue> GetStringMatcherQueueFromPool();

/** The clause matchers of one path and its optional query filter. Copies share both. */
class PathMatcherEntry
{
public:
   PathMatcherEntry() = default;
   PathMatcherEntry(const ConstRef<StringMatcherQueue>& parser, const ConstRef<QueryFilter>& filter)
       : _parser(parser), _filter(filter)
   {
   }

   const ConstRef<StringMatcherQueue>& GetParser() const { return _parser; }
   const ConstRef<QueryFilter>& GetFilter() const { return _filter; }
   void SetFilter(const ConstRef<QueryFilter>& filter) { _filter = filter; }

   /** "Parser=[...]" and, with a filter, "filter=<address>". */
   String ToString() const;

   /** Equal when both share the same queue and the same filter. */
   bool operator==(const PathMatcherEntry& rhs) const { return (_parser == rhs._parser) && (_filter == rhs._filter); }

private:
   ConstRef<StringMatcherQueue> _parser;
   ConstRef<QueryFilter> _filter;
};

} // namespace corvid

#endif
