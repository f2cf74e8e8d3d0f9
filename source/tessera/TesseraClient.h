// The plug-in instance's link to the processor systems on the network: follows discovery (one for the whole
// process, shared by every instance) from startDiscovery() on, keeps the systems found, owns the one
// connection module and replaces it on request, tells its listeners of systems found and lost, of each new module,
// of the connected system lost and back, and of the first touch and last release of a control, and keeps the connected
// system's name or address in its child of the host state. Its library callbacks, discovery reports and posted steps
// run on the message thread under its gate, the instance's: a host may delete it on a thread of its own. A connection
// made or dropped (by the editor too) runs under the steps' lock: connection modules share the system's meter streams
// with other instances'.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "corvid/system/SetupSystem.h"
#include "qorvcommon/glue/ICoreConnectionGateways.h"
#include "qorvcommon/glue/IDiscoveryNotificationTarget.h"
#include "tessera/ITesseraClient.h"
#include "tessera/JUCECallbackMechanism.h"
#include "tessera/LostSystemWatch.h"
#include "tessera/SharedDiscovery.h"
#include "tessera/TesseraConnectionModule.h"
#include "util/AliveToken.h"
#include "util/LibrarySetupTurn.h"
#include "util/LogRate.h"
#include "util/PublishedState.h"
#include "util/TouchCounter.h"

class LogRate;

class TesseraClient : public ITesseraClient, public qorvcommon::IDiscoveryNotificationTarget
{
public:
   using SystemInfo = ITesseraClientSubscriber::SystemInfo;
   using LostSystem = ITesseraClientSubscriber::LostSystem;

   /** The state identifiers: [0] the child's type, [1] the connected system's name, [2] its address text. */
   static const juce::Identifier* IDs();

   /** Nothing is started. The factory makes the gateway chains of each connection module (the complete ones of
    *  a real connection unless a test says otherwise). The client's steps on the message thread run under the
    *  gate (its owner's, closed when the owner goes); without one, under a gate of the client's own. */
   explicit TesseraClient(qorvcommon::CoreConnectionGatewaysFactory gatewaysFactory = defaultGatewaysFactory(),
                          std::shared_ptr<StepGate> gate = nullptr);
   /** Any thread: closes the gate first (a step running on the message thread is waited for). The library's parts
    *  (connection, discovery, callback bridge) go on the message thread: handed over to it from another thread. */
   ~TesseraClient() override;

   TesseraClient(const TesseraClient&) = delete;
   TesseraClient& operator=(const TesseraClient&) = delete;

   /** Attaches to the process's discovery (starting it when no client runs one); the systems it knows already
    *  are reported on the next turn of the message loop. Called on another thread, it attaches on the next turn. */
   void startDiscovery();
   /** Message thread. Detaches; the discovery stops when no client holds it any more. */
   void stopDiscovery();
   /** Message thread: whether the client is attached to the discovery. */
   bool isDiscovering() const noexcept { return library->discovery != nullptr; }

   void connectWithSystemName(juce::StringRef systemName) override;
   bool connectWithIpAddress(juce::StringRef addressText) override;
   bool isConnected() const override;

   /** Stops and deletes the connection module; listeners are not told (but that a system lost is no longer) and the
    *  state stays. */
   void disconnect();
   void resetCoreConnectionModule();

   void addListener(ITesseraClientSubscriber* listener) override;
   void removeListener(ITesseraClientSubscriber* listener) override;

   Subscription touchChannelXY(int channel) override { return xyTouches.touch(channel); }
   Subscription touchChannelCrossfade(int channel) override { return crossfadeTouches.touch(channel); }
   Subscription touchChannelSpread(int channel) override { return spreadTouches.touch(channel); }
   Subscription touchChannelRate(int channel) override { return rateTouches.touch(channel); }
   Subscription touchMixLevel() override { return mixLevelTouches.touch(0); }

   /** Any thread. Copies the client's state into the parent's child "TesseraClient_TesseraClient" (created when
    *  missing): the state as of the last change or restore, also while a restore waits for the message loop. */
   void getStateInformation(juce::ValueTree& parent) const;

