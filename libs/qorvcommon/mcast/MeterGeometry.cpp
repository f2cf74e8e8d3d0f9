/*
 * Keeps a system's multicast target, system key and block table, moves them to and from archives,
 * and turns a stream number into an address, a port and a joined receive socket. Copies share one
 * block table: reads go through GetChunks(), while PutChunk() goes through GetOwnChunks(), which
 * copies a shared table before it is changed. SetFromArchive() reads into locals and replaces the
 * members at the end, so a refused archive changes nothing. GetMulticastStreamLocation() alone
 * works out where a stream is; ToString() and CreateUDPMulticastReceiveSocket() both rely on it.
 */
#include "qorvcommon/mcast/MeterGeometry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace qorvcommon
{

status_t MeterGeometry::SaveToArchive(Message& archive) const
{
   archive.what = METER_GEOMETRY_TYPE_CODE;
   status_t first;
   // Remembers the first error only, so a later success or a different failure cannot hide it.
   const auto keep = [&first](status_t ret)
   {
      if (first.IsOK() && ret.IsError()) first = ret;
   };
   keep(archive.AddFlat("mg_mt", _multicastTarget));
   keep(archive.AddInt32("mg_sk", _systemKey));
   for (auto it = GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      // SetFromArchive() pairs the two fields by index, so a block's key and its location must be
      // added together and in the same order.
      keep(archive.AddFlat("mg_cps", it.CurrentKey()));
      uint8 flat[MeterDataLocation::FlattenedSize()];
      it.CurrentValue().Flatten(flat);
      keep(archive.AddData("mg_mdl", METER_DATA_LOCATION_TYPE_CODE, flat, sizeof(flat)));
   }
   return first;
}

const MeterChunkTable& MeterGeometry::GetChunks() const
{
   // Lets a geometry without blocks hand out a reference without allocating a table; it is const
   // and shared by all such geometries.
   static const MeterChunkTable empty;
   return _chunks() ? _chunks()->table : empty;
}

MeterChunkTable* MeterGeometry::GetOwnChunks()
{
   // A count of 1 means that no copy shares the table, so it can be changed in place.
   if ((_chunks()) && (_chunks()->GetRefCount() == 1)) return &_chunks()->table;
   SharedChunks* own = newnothrow SharedChunks;
   if (own == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return nullptr;
   }
   // Holds the new table from here on, so that a failed copy below releases it while _chunks still
   // refers to the old one.
   const Ref<SharedChunks> ref(own);
   if ((_chunks()) && (own->table.CopyFrom(_chunks()->table).IsError())) return nullptr;
   _chunks = ref;
   return &own->table;
}

status_t MeterGeometry::PutChunk(const BlockAddressSet& block, const MeterDataLocation& location)
{
   MeterChunkTable* table = GetOwnChunks();
   return table ? table->Put(block, location) : B_OUT_OF_MEMORY;
}

uint32 MeterGeometry::CountStreams() const
{
   // One flag for each value a uint8 group can take, so the index cannot leave the array.
   bool used[256] = {};
   uint32 ret = 0;
   for (auto it = GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      bool& u = used[it.CurrentValue().group];
      if (!u) ret++;
      u = true;
   }
   return ret;
}

status_t MeterGeometry::SetFromArchive(const Message& archive, uint64 cpuCeilingNanos)
{
   // Counted before anything is read: a table of more blocks than a geometry may hold costs one look.
   uint32 numBlocks = 0;
   if ((archive.GetInfo("mg_cps", nullptr, &numBlocks).IsOK()) && (numBlocks > MAX_METER_GEOMETRY_BLOCKS))
      return B_METER_GEOMETRY_TOO_LARGE;

   uint32 targetType = 0;
   IPAddressAndPort target;
   // A missing target, one of another type and one that cannot be read all end as the default
   // target, and reading goes on with the key.
   if ((archive.GetInfo("mg_mt", &targetType).IsError()) || (targetType != IPAddressAndPort::TypeCode()) ||
       (archive.FindFlat("mg_mt", 0, target).IsError()))
      target = IPAddressAndPort();

   int32 key = 0;
   if (archive.FindInt32("mg_sk", key).IsError()) key = 0;

   // Read into a table of its own, taken only when it is within the bounds.
   Ref<SharedChunks> chunks;
   status_t ret;
   bool groups[256] = {};
   uint32 numGroups = 0;
   // The clock is read every few dozen blocks: a block costs a few microseconds to read and put.
   static constexpr uint64 BLOCKS_PER_CLOCK_READ = 64;
   CpuCeiling cpu(cpuCeilingNanos, BLOCKS_PER_CLOCK_READ, numBlocks);
   for (uint32 i = 0; i < numBlocks; i++)
   {
      if (cpu.IsPast(numBlocks - i)) return B_METER_GEOMETRY_TOO_LARGE;
      BlockAddressSet block;
      // The table ends at the first block without a readable key or location; the pairs before it
      // are kept and this is not reported as an error.
      if (archive.FindFlat("mg_cps", i, block).IsError()) break;

      const void* bytes = nullptr;
      uint32 numBytes = 0;
      MeterDataLocation location;
      if ((archive.FindData("mg_mdl", METER_DATA_LOCATION_TYPE_CODE, i, &bytes, &numBytes).IsError()) ||
          (location.Unflatten(static_cast<const uint8*>(bytes), numBytes).IsError()))
         break;

      // Counts a group only when it is first seen: blocks in groups 0, 0 and 1 make two streams,
      // and the seventeenth distinct group refuses the archive. The members are still untouched
      // here.
      if ((!groups[location.group]) && (++numGroups > MAX_METER_GEOMETRY_STREAMS)) return B_METER_GEOMETRY_TOO_LARGE;
      groups[location.group] = true;
      // The table is made for the first complete pair, so an archive without blocks leaves the
      // reference null, which is how a geometry without blocks is kept.
      if (chunks() == nullptr)
      {
         chunks.SetRef(newnothrow SharedChunks);
         if (chunks() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            ret = B_OUT_OF_MEMORY;
            break;
         }
      }
      if (chunks()->table.Put(block, location).IsError()) ret = B_OUT_OF_MEMORY; // the loop goes on with the next pair
   }
   // The members change only from here on. This point is also reached after a failed allocation or
   // insertion: the geometry then takes what was read, and ret tells the caller that blocks are
   // lacking.
   _multicastTarget = target;
   _systemKey = key;
   _chunks = chunks;
   return ret;
}

String MeterGeometry::ToString() const
{
   // The signed key is shown as unsigned, so -1 reads as 4294967295.
   String ret = String("MeterGeometry:  MulticastTarget is [%1], SystemKey is %2\n")
                    .Arg(_multicastTarget.ToString(true, true))
                    .Arg(static_cast<uint32>(_systemKey));
   bool groupsUsed[256] = {};
   for (auto it = GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      ret += String("   [%1] -> [%2]\n").Arg(it.CurrentKey().ToString()).Arg(it.CurrentValue().ToString());
      groupsUsed[it.CurrentValue().group] = true;
   }
   for (uint32 g = 0; g < 256; g++)
   {
      if (!groupsUsed[g]) continue;
      ret += String("  Multicast group #%1 is at location %2\n")
                 .Arg(g)
                 .Arg(GetMulticastStreamLocation(static_cast<uint8>(g)).ToString(true, true));
   }
   return ret;
}

bool MeterGeometry::operator==(const MeterGeometry& rhs) const
{
   if ((_multicastTarget != rhs._multicastTarget) || (_systemKey != rhs._systemKey)) return false;
   if (SharesChunksWith(rhs)) return true;
   const MeterChunkTable& mine = GetChunks();
   const MeterChunkTable& theirs = rhs.GetChunks();
   // With equal counts and unique keys, finding each of this table's blocks in the other one
   // proves that the other holds no extra block, so one pass is enough.
   if (mine.GetNumItems() != theirs.GetNumItems()) return false;
   for (auto it = mine.GetIterator(); it.HasCurrent(); it++)
   {
      const MeterDataLocation* other = theirs.Get(it.CurrentKey());
      if ((other == nullptr) || (*other != it.CurrentValue())) return false;
   }
   return true;
}

IPAddressAndPort MeterGeometry::GetMulticastStreamLocation(uint8 meterStream) const
{
   const IPAddress& targetIP = _multicastTarget.GetIPAddress();
   if ((targetIP == invalidIP) || (_multicastTarget.GetPort() == 0)) return IPAddressAndPort(invalidIP, 0);

   static const ConditionalFeature _fb10390(0, 10390, false, 0xFFFFFFFFFFFFFFFFULL);
   // Read once, at the first call with a usable target; a later change of the flag has no effect
   // in the running process.
   static const bool _printMeterMulticastAddresses = IsDebugFlagEnabled("print_meter_multicast_addresses");

   IPAddress ip = targetIP;
   // With the feature enabled every stream keeps the target's own address, and the streams then
   // differ by port only.
   if (!_fb10390.IsEnabled()) ip.SetLowBits(targetIP.GetLowBits() + meterStream); // wraps within the low half
   // Maps the sum into 20000 to 65535, so the cast to uint16 loses nothing. Target port 5000 and
   // stream 3 give 5003 + 20000 = 25003; target port 65535 and stream 1 give 65536 % 45536 + 20000
   // = 40000. The 256 streams of one target get distinct ports, since the modulus is larger than
   // 256.
   const uint32 port = ((static_cast<uint32>(_multicastTarget.GetPort()) + meterStream) % 45536) + 20000;
   const IPAddressAndPort ret(ip, static_cast<uint16>(port));

   if (_printMeterMulticastAddresses)
      printf("MeterGeometry::GetMulticastStreamLocation(target=[%s] meterStream=%u) -> ret=[%s]\n",
             _multicastTarget.ToString(true, true).Cstr(), static_cast<unsigned>(meterStream),
             ret.ToString(true, true).Cstr());
   return ret;
}

ConstSocketRef MeterGeometry::CreateUDPMulticastReceiveSocket(uint8 meterStream) const
{
   ConstSocketRef sock = CreateUDPSocket();
   const IPAddressAndPort location = GetMulticastStreamLocation(meterStream);
   if (sock() == nullptr) return ConstSocketRef();
   if (BindUDPSocket(sock, location.GetPort(), nullptr, invalidIP, true).IsError()) return ConstSocketRef();
   if (SetSocketBlockingEnabled(sock, false).IsError()) return ConstSocketRef();

   const Queue<uint32> interfaceIndices = GetAppropriateMulticastInterfaceIndices(true);
   Queue<IPAddress> groups;
   if ((MakeIPv6MulticastAddresses(location.GetIPAddress(), interfaceIndices, groups).IsError()) || (groups.IsEmpty()))
      return ConstSocketRef();

   uint32 numJoined = 0;
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      const String groupText = Inet_NtoA(groups[i], false);
      // A failed join is logged and the loop goes on, so one unusable interface does not cost the
      // stream its reception on the others.
      const status_t ret = AddSocketToMulticastGroup(sock, groups[i]);
      if (ret.IsOK())
      {
         numJoined++;
         LogTime(LOG_LEVEL_TRACE, "Added socket %i to multicast group %s\n", sock.GetFileDescriptor(),
                 groupText.Cstr());
      }
      else
         LogTime(LOG_LEVEL_WARNINGS, "Unable to add UDP socket %i to multicast group %s [%s]\n",
                 sock.GetFileDescriptor(), groupText.Cstr(), ret());
   }
   return (numJoined > 0) ? sock : ConstSocketRef();
}

} // namespace qorvcommon
