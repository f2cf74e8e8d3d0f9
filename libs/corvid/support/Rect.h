// Rect: four 32-bit floats, left, top, right, bottom; flattened as four little-endian floats (16 bytes).
#ifndef CORVID_SUPPORT_RECT_H
#define CORVID_SUPPORT_RECT_H

#include "corvid/support/ByteOrder.h"
#include "corvid/support/PseudoFlattenable.h"

namespace corvid
{

// A plain value type that stores its four edges as given: neither the constructor nor Set reorders
// them, so right may be less than left, as it is in the default rectangle.
class Rect : public PseudoFlattenable
{
public:
   /** The default rectangle is (0, 0, -1, -1). */
   constexpr Rect() noexcept : _left(0.0f), _top(0.0f), _right(-1.0f), _bottom(-1.0f) {}
   constexpr Rect(float32 left, float32 top, float32 right, float32 bottom) noexcept
       : _left(left), _top(top), _right(right), _bottom(bottom)
   {
   }

   constexpr float32 left() const noexcept { return _left; }
   constexpr float32 top() const noexcept { return _top; }
   constexpr float32 right() const noexcept { return _right; }
   constexpr float32 bottom() const noexcept { return _bottom; }
   void Set(float32 left, float32 top, float32 right, float32 bottom) noexcept
   {
      _left = left;
      _top = top;
      _right = right;
      _bottom = bottom;
   }

   // Exact float comparison of all four edges, so a rectangle with a NaN edge is not equal even to
   // itself.
   constexpr bool operator==(const Rect& rhs) const noexcept
   {
      return (_left == rhs._left) && (_top == rhs._top) && (_right == rhs._right) && (_bottom == rhs._bottom);
   }
   /** Lexicographic over left, top, right, bottom. */
   constexpr bool operator<(const Rect& rhs) const noexcept
   {
      // The first edge that differs decides: (0, 0, 5, 9) sorts before (0, 0, 6, 1) on right, and
      // bottom is not looked at.
      if (_left != rhs._left) return _left < rhs._left;
      if (_top != rhs._top) return _top < rhs._top;
      if (_right != rhs._right) return _right < rhs._right;
      return _bottom < rhs._bottom;
   }

   static constexpr bool IsFixedSize() noexcept { return true; }
   static constexpr uint32 FlattenedSize() noexcept { return 4 * sizeof(float32); }
   void Flatten(uint8* buffer) const noexcept
   {
      // The offsets 0, 4, 8 and 12 must stay in step with Unflatten; the buffer needs room for
      // FlattenedSize() bytes, as no size is passed in.
      StoreLittleEndian(buffer, _left);
      StoreLittleEndian(buffer + 4, _top);
      StoreLittleEndian(buffer + 8, _right);
      StoreLittleEndian(buffer + 12, _bottom);
   }
   /** B_BAD_DATA when fewer than FlattenedSize() bytes are given. */
   status_t Unflatten(const uint8* buffer, uint32 size) noexcept
   {
      // Tested before the first assignment, so a failure leaves all four edges as they were; bytes
      // past the sixteenth are ignored.
      if (size < FlattenedSize()) return B_BAD_DATA;
      _left = LoadLittleEndian<float32>(buffer);
      _top = LoadLittleEndian<float32>(buffer + 4);
      _right = LoadLittleEndian<float32>(buffer + 8);
      _bottom = LoadLittleEndian<float32>(buffer + 12);
      return B_NO_ERROR;
   }

private:
   float32 _left;
   float32 _top;
   float32 _right;
   float32 _bottom;
};

// Fails the build if a virtual function or a further field makes the object larger than its edges.
static_assert(sizeof(Rect) == 16, "Rect must be four packed floats");

} // namespace corvid

#endif