   /** Any thread. Takes the parent's client child and, on the next turn of the message loop, connects as it says;
    *  saves return the restored child at once. A parent without the child is told in a warning, which passes the
    *  rate when one is given (the instance's rate of refusals: a host may offer such a state again and again). */
   void setStateInformation(const juce::ValueTree& parent, LogRate* refusals = nullptr);

   void DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info) override;
   /** Tell the listeners that no network interface can carry discovery, and that one can again. */
   void NoInterfaceCanCarryDiscovery() override;
   void InterfaceCanCarryDiscovery() override;
   /** Message thread: whether the discovery said last that no network interface can carry it. */
   bool hasNoDiscoveryInterface() const { return noDiscoveryInterface; }

   /** The current connection module, or null. */
   TesseraConnectionModule* getConnectionModule() const { return library->connection.get(); }
   const std::map<juce::String, SystemInfo>& getKnownSystems() const { return knownSystems; }
   /** Message thread: the connected system while it is lost (its links, up before, are down). */
   const LostSystem& getLostSystem() const { return library->lostWatch.getLost(); }
   corvid::ICallbackMechanism& getCallbackMechanism() { return library->mechanism; }

   static qorvcommon::CoreConnectionGatewaysFactory defaultGatewaysFactory();

private:
   void setupAndStartCoreConnectionModule();
   void replaceConnectionModule(std::unique_ptr<TesseraConnectionModule> module);
   void subscribeToTouchCounter(TouchCounter& counter, TesseraTouch::Subject subject);
   void tellLostSystem();
   void restoreState(const juce::ValueTree& saved, PublishedState::Ticket ticket);
   /** Whether a line of the place may be written: each one a restore causes passes restoreLines (a host may offer the
    *  same state again and again); a click's always may. */
   bool lineAllowed(PluginLog::Level level, const char* file, int line);
   /** Sets or removes a state property and publishes the state for saves. */
   void setStateProperty(const juce::Identifier& id, const juce::String& value);
   void removeStateProperty(const juce::Identifier& id);

   /** Last registered first; a listener that removes itself (or others) during its call is handled safely. */
   template <typename Call>
   void callListenersBackwards(Call&& call);
   /** First registered first; listeners removed by an earlier call are skipped. */
   template <typename Call>
   void callListenersForwards(Call&& call);

   /** What the client holds of the library. It belongs to the message thread (the connection's gateways take the
    *  system's meter streams and clock there together with other instances' connections; the discovery tells its
    *  targets there), so it goes there; its parts go in reverse order. */
   struct LibraryPart
   {
      LibraryPart(std::shared_ptr<StepGate> gate, std::function<void()> lostSystemChanged)
          : mechanism(std::move(gate)), lostWatch(std::move(lostSystemChanged))
      {
      }
      // Keeps the library's global lock while the parts below live.
      LibrarySetupTurn::Held<corvid::ThreadSetupSystem> threads;
      corvid::JUCECallbackMechanism mechanism;
      std::unique_ptr<SharedDiscovery::Attachment> discovery;
      std::unique_ptr<TesseraConnectionModule> connection;
      // After the module, whose gateways it leaves first. Tells the client under its gate only: the gateways tell
      // their subscribers in the callbacks the mechanism dispatches.
      LostSystemWatch lostWatch;
   };

   const std::shared_ptr<StepGate> gate; // first: every step of the client on the message thread runs under it
   std::unique_ptr<LibraryPart> library;
   std::vector<ITesseraClientSubscriber*> listeners;
   TouchCounter xyTouches, crossfadeTouches, spreadTouches, rateTouches, mixLevelTouches;
   juce::ValueTree state;
   PublishedState savedState{state};
   std::map<juce::String, SystemInfo> knownSystems;
   bool noDiscoveryInterface = false;
   LogRate restoreLines;
   bool restoring = false;
   const qorvcommon::CoreConnectionGatewaysFactory factory;
   AliveToken aliveToken{gate}; // last: closes the gate first
};
