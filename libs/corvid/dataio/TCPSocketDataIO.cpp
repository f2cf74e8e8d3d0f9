#include "corvid/dataio/TCPSocketDataIO.h"

#include <sys/ioctl.h>

#include <cerrno>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include "corvid/util/NetworkUtilityFunctions.h"

namespace corvid
{

TCPSocketDataIO::TCPSocketDataIO(const ConstSocketRef& sock, bool blocking) : _sock(sock)
{
   (void)SetBlockingIOEnabled(blocking);
}

TCPSocketDataIO::~TCPSocketDataIO() = default;

int32 TCPSocketDataIO::Read(void* buffer, uint32 size)
{
   return ReceiveData(_sock, buffer, size, _blocking);
}

int32 TCPSocketDataIO::Write(const void* buffer, uint32 size)
{
   return SendData(_sock, buffer, size, _blocking);
}

void TCPSocketDataIO::FlushOutput()
{
   if ((_sock()) && (_naglesEnabled))
   {
#ifdef SIOCOUTQNSD
      // Nothing written is still unsent, so Nagle's algorithm holds nothing back: one call instead of three. A
      // stream socket that is not TCP (a local socket pair) has no Nagle's algorithm and nothing to push.
      int unsent = 0;
      if (ioctl(_sock.GetFileDescriptor(), SIOCOUTQNSD, &unsent) == 0)
      {
         if (unsent == 0) return;
      }
      else if ((errno == ENOTTY) || (errno == EOPNOTSUPP))
         return;
#endif
      // Switching Nagle off and sending nothing makes the kernel send what it holds back.
      (void)SetSocketNaglesAlgorithmEnabled(_sock, false);
      (void)SendData(_sock, nullptr, 0, _blocking);
      (void)SetSocketNaglesAlgorithmEnabled(_sock, true);
   }
}

status_t TCPSocketDataIO::SetBlockingIOEnabled(bool blocking)
{
   const status_t ret = SetSocketBlockingEnabled(_sock, blocking);
   if (ret.IsOK()) _blocking = blocking;
   return ret;
}

status_t TCPSocketDataIO::SetNaglesAlgorithmEnabled(bool enabled)
{
   const status_t ret = SetSocketNaglesAlgorithmEnabled(_sock, enabled);
   if (ret.IsOK()) _naglesEnabled = enabled;
   return ret;
}

} // namespace corvid
