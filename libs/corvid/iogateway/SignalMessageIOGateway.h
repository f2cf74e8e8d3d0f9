// A gateway for wake-up sockets: any arrival of bytes becomes one signal message; nothing is ever written.
#ifndef CORVID_IOGATEWAY_SIGNALMESSAGEIOGATEWAY_H
#define CORVID_IOGATEWAY_SIGNALMESSAGEIOGATEWAY_H

#include "corvid/iogateway/AbstractMessageIOGateway.h"

namespace corvid
{

/** Reads up to 256 bytes per call, discards them and, when any came, delivers the signal message once. Queued
 *  outgoing messages are dropped by the next DoOutput(). The gateway never breaks by itself: a failed read is
 *  reported by the -1 result alone. */
class SignalMessageIOGateway : public AbstractMessageIOGateway
{
public:
   explicit SignalMessageIOGateway(const MessageRef& signalMessage = MessageRef()) : _signalMessage(signalMessage) {}

   bool HasBytesToOutput() const override { return false; }

   const MessageRef& GetSignalMessage() const { return _signalMessage; }

protected:
   /** Drops every queued message and returns maxBytes. */
   int32 DoOutputImplementation(uint32 maxBytes) override;

   int32 DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;

private:
   MessageRef _signalMessage;
};

} // namespace corvid

#endif
