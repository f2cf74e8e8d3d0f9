// Makes the record for an address: a plain pooled record, or the derived record that the address's synthesis
// policy names, through the maker that the derived records register for it.
#ifndef QORVCOMMON_GATEWAYS_CALLBACKRECORDFACTORY_H
#define QORVCOMMON_GATEWAYS_CALLBACKRECORDFACTORY_H

#include "qorvcommon/gateways/CallbackRecord.h"

namespace qorvcommon
{

class IAutomationUpdateGateway;

/** Spare plain records the plain record pool keeps for reuse. */
inline constexpr corvid::uint32 PLAIN_CALLBACK_RECORD_POOL_SPARES = 500;

/** Builds, and sets up on the hub, the derived record of one synthesis policy; a null reference (after the
 *  out-of-memory warning) when it cannot. The hub may be null. */
using CallbackRecordMaker = CallbackRecordRef (*)(const ControlPointAddress& address,
                                                  BasicControlPointValueUpdateGateway* hub,
                                                  IAutomationUpdateGateway* automationGateway);

/** Registers the maker of a synthesis policy (null removes it). B_BAD_ARGUMENT for a policy outside 1 to 37 and
 *  for 7, 11, 19 and 31, which always give plain records. */
corvid::status_t SetCallbackRecordMaker(corvid::uint32 policy, CallbackRecordMaker maker);

/** The record for the address: with allowSynthesis and a registered maker for its synthesis policy, the derived
 *  record; otherwise a plain record holding the address. Null (after the out-of-memory warning) on failure. */
CallbackRecordRef GetCallbackRecordFromPool(const ControlPointAddress& address,
                                            BasicControlPointValueUpdateGateway* hub,
                                            IAutomationUpdateGateway* automationGateway, bool allowSynthesis);

/** The maker registered for a policy, or null. */
CallbackRecordMaker GetCallbackRecordMaker(corvid::uint32 policy);

/** The longest history the system time base keeps (about 55 minutes of readings at 20 a second). */
inline constexpr corvid::uint32 MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH = 65536;

/** Length of the system time base's history: length, kept within 1 and MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH. */
void SetMaxSystemTimeBaseHistoryLength(corvid::uint32 length);
corvid::uint32 GetMaxSystemTimeBaseHistoryLength();

/** Reads the "max_timebase_history_length" debug flag's value text as a signed decimal number (a negative or
 *  unreadable one gives 1): the first call for a system-time-base record does this once per process, before the
 *  record is made. Exposed for tests. */
void ApplyMaxTimeBaseHistoryLengthText(const corvid::String& text);

} // namespace qorvcommon

#endif
