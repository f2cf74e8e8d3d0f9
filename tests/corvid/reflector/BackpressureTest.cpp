// Backpressure and bounded input in the event loop: a peer that sends without reading cannot make the server queue
// without bound or hold its loop, and every other session and timer keeps its turn.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/util/SocketMultiplexer.h"
#include "support/EventLoopHarness.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

MessageRef PayloadMessage(uint32 what, int32 index, uint32 payloadBytes)
{
   MessageRef m = GetMessageFromPool(what);
   EXPECT_EQ(m()->AddInt32("index", index), B_NO_ERROR);
   std::string payload(payloadBytes, '\0');
   for (uint32 i = 0; i < payloadBytes; i++) payload[i] = static_cast<char>((index * 31 + i) & 0xFF);
   EXPECT_EQ(m()->AddData("payload", B_RAW_TYPE, payload.data(), payloadBytes), B_NO_ERROR);
   return m;
}

/** The wire bytes of messages, framed as a MessageIOGateway frames them. */
std::string FramesOf(const std::vector<MessageRef>& msgs)
{
   MessageIOGateway framer;
   std::string ret;
   for (const MessageRef& m : msgs)
   {
      const ConstByteBufferRef frame = framer.FlattenHeaderAndMessage(m);
      EXPECT_TRUE(frame());
      if (frame()) ret.append(reinterpret_cast<const char*>(frame()->GetBuffer()), frame()->GetNumBytes());
   }
   return ret;
}

/** Resident set size of this process, in bytes. */
uint64 ResidentBytes()
{
   unsigned long size = 0, resident = 0;
   FILE* f = fopen("/proc/self/statm", "r");
   if (f == nullptr) return 0;
   const int n = fscanf(f, "%lu %lu", &size, &resident);
   fclose(f);
   return (n == 2) ? static_cast<uint64>(resident) * static_cast<uint64>(sysconf(_SC_PAGESIZE)) : 0;
}

/** Reads framed messages from a socket (non-blocking) until `count` have come or the time runs out. */
std::vector<MessageRef> ReadMessages(const ConstSocketRef& sock, size_t count, uint64 timeoutMicros)
{
   MessageIOGateway reader;
   reader.SetDataIO(DataIORef(new TCPSocketDataIO(sock, false)));
   QueueGatewayMessageReceiver received;
   const uint64 deadline = GetRunTime64() + timeoutMicros;
   while ((received.GetMessages().GetNumItems() < count) && (GetRunTime64() < deadline))
   {
      SocketMultiplexer sm;
      (void)sm.RegisterForRead(sock.GetFileDescriptor());
      (void)sm.WaitForEvents(std::min(deadline, GetRunTime64() + 50000));
      if (reader.DoInput(received) < 0) break;
   }
   std::vector<MessageRef> ret;
   for (uint32 i = 0; i < received.GetMessages().GetNumItems(); i++) ret.push_back(received.GetMessages()[i]);
   return ret;
}

// ---- the flood scenario ----

/** The largest number of outgoing bytes that the server held over all its sessions at any moment it looked. */
std::atomic<uint64> maxServerOutgoingBytes{0};

/** How often the loop read the flooder while a good client's bytes were waiting unread, at most for one client in
 *  a row, and how often it read the flooder at all (the loop's thread only; read after it stopped). */
uint32 mostFloodReadsPassingOver = 0;
uint32 floodReads = 0;

/** An echo session with a short output stall limit and a small outgoing byte limit, which notes what the whole
 *  server holds for output after every message it echoes, and whether the loop passes a good client over while it
 *  reads the flooder. The limit is small so that even a busy machine reaches it well within the stall limit. */
class MeasuringEchoSession : public EchoSession
{
public:
   static constexpr uint64 STALL_LIMIT = 1000000;
   static constexpr uint32 OUTGOING_LIMIT = 512 * 1024;

   MeasuringEchoSession() { SetOutgoingByteLimit(OUTGOING_LIMIT); }

