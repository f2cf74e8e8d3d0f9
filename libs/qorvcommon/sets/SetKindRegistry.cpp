/*
 * Maps type codes to pool makers in one process-wide table with a fixed array per family.
 * Registering replaces or appends an entry and finding scans the filled part. Both hold the
 * table's mutex, so a lookup never sees a half-written entry.
 */
#include "qorvcommon/sets/SetKindRegistry.h"

#include "corvid/support/Mutex.h"
#include "corvid/util/ProcessWide.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

struct RegistryEntry
{
   uint32 typeCode;
   SetPoolMaker maker;
};

constexpr uint32 MAX_KINDS_PER_FAMILY = 32;

struct SetKindTable
{
   Mutex mutex;
   // The first index is the numeric SetFamily value, 0 or 1, so a third family needs both arrays
   // widened.
   RegistryEntry entries[2][MAX_KINDS_PER_FAMILY] = {};
   uint32 counts[2] = {0, 0};
};

// Built on first use, so that registrations made during static initialisation find it whatever the file order.
SetKindTable& GetSetKindTable()
{
   static ProcessWide<SetKindTable> _registry;
   return _registry.Get();
}

} // namespace

status_t RegisterSetKind(SetFamily family, uint32 typeCode, SetPoolMaker maker)
{
   SetKindTable& r = GetSetKindTable();
   MutexGuard mg(r.mutex);
   const uint32 f = static_cast<uint32>(family);
   for (uint32 i = 0; i < r.counts[f]; i++)
      if (r.entries[f][i].typeCode == typeCode)
      {
         r.entries[f][i].maker = maker;
         return B_NO_ERROR;
      }
   // Tested after the search, so a code already present can still get a new maker when all 32
   // entries are taken.
   if (r.counts[f] >= MAX_KINDS_PER_FAMILY) return B_OUT_OF_MEMORY;
   r.entries[f][r.counts[f]++] = RegistryEntry{typeCode, maker};
   return B_NO_ERROR;
}

SetPoolMaker FindSetKind(SetFamily family, uint32 typeCode)
{
   SetKindTable& r = GetSetKindTable();
   MutexGuard mg(r.mutex);
   const uint32 f = static_cast<uint32>(family);
   for (uint32 i = 0; i < r.counts[f]; i++)
      if (r.entries[f][i].typeCode == typeCode) return r.entries[f][i].maker;
   return nullptr;
}

} // namespace qorvcommon
