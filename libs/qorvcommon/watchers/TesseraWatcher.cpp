/*
 * Mirrors one map's nodes, links and trisets from the database and keeps derived data beside them.
 * Incoming entries only change the tables and set dirty flags; EnsureMetaDataUpdated later
 * rebuilds what is stale, empties the lookup caches and tells the holders. Until the server
 * answers a ping sent at the end of an update batch, the map counts as not yet downloaded and that
 * rebuild waits. A change of connection state empties the tables and starts this cycle again.
 */
#include "qorvcommon/watchers/TesseraWatcher.h"

#include <cstdio>

#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/util/DatabaseNodePaths.h"
#include "qorvcommon/watchers/TesseraPath.h"

namespace qorvcommon
{

using namespace corvid;

const String DOWNLOADED_TESSERA_TAG("tq_dld");
extern const bool _enableDBAP = IsDebugFlagEnabled("enable_dbap");

TesseraWatcher::TesseraWatcher(uint32 mapId, IAutomationUpdateGateway* gateway)
    : IAutomationSubscriber(gateway), mapID(mapId)
{
   // Without a gateway nothing is subscribed, and CopyTesseraContentsFrom can still fill the
   // tables.
   if (gateway == nullptr) return;

   const String prefix = String("default/maps/%1/").Arg(mapID);
   const ConstRef<QueryFilter> filter = GetEnabledItemsOnlyQueryFilter();
   // The three subscriptions form one batch. A failed one is only logged, so the matching End call
   // is always reached.
   gateway->BeginGatewayOperationBatch(nullptr);

   status_t ret;
   if ((ret = gateway->AddAutomationSubscription(prefix + "nodes/*", filter, this, false)).IsError())
      LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher could not subscribe to nodes of map #%i! [%s]\n", mapID, ret());
   if ((ret = gateway->AddAutomationSubscription(prefix + "nodes/*/*", filter, this, false)).IsError())
      LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher could not subscribe to links of map #%i! [%s]\n", mapID, ret());
   if ((ret = gateway->AddAutomationSubscription(prefix + "sets/*", filter, this, false)).IsError())
      LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher could not subscribe to trisets of map #%i! [%s]\n", mapID, ret());

   gateway->EndGatewayOperationBatch(nullptr);
}

TesseraWatcher::~TesseraWatcher()
{
   nodes.Clear();
   trisets.Clear();
   links.Clear();
   virtualNodeLinks.Clear();
   fedNodeLinks.Clear();
   lookupCache.Clear();
   trisetNameCache.Clear();
   dbapScratch.Clear();
   rowScratch.Clear();
   hull.Clear();
   holders.Clear();
}

// Applies one database entry to a table: null removes the key, a known key is updated in place,
// and a new key gets a new object. retChanged tells the caller whether to set dirty flags, so
// removing an absent key triggers no rebuild.
template <typename ObjectType, typename KeyType>
void TesseraWatcher::StoreOrRemove(Hashtable<KeyType, Ref<ObjectType>>& table, const KeyType& key,
                                   const MessageRef& entry, const char* kind, int32 logID, bool& retChanged)
{
   retChanged = false;
   if (entry() == nullptr)
   {
      retChanged = table.Remove(key).IsOK();
      return;
   }

   Ref<ObjectType>* stored = table.Get(key);
   if (stored)
   {
      if ((*stored)()->SetFromArchive(*entry()).IsError())
      {
         LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher:  Error storing %s #%i\n", kind, logID);
         return;
      }
      retChanged = true;
      return;
   }

   // The ids come from the database: a map that keeps announcing new ones stops growing at the limit.
   if (table.GetNumItems() >= MAX_TESSERA_MAP_TABLE_ENTRIES)
   {
      // One message is enough for a flood of new entries; AutomationUpdateBatchEnding resets the
      // flag, so a later batch can log again.
      if (!_mapFullLogged)
      {
         _mapFullLogged = true;
         LogTime(LOG_LEVEL_ERRORS,
                 "TesseraWatcher:  Map #%u already holds %u %ss; %s #%i and any further new ones are dropped\n", mapID,
                 table.GetNumItems(), kind, kind, logID);
      }
      return;
   }

   Ref<ObjectType> obj(newnothrow ObjectType);
   if (obj() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   // The order matters: the object is read from the archive before it is put into the table, so
   // one that fails to load never becomes visible there.
   if ((obj() == nullptr) || obj()->SetFromArchive(*entry()).IsError() || table.Put(key, obj).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher:  Error storing %s #%i\n", kind, logID);
      return;
   }
   retChanged = true;
}

void TesseraWatcher::AutomationEntryUpdated(const String& path, const MessageRef& entry)
{
   const TesseraPathTarget target = ParseTesseraPath(path);
   bool changed = false;
   switch (target.kind)
   {
   case TESSERA_PATH_NODE:
      StoreOrRemove(nodes, target.id, entry, "node", target.id, changed);
      // Both the counts by type and the hull are derived from the nodes.
      if (changed) nodeCountsDirty = hullDirty = true;
      break;

   case TESSERA_PATH_LINK:
      StoreOrRemove(links, target.linkKey, entry, "link", target.id, changed);
      if (changed) linkMetaDataDirty = true;
      break;

   case TESSERA_PATH_TRISET:
      StoreOrRemove(trisets, target.id, entry, "triset", target.id, changed);
      // Trisets affect the hull because a link target that is also a triset corner is kept as a
      // candidate.
      if (changed) hullDirty = true;
      break;

   default:
      return;
   }
   // Shared by all three kinds. contentsChanged makes the next EnsureMetaDataUpdated empty the
   // caches and notify the holders, once for however many entries changed.
   if (changed) warningFlagsDirty = contentsChanged = true;
}

void TesseraWatcher::AutomationUpdateBatchEnding()
{
   _mapFullLogged = false;
   if (downloaded)
   {
      EnsureMetaDataUpdated();
      return;
   }

   IAutomationUpdateGateway* gateway = GetAutomationGateway();
   if (gateway->IsConnected())
   {
      // The returning tag reaches ServerPonged, which marks the map as downloaded. Batches that
      // end before that only send another ping, so holders are not called for a partly loaded map.
      const status_t ret = gateway->PingServer(DOWNLOADED_TESSERA_TAG, false, this);
      if (ret.IsError())
         LogTime(LOG_LEVEL_ERRORS, "TesseraWatcher could not ping the server for map #%i! [%s]\n", mapID, ret());
   }
}

void TesseraWatcher::ServerPonged(const String& tag)
{
   // Several pings may have been sent; only the first matching answer has an effect.
   if (downloaded) return;
   if (tag == DOWNLOADED_TESSERA_TAG)
   {
      downloaded = true;
      EnsureMetaDataUpdated();
   }
}

void TesseraWatcher::AutomationGatewayConnectionStateChanged()
{
   // With this flag off, the EnsureMetaDataUpdated call below notifies no holder and leaves the
   // caches alone, so both caches are emptied here directly.
   contentsChanged = false;
   nodes.Clear();
   trisets.Clear();
   links.Clear();
   lookupCache.Clear();
   trisetNameCache.Clear();
   // The derived tables still describe the old contents; marking them dirty lets the call below
   // rebuild them from the emptied tables.
   warningFlagsDirty = nodeCountsDirty = hullDirty = linkMetaDataDirty = true;
   downloaded = false;
   EnsureMetaDataUpdated();
}

const CoreTesseraNode* TesseraWatcher::GetNode(int32 id) const
{
   const Ref<CoreTesseraNode>* n = nodes.Get(id);
   return n ? (*n)() : nullptr;
}

void TesseraWatcher::RebuildLinkMetaData() const
{
   virtualNodeLinks.Clear();
   fedNodeLinks.Clear();
   for (auto it = links.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreTesseraNode* owner = GetNode(GetTesseraLinkOwner(it.CurrentKey()));
      // A link whose owner node is not in the table has no type to sort it by, so it is left out.
      if (owner == nullptr) continue;

      Hashtable<int32, LinkMetaData>* table = nullptr;
      if (owner->GetNodeType() == TESSERA_NODE_TYPE_VIRTUAL)
         table = &virtualNodeLinks;
      else if (owner->GetNodeType() == TESSERA_NODE_TYPE_LINKED_SPEAKER)
         table = &fedNodeLinks;
      else
         continue;

      LinkMetaData* md = table->GetOrPut(GetTesseraLinkOwner(it.CurrentKey()));
      if (md == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      // The weight is added only when the id was stored, so weightSum matches the listed links.
      if (md->linkIDs.AddTail(GetTesseraLinkID(it.CurrentKey())).IsOK())
         md->weightSum += it.CurrentValue()()->GetWeight();
   }
}

// Brings derived data up to date in dependency order: the link tables come before the hull, which
// reads them, and holders are called last, when everything rebuilt here is current.
void TesseraWatcher::EnsureMetaDataUpdated() const
{
   if (nodeCountsDirty)
   {
      nodeCountsDirty = false;
      for (int32& c : nodeCountsByType) c = 0;
      for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
      {
         const int32 type = it.CurrentValue()()->GetNodeType();
         // Types outside 0 to 4 have no slot and are not counted.
         if ((type >= 0) && (type < 5)) nodeCountsByType[type]++;
      }
   }

   if (linkMetaDataDirty)
   {
      linkMetaDataDirty = false;
      RebuildLinkMetaData();
   }

   // With DBAP off the hull stays dirty, and GetTesseraWarningFlags computes it if it needs it.
   if (hullDirty && _enableDBAP)
   {
      (void)RecomputeConvexHull();
      hullDirty = false;
   }

   if (contentsChanged)
   {
      // Cleared before the holders are called, so a holder that gets back here does not start a
      // second round of notifications.
      contentsChanged = false;
      lookupCache.Clear();
      trisetNameCache.Clear();
      // A registered iterator, so that a holder may leave the table from inside its call.
      for (auto it = holders.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->WatchedTesseraChanged();
   }
}

// Takes over the other map's tables, then its derived data where that is current. A failed table
// copy is returned as an error, while a failed copy of derived data only marks it dirty, since it
// can be rebuilt.
status_t TesseraWatcher::CopyTesseraContentsFrom(const TesseraWatcher& other)
{
   if (&other != this)
   {
      status_t ret;
      if ((ret = nodes.CopyFrom(other.nodes)).IsError()) return ret;
      if ((ret = trisets.CopyFrom(other.trisets)).IsError()) return ret;
      if ((ret = links.CopyFrom(other.links)).IsError()) return ret;
   }

   hullDirty = other.hullDirty;
   // A dirty hull in the source is not worth copying; this watcher inherits the flag and computes
   // its own.
   if ((!hullDirty) && (&other != this) && hull.CopyFrom(other.hull).IsError()) hullDirty = true;

   linkMetaDataDirty = other.linkMetaDataDirty;
   if ((!linkMetaDataDirty) && (&other != this) &&
       (virtualNodeLinks.CopyFrom(other.virtualNodeLinks).IsError() ||
        fedNodeLinks.CopyFrom(other.fedNodeLinks).IsError()))
      linkMetaDataDirty = true;

   nodeCountsDirty = other.nodeCountsDirty;
   if (!nodeCountsDirty)
      for (uint32 i = 0; i < 5; i++) nodeCountsByType[i] = other.nodeCountsByType[i];

   lookupCache.Clear();
   // Holders are not called here but at the next EnsureMetaDataUpdated.
   contentsChanged = true;
   return B_NO_ERROR;
}

void TesseraWatcher::PrintToStream() const
{
   for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
   {
      printf("  %s ID=%u: ", "TesseraNode", static_cast<uint32>(it.CurrentKey()));
      it.CurrentValue()()->PrintToStream();
   }
   for (auto it = trisets.GetIterator(); it.HasCurrent(); it++)
   {
      printf("  %s ID=%u: ", "Triset", static_cast<uint32>(it.CurrentKey()));
      it.CurrentValue()()->PrintToStream();
   }
   for (auto it = links.GetIterator(); it.HasCurrent(); it++)
   {
      printf("  %s ID=%u: ", "TesseraLink", static_cast<uint32>(GetTesseraLinkID(it.CurrentKey())));
      it.CurrentValue()()->PrintToStream();
   }
}

// Plain addition makes the result independent of the order of the tables, so maps with equal
// contents agree however they were filled. The unsigned sum may wrap around without harm.
uint32 TesseraWatcher::CalculateChecksum() const
{
   uint32 sum = 0;
   for (auto it = nodes.GetIterator(); it.HasCurrent(); it++)
      sum += static_cast<uint32>(it.CurrentKey()) + it.CurrentValue()()->CalculateChecksum();
   for (auto it = trisets.GetIterator(); it.HasCurrent(); it++)
      sum += static_cast<uint32>(it.CurrentKey()) + it.CurrentValue()()->CalculateChecksum();
   for (auto it = links.GetIterator(); it.HasCurrent(); it++)
      sum += static_cast<uint32>(GetTesseraLinkID(it.CurrentKey())) + it.CurrentValue()()->CalculateChecksum();
   return sum;
}

} // namespace qorvcommon
