#include <gtest/gtest.h>

#include "corvid/regex/SegmentedStringMatcher.h"

using namespace corvid;

TEST(SegmentedStringMatcherTest, MatchesSegmentBySegment)
{
   const struct
   {
      const char* pattern;
      const char* text;
      bool expected;
   } cases[] = {
       {"/a/*/c", "/a/x/c", true},     {"/a/*/c", "/a/yy/c", true},
       {"/a/*/c", "/a/x/c/d", true}, // segments past the pattern's are not examined
       {"/a/*/c", "a/x/c", false},   // its first segment is "a", not empty
       {"/a/*/c", "/a/x", false},    // too few segments
       {"/a/*/c", "/a/x/d", false},    {"/a/b*", "/a/bcd", true},
       {"/a/b*", "/a/cbd", false},     {"/a/[0-9]", "/a/7", true},
       {"/a/[0-9]", "/a/77", false},   {"/a/~b", "/a/c", true},   // negation is per segment
       {"/a/~b", "/a/b", false},       {"/ a/ b ", "/a/b", true}, // white space around a segment is dropped...
       {"/a /b", "/a/b", false}, // ...but white space before a separator ends a segment of its own
       {"", "/anything/at/all", true}, {"", "", true},
   };
   for (const auto& c : cases)
   {
      const SegmentedStringMatcher m(c.pattern);
      EXPECT_EQ(m.Match(c.text), c.expected) << "pattern [" << c.pattern << "] text [" << c.text << "]";
   }
}

TEST(SegmentedStringMatcherTest, SegmentsLimitsAndDisplay)
{
   SegmentedStringMatcher m;
   ASSERT_TRUE(m.SetPattern("/a/*/c").IsOK());
   const Queue<Ref<StringMatcher>>& segs = m.GetSegments();
   ASSERT_EQ(segs.GetNumItems(), 4u);
   EXPECT_EQ(segs[0]()->GetPattern(), "");
   EXPECT_EQ(segs[1]()->GetPattern(), "a");
   EXPECT_FALSE(segs[2].IsValid());
   EXPECT_EQ(segs[3]()->GetPattern(), "c");
   EXPECT_EQ(m.ToString(), "a/*/c");
   EXPECT_EQ(m.GetPattern(), "/a/*/c");

   ASSERT_TRUE(m.SetPattern("x/y/z", true, "/", 2).IsOK());
   EXPECT_EQ(m.GetSegments().GetNumItems(), 2u);
   EXPECT_TRUE(m.Match("x/y/anything"));
   EXPECT_FALSE(m.Match("x/q/z"));

   ASSERT_TRUE(m.SetPattern("x/y", true, "/", 0).IsOK());
   EXPECT_TRUE(m.GetSegments().IsEmpty());
   EXPECT_TRUE(m.Match("whatever"));

   // Several separator characters; in expression mode "*" is an ordinary (here invalid) expression.
   ASSERT_TRUE(m.SetPattern("a.b:c*", true, ".:").IsOK());
   EXPECT_TRUE(m.Match("a:b.cde"));
   EXPECT_EQ(m.SetPattern("a/*", false), B_BAD_ARGUMENT);
}

TEST(SegmentedStringMatcherTest, SegmentThatFailsToCompileMatchesNothing)
{
   SegmentedStringMatcher m("/a/b");
   EXPECT_EQ(m.SetPattern("/a/["), B_BAD_ARGUMENT);
   EXPECT_TRUE(m.GetSegments().IsEmpty());
   EXPECT_TRUE(m.GetPattern().IsEmpty());
   EXPECT_FALSE(m.Match("/a/["));
   EXPECT_FALSE(m.Match("/a/b"));

   const SegmentedStringMatcher constructed("/x/[");
   EXPECT_FALSE(constructed.Match("/x/y"));

   EXPECT_FALSE(GetSegmentedStringMatcherFromPool("/a/[").IsValid());
   Ref<SegmentedStringMatcher> pooled = GetSegmentedStringMatcherFromPool("/a/*");
   ASSERT_TRUE(pooled.IsValid());
   EXPECT_TRUE(pooled()->Match("/a/q"));

   m.Clear();
   EXPECT_TRUE(m.Match("/a/b")); // cleared: matches every text again
}
