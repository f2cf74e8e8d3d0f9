// The library's string: a length-counted, NUL-terminated run of bytes that keeps up to seven
// characters inside the object and grows a heap buffer by a fixed rule for longer texts.
#ifndef CORVID_UTIL_STRING_H
#define CORVID_UTIL_STRING_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/HashParts.h"

namespace corvid
{

class Point;
class Rect;

/** A byte string. Counts and indices are uint32; UINT32_MAX means "no limit" for counts and end indices,
 *  and searches return -1 when they find nothing. A null C-string argument counts as the empty text. */
class String
{
public:
   /** The empty string; allocates nothing. */
   String() noexcept : _bufferSize(sizeof(_chars)), _length(0) {}

   /** The first maxLength characters of text (fewer when its NUL comes first). */
   String(const char* text, uint32 maxLength = UINT32_MAX) : String() { (void)SetCstr(text, maxLength); }

   String(const String& rhs) : String() { (void)SetFromString(rhs); }

   /** Takes over the source's text; the source is left empty. */
   String(String&& rhs) noexcept : _chars(rhs._chars), _bufferSize(rhs._bufferSize), _length(rhs._length)
   {
      rhs._chars = Storage();
      rhs._bufferSize = sizeof(_chars);
      rhs._length = 0;
   }

   ~String()
   {
      if (IsOnHeap()) free(_chars._heap);
   }

   String& operator=(const String& rhs)
   {
      (void)SetFromString(rhs);
      return *this;
   }
   String& operator=(const char* text)
   {
      (void)SetCstr(text);
      return *this;
   }
   /** Exchanges contents with the source: no text is copied. */
   String& operator=(String&& rhs) noexcept
   {
      SwapContents(rhs);
      return *this;
   }

   /** Exchanges the contents of the two strings. */
   void SwapContents(String& other) noexcept
   {
      const Storage c = _chars;
      const uint32 b = _bufferSize, l = _length;
      _chars = other._chars;
      _bufferSize = other._bufferSize;
      _length = other._length;
      other._chars = c;
      other._bufferSize = b;
      other._length = l;
   }

   // ---- storage ----

   /** Sets the text to the first maxLength characters of text. */
   status_t SetCstr(const char* text, uint32 maxLength = UINT32_MAX);

   /** Sets the text to the characters [first, min(afterLast, other.Length())) of other (which may be this string). */
   status_t SetFromString(const String& other, uint32 first = 0, uint32 afterLast = UINT32_MAX);

   /** Makes the buffer hold at least size bytes, terminator included (exactly size bytes with mayShrink).
    *  Without keepText a newly made buffer starts out empty. */
   status_t EnsureBufferSize(uint32 size, bool keepText = true, bool mayShrink = false);

   /** Frees any heap buffer and returns to the empty string. */
   void ClearAndFlush();

   /** Empties the text but keeps the buffer. */
   void Clear()
   {
      _length = 0;
      Buffer()[0] = '\0';
   }

   /** The text; never null, valid until this string next changes or is destroyed. */
   const char* Cstr() const { return IsOnHeap() ? _chars._heap : _chars._inline; }
   uint32 Length() const { return _length; }
   bool IsEmpty() const { return _length == 0; }
   bool HasChars() const { return _length > 0; }

   /** Bytes the current buffer holds, terminator included (8 while the text is inline). */
   uint32 GetBufferSize() const { return _bufferSize; }

   /** The character at index; an index not below Length() is a fatal assertion. */
   char operator[](uint32 index) const
   {
      VerifyIndex(index);
      return Cstr()[index];
   }

   // ---- comparison and hashing ----

   bool operator==(const String& rhs) const
   {
      return (this == &rhs) || ((_length == rhs._length) && (memcmp(Cstr(), rhs.Cstr(), _length) == 0));
   }
   /** Equal when the text holds this string's bytes and no more, as between two strings: a string that holds a NUL
    *  equals no C string. The lengths are compared first. Always inline, so that a literal's length is known where it
    *  is compared and its bytes are compared in place (out of line, each comparison called strlen and memcmp). */
   [[gnu::always_inline]] bool operator==(const char* text) const
   {
      const size_t n = (text != nullptr) ? strlen(text) : 0;
      return (n == _length) && ((n == 0) || (memcmp(Cstr(), text, n) == 0));
   }
   bool operator<(const String& rhs) const { return CompareTo(rhs) < 0; }
   bool operator>(const String& rhs) const { return CompareTo(rhs) > 0; }
   bool operator<=(const String& rhs) const { return CompareTo(rhs) <= 0; }
   bool operator>=(const String& rhs) const { return CompareTo(rhs) >= 0; }

