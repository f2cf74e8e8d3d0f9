// A connection's metering socket object on a loopback socket: its worker thread hands the newest datagram per
// kind to the receiver in batches on the owner's thread, reports stale records and a silent stream (foreign
// traffic does not keep a stream alive), and a receiver that lets go of the stream from inside a call is left
// alone from then on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ConnectionTestSupport.h"
#include "MeteringTestSupport.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"
#include "support/LogCapture.h"

using namespace connection_test;
using namespace metering_test;

namespace
{

using Clock = std::chrono::steady_clock;

/** Records every call: "begin", "r<role>:<seq>", "end", "stale", "silent", "alive". */
class RecordingMeterReceiver : public IUDPPacketReceiver
{
public:
   void BeginUDPPacketReceivedBatch() override { Add("begin"); }
   void MulticastUDPPacketReceived(const ReceivedMeterData& data) override
   {
      Add("r" + std::to_string(data.header.packetRoleID) + ":" + std::to_string(data.header.packetSeqNum));
      if ((data.header.systemID != TEST_SYSTEM_KEY) || (data.header.meterStreamID != 1)) foreign++;
      if (onRecord) onRecord();
   }
   void EndUDPPacketReceivedBatch() override
   {
      Add("end");
      if (releaseAtEnd) handle.Reset();
   }
   void CheckForStaleUDPStreams() override { Add("stale"); }
   void SetStreamIsPanicked(uint8 stream, bool isPanicked) override
   {
      EXPECT_EQ(stream, 1);
      Add(isPanicked ? "silent" : "alive");
   }

   void Add(const std::string& call)
   {
      calls.push_back(call);
      times.push_back(Clock::now());
   }
   size_t Count(const std::string& call) const
   {
      size_t n = 0;
      for (const std::string& c : calls) n += (c == call) ? 1 : 0;
      return n;
   }

   std::vector<std::string> calls;
   std::vector<Clock::time_point> times;
   int foreign = 0;
   bool releaseAtEnd = false;
   Ref<IMulticastUDPSocketObject> handle;
   std::function<void()> onRecord;
};

uint64 meterSliceNow = 0; // the owner's slice clock in the slice test: moved on by the receiver only

uint64 MeterSliceClock()
{
   return meterSliceNow;
}

/** A loopback datagram socket for the object and a sender aimed at it. */
class MeteringSocketObjectTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      socket = CreateUDPSocket();
      ASSERT_NE(socket(), nullptr);
      ASSERT_TRUE(BindUDPSocket(socket, 0, &port, localhostIP).IsOK());
      ASSERT_TRUE(SetSocketBlockingEnabled(socket, false).IsOK());
      sender = CreateUDPSocket();
      ASSERT_NE(sender(), nullptr);
   }

   void Start(const DispatchSliceSetting& slice = DispatchSliceSetting())
   {
      receiver.handle.SetRef(
          new CoreConnectionMeteringSocketObject(&mechanism, socket, TEST_SYSTEM_KEY, 1, &receiver, slice));
   }

   void Send(const Datagram& d)
   {
      const std::vector<uint8> bytes = MakeDatagramBytes(d);
      ASSERT_EQ(SendDataUDP(sender, bytes.data(), static_cast<uint32>(bytes.size()), true, localhostIP, port),
                static_cast<int32>(bytes.size()));
   }

   SocketCallbackMechanism mechanism;
   ConstSocketRef socket;
   ConstSocketRef sender;
   uint16 port = 0;
   RecordingMeterReceiver receiver;
};

} // namespace

