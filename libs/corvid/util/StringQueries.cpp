// String: searches, substrings and the copies that are changed versions of a string.
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/String.h"
#include "corvid/util/StringUtilities.h"

namespace corvid
{

namespace
{

char Lower(char c)
{
   // tolower() is defined for unsigned char values and EOF, so a negative char has to be converted
   // first.
   return static_cast<char>(tolower(static_cast<uchar>(c)));
}
char Upper(char c)
{
   return static_cast<char>(toupper(static_cast<uchar>(c)));
}
bool IsTrimmable(char c)
{
   return (c == ' ') || (c == '\t') || (c == '\n') || (c == '\r');
}
bool IsLineBreak(char c)
{
   // Both characters of "\r\n" count, so code looking for line starts must also check that the
   // current character is not a break.
   return (c == '\n') || (c == '\r');
}
uint32 SafeLength(const char* text)
{
   // Null is treated as an empty text, which lets the callers skip a null check of their own.
   return text ? static_cast<uint32>(strlen(text)) : 0;
}

/** Non-overlapping matches of all n bytes of text in buf from fromIndex up to the next NUL (where strstr() stops,
 *  which may come before the string's length). */
uint32 CountTextInstances(const char* buf, uint32 length, const char* text, uint32 n, uint32 fromIndex)
{
   // An empty text has no length to step over, so the loop below could not move on by p + n.
   if ((n == 0) || (fromIndex >= length)) return 0;
   uint32 count = 0;
   const char* const from = buf + fromIndex;
   const char* const end = from + strlen(from);
   // Stepping by n keeps matches apart: "aa" is counted twice in "aaaa", not three times.
   for (const char* p = FindText(from, end, text, n); p != nullptr; p = FindText(p + n, end, text, n)) count++;
   return count;
}

/** atol of a digit run, as uint32 (strtol saturates where atol need not). */
uint32 DigitsValue(const char* digits)
{
   // Where long has 64 bits, the cast keeps the low 32: "4294967297" gives 1.
   return static_cast<uint32>(strtol(digits, nullptr, 10));
}

} // namespace

// ---- searching ----

int32 String::IndexOf(char c, uint32 fromIndex) const
{
   // An empty string thus gives -1 for any character. Otherwise strchr() can also match the
   // terminator, so looking for '\0' gives _length if no NUL comes earlier.
   if (fromIndex >= _length) return -1;
   const char* buf = Cstr();
   const char* p = strchr(buf + fromIndex, c);
   return p ? static_cast<int32>(p - buf) : -1;
}

int32 String::IndexOf(const char* text, uint32 fromIndex) const
{
   if (fromIndex >= _length) return -1;
   const char* buf = Cstr();
   // A null or empty text matches right at fromIndex, provided that index lies inside the string.
   const char* p = strstr(buf + fromIndex, text ? text : "");
   return p ? static_cast<int32>(p - buf) : -1;
}

int32 String::IndexOfIgnoreCase(char c, uint32 fromIndex) const
{
   const char lower = Lower(c), upper = Upper(c);
   const char* buf = Cstr();
   // Only characters with two case forms need the loop; for the rest a plain strchr() does.
   if (lower != upper)
   {
      for (uint32 i = fromIndex; i < _length; i++)
         if ((buf[i] == lower) || (buf[i] == upper)) return static_cast<int32>(i);
      return -1;
   }
   if (fromIndex >= _length) return -1;
   const char* p = strchr(buf + fromIndex, c);
   return p ? static_cast<int32>(p - buf) : -1;
}

int32 String::IndexOfIgnoreCase(const char* text, uint32 fromIndex) const
{
   const uint32 n = SafeLength(text);
   // The first test has to come first: it keeps the unsigned subtraction in the second from
   // wrapping.
   if ((fromIndex >= _length) || (_length - fromIndex < n)) return -1;
   if (n == 0) return static_cast<int32>(fromIndex);
   const char* buf = Cstr();
   const char* p = StrcasestrEx(buf + fromIndex, _length - fromIndex, text, n, false);
   return p ? static_cast<int32>(p - buf) : -1;
}

int32 String::IndexOfIgnoreCase(const String& text, uint32 fromIndex) const
{
   // Going through Cstr() means that the text sought ends at its first NUL.
   return IndexOfIgnoreCase(text.Cstr(), fromIndex);
}

int32 String::LastIndexOf(char c) const
{
   const char* buf = Cstr();
   // The decrement happens in the test, so the body sees _length - 1 down to 0 and an empty string
   // skips the loop.
   for (uint32 i = _length; i-- > 0;)
      if (buf[i] == c) return static_cast<int32>(i);
   return -1;
}

int32 String::LastIndexOf(const char* text) const
{
   const uint32 n = SafeLength(text);
   // An empty text gives the index of the last character, which is -1 for an empty string.
   if (n == 0) return static_cast<int32>(_length) - 1;
   return (_length >= n) ? LastIndexOf(text, _length - n) : -1;
}

int32 String::LastIndexOf(const String& text) const
{
   return LastIndexOf(text.Cstr());
}

// startIndex is the highest position at which a match may begin, and the search runs down from
// there. For "abc" in "abcabc", a startIndex of 5 is lowered to 3 and finds 3, while 2 finds 0.
int32 String::LastIndexOf(const char* text, uint32 startIndex) const
{
   const uint32 n = SafeLength(text);
   if (n == 0) return static_cast<int32>(_length) - 1;
   if ((startIndex >= _length) || (n > _length)) return -1;
   // A match starting later than _length - n would run past the end; n > _length was ruled out
   // above, so the subtraction cannot wrap.
   const uint32 last = (startIndex < _length - n) ? startIndex : (_length - n);
   const char* buf = Cstr();
   for (uint32 p = last + 1; p-- > 0;)
      if (strncmp(buf + p, text, n) == 0) return static_cast<int32>(p);
   return -1;
}

int32 String::LastIndexOf(const String& text, uint32 startIndex) const
{
   return LastIndexOf(text.Cstr(), startIndex);
}

// Here fromIndex is the lower bound of the search, whereas the startIndex of LastIndexOf() is an
// upper one.
int32 String::LastIndexOfIgnoreCase(const char* text, uint32 fromIndex) const
{
   const uint32 n = SafeLength(text);
   if ((fromIndex >= _length) || (_length - fromIndex < n)) return -1;
   // An empty text gives _length here, not _length - 1 as in LastIndexOf().
   if (n == 0) return static_cast<int32>(_length);
   const char* buf = Cstr();
   const char* p = StrcasestrEx(buf + fromIndex, _length - fromIndex, text, n, true);
   return p ? static_cast<int32>(p - buf) : -1;
}

int32 String::LastIndexOfIgnoreCase(const String& text, uint32 fromIndex) const
{
   return LastIndexOfIgnoreCase(text.Cstr(), fromIndex);
}

int32 String::LastIndexOfIgnoreCase(char c, uint32 fromIndex) const
{
   if (fromIndex >= _length) return -1;
   const char lower = Lower(c), upper = Upper(c);
   const char* buf = Cstr();
   // The test compares before it decrements, so fromIndex itself is the last position looked at.
   for (uint32 i = _length; i-- > fromIndex;)
      if ((buf[i] == c) || (buf[i] == lower) || (buf[i] == upper)) return static_cast<int32>(i);
   return -1;
}

uint32 String::GetNumInstancesOf(char c, uint32 fromIndex) const
{
   uint32 count = 0;
   const char* buf = Cstr();
   // The loop runs by length, so characters behind an embedded NUL are counted as well, unlike in
   // the text overloads.
   for (uint32 i = fromIndex; i < _length; i++)
      if (buf[i] == c) count++;
   return count;
}

uint32 String::GetNumInstancesOf(const char* text, uint32 fromIndex) const
{
   return CountTextInstances(Cstr(), _length, text, SafeLength(text), fromIndex);
}

uint32 String::GetNumInstancesOf(const String& text, uint32 fromIndex) const
{
   // All of text's bytes, as Replace() looks for them: a text holding a NUL matches whole or not at all.
   return CountTextInstances(Cstr(), _length, text.Cstr(), text._length, fromIndex);
}

bool String::StartsWith(const char* prefix) const
{
   const uint32 n = SafeLength(prefix);
   return (_length >= n) && (strncmp(Cstr(), prefix ? prefix : "", n) == 0);
}

bool String::StartsWith(const String& prefix) const
{
   // memcmp() compares the full prefix, including bytes after a NUL, where the const char*
   // overload ends at the first NUL.
   return (_length >= prefix._length) && (memcmp(Cstr(), prefix.Cstr(), prefix._length) == 0);
}

bool String::EndsWithAux(const char* suffix, uint32 suffixLength, bool ignoreCase) const
{
   // Without this check the subtraction below would wrap and tail would point outside the buffer.
   if (_length < suffixLength) return false;
   const char* tail = Cstr() + (_length - suffixLength);
   // tail starts exactly suffixLength before the end, so a comparison up to the terminator covers
   // just the suffix.
   return (ignoreCase ? strcasecmp(tail, suffix) : strcmp(tail, suffix)) == 0;
}

bool String::EndsWith(const char* suffix) const
{
   return EndsWithAux(suffix ? suffix : "", SafeLength(suffix), false);
}
bool String::EndsWith(const String& suffix) const
{
   return EndsWithAux(suffix.Cstr(), suffix._length, false);
}
bool String::EndsWithIgnoreCase(const char* suffix) const
{
   return EndsWithAux(suffix ? suffix : "", SafeLength(suffix), true);
}
bool String::EndsWithIgnoreCase(const String& suffix) const
{
   return EndsWithAux(suffix.Cstr(), suffix._length, true);
}

// ---- substrings and changed copies ----

String String::Substring(const char* marker) const
{
   // Returns what follows the last marker, or the whole string if there is none. For "a/b/c" and
   // "/", the match is at 3 and Substring(4) gives "c".
   const uint32 n = SafeLength(marker);
   const int32 at = (_length >= n) ? LastIndexOf(marker ? marker : "", _length - n) : -1;
   return (at >= 0) ? Substring(static_cast<uint32>(at) + n) : *this;
}

String String::ToLowerCase() const
{
   String ret(*this);
   // The buffer belongs to the copy, so this string keeps its case.
   char* buf = ret.Buffer();
   for (uint32 i = 0; i < ret._length; i++) buf[i] = Lower(buf[i]);
   return ret;
}

String String::ToUpperCase() const
{
   String ret(*this);
   char* buf = ret.Buffer();
   for (uint32 i = 0; i < ret._length; i++) buf[i] = Upper(buf[i]);
   return ret;
}

String String::ToMixedCase() const
{
   String ret(*this);
   const char* src = Cstr();
   char* buf = ret.Buffer();
   // A character is lowered when an ASCII letter or digit stands before it, else raised: "hello
   // wORLD" becomes "Hello World", and "it's" becomes "It'S".
   for (uint32 i = 0; i < ret._length; i++)
      buf[i] = ((i > 0) && IsAsciiAlnum(src[i - 1])) ? Lower(src[i]) : Upper(src[i]);
   return ret;
}

String String::Trim() const
{
   const char* buf = Cstr();
   // end is exclusive. If all is whitespace, first runs up to end, the second loop stops at once
   // and the result is empty.
   uint32 first = 0, end = _length;
   while ((first < end) && IsTrimmable(buf[first])) first++;
   while ((end > first) && IsTrimmable(buf[end - 1])) end--;
   return Substring(first, end);
}

// Fills up to minLength and leaves longer strings uncut: "7" padded on the left to 3 with '0'
// gives "007".
String String::Pad(uint32 minLength, bool onRight, char fillChar) const
{
   if (_length >= minLength) return *this;
   String ret;
   // UINT32_MAX is refused because adding 1 for the terminator would wrap to 0. On failure the
   // result is an empty string, not this one.
   if ((minLength == UINT32_MAX) || ret.EnsureBufferSize(minLength + 1, false, false).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ret;
   }
   const uint32 fill = minLength - _length;
   char* buf = ret.Buffer();
   if (onRight)
   {
      memcpy(buf, Cstr(), _length);
      memset(buf + _length, fillChar, fill);
   }
   else
   {
      memset(buf, fillChar, fill);
      memcpy(buf + fill, Cstr(), _length);
   }
   // The bytes were written straight into the buffer, so the terminator and _length have to be set
   // by hand.
   buf[minLength] = '\0';
   ret._length = minLength;
   return ret;
}

// Puts count characters before each non-empty line, and also before a leading line break. With a
// count of 2, "a\n\nb" becomes "  a\n\n  b"; the empty line in the middle stays bare.
String String::Indent(uint32 count, char indentChar) const
{
   if ((count == 0) || (indentChar == '\0') || (_length == 0)) return *this;

   const char* src = Cstr();
   uint32 numIndents = IsLineBreak(src[0]) ? 1 : 0;
   // This condition must stay the same as the one in the copying loop, since the buffer is sized
   // from numIndents. Looking at the previous character makes "\r\n" start one line, not two.
   for (uint32 i = 0; i < _length; i++)
      if (!IsLineBreak(src[i]) && ((i == 0) || IsLineBreak(src[i - 1]))) numIndents++;

   // The product is taken in 64 bits so that a large count shows up in the check below instead of
   // wrapping.
   const uint64 newLength = _length + static_cast<uint64>(numIndents) * count;
   String ret;
   if ((newLength >= UINT32_MAX) || ret.EnsureBufferSize(static_cast<uint32>(newLength) + 1, false, false).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ret;
   }
   char* out = ret.Buffer();
   // Matches the extra 1 that numIndents started with: "\na" with a count of 2 needs 2 + 2 * 2 = 6
   // characters.
   if (IsLineBreak(src[0]))
   {
      memset(out, indentChar, count);
      out += count;
   }
   for (uint32 i = 0; i < _length; i++)
   {
      if (!IsLineBreak(src[i]) && ((i == 0) || IsLineBreak(src[i - 1])))
      {
         memset(out, indentChar, count);
         out += count;
      }
      *out++ = src[i];
   }
   *out = '\0';
   ret._length = static_cast<uint32>(newLength);
   return ret;
}

// Builds the result in one buffer: "ab" with "-" and a count of 3 gives "ab---", or "---ab" when
// prepending.
String String::AppendOrPrepend(const char* text, uint32 textLength, uint32 count, bool prepend) const
{
   // A null text arrives from the callers with length 0 and leaves here, before memcpy() could see
   // it.
   if ((count == 0) || (textLength == 0)) return *this;
   const uint64 newLength = _length + static_cast<uint64>(count) * textLength;
   String ret;
   // A newLength of at most UINT32_MAX - 1 leaves room for the terminator in 32 bits.
   if ((newLength >= UINT32_MAX) || ret.EnsureBufferSize(static_cast<uint32>(newLength) + 1, false, false).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ret;
   }
   // ret has a buffer of its own, so text may well point into this string.
   char* out = ret.Buffer();
   if (!prepend)
   {
      memcpy(out, Cstr(), _length);
      out += _length;
   }
   for (uint32 i = 0; i < count; i++, out += textLength) memcpy(out, text, textLength);
   if (prepend)
   {
      memcpy(out, Cstr(), _length);
      out += _length;
   }
   *out = '\0';
   ret._length = static_cast<uint32>(newLength);
   return ret;
}

String String::Append(const String& text, uint32 count) const
{
   return AppendOrPrepend(text.Cstr(), text._length, count, false);
}
String String::Append(const char* text, uint32 count) const
{
   return AppendOrPrepend(text, SafeLength(text), count, false);
}
String String::Prepend(const String& text, uint32 count) const
{
   return AppendOrPrepend(text.Cstr(), text._length, count, true);
}
String String::Prepend(const char* text, uint32 count) const
{
   return AppendOrPrepend(text, SafeLength(text), count, true);
}

// Joins with one separator where neither side brings it: "a" and "b" with ", " give "a, b", and so
// do "a, " and "b".
String String::AppendWordAux(const char* word, uint32 wordLength, const char* separator) const
{
   if (wordLength == 0) return *this;
   if (separator == nullptr) separator = "";
   const uint32 sepLength = static_cast<uint32>(strlen(separator));
   // An empty separator also ends up here as true, since strncmp() over 0 characters reports
   // equality.
   const bool noSeparator = (_length == 0) ||
                            ((wordLength >= sepLength) && (strncmp(word, separator, sepLength) == 0)) ||
                            EndsWith(separator);
   String ret;
   (void)ret.EnsureBufferSize(_length + (noSeparator ? 0 : sepLength) + wordLength + 1, false, false);
   // The room for all three pieces was requested above, before the first append.
   ret += *this;
   if (!noSeparator) (void)ret.AppendBytes(separator, sepLength);
   (void)ret.AppendBytes(word, wordLength);
   return ret;
}

String String::AppendWord(const char* word, const char* separator) const
{
   return AppendWordAux(word, SafeLength(word), separator);
}
String String::AppendWord(const String& word, const char* separator) const
{
   return AppendWordAux(word.Cstr(), word._length, separator);
}

String String::WithoutPrefixCharAux(char c, uint32 maxCount, bool ignoreCase) const
{
   const char lower = Lower(c), upper = Upper(c);
   const char* buf = Cstr();
   uint32 first = 0;
   // Testing c itself as well as both case forms keeps the exact match working when ignoreCase is
   // off.
   while ((first < _length) && ((buf[first] == c) || (ignoreCase && ((buf[first] == lower) || (buf[first] == upper)))))
   {
      first++;
      // The cap is checked after a character has been taken, so a maxCount of 1 strips at most
      // one.
      if (--maxCount == 0) break;
   }
   return Substring(first);
}

String String::WithoutSuffixCharAux(char c, uint32 maxCount, bool ignoreCase) const
{
   const char* buf = Cstr();
   uint32 end = _length;
   // end is exclusive, so the candidate is buf[end - 1]; testing end > 0 first keeps that index
   // inside the string.
   while ((end > 0) && ((buf[end - 1] == c) || (ignoreCase && (Lower(buf[end - 1]) == Lower(c)))))
   {
      end--;
      if (--maxCount == 0) break;
   }
   return Substring(0, end);
}

String String::WithoutPrefixAux(const String& prefix, uint32 maxCount, bool ignoreCase) const
{
   const uint32 n = prefix._length;
   // An empty prefix would match over and over without moving first.
   if (n == 0) return *this;
   const char* buf = Cstr();
   uint32 first = 0;
   // first grows by n only after this test, so it stays within _length and the subtraction cannot
   // wrap. Taking "ab" off "ababc" moves first from 0 to 2 to 4, where one character is left and
   // "c" remains.
   while ((_length - first >= n) &&
          ((ignoreCase ? strncasecmp(buf + first, prefix.Cstr(), n) : strncmp(buf + first, prefix.Cstr(), n)) == 0))
   {
      first += n;
      if (--maxCount == 0) break;
   }
   return (first == 0) ? *this : Substring(first);
}

String String::WithoutSuffixAux(const String& suffix, uint32 maxCount, bool ignoreCase) const
{
   const uint32 n = suffix._length;
   if (n == 0) return *this;
   const char* buf = Cstr();
   uint32 end = _length;
   // The length test guards the pointer: with end < n, buf + end - n would lie before the buffer.
   // Taking "ab" off "xabab" moves end from 5 to 3 to 1, leaving "x".
   while ((end >= n) &&
          ((ignoreCase ? strncasecmp(buf + end - n, suffix.Cstr(), n) : strncmp(buf + end - n, suffix.Cstr(), n)) == 0))
   {
      end -= n;
      if (--maxCount == 0) break;
   }
   return (end == _length) ? *this : Substring(0, end);
}

String String::WithoutPrefix(char c, uint32 maxCount) const
{
   return WithoutPrefixCharAux(c, maxCount, false);
}
String String::WithoutPrefix(const String& prefix, uint32 maxCount) const
{
   return WithoutPrefixAux(prefix, maxCount, false);
}
String String::WithoutSuffix(char c, uint32 maxCount) const
{
   return WithoutSuffixCharAux(c, maxCount, false);
}
String String::WithoutSuffix(const String& suffix, uint32 maxCount) const
{
   return WithoutSuffixAux(suffix, maxCount, false);
}
String String::WithoutPrefixIgnoreCase(char c, uint32 maxCount) const
{
   return WithoutPrefixCharAux(c, maxCount, true);
}
String String::WithoutPrefixIgnoreCase(const String& prefix, uint32 maxCount) const
{
   return WithoutPrefixAux(prefix, maxCount, true);
}
String String::WithoutSuffixIgnoreCase(char c, uint32 maxCount) const
{
   return WithoutSuffixCharAux(c, maxCount, true);
}
String String::WithoutSuffixIgnoreCase(const String& suffix, uint32 maxCount) const
{
   return WithoutSuffixAux(suffix, maxCount, true);
}

String String::WithReplacements(char from, char to, uint32 maxCount, uint32 fromIndex) const
{
   // The replacement works on this copy, so the original stays as it was and the return value of
   // Replace() is not needed.
   String ret(*this);
   (void)ret.Replace(from, to, maxCount, fromIndex);
   return ret;
}

String String::WithReplacements(const String& pattern, const String& replacement, uint32 maxCount,
                                uint32 fromIndex) const
{
   String ret(*this);
   (void)ret.Replace(pattern, replacement, maxCount, fromIndex);
   return ret;
}

// Replaces several keys in one pass over the original text: matches are claimed first, then the
// result is put together. Inserted values are not searched again, so a to b and b to a turn "ab"
// into "ba". Earlier pairs win where keys overlap. The array holds key and value pointers in turn,
// 2 * numPairs in all, and they are dereferenced without a null check.
String String::WithReplacementsAux(const String* const* keysAndValues, uint32 numPairs, uint32 maxCount) const
{
   // claims[i] is 1 + the index of the pair whose key claims character i, or 0 when the character is free.
   uint32* claims = newnothrow uint32[_length]();
   // The trailing () zeroes the array, so each character starts out free.
   if (claims == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return *this;
   }

   const char* buf = Cstr();
   const char* const end = buf + strlen(buf);
   // Signed, because values shorter than their keys shrink the text. Replacing "a" by "bcd" in
   // "aXa" adds 2 twice, so the length goes from 3 to 7.
   int64 growth = 0;
   for (uint32 pair = 0; (pair < numPairs) && (maxCount > 0); pair++)
   {
      const String& key = *keysAndValues[2 * pair];
      const String& value = *keysAndValues[2 * pair + 1];
      const uint32 keyLength = key._length;
      if (keyLength == 0) continue; // an empty key would match everywhere and claim nothing

      // All of the key's bytes are looked for: a key holding a NUL matches whole or not at all.
      const char* const pattern = key.Cstr();
      for (const char* p = FindText(buf, end, pattern, keyLength); (p != nullptr) && (maxCount > 0);
           p = FindText(p + keyLength, end, pattern, keyLength))
      {
         const uint32 at = static_cast<uint32>(p - buf);
         // A match is taken only when none of its characters is claimed yet, so claims never overlap.
         bool free = true;
         for (uint32 i = 0; (i < keyLength) && free; i++) free = (claims[at + i] == 0);
         // The continue still runs the loop's step, so the search resumes keyLength characters
         // further on.
         if (!free) continue;
         // Storing pair + 1 keeps 0 free to mean unclaimed, even for the first pair.
         for (uint32 i = 0; i < keyLength; i++) claims[at + i] = pair + 1;
         // The cast comes before the subtraction; in uint32 a shorter value would wrap to a huge
         // number.
         growth += static_cast<int64>(value._length) - keyLength;
         // The limit is shared by all pairs, not counted per key. UINT32_MAX stands for no limit
         // and is left untouched.
         if (maxCount != UINT32_MAX) maxCount--;
      }
   }

   String ret;
   const int64 newLength = _length + growth;
   // newLength cannot drop below 0, because each character is claimed at most once and so
   // subtracted at most once.
   if ((newLength >= UINT32_MAX) || ret.EnsureBufferSize(static_cast<uint32>(newLength) + 1, false, false).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      delete[] claims;
      return *this;
   }
   // The header has no increment; each branch moves i past what it has handled.
   for (uint32 i = 0; i < _length;)
   {
      if (claims[i] == 0)
      {
         // A run of unclaimed characters is copied in one step.
         uint32 end = i + 1;
         while ((end < _length) && (claims[end] == 0)) end++;
         (void)ret.AppendBytes(buf + i, end - i);
         i = end;
      }
      else
      {
         // i stands at the first character of a match here, because matches are claimed whole and
         // skipped whole.
         const uint32 pair = claims[i] - 1;
         const String& value = *keysAndValues[2 * pair + 1];
         (void)ret.AppendBytes(value.Cstr(), value._length);
         // Advancing by the key's length, not to the end of equal claims, separates neighbouring
         // matches: "aa" in "aaaa" marks four equal entries but must put in two values.
         i += keysAndValues[2 * pair]->_length;
      }
   }
   delete[] claims;
   return ret;
}

// Splits off the trailing digits: "file12" returns "file" and stores 12, while "42" returns an
// empty string and stores 42.
String String::WithoutNumericSuffix(uint32* valueOut) const
{
   const char* buf = Cstr();
   uint32 end = _length;
   while ((end > 0) && (buf[end - 1] >= '0') && (buf[end - 1] <= '9')) end--;
   // The output pointer is optional. Without digits it receives 0, the same as for a suffix of
   // "0".
   if (valueOut) *valueOut = (end < _length) ? DigitsValue(buf + end) : 0;
   return Substring(0, end);
}

uint32 String::ParseNumericSuffix(uint32 defaultValue) const
{
   const char* buf = Cstr();
   uint32 first = _length;
   while ((first > 0) && (buf[first - 1] >= '0') && (buf[first - 1] <= '9')) first--;
   // The caller's default is used when there are no digits at all, so a suffix of "0" can be told
   // from a missing one.
   return (first < _length) ? DigitsValue(buf + first) : defaultValue;
}

uint32 String::GetDistanceTo(const String& other, uint32 maxResult) const
{
   // Hands over the shorter string first in both branches. Swapping is harmless to the result, as
   // the Levenshtein distance is the same in both directions.
   return (other._length < _length)
              ? GetLevenshteinDistanceAux(other.Cstr(), other._length, Cstr(), _length, maxResult)
              : GetLevenshteinDistanceAux(Cstr(), _length, other.Cstr(), other._length, maxResult);
}

uint32 String::GetDistanceTo(const char* other, uint32 maxResult) const
{
   const uint32 n = SafeLength(other);
   // Null is compared as an empty string, in line with the length of 0 that SafeLength() gave for
   // it.
   if (other == nullptr) other = "";
   return (n < _length) ? GetLevenshteinDistanceAux(other, n, Cstr(), _length, maxResult)
                        : GetLevenshteinDistanceAux(Cstr(), _length, other, n, maxResult);
}

} // namespace corvid
