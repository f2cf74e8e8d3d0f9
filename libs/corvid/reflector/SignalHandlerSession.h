// A session that ends its event loop in an orderly way when the process receives SIGINT, SIGTERM or SIGHUP.
#ifndef CORVID_REFLECTOR_SIGNALHANDLERSESSION_H
#define CORVID_REFLECTOR_SIGNALHANDLERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/reflector/SignalMultiplexer.h"

namespace corvid
{

/** In signal context it only writes the signal number as one byte into its socket pair; its event loop reads the
 *  byte later, logs it and ends the loop (SignalReceived()). */
class SignalHandlerSession : public AbstractReflectSession, public ISignalHandler
{
public:
   SignalHandlerSession() = default;

   /** A connected non-blocking socket pair: the first end is the session's, the second the handler's. */
   ConstSocketRef CreateDefaultSocket() override;

   /** Registers with the process-wide SignalMultiplexer. */
   status_t AttachedToServer() override;
   void AboutToDetachFromServer() override;

   /** Reads the queued signal numbers and calls SignalReceived() for each, in order. */
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;

   void MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/) override {}

   void SignalHandlerFunc(int signalNumber) override;

   /** Logs the signal at the critical level and ends the event loop. */
   virtual void SignalReceived(int signalNumber);

private:
   ConstSocketRef _handlerSocket;
};

/** Whether a SignalHandlerSession has accepted a signal in this process (never cleared). */
bool WasSignalCaught();

} // namespace corvid

#endif
