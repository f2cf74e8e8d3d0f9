/*
 * Runs one instance's connection on the message thread. A request by name or address, or a
 * restored state, drops the old module, then makes and starts a new one, lets the loss watch
 * follow it and tells the listeners. Discovery reports update the known systems before listeners
 * hear of them, and a listener added later is told the same picture on joining. The state tree
 * stays with the message thread; its changes are published to savedState, which is what the host's
 * saves read.
 */
#include "tessera/TesseraClient.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "corvid/util/CpuCeiling.h"
#include "corvid/util/IPAddress.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"
#include "util/LogRate.h"
#include "util/LogText.h"
#include "util/PluginLog.h"

namespace
{
constexpr corvid::uint64 discoveryPingIntervalMicros = 500000;

/** Any thread: the part goes at once on the message thread, or with no message loop; from another thread it is
 *  handed over to the message thread (after its step has run, or with the loop when the loop ends first). */
template <typename Part>
void releaseOnMessageThread(std::unique_ptr<Part> part)
{
   auto* manager = juce::MessageManager::getInstanceWithoutCreating();
   // Returning here ends the part in place, since the parameter owns it.
   if (part == nullptr || manager == nullptr || manager->isThisTheMessageThread()) return;
   (void)juce::MessageManager::callAsync(
       [held = std::shared_ptr<Part>(std::move(part))]() mutable
       {
          const StepGate::Hold noStep = StepGate::holdSteps(); // as when an owner goes on the message thread
          // Reset by hand so that the part goes while the steps are held, not later when the
          // message loop destroys the lambda.
          held.reset();
       });
}

juce::String toJuce(const corvid::String& s)
{
   return juce::String::fromUTF8(s.Cstr());
}

corvid::String toCorvid(juce::StringRef s)
{
   return corvid::String(s.text.getAddress());
}
} // namespace

const juce::Identifier* TesseraClient::IDs()
{
   // Made on first use and kept for the life of the process.
   static const juce::Identifier* const ids = new juce::Identifier[3]{
       "TesseraClient_TesseraClient", "TesseraClient_ConnectedSystemName", "TesseraClient_ConnectedSystemIpAddress"};
   return ids;
}

qorvcommon::CoreConnectionGatewaysFactory TesseraClient::defaultGatewaysFactory()
{
   return &qorvcommon::MakeCompleteCoreConnectionGateways;
}

// The gate is initialised first, so the callback bridge gets the same one the client's own steps
// use. The lambda captures a client still under construction, which is fine because the watch
// calls it only after it follows a module.
TesseraClient::TesseraClient(qorvcommon::CoreConnectionGatewaysFactory gatewaysFactory,
                             std::shared_ptr<StepGate> stepGate)
    : gate(stepGate != nullptr ? std::move(stepGate) : StepGate::make()),
      library(std::make_unique<LibraryPart>(gate, [this] { tellLostSystem(); })), state(IDs()[0]),
      factory(gatewaysFactory)
{
   subscribeToTouchCounter(xyTouches, TesseraTouch::Subject::XY);
   subscribeToTouchCounter(crossfadeTouches, TesseraTouch::Subject::CROSSFADE);
   subscribeToTouchCounter(spreadTouches, TesseraTouch::Subject::SPREAD);
   subscribeToTouchCounter(rateTouches, TesseraTouch::Subject::RATE);
   subscribeToTouchCounter(mixLevelTouches, TesseraTouch::Subject::MIXLEVEL);
}

TesseraClient::~TesseraClient()
{
   // Must come before the move below: a step still running reads library, which is null
   // afterwards.
   gate->close();
   // Its subscribers have left its gateways by now (they go before the client). Handed over from another thread, it
   // tells this client nothing meanwhile: the gate is closed.
   releaseOnMessageThread(std::move(library));
}

void TesseraClient::startDiscovery()
{
   // The shared discovery tells its targets on the message thread, so they attach there too (a host may make
   // the processor on another thread).
   auto* manager = juce::MessageManager::getInstanceWithoutCreating();
   if (manager != nullptr && !manager->isThisTheMessageThread())
   {
      aliveToken.callAsync([this] { startDiscovery(); });
      return;
   }
   // Two calls from another thread post two steps; the second finds the attachment here and does
   // nothing.
   if (library->discovery) return;
   std::shared_ptr<SharedDiscovery> shared = SharedDiscovery::acquire(discoveryPingIntervalMicros);
   if (!shared)
   {
      TESSERIX_LOG_ERROR("Failed to start the discovery");
      return;
   }
   library->discovery.reset(new (std::nothrow) SharedDiscovery::Attachment(std::move(shared), *this, gate));
   if (!library->discovery) TESSERIX_LOG_ERROR("Failed to start the discovery");
}

