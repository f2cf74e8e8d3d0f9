#include "corvid/regex/CompiledExpression.h"

#include <re2/re2.h>

#include <new>

namespace corvid
{

namespace
{

RE2::Options MakeCompiledExpressionOptions()
{
   RE2::Options o;
   o.set_encoding(RE2::Options::EncodingLatin1); // over bytes: the translation writes characters as byte sequences
   o.set_posix_syntax(true);
   o.set_longest_match(true);
   o.set_max_mem(MAX_EXPRESSION_MEMORY);
   o.set_log_errors(false); // refusals are the caller's to report
   o.set_case_sensitive(true);
   o.set_never_capture(true); // groups only group: no match positions are asked for
   o.set_dot_nl(true);        // "." matches a line feed too
   o.set_one_line(true);      // "^" and "$" anchor at the ends of the text only
   o.set_word_boundary(true); // "\b" and "\B"
   return o;
}

} // namespace

// The engine is C++ and may throw (std::bad_alloc from its allocations); this library throws nothing and expects
// nothing thrown, so every call into the engine is caught here.
status_t CompiledExpression::Compile(const char* engineText, uint32 length, CompiledExpression*& ret,
                                     const char** optRetWhy, uint32* optRetWork)
{
   ret = nullptr;
   const char* why = nullptr;
   status_t result = B_NO_ERROR;
   uint32 work = 0;
   try
   {
      static const RE2::Options options = MakeCompiledExpressionOptions();
      RE2* re = newnothrow RE2(re2::StringPiece(engineText, length), options);
      if (re == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if (!re->ok())
      {
         const bool tooLarge = (re->error_code() == RE2::ErrorPatternTooLarge);
         why = tooLarge ? "its program would be too large" : "the expression engine refused it";
         work = tooLarge ? EXPRESSION_ENGINE_INSTRUCTION_LIMIT : 0;
         result = B_BAD_ARGUMENT;
      }
      else
      {
         work = static_cast<uint32>(re->ProgramSize());
         if (work > MAX_EXPRESSION_PROGRAM_SIZE)
         {
            why = "its program would be too large";
            result = B_BAD_ARGUMENT;
         }
         else
         {
            ret = newnothrow CompiledExpression(re, work);
            if (ret == nullptr)
            {
               CORVID_WARN_OUT_OF_MEMORY;
               result = B_OUT_OF_MEMORY;
            }
         }
      }
      if (ret == nullptr) delete re;
   }
   catch (...)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      why = "out of memory";
      result = B_OUT_OF_MEMORY;
   }
   if ((optRetWhy) && (why)) *optRetWhy = why;
   if (optRetWork) *optRetWork = work;
   return result;
}

CompiledExpression::~CompiledExpression()
{
   delete _re;
}

bool CompiledExpression::Match(const char* text, size_t length) const
{
   try
   {
      return RE2::PartialMatch(re2::StringPiece(text, length), *_re);
   }
   catch (...)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return false; // as an engine error was before: no match
   }
}

} // namespace corvid
