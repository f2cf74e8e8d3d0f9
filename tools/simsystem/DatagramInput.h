// Reading the datagrams waiting on a responder session's UDP socket.
#ifndef SIMSYSTEM_DATAGRAMINPUT_H
#define SIMSYSTEM_DATAGRAMINPUT_H

#include "corvid/dataio/PacketDataIO.h"

namespace simsystem
{

/** Reads datagrams into buffer until maxBytes have come or none is left, passing each one's size and source to
 *  handle(io, numBytes, source). Returns the bytes read, or -1 when the data IO is not a packet one. */
template <typename HandleT>
corvid::int32 ReadDatagrams(corvid::DataIO* dataIO, corvid::uint8* buffer, corvid::uint32 bufferSize,
                            corvid::uint32 maxBytes, HandleT handle)
{
   corvid::PacketDataIO* io = dynamic_cast<corvid::PacketDataIO*>(dataIO);
   if (io == nullptr) return -1;
   corvid::uint32 total = 0;
   while (total < maxBytes)
   {
      corvid::IPAddressAndPort source;
      const corvid::int32 numRead = io->ReadFrom(buffer, bufferSize, source);
      if (numRead <= 0) break;
      total += static_cast<corvid::uint32>(numRead);
      handle(*io, static_cast<corvid::uint32>(numRead), source);
   }
   return static_cast<corvid::int32>(total);
}

} // namespace simsystem

#endif
