// Drives one trajectory watcher with a stream of operations read from the input: database entries under arbitrary
// or well-formed paths (with arbitrary archives, or none for a removal), index events, batch ends, connection
// changes, and position, parameter and text-command queries. Checks that the tables stay within their limits, that
// the start times are ordered, within int64 and one per index entry, that a search lands where it should, and that
// a copy reads the same.
//
// Operations, each one byte (taken modulo 7) and its operands:
//   0 [u32 length][path][u32 length][flat archive]         entry under a raw path (an empty archive removes)
//   1 [i32 id][u32 length][flat archive]                   entry "default/traj/1/I<id>"
//   2 [u8 kind][u32 position][i32 id]                      index: cleared, "I<id>" inserted, or removed
//   3 batch end; 4 connection change
//   5 [u8 table][u64 offset][u64 limit][i32 hint][u8 token] position and parameter at an offset
//   6 [u8 table][f32 rate][u64 from][u64 to][u64 limit]     text commands over a span
#include <algorithm>
#include <cmath>

#include "FuzzSupport.h"
#include "qorvcommon/watchers/TrajectoryWatcher.h"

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

void CheckTables(const TrajectoryWatcher& w)
{
   FUZZ_CHECK(w.nodes.GetNumItems() <= MAX_TRAJECTORY_NODES);
   FUZZ_CHECK(w.nodeOrder.GetNumItems() <= MAX_TRAJECTORY_NODES);
   w.EnsureNanosecondCountsUpdated();
   for (const Queue<uint64>& c : w.nanosecondCounts)
   {
      FUZZ_CHECK(c.GetNumItems() == w.nodeOrder.GetNumItems());
      for (uint32 i = 0; i < c.GetNumItems(); i++)
      {
         FUZZ_CHECK(c[i] <= static_cast<uint64>(INT64_MAX));
         if (i > 0) FUZZ_CHECK(c[i - 1] <= c[i]);
      }
   }
}

bool IsFinite(const Point& p)
{
   return std::isfinite(p.x()) && std::isfinite(p.y());
}

void Query(const TrajectoryWatcher& w, uint32 table, uint64 offset, uint64 limit, int32 hint, int16 token)
{
   const uint32 t = table % NUM_TRAJECTORY_TABLES;
   const Queue<uint64>& c = w.nanosecondCounts[t];
   uint64 wrapped = offset;
   int32 index = hint;
   const CoreTrajectoryNode* node = w.FindPosition(t, wrapped, limit, index);
   const uint32 n = c.GetNumItems();
   if (n == 0)
   {
      FUZZ_CHECK((node == nullptr) && (index == 0));
      return;
   }
   FUZZ_CHECK((index >= 0) && (static_cast<uint32>(index) < n));
   FUZZ_CHECK(node == w.GetNthTrajectoryNode(index));
   if (wrapped != offset) FUZZ_CHECK((t == 0) && (wrapped < c[n - 1]) && (offset <= limit));
   const uint32 i = static_cast<uint32>(index);
   FUZZ_CHECK((i == 0) || (c[i] <= wrapped));        // the last start at or before the offset...
   FUZZ_CHECK((i + 1 == n) || (c[i + 1] > wrapped)); // ...and the next one after it

   Point p(NAN, NAN);
   int32 again = hint;
   const status_t ret = w.GetPositionAtNanosecondOffset(t, offset, limit, p, again);
   FUZZ_CHECK(again == index);
   const CoreTrajectoryNode* next = w.GetNthTrajectoryNode(index + 1);
   if (ret.IsOK() && IsFinite(node->GetPosition()) && ((next == nullptr) || IsFinite(next->GetPosition())))
      FUZZ_CHECK(IsFinite(p));

   float32 v = 0.0f;
   again = hint;
   const status_t pr = w.GetParameterAtNanosecondOffset(t, token, offset, limit, v, again);
   FUZZ_CHECK(pr.IsOK() || (pr == B_DATA_NOT_FOUND) || (pr == B_BAD_ARGUMENT));

   // A fade between two levels in the fader's range stays between them, whatever the law.
   if (pr.IsOK() && (token == TRAJECTORY_PARAMETER_LEVEL) && next && (again == index))
   {
      const float32 a = node->GetLevel(), b = next->GetLevel();
      if ((a >= -90.0f) && (a <= 10.0f) && (b >= -90.0f) && (b <= 10.0f))
         FUZZ_CHECK((v >= std::min(a, b) - 0.01f) && (v <= std::max(a, b) + 0.01f));
   }
}

