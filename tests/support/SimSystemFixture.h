// Starts and stops a simulated processor system for tests, in-process or as a child process, and the plain
// clients that talk to it: a link client over TCP with the link gateway, and a datagram client.
// Only test programs that link the simsystem library include this.
#ifndef TESTS_SUPPORT_SIMSYSTEMFIXTURE_H
#define TESTS_SUPPORT_SIMSYSTEMFIXTURE_H

#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "simsystem/SimSystem.h"

namespace corvid_test
{

using namespace corvid;

/** Waits up to timeoutMs for the socket to become readable. */
inline bool WaitReadable(const ConstSocketRef& s, int timeoutMs)
{
   pollfd p = {s.GetFileDescriptor(), POLLIN, 0};
   return (poll(&p, 1, timeoutMs) > 0) && ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0);
}

/** A system named `name` on the private network's interface "cv0", answering with the port delta and key, with
 *  the given number of meter streams and one serial number. */
inline simsystem::SimSystemConfig PrivateNetworkSystemConfig(const char* name, int32 portDelta, uint32 portKey,
                                                             uint8 meterStreams, uint32 serial)
{
   simsystem::SimSystemConfig config;
   config.systemName = name;
   config.portDelta = portDelta;
   config.portKey = portKey;
   config.interfaceIndex = if_nametoindex("cv0");
   config.meterStreams = meterStreams;
   (void)config.serialNumbers.AddTail(serial);
   return config;
}

/** One simulated system, in this process or in a child process running the program. */
class SimSystemFixture
{
public:
   SimSystemFixture() = default;
   ~SimSystemFixture() { Stop(); }

   SimSystemFixture(const SimSystemFixture&) = delete;
   SimSystemFixture& operator=(const SimSystemFixture&) = delete;

   status_t StartInProcess(const simsystem::SimSystemConfig& config)
   {
      Stop();
      _system = std::make_unique<simsystem::SimSystem>(config);
      const status_t ret = _system->Start();
      if (ret.IsError()) _system.reset();
      return ret;
   }

   /** Runs the program with the configuration as options (plus extraArgs) and waits until its control-point
    *  port accepts connections (up to 30 s: a sanitized child on a busy machine can be slow to start). */
   status_t StartAsChild(const std::string& program, const simsystem::SimSystemConfig& config,
                         const std::vector<std::string>& extraArgs = {})
   {
      std::vector<std::string> args = {program,
                                       "--system-name",
                                       config.systemName.Cstr(),
                                       "--port-delta",
                                       std::to_string(config.portDelta),
                                       "--port-key",
                                       std::to_string(config.portKey),
                                       "--meter-streams",
                                       std::to_string(config.meterStreams),
                                       "--meter-period-us",
                                       std::to_string(config.meterPeriodMicros),
                                       "--system-key",
                                       std::to_string(config.systemKey),
                                       "--log-level",
                                       "2"};
      if (config.interfaceIndex != 0)
      {
         args.push_back("--interface");
         args.push_back(std::to_string(config.interfaceIndex));
      }
      for (uint32 i = 0; i < config.serialNumbers.GetNumItems(); i++)
      {
         args.push_back("--serial");
         args.push_back(std::to_string(config.serialNumbers[i]));
      }
      args.insert(args.end(), extraArgs.begin(), extraArgs.end());
      return StartProgram(args, simsystem::ComputeLinkPort(config, simsystem::LinkKind::ControlPoints));
   }

   /** Runs the program with args as they are (args[0] the program) and waits, as StartAsChild() does, until port
    *  (its control-point port) accepts connections. */
   status_t StartProgram(std::vector<std::string> args, uint16 port)
   {
      Stop();
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);

      _child = fork();
      if (_child < 0) return B_ERRNO;
      if (_child == 0)
      {
         execv(argv[0], argv.data());
         _exit(127);
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline)
      {
         if (Connect(localhostIP, port, nullptr, nullptr, true, 200000)() != nullptr) return B_NO_ERROR;
         int status = 0;
         if (waitpid(_child, &status, WNOHANG) == _child)
         {
            _child = -1;
            return B_IO_ERROR;
         }
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Stop();
      return B_TIMED_OUT;
   }

   /** Stops whichever is running; a child gets SIGTERM and is waited for. Returns the child's exit status (0 for
    *  an in-process system or none). */
   int Stop()
   {
      int exitStatus = 0;
      if (_system)
      {
         _system->Stop();
         _system.reset();
      }
      if (_child > 0)
      {
         (void)kill(_child, SIGTERM);
         int status = 0;
         if (waitpid(_child, &status, 0) == _child) exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
         _child = -1;
      }
      return exitStatus;
   }

   /** The child's process ID, or -1: signal it to switch its faults (see the program's --help). */
   pid_t GetChildPid() const { return _child; }

   /** The in-process system, or null. */
   simsystem::SimSystem* GetSystem() const { return _system.get(); }

private:
   std::unique_ptr<simsystem::SimSystem> _system;
   pid_t _child = -1;
};

/** A client of one link: the link gateway over a TCP connection, driven from the calling thread. */
class LinkClient : public AbstractGatewayMessageReceiver
{
public:
   status_t Connect(const IPAddress& address, uint16 port)
   {
      _socket = corvid::Connect(address, port, nullptr, nullptr, true, 2000000);
      if (_socket() == nullptr) return B_IO_ERROR;
      status_t ret;
      if ((ret = SetSocketBlockingEnabled(_socket, false)).IsError()) return ret;
      _gateway.SetDataIO(DataIORef(new TCPSocketDataIO(_socket, false)));
      _disconnected = false;
      return B_NO_ERROR;
   }

