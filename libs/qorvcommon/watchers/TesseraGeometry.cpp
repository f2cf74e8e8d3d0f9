// The geometric queries of TesseraWatcher: convex hull, containment, triangle weights, areas and warnings.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/watchers/TesseraPath.h"
#include "qorvcommon/watchers/TesseraWatcher.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// The sign tells the turn from o through a to b: positive for a left turn with y pointing up,
// negative for a right turn, 0 when the three are in line. With o (0,0), a (1,0) and b (0,1) it
// gives 1. The hull and containment code below rely on this sign.
float32 Cross(const Point& o, const Point& a, const Point& b)
{
   return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

/** Twice the signed area of the triangle; exactly 0 when its corners share one x or one y. */
float32 Area2(const Point& p, const Point& q, const Point& r)
{
   // When all x are equal, the three products below need not cancel exactly in float arithmetic.
   // The early return gives a true 0, which TrisetContainsPoint compares against.
   if (((p.x() == q.x()) && (q.x() == r.x())) || ((p.y() == q.y()) && (q.y() == r.y()))) return 0.0f;
   return p.x() * (q.y() - r.y()) + q.x() * (r.y() - p.y()) + r.x() * (p.y() - q.y());
}

float32 _barycentricRaisePowerFactor = -1.0f; // -1: not read yet

/** The exponent applied to the triangle weights: 1, or the number in the debug flag "bary_power" (read once). */
float32 GetBarycentricRaisePowerFactor()
{
   if (_barycentricRaisePowerFactor < 0.0f)
   {
      // Set before the flag is looked up, so an absent flag leaves exponent 1 and the negative
      // marker is gone after the first call.
      _barycentricRaisePowerFactor = 1.0f;
      String text;
      if (IsDebugFlagEnabled("bary_power", text))
      {
         char* end = nullptr;
         double v = strtod(text.Cstr(), &end);
         // Text without a leading number counts as exponent 0, which later gives each corner an
         // equal share of 1000/3.
         if (end == text.Cstr()) v = 0.0;
         // Clamping negative numbers to 0 also keeps the stored value from being mistaken for the
         // "not read yet" marker.
         if (std::isnan(v) || (v < 0.0)) v = 0.0;
         _barycentricRaisePowerFactor = static_cast<float32>(v);
         printf("Using custom bary_power value %f\n", static_cast<double>(_barycentricRaisePowerFactor));
      }
   }
   return _barycentricRaisePowerFactor;
}

constexpr float32 WEIGHT_TOLERANCE = 0.001f; // per mille
constexpr float32 BOX_MARGIN = 0.001f;       // map units

} // namespace

