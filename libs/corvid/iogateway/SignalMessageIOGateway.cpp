/*
 * Turns whatever bytes a read brings in into a single signal message, while output just empties
 * the queue and claims the whole allowance as written.
 */
#include "corvid/iogateway/SignalMessageIOGateway.h"

namespace corvid
{

int32 SignalMessageIOGateway::DoOutputImplementation(uint32 maxBytes)
{
   GetWritableOutgoingMessageQueue().Clear();
   // The cap keeps a count such as 0x80000000 from turning negative.
   return (maxBytes > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int32>(maxBytes);
}

int32 SignalMessageIOGateway::DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   DataIO* dio = GetDataIO()();
   if (dio == nullptr) return -1;

   if (maxBytes == 0) return 0;

   uint8 discard[256];
   const int32 r = dio->Read(discard, (maxBytes < sizeof(discard)) ? maxBytes : static_cast<uint32>(sizeof(discard)));
   if (r > 0) receiver.DeliverReceivedMessage(_signalMessage, nullptr);
   return r;
}

} // namespace corvid