TEST_F(MeteringSocketObjectTest, DeliversTheNewestRecordPerKindInBatches)
{
   Start();
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("alive") == 1; }, 20000));

   Datagram foreign = WithSeq(50);
   foreign.systemID = 9;
   Datagram otherStream = WithSeq(60);
   otherStream.stream = 2;
   for (uint16 seq = 1; seq <= 20; seq++)
   {
      Send(WithSeq(seq, 3));
      Send(WithSeq(seq, 3)); // a repeat
      if (seq % 5 == 0) Send(WithSeq(seq, 4));
      Send(foreign);
      Send(otherStream);
   }
   ASSERT_TRUE(PumpUntil(
       mechanism,
       [&]
       {
          return (std::find(receiver.calls.begin(), receiver.calls.end(), "r3:20") != receiver.calls.end()) &&
                 (std::find(receiver.calls.begin(), receiver.calls.end(), "r4:20") != receiver.calls.end());
       },
       5000));

   // Every batch is bracketed and not empty, holds each kind at most once, and sequence numbers only grow.
   std::map<std::string, int> lastSeq;
   std::map<std::string, int> inBatch;
   bool open = false;
   for (size_t i = 0; i < receiver.calls.size(); i++)
   {
      const std::string& c = receiver.calls[i];
      if (c == "begin")
      {
         EXPECT_FALSE(open);
         EXPECT_NE(receiver.calls[i + 1], "end");
         open = true;
         inBatch.clear();
      }
      else if (c == "end")
      {
         EXPECT_TRUE(open);
         open = false;
      }
      else if (c[0] == 'r')
      {
         EXPECT_TRUE(open);
         const std::string kind = c.substr(0, c.find(':'));
         const int seq = std::stoi(c.substr(c.find(':') + 1));
         EXPECT_EQ(++inBatch[kind], 1) << c;
         EXPECT_GT(seq, lastSeq[kind]) << c;
         lastSeq[kind] = seq;
      }
   }
   EXPECT_EQ(receiver.foreign, 0);

   // A record expires a second after its receipt: one stale report follows, then (3 s without datagrams)
   // one silence report.
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("silent") == 1; }, 10000));
   EXPECT_GE(receiver.Count("stale"), 1u);
   EXPECT_EQ(receiver.Count("alive"), 1u);
}

// Records of many kinds at once go out over several callbacks, each for at most its slice and one record, in a batch
// of its own, every kind once; records handed off while the owner works through earlier ones are not left waiting
// when the slice is spent with the last of those.
TEST_F(MeteringSocketObjectTest, ManyKindsAtOnceGoOutInSlices)
{
   constexpr uint64 SLICE = 4000, COST = 1000;
   receiver.onRecord = [] { meterSliceNow += COST; };
   Start(DispatchSliceSetting{SLICE, &MeterSliceClock});
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("alive") == 1; }, 20000));
   constexpr int KINDS = 200;
   for (int role = 0; role < KINDS / 2; role++) Send(WithSeq(1, static_cast<uint8>(role)));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("end") > 0; }, 20000));
   for (int role = KINDS / 2; role < KINDS; role++) Send(WithSeq(1, static_cast<uint8>(role)));
   const auto records = [&]
   {
      return std::count_if(receiver.calls.begin(), receiver.calls.end(),
                           [](const std::string& c) { return c[0] == 'r'; });
   };
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return records() == KINDS; }, 20000));
   PumpFor(mechanism, 50);
   EXPECT_EQ(records(), KINDS);

   size_t batches = 0, inBatch = 0;
   std::set<std::string> kinds;
   for (const std::string& c : receiver.calls)
   {
      if (c == "begin") inBatch = 0;
      if (c[0] == 'r')
      {
         inBatch++;
         kinds.insert(c);
      }
      if (c != "end") continue;
      batches++;
      EXPECT_GE(inBatch, 1u);
      EXPECT_LE(inBatch, SLICE / COST); // the slice is spent with its fourth record
   }
   EXPECT_EQ(kinds.size(), static_cast<size_t>(KINDS));
   EXPECT_GE(batches, KINDS / (SLICE / COST));
}

