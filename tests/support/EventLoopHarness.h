// Test harness: a ReflectServer running on a thread of its own, driven from the test through commands that run
// inside its loop, plus the sessions and factories the event-loop tests share.
#ifndef TESTS_SUPPORT_EVENTLOOPHARNESS_H
#define TESTS_SUPPORT_EVENTLOOPHARNESS_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/iogateway/SignalMessageIOGateway.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid_test
{

using namespace corvid;

/** Keeps the process set up (sessions need the global lock) for the whole test program. */
class SetupEnvironment : public ::testing::Environment
{
public:
   void SetUp() override { _css = new CompleteSetupSystem; }
   void TearDown() override
   {
      delete _css;
      _css = nullptr;
   }

private:
   CompleteSetupSystem* _css = nullptr;
};

/** Polls cond every millisecond until it holds or timeoutMs pass. */
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000)
{
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
   while (!cond())
   {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   return true;
}

/** Collects log lines that contain a marker text, whatever the console level. */
class LogCollector : public LogLineCallback
{
public:
   explicit LogCollector(std::string marker) : _marker(std::move(marker)) {}

   void LogLine(const LogCallbackArgs& args) override
   {
      const std::string line(args.text);
      if (line.find(_marker) == std::string::npos) return;
      std::lock_guard<std::mutex> lg(_mutex);
      _lines.push_back(line);
   }

   std::vector<std::string> GetLines() const
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _lines;
   }

   size_t CountContaining(const std::string& text) const
   {
      size_t n = 0;
      for (const std::string& l : GetLines()) n += (l.find(text) != std::string::npos) ? 1 : 0;
      return n;
   }

private:
   const std::string _marker;
   mutable std::mutex _mutex;
   std::vector<std::string> _lines;
};

/** Installs a LogCollector for its lifetime. */
class ScopedLogCollector
{
public:
   explicit ScopedLogCollector(const std::string& marker) : _collector(new LogCollector(marker))
   {
      (void)PutLogCallback(_collector);
   }
   ~ScopedLogCollector() { (void)RemoveLogCallback(_collector); }

   LogCollector* operator->() const { return static_cast<LogCollector*>(_collector()); }

private:
   LogCallbackRef _collector;
};

/** A ReflectServer on its own thread. Commands posted with Run() execute inside the loop, between cycles of
 *  socket servicing, so that tests touch the loop's sessions only from the loop's thread. */
class ServerThread
{
public:
   ServerThread()
   {
      ConstSocketRef loopEnd;
      EXPECT_EQ(CreateConnectedSocketPair(loopEnd, _wakeSocket, false), B_NO_ERROR);
      EXPECT_EQ(_server.AddNewSession(AbstractReflectSessionRef(new CommandSession(*this)), loopEnd), B_NO_ERROR);
      _thread = std::thread(
          [this]
          {
             _loopResult = _server.ServerProcessLoop();
             _loopDone = true;
          });
   }

   ~ServerThread() { Stop(); }

   /** Runs fn inside the loop and waits for it. A command that the loop has not begun within a minute (a stuck
    *  loop; a busy machine takes seconds at most) is called off and false returned; one that began is waited for
    *  to the end, however long it takes, since it works on the caller's objects. */
   bool Run(const std::function<void(ReflectServer&)>& fn)
   {
      if (_loopDone) return false;
      struct State
      {
         bool begun = false, done = false, calledOff = false;
      };
      const auto state = std::make_shared<State>();
      {
         std::lock_guard<std::mutex> lg(_mutex);
         _commands.push_back(
             [this, fn, state]
             {
                {
                   std::lock_guard<std::mutex> lg2(_mutex);
                   if (state->calledOff) return;
                   state->begun = true;
                   _cond.notify_all();
                }
                fn(_server);
                std::lock_guard<std::mutex> lg2(_mutex);
                state->done = true;
                _cond.notify_all();
             });
      }
      const uint8 byte = 'S';
      (void)SendData(_wakeSocket, &byte, 1, false);
      std::unique_lock<std::mutex> ul(_mutex);
      if (!_cond.wait_for(ul, std::chrono::seconds(60), [&] { return state->begun; }))
      {
         state->calledOff = true;
         return false;
      }
      _cond.wait(ul, [&] { return state->done; });
      return true;
   }

   /** Ends the loop, joins the thread and cleans the server up. */
   void Stop()
   {
      if (!_thread.joinable()) return;
      if (!_loopDone) (void)Run([](ReflectServer& s) { s.EndServer(); });
      _thread.join();
      _server.Cleanup();
   }

   ReflectServer& GetServer() { return _server; }
   bool IsLoopDone() const { return _loopDone; }
   status_t GetLoopResult() const { return _loopResult; }

private:
   class CommandSession : public AbstractReflectSession
   {
   public:
      explicit CommandSession(ServerThread& owner) : _owner(owner) {}

      AbstractMessageIOGatewayRef CreateGateway() override
      {
         return AbstractMessageIOGatewayRef(new SignalMessageIOGateway());
      }

      void MessageReceivedFromGateway(const MessageRef&, void*) override { _owner.RunPendingCommands(); }

   private:
      ServerThread& _owner;
   };

   void RunPendingCommands()
   {
      std::vector<std::function<void()>> commands;
      {
         std::lock_guard<std::mutex> lg(_mutex);
         commands.swap(_commands);
      }
      for (auto& c : commands) c();
   }

   ReflectServer _server;
   ConstSocketRef _wakeSocket;
   std::thread _thread;
   status_t _loopResult;
   std::atomic<bool> _loopDone{false};
   std::mutex _mutex;
   std::condition_variable _cond;
   std::vector<std::function<void()>> _commands;
};

/** Answers each message with the same message, and a synchronous ping '!Pc9' with its pong '!Pr5'. */
class EchoSession : public AbstractReflectSession
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void*) override
   {
      if (msg()->what == PR_COMMAND_SYNCHRONOUS_PING)
      {
         MessageRef pong = GetMessageFromPool(*msg());
         pong()->what = PR_RESULT_SYNCHRONOUS_PONG;
         (void)AddOutgoingMessage(pong);
      }
      else
         (void)AddOutgoingMessage(msg);
   }
};

/** Creates an EchoSession (or a session of the given kind) for every accepted connection. */
template <class SessionType = EchoSession>
class SimpleFactory : public ReflectSessionFactory
{
public:
   AbstractReflectSessionRef CreateSessionForConnection(const String&, const IPAddressAndPort&) override
   {
      return AbstractReflectSessionRef(new SessionType);
   }
};

/** A listening server thread with a factory of SessionType on an ephemeral port of ::1. */
template <class SessionType = EchoSession>
uint16 ListenOn(ServerThread& st, uint16 port = 0)
{
   uint16 actual = 0;
   status_t ret;
   EXPECT_TRUE(st.Run(
       [&](ReflectServer& s) {
          ret =
              s.PutAcceptFactory(port, ReflectSessionFactoryRef(new SimpleFactory<SessionType>), localhostIP, &actual);
       }));
   EXPECT_EQ(ret, B_NO_ERROR);
   return actual;
}

} // namespace corvid_test

#endif
