/*
 * Resolves host names to addresses in three stages: registered resolvers of priority 0 or more,
 * then the built-in lookup, then resolvers of negative priority. The built-in lookup answers
 * numeric text directly and otherwise tries a cache before getaddrinfo(). _cacheMutex guards the
 * cache with its two settings, and _localHostMutex the remembered local address; neither is held
 * during a system lookup. A loopback result can be replaced by an address of this machine when the
 * caller asks for it.
 */
#include "corvid/util/HostNameResolution.h"

#include <arpa/inet.h>
#include <cctype>
#include <netdb.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/support/Mutex.h"
#include "corvid/util/DottedQuad.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/Queue.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

namespace
{

struct ResolverEntry
{
   IHostNameResolverRef resolver;
   int priority = 0;
};

struct DNSRecord
{
   IPAddress address;
   uint64 expirationTime = CORVID_TIME_NEVER;
};

// Sorted by priority, ascending; among equal priorities the one put in last comes last.
// Not locked: resolvers are set up before other threads resolve names.
Queue<ResolverEntry> _resolvers;

// The cache, most recently used first. These mutexes are built while the program loads, so they always lock.
Mutex _cacheMutex;
// Keyed by GetHostByNameKey(). The table's order carries the recency: hits and new records move to
// the front, and TrimCache() evicts from the back.
Hashtable<String, DNSRecord> _cache;
// Zero means that the cache is off; lookups then neither read nor fill it.
uint32 _cacheMaxEntries = 0;
uint64 _cacheEntryLifespan = 0;

Mutex _localHostMutex;
IPAddress _cachedLocalHostAddress;

// The caller must hold _cacheMutex.
void TrimCache()
{
   while (_cache.GetNumItems() > _cacheMaxEntries) (void)_cache.RemoveLastEntry();
}

int32 IndexOfResolver(const IHostNameResolverRef& resolver)
{
   for (uint32 i = 0; i < _resolvers.GetNumItems(); i++)
      if (_resolvers[i].resolver == resolver) return static_cast<int32>(i);
   return -1;
}

// Asks the resolvers from the highest priority down, those with priority 0 or more or those below 0.
bool AskResolvers(bool nonNegative, const char* name, bool expandLocalhost, bool preferIPv6, IPAddress& result)
{
   // The queue is sorted ascending, so the walk runs backwards. With priorities -5, 0 and 10, the
   // first pass asks 10 and 0 and stops at -5; the second skips 10 and 0 and asks -5. Among equal
   // priorities the latest one put in is asked first.
   for (int32 i = static_cast<int32>(_resolvers.GetNumItems()) - 1; i >= 0; i--)
   {
      const ResolverEntry& e = _resolvers[i];
      if ((e.priority >= 0) != nonNegative)
      {
         if (nonNegative) break; // the rest are negative
         continue;
      }
      IPAddress ip = invalidIP;
      // The status decides, not the address: a resolver that returns OK ends the search whatever
      // it stored. What a failing one wrote stays in the local ip.
      if (e.resolver()->ResolveHostName(name, expandLocalhost, preferIPv6, ip).IsOK())
      {
         result = ip;
         return true;
      }
   }
   return false;
}

} // namespace

IPAddress GetHostByName(const char* name, bool expandLocalhost, bool preferIPv6)
{
   IPAddress ret;
   if (AskResolvers(true, name, expandLocalhost, preferIPv6, ret)) return ret;

   ret = GetHostByNameNative(name, expandLocalhost, preferIPv6);
   if (ret.IsValid()) return ret;

   if (AskResolvers(false, name, expandLocalhost, preferIPv6, ret)) return ret;
   return invalidIP;
}

IPAddress GetHostByNameNative(const char* name, bool expandLocalhost, bool preferIPv6)
{
   if (name == nullptr) return invalidIP;
   // Numeric text never reaches the cache or getaddrinfo(), and that includes the partial quads
   // IsIPAddress() accepts.
   if (IsIPAddress(name))
   {
      IPAddress ret = Inet_AtoN(name);
      if (expandLocalhost) ExpandLocalhostAddress(ret);
      return ret;
   }

   String key;
   {
      MutexGuard mg(_cacheMutex);
      if (_cacheMaxEntries > 0)
      {
         key = GetHostByNameKey(name, expandLocalhost, preferIPv6);
         const DNSRecord* r = _cache.Get(key);
         // An expired record is left in place and treated as a miss; the lookup below then stores
         // a fresh one under the same key.
         if (r && ((r->expirationTime == CORVID_TIME_NEVER) || (r->expirationTime > GetRunTime64())))
         {
            // r points into the table, so the address is copied out before the table is reordered
            // and the lock released.
            const IPAddress ret = r->address;
            (void)_cache.MoveToFront(key);
            return ret;
         }
      }
   }

   // The lookup may block for seconds: never under the cache's lock.
   IPAddress ret;
   struct addrinfo hints;
   // getaddrinfo() requires the hint fields that are not used to be zero.
   memset(&hints, 0, sizeof(hints));
   hints.ai_family = AF_UNSPEC;
   // Naming one socket type keeps the system from listing each address once per type.
   hints.ai_socktype = SOCK_STREAM;
   struct addrinfo* answers = nullptr;
   if (getaddrinfo(name, nullptr, &hints, &answers) == 0)
   {
      IPAddress v6, v4;
      bool haveV6 = false, haveV4 = false;
      for (const struct addrinfo* a = answers; a; a = a->ai_next)
      {
         if ((a->ai_family == AF_INET6) && (!haveV6) && a->ai_addr)
         {
            struct sockaddr_in6 sin6;
            // Copied out rather than cast, which avoids reading through a pointer of another type.
            memcpy(&sin6, a->ai_addr, sizeof(sin6));
            const uint8* b = sin6.sin6_addr.s6_addr;
            // The low 64 bits come first, then the high ones: ::1 gives 1 and 0.
            v6 = IPAddress(LoadBigEndian<uint64>(b + 8), LoadBigEndian<uint64>(b),
                           (sin6.sin6_scope_id != 0) ? sin6.sin6_scope_id : INVALID_INTERFACE_INDEX);
            haveV6 = true;
         }
         else if ((a->ai_family == AF_INET) && (!haveV4) && a->ai_addr)
         {
            struct sockaddr_in sin;
            memcpy(&sin, a->ai_addr, sizeof(sin));
            v4 = IPAddress(ntohl(sin.sin_addr.s_addr) | (static_cast<uint64>(0xFFFF) << 32), 0); // mapped form
            haveV4 = true;
         }
      }
      freeaddrinfo(answers);
      // IPv4 wins unless IPv6 is preferred and was found; a host with only IPv6 addresses gets one
      // even without the preference.
      if (haveV4)
         ret = (preferIPv6 && haveV6) ? v6 : v4;
      else if (haveV6)
         ret = v6;
   }

   // Done before caching, so the record holds the expanded address. This is why the flag has to be
   // part of the key.
   if (expandLocalhost) ExpandLocalhostAddress(ret);

   MutexGuard mg(_cacheMutex);
   if (_cacheMaxEntries > 0)
   {
      // The lock was released during the lookup, so the settings are read again; if the cache was
      // off earlier, the key has not been built yet.
      if (key.IsEmpty()) key = GetHostByNameKey(name, expandLocalhost, preferIPv6);
      DNSRecord rec;
      rec.address = ret; // failures are cached too, until they expire
      // The lifespan counts from the end of the lookup, however long that took.
      rec.expirationTime = AddTimeSaturated(GetRunTime64(), _cacheEntryLifespan);
      if (_cache.Put(key, rec).IsOK()) (void)_cache.MoveToFront(key);
      TrimCache();
   }
   return ret;
}