   DataIORef CreateDataIO(const ConstSocketRef& socket) override
   {
      DataIORef dio = AbstractReflectSession::CreateDataIO(socket);
      if (dio()) static_cast<TCPSocketDataIO*>(dio())->SetOutputStallLimit(STALL_LIMIT);
      return dio;
   }

   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override
   {
      if (_isFlooder)
      {
         // Every good client whose bytes wait now is owed a read: in this cycle, or (when they came after its
         // turn) in the next. However slow the machine, a fair loop never reads the flooder more than twice in
         // that time.
         floodReads++;
         for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
         {
            MeasuringEchoSession* other = dynamic_cast<MeasuringEchoSession*>(it.CurrentValue()());
            if ((other == nullptr) || (other == this) || (!other->_isGood) || (!other->HasBytesWaiting())) continue;
            mostFloodReadsPassingOver = std::max(mostFloodReadsPassingOver, ++other->_floodReadsWhileWaiting);
         }
      }
      else
         _floodReadsWhileWaiting = 0;
      return EchoSession::DoInput(receiver, maxBytes);
   }

   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override
   {
      _isFlooder = _isFlooder || (msg()->what == 0x666C6F6F);
      _isGood = _isGood || (msg()->what == 0x676F6F64);
      EchoSession::MessageReceivedFromGateway(msg, userData);
      uint64 total = 0;
      for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
         total += it.CurrentValue()()->GetNumOutgoingBytes();
      uint64 seen = maxServerOutgoingBytes.load();
      while ((total > seen) && (!maxServerOutgoingBytes.compare_exchange_weak(seen, total)))
      {
      }
   }

private:
   bool HasBytesWaiting() const
   {
      int n = 0;
      const int fd = GetSessionReadSelectSocket().GetFileDescriptor();
      return (fd >= 0) && (ioctl(fd, FIONREAD, &n) == 0) && (n > 0);
   }

   bool _isFlooder = false, _isGood = false;
   uint32 _floodReadsWhileWaiting = 0;
};

/** What one well-behaved client saw. */
struct GoodClientResult
{
   uint32 rounds = 0;
   uint32 failures = 0; // a round that failed or came back wrong
};

/** Sends one message at a time and checks that exactly it comes back, until told to stop. */
void RunGoodClient(uint16 port, int clientIndex, const std::atomic<bool>& stop, GoodClientResult& result)
{
   MessageIOGateway gw;
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(Connect(localhostIP, port), false)));
   for (int32 round = 0; (!stop) || (round < 5); round++)
   {
      const MessageRef msg = PayloadMessage(0x676F6F64, clientIndex * 100000 + round, 200 + (round % 7) * 300);
      QueueGatewayMessageReceiver replies;
      // A generous time-out: how long a round takes on a busy machine says nothing (the turns are judged by the
      // server's own order of work).
      const bool ok =
          (gw.AddOutgoingMessage(msg).IsOK()) && (gw.ExecuteSynchronousMessaging(&replies, 30000000).IsOK());
      result.rounds++;
      if ((!ok) || (replies.GetMessages().GetNumItems() != 1) || (!(*replies.GetMessages()[0]() == *msg())))
      {
         result.failures++;
         if (!ok) return;
      }
   }
}

/** What the flooder saw. */
struct FloodResult
{
   uint64 bytesSent = 0;
   bool cut = false;    // the server closed the link
   uint64 cutAfter = 0; // microseconds from the first byte to the cut
};

/** Sends frames as fast as the link takes them and never reads, until the server cuts it, the time runs out or
 *  the cap is reached (the cap keeps a broken server from eating the machine). */
void RunFlooder(uint16 port, uint64 timeoutMicros, uint64 byteCap, FloodResult& result)
{
   const ConstSocketRef sock = Connect(localhostIP, port);
   if ((sock() == nullptr) || (SetSocketBlockingEnabled(sock, false).IsError())) return;
   (void)SetSocketSendBufferSize(sock, 1024 * 1024); // large writes: the flood comes as fast as loopback allows
   std::vector<MessageRef> batch;
   for (int i = 0; i < 64; i++) batch.push_back(PayloadMessage(0x666C6F6F, i, 16000));
   const std::string frames = FramesOf(batch);

   const uint64 start = GetRunTime64();
   size_t offset = 0;
   while ((GetRunTime64() - start < timeoutMicros) && (result.bytesSent < byteCap))
   {
      const int32 r = SendData(sock, frames.data() + offset, static_cast<uint32>(frames.size() - offset), false);
      if (r < 0)
      {
         result.cut = true;
         result.cutAfter = GetRunTime64() - start;
         return;
      }
      result.bytesSent += static_cast<uint32>(r);
      offset = (offset + static_cast<uint32>(r)) % frames.size();
      if (r == 0)
      {
         SocketMultiplexer sm;
         (void)sm.RegisterForWrite(sock.GetFileDescriptor());
         (void)sm.WaitForEvents(GetRunTime64() + 20000);
      }
   }
}

} // namespace

