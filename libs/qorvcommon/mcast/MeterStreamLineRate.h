// The rate of the lines that say a meter stream went silent or came alive again: one per sender (the system whose
// streams they are), shared by every receiver of its streams, so that a system that changes its geometry again and
// again, each change a new receiver, still gets one rate. A burst of PEER_LOG_BURST lines, then
// PEER_LOG_LINES_PER_SECOND a second, on the receivers' clock; the next line that goes out says how many were left out.
#ifndef QORVCOMMON_MCAST_METERSTREAMLINERATE_H
#define QORVCOMMON_MCAST_METERSTREAMLINERATE_H

#include "corvid/support/Mutex.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/LogLineBudget.h"
#include "corvid/util/RefCount.h"

namespace qorvcommon
{

using namespace corvid;

/** The senders whose rates the process keeps, those no receiver holds among them; a sender past them, while every
 *  one is held, gets a rate of its own. */
inline constexpr uint32 MAX_METER_STREAM_LINE_SENDERS = 64;

class MeterStreamLineRate : public RefCountable
{
public:
   MeterStreamLineRate() = default;
   /** Says how many lines were left out and never said, when there were. */
   ~MeterStreamLineRate() override;

   /** Whether a line at now goes out; when it does, retLeftOut is the number left out before it (counted as said),
    *  and when it does not, it counts as left out. */
   bool TakeLine(uint64 now, uint64& retLeftOut);

   uint64 GetNumLeftOut() const;

private:
   mutable Mutex _lock; // receivers of one sender may run on several owners' threads
   LogLineBudget _budget;
   uint64 _leftOut = 0;
};

/** The rate of a sender's stream lines: the one the process keeps for its address (made on first use). */
Ref<MeterStreamLineRate> GetMeterStreamLineRate(const IPAddress& sender);

} // namespace qorvcommon

#endif
