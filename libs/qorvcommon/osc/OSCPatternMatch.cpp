// The pattern is read once into a small automaton (one state per pattern position) and each name is run through it
// with the list of states that are still alive, so no input can make the match backtrack, and a step costs only
// what is alive (a run of '*' is one state). A set is read once into a table of the characters it takes, and a list
// into where its alternatives start, so that stepping a set or entering a list reads nothing of the pattern again.
#include "qorvcommon/osc/OSCPatternMatch.h"

#include <cstring>

#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCPacketProblems.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// The kinds from NODE_STAR on lead somewhere without a name character, or are reported: the only ones that closing
// a state set looks at.
enum OSCPatternNodeKind : uint8
{
   NODE_UNREACHABLE = 0,  // inside a set or behind an escape, or after a construct that matches nothing
   NODE_LITERAL,          // one given character (also an escaped one)
   NODE_ANY_ONE,          // '?'
   NODE_SET,              // '[...]': its table of characters
   NODE_ALTERNATIVE_CHAR, // a character of an alternative, compared literally
   NODE_DEAD,             // a backslash at the end: matches nothing, silently
   NODE_STAR,             // '*'
   NODE_LIST,             // '{...}': enters each alternative
   NODE_ALTERNATIVE_END,  // the ',' or '}' after an alternative: goes on after the '}'
   NODE_UNTERMINATED_SET, // matches nothing, logged
   NODE_UNTERMINATED_LIST,
   NODE_SPURIOUS,
};
} // namespace

OSCPatternMatcher::OSCPatternMatcher(const char* pattern, OSCMatchWork* work)
    : _pattern(pattern ? pattern : ""), _work(work)
{
   const size_t length = strlen(_pattern);
   if (length >= UINT32_MAX / (sizeof(Node) + 4 * sizeof(uint32))) return; // its tables (below) fit in 32 bits
   _length = static_cast<uint32>(length);
   if ((_work != nullptr) && (!_work->Charge(OSC_WORK_PATTERN_BYTE, static_cast<uint64>(_length) + 1)))
   {
      _outOfWork = true;
      return;
   }

   uint32* states = _inlineStates;
   _nodes = _inlineNodes;
   if (_length > INLINE_PATTERN_LENGTH)
   {
      // One block for the long pattern's tables: the nodes, then the marks, the two lists of live states and the
      // alternatives.
      _heap = newnothrow uint8[_length * sizeof(Node) + 4 * (_length + 1) * sizeof(uint32)];
      if (_heap == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
      _nodes = reinterpret_cast<Node*>(_heap);
      states = reinterpret_cast<uint32*>(_heap + _length * sizeof(Node));
   }
   _marks = states;
   _live = states + (_length + 1);
   _nextLive = states + 2 * (_length + 1);
   _alternatives = states + 3 * (_length + 1);
   memset(_marks, 0, (_length + 1) * sizeof(uint32));

   // Each set begins with a '[': as many tables at most.
   for (const char* b = strchr(_pattern, '['); b != nullptr; b = strchr(b + 1, '[')) _maxSets++;
   _sets = _inlineSets;
   if (_maxSets > INLINE_SETS)
   {
      _heapSets = newnothrow CharacterSet[_maxSets];
      if (_heapSets == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
      _sets = _heapSets;
   }
   _valid = Build();
}

OSCPatternMatcher::~OSCPatternMatcher()
{
   delete[] _heap;
   delete[] _heapSets;
}

bool OSCPatternMatcher::Build()
{
   for (uint32 i = 0; i < _length; i++) _nodes[i] = Node{NODE_UNREACHABLE, '\0', i + 1, 0, 0};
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
      {
         // "**" matches what "*" matches: the run is one state, the rest of it is never entered.
         node.kind = NODE_STAR;
         uint32 q = p + 1;
         while ((q < _length) && (_pattern[q] == '*')) q++;
         node.next = q;
         p = q;
         break;
      }
      case '\\':
         if (p + 1 >= _length)
         {
            node.kind = NODE_DEAD;
            return true;
         }
         node.kind = NODE_LITERAL;
         node.c = _pattern[p + 1];
         node.next = p + 2;
         p += 2;
         break;
      case '[':
      {
         uint32 q = p + 1;
         const bool negated = (q < _length) && (_pattern[q] == '!');
         if (negated) q++;
         const uint32 first = q;
         while ((q < _length) && (_pattern[q] != ']')) q += IsRangeAt(q) ? 3 : 1;
         if (q >= _length)
         {
            node.kind = NODE_UNTERMINATED_SET;
            return true;
         }
         if (_numSets >= _maxSets) return false; // cannot be: every set begins with a '['
         ReadSet(_sets[_numSets], first, q, negated);
         node.kind = NODE_SET;
         node.first = _numSets++;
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
            return true;
         }
         const uint32 q = static_cast<uint32>(close - _pattern);
         node.kind = NODE_LIST;
         node.next = q + 1;
         node.first = _numAlternatives;
         _alternatives[_numAlternatives++] = p + 1;
         for (uint32 r = p + 1; r <= q; r++)
         {
            const bool end = (r == q) || (_pattern[r] == ',');
            _nodes[r] = Node{static_cast<uint8>(end ? NODE_ALTERNATIVE_END : NODE_ALTERNATIVE_CHAR), _pattern[r],
                             end ? q + 1 : r + 1, 0, 0};
            if ((end) && (r < q)) _alternatives[_numAlternatives++] = r + 1;
         }
         node.end = _numAlternatives;
         p = q + 1;
         break;
      }
      case ']':
      case '}':
         node.kind = NODE_SPURIOUS;
         node.c = c;
         return true;
      default:
         node.kind = NODE_LITERAL;
         node.c = c;
         p++;
         break;
      }
   }
   return true;
}