TEST_F(MeteringSocketObjectTest, ForeignTrafficDoesNotKeepAStreamAliveAndItsOwnBringsItBack)
{
   Start();
   // Taken before the stream's own datagram goes out, so before its receipt, however late a busy machine hands the
   // receipt on: the silence comes at least three seconds after it.
   const auto lastOwn = Clock::now();
   Send(WithSeq(1));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("r3:1") == 1; }, 20000));

   Datagram foreign = WithSeq(2);
   foreign.systemID = 9;
   Datagram otherStream = WithSeq(2);
   otherStream.stream = 2;
   const bool silent = PumpUntil(
       mechanism,
       [&]
       {
          Send(foreign);
          Send(otherStream);
          return receiver.Count("silent") == 1;
       },
       12000);
   ASSERT_TRUE(silent) << "a stream that carries only foreign datagrams is silent";
   const auto silentAfter =
       std::chrono::duration_cast<std::chrono::milliseconds>(receiver.times[receiver.calls.size() - 1] - lastOwn);
   EXPECT_GE(silentAfter.count(), 2900);

   Send(WithSeq(3));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return receiver.Count("alive") == 2; }, 20000));
   EXPECT_EQ(receiver.Count("silent"), 1u);
   EXPECT_EQ(receiver.foreign, 0);
}

TEST_F(MeteringSocketObjectTest, AReceiverThatLetsGoInsideItsCallIsLeftAlone)
{
   receiver.releaseAtEnd = true;
   Start();
   // Datagrams keep arriving while the object goes: the worker is stopped and joined all the same.
   std::atomic<bool> sending{true};
   std::thread flood(
       [&]
       {
          for (uint16 seq = 1; sending; seq++)
          {
             const std::vector<uint8> bytes = MakeDatagramBytes(WithSeq(seq));
             (void)SendDataUDP(sender, bytes.data(), static_cast<uint32>(bytes.size()), true, localhostIP, port);
          }
       });
   const bool released = PumpUntil(
       mechanism, [&] { return receiver.handle() == nullptr; }, 20000);
   sending = false;
   flood.join();
   ASSERT_TRUE(released);

   // Had the object lived on, its records would have gone stale a second later.
   const size_t calls = receiver.calls.size();
   PumpFor(mechanism, 1500);
   EXPECT_EQ(receiver.calls.size(), calls);
   EXPECT_EQ(receiver.calls.back(), "end");
}

TEST_F(MeteringSocketObjectTest, WithoutASocketNoThreadRuns)
{
   LogCapture log;
   Ref<CoreConnectionMeteringSocketObject> obj(
       new CoreConnectionMeteringSocketObject(&mechanism, ConstSocketRef(), TEST_SYSTEM_KEY, 1, &receiver));
   EXPECT_FALSE(obj()->IsWorkerRunning());
   EXPECT_TRUE(log.Contains("CoreConnectionMeteringSocketObject:  Couldn't start metering-notification thread!"));
   PumpFor(mechanism, 100);
   EXPECT_TRUE(receiver.calls.empty());
}

