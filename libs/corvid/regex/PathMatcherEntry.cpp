/*
 * Builds the text forms of clause queues and path matcher entries, and hands out queues from one
 * pool shared by the whole process. An entry's text nests the text of its queue.
 */
#include "corvid/regex/PathMatcherEntry.h"
#include "corvid/util/ProcessWide.h"

#include <cstdio>

namespace corvid
{

String StringMatcherQueue::ToString() const
{
   String ret;
   for (const Ref<StringMatcher>& m : _matchers)
   {
      // The space goes before a clause, so none trails: a null entry followed by a clause reading
      // "a" gives "(null) a".
      if (ret.HasChars()) ret += ' ';
      if (m())
         ret += m()->ToString();
      else
         ret += "(null)";
   }
   return ret;
}

ObjectPool<StringMatcherQueue>& GetStringMatcherQueuePool()
{
   static ProcessWide<ObjectPool<StringMatcherQueue>> _stringMatcherQueuePool;
   return _stringMatcherQueuePool.Get();
}

Ref<StringMatcherQueue> GetStringMatcherQueueFromPool()
{
   return Ref<StringMatcherQueue>(GetStringMatcherQueuePool().ObtainObject());
}

String PathMatcherEntry::ToString() const
{
   String ret;
   if (_parser())
   {
      ret += "Parser=[";
      ret += _parser()->ToString();
      ret += ']';
   }
   if (_filter())
   {
      char buf[64];
      // The leading space appears only when a parser part was written before; snprintf keeps the
      // write within buf.
      snprintf(buf, sizeof(buf), "%sfilter=%p", ret.HasChars() ? " " : "", static_cast<const void*>(_filter()));
      ret += buf;
   }
   return ret;
}

} // namespace corvid