void TesseraClient::stopDiscovery()
{
   library->discovery.reset();
}

void TesseraClient::connectWithSystemName(juce::StringRef systemName)
{
   const StepGate::Hold noStep = StepGate::holdSteps(); // modules share the system's meter streams (see the header)
   // A copy: the caller's text may live in something the notifications below change.
   const juce::String requested(systemName);
   const char* name = requested.toRawUTF8();
   // Compared byte for byte: "main" asked for twice keeps the module, even one still connecting,
   // while "Main" replaces it.
   if (library->connection && (std::strcmp(library->connection->GetSystemName().Cstr(), name) == 0))
   {
      if (lineAllowed(PluginLog::Level::info, __FILE__, __LINE__))
         TESSERIX_LOG_INFO("Already {} to {}, not doing anything now", isConnected() ? "connected" : "connecting",
                           LogText::quoted(name));
      return;
   }
   resetCoreConnectionModule();
   replaceConnectionModule(std::unique_ptr<TesseraConnectionModule>(
       new (std::nothrow) TesseraConnectionModule(&library->mechanism, corvid::String(name), factory)));
   // Set even if the module could not be made or started: the state holds what was asked for, and
   // a later restore tries it again.
   setStateProperty(IDs()[1], requested);
   removeStateProperty(IDs()[2]);
}

bool TesseraClient::connectWithIpAddress(juce::StringRef addressText)
{
   const StepGate::Hold noStep = StepGate::holdSteps();
   const juce::String requested(addressText);
   const corvid::String text = toCorvid(requested);
   corvid::IPAddress check;
   // Checked before anything is torn down, so a text that does not parse leaves the current
   // connection and the state as they were.
   if (check.SetFromString(text).IsError())
   {
      if (lineAllowed(PluginLog::Level::error, __FILE__, __LINE__))
         TESSERIX_LOG_ERROR("Could not parse IP address: {}", LogText::quoted(text.Cstr()));
      return false;
   }
   // Unlike a name, the same address asked for again replaces the module.
   resetCoreConnectionModule();
   replaceConnectionModule(std::unique_ptr<TesseraConnectionModule>(new (std::nothrow) TesseraConnectionModule(
       &library->mechanism, qorvcommon::IPAddressAndPortKey(text, 0, true), factory)));
   setStateProperty(IDs()[2], requested);
   // A name left behind would win over the new address, since restoreState() looks at the name
   // first.
   removeStateProperty(IDs()[1]);
   return true;
}

void TesseraClient::setStateProperty(const juce::Identifier& id, const juce::String& value)
{
   state.setProperty(id, value, nullptr);
   // Saves copy savedState, not the tree, so a change without this call would be missing from
   // them.
   savedState.changed(state);
}

void TesseraClient::removeStateProperty(const juce::Identifier& id)
{
   state.removeProperty(id, nullptr);
   savedState.changed(state);
}

// Callers reset the old module first; assigning over a live one would delete it while the loss
// watch still follows its gateways.
void TesseraClient::replaceConnectionModule(std::unique_ptr<TesseraConnectionModule> module)
{
   library->connection = std::move(module);
   if (!library->connection) TESSERIX_LOG_ERROR("Failed to allocate CoreConnectionModule");
   // The system's messages are handed on on the host's message thread: one whose sets would hold it longer than a
   // user can wait unnoticed is refused.
   if (library->connection) library->connection->SetReceivedSetCpuCeiling(corvid::MESSAGE_THREAD_CPU_CEILING_NANOS);
   setupAndStartCoreConnectionModule();
}

// Both links must be up. With the mixer's up and the automation's down the answer is false, and
// the client counts as still connecting.
bool TesseraClient::isConnected() const
{
   if (!library->connection) return false;
   // The qualified name calls the base class's own getter, without virtual dispatch.
   const auto* mixer = library->connection->qorvcommon::CoreConnectionModule::GetMixerGateway();
   if ((mixer == nullptr) || !mixer->IsConnected()) return false;
   const auto* automation = library->connection->qorvcommon::CoreConnectionModule::GetAutomationGateway();
   return (automation != nullptr) && automation->IsConnected();
}

