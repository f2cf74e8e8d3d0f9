// Test helpers for gateways: an in-memory stream with partial transfers, and a receiver that records the
// notifications it gets.
#ifndef TESTS_SUPPORT_GATEWAYTESTSUPPORT_H
#define TESTS_SUPPORT_GATEWAYTESTSUPPORT_H

#include <string>
#include <vector>

#include "corvid/iogateway/MessageIOGateway.h"

namespace corvid_test
{

using namespace corvid;

/** Reads from "input" (0 when it is used up, as a non-blocking socket would) and appends writes to "output",
 *  at most maxTransfer bytes per call. Counts FlushOutput() calls. */
class MemoryPipeDataIO : public DataIO
{
public:
   int32 Read(void* buffer, uint32 size) override
   {
      if (failReads) return -1;
      size_t n = input.size() - inputPos;
      if (n > size) n = size;
      if (n > maxTransfer) n = maxTransfer;
      memcpy(buffer, input.data() + inputPos, n);
      inputPos += n;
      return static_cast<int32>(n);
   }

   int32 Write(const void* buffer, uint32 size) override
   {
      uint32 n = (size < maxTransfer) ? size : maxTransfer;
      output.append(static_cast<const char*>(buffer), n);
      return static_cast<int32>(n);
   }

   void FlushOutput() override { numFlushes++; }
   void Shutdown() override {}
   const ConstSocketRef& GetReadSelectSocket() const override { return GetInvalidSocket(); }
   const ConstSocketRef& GetWriteSelectSocket() const override { return GetInvalidSocket(); }

   std::string input;
   size_t inputPos = 0;
   std::string output;
   uint32 maxTransfer = 0x7FFFFFFF;
   uint32 numFlushes = 0;
   bool failReads = false;
};

/** Records every notification as a letter: B(egin), R(eceived), A(fter), E(nd); keeps the messages. */
class RecordingReceiver : public AbstractGatewayMessageReceiver
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void*) override
   {
      events += 'R';
      messages.push_back(msg);
   }
   void AfterMessageReceivedFromGateway(const MessageRef&, void*) override { events += 'A'; }
   void BeginMessageReceivedFromGatewayBatch() override { events += 'B'; }
   void EndMessageReceivedFromGatewayBatch() override { events += 'E'; }

   std::string events;
   std::vector<MessageRef> messages;
};

/** A gateway on a fresh in-memory pipe. */
struct PipeGateway
{
   explicit PipeGateway(uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT)
       : pipe(new MemoryPipeDataIO), gateway(new MessageIOGateway(encoding))
   {
      gateway()->SetDataIO(DataIORef(pipe));
   }

   MemoryPipeDataIO* pipe;
   MessageIOGatewayRef gateway;
};

/** A message with a few fields of different kinds, and a blob of the given size (compressible). */
inline MessageRef MakeTestMessage(uint32 what, uint32 blobSize = 0)
{
   MessageRef m = GetMessageFromPool(what);
   (void)m()->AddString("name", "corvid");
   (void)m()->AddInt32("n", static_cast<int32>(what));
   (void)m()->AddDouble("d", 2.5);
   if (blobSize > 0) (void)m()->AddString("blob", String(std::string(blobSize, 'x').c_str()));
   return m;
}

/** Everything the gateway writes when its whole queue goes out. */
inline std::string DrainOutput(PipeGateway& pg)
{
   while (pg.gateway()->HasBytesToOutput())
      if (pg.gateway()->DoOutput() < 0) break;
   return pg.pipe->output;
}

} // namespace corvid_test

#endif
