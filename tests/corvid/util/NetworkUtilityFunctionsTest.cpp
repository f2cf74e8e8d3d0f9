#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SocketMultiplexer.h"

using namespace corvid;

namespace
{

// Waits up to ten seconds for the socket to become readable or writable (a busy machine may take long).
bool WaitFor(const ConstSocketRef& s, bool forWrite)
{
   SocketMultiplexer m;
   if (forWrite)
      m.RegisterForWrite(s.GetFileDescriptor());
   else
      m.RegisterForRead(s.GetFileDescriptor());
   m.WaitForEvents(GetRunTime64() + 10000000);
   return forWrite ? m.IsReadyForWrite(s.GetFileDescriptor()) : m.IsReadyForRead(s.GetFileDescriptor());
}

class VetoingCallback : public GlobalSocketCallback
{
public:
   status_t HandleSocketEvent(uint32 eventCode, const ConstSocketRef& socket) override
   {
      _events.push_back(eventCode);
      EXPECT_GE(socket.GetFileDescriptor(), 0);
      return (eventCode == _vetoCode) ? B_ACCESS_DENIED : B_NO_ERROR;
   }
   std::vector<uint32> _events;
   uint32 _vetoCode = 99;
};

} // namespace

TEST(NetworkUtilityFunctionsTest, LoopbackTCPAsyncConnectAndAccept)
{
   uint16 port = 0;
   ConstSocketRef listener = CreateAcceptingSocket(0, 20, &port);
   ASSERT_TRUE(listener());
   ASSERT_NE(port, 0);

   bool ready = true;
   ConstSocketRef client = ConnectAsync(localhostIP_IPv4, port, ready);
   ASSERT_TRUE(client());
   EXPECT_FALSE(GetSocketBlockingEnabled(client));
   if (!ready)
   {
      ASSERT_TRUE(WaitFor(client, true));
   }
   ASSERT_EQ(FinalizeAsyncConnect(client), B_NO_ERROR);

   IPAddress arrivedOn;
   ConstSocketRef server = Accept(listener, &arrivedOn);
   ASSERT_TRUE(server());
   EXPECT_EQ(arrivedOn, localhostIP_IPv4); // the mapped local address, reported plain

   uint16 clientPort = 0;
   EXPECT_EQ(GetPeerIPAddress(server, false, &clientPort), localhostIP_IPv4);
   EXPECT_NE(clientPort, 0);

   // Non-blocking reads report "nothing now" as 0; a size of 0 gives the call's own result, not -1.
   char buf[16];
   EXPECT_EQ(ReceiveData(client, buf, sizeof(buf), false), 0);
   EXPECT_EQ(SendData(server, "hello", 5, true), 5);
   ASSERT_TRUE(WaitFor(client, false));
   EXPECT_EQ(ReceiveData(client, buf, 0, false), 0);
   EXPECT_EQ(ReceiveData(client, buf, sizeof(buf), false), 5);
   EXPECT_EQ(memcmp(buf, "hello", 5), 0);

   // End of stream is -1, even for a non-blocking reader.
   server.Reset();
   ASSERT_TRUE(WaitFor(client, false));
   EXPECT_EQ(ReceiveData(client, buf, sizeof(buf), false), -1);

   // Writing into a closed connection reports an error instead of raising SIGPIPE.
   int32 r = 0;
   for (int i = 0; (i < 100) && (r >= 0); i++) r = SendData(client, "x", 1, true);
   EXPECT_EQ(r, -1);

   EXPECT_EQ(ReceiveData(ConstSocketRef(), buf, 1, true), -1);
   EXPECT_EQ(FinalizeAsyncConnect(ConstSocketRef()), B_BAD_ARGUMENT);
}

