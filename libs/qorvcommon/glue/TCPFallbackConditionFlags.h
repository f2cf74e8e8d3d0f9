// When a connection takes its meter values through the control-point link instead of the multicast streams.
#ifndef QORVCOMMON_GLUE_TCPFALLBACKCONDITIONFLAGS_H
#define QORVCOMMON_GLUE_TCPFALLBACKCONDITIONFLAGS_H

#include "corvid/util/BitChord.h"

namespace qorvcommon
{

using namespace corvid;

/** Bit indices of the TCP-fallback conditions. */
enum
{
   TCP_FALLBACK_CONDITION_METER_FAULT = 0, ///< the meter-fault state is true
   TCP_FALLBACK_CONDITION_WIFI,            ///< the connection runs over a Wi-Fi interface
   TCP_FALLBACK_CONDITION_ALWAYS,          ///< always
   TCP_FALLBACK_CONDITION_NEVER,           ///< never; overrides the three others
   NUM_TCP_FALLBACK_CONDITIONS
};

struct TCPFallbackConditionFlagsTag;

/** A set of TCP_FALLBACK_CONDITION_* bits; stored as one uint32 (word 0). */
using TCPFallbackConditionFlags = BitChord<NUM_TCP_FALLBACK_CONDITIONS, TCPFallbackConditionFlagsTag>;

/** The flags whose bits are set in mask (bit 0 = meter fault ... bit 3 = never). */
inline TCPFallbackConditionFlags MakeTCPFallbackConditionFlags(uint32 mask)
{
   TCPFallbackConditionFlags ret;
   ret.SetWord(0, mask);
   return ret;
}

/** Whether meter values are to come through the control-point link: never with NEVER; otherwise with ALWAYS,
 *  with METER_FAULT while the meter fault is on, or with WIFI over Wi-Fi. */
inline bool ShouldFallBackToTCP(const TCPFallbackConditionFlags& flags, bool meterFault, bool viaWiFi)
{
   if (flags.IsBitSet(TCP_FALLBACK_CONDITION_NEVER)) return false;
   return flags.IsBitSet(TCP_FALLBACK_CONDITION_ALWAYS) ||
          (flags.IsBitSet(TCP_FALLBACK_CONDITION_METER_FAULT) && meterFault) ||
          (flags.IsBitSet(TCP_FALLBACK_CONDITION_WIFI) && viaWiFi);
}

} // namespace qorvcommon

#endif
