/*
 * Checks a gateway that does not parse its input: a DoInput() call that reads bytes delivers one
 * preset message, whatever the bytes are. Output is not sent either, as DoOutput() only empties
 * the queue.
 */
#include <gtest/gtest.h>

#include "corvid/iogateway/SignalMessageIOGateway.h"
#include "support/GatewayTestSupport.h"

using namespace corvid;
using namespace corvid_test;

TEST(SignalMessageIOGatewayTest, EachReadOfBytesIsOneSignal)
{
   const MessageRef signal = GetMessageFromPool(1234);
   SignalMessageIOGateway gw(signal);
   MemoryPipeDataIO* pipe = new MemoryPipeDataIO;
   gw.SetDataIO(DataIORef(pipe));
   pipe->input.assign(600, 'S');

   RecordingReceiver r;
   // One call reads at most 256 bytes, even with a budget of 2048, so the 600 bytes go as 256 +
   // 256 + 10 + 78 and give four signals.
   EXPECT_EQ(gw.DoInput(r, 2048), 256);
   EXPECT_EQ(gw.DoInput(r, 2048), 256);
   EXPECT_EQ(gw.DoInput(r, 10), 10); // the budget caps the read
   EXPECT_EQ(gw.DoInput(r, 2048), 78);
   EXPECT_EQ(gw.DoInput(r, 2048), 0); // nothing waiting: no signal
   EXPECT_EQ(r.events, "BRAEBRAEBRAEBRAE");
   ASSERT_EQ(r.messages.size(), 4u);
   // Compares pointers: the preset message object itself is delivered, not a copy.
   EXPECT_EQ(r.messages[3](), signal());

   pipe->failReads = true;
   EXPECT_EQ(gw.DoInput(r, 2048), -1);
   EXPECT_FALSE(gw.IsBroken()); // the result alone reports the failure

   SignalMessageIOGateway noStream;
   EXPECT_EQ(noStream.DoInput(r, 2048), -1);
}

TEST(SignalMessageIOGatewayTest, OutputDropsQueuedMessagesAndWritesNothing)
{
   SignalMessageIOGateway gw;
   MemoryPipeDataIO* pipe = new MemoryPipeDataIO;
   gw.SetDataIO(DataIORef(pipe));
   for (int i = 0; i < 3; i++) ASSERT_EQ(gw.AddOutgoingMessage(GetMessageFromPool()), B_NO_ERROR);
   EXPECT_FALSE(gw.HasBytesToOutput());
   // The whole budget is reported as used although nothing is written.
   EXPECT_EQ(gw.DoOutput(500), 500);
   EXPECT_EQ(gw.GetOutgoingMessageQueue().GetNumItems(), 0u);
   EXPECT_TRUE(pipe->output.empty());
}
