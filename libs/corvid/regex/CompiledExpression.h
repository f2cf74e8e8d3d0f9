// CompiledExpression: a regular expression compiled by the expression engine (RE2), whose matching time grows
// linearly with the text and whose memory is bounded, whatever the expression.
#ifndef CORVID_REGEX_COMPILEDEXPRESSION_H
#define CORVID_REGEX_COMPILEDEXPRESSION_H

#include "corvid/support/CorvidSupport.h"

namespace re2
{
class RE2;
}

namespace corvid
{

/** The memory one compiled expression may use: its program and the engine's cache of states while matching. The
 *  engine gives two thirds of it to the program and stops compiling past about 21 800 instructions
 *  (EXPRESSION_ENGINE_INSTRUCTION_LIMIT). */
inline constexpr int64 MAX_EXPRESSION_MEMORY = 1024 * 1024;

/** About where the engine itself stops compiling: its share of MAX_EXPRESSION_MEMORY over 32 bytes an
 *  instruction. */
inline constexpr uint32 EXPRESSION_ENGINE_INSTRUCTION_LIMIT = static_cast<uint32>(MAX_EXPRESSION_MEMORY * 2 / 3 / 32);

/** Most instructions in a compiled expression's program. Matching costs at most about this many steps a byte of
 *  text (when the engine's cache of states cannot hold what the expression needs, as for "[ab]*a[ab]{60}d", it
 *  follows every instruction that may be live at each byte): a few nanoseconds each, so a 64 KiB text costs at most
 *  some seconds whatever the expression (5.8 s measured at the bound, bench/README.md), and the expressions met in
 *  practice (a list of 600 names is about 4 000 instructions) far less. */
inline constexpr uint32 MAX_EXPRESSION_PROGRAM_SIZE = 16 * 1024;

/** An engine expression compiled once and matched many times; Match() may run on several threads at once. The
 *  engine's syntax is what TranslateExtendedExpression() writes, over bytes (Latin-1) of canonical texts
 *  (MatchCharacters.h): "^" and "$" anchor at the ends of the text only, "\b" and "\B" are ASCII word boundaries,
 *  case matters. */
class CompiledExpression
{
public:
   /** Compiles engineText (as TranslateExtendedExpression() wrote it). B_BAD_ARGUMENT when the engine refuses it or
    *  its program would exceed MAX_EXPRESSION_PROGRAM_SIZE (optRetWhy then says which), B_OUT_OF_MEMORY when memory
    *  ran out; nothing is thrown. optRetWork receives the instructions the engine built, whatever the outcome (for a
    *  program it gave up on, EXPRESSION_ENGINE_INSTRUCTION_LIMIT). */
   static status_t Compile(const char* engineText, uint32 length, CompiledExpression*& ret,
                           const char** optRetWhy = nullptr, uint32* optRetWork = nullptr);

   ~CompiledExpression();
   CompiledExpression(const CompiledExpression&) = delete;
   CompiledExpression& operator=(const CompiledExpression&) = delete;

   /** Whether the expression matches somewhere in the canonical text's first length bytes, which hold no NUL
    *  (the translation writes some bytes as bracket expressions with NUL, see TranslateExtendedExpression()). */
   bool Match(const char* text, size_t length) const;

   /** The number of instructions in the compiled program. */
   uint32 GetProgramSize() const { return _programSize; }

private:
   CompiledExpression(re2::RE2* re, uint32 programSize) : _re(re), _programSize(programSize) {}

   re2::RE2* _re;
   uint32 _programSize;
};

} // namespace corvid

#endif