TEST(BackpressureTest, FlooderIsHeldBackAndCutWhileGoodClientsKeepTheirEchoes)
{
   ScopedLogCollector stallLines("output stall");
   ScopedLogCollector holdLines("MeasuringEchoSession");
   maxServerOutgoingBytes = 0;
   mostFloodReadsPassingOver = floodReads = 0;
   const uint64 residentBefore = ResidentBytes();

   ServerThread server;
   const uint16 port = ListenOn<MeasuringEchoSession>(server);
   ASSERT_NE(port, 0);

   constexpr int NUM_GOOD = 20;
   std::atomic<bool> stopGood{false};
   std::vector<GoodClientResult> good(NUM_GOOD);
   std::vector<std::thread> goodThreads;
   for (int i = 0; i < NUM_GOOD; i++) goodThreads.emplace_back([&, i] { RunGoodClient(port, i, stopGood, good[i]); });

   FloodResult flood;
   std::thread flooder([&] { RunFlooder(port, 60000000, 512u * 1024 * 1024, flood); });
   flooder.join();
   (void)Snooze64(200000); // the good clients go on for a while after the cut
   stopGood = true;
   for (std::thread& t : goodThreads) t.join();

   // The flooder was held back, then cut at the stall limit, long before it could send its cap.
   ASSERT_TRUE(flood.cut) << "sent " << flood.bytesSent << " bytes without being cut";
   EXPECT_LT(flood.cutAfter, 30000000u); // generous for a busy machine; the stall limit itself is in the log line
   EXPECT_LT(flood.bytesSent, 64u * 1024 * 1024);
   EXPECT_EQ(stallLines->CountContaining("timed out (output stall, no data movement for 1 seconds)"), 1u);
   // The flooder's session reached its limit and stopped reading (within the stall time: a server that echoes a
   // few hundred kilobytes a second, a busy machine included).
   EXPECT_GE(holdLines->CountContaining("not reading until they drain"), 1u);
   EXPECT_GT(maxServerOutgoingBytes.load(), static_cast<uint64>(MeasuringEchoSession::OUTGOING_LIMIT) / 2);

   // The server never held much more than one session's limit plus one cycle's read for output.
   EXPECT_LT(maxServerOutgoingBytes.load(), static_cast<uint64>(MeasuringEchoSession::OUTGOING_LIMIT) +
                                                DEFAULT_MAX_INPUT_BYTES_PER_CYCLE + 1024 * 1024);
   // A coarse guard on the whole process, with room for the clients' threads and the sanitizer's own bookkeeping
   // (together some 90 MB here); the queued byte count above is the exact measure.
   const uint64 residentAfter = ResidentBytes();
   EXPECT_LT((residentAfter > residentBefore) ? (residentAfter - residentBefore) : 0, 256u * 1024 * 1024);

   // Every good client got every echo intact, and kept its turn while the flooder was read: by the loop's own
   // order of work, not by how long a round trip took on a machine that may be busy.
   EXPECT_GT(floodReads, 0u);
   EXPECT_LE(mostFloodReadsPassingOver, 2u) << "a good client's bytes waited while the flooder was read again";
   for (int i = 0; i < NUM_GOOD; i++)
   {
      EXPECT_EQ(good[i].failures, 0u) << "client " << i;
      EXPECT_GE(good[i].rounds, 5u) << "client " << i;
   }
}

