// TesseraWatcher: one Tessera map of a connected system mirrored from its automation database (nodes, links
// and triangle sets), with the geometry and the gains that follow from it.
#ifndef QORVCOMMON_WATCHERS_TESSERAWATCHER_H
#define QORVCOMMON_WATCHERS_TESSERAWATCHER_H

#include "corvid/support/Point.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTriset.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/watchers/ITesseraChangeWatcher.h"
#include "qorvcommon/watchers/TesseraLookupResult.h"

namespace qorvcommon
{

/** Tag of the ping whose pong tells that a map has been received completely. */
extern const corvid::String DOWNLOADED_TESSERA_TAG;

/** Whether the spread is panned by distance (DBAP) and the hull kept current; the debug flag "enable_dbap",
 *  read once when the program is loaded. */
extern const bool _enableDBAP;

/** The most nodes, links or triangle sets one map keeps; entries with new ids beyond it are dropped (logged). */
inline constexpr corvid::uint32 MAX_TESSERA_MAP_TABLE_ENTRIES = 65536;

/** The warning bits of GetTesseraWarningFlags(). */
enum : corvid::uint32
{
   TESSERA_WARNING_NO_SPEAKER_OUTPUTS = 0x01,    // no type-1 node has an output
   TESSERA_WARNING_BAD_SPEAKER_OUTPUT = 0x02,    // a type-1 node has no output, or not an Output one
   TESSERA_WARNING_NO_TRISETS = 0x04,            // the map has no triangle sets
   TESSERA_WARNING_TRISETS_OVERLAP = 0x08,       // hull area / triset areas < 0.999
   TESSERA_WARNING_TRISETS_LEAVE_GAPS = 0x10,    // hull area / triset areas > 1.001
   TESSERA_WARNING_UNLINKED_FED_SPEAKER = 0x20,  // a type-3 node has no links
   TESSERA_WARNING_SHARED_SPEAKER_OUTPUT = 0x40, // two type-1 nodes use one output index
};

class TesseraWatcher : public IAutomationSubscriber
{
public:
   /** The links of one virtual (type 2) or fed (type 3) node. */
   class LinkMetaData
   {
   public:
      corvid::float32 weightSum = 0.0f;     // sum of the links' weights
      corvid::Queue<corvid::int32> linkIDs; // in links order
   };

   /** A hull candidate; ordered by x, then y, then id (any NaN comparison is false). */
   class PointAndID
   {
   public:
      bool operator<(const PointAndID& rhs) const
      {
         if (point.x() != rhs.point.x()) return point.x() < rhs.point.x();
         if (point.y() != rhs.point.y()) return point.y() < rhs.point.y();
         return id < rhs.id;
      }

      corvid::Point point;
      corvid::int32 id = -1;
   };

   /** Subscribes (inside one operation batch) to the map's nodes, links and triangle sets, when a gateway is given. */
   TesseraWatcher(corvid::uint32 mapId, IAutomationUpdateGateway* gateway);

   /** Empties every table without telling the holders. */
   ~TesseraWatcher() override;

   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& entry) override;
   void AutomationUpdateBatchEnding() override;
   void AutomationGatewayConnectionStateChanged() override;
   void ServerPonged(const corvid::String& tag) override;

   /** Brings every stale derived table up to date; tells the holders when the contents changed since last told. */
   void EnsureMetaDataUpdated() const;

   /** Shares the other watcher's objects and copies its up-to-date derived data; B_OUT_OF_MEMORY stops at once. */
   corvid::status_t CopyTesseraContentsFrom(const TesseraWatcher& other);

   /** Prints every node, triangle set and link to standard output. */
   void PrintToStream() const;

   /** The wrapping sum of every object's id and checksum; 0 for an empty map. */
   corvid::uint32 CalculateChecksum() const;

   // Geometry.
   corvid::status_t RecomputeConvexHull() const;
   bool IsPointInsideConvexHull(corvid::Point p) const;
   corvid::Point GetClosestPointOnConvexHullTo(corvid::Point p, corvid::float32& squaredDistance) const;
   corvid::Point GetClosestPointOnLineSegmentTo(corvid::Point p, corvid::int32 nodeA, corvid::int32 nodeB) const;
   bool TrisetContainsPoint(const CoreTriset& triset, const corvid::Point& p, corvid::float32* weights) const;
   double CalculateAreaOfConvexHull(const corvid::Queue<corvid::int32>& polygon) const;
   double CalculateSumOfTrisetAreas() const;
   static bool IsOutputIndexValid(corvid::int16 index) { return index >= 0; }
   corvid::uint32 GetTesseraWarningFlags() const;

   // Gains.
   corvid::float32 GetMatrixLinearValueForPosition(const corvid::Point& position, corvid::float32 spread,
                                                   corvid::int16 outputCategory, corvid::int16 rowKey,
                                                   corvid::int16 outputIndex, corvid::int32& trisetHint) const;
   const corvid::String& GetTrisetNameForPosition(const corvid::Point& position, corvid::int16 rowKey,
                                                  corvid::int32& trisetHint) const;
   const TrisetNameLookupResult* GetTrisetNameLookupResult(const corvid::Point& position, corvid::int16 rowKey,
                                                           corvid::int32 trisetHint) const;
   void CalculateMatrixRow(LookupResult& result) const;
   void CalculateDBAP(const LookupResult& result) const;

   const corvid::uint32 mapID;
   bool downloaded = false;
   mutable bool contentsChanged = false;
   mutable bool nodeCountsDirty = false;
   mutable bool hullDirty = false;
   mutable bool linkMetaDataDirty = false;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreTesseraNode>> nodes;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreTriset>> trisets;
   corvid::Hashtable<corvid::int64, corvid::Ref<CoreTesseraLink>> links;
   mutable corvid::int32 nodeCountsByType[5] = {0, 0, 0, 0, 0};
   mutable corvid::Queue<corvid::int32> hull;
   mutable corvid::Hashtable<corvid::int32, corvid::float32> dbapScratch;
   mutable corvid::Hashtable<corvid::int32, LinkMetaData> virtualNodeLinks;
   mutable corvid::Hashtable<corvid::int32, LinkMetaData> fedNodeLinks;
   mutable corvid::Hashtable<corvid::int16, LookupResult> lookupCache;
   mutable corvid::Hashtable<corvid::int16, TrisetNameLookupResult> trisetNameCache;
   mutable corvid::Hashtable<corvid::int32, corvid::float32> rowScratch;
   corvid::Hashtable<ITesseraChangeWatcher*, corvid::Void> holders; // in registration order
   mutable corvid::uint32 warningFlags = 0;
   mutable bool warningFlagsDirty = false;

private:
   template <typename ObjectType, typename KeyType>
   void StoreOrRemove(corvid::Hashtable<KeyType, corvid::Ref<ObjectType>>& table, const KeyType& key,
                      const corvid::MessageRef& entry, const char* kind, corvid::int32 logID, bool& retChanged);
   void RebuildLinkMetaData() const;
   const CoreTesseraNode* GetNode(corvid::int32 id) const;
   void AddToRowShare(corvid::int32 nodeID, corvid::float32 share) const;

   bool _mapFullLogged = false; // the table limit has been logged in the current batch
};

} // namespace qorvcommon

#endif
