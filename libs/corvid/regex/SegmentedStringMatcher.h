// SegmentedStringMatcher: matches texts made of separated segments (such as OSC addresses) segment by segment.
#ifndef CORVID_REGEX_SEGMENTEDSTRINGMATCHER_H
#define CORVID_REGEX_SEGMENTEDSTRINGMATCHER_H

#include "corvid/regex/StringMatcher.h"

namespace corvid
{

/** The pattern and the text are split at the same separator characters (white space around a segment dropped), and
 *  segment i of the text must match segment i of the pattern. Text segments beyond the pattern's are not examined.
 *  Negation exists only per segment. */
class SegmentedStringMatcher : public RefCountable
{
public:
   SegmentedStringMatcher() = default;

   /** Same as default construction followed by SetPattern(); its result is dropped. */
   explicit SegmentedStringMatcher(const String& pattern, bool simple = true, const char* separators = "/",
                                   uint32 maxSegments = UINT32_MAX)
   {
      (void)SetPattern(pattern, simple, separators, maxSegments);
   }

   /** Splits the pattern and compiles each segment (in simple mode a "*" segment matches any segment); segments
    *  past maxSegments are ignored. On failure the matcher is left matching nothing: B_BAD_ARGUMENT for a segment
    *  that does not compile, B_OUT_OF_MEMORY when memory ran out. */
   status_t SetPattern(const String& pattern, bool simple = true, const char* separators = "/",
                       uint32 maxSegments = UINT32_MAX);

   /** Whether the text matches segment by segment. With no segments (and no failed SetPattern()) every text does. */
   bool MatchAux(const char* text) const;
   bool Match(const char* text) const { return MatchAux(text); }
   bool Match(const String& text) const { return MatchAux(text.Cstr()); }

   /** Back to the empty state, which matches every text. */
   void Clear();

   /** The segments joined with "/" ("*" for an any-segment); empty leading segments leave no trace. */
   String ToString() const;

   /** The pattern and separators of the last successful SetPattern(); empty otherwise. */
   const String& GetPattern() const { return _pattern; }
   const String& GetSeparators() const { return _separators; }

   /** One entry per pattern segment; a null entry matches any segment. */
   const Queue<Ref<StringMatcher>>& GetSegments() const { return _segments; }

private:
   String _pattern;
   String _separators;
   Queue<Ref<StringMatcher>> _segments;
   bool _failed = false; // the last SetPattern() failed: nothing matches
};

using SegmentedStringMatcherRef = Ref<SegmentedStringMatcher>;

/** The process-wide pool of segmented matchers (at most 100 idle ones). */
ObjectPool<SegmentedStringMatcher>& GetSegmentedStringMatcherPool();

/** A pooled matcher in the empty state; null (after the out-of-memory warning) when none can be had. */
Ref<SegmentedStringMatcher> GetSegmentedStringMatcherFromPool();

/** A pooled matcher on which SetPattern() succeeded; null otherwise. */
Ref<SegmentedStringMatcher> GetSegmentedStringMatcherFromPool(const String& pattern, bool simple = true,
                                                              const char* separators = "/",
                                                              uint32 maxSegments = UINT32_MAX);

} // namespace corvid

#endif
