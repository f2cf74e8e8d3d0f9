// The event-loop receive session on loopback: batching of waiting datagrams, dropping of malformed ones, the
// handle that detaches it, and the stale checks of its pulse.
#include <gtest/gtest.h>

#include <mutex>

#include "MeterTestSupport.h"
#include "qorvcommon/mcast/MeterStreamRetrySession.h"
#include "qorvcommon/mcast/UDPPacketReceiverSession.h"
#include "support/EventLoopHarness.h"

using namespace meter_test;
using corvid_test::ServerThread;

static ::testing::Environment* const setupEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvid_test::SetupEnvironment);

namespace
{

// Records the receiver calls as short texts; called on the loop's thread, read from the test's.
class CallLog : public IUDPPacketReceiver
{
public:
   void BeginUDPPacketReceivedBatch() override
   {
      Add("begin");
      _readFrom = GetRunTime64();
   }
   void MulticastUDPPacketReceived(const ReceivedMeterData& d) override
   {
      Add("packet " + std::to_string(d.data()->GetNumBytes()) + " seq " + std::to_string(d.header.packetSeqNum) +
          (d.fromIP.GetIPAddress().IsValid() ? "" : " nofrom"));
      // A second after the datagram was read: after the previous call returned, before this one came.
      const uint64 now = GetRunTime64();
      if ((d.expTime < _readFrom + 1000000) || (d.expTime > now + 1000000)) Add("bad expTime");
      _readFrom = GetRunTime64();
   }
   void EndUDPPacketReceivedBatch() override { Add("end"); }
   void CheckForStaleUDPStreams() override
   {
      std::lock_guard<std::mutex> lg(_mutex);
      _staleChecks.push_back(GetRunTime64());
   }
   void SetStreamIsPanicked(uint8, bool) override { Add("panic"); }

   std::vector<std::string> Calls()
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _calls;
   }
   std::vector<uint64> StaleChecks()
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _staleChecks;
   }

private:
   void Add(const std::string& s)
   {
      std::lock_guard<std::mutex> lg(_mutex);
      _calls.push_back(s);
   }

   std::mutex _mutex;
   std::vector<std::string> _calls;
   std::vector<uint64> _staleChecks;
   uint64 _readFrom = 0; // the loop's thread only
};

// A session that notes the time each of its pulses was asked for (by the session's own clock).
class PulseNotingSession : public UDPPacketReceiverSession
{
public:
   using UDPPacketReceiverSession::UDPPacketReceiverSession;
   void Pulse(const PulseArgs& args) override
   {
      {
         std::lock_guard<std::mutex> lg(_mutex);
         _pulses.push_back({args.GetCallTime(), args.GetScheduledTime()});
      }
      UDPPacketReceiverSession::Pulse(args);
   }
   std::vector<std::pair<uint64, uint64>> Pulses() // call time, scheduled time
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _pulses;
   }

private:
   std::mutex _mutex;
   std::vector<std::pair<uint64, uint64>> _pulses;
};

class SessionTest : public testing::Test
{
protected:
   void SetUp() override
   {
      _socket = CreateUDPSocket();
      ASSERT_TRUE(BindUDPSocket(_socket, 0, &_port, localhostIP).IsOK());
      ASSERT_TRUE(SetSocketBlockingEnabled(_socket, false).IsOK());
      _sender = CreateUDPSocket();
      ASSERT_TRUE(BindUDPSocket(_sender, 0).IsOK());
   }

   // Adds a session that the loop never reads by itself, so that the test drives DoInput().
   void AddSession(uint64 nextStaleCheck, bool loopReads = false)
   {
      _pulseNoting = new PulseNotingSession(&_log, nextStaleCheck);
      _session.SetRef(_pulseNoting);
      if (!loopReads) _session()->SetMaxInputBytesPerCycle(0);
      ASSERT_TRUE(_loop.Run([this](ReflectServer& s) { EXPECT_TRUE(s.AddNewSession(_session, _socket).IsOK()); }));
   }

   void Send(const std::vector<uint8>& bytes)
   {
      ASSERT_EQ(SendDataUDP(_sender, bytes.data(), static_cast<uint32>(bytes.size()), true, localhostIP, _port),
                static_cast<int32>(bytes.size()));
   }

   // Lets the datagrams sent so far arrive, then reads them in one DoInput(). The loop's time slice is lifted for
   // the call: a busy machine may have used it up before the command ran, and only the byte bound is tested here.
   int32 ReadNow(uint32 maxBytes = 65536)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      int32 ret = -2;
      EXPECT_TRUE(_loop.Run(
          [&](ReflectServer& s)
          {
             const uint64 slice = s.GetSuggestedTimeSliceMicros();
             s.SetSuggestedTimeSliceMicros(CORVID_TIME_NEVER);
             ret = _session()->DoInput(*_session(), maxBytes);
             s.SetSuggestedTimeSliceMicros(slice);
          }));
      return ret;
   }

   // The session's state belongs to the loop's thread: it is read there.
   bool IsSessionAttached()
   {
      bool attached = true;
      EXPECT_TRUE(_loop.Run([&](ReflectServer&) { attached = _session()->IsAttachedToServer(); }));
      return attached;
   }

   CallLog _log;
   ConstSocketRef _socket, _sender;
   uint16 _port = 0;
   ServerThread _loop;
   Ref<UDPPacketReceiverSession> _session;
   PulseNotingSession* _pulseNoting = nullptr; // the session, as what it is
};

} // namespace

