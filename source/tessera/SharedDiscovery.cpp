#include "tessera/SharedDiscovery.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include <juce_events/juce_events.h>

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

SharedDiscovery::Attachment::Attachment(std::shared_ptr<SharedDiscovery> shared,
                                        qorvcommon::IDiscoveryNotificationTarget& told,
                                        std::shared_ptr<StepGate> stepGate)
    : discovery(std::move(shared)), target(told), gate(std::move(stepGate))
{
   SetDiscoveryModule(&discovery->module);
}

SharedDiscovery::Attachment::~Attachment()
{
   SetDiscoveryModule(nullptr);
}

void SharedDiscovery::Attachment::release(std::unique_ptr<Attachment> attachment)
{
   if (attachment == nullptr) return;
   auto* manager = juce::MessageManager::getInstanceWithoutCreating();
   if (manager == nullptr || manager->isThisTheMessageThread()) return; // released here
   // Handed over (std::function copies what it holds): released after the step has run, or with the message loop
   // when it ends first.
   (void)juce::MessageManager::callAsync([held = std::shared_ptr<Attachment>(std::move(attachment))]() mutable
                                         { held.reset(); });
}

void SharedDiscovery::Attachment::DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info)
{
   gate->run([&] { target.DiscoveryUpdate(systemName, info); });
}

void SharedDiscovery::Attachment::ComputerIsAboutToSleep()
{
   gate->run([&] { target.ComputerIsAboutToSleep(); });
}

void SharedDiscovery::Attachment::ComputerJustWokeUp()
{
   gate->run([&] { target.ComputerJustWokeUp(); });
}
