/*
 * Checks how host names become addresses: address texts directly, other names through registered
 * resolvers, the system and a cache. The lookup tests run in a private network whose hosts file
 * they rewrite, so an answer shows whether it came from the cache or from a new lookup. Resolvers,
 * cache settings and the clock offset are shared by all lookups, so the steps within a test build
 * on each other and their order matters.
 */
#include <gtest/gtest.h>

#include "corvid/util/HostNameResolution.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "support/PrivateNetwork.h"

using namespace corvid;
using corvid_test::Checks;

namespace host_name_resolution_test
{

constexpr uint64 MAPPED = static_cast<uint64>(0xFFFF) << 32;

// Gives the same answer, or the same failure, for whatever name it is asked, and counts the calls
// so that a test can tell which resolvers were consulted.
class FixedResolver : public IHostNameResolver
{
public:
   FixedResolver(const IPAddress& answer, bool succeed) : _answer(answer), _succeed(succeed) {}

   status_t ResolveHostName(const char*, bool, bool, IPAddress& result) override
   {
      // Counted before the failure return, so that a failing resolver still shows it was asked.
      _numCalls++;
      if (!_succeed) return B_DATA_NOT_FOUND;
      result = _answer;
      return B_NO_ERROR;
   }

   IPAddress _answer;
   bool _succeed;
   int _numCalls = 0;
};

TEST(HostNameResolutionTest, AddressTextsNeedNoLookup)
{
   EXPECT_EQ(GetHostByName("10.0.0.1", false, false), IPAddress(0x0A000001));
   // The arguments are the low 64 bits, the high 64 bits and the interface index, which the text
   // gives after the @.
   EXPECT_EQ(GetHostByName("fe80::1@3", false, true), IPAddress(1, 0xFE80000000000000ULL, 3));

   // The trailing dot matters: "10.1.2." is accepted while "1.2.3" is not. 256 is just past the
   // largest value of an IPv4 part.
   struct
   {
      const char* text;
      bool isAddress;
   } cases[] = {{"::1", true},    {"fe80::1@3", true},  {"10.1.2.3", true}, {"10.1.2.", true},
                {"1.2.3", false}, {"1.2.3.256", false}, {"myhost", false},  {"", false}};
   for (const auto& c : cases) EXPECT_EQ(IsIPAddress(c.text), c.isAddress) << c.text;

   // The key folds the name to lower case and marks the flags that are set, so lookups of one name
   // with different flags are cached apart.
   EXPECT_STREQ(GetHostByNameKey("MyHost", true, true).Cstr(), "myhost!?");
   EXPECT_STREQ(GetHostByNameKey("MyHost", false, false).Cstr(), "myhost");
}

TEST(HostNameResolutionTest, ResolversCacheAndPreference)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          c.Expect(corvid_test::SetHostsFile("10.0.0.1 a\n10.0.0.2 b\n10.0.0.3 c\n10.0.0.9 dual\n2001:db8::9 dual\n"),
                   "hosts file");
          c.Expect(GetHostByName("dual", false, false) == IPAddress(0x0A000009 | MAPPED), "IPv4 answer in mapped form");
          // The same name also has an IPv4 line, so only the last flag decides which address is
          // returned.
          c.Expect(GetHostByName("dual", false, true) == IPAddress(9, 0x20010DB800000000ULL), "IPv6 preferred");
          c.Expect(GetHostByName("unknown-name", false, true) == invalidIP, "unknown name");

          // Resolvers: priority 0 and above before the system, negative ones only when it found nothing.
          Ref<FixedResolver> early(new FixedResolver(IPAddress(0x0B000001), true));
          Ref<FixedResolver> late(new FixedResolver(IPAddress(0x0B000002), true));
          // Registered with the highest priority, this one shows that a failure passes the
          // question on instead of ending the lookup.
          Ref<FixedResolver> failing(new FixedResolver(invalidIP, false));
          c.Expect(PutHostNameResolver(late, -1).IsOK() && PutHostNameResolver(failing, 7).IsOK(), "put");
          c.Expect(GetHostByName("a", false, false) == IPAddress(0x0A000001 | MAPPED), "the system answers first");
          c.Expect((late->_numCalls == 0) && (failing->_numCalls == 1), "late resolver not asked");
          c.Expect(GetHostByName("unknown-name", false, false) == IPAddress(0x0B000002), "late resolver fills in");
          c.Expect(PutHostNameResolver(early, 5).IsOK(), "put early");
          c.Expect(GetHostByName("a", false, false) == IPAddress(0x0B000001), "early resolver wins");
          // The three calls are the lookup of "a", that of "unknown-name" and "a" again; in the
          // last one priority 7 is asked before priority 5, although the latter supplies the
          // answer.
          c.Expect(failing->_numCalls == 3, "higher priority asked first");
          // The second removal finds nothing, which proves the first one took the resolver out.
          c.Expect(RemoveHostNameResolver(early).IsOK() && (RemoveHostNameResolver(early) == B_DATA_NOT_FOUND),
                   "remove");
          ClearHostNameResolvers();
          c.Expect(GetHostByName("unknown-name", false, false) == invalidIP, "cleared");

