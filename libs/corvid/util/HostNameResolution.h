// Turning host names and address texts into addresses: pluggable resolvers around the system's lookup,
// an optional cache, and the expansion of loopback addresses to the host's real address.
#ifndef CORVID_UTIL_HOSTNAMERESOLUTION_H
#define CORVID_UTIL_HOSTNAMERESOLUTION_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace corvid
{

/** A resolver that GetHostByName() asks before (priority 0 or more) or after (negative priority) the
 *  system's own lookup. */
class IHostNameResolver : public RefCountable
{
public:
   IHostNameResolver() = default;
   ~IHostNameResolver() override = default;

   /** B_NO_ERROR when result holds the answer for name. */
   virtual status_t ResolveHostName(const char* name, bool expandLocalhost, bool preferIPv6, IPAddress& result) = 0;
};
using IHostNameResolverRef = Ref<IHostNameResolver>;

/** The address of name (a host name or address text), or invalidIP when nothing resolved it. Resolvers of
 *  priority 0 or more are asked first (highest first), then the system lookup, then negative priorities.
 *  With expandLocalhost a loopback answer is replaced by the host's real address; with preferIPv6 a name that
 *  has both kinds gives its IPv6 address, else its IPv4 address in mapped form. */
IPAddress GetHostByName(const char* name, bool expandLocalhost, bool preferIPv6);

/** The system's lookup (getaddrinfo), with the cache when it is enabled. */
IPAddress GetHostByNameNative(const char* name, bool expandLocalhost, bool preferIPv6);

/** Adds a resolver, or changes its priority when present. Set resolvers up before other threads resolve. */
status_t PutHostNameResolver(const IHostNameResolverRef& resolver, int priority);

/** B_DATA_NOT_FOUND when the resolver was not put in. */
status_t RemoveHostNameResolver(const IHostNameResolverRef& resolver);
void ClearHostNameResolvers();

/** Caches up to maxEntries lookups (least recently used dropped first) for entryLifespan microseconds
 *  (CORVID_TIME_NEVER: for good). A maximum or lifespan of 0 disables and empties the cache (the default). */
void SetHostNameCacheSettings(uint32 maxEntries, uint64 entryLifespan);

/** True when text is an address that needs no lookup. */
bool IsIPAddress(const char* text);

/** Replaces ::1, 127.0.0.1 or fe80::1 by the local-host override or else the host's first interface address. */
void ExpandLocalhostAddress(IPAddress& address);

/** The cache key of a lookup: the lower-cased name, "!" when expanding localhost, "?" when preferring IPv6. */
String GetHostByNameKey(const char* name, bool expandLocalhost, bool preferIPv6);

/** The first address that any interface listing of this process found (invalidIP before that). */
IPAddress GetCachedLocalHostAddress();

/** Records ip as the cached local-host address unless one is recorded already. */
void SetCachedLocalHostAddressIfUnset(const IPAddress& ip);

} // namespace corvid

#endif