TEST(BackpressureTest, OutgoingByteCountFollowsTheQueueAndThePartlyWrittenFrame)
{
   ConstSocketRef mine, peer;
   ASSERT_EQ(CreateConnectedSocketPair(mine, peer, false), B_NO_ERROR);
   MessageIOGateway gw;
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(mine, false)));

   const MessageRef a = PayloadMessage(1, 1, 100);
   const MessageRef b = PayloadMessage(2, 2, 3000);
   const uint64 sa = a()->FlattenedSize(), sb = b()->FlattenedSize();
   const uint64 frameA = MESSAGE_IO_GATEWAY_HEADER_SIZE + sa;

   // Each step acts on the gateway; the count must then be exactly what is still to be sent.
   struct Step
   {
      const char* what;
      std::function<void()> act;
      uint64 expected;
   };
   const Step steps[] = {
       {"empty", [] {}, 0},
       {"one queued", [&] { ASSERT_EQ(gw.AddOutgoingMessage(a), B_NO_ERROR); }, sa},
       {"two queued", [&] { ASSERT_EQ(gw.AddOutgoingMessage(b), B_NO_ERROR); }, sa + sb},
       {"a null entry counts nothing", [&] { ASSERT_EQ(gw.AddOutgoingMessage(MessageRef()), B_NO_ERROR); }, sa + sb},
       {"ten bytes of the first frame out", [&] { ASSERT_EQ(gw.DoOutput(10), 10); }, (frameA - 10) + sb},
       {"the first frame out",
        [&] { ASSERT_EQ(gw.DoOutput(static_cast<uint32>(frameA - 10)), static_cast<int32>(frameA - 10)); }, sb},
       {"everything out", [&] { ASSERT_GT(gw.DoOutput(), 0); }, 0},
       {"queued again", [&] { ASSERT_EQ(gw.AddOutgoingMessage(b), B_NO_ERROR); }, sb},
       {"reset", [&] { gw.Reset(); }, 0},
       {"queued after the reset", [&] { ASSERT_EQ(gw.AddOutgoingMessage(a), B_NO_ERROR); }, sa},
   };
   for (const Step& step : steps)
   {
      step.act();
      EXPECT_EQ(gw.GetNumOutgoingBytes(), step.expected) << step.what;
   }

   // A gateway that empties its queue by itself holds nothing afterwards.
   SignalMessageIOGateway signal;
   ASSERT_EQ(signal.AddOutgoingMessage(b), B_NO_ERROR);
   EXPECT_EQ(signal.GetNumOutgoingBytes(), sb);
   (void)signal.DoOutput();
   EXPECT_EQ(signal.GetNumOutgoingBytes(), 0u);
}

namespace
{

// ---- held back and released ----

/** Small socket buffers, so that a few hundred kilobytes fill a link in both directions. */
constexpr uint32 SMALL_SOCKET_BUFFER = 32 * 1024;

/** An echo session with small socket buffers, whose outgoing byte limit the test chooses. */
uint32 echoOutgoingByteLimit = DEFAULT_OUTGOING_BYTE_LIMIT;

class LimitedEchoSession : public EchoSession
{
public:
   LimitedEchoSession() { SetOutgoingByteLimit(echoOutgoingByteLimit); }

   DataIORef CreateDataIO(const ConstSocketRef& socket) override
   {
      EXPECT_EQ(SetSocketSendBufferSize(socket, SMALL_SOCKET_BUFFER), B_NO_ERROR);
      EXPECT_EQ(SetSocketReceiveBufferSize(socket, SMALL_SOCKET_BUFFER), B_NO_ERROR);
      return EchoSession::CreateDataIO(socket);
   }
};

} // namespace

TEST(BackpressureTest, SlowReaderIsHeldBackAndResumedWithoutLosingAMessage)
{
   struct Case
   {
      const char* name;
      uint32 limit;
      bool expectHeldBack;
   };
   const Case cases[] = {
       {"small limit", 64 * 1024, true},
       {"no limit", CORVID_NO_BYTE_LIMIT, false},
   };
   constexpr int NUM_MESSAGES = 300;
   constexpr uint32 PAYLOAD = 4000; // 1.2 MB in all: more than the socket buffers of both directions hold

   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ScopedLogCollector logLines("LimitedEchoSession");
      echoOutgoingByteLimit = c.limit;
      ServerThread server;
      const uint16 port = ListenOn<LimitedEchoSession>(server);

      std::vector<MessageRef> sent;
      for (int i = 0; i < NUM_MESSAGES; i++) sent.push_back(PayloadMessage(0x6C696D74, i, PAYLOAD));
      const std::string frames = FramesOf(sent);
      const ConstSocketRef sock = Connect(localhostIP, port);
      ASSERT_TRUE(sock());
      ASSERT_EQ(SetSocketBlockingEnabled(sock, false), B_NO_ERROR);
      ASSERT_EQ(SetSocketSendBufferSize(sock, SMALL_SOCKET_BUFFER), B_NO_ERROR);
      ASSERT_EQ(SetSocketReceiveBufferSize(sock, SMALL_SOCKET_BUFFER), B_NO_ERROR);

      // Write everything without reading; with the small limit the server stops reading, so the writer stalls.
      std::atomic<bool> writerDone{false};
      std::thread writer(
          [&]
          {
             size_t offset = 0;
             while (offset < frames.size())
             {
                const int32 r =
                    SendData(sock, frames.data() + offset, static_cast<uint32>(frames.size() - offset), false);
                if (r < 0) break;
                offset += static_cast<uint32>(r);
                if (r == 0) (void)Snooze64(1000);
             }
             writerDone = true;
          });
      if (c.expectHeldBack)
      {
         EXPECT_TRUE(WaitFor([&] { return logLines->CountContaining("not reading until they drain") > 0; }));
         (void)Snooze64(100000);
         EXPECT_FALSE(writerDone); // the server is not taking the rest
      }
      else
         EXPECT_TRUE(WaitFor([&] { return writerDone.load(); })); // the server took everything and queued it

      // Now read: every message comes back intact and in order, and the server read the rest meanwhile.
      const std::vector<MessageRef> echoes = ReadMessages(sock, NUM_MESSAGES, 10000000);
      writer.join();
      ASSERT_EQ(echoes.size(), static_cast<size_t>(NUM_MESSAGES));
      for (int i = 0; i < NUM_MESSAGES; i++) EXPECT_TRUE(*echoes[i]() == *sent[i]()) << "message " << i;
      EXPECT_EQ(logLines->CountContaining("not reading until they drain") > 0, c.expectHeldBack);
      EXPECT_EQ(logLines->CountContaining("reading again") > 0, c.expectHeldBack);
   }
}