TEST(NetworkUtilityFunctionsTest, TimedConnect)
{
   // Find a closed port: bind one, then let it go.
   uint16 closedPort = 0;
   {
      ConstSocketRef tmp = CreateAcceptingSocket(0, 1, &closedPort);
      ASSERT_TRUE(tmp());
   }
   // A refused connect fails at once, not at its (long) deadline; the bound is generous for a busy machine.
   uint64 start = GetRunTime64();
   EXPECT_FALSE(Connect(localhostIP, closedPort, nullptr, "TimedConnect", true, 60000000)());
   EXPECT_LT(GetRunTime64() - start, 20000000u);

   // A listener whose backlog is full ignores new connection requests: the deadline ends the attempt.
   uint16 port = 0;
   ConstSocketRef listener = CreateAcceptingSocket(0, 0, &port);
   ASSERT_TRUE(listener());
   std::vector<ConstSocketRef> fillers;
   for (int i = 0; i < 4; i++)
   {
      bool ready;
      fillers.push_back(ConnectAsync(localhostIP, port, ready));
   }
   start = GetRunTime64();
   EXPECT_FALSE(Connect(localhostIP, port, nullptr, nullptr, true, 200000)());
   const uint64 elapsed = GetRunTime64() - start;
   EXPECT_GE(elapsed, 150000u);
   EXPECT_LT(elapsed, 20000000u); // generous for a busy machine, far below the kernel's own give-up (minutes)

   // A successful timed connect hands out a blocking socket.
   fillers.clear();
   listener = CreateAcceptingSocket(0, 20, &port);
   ConstSocketRef ok = Connect(localhostIP, port, nullptr, nullptr, true, 2000000);
   ASSERT_TRUE(ok());
   EXPECT_TRUE(GetSocketBlockingEnabled(ok));
   ConstSocketRef byName = Connect("localhost", port, "ByName", false, CORVID_TIME_NEVER, false);
   EXPECT_TRUE(byName());
   EXPECT_FALSE(Connect("no-such-host.invalid", port, "ByName")());
}

TEST(NetworkUtilityFunctionsTest, TimedConnectAcceptsTimeOutsUpToNever)
{
   // However far off the deadline lies, a listener that answers is connected to (the sum must not wrap).
   uint16 port = 0;
   ConstSocketRef listener = CreateAcceptingSocket(0, 20, &port);
   ASSERT_TRUE(listener());
   for (const uint64 timeout :
        {SecondsToMicros(2), CORVID_TIME_NEVER - SecondsToMicros(1), CORVID_TIME_NEVER - 1, CORVID_TIME_NEVER})
   {
      const ConstSocketRef s = Connect(localhostIP, port, nullptr, "LongTimeOut", true, timeout);
      ASSERT_TRUE(s()) << "time-out " << timeout;
      EXPECT_TRUE(GetSocketBlockingEnabled(s)) << "time-out " << timeout;
      const ConstSocketRef accepted = Accept(listener);
      EXPECT_TRUE(accepted()) << "time-out " << timeout;
   }
}

TEST(NetworkUtilityFunctionsTest, UDPDatagrams)
{
   ConstSocketRef rx = CreateUDPSocket(), tx = CreateUDPSocket();
   ASSERT_TRUE(rx() && tx());
   uint16 rxPort = 0;
   ASSERT_EQ(BindUDPSocket(rx, 0, &rxPort), B_NO_ERROR);
   ASSERT_NE(rxPort, 0);
   uint16 txPort = 0;
   ASSERT_EQ(BindUDPSocket(tx, 0, &txPort, localhostIP), B_NO_ERROR);

   // Unconnected and no destination: the send fails.
   EXPECT_EQ(SendDataUDP(tx, "x", 1, true), -1);

   EXPECT_EQ(SendDataUDP(tx, "ping", 4, true, localhostIP, rxPort), 4);
   char buf[16];
   IPAddress from;
   uint16 fromPort = 0;
   EXPECT_EQ(ReceiveDataUDP(rx, buf, sizeof(buf), true, &from, &fromPort), 4);
   EXPECT_EQ(from, localhostIP);
   EXPECT_EQ(fromPort, txPort);

   // An empty datagram is 0 bytes, not an error; so is "nothing there" on a non-blocking socket.
   EXPECT_EQ(SendDataUDP(tx, "", 0, true, localhostIP, rxPort), 0);
   EXPECT_EQ(ReceiveDataUDP(rx, buf, sizeof(buf), true, &from, &fromPort), 0);
   ASSERT_EQ(SetSocketBlockingEnabled(rx, false), B_NO_ERROR);
   EXPECT_EQ(ReceiveDataUDP(rx, buf, sizeof(buf), false), 0);

   // A connected datagram socket sends to its target; a port given alone replaces only the peer's port.
   ASSERT_EQ(SetUDPSocketTarget(tx, "::1", rxPort), B_NO_ERROR);
   EXPECT_EQ(SendDataUDP(tx, "abc", 3, true), 3);
   ASSERT_TRUE(WaitFor(rx, false));
   EXPECT_EQ(ReceiveDataUDP(rx, buf, sizeof(buf), false), 3);
   EXPECT_EQ(SetUDPSocketTarget(tx, "no-such-host.invalid", rxPort), status_t("GetHostByName() failed"));

   // IPv4 peers are reported in plain form.
   EXPECT_EQ(SendDataUDP(CreateUDPSocket(), "v4", 2, true, localhostIP_IPv4, rxPort), 2);
   ASSERT_TRUE(WaitFor(rx, false));
   EXPECT_EQ(ReceiveDataUDP(rx, buf, sizeof(buf), false, &from), 2);
   EXPECT_EQ(from, localhostIP_IPv4);

   EXPECT_EQ(BindUDPSocket(ConstSocketRef(), 0), B_BAD_ARGUMENT);
}

