/*
 * Keeps one process-wide flush callback in an atomic, loaded once per call so that the null test
 * and the call use the same pointer.
 */
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"

#include <atomic>

namespace qorvcommon
{

static std::atomic<UnusedMeteringGatewaysFlusher> _flusher{nullptr};

void SetUnusedMeteringGatewaysFlusher(UnusedMeteringGatewaysFlusher flusher)
{
   _flusher.store(flusher);
}

void FlushUnusedMeteringGateways()
{
   const UnusedMeteringGatewaysFlusher flusher = _flusher.load();
   if (flusher) flusher();
}

} // namespace qorvcommon