TEST_F(SessionTest, WaitingDatagramsFormOneBatch)
{
   AddSession(GetRunTime64() + 60000000);
   ASSERT_TRUE(_loop.Run(
       [this](ReflectServer&)
       {
          EXPECT_STREQ(_session()->GetTargetName(), "UDP Multicast");
          EXPECT_FALSE(_session()->HasBytesToOutput());
          EXPECT_EQ(_session()->DoOutput(77), 77);
       }));

   Send(MakePacket(Seq(1), std::vector<uint8>(8)));
   Send(MakePacket(Seq(2), std::vector<uint8>(18)));
   Send(MakePacket(Seq(3)));
   EXPECT_EQ(ReadNow(), 30 + 40 + 22);
   EXPECT_EQ(_log.Calls(),
             std::vector<std::string>({"begin", "packet 30 seq 1", "packet 40 seq 2", "packet 22 seq 3", "end"}));

   // A short datagram is counted but opens no batch.
   Send(std::vector<uint8>(10, 'G'));
   EXPECT_EQ(ReadNow(), 10);
   EXPECT_EQ(_log.Calls().size(), 5u);

   // Reading stops once maxBytes are reached; the rest waits for the next round.
   Send(MakePacket(Seq(4)));
   Send(MakePacket(Seq(5)));
   EXPECT_EQ(ReadNow(10), 22);
   EXPECT_EQ(ReadNow(), 22);
   EXPECT_EQ(_log.Calls().size(), 11u);
   EXPECT_EQ(ReadNow(), 0) << "nothing waiting";
}

TEST_F(SessionTest, DroppedHandleDetachesTheReceiver)
{
   AddSession(GetRunTime64() + 60000000);
   Ref<IMulticastUDPSocketObject> handle(new UDPMeteringSocketObject(_session));
   Send(MakePacket(Seq(1)));
   std::this_thread::sleep_for(std::chrono::milliseconds(20));
   int32 read = -2;
   ASSERT_TRUE(_loop.Run(
       [&](ReflectServer&)
       {
          handle.Reset();
          read = _session()->DoInput(*_session(), 65536);
       }));
   EXPECT_EQ(read, 22) << "still drained";
   EXPECT_TRUE(_log.Calls().empty()) << "but nothing delivered";
   EXPECT_TRUE(_loop.Run([this](ReflectServer&) { EXPECT_EQ(_session()->GetReceiver(), nullptr); }));
   EXPECT_TRUE(corvid_test::WaitFor([this] { return !IsSessionAttached(); }, 30000)) << "the loop ends the session";
}

TEST_F(SessionTest, PulseChecksForStaleStreamsOnceASecond)
{
   const uint64 start = GetRunTime64();
   AddSession(start, true);
   ASSERT_TRUE(corvid_test::WaitFor([this] { return _log.StaleChecks().size() >= 3; }, 30000));
   // By the session's own clock (a busy machine may pulse it late, and may hold the test's readings of the clock
   // as well): the first check was asked for at the start, each next one a second after the pulse that made the one
   // before, and none came before its time.
   const std::vector<std::pair<uint64, uint64>> pulses = _pulseNoting->Pulses();
   ASSERT_GE(pulses.size(), 3u);
   EXPECT_EQ(pulses[0].second, start) << "the first pulse checks at once";
   EXPECT_EQ(pulses[1].second, pulses[0].first + 1000000u);
   EXPECT_EQ(pulses[2].second, pulses[1].first + 1000000u);
   for (const auto& [callTime, scheduledTime] : pulses) EXPECT_GE(callTime, scheduledTime);

   // Read by the loop itself, datagrams arrive as batches too.
   Send(MakePacket(Seq(9)));
   EXPECT_TRUE(corvid_test::WaitFor([this] { return _log.Calls().size() >= 3; }, 30000));
   EXPECT_EQ(_log.Calls(), std::vector<std::string>({"begin", "packet 22 seq 9", "end"}));
}

TEST(MeterStreamRetrySessionTest, RetriesStreamsWhenNothingElseRuns)
{
   FakeProvider provider;
   provider.failing = {1, 2};
   RecordingReceiver receiver(MakeTestGeometry(), provider);
   receiver.realTime = true;
   receiver.SetStreamRetryInterval(300000);
   Ref<MeterStreamRetrySession> retry(new MeterStreamRetrySession(&receiver));
   ServerThread loop;
   std::vector<uint8> requests;
   ASSERT_TRUE(loop.Run(
       [&](ReflectServer& s)
       {
          EXPECT_TRUE(s.AddNewSession(retry).IsOK());
          receiver.EnsureListenerSetUpdated();
          requests = provider.requests;
       }));
   EXPECT_EQ(requests, std::vector<uint8>({1, 2}));

   // No stream opened, so only the session's pulses can bring the retry; the second one opens stream 1.
   const uint64 start = GetRunTime64();
   bool joined = false;
   for (int i = 0; (i < 500) && !joined; i++)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(loop.Run(
          [&](ReflectServer&)
          {
             if (provider.requests.size() == 4) provider.failing = {2};
             joined = receiver.IsStreamJoined(1);
             requests = provider.requests;
          }));
   }
   EXPECT_TRUE(joined);
   EXPECT_GE(GetRunTime64() - start, 550000u) << "two retry intervals (less the time the first command took)";
   ASSERT_GE(requests.size(), 6u);
   EXPECT_EQ(std::vector<uint8>(requests.begin(), requests.begin() + 6), std::vector<uint8>({1, 2, 1, 2, 1, 2}));
   ASSERT_TRUE(loop.Run([&](ReflectServer&) { retry()->ClearReceiver(); }));
   loop.Stop();
}