bool OSCPatternMatcher::IsRangeAt(uint32 q) const
{
   // A member "x-y" starts at q (its end character is not the pattern's end).
   return (q + 2 < _length) && (_pattern[q + 1] == '-');
}

void OSCPatternMatcher::ReadSet(CharacterSet& set, uint32 first, uint32 end, bool negated) const
{
   // Members are characters and ranges "x-y" of characters compared as signed (a range whose end is below its start
   // takes nothing); the table holds a bit per character, by its unsigned value.
   memset(set.bits, 0, sizeof(set.bits));
   auto take = [&set](int lo, int hi) // unsigned values, lo <= hi
   {
      for (int v = lo; v <= hi;)
      {
         const int word = v >> 6, bit = v & 63;
         const int last = ((hi >> 6) == word) ? (hi & 63) : 63;
         const uint64 upper = (last == 63) ? ~0ULL : ((1ULL << (last + 1)) - 1);
         set.bits[word] |= upper & ~((1ULL << bit) - 1);
         v = (word << 6) + last + 1;
      }
   };
   for (uint32 q = first; q < end;)
   {
      int lo = static_cast<signed char>(_pattern[q]);
      int hi = lo;
      if (IsRangeAt(q))
      {
         hi = static_cast<signed char>(_pattern[q + 2]);
         q += 3;
      }
      else
         q++;
      if (lo > hi) continue;
      if (lo < 0) take(lo + 256, (hi < 0) ? hi + 256 : 255);
      if (hi >= 0) take((lo < 0) ? 0 : lo, hi);
   }
   if (negated)
      for (uint64& word : set.bits) word = ~word;
}

// Steps are taken from those that what the work had left when the match began pays for, and counted and charged to it
// when the match ends; a step that does not fit is not taken, and ends the match. Stepping is the matcher's inner
// loop: kept inline, and one count.
[[gnu::always_inline]] inline bool OSCPatternMatcher::SpendStep()
{
   if (_stepsLeft > 0)
   {
      _stepsLeft--;
      return true;
   }
   _outOfWork = true;
   return false;
}

[[gnu::always_inline]] inline void OSCPatternMatcher::Add(uint32 s)
{
   if (_marks[s] == _generation) return;
   (void)SpendStep();
   _marks[s] = _generation;
   _building[(*_buildingCount)++] = s;
}

[[gnu::always_inline]] inline bool OSCPatternMatcher::Step(uint32 s, char ch)
{
   // Consumes one name character from state s into the set being built; true when it leads anywhere.
   const Node& node = _nodes[s];
   (void)SpendStep();
   switch (node.kind)
   {
   case NODE_LITERAL:
   case NODE_ALTERNATIVE_CHAR:
      if (node.c != ch) return false;
      Add(node.next);
      return true;
   case NODE_ANY_ONE:
      Add(node.next);
      return true;
   case NODE_STAR:
      Add(s);
      return true;
   case NODE_SET:
      if (!_sets[node.first].Has(ch)) return false;
      Add(node.next);
      return true;
   default:
      return false;
   }
}

