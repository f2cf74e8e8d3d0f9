// An event loop on a thread of its own with a network-change session and recording targets, for the watcher tests.
#ifndef TESTS_SUPPORT_WATCHERTESTSUPPORT_H
#define TESTS_SUPPORT_WATCHERTESTSUPPORT_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvid/reflector/DetectNetworkConfigChangesSession.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid_test
{

using namespace corvid;

/** Every target call, in order: who, what, when, and for interface changes the names. */
class Journal
{
public:
   struct Entry
   {
      std::string who;
      std::string what;
      uint64 when;
      std::vector<std::string> names;
   };

   void Add(const std::string& who, const std::string& what, const Hashtable<String, Void>* names = nullptr)
   {
      Entry e{who, what, GetRunTime64(), {}};
      if (names)
         for (auto it = names->GetIterator(); it.HasCurrent(); it++) e.names.push_back(it.CurrentKey().Cstr());
      std::lock_guard<std::mutex> g(_lock);
      _entries.push_back(e);
   }

   std::vector<Entry> Get() const
   {
      std::lock_guard<std::mutex> g(_lock);
      return _entries;
   }

   uint32 Count(const std::string& what) const
   {
      uint32 n = 0;
      for (const Entry& e : Get()) n += (e.what == what) ? 1 : 0;
      return n;
   }

   /** Waits until Count(what) reaches n or the time-out passes; true when it did. The default is generous: it
    *  costs nothing when the calls come, and a busy machine may take seconds. */
   bool WaitFor(const std::string& what, uint32 n, uint64 timeout = 20000000) const
   {
      const uint64 until = GetRunTime64() + timeout;
      while (Count(what) < n)
      {
         if (GetRunTime64() >= until) return false;
         Snooze64(5000);
      }
      return true;
   }

private:
   mutable std::mutex _lock;
   std::vector<Entry> _entries;
};

template <class Base>
class RecordingTarget : public Base, public INetworkConfigChangesTarget
{
public:
   RecordingTarget(Journal& journal, const char* who) : _journal(journal), _who(who) {}
   void NetworkInterfacesChanged(const Hashtable<String, Void>& names) override
   {
      _journal.Add(_who, "changed", &names);
   }
   void ComputerIsAboutToSleep() override { _journal.Add(_who, "sleep"); }
   void ComputerJustWokeUp() override { _journal.Add(_who, "wake"); }

private:
   Journal& _journal;
   std::string _who;
};

class TargetSession : public RecordingTarget<AbstractReflectSession>
{
public:
   using RecordingTarget::RecordingTarget;
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

class TargetFactory : public RecordingTarget<ReflectSessionFactory>
{
public:
   using RecordingTarget::RecordingTarget;
   AbstractReflectSessionRef CreateSessionForConnection(const String&, const IPAddressAndPort&) override
   {
      return AbstractReflectSessionRef();
   }
};

class RecordingServer : public ReflectServer
{
public:
   explicit RecordingServer(Journal& journal) : _journal(journal) {}
   void ComputerIsAboutToSleep() override
   {
      _journal.Add("server", "sleep");
      ReflectServer::ComputerIsAboutToSleep();
   }
   void ComputerJustWokeUp() override
   {
      _journal.Add("server", "wake");
      ReflectServer::ComputerJustWokeUp();
   }

private:
   Journal& _journal;
};

/** Ends its loop when a byte arrives from Trigger(). */
class StopperSession : public AbstractReflectSession
{
public:
   ConstSocketRef CreateDefaultSocket() override
   {
      ConstSocketRef mine;
      return CreateConnectedSocketPair(mine, _trigger, false).IsOK() ? mine : ConstSocketRef();
   }
   int32 DoInput(AbstractGatewayMessageReceiver&, uint32) override
   {
      EndServer();
      return 0;
   }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}
   void Trigger() { (void)SendData(_trigger, "x", 1, false); }

private:
   ConstSocketRef _trigger;
};

/** The loop: a watcher session, target sessions "s1" and "s2" on both sides of it, a target factory, and the
 *  recording server. Start() runs it on its own thread; Stop() ends and joins it. */
class WatcherLoop
{
public:
   WatcherLoop(bool tellServer, int64 delayMicros)
   {
      server.SetRef(new RecordingServer(journal));
      server()->SetDoLogging(false);
      watcher.SetRef(new DetectNetworkConfigChangesSession(tellServer));
      watcher()->SetExplicitDelayMicros(delayMicros);
      stopper.SetRef(new StopperSession);
      ok = server()->AddNewSession(AbstractReflectSessionRef(new TargetSession(journal, "s1"))).IsOK() &&
           server()->AddNewSession(watcher).IsOK() &&
           server()->AddNewSession(AbstractReflectSessionRef(new TargetSession(journal, "s2"))).IsOK() &&
           server()->AddNewSession(stopper).IsOK() &&
           server()->PutAcceptFactory(0, ReflectSessionFactoryRef(new TargetFactory(journal, "factory"))).IsOK();
   }
   ~WatcherLoop() { Stop(); }

   void Start()
   {
      _thread = std::thread(
          [this]
          {
             (void)server()->ServerProcessLoop();
             server()->Cleanup();
          });
   }

   void Stop()
   {
      if (_thread.joinable())
      {
         stopper()->Trigger();
         _thread.join();
      }
      else if (server())
         server()->Cleanup();
   }

   /** Hands a message to the watcher session as the watcher thread would. */
   void Inject(const MessageRef& msg) { (void)watcher()->ThreadSafeMessageReceivedFromSingletonThread(msg); }

   Journal journal;
   Ref<RecordingServer> server;
   DetectNetworkConfigChangesSessionRef watcher;
   Ref<StopperSession> stopper;
   bool ok = false;

private:
   std::thread _thread;
};

/** A 'dncc' naming the given interfaces (none: all of them). */
inline MessageRef MakeChangeMessage(std::initializer_list<const char*> names)
{
   MessageRef msg = GetMessageFromPool(DNCCS_MESSAGE_INTERFACES_CHANGED);
   for (const char* n : names) (void)msg()->AddString(DNCCS_NAME_INTERFACE, n);
   return msg;
}

/** Collects the formatted log lines. */
class LineCollector : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override
   {
      std::lock_guard<std::mutex> g(_lock);
      _lines.push_back(args.text);
   }
   bool HasLineContaining(const std::string& text) const
   {
      std::lock_guard<std::mutex> g(_lock);
      for (const std::string& l : _lines)
         if (l.find(text) != std::string::npos) return true;
      return false;
   }

private:
   mutable std::mutex _lock;
   std::vector<std::string> _lines;
};

} // namespace corvid_test

#endif
