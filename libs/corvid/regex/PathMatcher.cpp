/*
 * Keeps path patterns as queues of clause matchers and tests node paths against them. Patterns
 * given as text have their leading slash settled first, are compiled clause by clause in
 * PutPathString() and are stored by PutEntry(). Every change to the table also adjusts
 * _numFilters, so that it stays equal to the number of entries with a filter. MatchesPath()
 * compares clauses by position, then asks the entry's filter, and the first entry to accept both
 * ends the search.
 */
#include "corvid/regex/PathMatcher.h"

#include "corvid/regex/QueryFilterFactory.h"
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

status_t PathMatcher::PutEntry(const String& path, const PathMatcherEntry& entry)
{
   const PathMatcherEntry* old = _entries.Get(path);
   // Must be read before Put(), which may overwrite the entry that old points at.
   const bool hadFilter = (old) && (old->GetFilter()());
   if (_entries.Put(path, entry).IsError()) return B_OUT_OF_MEMORY;
   // The counts change only after Put() has succeeded, so a failure leaves them in step with the
   // table.
   if (hadFilter) _numFilters--;
   if (entry.GetFilter()) _numFilters++;
   return B_NO_ERROR;
}

status_t PathMatcher::PutPathString(const String& path, const ConstRef<QueryFilter>& filter)
{
   if (path.IsEmpty()) return B_NO_ERROR;

   Ref<StringMatcherQueue> queue = GetStringMatcherQueueFromPool();
   if (queue() == nullptr) return B_OUT_OF_MEMORY;
   Queue<Ref<StringMatcher>>& clauses = queue()->GetStringMatchers();

   const char* clause = path.Cstr();
   while (true)
   {
      const char* slash = strchr(clause, '/');
      const uint32 len = slash ? static_cast<uint32>(slash - clause) : static_cast<uint32>(strlen(clause));
      Ref<StringMatcher> m;
      // A lone "*" gets no matcher: its null reference is still queued, because the queue's length
      // is the pattern's depth, and MatchesPath() accepts any clause there.
      if ((len != 1) || (clause[0] != '*'))
      {
         m = GetStringMatcherFromPool();
         if (m() == nullptr) return B_OUT_OF_MEMORY;
         const status_t ret = m()->SetPattern(String(clause, len), true);
         if (ret.IsError()) return ret;
      }
      if (clauses.AddTail(std::move(m)).IsError()) return B_OUT_OF_MEMORY;
      if (slash == nullptr) break;
      clause = slash + 1;
   }
   // Reached only once all clauses have compiled, so a bad clause leaves an existing entry for
   // this path untouched.
   return PutEntry(path, PathMatcherEntry(queue, filter));
}

status_t PathMatcher::PutPathFromString(const String& path, const ConstRef<QueryFilter>& filter,
                                        const char* optPrependIfNoLeadingSlash)
{
   // Entries are keyed without the leading slash: "/a/b" is stored as "a/b", while "b" with the
   // prefix "x" is stored as "x/b".
   if (path.StartsWith('/')) return PutPathString(path.Substring(1), filter);
   if ((path.HasChars()) && (optPrependIfNoLeadingSlash))
   {
      String full(optPrependIfNoLeadingSlash);
      full += '/';
      full += path;
      return PutPathString(full, filter);
   }
   return PutPathString(path, filter);
}

status_t PathMatcher::PutPathsFromMessage(const char* pathFieldName, const char* optFilterFieldName, const Message& msg,
                                          const char* optPrependIfNoLeadingSlash)
{
   status_t ret;
   // Declared outside the loop so that a path without a filter message of its own reuses the
   // previous one.
   ConstRef<QueryFilter> filter;
   const String pathField(pathFieldName);
   const String filterField(optFilterFieldName);
   const String* path;
   for (uint32 i = 0; msg.FindString(pathField, i, &path).IsOK(); i++)
   {
      MessageRef filterMsg;
      if ((optFilterFieldName) && (msg.FindMessage(filterField, i, filterMsg).IsOK()))
         filter = GetGlobalQueryFilterFactory()()->CreateQueryFilter(*filterMsg());

      const status_t r = PutPathFromString(*path, filter, optPrependIfNoLeadingSlash);
      if (r.IsError()) ret = r;
   }
   return ret;
}

status_t PathMatcher::PutPathsFromMatcher(const PathMatcher& other)
{
   // Putting a matcher into itself would change nothing, and would write to the table while
   // iterating over it.
   if (&other == this) return B_NO_ERROR;
   for (auto it = other._entries.GetIterator(); it.HasCurrent(); it++)
      if (PutEntry(it.CurrentKey(), it.CurrentValue()).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t PathMatcher::RemovePathString(const String& path)
{
   PathMatcherEntry removed;
   // The entry is handed back on removal so that its filter can still be checked for the count.
   if (_entries.Remove(path, removed).IsError()) return B_DATA_NOT_FOUND;
   if (removed.GetFilter()) _numFilters--;
   return B_NO_ERROR;
}

status_t PathMatcher::SetFilterForEntry(const String& path, const ConstRef<QueryFilter>& filter)
{
   PathMatcherEntry* entry = _entries.Get(path);
   if (entry == nullptr) return B_DATA_NOT_FOUND;
   const bool had = entry->GetFilter().IsValid();
   entry->SetFilter(filter);
   // Swapping one filter for another leaves the count alone; only gaining or losing a filter
   // changes it.
   if (had != filter.IsValid())
   {
      if (had)
         _numFilters--;
      else
         _numFilters++;
   }
   return B_NO_ERROR;
}

void PathMatcher::Clear()
{
   _entries.Clear();
   _numFilters = 0;
}

bool PathMatcher::MatchesPath(const char* path, const Message* optMessage, const DataNode* optNode) const
{
   const uint32 depth = GetPathDepth(path);

   // The path is split once, on the first entry of its depth; the tokens live inside the tokenizer's copy.
   StringTokenizer tok((*path == '/') ? path + 1 : path, "/", "");
   Queue<const char*> pathClauses;
   bool split = false;

   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
   {
      const PathMatcherEntry& entry = it.CurrentValue();
      const StringMatcherQueue* parser = entry.GetParser()();
      // Comparing depths first spares entries of another length the clause matching, and spares
      // the path the split when no entry has its depth.
      if ((parser == nullptr) || (parser->GetStringMatchers().GetNumItems() != depth)) continue;

      if (!split)
      {
         for (const char* t; (t = tok.GetNextToken()) != nullptr;)
            if (pathClauses.AddTail(t).IsError()) return false;
         split = true;
      }

      const Queue<Ref<StringMatcher>>& clauses = parser->GetStringMatchers();
      // Guards the indexing below, which reads one token for each of the depth clauses.
      bool matched = (pathClauses.GetNumItems() >= depth);
      for (uint32 i = 0; (matched) && (i < depth); i++)
      {
         const StringMatcher* m = clauses[i]();
         if ((m) && (!m->Match(pathClauses[i]))) matched = false;
      }
      if (!matched) continue;

      const QueryFilter* filter = entry.GetFilter()();
      // Without a message the filter is not consulted, and matching clauses are enough.
      if ((filter == nullptr) || (optMessage == nullptr)) return true;
      // Made afresh for each entry, since Matches() takes a non-const reference and a filter could
      // point it at another message.
      ConstRef<Message> msgRef(optMessage, false);
      // A filter that refuses does not end the search, as a later pattern may match the same path.
      if (filter->Matches(msgRef, optNode)) return true;
   }
   return false;
}

} // namespace corvid
