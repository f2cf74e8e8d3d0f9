// What the plug-in knows of the host's transport: how many audio blocks have begun, and whether the transport rolled
// in the last one, as the host's play head said. The audio thread writes it with atomic stores only; any thread reads
// it. A host that tells no play head never rolls here.
#pragma once

#include <atomic>
#include <cstdint>

class HostTransport
{
public:
   /** Audio thread: a block begins. True when the transport has just started rolling (it did not in the last one).
    *  The state is stored in sequential order: one who keeps a value for the start and then asks whether it rolls,
    *  and the start's look for kept values, never both miss each other. */
   bool blockBegins(bool isRolling) noexcept
   {
      blocks.fetch_add(1, std::memory_order_relaxed);
      const bool rolled = rolling.exchange(isRolling);
      return isRolling && !rolled;
   }

   /** How many blocks have begun. */
   std::uint64_t blocksBegun() const noexcept { return blocks.load(std::memory_order_relaxed); }
   /** Whether the transport rolled in the last block. */
   bool isRolling() const noexcept { return rolling.load(); }

   static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

private:
   std::atomic<std::uint64_t> blocks{0};
   std::atomic<bool> rolling{false};
};