// Fills hull with node ids in polygon order and leaves hullDirty to the caller. It reads
// virtualNodeLinks, so EnsureMetaDataUpdated rebuilds the link tables before it calls this. On an
// error the hull is empty, never half filled.
status_t TesseraWatcher::RecomputeConvexHull() const
{
   hull.Clear();

   // Speakers that only serve as link targets of virtual nodes stay out, unless a triset uses them.
   Hashtable<int32, Void> targets;
   for (auto it = virtualNodeLinks.GetIterator(); it.HasCurrent(); it++)
   {
      const Queue<int32>& ids = it.CurrentValue().linkIDs;
      for (uint32 i = 0; i < ids.GetNumItems(); i++)
      {
         // The lookup can miss when virtualNodeLinks still lists a link that has left the links
         // table, hence the null test on the next line.
         const Ref<CoreTesseraLink>* link = links.Get(MakeTesseraLinkKey(it.CurrentKey(), ids[i]));
         if (link && targets.Put((*link)()->GetTargetNodeID(), Void()).IsError()) return B_OUT_OF_MEMORY;
      }
   }

   // Corners of trisets are collected so that a link target which is also a triset vertex can be
   // kept as a hull candidate.
   Hashtable<int32, Void> vertices;
   for (auto it = trisets.GetIterator(); it.HasCurrent(); it++)
      for (uint32 c = 0; c < CoreTriset::NUM_CORNERS; c++)
         if (vertices.Put(it.CurrentValue()()->GetNodeID(c), Void()).IsError()) return B_OUT_OF_MEMORY;

   Queue<PointAndID> candidates;
   for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreTesseraNode* n = it.CurrentValue()();
      if (n->GetNodeType() == TESSERA_NODE_TYPE_LINKED_SPEAKER) continue;
      if (targets.ContainsKey(it.CurrentKey()) && !vertices.ContainsKey(it.CurrentKey())) continue;
      PointAndID c;
      c.point = n->GetPosition();
      c.id = it.CurrentKey();
      if (candidates.AddTail(c).IsError()) return B_OUT_OF_MEMORY;
   }

   // Up to three points need no chain, because three points form the same triangle in any order.
   // Their winding may then go either way, so the hull's users must not assume a direction.
   if (candidates.GetNumItems() < 4)
   {
      for (uint32 i = 0; i < candidates.GetNumItems(); i++)
         if (hull.AddTail(candidates[i].id).IsError())
         {
            hull.Clear();
            return B_OUT_OF_MEMORY;
         }
      return B_NO_ERROR;
   }

   // The chain below is correct only for points sorted by x and then by y.
   candidates.Sort();

   // Monotone chain: the lower part left to right, then the upper part back; the last point repeats the first.
   Queue<PointAndID> h;
   // Each candidate is added at most once per pass, 2n - 1 additions in all. Reserving the room
   // here is why the AddTail results below can be ignored.
   if (h.EnsureSize(2 * candidates.GetNumItems() + 1).IsError()) return B_OUT_OF_MEMORY;
   const uint32 n = candidates.GetNumItems();
   for (uint32 i = 0; i < n; i++)
   {
      const PointAndID& p = candidates[i];
      // The middle point is dropped unless the turn is strictly to the left, so duplicates and
      // points along an edge vanish too. For (0,0), (1,0), (2,0) the cross product is 0 and (1,0)
      // is removed.
      while ((h.GetNumItems() >= 2) &&
             (Cross(h[h.GetNumItems() - 2].point, h[h.GetNumItems() - 1].point, p.point) <= 0.0f))
         (void)h.RemoveTail();
      (void)h.AddTail(p);
   }
   // The size limit for the second pass: points are removed only while at least one upper point
   // lies above the finished lower part, so that part stays intact.
   const uint32 t = h.GetNumItems() + 1;
   // The rightmost point already ends the lower part, so the walk starts one before it. With n = 5
   // the unsigned counter visits 3, 2, 1, 0 and stops without wrapping.
   for (uint32 i = n - 1; i-- > 0;)
   {
      const PointAndID& p = candidates[i];
      while ((h.GetNumItems() >= t) &&
             (Cross(h[h.GetNumItems() - 2].point, h[h.GetNumItems() - 1].point, p.point) <= 0.0f))
         (void)h.RemoveTail();
      (void)h.AddTail(p);
   }
   (void)h.RemoveTail();

   // The ids are copied only once the chain is complete.
   for (uint32 i = 0; i < h.GetNumItems(); i++)
      if (hull.AddTail(h[i].id).IsError())
      {
         hull.Clear();
         return B_OUT_OF_MEMORY;
      }
   return B_NO_ERROR;
}

// Tests on which side of each edge the point lies; inside a convex polygon, all sides agree. For
// the square (0,0), (1,0), (1,1), (0,1) and the point (2,0.5), the first edge gives 0.5 and the
// second -1, so the answer is false.
bool TesseraWatcher::IsPointInsideConvexHull(Point p) const
{
   const uint32 n = hull.GetNumItems();
   if (n < 3) return false;

   int32 sign = 0;
   for (uint32 i = 0; i < n; i++)
   {
      const CoreTesseraNode* a = GetNode(hull[i]);
      const CoreTesseraNode* b = GetNode(hull[(i + 1) % n]);
      if ((a == nullptr) || (b == nullptr)) return false;
      const float32 c = Cross(a->GetPosition(), b->GetPosition(), p);
      // A point on the line through an edge has no side there, so the other edges decide and a
      // point on the border counts as inside.
      if (c == 0.0f) continue;
      const int32 s = (c > 0.0f) ? 1 : -1;
      // While sign is still 0 this cannot match, so the first edge with a side sets the direction.
      // Either winding of the hull is accepted this way.
      if (sign == -s) return false;
      sign = s;
   }
   return true;
}

