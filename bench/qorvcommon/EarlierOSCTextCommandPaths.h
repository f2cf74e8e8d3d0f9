// The library's earlier algorithms for the paths that the text-command and OSC benchmark measures, kept here only as
// the reference the current ones are compared with:
//   - option words removed from the middle of the word list one by one;
//   - '$' words expanded by recursion, one level per '$' word, each with a copy of the word list;
//   - each pending alias name compiled into a matcher and compared with every alias;
//   - an OSC pattern read into its automaton again for every method, with every pattern position looked at for
//     every name character.
#ifndef QORVCOMMON_BENCH_EARLIEROSCTEXTCOMMANDPATHS_H
#define QORVCOMMON_BENCH_EARLIEROSCTEXTCOMMANDPATHS_H

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corvid/regex/RegexTokens.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandLines.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "qorvcommon/osc/TextCommandWriteStatus.h"

namespace earlier
{

using namespace corvid;
using namespace qorvcommon;

/** The option scan as it was: each option word removed where it stands. */
inline status_t ScanOptionsOneByOne(Queue<String>& words, int64& bundleTime)
{
   for (int32 i = static_cast<int32>(words.GetNumItems()) - 1; i >= 0; i--)
   {
      const String& w = words[static_cast<uint32>(i)];
      if (strncasecmp(w.Cstr(), "bundletime=", 11) == 0)
         bundleTime = atoll(w.Cstr() + 11);
      else if ((strncasecmp(w.Cstr(), "waittime=", 9) != 0) && (strncasecmp(w.Cstr(), "fadetime=", 9) != 0))
         continue;
      if (words.RemoveItemAt(static_cast<uint32>(i)).IsError()) return B_BAD_ARGUMENT;
   }
   return B_NO_ERROR;
}

/** The '$' expansion as it was: one level of recursion per '$' word, a copy of the word list at each; the leaves
 *  are written by the library (the word-list step without a resolver writes one command). */
inline status_t ExpandRecursively(const Queue<String>& words, const AliasResolver& resolver,
                                  Queue<OSCPacketBufferRef>& packets, uint32 firstWordToExpand)
{
   for (uint32 i = firstWordToExpand; i < words.GetNumItems(); i++)
   {
      const String& word = words[i];
      if (!word.StartsWith('$')) continue;
      Hashtable<String, Void> results;
      const status_t resolved = resolver.ResolveAddressesFromString(word.Substring(1), results);
      if (resolved.IsError()) return resolved;
      if ((results.IsEmpty()) && (results.Put(word, Void()).IsError())) return B_OUT_OF_MEMORY;
      Queue<String> copy(words);
      for (auto it = results.GetIterator(); it.HasCurrent(); it++)
      {
         copy[i] = it.CurrentKey();
         const status_t ret = ExpandRecursively(copy, resolver, packets, i + 1);
         if (ret.IsError()) return ret;
      }
      return B_NO_ERROR;
   }
   if (packets.GetNumItems() >= MAX_TEXT_COMMANDS_PER_LINE) return B_TOO_MANY_TEXT_COMMANDS;
   return GenerateOSCPacketForTextCommandAux(words, nullptr, packets, 0, nullptr);
}

/** Alias resolution as it was, over (name, values) pairs: every pending name compiled into a case-insensitive
 *  matcher and compared with every alias. */
class CompareEveryAliasResolver
{
public:
   explicit CompareEveryAliasResolver(std::vector<std::pair<String, std::vector<String>>> aliases)
       : _aliases(std::move(aliases))
   {
   }

   status_t Resolve(const String& name, Hashtable<String, Void>& results)
   {
      status_t ret = _pending.Put(name, Void());
      if (ret.IsOK()) ret = Expand(name, results);
      while ((ret.IsOK()) && (_pending.HasItems()))
         for (auto it = _pending.GetIterator(); (ret.IsOK()) && (it.HasCurrent()); it++)
         {
            const String next = it.CurrentKey();
            ret = Expand(next, results);
         }
      _visited.Clear();
      _pending.Clear();
      return ret;
   }

private:
   status_t Expand(const String& name, Hashtable<String, Void>& results)
   {
      if (_visited.ContainsKey(name))
      {
         (void)_pending.Remove(name);
         return B_NO_ERROR;
      }
      if (_visited.Put(name, Void()).IsError()) return B_OUT_OF_MEMORY;
      String pattern(name);
      (void)MakeRegexCaseInsensitive(pattern);
      const StringMatcher matcher(pattern, true);
      bool found = false;
      for (const auto& alias : _aliases)
      {
         if (!matcher.Match(alias.first)) continue;
         found = true;
         for (const String& v : alias.second)
            if (_pending.Put(v, Void()).IsError()) return B_OUT_OF_MEMORY;
      }
      if (found) return _pending.Remove(name);
      (void)_pending.Remove(name);
      return results.Put(name, Void());
   }

