#include "qorvcommon/db/TriangleGeometry.h"

#include <algorithm>

using namespace corvid;

namespace qorvcommon
{

namespace
{

float32 Cross(float32 ux, float32 uy, float32 vx, float32 vy)
{
   return (ux * vy) - (uy * vx);
}

// (b - a) x (p - a)
float32 CrossAt(const Point& a, const Point& b, const Point& p)
{
   return Cross(b.x() - a.x(), b.y() - a.y(), p.x() - a.x(), p.y() - a.y());
}

// Whether p lies on the closed segment from s to e (the point s itself when the two ends coincide).
bool IsOnSegment(const Point& s, const Point& e, const Point& p)
{
   if (CrossAt(s, e, p) != 0.0f) return false;
   return (p.x() >= std::min(s.x(), e.x())) && (p.x() <= std::max(s.x(), e.x())) && (p.y() >= std::min(s.y(), e.y())) &&
          (p.y() <= std::max(s.y(), e.y()));
}

} // namespace

bool DoesTriangleContainPoint(const Point* triangle, const Point& point)
{
   const Point& a = triangle[0];
   const Point& b = triangle[1];
   const Point& c = triangle[2];

   // Without area every sign test below comes out zero for the whole line (or plane) through the corners, so
   // only the corners and the edges themselves count.
   if (CrossAt(a, b, c) == 0.0f)
      return IsOnSegment(a, b, point) || IsOnSegment(b, c, point) || IsOnSegment(c, a, point);

   const float32 d[3] = {CrossAt(a, b, point), CrossAt(b, c, point), CrossAt(c, a, point)};
   int sign = 0;
   for (float32 v : d)
   {
      if (v == 0.0f) continue; // on that edge's line
      const int s = (v > 0.0f) ? 1 : -1;
      if (sign == 0)
         sign = s;
      else if (s != sign)
         return false;
   }
   return true;
}

bool DoesTriangleContainTriangle(const Point* outer, const Point* inner)
{
   for (int i = 0; i < 3; i++)
      if (!DoesTriangleContainPoint(outer, inner[i])) return false;
   return true;
}

bool DoTrianglesOverlap(const Point* a, const Point* b)
{
   if (DoesTriangleContainTriangle(a, b) || DoesTriangleContainTriangle(b, a)) return true;

   for (int i = 0; i < 3; i++)
   {
      const Point& s = a[i];
      const Point& e = a[(i + 1) % 3];
      if (s == e) continue;

      for (int j = 0; j < 3; j++)
      {
         const Point& f = b[j];
         const Point& g = b[(j + 1) % 3];
         if ((f == g) || (s == f) || (s == g) || (e == f) || (e == g)) continue;

         // Solve s + t/den * (e - s) == f + u/den * (g - f) and demand both parameters strictly inside (0, 1).
         const float32 dx = e.x() - s.x(), dy = e.y() - s.y();
         const float32 ex = f.x() - g.x(), ey = f.y() - g.y();
         const float32 wx = f.x() - s.x(), wy = f.y() - s.y();
         float32 den = Cross(dx, dy, ex, ey);
         float32 t = Cross(wx, wy, ex, ey);
         float32 u = Cross(dx, dy, wx, wy);
         if (den < 0.0f)
         {
            den = -den;
            t = -t;
            u = -u;
         }
         if ((t > 0.0f) && (t < den) && (u > 0.0f) && (u < den)) return true; // parallel edges (den 0) never cross
      }
   }
   return false;
}

} // namespace qorvcommon
