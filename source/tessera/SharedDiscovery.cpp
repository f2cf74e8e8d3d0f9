#include "tessera/SharedDiscovery.h"

#include <atomic>
#include <mutex>
#include <new>

namespace
{
std::mutex currentLock;
std::weak_ptr<SharedDiscovery> current; // guarded by currentLock
std::atomic<int> numAlive{0};
} // namespace

SharedDiscovery::SharedDiscovery()
{
   ++numAlive;
}

SharedDiscovery::~SharedDiscovery()
{
   --numAlive;
}

int SharedDiscovery::getNumAlive()
{
   return numAlive.load();
}

std::shared_ptr<SharedDiscovery> SharedDiscovery::acquire(corvid::uint64 pingIntervalMicros)
{
   const std::lock_guard<std::mutex> guard(currentLock);
   std::shared_ptr<SharedDiscovery> discovery = current.lock();
   if (discovery != nullptr) return discovery;
   SharedDiscovery* made = new (std::nothrow) SharedDiscovery;
   if (made == nullptr) return nullptr;
   discovery.reset(made);
   if (discovery->module.GetImplementation() == nullptr || discovery->module.Start(pingIntervalMicros).IsError())
      return nullptr;
   current = discovery;
   return discovery;
}
