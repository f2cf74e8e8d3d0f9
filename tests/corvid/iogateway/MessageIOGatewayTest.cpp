/*
 * Runs the message gateways over in-memory byte pipes and compares exact bytes, return values and
 * callback order. The usual path is to queue messages with AddOutgoingMessage(), let DrainOutput()
 * collect what the gateway wrote, put those bytes in another gateway's pipe->input and call
 * DoInput(), which hands the rebuilt messages to a RecordingReceiver. That receiver keeps the
 * messages and an event string, in which B and E enclose a batch and R and A enclose one delivery.
 * Compressed frames may continue the ones before them, so a compressing sender's bytes must be
 * read from their start and in order.
 */
#include <gtest/gtest.h>

#include "corvid/support/ByteOrder.h"
#include "support/GatewayTestSupport.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// Builds a raw frame by hand: four bytes of body length, four of encoding, both little-endian,
// then the body. The length is written as given and not compared with the body, so a test can
// announce 0x80000000 bytes and supply none.
std::string Frame(uint32 bodyLength, uint32 encoding, const std::string& body = std::string())
{
   uint8 header[8];
   StoreLittleEndian<uint32>(header, bodyLength);
   StoreLittleEndian<uint32>(header + 4, encoding);
   return std::string(reinterpret_cast<const char*>(header), 8) + body;
}

// The encoding word starts after the four length bytes, so wire must hold at least eight bytes.
uint32 EncodingOfFirstFrame(const std::string& wire)
{
   return LoadLittleEndian<uint32>(wire.data() + 4);
}

} // namespace

