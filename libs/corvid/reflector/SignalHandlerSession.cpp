/*
 * Turns a signal into an orderly end of the event loop by way of a socket pair. The part that runs
 * in signal context sets a flag and writes one byte; the loop's thread later reads that byte in
 * DoInput(), where logging is allowed, and ends the server. The session registers only after the
 * base class has attached, and unregisters before the base class detaches.
 */
#include "corvid/reflector/SignalHandlerSession.h"

#include <atomic>

#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

std::atomic<bool> _wasSignalCaught{false};

} // namespace

bool WasSignalCaught()
{
   return _wasSignalCaught.load();
}

ConstSocketRef SignalHandlerSession::CreateDefaultSocket()
{
   ConstSocketRef mine, theirs;
   if (CreateConnectedSocketPair(mine, theirs, false).IsError()) return ConstSocketRef();
   _handlerSocket = theirs;
   return mine;
}

status_t SignalHandlerSession::AttachedToServer()
{
   const status_t ret = AbstractReflectSession::AttachedToServer();
   return ret.IsError() ? ret : SignalMultiplexer::GetSignalMultiplexer().AddHandler(this);
}

void SignalHandlerSession::AboutToDetachFromServer()
{
   (void)SignalMultiplexer::GetSignalMultiplexer().RemoveHandler(this);
   AbstractReflectSession::AboutToDetachFromServer();
}

void SignalHandlerSession::SignalHandlerFunc(int signalNumber)
{
   if (!IsAttachedToServer()) return;

   int sig = 0;
   // The multiplexer passes on the union of all handlers' signals, so one that only another
   // handler asked for matches nothing here and leaves neither flag nor byte.
   for (uint32 i = 0; GetNthSignalNumber(i, sig).IsOK(); i++)
   {
      if (sig == signalNumber)
      {
         _wasSignalCaught.store(true);
         // SIGTERM, 15 on Linux, travels as the single byte 15 and reaches SignalReceived(15).
         const uint8 byte = static_cast<uint8>(signalNumber);
         (void)SendData(_handlerSocket, &byte, 1, false); // a full pair drops the byte: the flag is set anyway
         return;
      }
   }
}

int32 SignalHandlerSession::DoInput(AbstractGatewayMessageReceiver& /*receiver*/, uint32 /*maxBytes*/)
{
   int32 total = 0;
   while (true)
   {
      uint8 buf[64];
      const int32 r = ReceiveData(GetSessionReadSelectSocket(), buf, sizeof(buf), false);
      if (r < 0) return -1;
      if (r == 0) return total;
      for (int32 i = 0; i < r; i++) SignalReceived(buf[i]);
      total += r;
   }
}

void SignalHandlerSession::SignalReceived(int signalNumber)
{
   LogTime(LOG_LEVEL_CRITICAL, "Signal %i received, ending event loop!\n", signalNumber);
   EndServer();
}

} // namespace corvid
