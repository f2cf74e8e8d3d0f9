// The process's one system discovery, shared by every system client: one worker thread and one set of sockets
// ping the network however many plug-in instances are loaded. A client attaches as a target and is told of every
// system known so far at once, as with a discovery of its own. It runs while any client holds it.
#pragma once

#include <memory>

#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "tessera/JUCECallbackMechanism.h"

class SharedDiscovery
{
public:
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
   SharedDiscovery();

   corvid::JUCECallbackMechanism mechanism; // before the module, which unregisters from it when it goes
   qorvcommon::CoreDiscoveryModule module{&mechanism};
};
