// Drives one Tessera watcher with a stream of operations read from the input: database entries under arbitrary
// or well-formed paths (with arbitrary archives, or none for a removal), batch ends, pongs, connection changes and
// gain lookups. Checks that the tables stay within their limit, that well-formed paths read back, that every
// stored object equals one read from its archive, and that lookups give sound weights, gains and names.
//
// Operations, each one byte (taken modulo 6) and its operands:
//   0 [u32 length][path][u32 length][flat archive]       entry under a raw path (an empty archive removes)
//   1 [u8 kind][i32 owner or id][i32 link id][u32 length][flat archive]   entry under a node, link or set path
//   2 batch end; 3 [u8] pong ("tq_dld" when even); 4 connection change
//   5 [f32 x][f32 y][f32 spread][i16 row][i16 output][u8 aux]              gain and name lookup
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "qorvcommon/watchers/TesseraPath.h"
#include "qorvcommon/watchers/TesseraWatcher.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

MessageRef ReadArchive(const uint8_t* bytes, uint32 n)
{
   if (n == 0) return MessageRef();
   MessageRef m = GetMessageFromPool();
   if ((m() == nullptr) || m()->Unflatten(bytes, n).IsError()) return MessageRef();
   return m;
}

template <class T>
void CheckStored(const Hashtable<int32, Ref<T>>& table, int32 id, const MessageRef& entry)
{
   const Ref<T>* stored = table.Get(id);
   if (entry() == nullptr)
   {
      FUZZ_CHECK(stored == nullptr);
      return;
   }
   T fresh;
   if (fresh.SetFromArchive(*entry()).IsOK() && stored)
      FUZZ_CHECK((*stored)()->CalculateChecksum() == fresh.CalculateChecksum());
}

void Entry(TesseraWatcher& w, const String& path, const MessageRef& entry)
{
   w.AutomationEntryUpdated(path, entry);
   const TesseraPathTarget t = ParseTesseraPath(path);
   if (t.kind == TESSERA_PATH_NODE) CheckStored(w.nodes, t.id, entry);
   if (t.kind == TESSERA_PATH_TRISET) CheckStored(w.trisets, t.id, entry);
   if ((t.kind == TESSERA_PATH_LINK) && (entry() == nullptr)) FUZZ_CHECK(!w.links.ContainsKey(t.linkKey));
   FUZZ_CHECK(w.nodes.GetNumItems() <= MAX_TESSERA_MAP_TABLE_ENTRIES);
   FUZZ_CHECK(w.links.GetNumItems() <= MAX_TESSERA_MAP_TABLE_ENTRIES);
   FUZZ_CHECK(w.trisets.GetNumItems() <= MAX_TESSERA_MAP_TABLE_ENTRIES);
}

String StructuredPath(uint8 kind, int32 a, int32 b)
{
   switch (kind % 3)
   {
   case 0:
      return String("default/maps/1/nodes/%1").Arg(a);
   case 1:
      return String("default/maps/1/nodes/%1/%2").Arg(a).Arg(b);
   default:
      return String("default/maps/1/sets/%1").Arg(a);
   }
}

void Lookup(const TesseraWatcher& w, Point p, float32 spread, int16 row, int16 output, bool aux)
{
   int32 hint = -1;
   const float32 g = w.GetMatrixLinearValueForPosition(
       p, spread, static_cast<int16>(aux ? TESSERA_NODE_OUTPUT_CATEGORY_AUX : TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT), row,
       output, hint);
   FUZZ_CHECK(!(g < 0.0f)); // a gain is a square root: 0 or more, or NaN from a NaN attenuation

   hint = -1;
   const String& name = w.GetTrisetNameForPosition(p, row, hint);
   FUZZ_CHECK(!name.IsEmpty());
   if (hint < 0)
   {
      FUZZ_CHECK(name == "none");
      return;
   }
   const Ref<CoreTriset>* t = w.trisets.Get(hint);
   FUZZ_CHECK(t != nullptr);
   float32 wt[3];
   FUZZ_CHECK(w.TrisetContainsPoint(*(*t)(), p, wt));
   for (float32 x : wt) FUZZ_CHECK(std::isfinite(x) && (x >= -0.001f));
   FUZZ_CHECK(std::fabs(wt[0] + wt[1] + wt[2] - 1000.0f) < 0.01f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   TesseraWatcher w(1, nullptr);
   corvid_fuzz::FuzzInputReader in(data, size);
   uint8 op;
   while (in.Value(op))
   {
      switch (op % 6)
      {
      case 0:
      {
         const uint8_t *path, *archive;
         uint32 pathLen, archiveLen;
         if (!(in.Chunk(path, pathLen) && in.Chunk(archive, archiveLen))) return 0;
         const String p(reinterpret_cast<const char*>(path), pathLen); // stops at a NUL
         Entry(w, p, ReadArchive(archive, archiveLen));
         break;
      }
      case 1:
      {
         uint8 kind;
         int32 a, b;
         const uint8_t* archive;
         uint32 archiveLen;
         if (!(in.Value(kind) && in.Value(a) && in.Value(b) && in.Chunk(archive, archiveLen))) return 0;
         const String p = StructuredPath(kind, a, b);
         const TesseraPathTarget t = ParseTesseraPath(p);
         FUZZ_CHECK(t.kind == static_cast<uint32>(TESSERA_PATH_NODE + kind % 3));
         FUZZ_CHECK(t.id == (((kind % 3) == 1) ? b : a));
         if (t.kind == TESSERA_PATH_LINK)
            FUZZ_CHECK((t.ownerID == a) && (GetTesseraLinkOwner(t.linkKey) == a) && (GetTesseraLinkID(t.linkKey) == b));
         Entry(w, p, ReadArchive(archive, archiveLen));
         break;
      }
      case 2:
         w.AutomationUpdateBatchEnding();
         break;
      case 3:
      {
         uint8 which;
         if (!in.Value(which)) return 0;
         w.ServerPonged((which % 2) ? "other" : "tq_dld");
         FUZZ_CHECK(w.downloaded || (which % 2));
         break;
      }
      case 4:
         w.AutomationGatewayConnectionStateChanged();
         FUZZ_CHECK(w.nodes.IsEmpty() && w.links.IsEmpty() && w.trisets.IsEmpty() && !w.downloaded);
         break;
      default:
      {
         float32 x, y, spread;
         int16 row, output;
         uint8 aux;
         if (!(in.Value(x) && in.Value(y) && in.Value(spread) && in.Value(row) && in.Value(output) && in.Value(aux)))
            return 0;
         Lookup(w, Point(x, y), spread, row, output, (aux % 2) != 0);
         break;
      }
      }
   }

   (void)w.GetTesseraWarningFlags();
   FUZZ_CHECK(w.RecomputeConvexHull().IsOK());
   // Every corner is a node; a node at NaN compares with nothing, so such a map's chain may pass a node twice.
   FUZZ_CHECK(w.hull.GetNumItems() <= 2 * w.nodes.GetNumItems());
   for (uint32 i = 0; i < w.hull.GetNumItems(); i++) FUZZ_CHECK(w.nodes.ContainsKey(w.hull[i]));
   TesseraWatcher copy(2, nullptr);
   FUZZ_CHECK(copy.CopyTesseraContentsFrom(w).IsOK());
   FUZZ_CHECK(copy.CalculateChecksum() == w.CalculateChecksum());
   return 0;
}