   status_t Send(const MessageRef& msg)
   {
      status_t ret;
      if ((ret = _gateway.AddOutgoingMessage(msg)).IsError()) return ret;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (_gateway.HasBytesToOutput())
      {
         if (_gateway.DoOutput() < 0) return B_IO_ERROR;
         if (std::chrono::steady_clock::now() > deadline) return B_TIMED_OUT;
      }
      return B_NO_ERROR;
   }

   /** Reads until a received message satisfies match (returned and taken out of the received list), the link
    *  breaks or timeoutMs pass (null). Messages that do not match stay in GetReceived(). The default is generous,
    *  for a message that is due (a busy machine may take seconds); a check that nothing comes passes a short one. */
   MessageRef WaitFor(const std::function<bool(const Message&)>& match, int timeoutMs = 20000)
   {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (true)
      {
         for (size_t i = 0; i < _received.size(); i++)
         {
            if (match(*_received[i]()))
            {
               const MessageRef m = _received[i];
               _received.erase(_received.begin() + static_cast<long>(i));
               return m;
            }
         }
         const auto now = std::chrono::steady_clock::now();
         if (_disconnected || (now >= deadline)) return MessageRef();
         const int left =
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
         if (WaitReadable(_socket, (left < 1) ? 1 : left) && (_gateway.DoInput(*this) < 0)) _disconnected = true;
      }
   }

   MessageRef WaitForWhat(uint32 what, int timeoutMs = 20000)
   {
      return WaitFor([what](const Message& m) { return m.what == what; }, timeoutMs);
   }

   /** Reads for timeoutMs and tells whether the link broke meanwhile. */
   bool BreaksWithin(int timeoutMs)
   {
      (void)WaitFor([](const Message&) { return false; }, timeoutMs);
      return _disconnected;
   }

   bool IsDisconnected() const { return _disconnected; }
   std::vector<MessageRef>& GetReceived() { return _received; }
   MessageIOGateway& GetGateway() { return _gateway; }

protected:
   void MessageReceivedFromGateway(const MessageRef& msg, void*) override { _received.push_back(msg); }

private:
   ConstSocketRef _socket;
   MessageIOGateway _gateway;
   std::vector<MessageRef> _received;
   bool _disconnected = true;
};

/** A datagram client bound to an ephemeral port on every address. */
class DatagramClient
{
public:
   DatagramClient()
   {
      _socket = CreateUDPSocket();
      if ((_socket() != nullptr) && BindUDPSocket(_socket, 0, &_port, invalidIP, false).IsOK())
         (void)SetSocketBlockingEnabled(_socket, false);
   }

   uint16 GetPort() const { return _port; }
   const ConstSocketRef& GetSocket() const { return _socket; }

   bool SendTo(const void* bytes, uint32 numBytes, const IPAddress& address, uint16 port)
   {
      return SendDataUDP(_socket, bytes, numBytes, true, address, port) == static_cast<int32>(numBytes);
   }

   bool SendMessageTo(const Message& msg, const IPAddress& address, uint16 port)
   {
      const ByteBufferRef flat = msg.FlattenToByteBuffer();
      return flat() && SendTo(flat()->GetBuffer(), flat()->GetNumBytes(), address, port);
   }

   /** One datagram within timeoutMs, or an empty vector. */
   std::vector<uint8> Receive(int timeoutMs, IPAddress* optFrom = nullptr, uint16* optFromPort = nullptr)
   {
      std::vector<uint8> buf(65536);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (true)
      {
         const auto now = std::chrono::steady_clock::now();
         if (now >= deadline) return {};
         const int left =
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
         if (!WaitReadable(_socket, (left < 1) ? 1 : left)) continue;
         IPAddress from;
         uint16 fromPort = 0;
         const int32 n = ReceiveDataUDP(_socket, buf.data(), static_cast<uint32>(buf.size()), false, &from, &fromPort);
         if (n < 0) return {};
         if (n == 0) continue;
         if (optFrom) *optFrom = from;
         if (optFromPort) *optFromPort = fromPort;
         buf.resize(static_cast<size_t>(n));
         return buf;
      }
   }

   /** Every message received within timeoutMs (datagrams that are no flat message are skipped). With
    *  expected given, the wait ends early once that many have come, after graceMs more for any surplus: a
    *  generous timeoutMs then costs nothing when the replies come. */
   std::vector<MessageRef> ReceiveMessages(int timeoutMs, size_t expected = SIZE_MAX, int graceMs = 100)
   {
      std::vector<MessageRef> ret;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      bool inGrace = false;
      while (std::chrono::steady_clock::now() < deadline)
      {
         if ((!inGrace) && (ret.size() >= expected))
         {
            inGrace = true;
            deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs));
            continue;
         }
         const int left = static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                 .count());
         const std::vector<uint8> d = Receive((left < 1) ? 1 : left);
         if (d.empty()) continue;
         MessageRef m = GetMessageFromPool(d.data(), static_cast<uint32>(d.size()));
         if (m()) ret.push_back(m);
      }
      return ret;
   }

private:
   ConstSocketRef _socket;
   uint16 _port = 0;
};

} // namespace corvid_test

#endif
