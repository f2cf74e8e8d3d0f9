// Reads arbitrary bytes as a message that arrived on the control-point link and hands it to the owner's side of a
// connection as a reply, followed by a cut. Keepalive echoes are recognised exactly; a link address that a
// message sets names a TCP bank only (port key bits 0-7 and 24-31 clear); the batch brackets every delivery;
// and the cut always leaves the link disconnected.
#include "FuzzSupport.h"
#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "qorvcommon/glue/CoreConnectionSession.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class CountingReceiver : public INetworkReceiver
{
public:
   void BeginNetworkReceiveBatch(void*) override { depth++; }
   status_t MessageReceivedFromNetwork(const MessageRef& msg, void*) override
   {
      FUZZ_CHECK(depth == 1);
      FUZZ_CHECK(msg() != nullptr);
      delivered++;
      return B_NO_ERROR;
   }
   void EndNetworkReceiveBatch(void*) override { depth--; }
   void ConnectedToNetwork(void*) override { connected++; }
   void DisconnectedFromNetwork(void*) override { disconnected++; }

   int depth = 0;
   int delivered = 0;
   int connected = 0;
   int disconnected = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const MessageRef msg = GetMessageFromPool(data, static_cast<uint32>(size));
   if (msg() == nullptr) return 0;

   bool kip = false;
   const bool echo = (msg()->what == CORE_KEEPALIVE_ECHO_WHAT) && msg()->FindBool("ccs_kip", 0, kip).IsOK() && kip;
   FUZZ_CHECK(IsKeepaliveEcho(*msg()) == echo);

   static CoreConnectionModule* module = new CoreConnectionModule(
       nullptr, IPAddressAndPortKey(), [](INetworkTransmitter&) -> ICoreConnectionGateways* { return nullptr; });
   CountingReceiver receiver;
   IPAddressAndPortKey link;
   Queue<MessageRef> queue;
   (void)queue.AddTail(msg);
   (void)queue.AddTail(GetCoreDisconnectNotice());
   module->GetImplementation()->DispatchIncomingMessages(queue, receiver, link);

   FUZZ_CHECK(queue.IsEmpty());
   FUZZ_CHECK(receiver.depth == 0);
   FUZZ_CHECK(receiver.connected <= 1);
   FUZZ_CHECK(receiver.disconnected == receiver.connected);
   FUZZ_CHECK(
       receiver.delivered ==
       (((msg()->what == CONNECTION_COMMAND_CONNECTED) || (msg()->what == CONNECTION_COMMAND_DISCONNECTED)) ? 0 : 1));
   FUZZ_CHECK(link == IPAddressAndPortKey());

   // What a connect notice alone leaves behind: only a TCP bank.
   Queue<MessageRef> once;
   (void)once.AddTail(msg);
   module->GetImplementation()->DispatchIncomingMessages(once, receiver, link);
   FUZZ_CHECK((link.GetPortKey() & 0xFF0000FF) == 0);
   return 0;
}
