/*
 * Sends and receives datagrams through a UDP socket. Write() fans a packet out to the destination
 * list by calling WriteTo() for each entry, while ReadFrom() records the sender of what arrives.
 */
#include "corvid/dataio/UDPSocketDataIO.h"

#include "corvid/util/NetworkUtilityFunctions.h"

namespace corvid
{

UDPSocketDataIO::UDPSocketDataIO(const ConstSocketRef& sock, bool blocking) : _sock(sock)
{
   (void)SetBlockingIOEnabled(blocking);
   // GetPacketSendDestination() returns entry 0 unchecked, so the list needs an entry from the
   // start.
   if (_sendTo.AddTail(IPAddressAndPort()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
}

UDPSocketDataIO::~UDPSocketDataIO() = default;

status_t UDPSocketDataIO::SetBlockingIOEnabled(bool blocking)
{
   const status_t ret = SetSocketBlockingEnabled(_sock, blocking);
   if (ret.IsOK()) _blocking = blocking;
   return ret;
}

status_t UDPSocketDataIO::SetPacketSendDestination(const IPAddressAndPort& dest)
{
   _sendTo.Clear();
   return _sendTo.AddTail(dest);
}

status_t UDPSocketDataIO::SetPacketSendDestinations(const Queue<IPAddressAndPort>& dests)
{
   if (dests.IsEmpty()) return B_BAD_ARGUMENT;
   // Copying aside and then swapping keeps the old destinations when the copy fails.
   Queue<IPAddressAndPort> copy;
   const status_t ret = copy.CopyFrom(dests);
   if (ret.IsOK()) _sendTo.SwapContents(copy);
   return ret;
}

int32 UDPSocketDataIO::Write(const void* buffer, uint32 size)
{
   int32 best = 0;
   bool anyFailed = false, anySucceeded = false;
   for (uint32 i = 0; i < _sendTo.GetNumItems(); i++)
   {
      const int32 r = WriteTo(buffer, size, _sendTo[i]);
      if (r < 0)
         anyFailed = true;
      else
      {
         anySucceeded = true;
         if (r > best) best = r;
      }
   }
   // Results of 100 and -1 give 100, 0 and -1 give 0, and only failures give -1.
   return (anyFailed && !anySucceeded) ? -1 : best;
}

int32 UDPSocketDataIO::ReadFrom(void* buffer, uint32 size, IPAddressAndPort& retPacketSource)
{
   // Preset so that the source has a defined value even when the receive call fills in nothing.
   IPAddress ip = invalidIP;
   uint16 port = 0;
   const int32 ret = ReceiveDataUDP(_sock, buffer, size, _blocking, &ip, &port);
   retPacketSource = IPAddressAndPort(ip, port);
   // Read() passes this very member as retPacketSource; for direct callers of ReadFrom() the
   // assignment is what updates it.
   _lastPacketReceivedFrom = retPacketSource;
   return ret;
}

int32 UDPSocketDataIO::WriteTo(const void* buffer, uint32 size, const IPAddressAndPort& packetDest)
{
   return SendDataUDP(_sock, buffer, size, _blocking, packetDest.GetIPAddress(), packetDest.GetPort());
}

} // namespace corvid