void Commands(const TrajectoryWatcher& w, uint32 table, float32 rate, uint64 from, uint64 to, uint64 limit)
{
   Queue<String> commands;
   int32 fromIndex = 0, toIndex = 0;
   FUZZ_CHECK(
       w.GetTextCommandsInRange(table % NUM_TRAJECTORY_TABLES, rate, from, to, limit, commands, fromIndex, toIndex)
           .IsOK());
   FUZZ_CHECK(commands.GetNumItems() <= MAX_TRAJECTORY_TEXT_COMMANDS);
   for (uint32 i = 0; i < commands.GetNumItems(); i++) FUZZ_CHECK(commands[i].HasChars());
}

int16 PickToken(uint8 pick)
{
   const int16 tokens[] = {TRAJECTORY_PARAMETER_CROSSFADE, TRAJECTORY_PARAMETER_SPREAD, TRAJECTORY_PARAMETER_LEVEL,
                           static_cast<int16>(0x8035)};
   return tokens[pick % 4];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   TrajectoryWatcher w(1, nullptr);
   corvid_fuzz::FuzzInputReader in(data, size);
   uint8 op;
   while (in.Value(op))
   {
      switch (op % 7)
      {
      case 0:
      {
         const uint8_t *path, *archive;
         uint32 pathLen, archiveLen;
         if (!(in.Chunk(path, pathLen) && in.Chunk(archive, archiveLen))) return 0;
         w.AutomationEntryUpdated(String(reinterpret_cast<const char*>(path), pathLen),
                                  ReadArchive(archive, archiveLen));
         break;
      }
      case 1:
      {
         int32 id;
         const uint8_t* archive;
         uint32 archiveLen;
         if (!(in.Value(id) && in.Chunk(archive, archiveLen))) return 0;
         const MessageRef entry = ReadArchive(archive, archiveLen);
         w.AutomationEntryUpdated(String("default/traj/1/I%1").Arg(id), entry);
         CoreTrajectoryNode fresh;
         const Ref<CoreTrajectoryNode>* stored = w.nodes.Get(id);
         if (entry() == nullptr)
            FUZZ_CHECK(stored == nullptr);
         else if (stored && fresh.SetFromArchive(*entry()).IsOK())
            FUZZ_CHECK((*stored)()->CalculateChecksum() == fresh.CalculateChecksum());
         break;
      }
      case 2:
      {
         uint8 kind;
         uint32 position;
         int32 id;
         if (!(in.Value(kind) && in.Value(position) && in.Value(id))) return 0;
         const uint32 before = w.nodeOrder.GetNumItems();
         if (kind % 3 == 0)
            w.NodeIndexCleared("default/traj/1");
         else if (kind % 3 == 1)
         {
            w.NodeIndexEntryInserted("default/traj/1", position, String("I%1").Arg(id));
            if ((id < 0) || (position > before)) FUZZ_CHECK(w.nodeOrder.GetNumItems() == before);
         }
         else
         {
            w.NodeIndexEntryRemoved("default/traj/1", position, "x");
            FUZZ_CHECK(w.nodeOrder.GetNumItems() == ((position < before) ? before - 1 : before));
         }
         break;
      }
      case 3:
         w.AutomationUpdateBatchEnding();
         FUZZ_CHECK(!w.contentsChanged);
         break;
      case 4:
         w.AutomationGatewayConnectionStateChanged();
         FUZZ_CHECK(w.nodes.IsEmpty() && w.nodeOrder.IsEmpty());
         break;
      case 5:
      {
         uint8 table, token;
         uint64 offset, limit;
         int32 hint;
         if (!(in.Value(table) && in.Value(offset) && in.Value(limit) && in.Value(hint) && in.Value(token))) return 0;
         CheckTables(w);
         Query(w, table, offset, limit, hint, PickToken(token));
         break;
      }
      default:
      {
         uint8 table;
         float32 rate;
         uint64 from, to, limit;
         if (!(in.Value(table) && in.Value(rate) && in.Value(from) && in.Value(to) && in.Value(limit))) return 0;
         Commands(w, table, rate, from, to, limit);
         break;
      }
      }
   }

   CheckTables(w);
   TrajectoryWatcher copy(2, nullptr);
   FUZZ_CHECK(copy.CopyTrajectoryContentsFrom(w).IsOK());
   CheckTables(copy);
   for (uint32 t = 0; t < NUM_TRAJECTORY_TABLES; t++) FUZZ_CHECK(copy.nanosecondCounts[t] == w.nanosecondCounts[t]);
   return 0;
}
