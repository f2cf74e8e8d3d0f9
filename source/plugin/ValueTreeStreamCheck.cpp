#include "plugin/ValueTreeStreamCheck.h"

#include <cstring>

namespace ValueTreeStreamCheck
{

namespace
{

// The value kinds of the stream form.
enum Marker : std::uint8_t
{
   markerInt = 1,
   markerBoolTrue = 2,
   markerBoolFalse = 3,
   markerDouble = 4,
   markerString = 5,
   markerInt64 = 6,
   markerArray = 7,
   markerBinary = 8,
};

/** Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates, nothing beyond
 *  U+10FFFF. JUCE writes names back by decoding and re-encoding them, which loses the terminator of a name that
 *  is not, so such names are refused before they can get into a state that is saved again. */
bool isUtf8(const std::uint8_t* text, std::size_t length)
{
   std::size_t i = 0;
   while (i < length)
   {
      const std::uint8_t b = text[i];
      std::size_t extra = 0;
      std::uint32_t cp = 0, min = 0;
      if (b < 0x80)
      {
         ++i;
         continue;
      }
      if ((b & 0xE0) == 0xC0)
      {
         extra = 1;
         cp = b & 0x1Fu;
         min = 0x80;
      }
      else if ((b & 0xF0) == 0xE0)
      {
         extra = 2;
         cp = b & 0x0Fu;
         min = 0x800;
      }
      else if ((b & 0xF8) == 0xF0)
      {
         extra = 3;
         cp = b & 0x07u;
         min = 0x10000;
      }
      else
      {
         return false;
      }
      if (length - i - 1 < extra) return false;
      for (std::size_t k = 1; k <= extra; ++k)
      {
         const std::uint8_t c = text[i + k];
         if ((c & 0xC0) != 0x80) return false;
         cp = (cp << 6) | (c & 0x3Fu);
      }
      if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      i += extra + 1;
   }
   return true;
}

static_assert(maxBytes == 64 * 1024 && maxProperties == 256 && maxNames == 1024, "the refusals below name the bounds");

class Walker
{
public:
   Walker(const std::uint8_t* d, std::size_t s, std::string* c, const char* r) : data(d), size(s), out(c), rootType(r)
   {
   }

   Result run()
   {
      Result result;
      bool emptyType = false;
      if (size > maxBytes)
         result.wellFormed = fail("larger than the 64 KiB a state may take");
      else
         result.wellFormed = tree(0, emptyType) && (emptyType ? fail("tree without type") : true);
      result.length = position;
      result.problem = result.wellFormed ? nullptr : problem;
      return result;
   }

private:
   std::size_t remaining() const { return size - position; }

   bool fail(const char* why)
   {
      if (problem == nullptr) problem = why;
      return false;
   }

   void emit(const void* bytes, std::size_t n)
   {
      if (out != nullptr) out->append(static_cast<const char*>(bytes), n);
   }
   void emitByte(std::uint8_t b) { emit(&b, 1); }

   /** The writer's compressed int: a size byte (the sign in its top bit), then the magnitude's bytes, lowest first. */
   void emitCompressed(std::int32_t value)
   {
      std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
      std::uint8_t bytes[5];
      std::uint8_t n = 0;
      while (magnitude > 0)
      {
         bytes[++n] = static_cast<std::uint8_t>(magnitude);
         magnitude >>= 8;
      }
      bytes[0] = static_cast<std::uint8_t>(n | (value < 0 ? 0x80 : 0));
      emit(bytes, n + 1u);
   }

   bool readByte(std::uint8_t& b)
   {
      if (remaining() < 1) return fail("stream ends early");
      b = data[position++];
      return true;
   }

   bool readCompressed(std::int32_t& value)
   {
      std::uint8_t sizeByte = 0;
      if (!readByte(sizeByte)) return false;
      const int n = sizeByte & 0x7F;
      if (n > 4) return fail("compressed int wider than four bytes");
      if (remaining() < static_cast<std::size_t>(n)) return fail("stream ends early");
      std::uint32_t magnitude = 0;
      for (int i = 0; i < n; ++i) magnitude |= static_cast<std::uint32_t>(data[position++]) << (8 * i);
      // As the reader does: the four bytes are an int, negated when the sign bit is set.
      const auto asInt = static_cast<std::int32_t>(magnitude);
      value = (sizeByte & 0x80) != 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(asInt)) : asInt;
      return true;
   }

