// Times message transport over loopback TCP: a ReflectServer client session and a ReflectServer echo server,
// each on its own thread, against a minimal asio client and echo server exchanging the same framed bytes (the
// gateway's 8-byte header and the flat message, which the asio side passes through without reading it).
// Two patterns: "latency", one message in flight (round-trip time), and "throughput", 64 in flight (messages
// per second, counting each echoed message once). Ends with the time ratios (corvid / asio: below 1 means
// corvid is faster).
#include <asio.hpp>

#include <atomic>
#include <thread>

#include "BenchReport.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/reflector/ReflectSessionFactory.h"
#include "corvid/system/SetupSystem.h"

using namespace corvid;

namespace
{

constexpr uint32 WINDOW = 64;

/** The messages sent: a small one, and a control-point command of 48 addresses with a value each (1 KB). */
MessageRef MakeMessage(bool large)
{
   MessageRef m = GetMessageFromPool(MakeTypeCode("cpSV"));
   if (!large)
   {
      (void)m()->AddInt32("n", 7);
      return m;
   }
   int16 tokens[48 * 8] = {};
   float values[48];
   for (uint32 a = 0; a < 48; a++)
   {
      tokens[a * 8] = static_cast<int16>(0x800A);
      tokens[a * 8 + 1] = static_cast<int16>(a);
      values[a] = static_cast<float>(a);
   }
   MessageRef as = GetMessageFromPool(MakeTypeCode("cpas"));
   MessageRef vs = GetMessageFromPool(MakeTypeCode("cpvs"));
   (void)as()->AddData("t", B_INT16_TYPE, tokens, sizeof(tokens));
   (void)vs()->AddData("v", B_FLOAT_TYPE, values, sizeof(values));
   (void)m()->AddInt32("flags", 3);
   (void)m()->AddMessage("as", as);
   (void)m()->AddMessage("vs", vs);
   return m;
}

// ---- corvid: ReflectServer on both ends ----

/** Sends every message it receives back; ends the loop when its client goes. */
class EchoSession : public AbstractReflectSession
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void*) override { (void)AddOutgoingMessage(msg); }
   bool ClientConnectionClosed() override
   {
      EndServer();
      return AbstractReflectSession::ClientConnectionClosed();
   }
};

class EchoFactory : public ReflectSessionFactory
{
public:
   AbstractReflectSessionRef CreateSessionForConnection(const String&, const IPAddressAndPort&) override
   {
      return AbstractReflectSessionRef(new EchoSession);
   }
};

/** Keeps `window` messages in flight until `total` have come back, then ends the loop. */
class ClientSession : public AbstractReflectSession
{
public:
   ClientSession(const MessageRef& msg, uint32 window, uint32 total) : _msg(msg), _window(window), _total(total) {}

   void AsyncConnectCompleted() override
   {
      AbstractReflectSession::AsyncConnectCompleted();
      _start = GetRunTime64();
      for (uint32 i = 0; i < _window; i++) Send();
   }

   void MessageReceivedFromGateway(const MessageRef&, void*) override
   {
      if (++_received == _total)
      {
         _elapsed = GetRunTime64() - _start;
         EndServer();
      }
      else if (_sent < _total)
         Send();
   }

   bool ClientConnectionClosed() override
   {
      EndServer(); // the peer went away before the end: _elapsed stays 0
      return AbstractReflectSession::ClientConnectionClosed();
   }

   uint64 GetElapsed() const { return _elapsed; }

private:
   void Send()
   {
      (void)AddOutgoingMessage(_msg);
      _sent++;
   }

   const MessageRef _msg;
   const uint32 _window, _total;
   uint32 _sent = 0, _received = 0;
   uint64 _start = 0, _elapsed = 0;
};

/** Microseconds for `total` echoed messages with `window` in flight, or 0 on failure. */
uint64 RunCorvid(const MessageRef& msg, uint32 window, uint32 total)
{
   ReflectServer server;
   uint16 port = 0;
   if (server.PutAcceptFactory(0, ReflectSessionFactoryRef(new EchoFactory), localhostIP, &port).IsError()) return 0;
   std::thread serverThread([&] { (void)server.ServerProcessLoop(); });

   uint64 elapsed = 0;
   {
      ReflectServer client;
      Ref<ClientSession> session(new ClientSession(msg, window, total));
      if (client.AddNewConnectSession(AbstractReflectSessionRef(session), localhostIP, port).IsOK())
      {
         (void)client.ServerProcessLoop();
         elapsed = session()->GetElapsed();
      }
      client.Cleanup(); // closes the link: the echo session ends the server's loop
   }
   serverThread.join();
   server.Cleanup();
   return elapsed;
}

