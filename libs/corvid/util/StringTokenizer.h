// Splits a text into tokens at hard separators (each one ends a token, so empty tokens are possible)
// and soft separators (runs of them are skipped and end a token).
#ifndef CORVID_UTIL_STRINGTOKENIZER_H
#define CORVID_UTIL_STRINGTOKENIZER_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

class StringTokenizer
{
public:
   /** Tokenizes a private copy of text. A null text or separator set counts as empty. */
   StringTokenizer(const char* text, const char* hardSeparators = ",", const char* softSeparators = " \t\r\n");

   /** Tokenizes the caller's writable text in place (the tokens are cut out by writing NULs into it).
    *  The caller keeps the text and both sets alive and unchanged while the tokenizer is in use. */
   StringTokenizer(bool inPlace, char* text, const char* hardSeparators = ",", const char* softSeparators = " \t\r\n");

   /** A copy carries on from the same position; a copy of an in-place tokenizer shares its text. */
   StringTokenizer(const StringTokenizer& rhs);
   StringTokenizer& operator=(const StringTokenizer& rhs);

   ~StringTokenizer() { DeletePrivateBufferIfNecessary(); }

   /** The next token, NUL-terminated inside the text, or null when there are no more. */
   char* GetNextToken();

   /** The rest of the text after any soft separators, or null when nothing else remains. */
   char* GetRemainderOfString();

private:
   enum
   {
      INLINE_BUFFER_SIZE = 128
   };

   void DefaultInitialize();
   void CopyDataToPrivateBuffer(const StringTokenizer& other);
   void SetPointersAnalogousTo(char* buffer, const StringTokenizer& other);
   void DeletePrivateBufferIfNecessary();
   bool IsHardSeparator(char c) const { return strchr(_hardSeparators, c) != nullptr; }
   bool IsSoftSeparator(char c) const { return strchr(_softSeparators, c) != nullptr; }

   // The private copy holds the hard separators, the soft separators and the text, each with its NUL,
   // back to back: it starts at _hardSeparators.
   bool _heapBuffer;        // the private copy lives on the heap
   bool _pendingEmptyToken; // the text ended in a hard separator: one more, empty, token is due
   uint32 _bufferSize;      // bytes of the private copy, 0 when working in place
   const char* _hardSeparators;
   const char* _softSeparators;
   char* _next; // where the next search starts
   char _inlineBuffer[INLINE_BUFFER_SIZE];
};

} // namespace corvid

#endif
