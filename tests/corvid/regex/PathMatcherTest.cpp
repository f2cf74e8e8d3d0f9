/*
 * Exercises two things: the free functions that cut a slash-separated path into clauses, and
 * PathMatcher, which keeps an ordered table of wildcard paths with an optional filter on each. A
 * path put into the matcher becomes one entry under its text; a path asked about is compared
 * clause by clause with the entries, and an entry's filter then has its say if a message came
 * along. The tests change one matcher step by step, so later expectations rest on the earlier puts
 * and removals. The number of entries with a filter is checked after each kind of change, because
 * it is kept in step with the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvid/regex/NumericQueryFilter.h"
#include "corvid/regex/PathMatcher.h"

using namespace corvid;

namespace
{

// The entries' keys in order, separated by spaces.
std::string Keys(const PathMatcher& pm)
{
   // Expectations compare this text as a whole, so they check the order of the entries as well as
   // their presence.
   std::string ret;
   for (auto it = pm.GetEntries().GetIterator(); it.HasCurrent(); it++)
   {
      if (!ret.empty()) ret += ' ';
      ret += it.CurrentKey().Cstr();
   }
   return ret;
}

// Passes a message whose "o_per", ANDed with 4, equals 4: 6 passes (6 AND 4 is 4), 3 does not (3
// AND 4 is 0).
ConstRef<QueryFilter> EnabledFilter()
{
   Int32QueryFilter* f = newnothrow Int32QueryFilter("o_per", Int32QueryFilter::OP_EQUAL_TO, 4);
   f->SetMask(Int32QueryFilter::MASK_OP_AND, 4);
   return ConstRef<QueryFilter>(f);
}

MessageRef Node(int32 oper)
{
   MessageRef m = GetMessageFromPool();
   (void)m()->AddInt32("o_per", oper);
   return m;
}

} // namespace

TEST(PathMatcherTest, PathClauses)
{
   const struct
   {
      const char* path;
      // One leading and one trailing slash add no clause, but a doubled slash inside encloses an
      // empty one, so "a//b" has three.
      uint32 depth;
   } depths[] = {{"", 0}, {"/", 0}, {"a", 1}, {"/a/", 1}, {"a/b", 2}, {"/a/b", 2}, {"a/b/", 2}, {"a//b", 3}};
   for (const auto& d : depths) EXPECT_EQ(GetPathDepth(d.path), d.depth) << d.path;

   // The result runs from the wanted clause to the end of the path, not just to the next slash.
   // With a leading slash, clause 0 is the empty text before it, so "a" is clause 1 here but
   // clause 0 in "a/b".
   EXPECT_STREQ(GetPathClause(1, "/a/b/c"), "a/b/c");
   EXPECT_STREQ(GetPathClause(3, "/a/b/c"), "c");
   EXPECT_STREQ(GetPathClause(1, "a/b"), "b");
   EXPECT_STREQ(GetPathClause(0, "a/b"), "a/b");
   // A negative index acts as 0, while one past the last clause gives null.
   EXPECT_STREQ(GetPathClause(-2, "a/b"), "a/b");
   EXPECT_EQ(GetPathClause(2, "a/b"), nullptr);

   // The string form stops at the next slash, and gives an empty string rather than null when
   // there is no such clause.
   EXPECT_EQ(GetPathClauseString(2, "/x/y/z"), "y");
   EXPECT_EQ(GetPathClauseString(3, "/x/y/z"), "z");
   EXPECT_EQ(GetPathClauseString(5, "/x/y"), "");
}

TEST(PathMatcherTest, MatchesClauseByClauseAtTheSameDepth)
{
   PathMatcher pm;
   ASSERT_TRUE(pm.PutPathString("a/*/c", ConstRef<QueryFilter>()).IsOK());
   ASSERT_TRUE(pm.PutPathString("x/y?,z", ConstRef<QueryFilter>()).IsOK());
   const struct
   {
      const char* path;
      bool expected;
   } cases[] = {
       {"/a/x/c", true}, {"a/x/c", true},  {"a/x/c/", true}, {"a/x", false}, {"a/x/c/d", false},
       {"a/x/d", false}, {"b/x/c", false}, {"x/y1", true},   {"x/z", true},  {"x/y", false},
       {"", false},      {"/", false},     {"a//c", true}, // an empty middle clause is still a clause for "*"
   };
   // "x/y" fails because "?" needs exactly one character; "x/z" passes through the second
   // alternative of "y?,z".
   for (const auto& c : cases) EXPECT_EQ(pm.MatchesPath(c.path), c.expected) << c.path;

   // A pattern put with a leading "/" has an empty first clause: it never matches the path without it.
   PathMatcher abs;
   ASSERT_TRUE(abs.PutPathString("/a/b", ConstRef<QueryFilter>()).IsOK());
   EXPECT_FALSE(abs.MatchesPath("a/b"));
   EXPECT_FALSE(abs.MatchesPath("/a/b"));
   // One leading slash of the asked path is skipped; the second one leaves the empty first clause
   // that the entry wants.
   EXPECT_TRUE(abs.MatchesPath("//a/b"));

   // A clause that does not compile is refused and changes nothing.
   EXPECT_EQ(pm.PutPathString("a/[", ConstRef<QueryFilter>()), B_BAD_ARGUMENT);
   EXPECT_EQ(Keys(pm), "a/*/c x/y?,z");
   // An empty path reports success yet adds no entry, so the count below stays at two.
   EXPECT_TRUE(pm.PutPathString("", ConstRef<QueryFilter>()).IsOK());
   EXPECT_EQ(pm.GetEntries().GetNumItems(), 2u);
}