// ---- asio: the same frames, passed through as bytes ----

using asio::ip::tcp;

/** Reads one frame (header and body) into buf; false at the end of the stream. */
bool ReadFrame(tcp::socket& s, std::vector<uint8>& buf)
{
   asio::error_code ec;
   buf.resize(MESSAGE_IO_GATEWAY_HEADER_SIZE);
   asio::read(s, asio::buffer(buf.data(), MESSAGE_IO_GATEWAY_HEADER_SIZE), ec);
   if (ec) return false;
   const uint32 bodySize = LoadLittleEndian<uint32>(buf.data());
   buf.resize(MESSAGE_IO_GATEWAY_HEADER_SIZE + bodySize);
   asio::read(s, asio::buffer(buf.data() + MESSAGE_IO_GATEWAY_HEADER_SIZE, bodySize), ec);
   return !ec;
}

uint64 RunAsio(const std::vector<uint8>& frame, uint32 window, uint32 total)
{
   asio::io_context io;
   tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v6::loopback(), 0));
   const uint16 port = acceptor.local_endpoint().port();
   std::thread serverThread(
       [&]
       {
          tcp::socket peer(io);
          acceptor.accept(peer);
          peer.set_option(tcp::no_delay(true));
          std::vector<uint8> buf;
          asio::error_code ec;
          while (ReadFrame(peer, buf))
          {
             asio::write(peer, asio::buffer(buf), ec);
             if (ec) break;
          }
       });

   asio::io_context clientIo;
   tcp::socket s(clientIo);
   s.connect(tcp::endpoint(asio::ip::address_v6::loopback(), port));
   s.set_option(tcp::no_delay(true));
   std::vector<uint8> buf;
   const uint64 start = GetRunTime64();
   uint32 sent = 0, received = 0;
   for (; sent < window; sent++) asio::write(s, asio::buffer(frame));
   while (received < total)
   {
      if (!ReadFrame(s, buf)) break;
      received++;
      if (sent < total)
      {
         asio::write(s, asio::buffer(frame));
         sent++;
      }
   }
   const uint64 elapsed = (received == total) ? (GetRunTime64() - start) : 0;
   s.close();
   serverThread.join();
   return elapsed;
}

// ---- the benchmarks ----

template <bool Corvid, bool Large, uint32 Window>
void BM_Transport(benchmark::State& state)
{
   const uint32 total = (Window == 1) ? 5000 : 50000;
   const MessageRef msg = MakeMessage(Large);
   MessageIOGateway framer;
   const ConstByteBufferRef frameBuf = framer.FlattenHeaderAndMessage(msg);
   const std::vector<uint8> frame(frameBuf()->GetBuffer(), frameBuf()->GetBuffer() + frameBuf()->GetNumBytes());
   for (auto _ : state)
   {
      const uint64 us = Corvid ? RunCorvid(msg, Window, total) : RunAsio(frame, Window, total);
      if (us == 0)
      {
         state.SkipWithError("the exchange failed");
         break;
      }
      // Time per message: a round trip with one in flight, an echoed message's share of the run with many.
      state.SetIterationTime(static_cast<double>(us) / 1e6 / total);
   }
   state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

} // namespace

int main(int argc, char** argv)
{
   CompleteSetupSystem css;
   const std::vector<corvid_bench::Pair> pairs = {
       {"latency/small", BM_Transport<true, false, 1>, BM_Transport<false, false, 1>},
       {"latency/1KB", BM_Transport<true, true, 1>, BM_Transport<false, true, 1>},
       {"throughput/small", BM_Transport<true, false, WINDOW>, BM_Transport<false, false, WINDOW>},
       {"throughput/1KB", BM_Transport<true, true, WINDOW>, BM_Transport<false, true, WINDOW>},
   };
   for (const corvid_bench::Pair& p : pairs)
   {
      benchmark::RegisterBenchmark((p.work + "/corvid").c_str(), p.ours)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((p.work + "/asio").c_str(), p.peer)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMicrosecond);
   }

   corvid_bench::RecordingReporter reporter(true);
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;
   corvid_bench::PrintPairRatios(reporter, pairs, "corvid", "asio", "us per message");
   printf("\nmessages per second (throughput, 64 in flight)\n");
   for (const char* size : {"small", "1KB"})
   {
      const std::string base = std::string("throughput/") + size + "/";
      printf("%-10s corvid %10.0f   asio %10.0f\n", size, 1e6 / reporter.Time(base + "corvid"),
             1e6 / reporter.Time(base + "asio"));
   }
   return 0;
}