Point TesseraWatcher::GetClosestPointOnLineSegmentTo(Point p, int32 nodeA, int32 nodeB) const
{
   const CoreTesseraNode* na = GetNode(nodeA);
   const CoreTesseraNode* nb = GetNode(nodeB);
   // The far-off point makes the squared distance overflow to infinity in
   // GetClosestPointOnConvexHullTo, so an edge with a missing node is never chosen there.
   if ((na == nullptr) || (nb == nullptr)) return Point(FLT_MAX, FLT_MAX);

   const Point& a = na->GetPosition();
   const Point& b = nb->GetPosition();
   const float32 dx = b.x() - a.x(), dy = b.y() - a.y();
   const float32 len = dx * dx + dy * dy;
   float32 t = 0.0f;
   // Two nodes at the same place give length 0; t then stays 0 and the result is node A's
   // position, without a division by zero.
   if (len > 0.0f)
   {
      t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len;
      // The projection is held to the segment. For A (0,0), B (10,0) and p (15,3), t is 150 / 100
      // = 1.5, becomes 1, and the answer is (10,0).
      if (t < 0.0f) t = 0.0f;
      if (t > 1.0f) t = 1.0f;
   }
   return Point(a.x() + t * dx, a.y() + t * dy);
}

Point TesseraWatcher::GetClosestPointOnConvexHullTo(Point p, float32& squaredDistance) const
{
   Point ret;
   // Stays FLT_MAX when the hull is empty, which tells the caller that the returned point means
   // nothing.
   squaredDistance = FLT_MAX;
   const uint32 n = hull.GetNumItems();
   for (uint32 i = 0; i < n; i++)
   {
      // The modulo closes the polygon. With a single hull node it pairs the node with itself, and
      // the result is that node's position.
      const Point c = GetClosestPointOnLineSegmentTo(p, hull[i], hull[(i + 1) % n]);
      const float32 dx = c.x() - p.x(), dy = c.y() - p.y();
      const float32 e = dx * dx + dy * dy;
      if (e < squaredDistance)
      {
         ret = c;
         squaredDistance = e;
      }
   }
   return ret;
}

