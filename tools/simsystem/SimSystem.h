// A stand-in for a remote processor system, on one machine: it answers discovery pings, name and module queries,
// serves the automation and control-point links and the ping-checker port, keeps a control-point store and a
// small automation tree, sends meter streams, and misbehaves on command.
#ifndef SIMSYSTEM_SIMSYSTEM_H
#define SIMSYSTEM_SIMSYSTEM_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corvid/reflector/ReflectServer.h"
#include "simsystem/AutomationTree.h"
#include "simsystem/ControlPointStore.h"
#include "simsystem/SimMeterGeometry.h"
#include "simsystem/SimPlayback.h"
#include "simsystem/SimStartFailure.h"
#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

class LinkSession;

class SimSystem : public ILinkSender
{
public:
   explicit SimSystem(const SimSystemConfig& config);
   ~SimSystem() override;

   SimSystem(const SimSystem&) = delete;
   SimSystem& operator=(const SimSystem&) = delete;

   /** Opens every socket and runs the event loop on a thread of its own. Fails, with nothing left running, when a
    *  port cannot be bound or a group cannot be joined. */
   status_t Start();

   /** Why the last Start() failed (kind None after one that succeeded). */
   const SimStartFailure& GetStartFailure() const { return _startFailure; }

   /** Ends the loop and closes every socket; the store and the tree are kept for the next Start(). */
   void Stop();

   bool IsRunning() const { return _thread.joinable(); }
   const SimSystemConfig& GetConfig() const { return _config; }

   uint16 GetLinkPort(LinkKind kind) const { return ComputeLinkPort(_config, kind); }
   uint16 GetPingPort() const { return ComputePingPort(_config); }
   uint16 GetDiscoveryPort() const { return ComputeDiscoveryPort(_config); }

   // ---- faults ----

   /** Off: discovery pings, name and module queries and ping-checker pings get no answer. */
   void SetAnswerPings(bool answer) { _answerPings = answer; }
   bool IsAnsweringPings() const { return _answerPings; }

   /** On: the link reads and drops everything and sends nothing (keepalive echoes included). */
   void SetLinkSilent(LinkKind kind, bool silent) { _linkSilent[Index(kind)] = silent; }
   bool IsLinkSilent(LinkKind kind) const { return _linkSilent[Index(kind)]; }

   /** Off: no meter packet leaves, the clock stream included, and [System, Meter, Fault] turns true. */
   void SetMetersRunning(bool running);
   bool AreMetersRunning() const { return _metersRunning; }

   /** Closes every connection of that link; clients may connect again. */
   status_t CutLink(LinkKind kind);

   /** Sends every control-point link numMessages values-updated messages, each listing every address it follows
    *  and others up to listSize (ControlPointStore::Flood), and logs how many links were flooded. */
   status_t FloodControlPointLinks(uint32 numMessages, uint32 listSize);

   /** Closes every connection of that link if none has anything left to write, and says whether it did: so that a
    *  client reads all it was sent (a flood) before the cut. */
   bool CutLinkOnceWritten(LinkKind kind);

   /** Writes bytes that are no frame on every connection of that link. */
   status_t SendGarbage(LinkKind kind);

   /** Writes a frame header announcing a body far beyond any receiver's limit on every connection of that link. */
   status_t SendOversizedFrame(LinkKind kind);

   /** Stops, takes the new serial numbers and starts again: as a system whose units were replaced. */
   status_t Restart(const Queue<uint32>& serialNumbers);

   /** Called on the loop's thread with every value a client writes, after the show has seen it (null: none). May be
    *  set while the system runs. */
   void SetWriteListener(std::function<void(const ControlPointAddress&, const ControlPointValue&)> listener);

   /** Runs fn on the loop's thread and waits for it to end; B_BAD_OBJECT when not running, B_TIMED_OUT (and fn
    *  never runs) when the loop has not begun it within a minute. */
   status_t RunInLoop(const std::function<void()>& fn);

   /** The number of connected sessions of that link (asked on the loop's thread). */
   uint32 GetNumLinks(LinkKind kind);

   /** The meter geometry that the system publishes and sends its streams by. */
   const SimMeterGeometry& GetMeterGeometry() const { return _geometry; }

   // ---- used by the sessions, on the loop's thread ----

   ControlPointStore& GetStore() { return _store; }
   AutomationTree& GetTree() { return _tree; }
   /** The running event loop (a new one at each Start()); only while running. */
   ReflectServer& GetServer() { return *_server; }

   /** Every link session of that kind in the server. */
   void GetLinkSessions(LinkKind kind, Queue<LinkSession*>& retSessions) const;

   /** Queues msg on the link session with that ID. */
   status_t SendToLink(uint32 sessionID, const MessageRef& msg) override;

   /** Runs the commands posted by RunInLoop(). */
   void RunPendingCommands();

   /** The serial numbers of the units (under the lock: the fixture may change them). */
   Queue<uint32> GetSerialNumbers() const;

private:
   static uint32 Index(LinkKind kind) { return (kind == LinkKind::Automation) ? 0 : 1; }
   status_t SetUpSessions();
   void PublishSystemValues();
   status_t ForEachLink(LinkKind kind, const std::function<void(LinkSession&)>& fn);

   SimSystemConfig _config;
   mutable std::mutex _configMutex;
   std::unique_ptr<ReflectServer> _server;
   ControlPointStore _store;
   AutomationTree _tree;
   SimPlayback _playback{_store};
   std::function<void(const ControlPointAddress&, const ControlPointValue&)> _writeListener; // the loop's thread
   SimMeterGeometry _geometry;
   SimStartFailure _startFailure;

   std::thread _thread;
   ConstSocketRef _wakeSocket;
   std::mutex _commandMutex;
   std::vector<std::function<void()>> _commands;

   std::atomic<bool> _answerPings{true};
   std::atomic<bool> _linkSilent[2] = {false, false};
   std::atomic<bool> _metersRunning{true};
};

} // namespace simsystem

#endif