   bool Equals(const String& rhs) const { return *this == rhs; }
   bool Equals(const char* text) const { return *this == text; }
   bool EqualsIgnoreCase(const String& rhs) const
   {
      return (_length == rhs._length) && (strncasecmp(Cstr(), rhs.Cstr(), _length) == 0);
   }
   bool EqualsIgnoreCase(const char* text) const { return strcasecmp(Cstr(), text ? text : "") == 0; }

   /** strcmp order: negative, zero or positive. */
   int CompareTo(const String& rhs) const { return strcmp(Cstr(), rhs.Cstr()); }
   /** strcasecmp order: negative, zero or positive. */
   int CompareToIgnoreCase(const String& rhs) const { return strcasecmp(Cstr(), rhs.Cstr()); }

   uint32 HashCode() const { return CalculateHashCode(Cstr(), _length); }
   void AddHashParts(HashParts& parts) const { parts.Bytes(Cstr(), _length); }

   // ---- appending, removing and replacing in place ----

   // With room left these append in place; the text may lie in this string, since it ends before our terminator.
   String& operator+=(const String& other)
   {
      if (other._length >= _bufferSize - _length) return AppendGrowing(other);
      AppendInPlace(other.Cstr(), other._length);
      return *this;
   }
   String& operator+=(const char* text)
   {
      const size_t n = (text != nullptr) ? strlen(text) : 0;
      if (n == 0) return *this;
      if (n >= _bufferSize - _length) return AppendGrowing(text);
      AppendInPlace(text, static_cast<uint32>(n));
      return *this;
   }
   String& operator+=(char c)
   {
      if (_length + 1 >= _bufferSize) return AppendGrowing(c);
      AppendInPlace(&c, 1);
      return *this;
   }
   /** Appends numBytes bytes (no NUL among them, none inside this string), growing as needed. */
   status_t AppendBytes(const char* bytes, uint32 numBytes);

   /** Removes the last occurrence of c. */
   String& operator-=(char c);
   /** Removes the last occurrence of other; other equal to the whole text empties it. */
   String& operator-=(const String& other);
   String& operator-=(const char* text);

   String& operator<<(int value);   ///< appends "%d"
   String& operator<<(float value); ///< appends "%.2f"
   String& operator<<(bool value);  ///< appends "true" or "false"
   String& operator<<(const char* text) { return *this += text; }
   String& operator<<(const String& text) { return *this += text; }

   /** Replaces up to maxCount occurrences of from by to, from fromIndex on; returns how many were replaced. */
   uint32 Replace(char from, char to, uint32 maxCount = UINT32_MAX, uint32 fromIndex = 0);

   /** Replaces up to maxCount non-overlapping occurrences of pattern, from fromIndex on. Returns how many were
    *  replaced, or -1 when memory ran out (the text is then unchanged). */
   int32 Replace(const String& pattern, const String& replacement, uint32 maxCount = UINT32_MAX, uint32 fromIndex = 0);

   /** Reverses the characters in place. */
   void Reverse();

   // ---- searching (results are indices, -1 when absent) ----

   int32 IndexOf(char c, uint32 fromIndex = 0) const;
   int32 IndexOf(const char* text, uint32 fromIndex = 0) const;
   int32 IndexOf(const String& text, uint32 fromIndex = 0) const { return IndexOf(text.Cstr(), fromIndex); }

   int32 IndexOfIgnoreCase(char c, uint32 fromIndex = 0) const;
   int32 IndexOfIgnoreCase(const char* text, uint32 fromIndex = 0) const;
   int32 IndexOfIgnoreCase(const String& text, uint32 fromIndex = 0) const;

   /** The last position holding c, or -1. */
   int32 LastIndexOf(char c) const;
   /** The last match of text anywhere in the string; an empty text gives Length()-1. */
   int32 LastIndexOf(const char* text) const;
   int32 LastIndexOf(const String& text) const;
   /** The greatest match position not above startIndex (the latest position a match may start at). */
   int32 LastIndexOf(const char* text, uint32 startIndex) const;
   int32 LastIndexOf(const String& text, uint32 startIndex) const;

   /** The greatest match position not below fromIndex (the earliest position a match may take). */
   int32 LastIndexOfIgnoreCase(const char* text, uint32 fromIndex = 0) const;
   int32 LastIndexOfIgnoreCase(const String& text, uint32 fromIndex = 0) const;
   int32 LastIndexOfIgnoreCase(char c, uint32 fromIndex = 0) const;

   uint32 GetNumInstancesOf(char c, uint32 fromIndex = 0) const;
   /** Counts non-overlapping matches. */
   uint32 GetNumInstancesOf(const char* text, uint32 fromIndex = 0) const;
   uint32 GetNumInstancesOf(const String& text, uint32 fromIndex = 0) const;

