// Plane geometry on triangles of Points (arrays of three corners), exact float arithmetic without tolerance.
#ifndef QORVCOMMON_DB_TRIANGLEGEOMETRY_H
#define QORVCOMMON_DB_TRIANGLEGEOMETRY_H

#include "corvid/support/Point.h"

namespace qorvcommon
{

/** True when the point lies inside the triangle or on its edges, whatever the corners' winding. A triangle
 *  without area (coinciding or collinear corners) contains only the points of its corners and edges. */
bool DoesTriangleContainPoint(const corvid::Point* triangle, const corvid::Point& point);

/** True when each corner of inner lies in outer. */
bool DoesTriangleContainTriangle(const corvid::Point* outer, const corvid::Point* inner);

/** True when one triangle lies in the other or an edge of one properly crosses an edge of the other. Triangles
 *  that only touch (a shared edge, a shared corner, a corner on an edge) do not overlap. */
bool DoTrianglesOverlap(const corvid::Point* a, const corvid::Point* b);

} // namespace qorvcommon

#endif