   /** A count of items that each take at least one byte: it cannot exceed the bytes left. */
   bool readCount(std::int32_t& count)
   {
      if (!readCompressed(count)) return false;
      if (count < 0) return fail("negative count");
      if (static_cast<std::size_t>(count) > remaining()) return fail("count larger than the bytes left");
      return true;
   }

   /** A null-terminated text; the terminator must be there. */
   bool readString(std::size_t& begin, std::size_t& length)
   {
      const void* end = std::memchr(data + position, 0, remaining());
      if (end == nullptr) return fail("text without terminator");
      begin = position;
      length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (data + position));
      position += length + 1;
      return true;
   }

   bool skip(std::size_t n)
   {
      if (remaining() < n) return fail("length larger than the bytes left");
      position += n;
      return true;
   }

   /** One tree; an empty type is an invalid tree, which JUCE's reader treats as the end of its parent's
    *  children (emptyType tells the parent so). */
   bool tree(int depth, bool& emptyType)
   {
      emptyType = false;
      if (depth >= maxDepth) return fail("nested too deep");
      std::size_t typeBegin = 0, typeLength = 0;
      if (!readString(typeBegin, typeLength)) return false;
      if (depth == 0 && rootType != nullptr &&
          (typeLength != std::strlen(rootType) || std::memcmp(data + typeBegin, rootType, typeLength) != 0))
         return fail("another root type: not a state of this plug-in");
      if (typeLength == 0)
      {
         emptyType = true;
         return true;
      }
      if (++names > maxNames) return fail("more than 1024 trees and properties");
      if (!isUtf8(data + typeBegin, typeLength)) return fail("type is not UTF-8");
      emit(data + typeBegin, typeLength + 1);

      std::int32_t numProperties = 0;
      if (!readCount(numProperties)) return false;
      if (numProperties > maxProperties) return fail("more than 256 properties in one tree");
      names += numProperties;
      if (names > maxNames) return fail("more than 1024 trees and properties");
      // Properties with an empty name are skipped by the reader, value and all unread: counted after the walk.
      std::string properties;
      std::string* outer = out;
      if (outer != nullptr) out = &properties;
      std::int32_t kept = 0;
      bool ok = true;
      for (std::int32_t i = 0; i < numProperties && ok; ++i)
      {
         std::size_t nameBegin = 0, nameLength = 0;
         ok = readString(nameBegin, nameLength);
         if (!ok || nameLength == 0) continue;
         if (!isUtf8(data + nameBegin, nameLength))
         {
            ok = fail("name is not UTF-8");
            continue;
         }
         emit(data + nameBegin, nameLength + 1);
         ok = value(depth);
         ++kept;
      }
      out = outer;
      if (!ok) return false;
      emitCompressed(kept);
      emit(properties.data(), properties.size());

      std::int32_t numChildren = 0;
      if (!readCount(numChildren)) return false;
      std::string children;
      if (outer != nullptr) out = &children;
      std::int32_t read = 0;
      for (std::int32_t i = 0; i < numChildren && ok; ++i)
      {
         bool childWithoutType = false;
         ok = tree(depth + 1, childWithoutType);
         if (ok && childWithoutType) break; // the reader stops reading children here
         ++read;
      }
      out = outer;
      if (!ok) return false;
      emitCompressed(read);
      emit(children.data(), children.size());
      return true;
   }

   bool value(int depth)
   {
      std::int32_t numBytes = 0;
      if (!readCompressed(numBytes)) return false;
      if (numBytes <= 0)
      {
         emitCompressed(0); // an empty value
         return true;
      }
      std::uint8_t marker = 0;
      if (!readByte(marker)) return false;
      const std::size_t payload = static_cast<std::size_t>(numBytes) - 1;
      switch (marker)
      {
      case markerInt:
         return fixed(5, marker, 4);
      case markerInt64:
         return fixed(9, marker, 8);
      case markerDouble:
         return fixed(9, marker, 8);
      case markerBoolTrue:
      case markerBoolFalse:
         emitCompressed(1);
         emitByte(marker);
         return true;
      case markerString:
         return text(payload);
      case markerBinary:
         return binary(payload);
      case markerArray:
         return array(depth);
      default:
         // A kind the reader does not know: it skips the announced bytes and keeps an empty value.
         if (!skip(payload)) return false;
         emitCompressed(0);
         return true;
      }
   }