// Computes each corner's weight as the area of the triangle facing it, in per mille of the whole.
// For A (0,0), B (10,0), C (0,10) and p (2,3) the doubled areas are 50 and 20 of 100, so the
// weights are 500, 200 and 300. The weights array is written only when the result is true.
bool TesseraWatcher::TrisetContainsPoint(const CoreTriset& triset, const Point& p, float32* weights) const
{
   const CoreTesseraNode* na = GetNode(triset.GetNodeID(0));
   const CoreTesseraNode* nb = GetNode(triset.GetNodeID(1));
   const CoreTesseraNode* nc = GetNode(triset.GetNodeID(2));
   if ((na == nullptr) || (nb == nullptr) || (nc == nullptr)) return false;

   const Point& a = na->GetPosition();
   const Point& b = nb->GetPosition();
   const Point& c = nc->GetPosition();
   if (((a.x() == b.x()) && (b.x() == c.x())) || ((a.y() == b.y()) && (b.y() == c.y()))) return false;
   const float32 d = Area2(a, b, c);
   // A flat triangle has no weights, and d is the divisor below.
   if (d == 0.0f) return false;

   const float32 minX = std::min(a.x(), std::min(b.x(), c.x())), maxX = std::max(a.x(), std::max(b.x(), c.x()));
   const float32 minY = std::min(a.y(), std::min(b.y(), c.y())), maxY = std::max(a.y(), std::max(b.y(), c.y()));
   // Written as a negated "inside" test so that a NaN coordinate in p, for which every comparison
   // is false, is rejected as well.
   if (!((p.x() >= minX - BOX_MARGIN) && (p.x() <= maxX + BOX_MARGIN) && (p.y() >= minY - BOX_MARGIN) &&
         (p.y() <= maxY + BOX_MARGIN)))
      return false;

   // d keeps its sign: with clockwise corners both the partial areas and d are negative, and the
   // weights still come out positive.
   const float32 k = 1000.0f / d;
   float32 w[3];
   w[0] = Area2(p, b, c) * k;
   w[1] = Area2(a, p, c) * k;
   // Taken as the remainder rather than from a third area, which ties the sum of the weights to
   // 1000.
   w[2] = 1000.0f - (w[0] + w[1]);

   // A corner at NaN or beyond the float range gives weights that are no weights: no point lies inside.
   for (float32 x : w)
      if ((!std::isfinite(x)) || (x < -WEIGHT_TOLERANCE)) return false;

   // Tiny weights go to the neighbours.
   for (uint32 i = 0; i < 3; i++)
   {
      // Exact zeros and the slightly negative weights admitted above are left alone. With weights
      // 0.0004, 999.9996 and 0, only the second is large enough to take over the first, and it
      // ends at about 1000.
      if (!((w[i] > 0.0f) && (w[i] < WEIGHT_TOLERANCE))) continue;
      float32& u = w[(i + 1) % 3];
      float32& v = w[(i + 2) % 3];
      const bool uBig = (u >= WEIGHT_TOLERANCE), vBig = (v >= WEIGHT_TOLERANCE);
      if (uBig && vBig)
      {
         u += WEIGHT_TOLERANCE * 0.5f;
         v += WEIGHT_TOLERANCE * 0.5f;
         w[i] = 0.0f;
      }
      else if (uBig || vBig)
      {
         (uBig ? u : v) += w[i];
         w[i] = 0.0f;
      }
   }
   // A null array asks for containment alone, so the exponent is not needed.
   if (weights == nullptr) return true;

   static const float32 _raiseToPower = GetBarycentricRaisePowerFactor();
   if (_raiseToPower != 1.0f)
   {
      // (w / 1000)^q normalised to 1000, computed relative to the largest weight: the common factor cancels, and
      // a large exponent can no longer underflow every term to 0 (a sum of 0 would give no weights at all). The
      // slightly negative weights that the tolerance lets through count as 0, as a fractional power of a negative
      // number has no value.
      const float32 largest = std::max(w[0], std::max(w[1], w[2])); // 1000/3 or more, as the weights sum to 1000
      float32 u[3];
      // With exponent 2, weights 500, 200, 300 become 1, 0.16, 0.36 with sum 1.52, and scale back
      // to about 658, 105 and 237.
      for (uint32 i = 0; i < 3; i++) u[i] = std::pow(std::max(0.0f, w[i]) / largest, _raiseToPower);
      const float32 sum = u[0] + u[1] + u[2];
      if ((sum > 0.0f) && std::isfinite(sum))
         for (uint32 i = 0; i < 3; i++) w[i] = u[i] * 1000.0f / sum;
   }
   for (uint32 i = 0; i < 3; i++) weights[i] = w[i];
   return true;
}

// Shoelace sum over consecutive nodes, usable for any polygon that does not cross itself. For
// (0,0), (4,0), (0,3) the terms are 0, 0 and -12, giving area 6. One or two nodes give 0.
double TesseraWatcher::CalculateAreaOfConvexHull(const Queue<int32>& polygon) const
{
   const uint32 n = polygon.GetNumItems();
   if (n == 0) return 0.0;

   double sum = 0.0;
   for (uint32 i = 0; i < n; i++)
   {
      const int32 cid = polygon[i], pid = polygon[(i == 0) ? (n - 1) : (i - 1)];
      const CoreTesseraNode* c = GetNode(cid);
      const CoreTesseraNode* p = GetNode(pid);
      if ((c == nullptr) || (p == nullptr))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "CalculateAreaOfConvexHull:  Couldn't find node %u in Tessera #%u! (map-node-count=%u, "
                 "hull-length=%u )\n",
                 static_cast<uint32>(c ? pid : cid), mapID, nodes.GetNumItems(), n);
         return 0.0;
      }
      const Point& cp = c->GetPosition();
      const Point& pp = p->GetPosition();
      sum += static_cast<double>((pp.x() + cp.x()) * (pp.y() - cp.y()));
   }
   // The sign of the sum depends only on the winding, so it is dropped.
   return std::fabs(sum * 0.5);
}