namespace
{

// ---- one read is bounded ----

/** What the probing sessions saw of their DoInput() calls, by the loop's own clock. */
struct InputProbe
{
   std::mutex mutex;
   uint32 calls = 0;
   uint32 messages = 0;
   uint32 maxBytesPerCall = 0;
   uint32 maxMessagesPerCall = 0;
   // A message after which the call went on although the slice (from a time no later than the call's start) had
   // passed when it was done: the loop's own clock says the slice was not kept.
   uint32 messagesPastTheSlice = 0;
   uint64 slice = CORVID_TIME_NEVER;
   // The ticker's turns: a tick that was due when an input call ended must come before the next input call.
   uint64 nextTickDue = 0;
   bool tickOwed = false;
   uint32 ticksBetweenCalls = 0;
   uint32 missedTicks = 0; // input calls that came while a tick was owed
};

InputProbe probe;
uint32 probeBytesPerCycle = DEFAULT_MAX_INPUT_BYTES_PER_CYCLE;
uint64 probeMessageDelay = 0;

/** Records the size of each DoInput() call and when its messages were done; takes probeMessageDelay for each. */
class ProbingSession : public AbstractReflectSession
{
public:
   ProbingSession() { SetMaxInputBytesPerCycle(probeBytesPerCycle); }

   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override
   {
      _inCall = 0;
      _callStart = GetRunTime64();
      _lastDone = 0;
      {
         std::lock_guard<std::mutex> lg(probe.mutex);
         if (probe.tickOwed) probe.missedTicks++;
      }
      const int32 n = AbstractReflectSession::DoInput(receiver, maxBytes);
      const uint64 end = GetRunTime64();
      std::lock_guard<std::mutex> lg(probe.mutex);
      probe.calls++;
      probe.maxBytesPerCall = std::max(probe.maxBytesPerCall, static_cast<uint32>(std::max(n, 0)));
      probe.maxMessagesPerCall = std::max(probe.maxMessagesPerCall, _inCall);
      probe.tickOwed = (probe.nextTickDue <= end);
      return n;
   }

   void MessageReceivedFromGateway(const MessageRef&, void*) override
   {
      if (probeMessageDelay > 0) (void)Snooze64(probeMessageDelay);
      _inCall++;
      _previousDone = _lastDone;
      _lastDone = GetRunTime64();
      std::lock_guard<std::mutex> lg(probe.mutex);
      probe.messages++;
      // Checked as each next message comes: the one before was not the call's last.
      if ((_inCall >= 2) && (probe.slice != CORVID_TIME_NEVER) && (_previousDone - _callStart >= probe.slice))
         probe.messagesPastTheSlice++;
   }

private:
   uint32 _inCall = 0;
   uint64 _callStart = 0, _lastDone = 0, _previousDone = 0;
};

/** A session without a socket that pulses every 10 ms and notes when its next tick is due. */
class TickerSession : public AbstractReflectSession
{
public:
   uint64 GetPulseTime(const PulseArgs& args) override
   {
      return std::min(AbstractReflectSession::GetPulseTime(args), _nextTick);
   }

