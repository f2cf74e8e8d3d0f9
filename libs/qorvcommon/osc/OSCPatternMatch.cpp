// The pattern is read once into a small automaton (one state per pattern position) and each name is run through it
// with the list of states that are still alive, so no input can make the match backtrack, and a step costs only
// what is alive (a run of '*' is one state).
#include "qorvcommon/osc/OSCPatternMatch.h"

#include <cstring>

#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCPacketProblems.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
enum OSCPatternNodeKind : uint8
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
} // namespace

OSCPatternMatcher::OSCPatternMatcher(const char* pattern, OSCMatchWork* work)
    : _pattern(pattern ? pattern : ""), _work(work)
{
   const size_t length = strlen(_pattern);
   if (length >= UINT32_MAX / (sizeof(Node) + 3 * sizeof(uint32))) return;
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
      // One block for the long pattern's tables: the nodes, then the marks and the two lists of live states.
      _heap = newnothrow uint8[_length * sizeof(Node) + 3 * (_length + 1) * sizeof(uint32)];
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
   memset(_marks, 0, (_length + 1) * sizeof(uint32));
   Build();
   _valid = true;
}

OSCPatternMatcher::~OSCPatternMatcher()
{
   delete[] _heap;
}

void OSCPatternMatcher::Build()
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
         node.first = q;
         while ((q < _length) && (_pattern[q] != ']')) q += IsRangeAt(q) ? 3 : 1;
         if (q >= _length)
         {
            node.kind = NODE_UNTERMINATED_SET;
            return;
         }
         node.kind = NODE_SET;
         node.end = q;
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
         node.first = p + 1;
         node.end = q;
         node.next = q + 1;
         for (uint32 r = p + 1; r <= q; r++)
         {
            const bool end = (r == q) || (_pattern[r] == ',');
            _nodes[r] = Node{static_cast<uint8>(end ? NODE_ALTERNATIVE_END : NODE_ALTERNATIVE_CHAR),
                             _pattern[r],
                             false,
                             end ? q + 1 : r + 1,
                             0,
                             0};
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

bool OSCPatternMatcher::IsRangeAt(uint32 q) const
{
   // A member "x-y" starts at q (its end character is not the pattern's end).
   return (q + 2 < _length) && (_pattern[q + 1] == '-');
}

bool OSCPatternMatcher::InSet(const Node& node, char ch)
{
   SpendMembers(node.end - node.first);
   const signed char v = static_cast<signed char>(ch);
   bool found = false;
   for (uint32 q = node.first; q < node.end;)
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

// Steps and members are taken from what the work had left when the match began, and charged to it when the match
// ends; what did not fit is not counted, and ends the match. Stepping is the matcher's inner loop: kept inline.
[[gnu::always_inline]] inline bool OSCPatternMatcher::SpendStep()
{
   constexpr uint64 units = OSC_MATCH_WORK_UNITS[OSC_WORK_STEP];
   if (units <= _unitsLeft)
   {
      _unitsLeft -= units;
      _numSteps++;
      return true;
   }
   _outOfWork = true;
   return false;
}

void OSCPatternMatcher::SpendMembers(uint32 count)
{
   const uint64 units = static_cast<uint64>(count) * OSC_MATCH_WORK_UNITS[OSC_WORK_MEMBER];
   if (units <= _unitsLeft)
   {
      _unitsLeft -= units;
      _numMembers += count;
   }
   else
      _outOfWork = true;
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
      if (!InSet(node, ch)) return false;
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
      if (s >= _length) continue;
      const Node& node = _nodes[s];
      switch (node.kind)
      {
      case NODE_STAR:
      case NODE_ALTERNATIVE_END:
         Add(node.next);
         break;
      case NODE_LIST:
         if (atEnd) break;
         SpendMembers(node.end - node.first);
         Add(node.first);
         for (uint32 r = node.first; r < node.end; r++)
            if (_pattern[r] == ',') Add(r + 1);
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
   if (_work == nullptr)
   {
      _unitsLeft = UINT64_MAX;
      return Run(name);
   }

   const uint64 steps = _numSteps;
   const uint64 members = _numMembers;
   _unitsLeft = _work->GetLeft();
   const bool matched = Run(name);
   // Both fit: they were taken from what was left.
   (void)_work->Charge(OSC_WORK_STEP, _numSteps - steps);
   (void)_work->Charge(OSC_WORK_MEMBER, _numMembers - members);
   if (_outOfWork) _work->SetSpent();
   return matched;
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
