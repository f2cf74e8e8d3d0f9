// ExpressionBudget: what an extended regular expression would cost the platform's expression engine, read from its
// text before the engine sees it, and whether that is within the bounds a matcher accepts.
#ifndef CORVID_REGEX_EXPRESSIONBUDGET_H
#define CORVID_REGEX_EXPRESSIONBUDGET_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** Figures of an extended expression as the engine lays it out, repetitions copied out ("a{3}" is three nodes).
 *  Every count saturates far above its bound. */
struct ExpressionCost
{
   uint64 nodes = 0;        ///< nodes: characters, bracket expressions, anchors, groups, branch and loop points
   uint64 branchPoints = 0; ///< places where matching may go on in more than one way: "|", "?", "*", "+", "{m,n}"
   uint64 anchors = 0;      ///< "^", "$" and the word and text anchors
   uint64 emptyRepeats = 0; ///< repetition levels over a part that can match the empty text ("(a*)*", "(a?){0,5}")
   uint64 emptyAlternatives =
       0; ///< alternatives past the first in one alternation that match the empty text ("(a?|b?)")
   uint64 repeatedEmptyAlternatives = 0; ///< those of them inside a repeated part that can match the empty text
   bool anchoredEmptyRepeat =
       false;                  ///< a repetition over a part that can match the empty text holds an anchor ("(^|a)*")
   uint32 depth = 0;           ///< the deepest nesting of groups
   bool backReference = false; ///< "\1" to "\9"
};

/** Reads the expression text. Text the engine would refuse is read as plainly as it can be (the engine then refuses
 *  it); the figures never come out lower than what the engine would build. */
ExpressionCost EstimateExpressionCost(const char* expr);

/** Null when the expression is within the bounds below, else a short text saying which bound it passes. */
const char* GetExpressionBudgetExcess(const ExpressionCost& cost);

} // namespace corvid

#endif
