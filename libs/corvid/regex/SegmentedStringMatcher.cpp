/*
 * Compiles a separated pattern into a queue of per-segment matchers, then walks that queue in step
 * with the tokens of a text. SetPattern() fills the queue and stores the separators, with which
 * MatchAux() cuts the text the same way. An empty queue has two meanings, told apart by _failed:
 * match everything, or nothing.
 */
#include "corvid/regex/SegmentedStringMatcher.h"

#include "corvid/util/ProcessWide.h"
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

namespace
{
const char* const SEGMENT_WHITE_SPACE = " \t\r\n";
}

void SegmentedStringMatcher::Clear()
{
   _pattern.Clear();
   _separators.Clear();
   _segments.Clear();
   _failed = false;
}

status_t SegmentedStringMatcher::SetPattern(const String& pattern, bool simple, const char* separators,
                                            uint32 maxSegments)
{
   const String patternCopy(pattern); // the argument may be our own pattern, which Clear() empties
   // Copied too, as the pointer may lead into _separators, which Clear() empties.
   const String separatorsCopy(separators);
   Clear();

   status_t ret;
   StringTokenizer tok(patternCopy.Cstr(), separatorsCopy.Cstr(), SEGMENT_WHITE_SPACE);
   // The count is tested first, so a maxSegments of 0 leaves no segments and every text matches.
   for (const char* t; (_segments.GetNumItems() < maxSegments) && ((t = tok.GetNextToken()) != nullptr);)
   {
      Ref<StringMatcher> seg;
      // For a simple "*" seg stays null; in expression mode "*" is compiled like other segments.
      if ((!simple) || (strcmp(t, "*") != 0))
      {
         seg = GetStringMatcherFromPool();
         if (seg() == nullptr)
            ret = B_OUT_OF_MEMORY; // the pool has already warned
         else
            ret = seg()->SetPattern(t, simple);
      }
      if (ret.IsOK()) ret = _segments.AddTail(std::move(seg));
      if (ret.IsError())
      {
         // Clear() resets _failed, so the flag must be set after it.
         Clear();
         _failed = true;
         return ret;
      }
   }
   if ((_pattern.SetFromString(patternCopy).IsError()) || (_separators.SetFromString(separatorsCopy).IsError()))
   {
      Clear();
      _failed = true;
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

bool SegmentedStringMatcher::MatchAux(const char* text) const
{
   // Must precede the empty test, since a failed pattern leaves no segments either.
   if (_failed) return false;
   if (_segments.IsEmpty()) return true;

   StringTokenizer tok(text, _separators.Cstr(), SEGMENT_WHITE_SPACE);
   for (const Ref<StringMatcher>& seg : _segments)
   {
      const char* t = tok.GetNextToken();
      if (t == nullptr) return false;
      if ((seg()) && (!seg()->Match(t))) return false;
   }
   return true;
}

String SegmentedStringMatcher::ToString() const
{
   String ret;
   for (const Ref<StringMatcher>& seg : _segments)
   {
      // The slash is used whatever the separators: "a.b" split at "." gives "a/b".
      if (ret.HasChars()) ret += '/';
      if (seg())
         ret += seg()->ToString();
      else
         ret += '*';
   }
   return ret;
}

ObjectPool<SegmentedStringMatcher>& GetSegmentedStringMatcherPool()
{
   static ProcessWide<ObjectPool<SegmentedStringMatcher>> _segmentedStringMatcherPool;
   return _segmentedStringMatcherPool.Get();
}

Ref<SegmentedStringMatcher> GetSegmentedStringMatcherFromPool()
{
   return Ref<SegmentedStringMatcher>(GetSegmentedStringMatcherPool().ObtainObject());
}

Ref<SegmentedStringMatcher> GetSegmentedStringMatcherFromPool(const String& pattern, bool simple,
                                                              const char* separators, uint32 maxSegments)
{
   Ref<SegmentedStringMatcher> ret = GetSegmentedStringMatcherFromPool();
   // A matcher whose pattern failed is dropped, so callers get null instead of one that matches
   // nothing.
   if ((ret()) && (ret()->SetPattern(pattern, simple, separators, maxSegments).IsError())) ret.Reset();
   return ret;
}

} // namespace corvid
