/*
 * Wakes a dispatch thread by writing a byte into one end of a socket pair, which makes the other
 * end readable until TakeSignals() empties it.
 */
#include "corvid/system/SocketCallbackMechanism.h"

#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

SocketCallbackMechanism::SocketCallbackMechanism()
{
   const status_t ret = CreateConnectedSocketPair(_dispatchSocket, _notifySocket, false);
   if (ret.IsError())
      LogTime(LOG_LEVEL_ERRORS, "SocketCallbackMechanism:  Unable to create notify-socket-pair! [%s]\n", ret());
}

SocketCallbackMechanism::~SocketCallbackMechanism()
{
   _notifySocket.Reset();
   _dispatchSocket.Reset();
}

void SocketCallbackMechanism::SignalDispatchThread()
{
   const char byte = 'j';
   // Cleared first so that the log line shows "OK" rather than a stale error when the send fails
   // without setting errno.
   errno = 0;
   if (SendData(_notifySocket, &byte, 1, false) != 1)
      LogTime(LOG_LEVEL_ERRORS,
              "SocketCallbackMechanism::SignalDispatchThread():  Unable to send notification byte! [%s]\n",
              (errno != 0) ? B_ERRNO() : "OK");
}

void SocketCallbackMechanism::TakeSignals()
{
   if (_dispatchSocket.GetFileDescriptor() >= 0)
   {
      char junk[128];
      (void)ReceiveData(_dispatchSocket, junk, sizeof(junk), false);
   }
}

} // namespace corvid