// Many meter streams of one owner, each with records of many kinds waiting: the streams share each turn's slice of
// the owner's thread, so a turn is at most the slice and one record however many streams have records (each stream's
// own slice is never spent here: the turn alone cuts them short); every record goes out once, and every stream gets its
// records.
TEST(MeterStreamsTurnTest, ManyStreamsWithCostlyRecordsShareEachTurnsSlice)
{
   constexpr int STREAMS = 40, KINDS = 50;
   constexpr uint64 SLICE = 4000, COST = 1000;
   SocketCallbackMechanism mechanism;
   struct Stream
   {
      ConstSocketRef socket;
      uint16 port = 0;
      RecordingMeterReceiver receiver;
   };
   std::vector<std::unique_ptr<Stream>> streams;
   ConstSocketRef sender = CreateUDPSocket();
   ASSERT_NE(sender(), nullptr);
   for (int i = 0; i < STREAMS; i++)
   {
      auto s = std::make_unique<Stream>();
      s->socket = CreateUDPSocket();
      ASSERT_NE(s->socket(), nullptr);
      ASSERT_TRUE(BindUDPSocket(s->socket, 0, &s->port, localhostIP).IsOK());
      ASSERT_TRUE(SetSocketBlockingEnabled(s->socket, false).IsOK());
      s->receiver.onRecord = [] { meterSliceNow += COST; };
      s->receiver.handle.SetRef(new CoreConnectionMeteringSocketObject(
          &mechanism, s->socket, TEST_SYSTEM_KEY, 1, &s->receiver, DispatchSliceSetting{CORVID_TIME_NEVER, nullptr}));
      streams.push_back(std::move(s));
   }
   for (int role = 0; role < KINDS; role++)
      for (const auto& s : streams)
      {
         const std::vector<uint8> bytes = MakeDatagramBytes(WithSeq(1, static_cast<uint8>(role)));
         ASSERT_EQ(SendDataUDP(sender, bytes.data(), static_cast<uint32>(bytes.size()), true, localhostIP, s->port),
                   static_cast<int32>(bytes.size()));
      }
   // The workers read what waits (so that the first turns find backlogs, not a trickle); the bounds below hold
   // either way.
   const auto readAll = [&]
   {
      for (const auto& s : streams)
      {
         int waiting = 0;
         if ((ioctl(s->socket.GetFileDescriptor(), FIONREAD, &waiting) != 0) || (waiting > 0)) return false;
      }
      return true;
   };
   for (int i = 0; (i < 2000) && (!readAll()); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
   std::this_thread::sleep_for(std::chrono::milliseconds(100));

   const auto records = [](const RecordingMeterReceiver& r)
   { return std::count_if(r.calls.begin(), r.calls.end(), [](const std::string& c) { return c[0] == 'r'; }); };
   const auto allIn = [&]
   {
      for (const auto& s : streams)
         if (records(s->receiver) < KINDS) return false;
      return true;
   };
   int turns = 0, spentTurns = 0;
   const auto deadline = Clock::now() + std::chrono::seconds(60);
   while ((!allIn()) && (Clock::now() < deadline))
   {
      pollfd p = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const uint64 start = meterSliceNow;
      const DispatchSlice turn(DispatchSliceSetting{SLICE, &MeterSliceClock});
      mechanism.DispatchCallbacksInTurn(turn);
      turns++;
      EXPECT_LE(meterSliceNow - start, SLICE + COST) << "turn " << turns;
      if (meterSliceNow - start >= SLICE) spentTurns++;
   }
   ASSERT_TRUE(allIn());
   EXPECT_GT(spentTurns, 0);
   for (const auto& s : streams)
   {
      std::set<std::string> kinds;
      for (const std::string& c : s->receiver.calls)
         if (c[0] == 'r') EXPECT_TRUE(kinds.insert(c).second) << c << " twice";
      EXPECT_EQ(kinds.size(), static_cast<size_t>(KINDS));
   }
   for (const auto& s : streams) s->receiver.handle.Reset();
}

TEST(CoreMeterPacketDropCadenceTest, FlagContents)
{
   const std::string none = "Core Warning: core_disable_receive_meter_packets_cadence was set to 0, it will have no "
                            "effect.";
   const struct
   {
      const char* contents;
      uint32 cadence;
      std::string warning;
   } cases[] = {
       {"4", 4,
        "Core Warning: Deliberately not receiving 3 of every 4 UDP metering packets due to "
        "core_disable_receive_meter_packets_cadence setting.\n"},
       {"1", 1,
        "Core Warning: Deliberately not receiving 0 of every 1 UDP metering packets due to "
        "core_disable_receive_meter_packets_cadence setting.\n"},
       {"0", 0, none},
       {"-5", 0, none},
       {"abc", 0, none},
   };
   for (const auto& tc : cases)
   {
      String warning;
      EXPECT_EQ(ParseCoreMeterPacketDropCadence(tc.contents, warning), tc.cadence) << tc.contents;
      EXPECT_EQ(std::string(warning.Cstr()), tc.warning) << tc.contents;
   }
}
