// A processor system's description of its meter streams: the multicast target from which every stream's group
// and port follow, the system key that its meter packets carry, and for each block of control-point addresses
// where its values travel. Also the two rules every receiver applies alike: where stream n is, and how its
// receive socket is opened.
#ifndef QORVCOMMON_MCAST_METERGEOMETRY_H
#define QORVCOMMON_MCAST_METERGEOMETRY_H

#include "corvid/message/Message.h"
#include "corvid/reflector/ServerComponent.h"
#include "corvid/util/CpuCeiling.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Socket.h"
#include "qorvcommon/mcast/MeterDataLocation.h"
#include "qorvcommon/sets/BlockAddressSet.h"

namespace qorvcommon
{

/** What-code of a geometry archive ('mtgm'). */
inline constexpr uint32 METER_GEOMETRY_TYPE_CODE = 0x6D74676D;

/** What a geometry read from an archive may hold: a system names a stream or two (and the clock stream, which no
 *  block needs) and a block per kind of meter it sends, so these are many times that. Each stream a receiver wants
 *  costs a socket and a thread, each block a look per subscribed address: past either bound the archive is refused
 *  whole (B_METER_GEOMETRY_TOO_LARGE), before its blocks are read. */
inline constexpr uint32 MAX_METER_GEOMETRY_BLOCKS = 1024;
inline constexpr uint32 MAX_METER_GEOMETRY_STREAMS = 16;

/** A geometry archive names more blocks or streams than a geometry read from outside may hold. */
inline constexpr status_t B_METER_GEOMETRY_TOO_LARGE("Meter Geometry Too Large");

class IUDPPacketReceiver;
class IMulticastUDPSocketObject;

/** A geometry's table of blocks, shared by the copies of a geometry until one of them changes it. */
using MeterChunkTable = Hashtable<BlockAddressSet, MeterDataLocation>;

class MeterGeometry : public RefCountable
{
public:
   /** The invalid target with port 0, system key 0, no blocks. */
   MeterGeometry() = default;
   MeterGeometry(const IPAddressAndPort& multicastTarget, int32 systemKey)
       : _multicastTarget(multicastTarget), _systemKey(systemKey)
   {
   }
   /** A copy shares the table (the connection's, the hub's and the gateway's copies are one table). */
   MeterGeometry(const MeterGeometry& rhs)
       : RefCountable(), _multicastTarget(rhs._multicastTarget), _systemKey(rhs._systemKey), _chunks(rhs._chunks)
   {
   }
   MeterGeometry& operator=(const MeterGeometry& rhs)
   {
      _multicastTarget = rhs._multicastTarget;
      _systemKey = rhs._systemKey;
      _chunks = rhs._chunks;
      return *this;
   }
   ~MeterGeometry() override = default;

   const IPAddressAndPort& GetMulticastTarget() const { return _multicastTarget; }
   int32 GetSystemKey() const { return _systemKey; }
   /** The table of blocks and their locations, in insertion order. Its entries stay where they are for as long as
    *  this geometry is not changed (copies of it may be). */
   const MeterChunkTable& GetChunks() const;
   /** Whether both share one table (then their tables are equal). */
   bool SharesChunksWith(const MeterGeometry& rhs) const { return _chunks() == rhs._chunks(); }

   void SetMulticastTarget(const IPAddressAndPort& target) { _multicastTarget = target; }
   void SetSystemKey(int32 key) { _systemKey = key; }
   /** Puts one block (an equal block keeps its place and takes the new location). */
   status_t PutChunk(const BlockAddressSet& block, const MeterDataLocation& location);

   /** Writes the 'mtgm' archive; the first failing addition's status (later fields are still added). */
   status_t SaveToArchive(Message& archive) const;

   /** Replaces everything from the archive. Missing or malformed parts read as the invalid target, key 0 or the
    *  end of the table; a failed table insertion is reported (B_OUT_OF_MEMORY). An archive whose table would hold
    *  more than MAX_METER_GEOMETRY_BLOCKS blocks or more than MAX_METER_GEOMETRY_STREAMS streams, or whose reading
    *  takes more than cpuCeilingNanos of the thread's processor time, is refused (B_METER_GEOMETRY_TOO_LARGE), and
    *  the geometry stays as it was. */
   status_t SetFromArchive(const Message& archive, uint64 cpuCeilingNanos = DEFAULT_CPU_CEILING_NANOS);

   /** The streams the blocks name (distinct groups). */
   uint32 CountStreams() const;

   /** A multi-line description: target and key, one line per block, one line per stream used. */
   String ToString() const;

   /** Same target (address, interface index and port), same key, same blocks with the same locations in any
    *  order. */
   bool operator==(const MeterGeometry& rhs) const;
   bool operator!=(const MeterGeometry& rhs) const { return !(*this == rhs); }

   /** Stream meterStream's group address (without scope prefix) and UDP port; the invalid address with port 0
    *  when the target is invalid or has port 0. */
   IPAddressAndPort GetMulticastStreamLocation(uint8 meterStream) const;

   /** A non-blocking UDP socket bound to the stream's port (shared) and joined to its group on every multicast
    *  interface; null when it cannot be bound or no group could be joined. */
   ConstSocketRef CreateUDPMulticastReceiveSocket(uint8 meterStream) const;

   /** Opens the stream's socket and wraps it in an event-loop session that feeds receiver; retObject becomes the
    *  handle that keeps the session's stream open. Null (retObject untouched) when the socket cannot be opened
    *  or memory runs out; the caller adds the session to its loop with retSocket. */
   Ref<AbstractReflectSession> CreateUDPSocketSessionAndObject(IUDPPacketReceiver* receiver, uint8 meterStream,
                                                               Ref<IMulticastUDPSocketObject>& retObject,
                                                               ConstSocketRef& retSocket) const;

private:
   struct SharedChunks : public RefCountable
   {
      MeterChunkTable table;
   };

   /** The table to change: this geometry's own (a shared one is copied first); null without memory. */
   MeterChunkTable* GetOwnChunks();

   IPAddressAndPort _multicastTarget;
   int32 _systemKey = 0;
   Ref<SharedChunks> _chunks; // null: no blocks
};

} // namespace qorvcommon

#endif