   void Pulse(const PulseArgs& args) override
   {
      AbstractReflectSession::Pulse(args);
      const uint64 now = args.GetCallTime();
      if (now < _nextTick) return;
      _nextTick = now + 10000;
      std::lock_guard<std::mutex> lg(probe.mutex);
      if (probe.tickOwed) probe.ticksBetweenCalls++;
      probe.tickOwed = false;
      probe.nextTickDue = _nextTick;
   }

   void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
   uint64 _nextTick = 0;
};

} // namespace

TEST(BackpressureTest, OneInputCallIsBoundedByBytesAndByTheTimeSlice)
{
   struct Case
   {
      const char* name;
      uint32 bytesPerCycle;
      uint64 messageDelay; // how long the receiver takes per message
      uint32 payload;      // bytes per message
      uint32 maxBytesPerCall;
      uint32 maxMessagesPerCall;
      bool bySlice; // the slice ends the calls, and the ticker's turns are checked
   };
   // 20 ms slice. Bytes: a 4 KiB budget cuts 240 KB into ~60 calls. Time: 300 messages at 2 ms each are 600 ms of
   // work that fits one byte budget, so only the slice stops a call after about ten messages. Whether the slice was
   // kept, and whether the ticker got its turns, is judged by the loop's own clock (a busy machine may hold the
   // loop's thread at any time, which makes durations say nothing).
   const Case cases[] = {
       {"byte budget", 4096, 0, 800, 4096, CORVID_NO_BYTE_LIMIT, false},
       {"time slice", DEFAULT_MAX_INPUT_BYTES_PER_CYCLE, 2000, 100, DEFAULT_MAX_INPUT_BYTES_PER_CYCLE, 20, true},
   };
   constexpr int NUM_MESSAGES = 300;

   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      {
         std::lock_guard<std::mutex> lg(probe.mutex);
         probe.calls = probe.messages = probe.maxBytesPerCall = probe.maxMessagesPerCall = 0;
         probe.messagesPastTheSlice = probe.ticksBetweenCalls = probe.missedTicks = 0;
         probe.nextTickDue = 0;
         probe.tickOwed = false;
         probe.slice = c.bySlice ? 20000 : CORVID_TIME_NEVER;
      }
      probeBytesPerCycle = c.bytesPerCycle;
      probeMessageDelay = c.messageDelay;

      ServerThread server;
      ASSERT_TRUE(server.Run(
          [](ReflectServer& s)
          {
             s.SetSuggestedTimeSliceMicros(20000);
             EXPECT_EQ(s.AddNewSession(AbstractReflectSessionRef(new TickerSession)), B_NO_ERROR);
          }));
      const uint16 port = ListenOn<ProbingSession>(server);

      std::vector<MessageRef> msgs;
      for (int i = 0; i < NUM_MESSAGES; i++) msgs.push_back(PayloadMessage(0x70726F62, i, c.payload));
      const std::string frames = FramesOf(msgs);
      const ConstSocketRef sock = Connect(localhostIP, port);
      ASSERT_TRUE(sock());
      ASSERT_EQ(SendData(sock, frames.data(), static_cast<uint32>(frames.size()), true),
                static_cast<int32>(frames.size()));

      ASSERT_TRUE(WaitFor(
          [&]
          {
             std::lock_guard<std::mutex> lg(probe.mutex);
             return probe.messages == NUM_MESSAGES;
          }));
      server.Stop();

      std::lock_guard<std::mutex> lg(probe.mutex);
      EXPECT_LE(probe.maxBytesPerCall, c.maxBytesPerCall);
      EXPECT_GE(probe.calls, static_cast<uint32>(frames.size() / c.maxBytesPerCall));
      if (c.maxMessagesPerCall != CORVID_NO_BYTE_LIMIT)
      {
         EXPECT_GE(probe.maxMessagesPerCall, 1u);
         EXPECT_LE(probe.maxMessagesPerCall, c.maxMessagesPerCall);
      }
      if (c.bySlice)
      {
         EXPECT_EQ(probe.messagesPastTheSlice, 0u) << "a call went on after its slice";
         EXPECT_GT(probe.ticksBetweenCalls, 0u); // the ticker did run between the calls
         EXPECT_EQ(probe.missedTicks, 0u) << "an input call came while the ticker's turn was due";
      }
   }
}
