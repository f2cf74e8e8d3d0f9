#include "corvid/regex/ExpressionBudget.h"

#include "corvid/util/AsciiCharacters.h"

namespace corvid
{

namespace
{

// Why each bound, with what the platform's engine (glibc) was measured to take to compile at -O2:
// - The engine copies the part under a repetition once per copy it needs ("a+" is "aa*", "a{2,5}" five copies), so
//   stacked and nested repetitions multiply; every node then costs time and memory when compiling, and matching
//   steps through up to all of them for every character of the text (a 32000-character expression took 14 s
//   against a 32000-character text). Bounded by the nodes once copied out.
// - For every place where matching may go on in more than one way the engine keeps the set of nodes reachable from
//   it without reading a character; along a run of such places ("a?a?a?", "x|y|z", "a{0,3000}") those sets grow
//   with the run, so memory and time grow with its square (6000 names in one alternation: 1.2 s and 280 MB).
// - An anchor ("^", "$", "\b", "\<", "\>", "\`", "\'") makes the engine copy what it can reach without reading a
//   character once for every combination of conditions on the way, so anchors multiply that work ("^" followed by
//   "a?" 1000 times and "\b" eight times: 4 s and 650 MB; "\b" 64 times: 8 s and 2 GB).
// - A repetition of a part that can match the empty text ("(a*)*", "(a?){0,317}") makes loops of empty steps whose
//   closure the engine works out by recursion that grows exponentially with their number after an anchor ("^" and
//   "(a*)*" 24 times: 19 s; "^[0-9]{,1}{,317}": 13 s and 750 MB). With an anchor inside such a repeated part it
//   grows exponentially with the anchors ("(^|(\b|\b)+)*": 10 s), so none is allowed there.
// - Where more than one alternative of an alternation can match the empty text ("(a?|b?)", "(a||)"), the ways past it
//   without reading a character join again behind it, and after an anchor the engine copies what each way reaches
//   ("^" and "(a?|b?)" 128 times: 2 s and 440 MB; 32 times: 13 ms and 6 MB). One such alternative is cheap
//   ("(a?|b)" 128 times: 4 ms). Inside a repeated part that can match the empty text they cost exponentially, even
//   without an anchor ("^\b((a*|b*){16})*$": 0.4 s, 32 times: minutes; "((.*|[ab]{0,11}){18,19})*": 1.3 s).
// - Back-references ("\1") are no part of POSIX extended expressions; the engine matches them by trying every way
//   to split the text, exponential in the text's length.
// Within these bounds, a random search over a few million accepted patterns found none that took the engine over
// 100 ms to compile and match.
constexpr uint64 MAX_EXPRESSION_NODES = 2048;
constexpr uint64 MAX_EXPRESSION_BRANCH_POINTS = 512;
constexpr uint64 MAX_EXPRESSION_ANCHORS = 8;
constexpr uint64 MAX_EXPRESSION_EMPTY_REPEATS = 3;
constexpr uint64 MAX_EXPRESSION_EMPTY_ALTERNATIVES = 32;
constexpr uint64 MAX_EXPRESSION_REPEATED_EMPTY_ALTERNATIVES = 8;
// Each anchor halves the branch points allowed: what they make the engine copy multiplies with every anchor.
constexpr uint64 MAX_EXPRESSION_ANCHORED_BRANCH_WORK = MAX_EXPRESSION_BRANCH_POINTS * 4;
constexpr uint32 MAX_EXPRESSION_DEPTH = 64;

constexpr uint64 BUDGET_COUNT_CAP = 1ULL << 40; // far above every bound, so that sums and products cannot overflow

uint64 BudgetAdd(uint64 a, uint64 b)
{
   const uint64 s = a + b;
   return (s > BUDGET_COUNT_CAP) ? BUDGET_COUNT_CAP : s;
}

uint64 BudgetMul(uint64 a, uint64 b)
{
   if ((a == 0) || (b == 0)) return 0;
   return (a > BUDGET_COUNT_CAP / b) ? BUDGET_COUNT_CAP : (a * b);
}

/** The figures of one part of the expression, and whether it can match the empty text. */
struct BudgetPart
{
   uint64 nodes = 0;
   uint64 branchPoints = 0;
   uint64 anchors = 0;
   uint64 emptyRepeats = 0;
   uint64 emptyAlternatives = 0;
   bool nullable = true;

