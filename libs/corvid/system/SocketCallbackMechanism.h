// A callback mechanism for a dispatch thread that waits on sockets: it is woken by one byte on a socket pair.
#ifndef CORVID_SYSTEM_SOCKETCALLBACKMECHANISM_H
#define CORVID_SYSTEM_SOCKETCALLBACKMECHANISM_H

#include "corvid/system/CallbackMechanism.h"
#include "corvid/util/Socket.h"

namespace corvid
{

/** The dispatch thread watches GetDispatchSocket() for reading and calls DispatchCallbacks() when it is ready. */
class SocketCallbackMechanism : public ICallbackMechanism
{
public:
   /** Makes the socket pair; on failure logs an error and keeps null sockets (requests are still recorded and go
    *  out whenever DispatchCallbacks() is called). */
   SocketCallbackMechanism();
   ~SocketCallbackMechanism() override;

   /** The end the dispatch thread waits on. */
   const ConstSocketRef& GetDispatchSocket() const { return _dispatchSocket; }

protected:
   void SignalDispatchThread() override;
   /** Consumes the wake-up bytes, before a dispatch delivers the batch. */
   void TakeSignals() override;

private:
   ConstSocketRef _dispatchSocket;
   ConstSocketRef _notifySocket;
};

} // namespace corvid

#endif