TEST(PathMatcherTest, FiltersAndTheirCount)
{
   PathMatcher pm;
   const ConstRef<QueryFilter> filter = EnabledFilter();
   ASSERT_TRUE(pm.PutPathString("db/*", filter).IsOK());
   EXPECT_EQ(pm.GetNumFilters(), 1u);

   const MessageRef enabled = Node(6), disabled = Node(3);
   EXPECT_TRUE(pm.MatchesPath("db/n1", enabled()));
   EXPECT_FALSE(pm.MatchesPath("db/n1", disabled()));
   EXPECT_TRUE(pm.MatchesPath("db/n1")); // no message: the filter is not consulted

   // Putting the same path again replaces the entry in place and counts its filter once.
   ASSERT_TRUE(pm.PutPathString("other", ConstRef<QueryFilter>()).IsOK());
   ASSERT_TRUE(pm.PutPathString("db/*", filter).IsOK());
   EXPECT_EQ(Keys(pm), "db/* other");
   EXPECT_EQ(pm.GetNumFilters(), 1u);
   ASSERT_TRUE(pm.PutPathString("db/*", ConstRef<QueryFilter>()).IsOK());
   // Replacing an entry by one without a filter must lower the count, and the node refused above
   // now matches.
   EXPECT_EQ(pm.GetNumFilters(), 0u);
   EXPECT_TRUE(pm.MatchesPath("db/n1", disabled()));

   ASSERT_TRUE(pm.SetFilterForEntry("other", filter).IsOK());
   EXPECT_EQ(pm.GetNumFilters(), 1u);
   // The entry already has a filter, so setting one again must not count it twice.
   ASSERT_TRUE(pm.SetFilterForEntry("other", filter).IsOK());
   EXPECT_EQ(pm.GetNumFilters(), 1u);
   EXPECT_FALSE(pm.MatchesPath("other", disabled()));
   EXPECT_EQ(pm.SetFilterForEntry("missing", filter), B_DATA_NOT_FOUND);

   ASSERT_TRUE(pm.RemovePathString("other").IsOK());
   // Removing the entry takes its filter out of the count too.
   EXPECT_EQ(pm.GetNumFilters(), 0u);
   EXPECT_EQ(pm.RemovePathString("other"), B_DATA_NOT_FOUND);
   EXPECT_EQ(pm.RemovePathString("never/put"), B_DATA_NOT_FOUND);
   EXPECT_EQ(Keys(pm), "db/*");
}