   void Append(const BudgetPart& next)
   {
      nodes = BudgetAdd(nodes, next.nodes);
      branchPoints = BudgetAdd(branchPoints, next.branchPoints);
      anchors = BudgetAdd(anchors, next.anchors);
      emptyRepeats = BudgetAdd(emptyRepeats, next.emptyRepeats);
      emptyAlternatives = BudgetAdd(emptyAlternatives, next.emptyAlternatives);
      nullable = nullable && next.nullable;
   }
};

/** A recursive-descent reading of the extended syntax, the engine's extensions included. */
class ExpressionBudgetReader
{
public:
   explicit ExpressionBudgetReader(const char* expr) : _p(expr) {}

   ExpressionCost Read()
   {
      BudgetPart all;
      while (true)
      {
         // A ")" without its "(" is a plain character to the engine: read on past it.
         all.Append(ReadAlternation(0));
         if (*_p == '\0') break;
         _p++;
         all.Append(OneNode());
      }
      _cost.nodes = all.nodes;
      _cost.branchPoints = all.branchPoints;
      _cost.anchors = all.anchors;
      _cost.emptyRepeats = all.emptyRepeats;
      _cost.emptyAlternatives = all.emptyAlternatives;
      return _cost;
   }

private:
   static BudgetPart OneNode()
   {
      BudgetPart n;
      n.nodes = 1;
      n.nullable = false;
      return n;
   }

   static BudgetPart Anchor()
   {
      BudgetPart n;
      n.nodes = 1;
      n.anchors = 1;
      n.nullable = true; // matches no character
      return n;
   }

   // Branches separated by "|", up to a ")" or the end (neither consumed).
   BudgetPart ReadAlternation(uint32 depth)
   {
      BudgetPart alt = ReadBranch(depth);
      while (*_p == '|')
      {
         _p++;
         const BudgetPart next = ReadBranch(depth);
         alt.nodes = BudgetAdd(BudgetAdd(alt.nodes, next.nodes), 1);
         alt.branchPoints = BudgetAdd(BudgetAdd(alt.branchPoints, next.branchPoints), 1);
         alt.anchors = BudgetAdd(alt.anchors, next.anchors);
         alt.emptyRepeats = BudgetAdd(alt.emptyRepeats, next.emptyRepeats);
         alt.emptyAlternatives = BudgetAdd(alt.emptyAlternatives, next.emptyAlternatives);
         if ((alt.nullable) && (next.nullable)) alt.emptyAlternatives = BudgetAdd(alt.emptyAlternatives, 1);
         alt.nullable = alt.nullable || next.nullable;
      }
      return alt;
   }

   BudgetPart ReadBranch(uint32 depth)
   {
      BudgetPart branch; // an empty branch matches the empty text
      while ((*_p != '\0') && (*_p != '|') && (*_p != ')')) branch.Append(ReadPiece(depth));
      return branch;
   }

   // One atom and the repetitions that follow it.
   BudgetPart ReadPiece(uint32 depth)
   {
      BudgetPart atom = ReadAtom(depth);
      while (true)
      {
         uint64 min = 0, max = 0;
         bool open = false;
         const char c = *_p;
         if (c == '*')
            open = true;
         else if (c == '+')
         {
            min = 1;
            open = true;
         }
         else if (c == '?')
            max = 1;
         else if ((c != '{') || (!ReadInterval(min, max, open)))
            break;
         if (c != '{') _p++;

         // The engine writes "x{m,}" as m copies and a loop over one more, "x{m,n}" as n copies of which n - m are
         // optional; "x{0}" may keep one copy.
         uint64 copies = open ? (min + 1) : max;
         if (copies == 0) copies = 1;
         const uint64 choices = open ? 1 : ((max > min) ? (max - min) : 0);

         BudgetPart r;
         r.nodes = BudgetAdd(BudgetMul(atom.nodes, copies), choices);
         r.branchPoints = BudgetAdd(BudgetMul(atom.branchPoints, copies), choices);
         r.anchors = BudgetMul(atom.anchors, copies);
         r.emptyRepeats = BudgetAdd(BudgetMul(atom.emptyRepeats, copies), atom.nullable ? choices : 0);
         r.emptyAlternatives = BudgetMul(atom.emptyAlternatives, copies);
         if (atom.nullable)
         {
            if (atom.anchors > 0) _cost.anchoredEmptyRepeat = true;
            _cost.repeatedEmptyAlternatives = BudgetAdd(_cost.repeatedEmptyAlternatives, r.emptyAlternatives);
         }
         r.nullable = atom.nullable || (min == 0);
         atom = r;
      }
      return atom;
   }