   bool StartsWith(char c) const { return (_length > 0) && (Cstr()[0] == c); }
   bool StartsWith(const char* prefix) const;
   bool StartsWith(const String& prefix) const;
   bool EndsWith(char c) const { return (_length > 0) && (Cstr()[_length - 1] == c); }
   bool EndsWith(const char* suffix) const;
   bool EndsWith(const String& suffix) const;
   bool EndsWithIgnoreCase(const char* suffix) const;
   bool EndsWithIgnoreCase(const String& suffix) const;

   // ---- derived copies (this string is unchanged) ----

   /** The characters [first, min(afterLast, Length())). */
   String Substring(uint32 first, uint32 afterLast = UINT32_MAX) const
   {
      String ret;
      (void)ret.SetFromString(*this, first, afterLast);
      return ret;
   }
   /** The part behind the last occurrence of marker; the whole string when there is none. */
   String Substring(const char* marker) const;

   String ToLowerCase() const;
   String ToUpperCase() const;
   /** Upper-cases the first letter of each word and lower-cases the rest. */
   String ToMixedCase() const;
   /** Without leading and trailing space, tab, CR and LF. */
   String Trim() const;
   /** Padded with fillChar to at least minLength characters, in front or (onRight) behind. */
   String Pad(uint32 minLength, bool onRight = false, char fillChar = ' ') const;
   /** Every line that holds more than its line break is indented by count copies of indentChar. */
   String Indent(uint32 count, char indentChar = ' ') const;

   /** This string followed by count copies of text. */
   String Append(const String& text, uint32 count = 1) const;
   String Append(const char* text, uint32 count = 1) const;
   /** count copies of text followed by this string. */
   String Prepend(const String& text, uint32 count = 1) const;
   String Prepend(const char* text, uint32 count = 1) const;

   /** This string, separator and word, without a separator that would lead or double up. */
   String AppendWord(const char* word, const char* separator = " ") const;
   String AppendWord(const String& word, const char* separator = " ") const;

   // For the prefix and suffix removers, maxCount 0 or UINT32_MAX removes every repetition.
   String WithoutPrefix(char c, uint32 maxCount = UINT32_MAX) const;
   String WithoutPrefix(const String& prefix, uint32 maxCount = UINT32_MAX) const;
   String WithoutSuffix(char c, uint32 maxCount = UINT32_MAX) const;
   String WithoutSuffix(const String& suffix, uint32 maxCount = UINT32_MAX) const;
   String WithoutPrefixIgnoreCase(char c, uint32 maxCount = UINT32_MAX) const;
   String WithoutPrefixIgnoreCase(const String& prefix, uint32 maxCount = UINT32_MAX) const;
   String WithoutSuffixIgnoreCase(char c, uint32 maxCount = UINT32_MAX) const;
   String WithoutSuffixIgnoreCase(const String& suffix, uint32 maxCount = UINT32_MAX) const;

   String WithReplacements(char from, char to, uint32 maxCount = UINT32_MAX, uint32 fromIndex = 0) const;
   String WithReplacements(const String& pattern, const String& replacement, uint32 maxCount = UINT32_MAX,
                           uint32 fromIndex = 0) const;

   /** A copy in which occurrences of the table's keys are replaced by their values. Where two keys match at
    *  the same place, the one earlier in the table's iteration order wins. TableType is a Hashtable with
    *  String keys and String values. */
   template <class TableType>
   String WithReplacements(const TableType& table, uint32 maxCount = UINT32_MAX) const
   {
      const uint32 numPairs = table.GetNumItems();
      if ((maxCount == 0) || (numPairs == 0) || (_length == 0)) return *this;

      // The table as (key, value) pointer pairs in iteration order; the work itself is not a template.
      using PairEntry = const String*;
      PairEntry stackPairs[2 * 16];
      PairEntry* pairs = (numPairs <= 16) ? stackPairs : newnothrow PairEntry[2 * numPairs];
      if (pairs == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return *this;
      }
      uint32 n = 0;
      for (auto iter = table.GetIterator(); iter.HasCurrent() && (n < numPairs); iter++, n++)
      {
         pairs[2 * n] = &iter.CurrentKey();
         pairs[2 * n + 1] = &iter.CurrentValue();
      }
      String ret = WithReplacementsAux(pairs, n, maxCount);
      if (pairs != stackPairs) delete[] pairs;
      return ret;
   }

   /** A copy without its trailing decimal digits; *valueOut (when given) receives their value, 0 for none. */
   String WithoutNumericSuffix(uint32* valueOut = nullptr) const;
   /** The value of the decimal digits at the end of the text, or defaultValue when it does not end in one. */
   uint32 ParseNumericSuffix(uint32 defaultValue = 0) const;

