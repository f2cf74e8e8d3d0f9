#include <gtest/gtest.h>

#include "support/EventLoopHarness.h"
#include "support/GatewayTestSupport.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// Hands its stream over to a new gateway when the first message arrives, as a session that changes protocol after
// a handshake would; counts what it receives.
class SwitchingSession : public AbstractReflectSession
{
public:
   void MessageReceivedFromGateway(const MessageRef&, void*) override
   {
      if (numReceived++ > 0) return;
      const AbstractMessageIOGatewayRef next(new MessageIOGateway);
      next()->SetDataIO(GetGateway()()->GetDataIO());
      SetGateway(next);
   }

   uint32 numReceived = 0;
};

} // namespace

TEST(SessionGatewayTest, SessionMayReplaceItsGatewayWhileThatGatewayDeliversToIt)
{
   PipeGateway sender;
   for (uint32 i = 0; i < 3; i++) ASSERT_EQ(sender.gateway()->AddOutgoingMessage(MakeTestMessage(i)), B_NO_ERROR);
   const std::string wire = DrainOutput(sender);

   MemoryPipeDataIO* pipe = new MemoryPipeDataIO;
   pipe->input = wire;
   const Ref<SwitchingSession> session(new SwitchingSession);
   {
      const AbstractMessageIOGatewayRef first(new MessageIOGateway);
      first()->SetDataIO(DataIORef(pipe));
      session()->SetGateway(first); // from here on the session holds the only reference
   }

   // The gateway that was running stays alive until its DoInput() returns; every message arrives once.
   for (int i = 0; (i < 3) && (session()->numReceived < 3); i++)
      ASSERT_GE(session()->DoInput(*session(), CORVID_NO_BYTE_LIMIT), 0);
   EXPECT_EQ(session()->numReceived, 3u);
   EXPECT_NE(session()->GetGateway()(), nullptr);
   EXPECT_EQ(session()->GetDataIO()(), pipe);
}
