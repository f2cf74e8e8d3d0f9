// String: storage, growth, comparison helpers and in-place editing.
#include "corvid/util/String.h"
#include "corvid/util/StringUtilities.h"

#include <cstdio>
#include <functional>

namespace corvid
{

namespace
{

// Above this many bytes a request is refused rather than letting the 32-bit growth arithmetic wrap.
constexpr uint32 MAX_BUFFER_SIZE = 1u << 30;

/** The buffer size to grow to for a request of r bytes, when r exceeds the current size. */
uint32 GrownBufferSize(uint32 r)
{
   if (r <= 31) return r + 7;
   uint32 p = 1;
   while (p < 2 * (r - 1)) p <<= 1;
   if (p < 4084) return p;
   return ((r + 12) / 4096 + 1) * 4096 - 12; // smallest k*4096-12 above r
}

/** True when p points into [begin, end]. */
bool PointsInto(const char* p, const char* begin, const char* end)
{
   return std::less_equal<const char*>()(begin, p) && std::less_equal<const char*>()(p, end);
}

} // namespace

status_t String::EnsureBufferSize(uint32 size, bool keepText, bool mayShrink)
{
   if (mayShrink ? (size == _bufferSize) : (size <= _bufferSize)) return B_NO_ERROR;
   if (size == 0)
   {
      ClearAndFlush();
      return B_NO_ERROR;
   }
   if (size > MAX_BUFFER_SIZE)
   {
      SetFailedMemoryRequestSize(size);
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }

   // The first allocation of an empty string is exact; later growth leaves room for more.
   const uint32 n = (mayShrink || ((!IsOnHeap()) && (_length == 0))) ? size : GrownBufferSize(size);

   if (n <= sizeof(_chars))
   {
      // Only reachable with mayShrink: the text moves back into the object.
      if (!keepText)
      {
         ClearAndFlush();
         return B_NO_ERROR;
      }
      const uint32 newLength = (_length < n - 1) ? _length : (n - 1);
      if (IsOnHeap())
      {
         char* heap = _chars._heap;
         _chars = Storage();
         memcpy(_chars._inline, heap, n);
         free(heap);
         _bufferSize = sizeof(_chars);
      }
      TruncateTo(newLength);
      return B_NO_ERROR;
   }

   char* newBuffer;
   if (keepText && IsOnHeap())
   {
      newBuffer = static_cast<char*>(realloc(_chars._heap, n));
      if (newBuffer == nullptr)
      {
         SetFailedMemoryRequestSize(n);
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
   }
   else
   {
      newBuffer = static_cast<char*>(malloc(n));
      if (newBuffer == nullptr)
      {
         SetFailedMemoryRequestSize(n);
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if (keepText)
         memcpy(newBuffer, _chars._inline, ((_length + 1) < n) ? (_length + 1) : n);
      else
      {
         newBuffer[0] = '\0';
         if (IsOnHeap()) free(_chars._heap);
         _length = 0; // a fresh buffer holds no text until the caller writes one
      }
   }

   if (_length > n - 1) _length = n - 1;
   newBuffer[_length] = '\0';
   _chars._heap = newBuffer;
   _bufferSize = n;
   return B_NO_ERROR;
}

void String::ClearAndFlush()
{
   if (IsOnHeap()) free(_chars._heap);
   _chars = Storage();
   _bufferSize = sizeof(_chars);
   _length = 0;
}

status_t String::SetCstr(const char* text, uint32 maxLength)
{
   const uint32 count = text ? static_cast<uint32>(strnlen(text, maxLength)) : 0;
   if (count == 0)
   {
      Clear();
      return B_NO_ERROR;
   }
   // The text may lie inside this string's own buffer: it then fits, so the buffer is not replaced.
   const status_t ret = EnsureBufferSize(count + 1, false, false);
   if (ret.IsError()) return ret;
   char* buf = Buffer();
   memmove(buf, text, count);
   buf[count] = '\0';
   _length = count;
   return B_NO_ERROR;
}

status_t String::SetFromString(const String& other, uint32 first, uint32 afterLast)
{
   const uint32 end = (afterLast < other._length) ? afterLast : other._length;
   if (first >= end)
   {
      ClearAndFlush();
      return B_NO_ERROR;
   }
   const uint32 count = end - first;
   const status_t ret = EnsureBufferSize(count + 1, false, false);
   if (ret.IsError()) return ret;
   char* buf = Buffer();
   memmove(buf, other.Cstr() + first, count);
   buf[count] = '\0';
   _length = count;
   return B_NO_ERROR;
}

status_t String::AppendBytes(const char* bytes, uint32 numBytes)
{
   if (numBytes == 0) return B_NO_ERROR;
   if (numBytes > MAX_BUFFER_SIZE - _length) return B_OUT_OF_MEMORY;
   const status_t ret = EnsureBufferSize(_length + numBytes + 1, true, false);
   if (ret.IsError()) return ret;
   char* buf = Buffer();
   memcpy(buf + _length, bytes, numBytes);
   _length += numBytes;
   buf[_length] = '\0';
   return B_NO_ERROR;
}

String& String::AppendGrowing(const String& other)
{
   const uint32 otherLength = other._length; // read before the buffer grows: other may be this string
   if (otherLength == 0) return *this;
   if (EnsureBufferSize(_length + otherLength + 1, true, false).IsOK())
   {
      char* buf = Buffer();
      memmove(buf + _length, other.Cstr(), otherLength);
      _length += otherLength;
      buf[_length] = '\0';
   }
   return *this;
}

String& String::AppendGrowing(const char* text)
{
   if ((text == nullptr) || (text[0] == '\0')) return *this;
   const char* buf = Cstr();
   if (PointsInto(text, buf, buf + _length))
   {
      const String copy(text); // our buffer may move while it grows
      return *this += copy;
   }
   (void)AppendBytes(text, static_cast<uint32>(strlen(text)));
   return *this;
}

String& String::AppendGrowing(char c)
{
   if (EnsureBufferSize(_length + 2, true, false).IsOK())
   {
      char* buf = Buffer();
      buf[_length++] = c;
      buf[_length] = '\0';
   }
   return *this;
}

void String::RemoveRange(uint32 at, uint32 count)
{
   char* buf = Buffer();
   memmove(buf + at, buf + at + count, _length - at - count + 1);
   _length -= count;
}

String& String::operator-=(char c)
{
   const char* buf = Cstr();
   for (uint32 i = _length; i-- > 0;)
   {
      if (buf[i] == c)
      {
         RemoveRange(i, 1);
         break;
      }
   }
   return *this;
}

String& String::operator-=(const String& other)
{
   if (*this == other)
      Clear();
   else
      RemoveLastOccurrence(other.Cstr(), other._length);
   return *this;
}

String& String::operator-=(const char* text)
{
   RemoveLastOccurrence(text, text ? static_cast<uint32>(strlen(text)) : 0);
   return *this;
}

void String::RemoveLastOccurrence(const char* bytes, uint32 numBytes)
{
   if ((numBytes == 0) || (numBytes > _length)) return;
   const char* buf = Cstr();
   for (uint32 i = _length - numBytes + 1; i-- > 0;)
   {
      if (memcmp(buf + i, bytes, numBytes) == 0)
      {
         RemoveRange(i, numBytes);
         return;
      }
   }
}

String& String::operator<<(int value)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "%d", value);
   return *this += buf;
}

String& String::operator<<(float value)
{
   char buf[64]; // the widest float printed with two decimals takes 43 characters
   snprintf(buf, sizeof(buf), "%.2f", value);
   return *this += buf;
}

String& String::operator<<(bool value)
{
   return *this += (value ? "true" : "false");
}

uint32 String::Replace(char from, char to, uint32 maxCount, uint32 fromIndex)
{
   if ((from == to) || (fromIndex >= _length)) return 0;
   uint32 count = 0;
   for (char* p = Buffer() + fromIndex; (*p != '\0') && (count < maxCount); p++)
   {
      if (*p == from)
      {
         *p = to;
         count++;
      }
   }
   return count;
}

int32 String::Replace(const String& pattern, const String& replacement, uint32 maxCount, uint32 fromIndex)
{
   if ((maxCount == 0) || (fromIndex >= _length) || (pattern._length == 0)) return 0;
   if (pattern == replacement)
   {
      const uint32 n = GetNumInstancesOf(pattern, fromIndex);
      return static_cast<int32>((n < maxCount) ? n : maxCount);
   }
   if (&pattern == this)
   {
      if (fromIndex != 0) return 0;
      return SetFromString(replacement).IsOK() ? 1 : -1;
   }
   if (&replacement == this)
   {
      const String copy(*this);
      if (copy._length != _length) return -1;
      return ReplaceAux(pattern.Cstr(), pattern._length, copy.Cstr(), copy._length, maxCount, fromIndex);
   }
   return ReplaceAux(pattern.Cstr(), pattern._length, replacement.Cstr(), replacement._length, maxCount, fromIndex);
}

int32 String::ReplaceAux(const char* pattern, uint32 patternLength, const char* replacement, uint32 replacementLength,
                         uint32 maxCount, uint32 fromIndex)
{
   char* buf = Buffer();
   // As strstr() would: from fromIndex up to the next NUL (which may come before _length).
   const char* const end = buf + fromIndex + strlen(buf + fromIndex);
   // All of the pattern's bytes are looked for, so that a match always spans patternLength bytes of the text.
   auto find = [&](const char* from) { return const_cast<char*>(FindText(from, end, pattern, patternLength)); };
   char* match = find(buf + fromIndex);
   if (match == nullptr) return 0;

   if (replacementLength > patternLength)
   {
      // Growing: count the matches, build the result in a buffer reserved once, then take it over.
      uint32 m = 0;
      for (const char* p = match; (p != nullptr) && (m < maxCount); p = find(p + patternLength)) m++;
      const uint64 newLength = _length + static_cast<uint64>(m) * (replacementLength - patternLength);
      if (newLength >= MAX_BUFFER_SIZE) return -1;
      String result;
      if (result.EnsureBufferSize(static_cast<uint32>(newLength) + 1, false, false).IsError()) return -1;
      char* out = result.Buffer();
      const char* in = buf;
      for (uint32 i = 0; i < m; i++)
      {
         memcpy(out, in, match - in);
         out += match - in;
         memcpy(out, replacement, replacementLength);
         out += replacementLength;
         in = match + patternLength;
         if (i + 1 < m) match = find(in);
      }
      const uint32 rest = static_cast<uint32>(_length - (in - buf));
      memcpy(out, in, rest + 1);
      result._length = static_cast<uint32>(newLength);
      SwapContents(result);
      return static_cast<int32>(m);
   }

   // Shrinking or same size: in place. The write position never passes the read position, so the text
   // still to be searched is always the original.
   uint32 count = 0;
   char* out = match;
   const char* in = match;
   while ((match != nullptr) && (count < maxCount))
   {
      const size_t gap = match - in;
      if (out != in) memmove(out, in, gap);
      out += gap;
      memcpy(out, replacement, replacementLength);
      out += replacementLength;
      in = match + patternLength;
      count++;
      match = (count < maxCount) ? find(in) : nullptr;
   }
   if (out != in)
   {
      const uint32 rest = static_cast<uint32>(_length - (in - buf));
      memmove(out, in, rest + 1);
      _length = static_cast<uint32>((out - buf) + rest);
   }
   return static_cast<int32>(count);
}

void String::Reverse()
{
   char* buf = Buffer();
   for (uint32 i = 0, j = _length; i + 1 < j; i++, j--)
   {
      const char t = buf[i];
      buf[i] = buf[j - 1];
      buf[j - 1] = t;
   }
}

// The results reserve their whole length first and append into it (assigning an empty text would free it).
String operator+(const String& s, char c)
{
   String ret;
   (void)ret.EnsureBufferSize(s.Length() + 2, true, false);
   ret += s;
   ret += c;
   return ret;
}

String operator+(const String& lhs, const String& rhs)
{
   String ret;
   (void)ret.EnsureBufferSize(lhs.Length() + rhs.Length() + 1, true, false);
   ret += lhs;
   ret += rhs;
   return ret;
}

String operator+(const String& lhs, const char* rhs)
{
   String ret;
   (void)ret.EnsureBufferSize(lhs.Length() + (rhs ? static_cast<uint32>(strlen(rhs)) : 0) + 1, true, false);
   ret += lhs;
   ret += rhs;
   return ret;
}

String operator+(const char* lhs, const String& rhs)
{
   String ret(lhs);
   ret += rhs;
   return ret;
}

} // namespace corvid