   /** The edit distance to other, never more than maxResult. */
   uint32 GetDistanceTo(const String& other, uint32 maxResult = UINT32_MAX) const;
   uint32 GetDistanceTo(const char* other, uint32 maxResult = UINT32_MAX) const;

   // ---- numbered placeholders ----
   // Each Arg() returns a copy in which every occurrence of the lowest-numbered placeholder %N is replaced
   // by the formatted value, so a chain of calls fills %1, %2, ... in turn.

   String Arg(bool value, const char* format = "%s") const;
   String Arg(char value, const char* format = "%c") const;
   String Arg(unsigned char value, const char* format = "%u") const;
   String Arg(short value, const char* format = "%i") const;
   String Arg(unsigned short value, const char* format = "%u") const;
   String Arg(int value, const char* format = "%i") const;
   String Arg(unsigned int value, const char* format = "%u") const;
   String Arg(long value, const char* format = "%li") const;
   String Arg(unsigned long value, const char* format = "%lu") const;
   String Arg(long long value, const char* format = "%lli") const;
   String Arg(unsigned long long value, const char* format = "%llu") const;
   String Arg(double value, const char* format) const;
   /** With maxDecimals UINT32_MAX "%f", else exactly maxDecimals decimals; then trailing zeros are dropped
    *  down to minDecimals decimals (and a bare trailing point when minDecimals is 0). */
   String Arg(double value, uint32 minDecimals = 0, uint32 maxDecimals = UINT32_MAX) const;
   String Arg(const String& value) const { return ArgAux(value.Cstr()); }
   String Arg(const char* value) const { return ArgAux(value ? value : ""); }
   String Arg(const void* value, const char* format = "%p") const;
   String Arg(const Point& value, const char* format = "%f,%f") const;
   String Arg(const Rect& value, const char* format = "%f,%f,%f,%f") const;

   /** The substitution step shared by every Arg(). */
   String ArgAux(const char* text) const;

private:
   union Storage
   {
      char _inline[8];
      char* _heap;
   };

   bool IsOnHeap() const { return _bufferSize > sizeof(_chars); }
   char* Buffer() { return IsOnHeap() ? _chars._heap : _chars._inline; }

   void VerifyIndex(uint32 index) const { CORVID_ASSERT(index < _length, "Index Out Of Bounds Exception"); }

   /** Cuts the text to newLength characters (newLength <= Length()). */
   void TruncateTo(uint32 newLength)
   {
      _length = newLength;
      Buffer()[newLength] = '\0';
   }

   /** Appends numBytes (fewer than the room left) without growing. */
   void AppendInPlace(const char* bytes, uint32 numBytes)
   {
      char* buf = Buffer();
      memcpy(buf + _length, bytes, numBytes);
      _length += numBytes;
      buf[_length] = '\0';
   }
   String& AppendGrowing(const String& other);
   String& AppendGrowing(const char* text);
   String& AppendGrowing(char c);
   void RemoveRange(uint32 at, uint32 count);
   /** Removes the last occurrence of the bytes, if any. */
   void RemoveLastOccurrence(const char* bytes, uint32 numBytes);
   int32 ReplaceAux(const char* pattern, uint32 patternLength, const char* replacement, uint32 replacementLength,
                    uint32 maxCount, uint32 fromIndex);
   bool EndsWithAux(const char* suffix, uint32 suffixLength, bool ignoreCase) const;
   String AppendWordAux(const char* word, uint32 wordLength, const char* separator) const;
   String AppendOrPrepend(const char* text, uint32 textLength, uint32 count, bool prepend) const;
   String WithoutPrefixAux(const String& prefix, uint32 maxCount, bool ignoreCase) const;
   String WithoutSuffixAux(const String& suffix, uint32 maxCount, bool ignoreCase) const;
   String WithoutPrefixCharAux(char c, uint32 maxCount, bool ignoreCase) const;
   String WithoutSuffixCharAux(char c, uint32 maxCount, bool ignoreCase) const;
   String WithReplacementsAux(const String* const* keysAndValues, uint32 numPairs, uint32 maxCount) const;

   Storage _chars{};   // inline characters while _bufferSize <= 8, else the heap buffer
   uint32 _bufferSize; // bytes in the buffer, terminator included
   uint32 _length;     // characters before the terminator
};

/** s followed by c. */
String operator+(const String& s, char c);
String operator+(const String& lhs, const String& rhs);
String operator+(const String& lhs, const char* rhs);
String operator+(const char* lhs, const String& rhs);

} // namespace corvid

#endif
