// Readers of nested containers (a value list inside a value inside a value list, a message value, sets inside
// sets) recurse once per level; crafted input must not be able to exhaust the stack. Each level keeps one guard on
// its stack and refuses to read on when the guard reports that the limit is passed.
#ifndef QORVCOMMON_CONTROLPOINTS_NESTINGDEPTHGUARD_H
#define QORVCOMMON_CONTROLPOINTS_NESTINGDEPTHGUARD_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** Deepest nesting of containers that the readers accept. */
inline constexpr corvid::uint32 MAX_CONTAINER_NESTING_DEPTH = 32;

class NestingDepthGuard
{
public:
   NestingDepthGuard() noexcept { _depth++; }
   ~NestingDepthGuard() { _depth--; }
   NestingDepthGuard(const NestingDepthGuard&) = delete;
   NestingDepthGuard& operator=(const NestingDepthGuard&) = delete;

   /** True when this level lies deeper than MAX_CONTAINER_NESTING_DEPTH: read it as B_BAD_DATA. */
   bool IsTooDeep() const noexcept { return _depth > MAX_CONTAINER_NESTING_DEPTH; }

   /** Levels open on this thread right now. */
   static corvid::uint32 GetCurrentDepth() noexcept { return _depth; }

private:
   static inline thread_local corvid::uint32 _depth = 0;
};

} // namespace qorvcommon

#endif