void OSCPatternMatcher::Close(uint32 from, bool atEnd)
{
   // Adds what the states of the set being built (from index from on) reach without consuming a character. At the
   // end of the name only '*' and the end of an alternative are passed over; constructs are neither entered nor
   // reported.
   for (uint32 i = from; i < *_buildingCount; i++)
   {
      const uint32 s = _building[i];
      if ((s >= _length) || (_nodes[s].kind < NODE_STAR)) continue;
      const Node& node = _nodes[s];
      switch (node.kind)
      {
      case NODE_STAR:
      case NODE_ALTERNATIVE_END:
         Add(node.next);
         break;
      case NODE_LIST:
         if (atEnd) break;
         for (uint32 a = node.first; a < node.end; a++) Add(_alternatives[a]);
         break;
      case NODE_UNTERMINATED_SET:
         if (!atEnd) Report(_loggedUnterminatedSet, "Unterminated [ in pattern \".../%s/...\"\n", s);
         break;
      case NODE_UNTERMINATED_LIST:
         if (!atEnd) Report(_loggedUnterminatedList, "Unterminated { in pattern \".../%s/...\"\n", s);
         break;
      case NODE_SPURIOUS:
         if (!atEnd) Report(_loggedSpurious, "Spurious %c in pattern \".../%s/...\"\n", s, node.c);
         break;
      default:
         break;
      }
   }
}

[[gnu::noinline, gnu::cold]] void OSCPatternMatcher::Report(bool& logged, const char* format, uint32 s, char c)
{
   // Logged once for each kind of construct; a packet's problems note the pattern once, with its first.
   OSCPacketProblems* problems = (_work != nullptr) ? _work->GetProblems() : nullptr;
   if ((logged) || ((problems != nullptr) && (_noted))) return;
   logged = true;
   if (problems == nullptr)
   {
      if (c != '\0')
         LogTime(LOG_LEVEL_WARNINGS, format, c, _pattern + s);
      else
         LogTime(LOG_LEVEL_WARNINGS, format, _pattern + s);
      return;
   }
   _noted = true;
   if (c != '\0')
      problems->NoteBadElement(LOG_LEVEL_WARNINGS, format, c, _pattern + s);
   else
      problems->NoteBadElement(LOG_LEVEL_WARNINGS, format, _pattern + s);
}

bool OSCPatternMatcher::Match(const char* name)
{
   if ((_work != nullptr) && (_work->IsSpent())) _outOfWork = true;
   if ((!_valid) || (_outOfWork) || (name == nullptr)) return false;
   const uint64 steps = (_work != nullptr) ? _work->GetLeft() / OSC_MATCH_WORK_UNITS[OSC_WORK_STEP] : UINT64_MAX;
   _stepsLeft = steps;
   const bool matched = Run(name);
   _numSteps += steps - _stepsLeft;
   if (_work == nullptr) return matched;
   // The steps fit in the units left; the charge is refused only past the work's ceiling of processor time.
   if (!_work->Charge(OSC_WORK_STEP, steps - _stepsLeft)) _outOfWork = true;
   if (!_outOfWork) return matched;
   _work->SetSpent();
   return false;
}

bool OSCPatternMatcher::Run(const char* name)
{
   // Each state set gets a generation of its own, so that starting one costs nothing.
   auto startSet = [this](uint32* list, uint32* count)
   {
      if (++_generation == 0)
      {
         memset(_marks, 0, (_length + 1) * sizeof(uint32));
         _generation = 1;
      }
      *count = 0;
      _building = list;
      _buildingCount = count;
   };

   startSet(_live, &_numLive);
   Add(0);
   Close(0, name[0] == '\0');
   for (const char* n = name; *n != '\0'; n++)
   {
      startSet(_nextLive, &_numNextLive);
      bool any = false;
      for (uint32 i = 0; i < _numLive; i++)
      {
         const uint32 s = _live[i];
         if ((s < _length) && (Step(s, *n))) any = true;
      }
      if ((!any) || (_outOfWork)) return false;
      Close(0, n[1] == '\0');
      if (_outOfWork) return false;
      uint32* t = _live;
      _live = _nextLive;
      _nextLive = t;
      _numLive = _numNextLive;
   }
   return (!_outOfWork) && (_marks[_length] == _generation);
}

bool OSCPatternMatch(const char* pattern, const char* name)
{
   if ((pattern == nullptr) || (name == nullptr)) return false;
   OSCPatternMatcher matcher(pattern);
   return matcher.Match(name);
}

bool DoesOSCPatternContainWildCardCharacters(const char* text)
{
   return (text != nullptr) && (strpbrk(text, "*?[]{}") != nullptr);
}

} // namespace qorvcommon
