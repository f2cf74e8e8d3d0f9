// A byte stream over a connected TCP socket.
#ifndef CORVID_DATAIO_TCPSOCKETDATAIO_H
#define CORVID_DATAIO_TCPSOCKETDATAIO_H

#include "corvid/util/DataIO.h"

namespace corvid
{

/** Reads and writes a stream socket. Output that moves no byte for GetOutputStallLimit() (three minutes)
 *  counts as stalled. After Shutdown() it holds no socket and transfers return -1. */
class TCPSocketDataIO : public DataIO
{
public:
   /** Puts the socket into the requested blocking mode; the mode stays blocking when that fails. */
   TCPSocketDataIO(const ConstSocketRef& sock, bool blocking);
   ~TCPSocketDataIO() override;

   int32 Read(void* buffer, uint32 size) override;
   int32 Write(const void* buffer, uint32 size) override;

   uint64 GetOutputStallLimit() const override { return _stallLimit; }
   void SetOutputStallLimit(uint64 limit) { _stallLimit = limit; }

   /** Pushes out what Nagle's algorithm holds back (does nothing while the algorithm is off). */
   void FlushOutput() override;

   /** Lets go of the socket (it closes when its last reference goes). */
   void Shutdown() override { _sock.Reset(); }

   const ConstSocketRef& GetReadSelectSocket() const override { return _sock; }
   const ConstSocketRef& GetWriteSelectSocket() const override { return _sock; }

   /** The mode changes only when the system call succeeds. */
   status_t SetBlockingIOEnabled(bool blocking);
   bool IsBlockingIOEnabled() const { return _blocking; }

   /** The setting changes only when the system call succeeds. */
   status_t SetNaglesAlgorithmEnabled(bool enabled);
   bool IsNaglesAlgorithmEnabled() const { return _naglesEnabled; }

private:
   ConstSocketRef _sock;
   bool _blocking = true;
   bool _naglesEnabled = true;
   uint64 _stallLimit = 180000000; // three minutes
};

using TCPSocketDataIORef = Ref<TCPSocketDataIO>;

} // namespace corvid

#endif