TEST(PathMatcherTest, PutFromStringsMessagesAndMatchers)
{
   PathMatcher pm;
   // A leading slash marks the path as absolute: the slash is dropped and the prefix ignored. The
   // relative path after it gets "root/" in front, and one put without a prefix stays as it is.
   ASSERT_TRUE(pm.PutPathFromString("/a/b", ConstRef<QueryFilter>(), "root").IsOK());
   ASSERT_TRUE(pm.PutPathFromString("c/d", ConstRef<QueryFilter>(), "root").IsOK());
   ASSERT_TRUE(pm.PutPathFromString("e/f", ConstRef<QueryFilter>()).IsOK());
   EXPECT_EQ(Keys(pm), "a/b root/c/d e/f");

   // One filter message serves every later path of the same call.
   Message paths;
   (void)paths.AddString("path", "a");
   (void)paths.AddString("path", "/b");
   (void)paths.AddString("path", "c");
   MessageRef filterArchive = GetArchiveMessageFromPool(*EnabledFilter()());
   ASSERT_TRUE(filterArchive.IsValid());
   (void)paths.AddMessage("filter", filterArchive);

   PathMatcher fromMsg;
   ASSERT_TRUE(fromMsg.PutPathsFromMessage("path", "filter", paths, "top").IsOK());
   EXPECT_EQ(Keys(fromMsg), "top/a b top/c");
   EXPECT_EQ(fromMsg.GetNumFilters(), 3u);
   const ConstRef<QueryFilter>& shared = fromMsg.GetEntries().Get("top/a")->GetFilter();
   ASSERT_TRUE(shared.IsValid());
   EXPECT_EQ(shared()->TypeCode(), QUERY_FILTER_TYPE_INT32);
   EXPECT_EQ(fromMsg.GetEntries().Get("top/c")->GetFilter(), shared);
   // "b" took the filter of the first path, and 0 AND 4 is 0, so the path fits but the node is
   // refused.
   EXPECT_FALSE(fromMsg.MatchesPath("b", Node(0)()));

   // Every path is tried; the last error is returned.
   Message bad;
   (void)bad.AddString("path", "x/[");
   (void)bad.AddString("path", "y");
   PathMatcher partial;
   EXPECT_EQ(partial.PutPathsFromMessage("path", nullptr, bad), B_BAD_ARGUMENT);
   EXPECT_EQ(Keys(partial), "y");

   // Copied entries share their clause queue and filter.
   ASSERT_TRUE(partial.PutPathsFromMatcher(fromMsg).IsOK());
   EXPECT_EQ(Keys(partial), "y top/a b top/c");
   EXPECT_EQ(partial.GetNumFilters(), 3u);
   EXPECT_EQ(partial.GetEntries().Get("b")->GetParser(), fromMsg.GetEntries().Get("b")->GetParser());
   EXPECT_EQ(partial.GetEntries().Get("b")->GetFilter(), shared);
}

TEST(PathMatcherTest, EntryText)
{
   PathMatcher pm;
   ASSERT_TRUE(pm.PutPathString("a/*", ConstRef<QueryFilter>()).IsOK());
   ASSERT_TRUE(pm.PutPathString("<1-3>/~x", EnabledFilter()).IsOK());
   // A clause of just "*" has no matcher of its own in the queue, which is why it prints as null.
   EXPECT_EQ(pm.GetEntries().Get("a/*")->ToString(), "Parser=[a (null)]");

   const PathMatcherEntry& withFilter = *pm.GetEntries().Get("<1-3>/~x");
   char expected[64];
   // The filter prints as its address, so the expected text has to be made at run time from the
   // entry's own pointer.
   snprintf(expected, sizeof(expected), "Parser=[<1-3> ~x] filter=%p",
            static_cast<const void*>(withFilter.GetFilter()()));
   EXPECT_EQ(withFilter.ToString(), expected);
   EXPECT_EQ(PathMatcherEntry().ToString(), "");
}
