// OSC 1.0 address-pattern matching: '?' any one character, '*' any run, '[...]' a set (with ranges and '!'), '{a,b}'
// literal alternatives and '\' a literal character. Patterns come from the network, so the match never backtracks: a
// pattern is read once into a small automaton (OSCPatternMatcher), which then runs every name given to it, stepping
// only the states that are still alive; a set is read once into a table of the 256 characters, and a list into the
// places where its alternatives start, so a name character costs no more than a step of each state alive, whatever
// the sets and lists hold. What a match may cost is limited by the work budget it is given (the receiver's is one per
// packet, shared by all the methods its addresses are matched against), to which reading the pattern
// (OSC_WORK_PATTERN_BYTE) and every automaton step (OSC_WORK_STEP) are charged.
#ifndef QORVCOMMON_OSC_OSCPATTERNMATCH_H
#define QORVCOMMON_OSC_OSCPATTERNMATCH_H

#include "corvid/support/CorvidSupport.h"
#include "qorvcommon/osc/OSCMatchWork.h"

namespace qorvcommon
{

/** Most automaton steps a match takes per pattern position and name character: OSCPatternMatcher's work on a name of
 *  n characters, for a pattern of length p, is at most this times (p + 1) times (n + 1). In each of the n + 1 state
 *  sets a state is stepped (p at most) and added (p + 1 at most) once; a list entered adds its alternatives, each a
 *  state of its own. No match is limited by it: it is what the tests and the fuzz harness hold the matcher to. */
inline constexpr corvid::uint32 OSC_PATTERN_STEPS_PER_POSITION_AND_CHARACTER = 2;

/** The most steps OSCPatternMatcher takes to match a pattern of patternLength characters against a name of
 *  nameLength characters. */
inline corvid::uint64 GetOSCPatternStepBound(corvid::uint64 patternLength, corvid::uint64 nameLength)
{
   return OSC_PATTERN_STEPS_PER_POSITION_AND_CHARACTER * (patternLength + 1) * (nameLength + 1);
}

/** A pattern read once, to be matched against many names (the methods of a container). Logs its malformed
 *  constructs (an unterminated '[' or '{', a ']' or '}' outside a set or list) once, when a match reaches them. */
class OSCPatternMatcher
{
public:
   /** Reads the pattern (NUL-terminated; it must outlive the matcher). With work, reading the pattern (its length
    *  + 1 bytes) and every automaton step of every match are charged to it; once it is spent, the match under way
    *  fails (after at most the steps of one name character) and so does every later one. A work that carries a
    *  packet's problems gets the first malformed construct noted there instead of logged. */
   explicit OSCPatternMatcher(const char* pattern, OSCMatchWork* work = nullptr);
   ~OSCPatternMatcher();

   OSCPatternMatcher(const OSCPatternMatcher&) = delete;
   OSCPatternMatcher& operator=(const OSCPatternMatcher&) = delete;

   /** True when the pattern matches the whole name. False too when the matcher could not be built (no memory,
    *  logged) or its work is spent. */
   bool Match(const char* name);

   /** Whether a charge to its work was refused (a match then failed). */
   bool IsOutOfWork() const { return _outOfWork; }

   /** Automaton steps taken by every match so far, what the bound of GetOSCPatternStepBound holds (for tests and
    *  benchmarks). */
   corvid::uint64 GetNumSteps() const { return _numSteps; }

   /** One pattern position. */
   struct Node
   {
      corvid::uint8 kind;
      char c;               // the character of a literal, or the spurious ']' / '}'
      corvid::uint32 next;  // where the match goes on after this node
      corvid::uint32 first; // a set's table (in _sets); a list's first alternative (in _alternatives)
      corvid::uint32 end;   // a list's alternatives end there (in _alternatives)
   };

private:
   static constexpr corvid::uint32 INLINE_PATTERN_LENGTH = 128;
   static constexpr corvid::uint32 INLINE_SETS = 8;

   /** The characters a set takes: a bit each. */
   struct CharacterSet
   {
      corvid::uint64 bits[4];
      bool Has(char ch) const
      {
         const corvid::uint8 v = static_cast<corvid::uint8>(ch);
         return ((bits[v >> 6] >> (v & 63)) & 1) != 0;
      }
   };

   bool Build();
   bool IsRangeAt(corvid::uint32 q) const;
   void ReadSet(CharacterSet& set, corvid::uint32 first, corvid::uint32 end, bool negated) const;
   void Add(corvid::uint32 s);
   bool Step(corvid::uint32 s, char ch);
   void Close(corvid::uint32 from, bool atEnd);
   void Report(bool& logged, const char* format, corvid::uint32 s, char c = '\0');
   bool SpendStep();
   bool Run(const char* name);

   const char* _pattern;
   corvid::uint32 _length = 0;
   bool _valid = false;
   OSCMatchWork* _work;
   bool _outOfWork = false;
   bool _loggedUnterminatedSet = false;
   bool _loggedUnterminatedList = false;
   bool _loggedSpurious = false;
   bool _noted = false; // in the work's problems
   corvid::uint64 _numSteps = 0;
   corvid::uint64 _stepsLeft = UINT64_MAX; // that the work pays for, during a match

   // Per state (pattern position, plus one for the end): the node, and the generation of the state set it was last
   // added to; the live states of the current and of the next set, as lists; the places where the lists'
   // alternatives start (as many at most); the sets' tables.
   Node* _nodes = nullptr;
   corvid::uint32* _marks = nullptr;
   corvid::uint32* _live = nullptr;
   corvid::uint32* _nextLive = nullptr;
   corvid::uint32* _alternatives = nullptr;
   corvid::uint32 _numAlternatives = 0;
   CharacterSet* _sets = nullptr;
   corvid::uint32 _numSets = 0;
   corvid::uint32 _maxSets = 0;
   corvid::uint32 _numLive = 0;
   corvid::uint32 _numNextLive = 0;
   corvid::uint32* _building = nullptr; // the list being added to (_live or _nextLive) and its count
   corvid::uint32* _buildingCount = nullptr;
   corvid::uint32 _generation = 0;
   corvid::uint8* _heap = nullptr;    // the tables of a pattern longer than the inline ones
   CharacterSet* _heapSets = nullptr; // the sets' tables, when more than the inline ones
   Node _inlineNodes[INLINE_PATTERN_LENGTH];
   corvid::uint32 _inlineStates[4 * (INLINE_PATTERN_LENGTH + 1)];
   CharacterSet _inlineSets[INLINE_SETS];
};

/** True when the pattern matches the whole name (no step limit: the work is at most proportional to pattern length
 *  times name length). */
bool OSCPatternMatch(const char* pattern, const char* name);

/** True when the text holds any of '*', '?', '[', ']', '{', '}'. */
bool DoesOSCPatternContainWildCardCharacters(const char* text);

} // namespace qorvcommon

#endif
