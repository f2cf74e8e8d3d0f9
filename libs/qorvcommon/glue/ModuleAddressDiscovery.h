// A blocking multicast query for the modules of the processor systems: the address and port key of every module
// that answers, for callers that need an address once and do not run the discovery module.
#ifndef QORVCOMMON_GLUE_MODULEADDRESSDISCOVERY_H
#define QORVCOMMON_GLUE_MODULEADDRESSDISCOVERY_H

#include "corvid/message/Message.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"

namespace qorvcommon
{

using namespace corvid;

/** The time between two module queries on each group. */
inline constexpr uint64 MODULE_QUERY_INTERVAL_MICROS = 100000;

/** The most modules one query keeps, and of them the most from one address (a host runs a few systems' modules):
 *  made-up port keys cannot grow the answer without bound, nor one host's fill it. */
inline constexpr uint32 MODULE_MAX_RESULTS = 4096;
inline constexpr uint32 MODULE_MAX_RESULTS_PER_ADDRESS = 16;

/** Queries the discovery groups until maxResults modules (0: no maximum but MODULE_MAX_RESULTS) have answered or
 *  timeoutMicros (CORVID_TIME_NEVER: no limit) have passed. The patterns are wildcards on "systemname" and "mlname"
 *  (empty: any); moduleType 0 takes any "mltype". Keyed by the sender's address (with the interface it arrived on)
 *  and its "portkey", in the order first answered; a later reply under a key replaces the message; a reply of a new
 *  key beyond the limits above is dropped. What a reply makes the library log passes its sender's rate of lines. */
Hashtable<IPAddressAndPortKey, MessageRef> DiscoverModuleIPAddresses(const String& systemNamePattern,
                                                                     const String& moduleNamePattern, uint32 moduleType,
                                                                     uint32 maxResults, uint64 timeoutMicros);

/** The first module that answers, or the invalid address with port key 0; its reply goes to optRetReply (left
 *  alone when nothing answered). */
IPAddressAndPortKey DiscoverModuleIPAddress(const String& systemNamePattern, const String& moduleNamePattern,
                                            uint32 moduleType, uint64 timeoutMicros,
                                            Ref<Message>* optRetReply = nullptr);

/** Whether the reply answers a query with these matchers and module type (0: any). */
bool ModuleReplyMatches(const Message& reply, const StringMatcher& systemNameMatcher,
                        const StringMatcher& moduleNameMatcher, uint32 moduleType);

} // namespace qorvcommon

#endif
