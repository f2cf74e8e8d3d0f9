// The process's one system discovery, shared by every system client: one worker thread and one set of sockets
// ping the network however many plug-in instances are loaded. A client attaches as a target and is told of every
// system known so far at once, as with a discovery of its own. It runs while any client holds it.
//
// The discovery's module belongs to the message thread (its targets, its dispatch, its end), but a host may delete a
// client on a thread of its own. So a client attaches through an Attachment, which tells it under its gate (none
// once the client is going) and which the client releases on the message thread (handed over to it from another
// thread), where the discovery also ends when no client holds it any more.
//
// The discovery itself writes the process's lines about the network (DiscoveryLog): systems first seen and gone,
// and that no interface can carry discovery.
#pragma once

#include <memory>

#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "tessera/DiscoveryLog.h"
#include "tessera/JUCECallbackMechanism.h"
#include "util/StepGate.h"

class SharedDiscovery
{
public:
   /** One target's place among the discovery's targets: passes on what the discovery tells, on the message thread
    *  and under the target's gate. Holds the discovery. */
   class Attachment : private qorvcommon::IDiscoveryNotificationTarget
   {
   public:
      /** Message thread: attaches; the target is told of the systems known so far at the discovery's next
       *  dispatch. */
      Attachment(std::shared_ptr<SharedDiscovery> discovery, qorvcommon::IDiscoveryNotificationTarget& target,
                 std::shared_ptr<StepGate> gate);
      /** Message thread (or with no message loop left): detaches, and ends the discovery if it held it last. */
      ~Attachment() override;

      Attachment(const Attachment&) = delete;
      Attachment& operator=(const Attachment&) = delete;

      SharedDiscovery& getDiscovery() const { return *discovery; }

   private:
      void DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info) override;
      void ComputerIsAboutToSleep() override;
      void ComputerJustWokeUp() override;
      void NoInterfaceCanCarryDiscovery() override;
      void InterfaceCanCarryDiscovery() override;

      std::shared_ptr<SharedDiscovery> discovery;
      qorvcommon::IDiscoveryNotificationTarget& target;
      std::shared_ptr<StepGate> gate;
   };

   /** Message thread. The running discovery, started with the ping interval when no client held one; null when it
    *  cannot be made. A discovery already running keeps its interval. */
   static std::shared_ptr<SharedDiscovery> acquire(corvid::uint64 pingIntervalMicros);

   /** How many discoveries exist in the process now (0 or 1). */
   static int getNumAlive();

   /** Message thread (its targets are told there): stops the worker and waits for it. */
   ~SharedDiscovery();

   SharedDiscovery(const SharedDiscovery&) = delete;
   SharedDiscovery& operator=(const SharedDiscovery&) = delete;

   qorvcommon::CoreDiscoveryModule& getModule() { return module; }

private:
   /** The discovery's own target: its lines in the log. */
   class LogTarget : public qorvcommon::IDiscoveryNotificationTarget
   {
   public:
      void DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info) override;
      void NoInterfaceCanCarryDiscovery() override;

   private:
      DiscoveryLog log;
   };

   SharedDiscovery();

   corvid::JUCECallbackMechanism mechanism; // before the module, which unregisters from it when it goes
   qorvcommon::CoreDiscoveryModule module{&mechanism};
   LogTarget logTarget; // after the module: it leaves the module first
};