TEST(NetworkUtilityFunctionsTest, SocketPairAndOptions)
{
   ConstSocketRef a, b;
   ASSERT_EQ(CreateConnectedSocketPair(a, b, false), B_NO_ERROR);
   EXPECT_FALSE(GetSocketBlockingEnabled(a));
   EXPECT_FALSE(GetSocketBlockingEnabled(b));
   EXPECT_EQ(SendData(a, "S", 1, false), 1);
   char c = 0;
   EXPECT_EQ(ReceiveData(b, &c, 1, false), 1);
   EXPECT_EQ(c, 'S');
   EXPECT_EQ(ShutdownSocket(a, false, true), B_NO_ERROR);
   EXPECT_EQ(ReceiveData(b, &c, 1, false), -1);
   EXPECT_EQ(ShutdownSocket(ConstSocketRef()), B_BAD_ARGUMENT);

   uint16 port;
   ConstSocketRef listener = CreateAcceptingSocket(0, 5, &port);
   ConstSocketRef tcp = Connect(localhostIP, port);
   ASSERT_TRUE(tcp());
   EXPECT_TRUE(GetSocketNaglesAlgorithmEnabled(tcp));
   EXPECT_EQ(SetSocketNaglesAlgorithmEnabled(tcp, false), B_NO_ERROR);
   EXPECT_FALSE(GetSocketNaglesAlgorithmEnabled(tcp));
   EXPECT_EQ(SetSocketCorkAlgorithmEnabled(tcp, true), B_NO_ERROR);
   EXPECT_TRUE(GetSocketCorkAlgorithmEnabled(tcp));
   EXPECT_EQ(SetSocketSendBufferSize(tcp, 65536), B_NO_ERROR);
   EXPECT_GE(GetSocketSendBufferSize(tcp), 65536);
   EXPECT_EQ(SetSocketKeepAliveBehavior(tcp, 3, 1000000, 1000000), B_UNIMPLEMENTED);

   ConstSocketRef udp = CreateUDPSocket();
   EXPECT_EQ(SetSocketMulticastToSelf(udp, false), B_NO_ERROR);
   EXPECT_FALSE(GetSocketMulticastToSelf(udp));
   EXPECT_EQ(SetSocketMulticastToSelf(udp, true), B_NO_ERROR);
   EXPECT_TRUE(GetSocketMulticastToSelf(udp)); // the option answers in four bytes here
   EXPECT_EQ(SetSocketMulticastTimeToLive(udp, 7), B_NO_ERROR);
   EXPECT_EQ(GetSocketMulticastTimeToLive(udp), 7);
   EXPECT_EQ(SetUDPSocketBroadcastEnabled(udp, true), B_NO_ERROR);
   EXPECT_TRUE(GetUDPSocketBroadcastEnabled(udp));

   EXPECT_EQ(SetSocketNaglesAlgorithmEnabled(ConstSocketRef(), true), B_BAD_ARGUMENT);
   EXPECT_EQ(GetSocketReceiveBufferSize(ConstSocketRef()), -1);
   EXPECT_EQ(GetSocketMulticastSendInterfaceIndex(ConstSocketRef()), INVALID_INTERFACE_INDEX);

   EXPECT_STREQ(GetConnectString(String("10.0.0.5"), 80).Cstr(), "[10.0.0.5]:80");
   EXPECT_GT(GetLocalHostName().Length(), 0u);
}