void TesseraClient::disconnect()
{
   resetCoreConnectionModule();
}

void TesseraClient::resetCoreConnectionModule()
{
   // The connect methods already hold the steps when they come here, so the hold has to nest;
   // disconnect() brings none.
   const StepGate::Hold noStep = StepGate::holdSteps();
   if (!library->connection) return;
   // Read before follow(nullptr) clears it. That call does not run the watch's callback, so the
   // listeners are told from here.
   const bool wasLost = library->lostWatch.getLost().isLost();
   // The watch leaves the gateways while the module that owns them still exists.
   library->lostWatch.follow(nullptr);
   library->connection->Stop();
   library->connection.reset();
   // The instance no longer waits for the system it lost.
   if (wasLost) tellLostSystem();
}

void TesseraClient::setupAndStartCoreConnectionModule()
{
   if (!library->connection)
   {
      TESSERIX_LOG_ERROR("No CoreConnectionModule available");
      return;
   }
   const corvid::status_t ret = library->connection->Start();
   // A failed start is only logged: the module stays, is followed, and is still announced to the
   // listeners.
   if (ret.IsError()) TESSERIX_LOG_ERROR("{} returned error: {}", "mCoreConnectionModule->Start()", ret());

   TesseraConnectionModule& module = *library->connection;
   // Followed before the listeners are called, so one that asks for the lost system gets the new
   // module's answer.
   library->lostWatch.follow(&module);
   callListenersBackwards([&module](ITesseraClientSubscriber& l) { l.coreConnectionModuleCreated(module); });
}

void TesseraClient::addListener(ITesseraClientSubscriber* listener)
{
   if (listener == nullptr) return;
   // A listener added twice is kept once, but is told the current picture again each time.
   if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
   if (library->connection) listener->coreConnectionModuleCreated(*library->connection);
   for (const auto& [name, info] : knownSystems) listener->coreSystemDiscovered(name, info);
   // This and the lost system are told only when something is wrong; silence means that discovery
   // has an interface and nothing is lost.
   if (noDiscoveryInterface) listener->discoveryInterfacesChanged(false);
   if (getLostSystem().isLost()) listener->lostSystemChanged(getLostSystem());
}

void TesseraClient::removeListener(ITesseraClientSubscriber* listener)
{
   listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call>
void TesseraClient::callListenersBackwards(Call&& call)
{
   for (std::size_t i = listeners.size(); i > 0;)
   {
      --i;
      call(*listeners[i]);
      // Keeps the index inside a list that shrank during the call. With A, B and C, C is called at
      // i = 2; if it removes itself and B, the size is 1, i becomes 1, and A is next. Listeners
      // added meanwhile go to the end and are not reached.
      i = std::min(i, listeners.size());
   }
}

template <typename Call>
void TesseraClient::callListenersForwards(Call&& call)
{
   // The copy keeps the loop valid while the list changes. Each pointer is looked up in the live
   // list before use, as a removed listener may already be deleted; one added meanwhile waits for
   // the next event.
   const std::vector<ITesseraClientSubscriber*> snapshot = listeners;
   for (ITesseraClientSubscriber* l : snapshot)
      if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) call(*l);
}

// Runs when a link's change alters the loss, and when a lost module is dropped; in the latter case
// listeners get a value that is not lost.
void TesseraClient::tellLostSystem()
{
   // A copy: a listener may replace the module, and with it what the watch holds.
   const LostSystem lost = getLostSystem();
   callListenersForwards([&lost](ITesseraClientSubscriber& l) { l.lostSystemChanged(lost); });
}

// A counter reports only a channel, so the subject is bound here, one for each counter.
void TesseraClient::subscribeToTouchCounter(TouchCounter& counter, TesseraTouch::Subject subject)
{
   counter.onTouchActivated = [this, subject](int channel)
   { callListenersBackwards([&](ITesseraClientSubscriber& l) { l.tesseraTouchActivated(channel, subject); }); };
   counter.onTouchReleased = [this, subject](int channel)
   { callListenersBackwards([&](ITesseraClientSubscriber& l) { l.tesseraTouchReleased(channel, subject); }); };
}

