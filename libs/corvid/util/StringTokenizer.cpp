// StringTokenizer: separator handling and the private copy of the text.
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

namespace
{
// Writable empty text for a tokenizer without one; never written, since nothing is cut at the end of a text.
char _dummyString[1];
} // namespace

// Sets up an empty text with nothing to free. A constructor that gives up early leaves this state,
// in which GetNextToken() returns null and the destructor deletes nothing.
void StringTokenizer::DefaultInitialize()
{
   _heapBuffer = false;
   _pendingEmptyToken = false;
   _bufferSize = 0;
   _hardSeparators = _dummyString;
   _softSeparators = _dummyString;
   _next = _dummyString;
}

StringTokenizer::StringTokenizer(const char* text, const char* hardSeparators, const char* softSeparators)
{
   DefaultInitialize();
   if (text == nullptr) text = "";
   if (hardSeparators == nullptr) hardSeparators = "";
   if (softSeparators == nullptr) softSeparators = "";

   // Each size counts its NUL. The default sets take 2 and 5 bytes, so the text "a, b" starts at
   // offset 7 and the whole copy is 12 bytes.
   const size_t hardSize = strlen(hardSeparators) + 1, softSize = strlen(softSeparators) + 1,
                textSize = strlen(text) + 1;
   const size_t size = hardSize + softSize + textSize;
   if (size > UINT32_MAX)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }

   char* buffer = _inlineBuffer;
   if (size > INLINE_BUFFER_SIZE)
   {
      buffer = newnothrow char[size];
      if (buffer == nullptr)
      {
         SetFailedMemoryRequestSize(static_cast<uint32>(size));
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
      _heapBuffer = true;
   }
   memcpy(buffer, hardSeparators, hardSize);
   memcpy(buffer + hardSize, softSeparators, softSize);
   memcpy(buffer + hardSize + softSize, text, textSize);
   _bufferSize = static_cast<uint32>(size);
   _hardSeparators = buffer;
   _softSeparators = buffer + hardSize;
   _next = buffer + hardSize + softSize;
}

// The flag's value is ignored; it only selects this overload. _bufferSize stays 0, which tells
// CopyDataToPrivateBuffer() to share the pointers.
StringTokenizer::StringTokenizer(bool /*inPlace*/, char* text, const char* hardSeparators, const char* softSeparators)
{
   DefaultInitialize();
   _hardSeparators = hardSeparators ? hardSeparators : _dummyString;
   _softSeparators = softSeparators ? softSeparators : _dummyString;
   _next = text ? text : _dummyString;
}

StringTokenizer::StringTokenizer(const StringTokenizer& rhs)
{
   DefaultInitialize();
   CopyDataToPrivateBuffer(rhs);
}

StringTokenizer& StringTokenizer::operator=(const StringTokenizer& rhs)
{
   if (this != &rhs)
   {
      // Must come before the reset, which overwrites both the flag and the pointer needed to free
      // the block.
      DeletePrivateBufferIfNecessary();
      DefaultInitialize();
      CopyDataToPrivateBuffer(rhs);
   }
   return *this;
}

void StringTokenizer::CopyDataToPrivateBuffer(const StringTokenizer& other)
{
   if (other._bufferSize == 0)
   {
      // In place (or empty): share the caller's text and sets.
      _heapBuffer = false;
      _pendingEmptyToken = other._pendingEmptyToken;
      _bufferSize = 0;
      _hardSeparators = other._hardSeparators;
      _softSeparators = other._softSeparators;
      _next = other._next;
      return;
   }

   char* buffer = _inlineBuffer;
   // A copy that is not on the heap is at most INLINE_BUFFER_SIZE bytes, so it fits the inline
   // buffer here too.
   if (other._heapBuffer)
   {
      buffer = newnothrow char[other._bufferSize];
      if (buffer == nullptr)
      {
         SetFailedMemoryRequestSize(other._bufferSize);
         CORVID_WARN_OUT_OF_MEMORY;
         DefaultInitialize();
         return;
      }
   }
   // Copies by stored size, not by string length, because tokens already cut have left NULs inside
   // the text.
   memcpy(buffer, other._hardSeparators, other._bufferSize);
   _heapBuffer = other._heapBuffer;
   _pendingEmptyToken = other._pendingEmptyToken;
   _bufferSize = other._bufferSize;
   SetPointersAnalogousTo(buffer, other);
}

// Keeps each pointer's offset but moves it to this object's buffer. With the 12-byte copy of "a,
// b" and one token read, _next is at offset 9 in both.
void StringTokenizer::SetPointersAnalogousTo(char* buffer, const StringTokenizer& other)
{
   const char* otherBuffer = other._hardSeparators; // a private copy starts with the hard separators
   _hardSeparators = buffer + (other._hardSeparators - otherBuffer);
   _softSeparators = buffer + (other._softSeparators - otherBuffer);
   _next = buffer + (other._next - otherBuffer);
}

void StringTokenizer::DeletePrivateBufferIfNecessary()
{
   if (_heapBuffer)
   {
      delete[] const_cast<char*>(_hardSeparators);
      _heapBuffer = false;
   }
}

// Cuts tokens by overwriting the separator that ends each one: with the default sets, "a,,b,"
// gives "a", "", "b", "" and then null.
char* StringTokenizer::GetNextToken()
{
   while ((*_next != '\0') && (IsSoftSeparator(*_next))) _next++;
   if ((*_next == '\0') && (!_pendingEmptyToken)) return nullptr;

   _pendingEmptyToken = false;
   char* token = _next;
   if (*token == '\0') return token; // the empty token after a final hard separator

   for (; *_next != '\0'; _next++)
   {
      const char c = *_next;
      const bool hard = IsHardSeparator(c);
      if (hard || IsSoftSeparator(c))
      {
         *_next++ = '\0';
         // At the closing NUL, _next alone cannot show that a hard separator came just before, so
         // the flag records it: "a," gives a further empty token, "a " does not.
         if ((hard) && (*_next == '\0')) _pendingEmptyToken = true;
         break;
      }
   }
   return token;
}

// Cuts nothing, so GetNextToken() carries on from the returned position and may later write NULs
// into this same text.
char* StringTokenizer::GetRemainderOfString()
{
   while ((*_next != '\0') && (IsSoftSeparator(*_next))) _next++;
   return (*_next != '\0') ? _next : nullptr;
}

} // namespace corvid