   // "{m}", "{m,}", "{,n}", "{m,n}" or "{,}" at _p, which it passes; false (and _p unmoved) for anything else.
   bool ReadInterval(uint64& min, uint64& max, bool& open)
   {
      const char* q = _p + 1;
      uint64 m = 0, n = 0;
      bool mDigits = false, comma = false, nDigits = false;
      for (; IsAsciiDigit(*q); q++)
      {
         m = BudgetAdd(BudgetMul(m, 10), static_cast<uint64>(*q - '0'));
         mDigits = true;
      }
      if (*q == ',')
      {
         comma = true;
         for (q++; IsAsciiDigit(*q); q++)
         {
            n = BudgetAdd(BudgetMul(n, 10), static_cast<uint64>(*q - '0'));
            nDigits = true;
         }
      }
      if ((*q != '}') || ((!mDigits) && (!comma))) return false;
      _p = q + 1;
      min = m;
      if (!comma)
      {
         max = m;
         open = false;
      }
      else if (nDigits)
      {
         max = (n > m) ? n : m;
         open = false;
      }
      else
         open = true;
      return true;
   }

   BudgetPart ReadAtom(uint32 depth)
   {
      const char c = *_p++;
      switch (c)
      {
      case '(':
      {
         if (depth + 1 > _cost.depth) _cost.depth = depth + 1;
         if (depth + 1 >= MAX_EXPRESSION_DEPTH)
         {
            // Deeper than any bound allows: skip the rest, which is refused for its depth anyway.
            while (*_p) _p++;
            return OneNode();
         }
         BudgetPart group = ReadAlternation(depth + 1);
         if (*_p == ')') _p++;
         group.nodes = BudgetAdd(group.nodes, 1);
         return group;
      }
      case '^':
      case '$':
         return Anchor();
      case '\\':
      {
         const char e = *_p;
         if (e == '\0') return OneNode();
         _p++;
         if ((e == 'b') || (e == 'B') || (e == '<') || (e == '>') || (e == '`') || (e == '\'')) return Anchor();
         if ((e >= '1') && (e <= '9')) _cost.backReference = true;
         return OneNode();
      }
      case '[':
         SkipBracket();
         return OneNode();
      default:
         // A repetition with nothing before it, or any other character, stands as one node.
         return OneNode();
      }
   }

   // Passes a bracket expression whose "[" was read: "[]a]", "[^]a]" and "[[:alpha:]]" included.
   void SkipBracket()
   {
      if (*_p == '^') _p++;
      if (*_p == ']') _p++;
      while ((*_p) && (*_p != ']'))
      {
         const char kind = (*_p == '[') ? _p[1] : '\0';
         const int k = (kind == ':') ? 0 : ((kind == '=') ? 1 : ((kind == '.') ? 2 : -1));
         if ((k >= 0) && (!_unclosed[k]))
         {
            const char* q = _p + 2;
            while ((*q) && (!((q[0] == kind) && (q[1] == ']')))) q++;
            if (*q)
            {
               _p = q + 2;
               continue;
            }
            // No closing of this kind up to the end, so none after any later opening either: each is then read as
            // plain characters without another search to the end (which made the reading quadratic).
            _unclosed[k] = true;
         }
         _p++;
      }
      if (*_p) _p++;
   }

   const char* _p;
   bool _unclosed[3] = {false, false, false}; // no ":]", "=]", ".]" from here to the end
   ExpressionCost _cost;
};

} // namespace

ExpressionCost EstimateExpressionCost(const char* expr)
{
   return ExpressionBudgetReader(expr).Read();
}

const char* GetExpressionBudgetExcess(const ExpressionCost& cost)
{
   if (cost.backReference) return "back-references are not supported";
   if (cost.depth >= MAX_EXPRESSION_DEPTH) return "its groups nest too deeply";
   if (cost.nodes > MAX_EXPRESSION_NODES) return "it expands to too many nodes";
   if (cost.branchPoints > MAX_EXPRESSION_BRANCH_POINTS) return "it has too many alternatives and repetitions";
   if (cost.anchors > MAX_EXPRESSION_ANCHORS) return "it has too many anchors";
   if (cost.emptyRepeats > MAX_EXPRESSION_EMPTY_REPEATS) return "it repeats parts that can match the empty text";
   if (cost.anchoredEmptyRepeat) return "it repeats an anchor in a part that can match the empty text";
   if (cost.emptyAlternatives > MAX_EXPRESSION_EMPTY_ALTERNATIVES)
      return "too many of its alternatives can match the empty text";
   if (cost.repeatedEmptyAlternatives > MAX_EXPRESSION_REPEATED_EMPTY_ALTERNATIVES)
      return "it repeats alternatives that can match the empty text";
   if (BudgetMul(cost.branchPoints, 1ULL << cost.anchors) > MAX_EXPRESSION_ANCHORED_BRANCH_WORK)
      return "its anchors multiply its alternatives and repetitions too far";
   return nullptr;
}

} // namespace corvid
