// Point: two 32-bit floats, x then y; flattened as two little-endian floats (8 bytes).
#ifndef CORVID_SUPPORT_POINT_H
#define CORVID_SUPPORT_POINT_H

#include "corvid/support/ByteOrder.h"
#include "corvid/support/PseudoFlattenable.h"

namespace corvid
{

// A plain value type with no virtual functions, so it holds just its two floats; code that
// flattens it finds the methods by their names at compile time.
class Point : public PseudoFlattenable
{
public:
   constexpr Point() noexcept : _x(0.0f), _y(0.0f) {}
   constexpr Point(float32 x, float32 y) noexcept : _x(x), _y(y) {}

   constexpr float32 x() const noexcept { return _x; }
   constexpr float32 y() const noexcept { return _y; }
   void SetX(float32 x) noexcept { _x = x; }
   void SetY(float32 y) noexcept { _y = y; }
   void Set(float32 x, float32 y) noexcept
   {
      _x = x;
      _y = y;
   }

   // Exact float comparison: 0.0 equals -0.0, and a point with a NaN is not equal even to itself.
   constexpr bool operator==(const Point& rhs) const noexcept { return (_x == rhs._x) && (_y == rhs._y); }
   /** Lexicographic: x first, then y. */
   constexpr bool operator<(const Point& rhs) const noexcept
   {
      // (1, 9) sorts before (2, 0) on x alone; (1, 2) sorts before (1, 3) because x ties.
      return (_x < rhs._x) || ((_x == rhs._x) && (_y < rhs._y));
   }

   static constexpr bool IsFixedSize() noexcept { return true; }
   static constexpr uint32 FlattenedSize() noexcept { return 2 * sizeof(float32); }
   void Flatten(uint8* buffer) const noexcept
   {
      StoreLittleEndian(buffer, _x);
      StoreLittleEndian(buffer + sizeof(float32), _y);
   }
   /** B_BAD_DATA when fewer than FlattenedSize() bytes are given. */
   status_t Unflatten(const uint8* buffer, uint32 size) noexcept
   {
      // Checked before either field is written, so a short buffer leaves the point unchanged;
      // extra bytes are ignored.
      if (size < FlattenedSize()) return B_BAD_DATA;
      _x = LoadLittleEndian<float32>(buffer);
      _y = LoadLittleEndian<float32>(buffer + sizeof(float32));
      return B_NO_ERROR;
   }

private:
   float32 _x;
   float32 _y;
};

// Holds because the empty base class takes up no space here; a virtual function or another field
// would break it.
static_assert(sizeof(Point) == 8, "Point must be two packed floats");

} // namespace corvid

#endif