   std::vector<std::pair<String, std::vector<String>>> _aliases;
   Hashtable<String, Void> _visited;
   Hashtable<String, Void> _pending;
};

namespace old_automaton
{
enum NodeKind : uint8
{
   NODE_UNREACHABLE = 0,  // inside a set or behind an escape, or after a construct that matches nothing
   NODE_LITERAL,          // one given character (also an escaped one)
   NODE_ANY_ONE,          // '?'
   NODE_STAR,             // '*'
   NODE_SET,              // '[...]'
   NODE_LIST,             // '{...}': enters each alternative
   NODE_ALTERNATIVE_CHAR, // a character of an alternative, compared literally
   NODE_ALTERNATIVE_END,  // the ',' or '}' after an alternative: goes on after the '}'
   NODE_DEAD,             // a backslash at the end: matches nothing, silently
   NODE_UNTERMINATED_SET, // matches nothing, logged
   NODE_UNTERMINATED_LIST,
   NODE_SPURIOUS,
};

struct Node
{
   NodeKind kind;
   char c;          // the character of a literal, or the spurious ']' / '}'
   bool negated;    // a set that starts with '!'
   uint32 next;     // where the match goes on after this node
   uint32 setStart; // a set's first member position
   uint32 setEnd;   // a set's closing ']'
};

class PatternAutomaton
{
public:
   PatternAutomaton(const char* pattern, uint32 length, Node* nodes, uint8* current, uint8* next, uint32* work)
       : _pattern(pattern), _length(length), _nodes(nodes), _current(current), _next(next), _work(work)
   {
      Build();
   }

   bool Match(const char* name)
   {
      memset(_current, 0, _length + 1);
      _numWork = 0;
      Add(_current, 0);
      Close(_current, name[0] == '\0');
      for (const char* n = name; *n != '\0'; n++)
      {
         memset(_next, 0, _length + 1);
         _numWork = 0;
         bool any = false;
         for (uint32 s = 0; s < _length; s++)
            if ((_current[s]) && (Step(s, *n))) any = true;
         if (!any) return false;
         Close(_next, n[1] == '\0');
         uint8* t = _current;
         _current = _next;
         _next = t;
      }
      return _current[_length] != 0;
   }

private:
   void Build()
   {
      for (uint32 i = 0; i < _length; i++) _nodes[i] = Node{NODE_UNREACHABLE, '\0', false, i + 1, 0, 0};
      uint32 p = 0;
      while (p < _length)
      {
         Node& node = _nodes[p];
         const char c = _pattern[p];
         switch (c)
         {
         case '?':
            node.kind = NODE_ANY_ONE;
            p++;
            break;
         case '*':
            node.kind = NODE_STAR;
            p++;
            break;
         case '\\':
            if (p + 1 >= _length)
            {
               node.kind = NODE_DEAD;
               return;
            }
            node.kind = NODE_LITERAL;
            node.c = _pattern[p + 1];
            node.next = p + 2;
            p += 2;
            break;
         case '[':
         {
            uint32 q = p + 1;
            node.negated = (q < _length) && (_pattern[q] == '!');
            if (node.negated) q++;
            node.setStart = q;
            while ((q < _length) && (_pattern[q] != ']')) q += IsRangeAt(q) ? 3 : 1;
            if (q >= _length)
            {
               node.kind = NODE_UNTERMINATED_SET;
               return;
            }
            node.kind = NODE_SET;
            node.setEnd = q;
            node.next = q + 1;
            p = q + 1;
            break;
         }
         case '{':
         {
            const char* close = static_cast<const char*>(memchr(_pattern + p + 1, '}', _length - (p + 1)));
            if (close == nullptr)
            {
               node.kind = NODE_UNTERMINATED_LIST;
               return;
            }
            const uint32 q = static_cast<uint32>(close - _pattern);
            node.kind = NODE_LIST;
            node.next = q + 1;
            for (uint32 r = p + 1; r <= q; r++)
            {
               const bool end = (r == q) || (_pattern[r] == ',');
               _nodes[r] = Node{
                   end ? NODE_ALTERNATIVE_END : NODE_ALTERNATIVE_CHAR, _pattern[r], false, end ? q + 1 : r + 1, 0, 0};
            }
            p = q + 1;
            break;
         }
         case ']':
         case '}':
            node.kind = NODE_SPURIOUS;
            node.c = c;
            return;
         default:
            node.kind = NODE_LITERAL;
            node.c = c;
            p++;
            break;
         }
      }
   }

   /** A member "x-y" starts at q (its end character is not the pattern's end). */
   bool IsRangeAt(uint32 q) const { return (q + 2 < _length) && (_pattern[q + 1] == '-'); }