          // Cache of two entries: after a, b, a, c the least recently used (b) is gone.
          SetHostNameCacheSettings(2, CORVID_TIME_NEVER);
          for (const char* n : {"a", "b", "a", "c"}) (void)GetHostByName(n, false, false);
          // The addresses move from 10.0.0.x to 10.1.0.x, so an old address can now come only from
          // the cache.
          c.Expect(corvid_test::SetHostsFile("10.1.0.1 a\n10.1.0.2 b\n10.1.0.3 c\n10.1.0.4 d\n"), "new hosts file");
          c.Expect(GetHostByName("A", false, false) == IPAddress(0x0A000001 | MAPPED), "a cached, names folded");
          c.Expect(GetHostByName("c", false, false) == IPAddress(0x0A000003 | MAPPED), "c cached");
          // Needs a lookup of its own despite the cached "a", because its flags give it another
          // key.
          c.Expect(GetHostByName("a", true, false) == IPAddress(0x0A010001 | MAPPED), "other flags, other entry");
          c.Expect(GetHostByName("b", false, false) == IPAddress(0x0A010002 | MAPPED), "b was dropped");

          // A lifespan of 0 switches the cache off and empties it.
          SetHostNameCacheSettings(2, 0);
          c.Expect(GetHostByName("c", false, false) == IPAddress(0x0A010003 | MAPPED), "cache off");

          // Failures are cached until they expire: the lifespan is far longer than a busy machine takes to rewrite
          // the hosts file, and the run-time clock that the cache reads is moved past it rather than waited for.
          SetHostNameCacheSettings(10, 60000000);
          c.Expect(GetHostByName("e", false, false) == invalidIP, "e unknown");
          // Only "e" is in the file now, so a repeated failure can come only from the cached
          // result.
          c.Expect(corvid_test::SetHostsFile("10.1.0.5 e\n"), "e appears");
          c.Expect(GetHostByName("e", false, false) == invalidIP, "failure cached");
          // The offset is added to a clock that the whole process reads, so the old value is kept
          // and put back below.
          const int64 oldOffset = GetPerProcessRunTime64Offset();
          // The lifespan is 60 seconds in microseconds; the two offsets put the clock at about 59
          // and 61 seconds, either side of the expiry.
          SetPerProcessRunTime64Offset(oldOffset + 59000000);
          c.Expect(GetHostByName("e", false, false) == invalidIP, "still cached just before the lifespan");
          SetPerProcessRunTime64Offset(oldOffset + 61000000);
          c.Expect(GetHostByName("e", false, false) == IPAddress(0x0A010005 | MAPPED), "expired");
          SetPerProcessRunTime64Offset(oldOffset);
          // Leaves the cache switched off and empty.
          SetHostNameCacheSettings(0, 0);
       });
}

TEST(HostNameResolutionTest, LongCacheLifespansKeepTheirEntries)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // However long the lifespan (never included), an answer stays cached after the name changes.
          uint32 n = 0;
          // One ordinary lifespan, then values closing in on CORVID_TIME_NEVER: those just below
          // it are still finite and must behave as very long waits, not as already expired.
          for (const uint64 lifespan : {SecondsToMicros(3600), CORVID_TIME_NEVER - SecondsToMicros(1),
                                        CORVID_TIME_NEVER - 1, CORVID_TIME_NEVER})
          {
             const std::string what = "lifespan " + std::to_string(lifespan);
             n++;
             c.Expect(corvid_test::SetHostsFile("10.2.0." + std::to_string(n) + " a\n"), "hosts file");
             SetHostNameCacheSettings(4, lifespan);
             c.Expect(GetHostByName("a", false, false) == IPAddress((0x0A020000 + n) | MAPPED), what + ": lookup");
             c.Expect(corvid_test::SetHostsFile("10.2.1.1 a\n"), "hosts file changed");
             c.Expect(GetHostByName("a", false, false) == IPAddress((0x0A020000 + n) | MAPPED), what + ": cached");
             SetHostNameCacheSettings(0, 0); // empties the cache for the next case
          }
       });
}

} // namespace host_name_resolution_test
