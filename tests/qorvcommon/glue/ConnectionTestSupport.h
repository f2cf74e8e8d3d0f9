// Helpers of the connection tests: gateway chains that record what the connection hands them, and pumping the
// owner's dispatches on the test's thread.
#ifndef TESTS_QORVCOMMON_GLUE_CONNECTIONTESTSUPPORT_H
#define TESTS_QORVCOMMON_GLUE_CONNECTIONTESTSUPPORT_H

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "CallbackPump.h"
#include "corvid/system/SocketCallbackMechanism.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"

namespace connection_test
{

using namespace corvid;
using namespace qorvcommon;

/** Records every call as text ("begin", "end", "connected", "disconnected", "msg:<what>") and the messages; when
 *  asked, logs an error line for each message ("reply <what>"), as a message the gateways refuse does, or does what
 *  a test wants done with it. */
class RecordingReceiver : public INetworkReceiver
{
public:
   void BeginNetworkReceiveBatch(void*) override { calls.push_back("begin"); }
   status_t MessageReceivedFromNetwork(const MessageRef& msg, void*) override
   {
      char buf[32];
      snprintf(buf, sizeof(buf), "msg:%08x", msg() ? static_cast<unsigned>(msg()->what) : 0u);
      calls.push_back(buf);
      messages.push_back(msg);
      if (logsEachMessage) LogTime(LOG_LEVEL_ERRORS, "reply %s\n", buf + 4);
      if (onMessage) onMessage(msg);
      return B_NO_ERROR;
   }
   void EndNetworkReceiveBatch(void*) override { calls.push_back("end"); }
   void ConnectedToNetwork(void*) override { calls.push_back("connected"); }
   void DisconnectedFromNetwork(void*) override { calls.push_back("disconnected"); }

   size_t Count(const std::string& call) const
   {
      size_t n = 0;
      for (const std::string& c : calls) n += (c == call) ? 1 : 0;
      return n;
   }

   std::vector<std::string> calls;
   std::vector<MessageRef> messages;
   bool logsEachMessage = false;
   std::function<void(const MessageRef&)> onMessage; // after the message is recorded
};

/** Gateway chains without gateways: only the receiving sides, which record. */
class RecordingGateways : public ICoreConnectionGateways
{
public:
   explicit RecordingGateways(INetworkTransmitter& t) : transmitter(t) {}

   IAutomationUpdateGateway* GetAutomationGateway() override { return nullptr; }
   INetworkReceiver* GetAutomationReceiver() override { return &automation; }
   IControlPointValueUpdateGateway* GetMixerGateway() override { return nullptr; }
   INetworkReceiver* GetMixerReceiver() override { return &mixer; }
   INetworkDataGenerator* GetMixerDataGenerator() override { return nullptr; }
   void LocalPulse() override
   {
      localPulses++;
      if (logsEachPulse) LogTime(LOG_LEVEL_WARNINGS, "pulse %d\n", localPulses);
   }
   void GatewayShutdown() override { shutDown = true; }

   /** One metering-source choice as the connection made it. */
   struct MeteringSource
   {
      MeterGeometry geometry;
      bool disableMulticast;
      IMulticastUDPSocketProvider* provider;
   };
   void SetUDPMulticastMeteringSource(const MeterGeometry& geometry, bool disableMulticast,
                                      IMulticastUDPSocketProvider& provider) override
   {
      meteringSources.push_back({geometry, disableMulticast, &provider});
   }
   void SetAlwaysWatchTheClock(bool always) override { watchTheClock.push_back(always); }

   static ICoreConnectionGateways* Make(INetworkTransmitter& t) { return new (std::nothrow) RecordingGateways(t); }

   INetworkTransmitter& transmitter;
   RecordingReceiver automation;
   RecordingReceiver mixer;
   int localPulses = 0;
   bool logsEachPulse = false;
   bool shutDown = false;
   std::vector<MeteringSource> meteringSources;
   std::vector<bool> watchTheClock;
};

inline RecordingGateways& GatewaysOf(const CoreConnectionModule& module)
{
   return *static_cast<RecordingGateways*>(module.GetImplementation()->GetGateways());
}

using glue_test::PumpFor;
using glue_test::PumpUntil;

} // namespace connection_test

#endif
