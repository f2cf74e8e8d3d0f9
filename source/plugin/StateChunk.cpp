/*
 * Walks a serialized tree without building anything, to learn whether it is whole and where it
 * ends. measureTree() starts a Walker at the root, and tree() and value() recurse into children
 * and array items while one shared position moves forward. The first failed step ends the whole
 * walk.
 */
#include "plugin/StateChunk.h"

#include <cstdint>

namespace StateChunk
{

namespace
{

// Value markers of the framework's property values.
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

class Walker
{
public:
   Walker(const std::uint8_t* bytes, std::size_t size) : data(bytes), end(size) {}

   // Reads in stream order: type, property count, name and value pairs, child count, children. The
   // root has depth 0, and depth 32 still passes.
   bool tree(int depth)
   {
      if (depth > maximumDepth) return false;
      std::size_t typeLength = 0;
      if (!string(typeLength) || typeLength == 0) return false;
      std::int64_t properties = 0;
      if (!compressedInt(properties) || properties < 0) return false;
      for (std::int64_t i = 0; i < properties; ++i) // each pass takes at least one byte or fails
      {
         std::size_t nameLength = 0;
         if (!string(nameLength) || nameLength == 0 || !value(depth + 1)) return false;
      }
      std::int64_t children = 0;
      // Checked before the loop: a child needs more than one byte, so a count above the bytes left
      // cannot be true.
      if (!compressedInt(children) || children < 0 || static_cast<std::uint64_t>(children) > left()) return false;
      for (std::int64_t i = 0; i < children; ++i)
         if (!tree(depth + 1)) return false;
      return true;
   }

   std::size_t position() const { return pos; }

private:
   std::size_t left() const { return end - pos; }

   bool skip(std::uint64_t count)
   {
      // Compared before pos moves, so pos never passes end and left() cannot wrap around.
      if (count > left()) return false;
      pos += static_cast<std::size_t>(count);
      return true;
   }

   /** A zero-terminated text; length without the terminator. */
   bool string(std::size_t& length)
   {
      const std::size_t start = pos;
      while (pos < end)
         if (data[pos++] == 0)
         {
            length = pos - start - 1;
            return true;
         }
      return false;
   }

   /** A size byte (bit 7: negative; bits 0-6: 0 to 4 bytes follow) and the little-endian magnitude. */
   bool compressedInt(std::int64_t& result)
   {
      // For example, the bytes 02 2C 01 give 300 and 82 2C 01 give -300; a lone 00 gives 0.
      if (left() < 1) return false;
      const std::uint8_t sizeByte = data[pos++];
      const int count = sizeByte & 0x7f;
      if (count > 4 || left() < static_cast<std::size_t>(count)) return false;
      std::uint32_t magnitude = 0;
      for (int i = 0; i < count; ++i) magnitude |= static_cast<std::uint32_t>(data[pos++]) << (8 * i);
      const auto asInt = static_cast<std::int32_t>(magnitude); // the framework reads an int
      // Widened before negating, because the lowest 32-bit int has no positive counterpart in 32
      // bits.
      result = (sizeByte & 0x80) != 0 ? -static_cast<std::int64_t>(asInt) : asInt;
      return true;
   }

   bool value(int depth)
   {
      if (depth > maximumDepth) return false;
      std::int64_t size = 0;
      if (!compressedInt(size)) return false;
      if (size <= 0) return true; // a void value: nothing follows
      if (static_cast<std::uint64_t>(size) > left()) return false;
      // Size is at least 1 and within the bytes left here, so the marker can be read unchecked.
      const std::uint8_t marker = data[pos++];
      const auto payload = static_cast<std::uint64_t>(size - 1);
      switch (marker)
      {
      // Numbers take their fixed width whatever size was announced; skip() still checks that the
      // bytes are there.
      case markerInt:
         return skip(4);
      case markerInt64:
      case markerDouble:
         return skip(8);
      case markerBoolTrue:
      case markerBoolFalse:
         return true;
      case markerArray:
      {
         // The items alone decide where an array ends, not the announced size. A negative count
         // reads none, and a huge one fails once the bytes run out, since each item takes at least
         // one.
         std::int64_t elements = 0;
         if (!compressedInt(elements)) return false;
         for (std::int64_t i = 0; i < elements; ++i)
            if (!value(depth + 1)) return false;
         return true;
      }
      case markerString:
      case markerBinary:
      default:
         return skip(payload);
      }
   }

   const std::uint8_t* data;
   std::size_t end;
   std::size_t pos = 0;
};

} // namespace

// 0 cannot be mistaken for a length: the smallest tree takes four bytes, a one-letter type with
// its terminator and two zero counts.
std::size_t measureTree(const void* data, std::size_t size)
{
   if (data == nullptr || size == 0) return 0;
   Walker walker(static_cast<const std::uint8_t*>(data), size);
   return walker.tree(0) ? walker.position() : 0;
}

} // namespace StateChunk
