// Helpers of the discovery tests that run in a private network: the discovery group on an interface, a socket
// that listens on a group and port, a responder whose replies the test chooses, and pumping the owner's
// dispatches on the test's thread.
#ifndef TESTS_QORVCOMMON_GLUE_DISCOVERYNETWORKSUPPORT_H
#define TESTS_QORVCOMMON_GLUE_DISCOVERYNETWORKSUPPORT_H

#include <net/if.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CallbackPump.h"
#include "corvid/system/SocketCallbackMechanism.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace discovery_test
{

using namespace corvid;
using Clock = std::chrono::steady_clock;

/** The port delta of these tests. */
inline constexpr int16 TEST_PORT_DELTA = 211;
inline constexpr uint16 TEST_DISCOVERY_PORT = 36000 + TEST_PORT_DELTA;

/** The discovery group scoped to the named interface. */
inline IPAddress DiscoveryGroupOn(const char* interfaceName)
{
   Queue<uint32> idx;
   (void)idx.AddTail(if_nametoindex(interfaceName));
   Queue<IPAddress> groups;
   (void)qorvcommon::MakeIPv6MulticastAddresses(qorvcommon::GetDiscoveryMulticastBaseAddress(), idx, groups);
   return groups.HeadWithDefault();
}

/** One received datagram. */
struct ReceivedDatagram
{
   std::vector<uint8> bytes;
   IPAddressAndPort source;
   Clock::time_point when;
};

/** A UDP socket bound (shared) to a port and joined to a group. */
class GroupListener
{
public:
   GroupListener(const IPAddress& group, uint16 port)
   {
      _socket = CreateUDPSocket();
      _ok = (_socket() != nullptr) && BindUDPSocket(_socket, port, nullptr, invalidIP, true).IsOK() &&
            SetSocketBlockingEnabled(_socket, false).IsOK() && AddSocketToMulticastGroup(_socket, group).IsOK();
   }

   bool IsOK() const { return _ok; }
   const ConstSocketRef& GetSocket() const { return _socket; }

   /** Every datagram received within timeoutMs. */
   std::vector<ReceivedDatagram> ReceiveFor(int timeoutMs)
   {
      std::vector<ReceivedDatagram> ret;
      const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      while (Clock::now() < deadline)
      {
         ReceivedDatagram d;
         if (ReceiveOne(d, 10)) ret.push_back(d);
      }
      return ret;
   }

   /** One datagram within timeoutMs. */
   bool ReceiveOne(ReceivedDatagram& d, int timeoutMs)
   {
      pollfd p = {_socket.GetFileDescriptor(), POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      uint8 buf[65536];
      IPAddress from;
      uint16 fromPort = 0;
      const int32 n = ReceiveDataUDP(_socket, buf, sizeof(buf), false, &from, &fromPort);
      if (n < 0) return false;
      d.bytes.assign(buf, buf + n);
      d.source = IPAddressAndPort(from, fromPort);
      d.when = Clock::now();
      return true;
   }

   /** Sends bytes from this socket. */
   bool SendTo(const void* bytes, uint32 numBytes, const IPAddressAndPort& dest)
   {
      return SendDataUDP(_socket, bytes, numBytes, false, dest.GetIPAddress(), dest.GetPort()) ==
             static_cast<int32>(numBytes);
   }

private:
   ConstSocketRef _socket;
   bool _ok = false;
};

/** Answers every discovery ping heard on the group with the chosen datagrams, on a thread of its own. */
class TestResponder
{
public:
   TestResponder(const IPAddress& group, uint16 port) : _listener(group, port) {}
   ~TestResponder() { Stop(); }

   bool IsOK() const { return _listener.IsOK(); }

   /** The datagrams sent, in order, in answer to each ping. */
   void SetAnswers(const std::vector<std::vector<uint8>>& answers)
   {
      std::lock_guard<std::mutex> lg(_mutex);
      _answers = answers;
   }

   void Start()
   {
      _running = true;
      _thread = std::thread(
          [this]
          {
             while (_running)
             {
                ReceivedDatagram d;
                if (!_listener.ReceiveOne(d, 10)) continue;
                Message m;
                if ((m.Unflatten(d.bytes.data(), static_cast<uint32>(d.bytes.size())).IsError()) ||
                    (m.what != qorvcommon::DISCOVERY_PING_WHAT) || (!_answering))
                   continue;
                std::lock_guard<std::mutex> lg(_mutex);
                for (const std::vector<uint8>& a : _answers)
                   (void)_listener.SendTo(a.data(), static_cast<uint32>(a.size()), d.source);
                _lastAnswer = Clock::now();
                _numAnswered++;
             }
          });
   }

   void Stop()
   {
      _running = false;
      if (_thread.joinable()) _thread.join();
   }

   /** Off: pings go unanswered. Returns the time of the last answer sent. */
   Clock::time_point StopAnswering()
   {
      _answering = false;
      std::lock_guard<std::mutex> lg(_mutex);
      return _lastAnswer;
   }

   int GetNumAnswered() const { return _numAnswered; }

private:
   GroupListener _listener;
   std::thread _thread;
   std::atomic<bool> _running{false};
   std::atomic<bool> _answering{true};
   std::atomic<int> _numAnswered{0};
   std::mutex _mutex;
   std::vector<std::vector<uint8>> _answers;
   Clock::time_point _lastAnswer;
};

using glue_test::PumpUntil;

inline std::vector<uint8> FlatBytes(const Message& m)
{
   std::vector<uint8> buf(m.FlattenedSize());
   m.Flatten(buf.data());
   return buf;
}

} // namespace discovery_test

#endif
