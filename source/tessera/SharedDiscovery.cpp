/*
 * Keeps one discovery for the process behind a weak pointer, so only its holders keep it alive,
 * and the first acquire() after they have all gone starts a new one. The module's reports go to
 * each attachment, which passes them to its target under that target's gate, and to the log
 * target, which needs no gate because it lives inside the discovery.
 */
#include "tessera/SharedDiscovery.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace
{
std::mutex sharedDiscoveryLock;
std::weak_ptr<SharedDiscovery> sharedDiscovery; // guarded by sharedDiscoveryLock
std::atomic<int> sharedDiscoveriesAlive{0};
} // namespace

SharedDiscovery::SharedDiscovery()
{
   ++sharedDiscoveriesAlive;
   // Registered before acquire() starts the module, so the log misses none of its reports.
   logTarget.SetDiscoveryModule(&module);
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
   // Held through the start as well: a second caller waits and then finds the running discovery
   // instead of starting another.
   const std::lock_guard<std::mutex> guard(sharedDiscoveryLock);
   std::shared_ptr<SharedDiscovery> discovery = sharedDiscovery.lock();
   if (discovery != nullptr) return discovery;
   // The constructor is private, so std::make_shared cannot reach it.
   SharedDiscovery* made = new (std::nothrow) SharedDiscovery;
   if (made == nullptr) return nullptr;
   discovery.reset(made);
   if (discovery->module.GetImplementation() == nullptr || discovery->module.Start(pingIntervalMicros).IsError())
      return nullptr;
   // Published only once started. After a failure the weak pointer stays empty, and the next call
   // tries again.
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
   // Detaches while the member still holds the discovery; the members go after this body.
   SetDiscoveryModule(nullptr);
}

void SharedDiscovery::Attachment::DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info)
{
   gate->run([&] { target.DiscoveryUpdate(systemName, info); });
}

void SharedDiscovery::Attachment::ComputerIsAboutToSleep()
{
   gate->run([&] { target.ComputerIsAboutToSleep(); });
}

void SharedDiscovery::LogTarget::DiscoveryUpdate(const corvid::String& systemName, const corvid::MessageRef& info)
{
   // The steady clock does not jump when the system time is set, so the times of reports stay
   // comparable.
   const auto now = std::chrono::steady_clock::now().time_since_epoch();
   log.systemReported(std::string(systemName.Cstr(), systemName.Length()), info() != nullptr,
                      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

void SharedDiscovery::LogTarget::NoInterfaceCanCarryDiscovery()
{
   DiscoveryLog::noInterfaceCanCarryDiscovery();
}

void SharedDiscovery::Attachment::ComputerJustWokeUp()
{
   gate->run([&] { target.ComputerJustWokeUp(); });
}

void SharedDiscovery::Attachment::NoInterfaceCanCarryDiscovery()
{
   gate->run([&] { target.NoInterfaceCanCarryDiscovery(); });
}

void SharedDiscovery::Attachment::InterfaceCanCarryDiscovery()
{
   gate->run([&] { target.InterfaceCanCarryDiscovery(); });
}