   /** A value of fixed width, read whatever length was announced. */
   bool fixed(std::int32_t announced, std::uint8_t marker, std::size_t width)
   {
      if (remaining() < width) return fail("stream ends early");
      emitCompressed(announced);
      emitByte(marker);
      emit(data + position, width);
      position += width;
      return true;
   }

   bool text(std::size_t payload)
   {
      const std::size_t begin = position;
      if (!skip(payload)) return false;
      const void* nul = std::memchr(data + begin, 0, payload);
      const std::size_t length =
          nul == nullptr ? payload : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + begin));
      emitCompressed(static_cast<std::int32_t>(length + 2));
      emitByte(markerString);
      emit(data + begin, length);
      emitByte(0);
      return true;
   }

   bool binary(std::size_t payload)
   {
      const std::size_t begin = position;
      if (!skip(payload)) return false;
      emitCompressed(static_cast<std::int32_t>(payload + 1));
      emitByte(markerBinary);
      emit(data + begin, payload);
      return true;
   }

   bool array(int depth)
   {
      if (depth + 1 >= maxDepth) return fail("nested too deep");
      // The reader ignores the announced length and reads the count and the items that follow.
      std::int32_t count = 0;
      if (!readCompressed(count)) return false;
      if (count < 0) count = 0; // the reader reads no item then
      if (static_cast<std::size_t>(count) > remaining()) return fail("count larger than the bytes left");

      std::string items;
      std::string* outer = out;
      if (outer != nullptr) out = &items;
      emitCompressed(count);
      bool ok = true;
      for (std::int32_t i = 0; i < count && ok; ++i) ok = value(depth + 1);
      out = outer;
      if (!ok) return false;
      emitCompressed(static_cast<std::int32_t>(items.size() + 1));
      emitByte(markerArray);
      emit(items.data(), items.size());
      return true;
   }

   const std::uint8_t* data;
   std::size_t size;
   std::string* out;
   const char* rootType;
   std::size_t position = 0;
   std::int32_t names = 0; // trees and properties announced so far
   const char* problem = nullptr;
};

} // namespace

Result checkText(const char* text, std::size_t size)
{
   Result result;
   if (text == nullptr) size = 0;
   if (size > maxTextBytes)
   {
      result.problem = "text form longer than a state of 64 KiB needs";
      return result;
   }
   // The decoder reads up to the first null, and the size up to the first dot.
   const void* nul = size == 0 ? nullptr : std::memchr(text, 0, size);
   const std::size_t length = nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
   const void* dot = length == 0 ? nullptr : std::memchr(text, '.', length);
   if (dot == nullptr)
   {
      result.wellFormed = true;
      result.length = length;
      return result;
   }
   const std::size_t digits = static_cast<std::size_t>(static_cast<const char*>(dot) - text);
   std::size_t announced = 0;
   for (std::size_t i = 0; i < digits; ++i)
   {
      result.length = i;
      if (text[i] < '0' || text[i] > '9')
      {
         result.problem = "text form whose size is no decimal number";
         return result;
      }
      announced = announced * 10 + static_cast<std::size_t>(text[i] - '0');
      if (announced > maxBytes)
      {
         result.problem = "text form announcing more than 64 KiB";
         return result;
      }
   }
   if (digits == 0)
   {
      result.problem = "text form whose size is no decimal number";
      return result;
   }
   result.wellFormed = true;
   result.length = length;
   return result;
}

Result check(const std::uint8_t* data, std::size_t size, std::string* canonical, const char* rootType)
{
   if (data == nullptr) size = 0;
   static const std::uint8_t none = 0;
   return Walker(data == nullptr ? &none : data, size, canonical, rootType).run();
}

} // namespace ValueTreeStreamCheck