status_t PutHostNameResolver(const IHostNameResolverRef& resolver, int priority)
{
   // An earlier entry of the same resolver is taken out first, so putting it again changes its
   // priority instead of having it asked twice.
   const int32 idx = IndexOfResolver(resolver);
   if (idx >= 0) (void)_resolvers.RemoveItemAt(static_cast<uint32>(idx));

   // Steps back only past greater priorities: putting 5 into 0, 5, 5, 10 inserts at index 3,
   // behind its equals.
   uint32 insertAt = _resolvers.GetNumItems();
   while ((insertAt > 0) && (_resolvers[insertAt - 1].priority > priority)) insertAt--;
   ResolverEntry e;
   e.resolver = resolver;
   e.priority = priority;
   return _resolvers.InsertItemAt(insertAt, e);
}

status_t RemoveHostNameResolver(const IHostNameResolverRef& resolver)
{
   const int32 idx = IndexOfResolver(resolver);
   return (idx >= 0) ? _resolvers.RemoveItemAt(static_cast<uint32>(idx)) : B_DATA_NOT_FOUND;
}

void ClearHostNameResolvers()
{
   _resolvers.Clear();
}

void SetHostNameCacheSettings(uint32 maxEntries, uint64 entryLifespan)
{
   MutexGuard mg(_cacheMutex);
   // A lifespan of zero switches the cache off, and the trim then empties it. Otherwise records
   // already stored keep the expiry they were given.
   _cacheMaxEntries = (entryLifespan == 0) ? 0 : maxEntries;
   _cacheEntryLifespan = entryLifespan;
   TrimCache();
}

bool IsIPAddress(const char* text)
{
   if (text == nullptr) return false;

   uint8 bytes[16];
   if ((inet_pton(AF_INET6, text, bytes) == 1) || (Inet_AtoN(text) != invalidIP)) return true;

   // A partial dotted quad (up to its third dot) also counts.
   return IsValidDottedQuad(text);
}

// Leaves any address but the standard loopback one alone. An override takes precedence over the
// remembered address, and the interfaces are listed only when neither is known. If nothing turns
// up, the loopback address stays.
void ExpandLocalhostAddress(IPAddress& address)
{
   if (!address.IsStandardLoopbackDeviceAddress()) return;

   IPAddress replacement = GetLocalHostIPOverride();
   if (replacement == invalidIP)
   {
      if (GetCachedLocalHostAddress() == invalidIP)
      {
         // The listing records the first address it finds as a side effect.
         Queue<NetworkInterfaceInfo> ignored;
         (void)GetNetworkInterfaceInfos(ignored,
                                        GNIIFlags(GNII_INCLUDE_IPV6, GNII_INCLUDE_NON_LOOPBACK, GNII_INCLUDE_ENABLED));
      }
      replacement = GetCachedLocalHostAddress();
   }
   if (replacement != invalidIP) address = replacement;
}

// "Foo.com" with both flags gives "foo.com!?". Lower case lets spellings of one name share a
// record, while the suffixes keep apart answers that the flags can make differ.
String GetHostByNameKey(const char* name, bool expandLocalhost, bool preferIPv6)
{
   String ret = String(name).ToLowerCase();
   if (expandLocalhost) ret += '!';
   if (preferIPv6) ret += '?';
   return ret;
}

IPAddress GetCachedLocalHostAddress()
{
   MutexGuard mg(_localHostMutex);
   return _cachedLocalHostAddress;
}

void SetCachedLocalHostAddressIfUnset(const IPAddress& ip)
{
   MutexGuard mg(_localHostMutex);
   // The test and the assignment share one lock, so of several threads the first to arrive sets
   // the address and later ones leave it.
   if (_cachedLocalHostAddress == invalidIP) _cachedLocalHostAddress = ip;
}

} // namespace corvid