// Writes into readers that are gone, with SIGPIPE's action still to end the process: true when each failed with an
// error, the signal the pipe raised was not left pending, the thread's mask is as it was, and a SIGPIPE that the
// thread had pending already stays so.
static bool WritesIntoGoneReadersFailWithoutTheSignal()
{
   (void)signal(SIGPIPE, SIG_DFL);
   ConstSocketRef a;
   ConstSocketRef b;
   if (CreateConnectedSocketPair(a, b, true).IsError()) return false;
   b.Reset();
   int fds[2];
   if (pipe2(fds, O_CLOEXEC) != 0) return false;
   const ConstSocketRef pipeWriter = GetConstSocketRefFromPool(fds[1]);
   close(fds[0]);
   const bool failed = (SendData(a, "x", 1, true) == -1) && (WriteData(a, "x", 1, true) == -1) &&
                       (WriteData(pipeWriter, "x", 1, true) == -1) && (errno == EPIPE);

   sigset_t pending;
   sigset_t mask;
   const bool clean = (sigpending(&pending) == 0) && (sigismember(&pending, SIGPIPE) == 0) &&
                      (pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0) && (sigismember(&mask, SIGPIPE) == 0);

   sigset_t pipeOnly;
   sigemptyset(&pipeOnly);
   sigaddset(&pipeOnly, SIGPIPE);
   (void)pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
   (void)raise(SIGPIPE);
   const bool keptPending = (WriteData(pipeWriter, "x", 1, true) == -1) && (sigpending(&pending) == 0) &&
                            (sigismember(&pending, SIGPIPE) == 1);
   return failed && clean && keptPending;
}

// A plug-in's library leaves the host's SIGPIPE disposition alone: every write into a reader that is gone must fail
// with an error while the signal's action is still to end the process (so in a child process).
TEST(NetworkUtilityFunctionsDeathTest, WritesIntoAGoneReaderFailWhateverTheSigpipeDisposition)
{
   EXPECT_EXIT(_exit(WritesIntoGoneReadersFailWithoutTheSignal() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(NetworkUtilityFunctionsTest, GlobalCallbackSeesAndVetoesSockets)
{
   VetoingCallback cb;
   SetGlobalSocketCallback(&cb);

   uint16 port = 0;
   ConstSocketRef listener = CreateAcceptingSocket(0, 5, &port);
   ConstSocketRef client = Connect(localhostIP, port);
   ConstSocketRef server = Accept(listener);
   ConstSocketRef udp = CreateUDPSocket();
   EXPECT_TRUE(listener() && client() && server() && udp());
   EXPECT_EQ(cb._events, (std::vector<uint32>{GlobalSocketCallback::SOCKET_CALLBACK_CREATE_ACCEPTING,
                                              GlobalSocketCallback::SOCKET_CALLBACK_CONNECT,
                                              GlobalSocketCallback::SOCKET_CALLBACK_ACCEPT,
                                              GlobalSocketCallback::SOCKET_CALLBACK_CREATE_UDP}));

   cb._vetoCode = GlobalSocketCallback::SOCKET_CALLBACK_CREATE_UDP;
   EXPECT_FALSE(CreateUDPSocket()());
   cb._vetoCode = GlobalSocketCallback::SOCKET_CALLBACK_ACCEPT;
   ConstSocketRef client2 = Connect(localhostIP, port);
   EXPECT_FALSE(Accept(listener)());

   SetGlobalSocketCallback(nullptr);
}