void TesseraClient::getStateInformation(juce::ValueTree& parent) const
{
   juce::ValueTree child = parent.getChildWithName(IDs()[0]);
   if (!child.isValid())
   {
      child = juce::ValueTree(IDs()[0]);
      parent.appendChild(child, nullptr);
   }
   // A ValueTree is a handle to shared data, so what is written to the child now also shows in the
   // parent.
   savedState.copyTo(child);
}

void TesseraClient::setStateInformation(const juce::ValueTree& parent, LogRate* refusals)
{
   const juce::ValueTree child = parent.getChildWithName(IDs()[0]);
   if (!child.isValid())
   {
      if (refusals == nullptr || refusals->allow(PluginLog::Level::warn, __FILE__, __LINE__))
         TESSERIX_LOG_WARN("Invalid saved state for TesseraClient");
      return;
   }
   // A deep copy, because the host's tree may change before the posted step reads it.
   const juce::ValueTree saved = child.createCopy();
   const PublishedState::Ticket ticket = savedState.restored(saved);
   // The step runs only while this client lives: the host may delete the instance before the loop gets to it.
   aliveToken.callAsync([this, saved, ticket] { restoreState(saved, ticket); });
}

// Two restores before the loop turns post two steps; only the second holds the latest ticket, so
// just one connection is made.
void TesseraClient::restoreState(const juce::ValueTree& saved, PublishedState::Ticket ticket)
{
   if (!savedState.isLatest(ticket)) return; // a later restore replaces this one
   // Replaces all properties, so an earlier name cannot survive beside a restored address.
   state.copyPropertiesAndChildrenFrom(saved, nullptr);
   // Both texts are taken out before connecting, since the connect methods set and remove these
   // same properties.
   const juce::String name = state.getProperty(IDs()[1]).toString();
   const juce::String address = state.getProperty(IDs()[2]).toString();
   // Must be cleared on every way out, or the lines of later clicks would be rate-limited too.
   restoring = true;
   if (name.isNotEmpty())
      connectWithSystemName(name);
   else if (address.isNotEmpty())
      (void)connectWithIpAddress(address);
   else if (lineAllowed(PluginLog::Level::info, __FILE__, __LINE__))
      TESSERIX_LOG_INFO("TesseraClient state restored, but no previously connected system available");
   restoring = false;
   // Also reached when the address did not parse; the tree then still holds the restored text.
   savedState.applied(ticket, state);
}

bool TesseraClient::lineAllowed(PluginLog::Level level, const char* file, int line)
{
   // Outside a restore the rate is not asked, so clicks use up none of it.
   return (!restoring) || restoreLines.allow(level, file, line);
}

void TesseraClient::DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info)
{
   const juce::String name = toJuce(systemName);
   if (info() == nullptr)
   {
      // Erased before the listeners are called, so one that reads the known systems no longer
      // finds it.
      knownSystems.erase(name);
      callListenersForwards([&name](ITesseraClientSubscriber& l) { l.coreSystemLost(name); });
      return;
   }

   SystemInfo systemInfo;
   corvid::MessageRef module;
   if (info()->FindMessage("modinfo", 0, module).IsOK() && (module() != nullptr))
   {
      corvid::String moduleName;
      // "n/a" stands for module information without a name; with no module information at all, the
      // field keeps its default.
      systemInfo.moduleName = module()->FindString("mlname", moduleName).IsOK() ? toJuce(moduleName) : "n/a";
   }
   // Repeated reports of a known system end here. The first report's details are kept, even if a
   // later one differs.
   if (!knownSystems.emplace(name, systemInfo).second) return;
   callListenersForwards([&](ITesseraClientSubscriber& l) { l.coreSystemDiscovered(name, systemInfo); });
}

void TesseraClient::NoInterfaceCanCarryDiscovery()
{
   // Only a change is passed on. The flag is set before the calls, so a listener that asks gets
   // the new answer.
   if (noDiscoveryInterface) return;
   noDiscoveryInterface = true;
   callListenersForwards([](ITesseraClientSubscriber& l) { l.discoveryInterfacesChanged(false); });
}

void TesseraClient::InterfaceCanCarryDiscovery()
{
   // Without an earlier report that no interface can carry discovery, this one reaches no
   // listener.
   if (!noDiscoveryInterface) return;
   noDiscoveryInterface = false;
   callListenersForwards([](ITesseraClientSubscriber& l) { l.discoveryInterfacesChanged(true); });
}