double TesseraWatcher::CalculateSumOfTrisetAreas() const
{
   double sum = 0.0;
   Queue<int32> corners;
   for (auto it = trisets.GetIterator(); it.HasCurrent(); it++)
   {
      corners.Clear();
      for (uint32 c = 0; c < CoreTriset::NUM_CORNERS; c++)
         if (corners.AddTail(it.CurrentValue()()->GetNodeID(c)).IsError()) return sum;
      // A triset with a missing corner node adds 0 here.
      sum += CalculateAreaOfConvexHull(corners);
   }
   return sum;
}

uint32 TesseraWatcher::GetTesseraWarningFlags() const
{
   // The flags are cached, and the pass over nodes and trisets runs only after a change has marked
   // them dirty.
   if (!warningFlagsDirty) return warningFlags;

   uint32 flags = 0;
   Hashtable<int32, uint32> outputUse;
   for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreTesseraNode* n = it.CurrentValue()();
      if (n->GetNodeType() == TESSERA_NODE_TYPE_LINKED_SPEAKER)
      {
         const LinkMetaData* md = fedNodeLinks.Get(it.CurrentKey());
         if ((md == nullptr) || md->linkIDs.IsEmpty()) flags |= TESSERA_WARNING_UNLINKED_FED_SPEAKER;
      }
      else if (n->GetNodeType() == TESSERA_NODE_TYPE_SPEAKER)
      {
         if (!IsOutputIndexValid(n->GetOutputIndex()))
            flags |= TESSERA_WARNING_BAD_SPEAKER_OUTPUT;
         else
         {
            // Counts the speakers per output index; a count above 1 later raises the shared-output
            // warning.
            uint32* count = outputUse.GetOrPut(n->GetOutputIndex(), 0u);
            if (count)
               (*count)++;
            else
               CORVID_WARN_OUT_OF_MEMORY;
         }
         if (n->GetOutputCategory() != TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT) flags |= TESSERA_WARNING_BAD_SPEAKER_OUTPUT;
      }
   }

   // Speakers with an invalid index were not counted, so a map holding only those also ends up
   // here.
   if (outputUse.IsEmpty())
      flags |= TESSERA_WARNING_NO_SPEAKER_OUTPUTS;
   else
      for (auto it = outputUse.GetIterator(); it.HasCurrent(); it++)
         if (it.CurrentValue() > 1)
         {
            flags |= TESSERA_WARNING_SHARED_SPEAKER_OUTPUT;
            break;
         }

   if (trisets.IsEmpty())
      flags |= TESSERA_WARNING_NO_TRISETS;
   else
   {
      // EnsureMetaDataUpdated skips the hull when DBAP is off, so it may still be out of date at
      // this point.
      if (hullDirty)
      {
         (void)RecomputeConvexHull();
         hullDirty = false;
      }
      const double s = CalculateSumOfTrisetAreas();
      if (s > 0.0)
      {
         // With a hull of 100 and trisets adding up to 90 the ratio is 1.11, a gap; trisets adding
         // up to 110 give 0.91, an overlap. The 0.1 percent band absorbs rounding.
         const double r = CalculateAreaOfConvexHull(hull) / s;
         if (r > 1.001)
            flags |= TESSERA_WARNING_TRISETS_LEAVE_GAPS;
         else if (r < 0.999)
            flags |= TESSERA_WARNING_TRISETS_OVERLAP;
      }
   }

   warningFlagsDirty = false;
   warningFlags = flags;
   return flags;
}

} // namespace qorvcommon
