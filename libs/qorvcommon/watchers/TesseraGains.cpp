// The gains of TesseraWatcher: the triangle set under a position, one matrix row's gains, and DBAP spread.
#include <cmath>

#include "qorvcommon/watchers/TesseraPath.h"
#include "qorvcommon/watchers/TesseraWatcher.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// Kept at file scope because GetTrisetNameForPosition() returns a reference to it.
const String _none("none");

bool IsAux(int16 outputCategory)
{
   return static_cast<uint16>(outputCategory) == TESSERA_NODE_OUTPUT_CATEGORY_AUX;
}

} // namespace

// Several sources may feed one node, so shares add up, with 1000 standing for the whole signal.
// When memory runs out only this share is lost.
void TesseraWatcher::AddToRowShare(int32 nodeID, float32 share) const
{
   float32* s = rowScratch.GetOrPut(nodeID, 0.0f);
   if (s)
      *s += share;
   else
      CORVID_WARN_OUT_OF_MEMORY;
}

// Tries the caller's hint first, then the sets in table order until one contains the position, so
// where sets overlap the hinted one wins. The result is the row's cache entry, or null when it
// could not be stored.
const TrisetNameLookupResult* TesseraWatcher::GetTrisetNameLookupResult(const Point& position, int16 rowKey,
                                                                        int32 trisetHint) const
{
   EnsureMetaDataUpdated();

   // There is one entry per row key, good only for exactly the same position. Misses are stored
   // too, with ID -1, so a row resting outside the sets is not searched again.
   const TrisetNameLookupResult* cached = trisetNameCache.Get(rowKey);
   if (cached && (cached->position.x() == position.x()) && (cached->position.y() == position.y())) return cached;

   TrisetNameLookupResult r;
   r.position = position;
   bool found = false;

   const Ref<CoreTriset>* hinted = trisets.Get(trisetHint);
   if (hinted && TrisetContainsPoint(*(*hinted)(), position, r.weights))
   {
      r.trisetName = (*hinted)()->GetName();
      r.trisetID = trisetHint;
      found = true;
   }
   for (auto it = trisets.GetIterator(); (!found) && it.HasCurrent(); it++)
   {
      if (TrisetContainsPoint(*it.CurrentValue()(), position, r.weights))
      {
         r.trisetName = it.CurrentValue()()->GetName();
         r.trisetID = it.CurrentKey();
         found = true;
      }
   }
   if (!found)
   {
      r.trisetName = _none;
      r.trisetID = -1;
      for (float32& w : r.weights) w = -1.0f;
   }

   TrisetNameLookupResult* stored = trisetNameCache.PutAndGet(rowKey, std::move(r));
   if (stored == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return stored;
}

// trisetHint goes both ways: it comes back as the ID of the set found, or -1, ready for the next
// call. "none" means no set, "default" a set whose name is empty.
const String& TesseraWatcher::GetTrisetNameForPosition(const Point& position, int16 rowKey, int32& trisetHint) const
{
   static const String _default("default");

   const TrisetNameLookupResult* r = GetTrisetNameLookupResult(position, rowKey, trisetHint);
   const String* name = &_none;
   if (r == nullptr)
      trisetHint = -1;
   else
   {
      trisetHint = r->trisetID;
      if (r->trisetID >= 0) name = &r->trisetName;
   }
   return name->IsEmpty() ? _default : *name;
}

// The first call for a position and spread computes the gains of the whole row; calls for its
// other outputs only read them back. Two positions that take turns on one row key would force a
// new computation each time.
float32 TesseraWatcher::GetMatrixLinearValueForPosition(const Point& position, float32 spread, int16 outputCategory,
                                                        int16 rowKey, int16 outputIndex, int32& trisetHint) const
{
   const LookupResult* entry = lookupCache.Get(rowKey);
   if (!(entry && (entry->position.x() == position.x()) && (entry->position.y() == position.y()) &&
         (entry->spread == spread)))
   {
      const TrisetNameLookupResult* r = GetTrisetNameLookupResult(position, rowKey, trisetHint);
      static const float32 noWeights[3] = {-1.0f, -1.0f, -1.0f};
      LookupResult* stored = lookupCache.PutAndGet(rowKey, r ? LookupResult(position, spread, r->weights, r->trisetID)
                                                             : LookupResult(position, spread, noWeights, -1));
      if (stored == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         trisetHint = -1;
         return 0.0f;
      }
      if (r) CalculateMatrixRow(*stored);
      entry = stored;
   }

   trisetHint = entry->trisetID;
   const Hashtable<int16, float32>& table = IsAux(outputCategory) ? entry->auxGains : entry->outputGains;
   const float32* gain = table.Get(outputIndex);
   // An output that nothing in the row feeds has no entry, hence 0.
   return gain ? *gain : 0.0f;
}

// Collects shares per node ID in rowScratch, then turns them into power per output. The spread
// part is scaled by s and the triangle part by 1 - s. The order matters: fed speakers read shares
// that the first two parts wrote, and the conversion needs the final sums.
void TesseraWatcher::CalculateMatrixRow(LookupResult& result) const
{
   result.ClearResults();
   rowScratch.Clear();

   const float32 s = result.spread;
   const Ref<CoreTriset>* trisetRef = trisets.Get(result.trisetID);
   // Outside the sets only DBAP can give gains; without it the row stays empty, whatever the
   // spread.
   if ((trisetRef == nullptr) && (!_enableDBAP)) return;

   // The spread part: by distance, or an equal share for every speaker.
   const int32 numSpeakers = nodeCountsByType[TESSERA_NODE_TYPE_SPEAKER];
   if ((numSpeakers != 0) && (s > 0.0f))
   {
      if (_enableDBAP)
         CalculateDBAP(result);
      else
      {
         // With s = 0.5 and 4 speakers each share is 125. It is fixed before the loop, so a
         // speaker skipped for its output index does not raise the others.
         const float32 share = s * 1000.0f / static_cast<float32>(numSpeakers);
         for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
         {
            const CoreTesseraNode* n = it.CurrentValue()();
            if ((n->GetNodeType() == TESSERA_NODE_TYPE_SPEAKER) && IsOutputIndexValid(n->GetOutputIndex()))
               AddToRowShare(it.CurrentKey(), share);
         }
      }
   }

   // The triangle part.
   if (trisetRef)
   {
      const CoreTriset& triset = *(*trisetRef)();
      const CoreTesseraNode* vertices[3];
      uint32 numNormal = 0;
      float32 remaining = 1000.0f;
      for (uint32 j = 0; j < 3; j++)
      {
         vertices[j] = GetNode(triset.GetNodeID(j));
         if (vertices[j] == nullptr) continue;
         if (vertices[j]->GetNodeType() == TESSERA_NODE_TYPE_DROPPED)
            remaining -= result.weights[j];
         else
            numNormal++;
      }

      if (numNormal > 0)
      {
         // With s = 0 and one dropped vertex of weight 200, remaining is 800 and f is 0.8, so a
         // speaker vertex of weight 500 gets 400. A vertex whose node is not found takes nothing
         // off remaining.
         const float32 f = ((numNormal >= 3) ? 1.0f : remaining * 0.001f) * (1.0f - s);
         for (uint32 j = 0; j < 3; j++)
         {
            const CoreTesseraNode* v = vertices[j];
            if (v == nullptr) continue;
            const int32 vid = triset.GetNodeID(j);
            float32 share = result.weights[j] * f;
            if (v->GetNodeType() == TESSERA_NODE_TYPE_SPEAKER)
               AddToRowShare(vid, share);
            else if (v->GetNodeType() == TESSERA_NODE_TYPE_VIRTUAL)
            {
               const LinkMetaData* md = virtualNodeLinks.Get(vid);
               // A weightSum of 0 would divide by zero below.
               if ((md == nullptr) || (md->weightSum <= 0.0f) || md->linkIDs.IsEmpty()) continue;
               // The vertex passes its share on by link weight: a share of 300 with a weightSum of
               // 3 gives 100 to a link of weight 1 and 200 to one of weight 2. The part of a
               // target without a speaker is not handed to the others.
               share /= md->weightSum;
               for (uint32 i = md->linkIDs.GetNumItems(); i-- > 0;)
               {
                  const Ref<CoreTesseraLink>* link = links.Get(MakeTesseraLinkKey(vid, md->linkIDs[i]));
                  if (link == nullptr) continue;
                  const CoreTesseraNode* target = GetNode((*link)()->GetTargetNodeID());
                  if (target && target->IsAssociatedWithSpeaker())
                     AddToRowShare((*link)()->GetTargetNodeID(), (*link)()->GetWeight() * share);
               }
            }
         }
      }
   }

   // Fed speakers take the shares of their links' targets; earlier ones count for later ones.
   for (auto it = fedNodeLinks.GetIterator(); it.HasCurrent(); it++)
   {
      const Queue<int32>& ids = it.CurrentValue().linkIDs;
      for (uint32 i = ids.GetNumItems(); i-- > 0;)
      {
         const Ref<CoreTesseraLink>* link = links.Get(MakeTesseraLinkKey(it.CurrentKey(), ids[i]));
         if (link == nullptr) continue;
         const float32* targetShare = rowScratch.Get((*link)()->GetTargetNodeID());
         if (targetShare == nullptr) continue;
         // The target keeps its own share: at 200 and a link weight of 0.5 the fed speaker gains
         // 100 and the target stays at 200.
         const float32 add = (*targetShare) * (*link)()->GetWeight();
         AddToRowShare(it.CurrentKey(), add);
      }
   }

   // Power per output.
   for (auto it = rowScratch.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreTesseraNode* n = GetNode(it.CurrentKey());
      if ((n == nullptr) || (!n->IsAssociatedWithSpeaker()) || (!IsOutputIndexValid(n->GetOutputIndex()))) continue;
      const float32 atn = n->GetAttenuation();
      // Attenuation is in decibels of power, so -10 gives 0.1 and a share of 500 becomes 0.05.
      // From -90 down the node is fully silent.
      const float32 a = (atn <= -90.0f) ? 0.0f : std::pow(10.0f, atn / 10.0f);
      const float32 v = it.CurrentValue() / 1000.0f * a;
      Hashtable<int16, float32>& table =
          (n->GetOutputCategory() == TESSERA_NODE_OUTPUT_CATEGORY_AUX) ? result.auxGains : result.outputGains;
      // Nodes on the same output add their power here, so both tables are cooked only after the
      // last node.
      float32* sum = table.GetOrPut(n->GetOutputIndex(), 0.0f);
      if (sum)
         *sum += v;
      else
         CORVID_WARN_OUT_OF_MEMORY;
   }

   rowScratch.Clear();
   LookupResult::CookValuesAux(result.auxGains);
   LookupResult::CookValuesAux(result.outputGains);
}

void TesseraWatcher::CalculateDBAP(const LookupResult& result) const
{
   Point c = result.position;
   float32 s = result.spread;
   if (!IsPointInsideConvexHull(result.position))
   {
      float32 e = 0.0f;
      c = GetClosestPointOnConvexHullTo(result.position, e);
      // An e of 16 halves s. The test keeps a zero e out of the division.
      if (e > 0.0f) s /= std::pow(e, 0.25f);
   }

   dbapScratch.Clear();
   float32 sumInv = 0.0f;
   for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreTesseraNode* n = it.CurrentValue()();
      if ((n->GetNodeType() != TESSERA_NODE_TYPE_SPEAKER) || (!IsOutputIndexValid(n->GetOutputIndex()))) continue;
      const float32 dx = n->GetPosition().x() - c.x(), dy = n->GetPosition().y() - c.y();
      // The added 1 keeps d2 at 1 or more, so a speaker exactly at the position does not divide by
      // zero.
      const float32 d2 = dx * dx + dy * dy + 1.0f;
      if (dbapScratch.Put(it.CurrentKey(), std::sqrt(d2)).IsError())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      sumInv += 1.0f / d2;
   }
   // Written as a negation so that a NaN sum stops here as well.
   if (!(sumInv > 0.0f)) return;

   // After scaling by rootS the squares of the values add up to 1; dividing by g then makes the
   // shares add up to s * 1000. For two speakers with d2 of 1 and 4, sumInv is 1.25 and the values
   // are about 0.894 and 0.447, so s = 0.3 gives shares of 200 and 100.
   const float32 rootS = std::sqrt(sumInv);
   float32 g = 0.0f;
   for (auto it = dbapScratch.GetIterator(); it.HasCurrent(); it++)
   {
      float32& v = it.CurrentValue();
      v = 1.0f / (v * rootS);
      g += v;
   }
   if (!(g > 0.0f)) return;

   for (auto it = dbapScratch.GetIterator(); it.HasCurrent(); it++)
      AddToRowShare(it.CurrentKey(), it.CurrentValue() * s * 1000.0f / g);
}

} // namespace qorvcommon
