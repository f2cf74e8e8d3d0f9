/*
 * Runs a simulated system: a control-point store, an automation tree and the network sessions of a
 * ReflectServer that loops on a thread of its own. The constructor fills store and tree, Start
 * publishes the system values, opens the sockets and launches the thread, and Stop ends the loop
 * and takes the server down. While the loop runs, work on the store and the sessions is handed to
 * its thread through RunInLoop, which queues a function, wakes the loop over a socket pair and
 * waits for the result. The serial numbers and the command queue each have a mutex of their own.
 */
#include "simsystem/SimSystem.h"
#include "simsystem/SimShow.h"

#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/iogateway/SignalMessageIOGateway.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "simsystem/DiscoveryResponderSession.h"
#include "simsystem/LinkSession.h"
#include "simsystem/MeterStreamSession.h"
#include "simsystem/PingResponderSession.h"
#include "simsystem/SimSampleDeck.h"
#include "simsystem/SimSampleTrajectory.h"
#include "simsystem/SimSockets.h"

#include <chrono>
#include <condition_variable>

namespace simsystem
{

namespace
{

// Wakes the loop for the commands posted by RunInLoop().
class CommandSession : public AbstractReflectSession
{
public:
   explicit CommandSession(SimSystem& system) : _system(system) {}
   AbstractMessageIOGatewayRef CreateGateway() override
   {
      return AbstractMessageIOGatewayRef(newnothrow SignalMessageIOGateway());
   }
   // The message is only a wake-up and its content is ignored. One wake runs everything queued so
   // far, so a later one may find nothing left to do.
   void MessageReceivedFromGateway(const MessageRef&, void*) override { _system.RunPendingCommands(); }

private:
   SimSystem& _system;
};

} // namespace

SimSystem::SimSystem(const SimSystemConfig& config)
    : _config(config), _geometry(IPAddressAndPort(config.meterBaseAddress, config.meterBasePort), config.systemKey)
{
   if (_config.serialNumbers.IsEmpty()) (void)_config.serialNumbers.AddTail(GetDefaultSerialNumber(_config));
   for (uint8 s = 0; s < _config.meterStreams; s++)
   {
      // Stream s carries the meters of inputs s * n to s * n + n - 1, two bytes each, right after the header.
      const int16 firstInput = static_cast<int16>(s * _config.valuesPerStream);
      SimMeterBlock b;
      b.first = ControlPointAddress(0x800A, 0x801E, firstInput);
      // Both corners belong to the block, hence the minus one: with 100 values a stream, stream 2
      // runs from input 200 to input 299.
      b.last = ControlPointAddress(0x800A, 0x801E, static_cast<int16>(firstInput + _config.valuesPerStream - 1));
      b.group = s;
      b.page = 1;
      b.byteOffset = METER_HEADER_SIZE;
      b.numValues = _config.valuesPerStream;
      b.bytesPerValue = 2;
      (void)_geometry.GetBlocks().AddTail(b);
   }
   // A trajectory and a deck to follow, before any link is served.
   if (AddSampleTrajectory(_tree).IsError()) LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Could not add the trajectory\n");
   if (AddSampleDeck(_store).IsError()) LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Could not add the deck\n");
   // Until Start creates the server, SendToLink answers B_BAD_OBJECT, so nothing stored in this
   // constructor goes out to a link.
   _store.SetSender(this);
   _tree.SetSender(this);
   // Playback comes first, so a listener told of a new status finds the matching time base already
   // in the store.
   _store.SetWriteObserver(
       [this](const ControlPointAddress& a, const ControlPointValue& v)
       {
          _playback.ValueWritten(a, v);
          if (_writeListener) _writeListener(a, v);
       });
   if ((_config.smallShow) && (LoadSmallShow(_store, _tree).IsError()))
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  the show could not be loaded\n");
   else if ((_config.smallShow) && (_config.playShow))
   {
      // As if a client had pressed play: the status stored, the playback started.
      namespace tok = qorvcommon::tok;
      const ControlPointAddress status(tok::MatrixRow, tok::Trajectory, tok::Status, 0);
      const ControlPointValue playing = qorvcommon::MakeInt32Value(2);
      // ValueWritten needs the row's trajectory id, which LoadSmallShow has just stored; for any
      // other id it would return without playing. The held point that the show gave row 0 is
      // replaced by the start of the trajectory.
      if (_store.SetValue(status, playing).IsError())
         LogTime(LOG_LEVEL_ERRORS, "SimSystem:  the show could not be played\n");
      else
         _playback.ValueWritten(status, playing);
   }
}

SimSystem::~SimSystem()
{
   // Destroying a std::thread that has not been joined ends the process, so the loop is stopped
   // and joined here.
   Stop();
}

// Links are addressed by session id instead of by pointer, so a link that has gone in the meantime
// yields B_DATA_NOT_FOUND. The session table is read without a lock: while the loop runs, call
// this on its thread.
status_t SimSystem::SendToLink(uint32 sessionID, const MessageRef& msg)
{
   if (_server == nullptr) return B_BAD_OBJECT;
   const AbstractReflectSessionRef s = _server->GetSession(sessionID);
   return s() ? s()->AddOutgoingMessage(msg) : B_DATA_NOT_FOUND;
}

Queue<uint32> SimSystem::GetSerialNumbers() const
{
   // The caller gets a copy made under the lock, since Restart may replace the list.
   std::lock_guard<std::mutex> lg(_configMutex);
   return _config.serialNumbers;
}

// Returns at the first failure and leaves what was already added to the server; Start does the
// cleaning up.
status_t SimSystem::SetUpSessions()
{
   status_t ret;
   const ConstSocketRef discovery =
       CreateSimMulticastSocket(qorvcommon::GetDiscoveryMulticastBaseAddress(), GetDiscoveryPort(),
                                _config.interfaceIndex, "discovery", &_startFailure);
   // The helper has already written the reason into _startFailure.
   if (discovery() == nullptr) return B_IO_ERROR;
   if ((ret = _server->AddNewSession(AbstractReflectSessionRef(newnothrow DiscoveryResponderSession(*this)), discovery))
           .IsError())
      return ret;

   const ConstSocketRef ping = CreateSimUDPSocket(GetPingPort(), "ping-checker", &_startFailure);
   if (ping() == nullptr) return B_IO_ERROR;
   if ((ret = _server->AddNewSession(AbstractReflectSessionRef(newnothrow PingResponderSession(*this)), ping))
           .IsError())
      return ret;

   for (const LinkKind kind : {LinkKind::Automation, LinkKind::ControlPoints})
   {
      ReflectSessionFactoryRef factory(newnothrow LinkSessionFactory(*this, kind));
      if (factory() == nullptr) return B_OUT_OF_MEMORY;
      if ((ret = _server->PutAcceptFactory(GetLinkPort(kind), factory, _config.listenAddress)).IsError())
      {
         LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to listen on port %u [%s]\n", GetLinkPort(kind), ret());
         // The event loop's own status does not say why; a bind of our own on that port does.
         const int error = GetTCPBindError(GetLinkPort(kind), _config.listenAddress);
         // If the probe can bind the port after all, the record stays at None and Start turns it
         // into Other.
         if (error != 0)
         {
            _startFailure.kind = SimStartFailure::Kind::PortUnavailable;
            _startFailure.what = (kind == LinkKind::Automation) ? "automation link" : "control-point link";
            _startFailure.port = GetLinkPort(kind);
            _startFailure.tcp = true;
            _startFailure.error = error;
         }
         return ret;
      }
   }

   if (_config.meterStreams > 0)
   {
      // Port 0 lets the operating system choose a free port.
      const ConstSocketRef meterSocket = CreateSimUDPSocket(0, "meter", &_startFailure);
      if (meterSocket() == nullptr) return B_IO_ERROR;
      if ((ret = _server->AddNewSession(AbstractReflectSessionRef(newnothrow MeterStreamSession(*this, _geometry)),
                                        meterSocket))
              .IsError())
         return ret;
   }

   ConstSocketRef loopEnd;
   // The two ends belong together: a byte sent on _wakeSocket arrives at loopEnd, where
   // CommandSession runs the queued commands.
   if ((ret = CreateConnectedSocketPair(loopEnd, _wakeSocket, false)).IsError()) return ret;
   return _server->AddNewSession(AbstractReflectSessionRef(newnothrow CommandSession(*this)), loopEnd);
}

status_t SimSystem::Start()
{
   if (IsRunning()) return B_BAD_OBJECT;
   _startFailure = SimStartFailure();
   _server.reset(newnothrow ReflectServer);
   if (_server == nullptr)
   {
      _startFailure.kind = SimStartFailure::Kind::Other;
      return B_OUT_OF_MEMORY;
   }
   // This writes to the store directly, so it has to come before the thread is launched.
   PublishSystemValues();
   const status_t ret = SetUpSessions();
   if (ret.IsError())
   {
      // A more exact reason noted by SetUpSessions is kept; only an empty record becomes Other.
      if (_startFailure.kind == SimStartFailure::Kind::None) _startFailure.kind = SimStartFailure::Kind::Other;
      _server->Cleanup();
      _server.reset();
      _wakeSocket.Reset();
      return ret;
   }
   // From here until Stop has joined the thread, the sessions are the loop's to use.
   _thread = std::thread(
       [this]
       {
          const status_t loopResult = _server->ServerProcessLoop();
          if (loopResult.IsError()) LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Event loop ended [%s]\n", loopResult());
       });
   String serials; // one a unit, as the discovery replies carry them
   const Queue<uint32> units = GetSerialNumbers();
   // Only the later numbers get a leading space: units 7 and 9 give "7 9".
   for (uint32 i = 0; i < units.GetNumItems(); i++) serials += String(i ? " %1" : "%1").Arg(units[i]);
   LogTime(LOG_LEVEL_INFO,
           "SimSystem:  System [%s] up: discovery port %u, automation port %u, control-point port %u, "
           "ping port %u, serial number %s\n",
           _config.systemName.Cstr(), GetDiscoveryPort(), GetLinkPort(LinkKind::Automation),
           GetLinkPort(LinkKind::ControlPoints), GetPingPort(), serials.Cstr());
   return B_NO_ERROR;
}

void SimSystem::SetWriteListener(std::function<void(const ControlPointAddress&, const ControlPointValue&)> listener)
{
   if (!IsRunning())
   {
      _writeListener = std::move(listener);
      return;
   }
   // The write observer reads _writeListener, so while the loop runs the exchange is made on its
   // thread and not in the middle of a call.
   if (RunInLoop([&] { _writeListener = std::move(listener); }).IsError())
      LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  The event loop did not take the write listener\n");
}

void SimSystem::PublishSystemValues()
{
   // Called while no loop runs: the store is ours alone.
   MessageRef archive = GetMessageFromPool();
   if ((archive() == nullptr) || _geometry.SaveToArchive(*archive()).IsError())
      LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Could not archive the meter geometry\n");
   else
   {
      ControlPointValue geometry;
      geometry.SetValueMessage(archive);
      (void)_store.SetValue(METER_GEOMETRY_ADDRESS, geometry);
   }
   ControlPointValue fault;
   fault.SetValueBool(!_metersRunning);
   (void)_store.SetValue(METER_FAULT_ADDRESS, fault);
}

void SimSystem::SetMetersRunning(bool running)
{
   // The member keeps the state while the system is stopped, and PublishSystemValues derives the
   // fault value from it at the next Start.
   _metersRunning = running;
   ControlPointValue fault;
   fault.SetValueBool(!running);
   if (IsRunning())
      (void)RunInLoop([&] { (void)_store.SetValue(METER_FAULT_ADDRESS, fault); });
   else
      (void)_store.SetValue(METER_FAULT_ADDRESS, fault);
}

void SimSystem::Stop()
{
   if (!IsRunning()) return;
   if (RunInLoop([this] { _server->EndServer(); }).IsError())
      LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  The event loop did not take the stop command\n");
   // The loop thread uses the server until ServerProcessLoop returns, so the join must come before
   // Cleanup and reset.
   _thread.join();
   _server->Cleanup();
   _server.reset();
   _wakeSocket.Reset();
   // Commands still queued are dropped, so that a later Start does not run them in a new loop.
   std::lock_guard<std::mutex> lg(_commandMutex);
   _commands.clear();
}

status_t SimSystem::Restart(const Queue<uint32>& serialNumbers)
{
   // Checked before Stop, so an empty list leaves a running system as it is.
   if (serialNumbers.IsEmpty()) return B_BAD_ARGUMENT;
   Stop();
   {
      // The lock has a scope of its own because Start calls GetSerialNumbers, which takes the same
      // mutex; holding it until then would deadlock.
      std::lock_guard<std::mutex> lg(_configMutex);
      _config.serialNumbers = serialNumbers;
   }
   // Store and tree are not filled with the samples again; the constructor did that once.
   return Start();
}

void SimSystem::RunPendingCommands()
{
   std::vector<std::function<void()>> commands;
   {
      std::lock_guard<std::mutex> lg(_commandMutex);
      // The queue is emptied under the lock but run without it, so other threads can post while a
      // long command works. What they post waits for the next call.
      commands.swap(_commands);
   }
   for (auto& c : commands) c();
}

// Runs fn on the loop's thread and returns once it has finished, so fn may work on the caller's
// locals. Do not call it from the loop's own thread: the command could not begin while the caller
// waits, and the call would end in B_TIMED_OUT after a minute.
status_t SimSystem::RunInLoop(const std::function<void()>& fn)
{
   if (!IsRunning()) return B_BAD_OBJECT;
   struct State
   {
      std::mutex mutex;
      std::condition_variable cond;
      bool begun = false, done = false, calledOff = false;
   };
   // Shared by the caller and the command, because a command called off may still sit in the queue
   // after this function has returned.
   const auto state = std::make_shared<State>();
   {
      std::lock_guard<std::mutex> lg(_commandMutex);
      _commands.push_back(
          [fn, state]
          {
             {
                std::lock_guard<std::mutex> lg2(state->mutex);
                // The test of calledOff and the setting of begun happen under one lock, so either
                // the caller calls the command off or the command runs, not both.
                if (state->calledOff) return;
                state->begun = true;
                state->cond.notify_all();
             }
             // fn runs without the state's mutex, so the caller can wake up on begun and go on to
             // wait for done.
             fn();
             std::lock_guard<std::mutex> lg2(state->mutex);
             state->done = true;
             state->cond.notify_all();
          });
   }
   const uint8 byte = 'S';
   if (SendData(_wakeSocket, &byte, 1, false) != 1) return B_IO_ERROR;
   // A command the loop has not begun within a minute (a stuck loop) is called off; one it began works on the
   // caller's objects, so it is waited for to the end, however long a busy machine takes.
   std::unique_lock<std::mutex> ul(state->mutex);
   if (!state->cond.wait_for(ul, std::chrono::seconds(60), [&] { return state->begun; }))
   {
      // The wait returns with the mutex held again, so a command that comes up later sees the flag
      // and returns without calling fn.
      state->calledOff = true;
      return B_TIMED_OUT;
   }
   state->cond.wait(ul, [&] { return state->done; });
   return B_NO_ERROR;
}

void SimSystem::GetLinkSessions(LinkKind kind, Queue<LinkSession*>& retSessions) const
{
   if (_server == nullptr) return;
   for (auto [id, session] : _server->GetSessions())
   {
      // The server also holds the discovery, ping, meter and command sessions; the cast leaves
      // them out. The pointers are plain ones, to be used at once on the loop's thread.
      LinkSession* link = dynamic_cast<LinkSession*>(session());
      if (link && (link->GetKind() == kind)) (void)retSessions.AddTail(link);
   }
}

status_t SimSystem::ForEachLink(LinkKind kind, const std::function<void(LinkSession&)>& fn)
{
   return RunInLoop(
       [&]
       {
          // The links are collected before fn is called, so that an fn which ends sessions, as
          // CutLink's does, does not disturb the walk through the session table.
          Queue<LinkSession*> links;
          GetLinkSessions(kind, links);
          for (uint32 i = 0; i < links.GetNumItems(); i++) fn(*links[i]);
       });
}

uint32 SimSystem::GetNumLinks(LinkKind kind)
{
   // Stays 0 when the loop is not running, so that case looks the same as having no links.
   uint32 n = 0;
   (void)ForEachLink(kind, [&](LinkSession& s) { n += s.IsConnected() ? 1 : 0; });
   return n;
}

status_t SimSystem::CutLink(LinkKind kind)
{
   return ForEachLink(kind,
                      [](LinkSession& s)
                      {
                         LogTime(LOG_LEVEL_INFO, "SimSystem:  Cutting link %s\n", s.GetSessionIDString().Cstr());
                         s.EndSession();
                      });
}

status_t SimSystem::FloodControlPointLinks(uint32 numMessages, uint32 listSize)
{
   return RunInLoop(
       [&]
       {
          const uint32 flooded = _store.Flood(numMessages, listSize);
          LogTime(LOG_LEVEL_INFO,
                  "SimSystem:  Flooded %u control-point link(s) with %u list messages each, of %u addresses\n",
                  static_cast<unsigned>(flooded), static_cast<unsigned>(numMessages), static_cast<unsigned>(listSize));
       });
}

// Cuts nothing and returns false while a link of this kind still has bytes to send, so the caller
// can try again later. With no such link the check passes.
bool SimSystem::CutLinkOnceWritten(LinkKind kind)
{
   bool written = true;
   (void)ForEachLink(kind,
                     [&](LinkSession& s)
                     {
                        const AbstractMessageIOGateway* gw = s.GetGateway()();
                        // A session without a gateway has nothing waiting and counts as written.
                        written = written && ((gw == nullptr) || !gw->HasBytesToOutput());
                     });
   return written && CutLink(kind).IsOK();
}

// The first four bytes, low byte first, announce a body of 16 bytes, and 16 do follow the 8-byte
// header, so the length fits and only the encoding is wrong.
status_t SimSystem::SendGarbage(LinkKind kind)
{
   // Bytes whose would-be frame header names an encoding that no gateway knows.
   static const uint8 garbage[] = {0x10, 0x00, 0x00, 0x00, 'j',  'u',  'n',  'k',  0xde, 0xad, 0xbe, 0xef,
                                   0xde, 0xad, 0xbe, 0xef, 0xde, 0xad, 0xbe, 0xef, 0xde, 0xad, 0xbe, 0xef};
   return ForEachLink(kind, [](LinkSession& s) { (void)s.WriteRaw(garbage, sizeof(garbage)); });
}

// The size field reads 0x7FFFFFF0 with the low byte first, 2147483632 bytes, of which only 64 zero
// bytes are sent.
status_t SimSystem::SendOversizedFrame(LinkKind kind)
{
   // A header announcing a body of almost 2 GB in the plain encoding, then a little of it.
   uint8 frame[8 + 64] = {0xF0, 0xFF, 0xFF, 0x7F};
   const uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT;
   // Writes the encoding low byte first, after the size: i = 1 puts bits 8 to 15 into frame[5].
   for (int i = 0; i < 4; i++) frame[4 + i] = static_cast<uint8>(encoding >> (8 * i));
   return ForEachLink(kind, [&](LinkSession& s) { (void)s.WriteRaw(frame, sizeof(frame)); });
}

} // namespace simsystem
