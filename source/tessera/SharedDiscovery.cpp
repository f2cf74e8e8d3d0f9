#include "tessera/SharedDiscovery.h"

#include <atomic>
#include <mutex>
#include <new>

namespace
{
std::mutex sharedDiscoveryLock;
std::weak_ptr<SharedDiscovery> sharedDiscovery; // guarded by sharedDiscoveryLock
std::atomic<int> sharedDiscoveriesAlive{0};
} // namespace

SharedDiscovery::SharedDiscovery()
{
   ++sharedDiscoveriesAlive;
}

SharedDiscovery::~SharedDiscovery()
{
   --sharedDiscoveriesAlive;
}

int SharedDiscovery::getNumAlive()
{
   return sharedDiscoveriesAlive.load();
}

std::shared_ptr<SharedDiscovery> SharedDiscovery::acquire(corvid::uint64 pingIntervalMicros)
{
   const std::lock_guard<std::mutex> guard(sharedDiscoveryLock);
   std::shared_ptr<SharedDiscovery> discovery = sharedDiscovery.lock();
   if (discovery != nullptr) return discovery;
   SharedDiscovery* made = new (std::nothrow) SharedDiscovery;
   if (made == nullptr) return nullptr;
   discovery.reset(made);
   if (discovery->module.GetImplementation() == nullptr || discovery->module.Start(pingIntervalMicros).IsError())
      return nullptr;
   sharedDiscovery = discovery;
   return discovery;
}