   bool InSet(const Node& node, char ch) const
   {
      const signed char v = static_cast<signed char>(ch);
      bool found = false;
      for (uint32 q = node.setStart; q < node.setEnd;)
      {
         if (IsRangeAt(q))
         {
            const signed char lo = static_cast<signed char>(_pattern[q]);
            const signed char hi = static_cast<signed char>(_pattern[q + 2]);
            if ((v >= lo) && (v <= hi)) found = true;
            q += 3;
         }
         else
         {
            if (_pattern[q] == ch) found = true;
            q++;
         }
      }
      return found != node.negated;
   }

   void Add(uint8* states, uint32 s)
   {
      if (states[s]) return;
      states[s] = 1;
      _work[_numWork++] = s;
   }

   /** Consumes one name character from state s into _next; true when it leads anywhere. */
   bool Step(uint32 s, char ch)
   {
      const Node& node = _nodes[s];
      switch (node.kind)
      {
      case NODE_LITERAL:
      case NODE_ALTERNATIVE_CHAR:
         if (node.c != ch) return false;
         Add(_next, node.next);
         return true;
      case NODE_ANY_ONE:
         Add(_next, node.next);
         return true;
      case NODE_STAR:
         Add(_next, s);
         return true;
      case NODE_SET:
         if (!InSet(node, ch)) return false;
         Add(_next, node.next);
         return true;
      default:
         return false;
      }
   }

   /** Adds what the states added since the last close reach without consuming a character. At the end of the name
    *  only '*' and the end of an alternative are passed over; constructs are neither entered nor reported. */
   void Close(uint8* states, bool atEnd)
   {
      while (_numWork > 0)
      {
         const uint32 s = _work[--_numWork];
         if (s >= _length) continue;
         const Node& node = _nodes[s];
         switch (node.kind)
         {
         case NODE_STAR:
         case NODE_ALTERNATIVE_END:
            Add(states, node.next);
            break;
         case NODE_LIST:
            if (atEnd) break;
            Add(states, s + 1);
            for (uint32 r = s + 1; r + 1 < node.next; r++)
               if (_pattern[r] == ',') Add(states, r + 1);
            break;
         case NODE_UNTERMINATED_SET:
            if (!atEnd) Report(_loggedUnterminatedSet, "Unterminated [ in pattern \".../%s/...\"\n", s);
            break;
         case NODE_UNTERMINATED_LIST:
            if (!atEnd) Report(_loggedUnterminatedList, "Unterminated { in pattern \".../%s/...\"\n", s);
            break;
         case NODE_SPURIOUS:
            if ((!atEnd) && (!_loggedSpurious))
            {
               _loggedSpurious = true;
               LogTime(LOG_LEVEL_WARNINGS, "Spurious %c in pattern \".../%s/...\"\n", node.c, _pattern + s);
            }
            break;
         default:
            break;
         }
      }
   }

   void Report(bool& logged, const char* format, uint32 s)
   {
      if (logged) return;
      logged = true;
      LogTime(LOG_LEVEL_WARNINGS, format, _pattern + s);
   }

   const char* _pattern;
   uint32 _length;
   Node* _nodes;
   uint8* _current;
   uint8* _next;
   uint32* _work;
   uint32 _numWork = 0;
   bool _loggedUnterminatedSet = false;
   bool _loggedUnterminatedList = false;
   bool _loggedSpurious = false;
};

constexpr uint32 STACK_PATTERN_LENGTH = 128;
} // namespace old_automaton
using namespace old_automaton;

inline bool PatternMatchRebuiltForEveryName(const char* pattern, const char* name)
{
   if ((pattern == nullptr) || (name == nullptr)) return false;
   const size_t length = strlen(pattern);
   if (length >= UINT32_MAX / sizeof(Node)) return false;
   const uint32 n = static_cast<uint32>(length);

   if (n <= STACK_PATTERN_LENGTH)
   {
      Node nodes[STACK_PATTERN_LENGTH];
      uint8 current[STACK_PATTERN_LENGTH + 1];
      uint8 next[STACK_PATTERN_LENGTH + 1];
      uint32 work[STACK_PATTERN_LENGTH + 1];
      return PatternAutomaton(pattern, n, nodes, current, next, work).Match(name);
   }

   // One block for the long pattern's tables: nodes, then the work list, then the two state sets.
   const size_t bytes = n * sizeof(Node) + (n + 1) * sizeof(uint32) + 2 * (n + 1);
   uint8* block = newnothrow uint8[bytes];
   if (block == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return false;
   }
   Node* nodes = reinterpret_cast<Node*>(block);
   uint32* work = reinterpret_cast<uint32*>(block + n * sizeof(Node));
   uint8* current = block + n * sizeof(Node) + (n + 1) * sizeof(uint32);
   const bool ret = PatternAutomaton(pattern, n, nodes, current, current + n + 1, work).Match(name);
   delete[] block;
   return ret;
}

} // namespace earlier

#endif