// Pins the wire format byte by byte: 8 header bytes plus a 12-byte body. Both encodings must give
// the same 20 bytes, encoding word included, because a body this short is left uncompressed.
TEST(MessageIOGatewayTest, EmptyMessageIsTheTwentyByteFrameEvenWhenCompressing)
{
   // Header: body length 12, 'Enc0'; body: 'PM00', what code 0, no fields.
   const uint8 expected[20] = {0x0C, 0, 0, 0, 0x30, 0x63, 0x6E, 0x45, 0x30, 0x30, 0x4D, 0x50, 0, 0, 0, 0, 0, 0, 0, 0};
   for (uint32 encoding : {MESSAGE_IO_GATEWAY_ENCODING_DEFAULT, MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9})
   {
      PipeGateway pg(encoding);
      ASSERT_EQ(pg.gateway()->AddOutgoingMessage(GetMessageFromPool()), B_NO_ERROR);
      EXPECT_EQ(DrainOutput(pg), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
   }
}

// The receiver is built without an encoding and still reads the frames, since each header names
// its own. All four go through this one receiver in sending order, as inflating a later block
// needs the history of the earlier ones.
TEST(MessageIOGatewayTest, CompressedSenderIsReadByPlainReceiver)
{
   PipeGateway sender(MakeTypeCode("Enc6"));
   std::vector<MessageRef> sent;
   for (uint32 i = 0; i < 4; i++)
   {
      sent.push_back(MakeTestMessage(100 + i, 3000 * i)); // later blocks continue the earlier ones' stream
      ASSERT_EQ(sender.gateway()->AddOutgoingMessage(sent.back()), B_NO_ERROR);
   }
   const std::string wire = DrainOutput(sender);
   EXPECT_EQ(EncodingOfFirstFrame(wire), MakeTypeCode("Enc6")); // 32 bytes or more: compressed

   PipeGateway receiver;
   receiver.pipe->input = wire;
   RecordingReceiver r;
   EXPECT_EQ(receiver.gateway()->DoInput(r), static_cast<int32>(wire.size()));
   ASSERT_EQ(r.messages.size(), sent.size());
   for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(*r.messages[i](), *sent[i]());
   // One call takes in the whole wire, so the four deliveries share a batch: B, then RA four
   // times, then E.
   EXPECT_EQ(r.events, "BRARARARAE");
}

TEST(MessageIOGatewayTest, InputOneByteAtATimeReassemblesTheSameMessages)
{
   // A small frame, one too big for the scratch buffer, an empty message and a compressed one.
   std::vector<MessageRef> sent = {MakeTestMessage(1), MakeTestMessage(2, 100000), GetMessageFromPool(),
                                   MakeTestMessage(4, 5000)};
   std::string wire;
   for (size_t i = 0; i < sent.size(); i++)
   {
      // A fresh sender per message keeps the frames independent of each other. The compressed one,
      // index 3, starts its own stream, so the receiver can inflate it after three plain frames.
      PipeGateway sender((i == 3) ? MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9 : MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
      ASSERT_EQ(sender.gateway()->AddOutgoingMessage(sent[i]), B_NO_ERROR);
      wire += DrainOutput(sender);
   }

   // Budget of one byte per call...
   PipeGateway byBudget;
   byBudget.pipe->input = wire;
   RecordingReceiver r1;
   // Each call must report exactly one byte, also when that byte ends a header or completes a
   // message, so the gateway has to keep its partial state from call to call.
   for (size_t i = 0; i < wire.size(); i++) ASSERT_EQ(byBudget.gateway()->DoInput(r1, 1), 1) << "at byte " << i;

   // ... and a stream that hands out one byte per read.
   PipeGateway byStream;
   byStream.pipe->input = wire;
   byStream.pipe->maxTransfer = 1;
   RecordingReceiver r2;
   // The budget is the default here, so one call may read more than once. The loop therefore stops
   // when the messages are all in, with the wire size as the upper bound on calls.
   for (size_t i = 0; (i < wire.size()) && (r2.messages.size() < sent.size()); i++)
      ASSERT_GE(byStream.gateway()->DoInput(r2), 0);

   ASSERT_EQ(r1.messages.size(), sent.size());
   ASSERT_EQ(r2.messages.size(), sent.size());
   for (size_t i = 0; i < sent.size(); i++)
   {
      EXPECT_EQ(*r1.messages[i](), *sent[i]());
      EXPECT_EQ(*r2.messages[i](), *sent[i]());
   }
   EXPECT_FALSE(byBudget.gateway()->IsBroken());
}

TEST(MessageIOGatewayTest, PartialWritesResumeWhereTheyStopped)
{
   PipeGateway whole, trickle;
   trickle.pipe->maxTransfer = 7;
   for (PipeGateway* pg : {&whole, &trickle})
   {
      ASSERT_EQ(pg->gateway()->AddOutgoingMessage(MakeTestMessage(1, 50)), B_NO_ERROR);
      ASSERT_EQ(pg->gateway()->AddOutgoingMessage(MakeTestMessage(2)), B_NO_ERROR);
   }
   // The budget of 3 is below the pipe's 7, so it is what limits this call.
   EXPECT_EQ(trickle.gateway()->DoOutput(3), 3); // the budget is a cap on stream writes
   // After those 3 bytes trickle stands inside its first 8-byte header and goes on in pieces of at
   // most 7. The outputs match only if no byte is repeated or skipped at a stop, including the
   // step from the first message to the second.
   EXPECT_EQ(DrainOutput(trickle), DrainOutput(whole));
}

// After a bad frame on a byte stream the start of the next one is unknown, so the gateway goes
// into a broken state that lasts until Reset().
TEST(MessageIOGatewayTest, BadStreamInputBreaksTheGateway)
{
   const uint32 enc0 = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT;
   // The first six inputs are headers with no body behind them, so the gateway must refuse them on
   // the header alone and not wait for more bytes. ':' follows '9' and '/' precedes '0' in ASCII,
   // which tests both ends of the encoding digits; 1001 is one above the limit of 1000. The last
   // two supply full bodies, which fail only when decoded.
   struct Case
   {
      const char* what;
      std::string input;
      uint32 limit; // 0: the gateway's default
   } cases[] = {
       {"encoding 'Enc:'", Frame(12, MakeTypeCode("Enc:")), 0},
       {"encoding 'Enc/'", Frame(12, MakeTypeCode("Enc/")), 0},
       {"2 GiB body", Frame(0x80000000u, enc0), 0},
       {"over the default limit", Frame(MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE + 1, enc0), 0},
       {"over a set limit", Frame(1001, enc0), 1000},
       {"empty body", Frame(0, enc0), 0},
       {"garbage body", Frame(4, enc0, "abcd"), 0},
       {"garbage compressed body", Frame(12, MakeTypeCode("Enc3"), std::string(12, 'z')), 0},
   };
   for (const Case& c : cases)
   {
      PipeGateway pg;
      if (c.limit > 0) pg.gateway()->SetMaxIncomingMessageSize(c.limit);
      pg.pipe->input = c.input;
      RecordingReceiver r;
      EXPECT_EQ(pg.gateway()->DoInput(r), -1) << c.what;
      EXPECT_TRUE(pg.gateway()->IsBroken()) << c.what;
      EXPECT_TRUE(r.messages.empty()) << c.what;
      // The broken state shows on the sending side too: the queue takes nothing, so there is
      // nothing to write, yet DoOutput() returns -1 and not 0.
      EXPECT_EQ(pg.gateway()->AddOutgoingMessage(GetMessageFromPool()), B_BAD_OBJECT) << c.what;
      EXPECT_FALSE(pg.gateway()->HasBytesToOutput()) << c.what;
      EXPECT_EQ(pg.gateway()->DoOutput(), -1) << c.what;

      pg.gateway()->Reset();
      EXPECT_FALSE(pg.gateway()->IsBroken()) << c.what;
      EXPECT_EQ(pg.gateway()->AddOutgoingMessage(GetMessageFromPool()), B_NO_ERROR) << c.what;
   }
}

TEST(MessageIOGatewayTest, BodyLimitHoldsForInflatedSizeToo)
{
   // A block of a megabyte of one letter deflates to a few kilobytes: small on the wire, huge once inflated.
   PipeGateway sender(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9);
   ASSERT_EQ(sender.gateway()->AddOutgoingMessage(MakeTestMessage(7, 1 << 20)), B_NO_ERROR);
   const std::string wire = DrainOutput(sender);
   // Below 20000 bytes, the compressed body fits the limit of 100000 set further down. The refusal
   // must therefore come from the inflated size, which is above 1048576.
   ASSERT_LT(wire.size(), 20000u);

   PipeGateway small;
   small.gateway()->SetMaxIncomingMessageSize(100000);
   small.pipe->input = wire;
   RecordingReceiver r;
   EXPECT_EQ(small.gateway()->DoInput(r), -1);
   EXPECT_TRUE(r.messages.empty());

   PipeGateway big; // the default limit admits it
   big.pipe->input = wire;
   // The receiver r is used again; it is still empty after the refusal, so the one message counted
   // belongs to this gateway.
   EXPECT_EQ(big.gateway()->DoInput(r), static_cast<int32>(wire.size()));
   EXPECT_EQ(r.messages.size(), 1u);
}

TEST(MessageIOGatewayTest, BatchesAndNesting)
{
   PipeGateway sender;
   for (uint32 i = 0; i < 3; i++) ASSERT_EQ(sender.gateway()->AddOutgoingMessage(MakeTestMessage(i)), B_NO_ERROR);
   const std::string wire = DrainOutput(sender);

   PipeGateway pg;
   RecordingReceiver r;
   EXPECT_EQ(pg.gateway()->DoInput(r), 0); // nothing there: no batch
   EXPECT_EQ(r.events, "");

   pg.pipe->input = wire;
   EXPECT_EQ(pg.gateway()->DoInput(r), static_cast<int32>(wire.size()));
   EXPECT_EQ(r.events, "BRARARAE");

   // A delivery outside DoInput() opens no batch.
   r.events.clear();
   r.DeliverReceivedMessage(GetMessageFromPool());
   EXPECT_EQ(r.events, "RA");

   // A DoInput() nested inside another one's delivery closes the batch only when the outer one returns.
   class NestingReceiver : public RecordingReceiver
   {
   public:
      // Records the delivery first, then runs the other gateway's DoInput() from inside it. The
      // '|' is appended once that call is back, so the string shows what happened before and after
      // its return.
      void MessageReceivedFromGateway(const MessageRef& msg, void* ud) override
      {
         RecordingReceiver::MessageReceivedFromGateway(msg, ud);
         if (inner)
         {
            AbstractMessageIOGateway* g = inner;
            // Cleared before the call because the nested deliveries come through this same method;
            // with inner still set, the next one would start another DoInput() on the gateway that
            // is already reading.
            inner = nullptr;
            (void)g->DoInput(*this);
            events += '|';
         }
      }
      AbstractMessageIOGateway* inner = nullptr;
   };
   PipeGateway outer, inner;
   outer.pipe->input = wire.substr(0, wire.size() / 3 + 1); // the first message and a bit
   inner.pipe->input = wire;
   NestingReceiver nr;
   nr.inner = inner.gateway();
   (void)outer.gateway()->DoInput(nr);
   // B and R come from the outer gateway, RARARA from the three nested deliveries without a B or E
   // of their own. Then '|' marks the nested return, A ends the outer delivery and E the outer
   // batch.
   EXPECT_EQ(nr.events, "BRRARARA|AE");
}

TEST(MessageIOGatewayTest, FlushOnEmpty)
{
   for (bool flush : {true, false})
   {
      PipeGateway pg;
      pg.gateway()->SetFlushOnEmpty(flush);
      // Writes of at most 10 bytes cannot hold the whole frame, so the first DoOutput() leaves a
      // remainder and must not flush yet.
      pg.pipe->maxTransfer = 10;
      ASSERT_EQ(pg.gateway()->AddOutgoingMessage(MakeTestMessage(1)), B_NO_ERROR);
      EXPECT_GT(pg.gateway()->DoOutput(), 0);
      EXPECT_EQ(pg.pipe->numFlushes, 0u); // bytes are left
      (void)DrainOutput(pg);
      EXPECT_EQ(pg.pipe->numFlushes, flush ? 1u : 0u);
      EXPECT_EQ(pg.gateway()->DoOutput(), 0); // nothing written: no flush
      EXPECT_EQ(pg.pipe->numFlushes, flush ? 1u : 0u);
   }
}

TEST(MessageIOGatewayTest, ReuseTagSharesOnlyPlainFrames)
{
   // Two compressing links and a plain one send the same optimised message, each after traffic of its own.
   const MessageRef shared = MakeTestMessage(42, 4000);
   // The second call must find the tag in place and add no other, so optimising a message twice
   // does no harm.
   ASSERT_EQ(OptimizeMessageForTransmissionToMultipleGateways(shared), B_NO_ERROR);
   ASSERT_EQ(OptimizeMessageForTransmissionToMultipleGateways(shared), B_NO_ERROR);
   EXPECT_EQ(shared()->GetNumValuesInName(PR_NAME_MESSAGE_REUSE_TAG), 1u);
   EXPECT_TRUE(IsMessageOptimizedForTransmissionToMultipleGateways(shared));
   EXPECT_EQ(OptimizeMessageForTransmissionToMultipleGateways(MessageRef()), B_BAD_ARGUMENT);

   // The shared message is the second compressed block of a and the first of b. A compressed frame
   // of it would belong to one link's history, so only the plain form can be reused between links.
   PipeGateway a(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9), b(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9), p, q;
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(MakeTestMessage(1, 3000)), B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(shared), B_NO_ERROR);
   ASSERT_EQ(b.gateway()->AddOutgoingMessage(shared), B_NO_ERROR);
   ASSERT_EQ(b.gateway()->AddOutgoingMessage(MakeTestMessage(3, 3000)), B_NO_ERROR);
   ASSERT_EQ(p.gateway()->AddOutgoingMessage(shared), B_NO_ERROR);
   ASSERT_EQ(q.gateway()->AddOutgoingMessage(shared), B_NO_ERROR);

   // Each peer inflates with a stream of its own, so each must read every frame its own sender wrote.
   const struct
   {
      PipeGateway* sender;
      std::vector<uint32> whats;
   } links[] = {{&a, {1, 42}}, {&b, {42, 3}}, {&p, {42}}, {&q, {42}}};
   for (const auto& link : links)
   {
      PipeGateway receiver;
      receiver.pipe->input = DrainOutput(*link.sender);
      RecordingReceiver r;
      EXPECT_EQ(receiver.gateway()->DoInput(r), static_cast<int32>(receiver.pipe->input.size()));
      ASSERT_EQ(r.messages.size(), link.whats.size());
      for (size_t i = 0; i < link.whats.size(); i++) EXPECT_EQ(r.messages[i]()->what, link.whats[i]);
   }
   // The shared message is all that p and q have sent, so their outputs must be the same frame.
   EXPECT_EQ(p.pipe->output, q.pipe->output);
   Ref<RefCountable> tag;
   ASSERT_EQ(shared()->FindTag(PR_NAME_MESSAGE_REUSE_TAG, 0, tag), B_NO_ERROR);
   const MessageReuseTag* mrt = dynamic_cast<const MessageReuseTag*>(tag());
   ASSERT_NE(mrt, nullptr);
   ASSERT_TRUE(mrt->_cachedFrame());
   // Eight bytes are the frame header, which is all the encoding check needs. The kept frame must
   // be plain although a and b, which compress, were drained first.
   EXPECT_EQ(EncodingOfFirstFrame(std::string(reinterpret_cast<const char*>(mrt->_cachedFrame()->GetBuffer()), 8)),
             MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
}

// The counter covers the flattened bodies of queued messages, without their 8-byte frame headers.
// A message leaves it when it is taken from the queue, not when its last byte is written.
TEST(MessageIOGatewayTest, CountedGatewayCountsQueuedFlatBytes)
{
   CountedMessageIOGateway gw;
   MemoryPipeDataIO* pipe = new MemoryPipeDataIO;
   gw.SetDataIO(DataIORef(pipe));
   const MessageRef m1 = MakeTestMessage(1), m2 = MakeTestMessage(2, 100);
   // Taken before m2 grows below. The gateway has to subtract what it added at queuing time;
   // subtracting the new, larger size would push an unsigned count past 0.
   const uint32 m2Size = m2()->FlattenedSize();
   ASSERT_EQ(gw.AddOutgoingMessage(m1), B_NO_ERROR);
   ASSERT_EQ(gw.AddOutgoingMessage(m2), B_NO_ERROR);
   EXPECT_EQ(gw.GetNumOutgoingDataBytes(), m1()->FlattenedSize() + m2Size);

   (void)m2()->AddString("grown", "after queuing"); // the count must still reach 0 once the queue is empty
   pipe->maxTransfer = 20;
   EXPECT_GT(gw.DoOutput(), 0); // m1 taken from the queue, partly written
   EXPECT_EQ(gw.GetNumOutgoingDataBytes(), m2Size);
   while (gw.HasBytesToOutput()) ASSERT_GE(gw.DoOutput(), 0);
   EXPECT_EQ(gw.GetNumOutgoingDataBytes(), 0u);

   ASSERT_EQ(gw.AddOutgoingMessage(m1), B_NO_ERROR);
   gw.Reset();
   EXPECT_EQ(gw.GetNumOutgoingDataBytes(), 0u);
}
