// Keys of several parts made as a peer would make them, so that their HashCode() (a sum of their parts' hashes and
// of plain numbers) lands in one bucket: every part that a peer chooses solved for one hash, or spaced by the
// capacities a table takes. As table keys they make no long chain: the keyed hash takes in every part.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/osc/OSCClientKey.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"

namespace composite_key_hash_test
{

using namespace corvid;
using namespace qorvcommon;

constexpr uint32 N = 4096;
constexpr uint32 TARGET = 0x600DF00D;
// A table of N keys grows through the capacities 7, 14, ..., 7168, each dividing 7168: keys whose hashes differ by
// multiples of it share a bucket at every size.
constexpr uint32 LAST_CAPACITY = 7168;
// Keys of one host take their ports from 16 bits: 145 ports spaced by 448 share a bucket at every capacity up to the
// 224 that a table of them reaches.
constexpr uint32 PORT_SPACING = 448;
constexpr uint32 MAX_CHAIN = 24;

const IPAddress HOST(0x0000FFFFC0A80117ULL, 0, 3); // 192.168.1.23 on interface 3
const IPAddress GROUP(0xbeadcededeedfeedULL, 0xff12000000000000ULL, 2);

struct KeyCase
{
   const char* name;
   std::function<void(const KeyCase&)> run;
   uint32 modulus; // the hashes agree modulo this (0: they are equal)
};

template <typename KeyType>
void CheckShallow(const KeyCase& c, const std::vector<KeyType>& keys)
{
   const uint64 m = c.modulus ? c.modulus : 0x100000000ULL;
   for (const KeyType& k : keys) ASSERT_EQ(k.HashCode() % m, keys[0].HashCode() % m) << "the keys must collide";

   Hashtable<KeyType, uint32> table;
   for (uint32 i = 0; i < keys.size(); i++) ASSERT_TRUE(table.Put(keys[i], i).IsOK());
   ASSERT_EQ(table.GetNumItems(), keys.size()) << "the keys must differ";
   EXPECT_LE(table.GetLongestChainLength(), MAX_CHAIN);
   for (uint32 i = 0; i < keys.size(); i++) ASSERT_EQ(*table.Get(keys[i]), i);
}

// The inverse of an odd number modulo 2^32 (Newton's iteration).
uint32 InverseOf(uint32 odd)
{
   uint32 inverse = odd;
   for (int i = 0; i < 5; i++) inverse *= 2 - odd * inverse;
   return inverse;
}

const KeyCase KEY_CASES[] = {
    {"discovery replies: source ports and serial numbers solved",
     [](const KeyCase& c)
     {
        std::vector<CoreDiscoveryManagerSession::RawDiscoveryKey> keys;
        for (uint32 p = 1; p <= N; p++)
           keys.emplace_back(IPAddressAndPort(GROUP, 36000), IPAddressAndPort(HOST, static_cast<uint16>(p)),
                             TARGET - 3 * p);
        CheckShallow(c, keys);
     },
     0},
    {"multicast targets: ports and system keys solved",
     [](const KeyCase& c)
     {
        std::vector<IPAddressAndPortAndSystemKey> keys;
        for (uint32 p = 1; p <= N; p++)
           keys.emplace_back(IPAddressAndPort(GROUP, static_cast<uint16>(p)), static_cast<int32>(TARGET - p));
        CheckShallow(c, keys);
     },
     0},
    {"system locations: port keys spaced by the last capacity",
     [](const KeyCase& c)
     {
        std::vector<IPAddressAndPortKey> keys;
        for (uint32 i = 0; i < N; i++) keys.emplace_back(HOST, i * LAST_CAPACITY);
        CheckShallow(c, keys);
     },
     LAST_CAPACITY},
    {"addresses and ports: ports spaced by a capacity",
     [](const KeyCase& c)
     {
        std::vector<IPAddressAndPort> keys;
        for (uint32 p = PORT_SPACING; p < 65536; p += PORT_SPACING) keys.emplace_back(HOST, static_cast<uint16>(p));
        CheckShallow(c, keys);
     },
     PORT_SPACING},
    {"OSC clients: ports spaced by a capacity",
     [](const KeyCase& c)
     {
        std::vector<OSCClientKey> keys;
        for (uint32 p = PORT_SPACING; p < 65536; p += PORT_SPACING)
           keys.emplace_back(IPAddressAndPort(HOST, static_cast<uint16>(p)), String("cat"), OSC_CLIENT_KIND_UDP_OSC);
        CheckShallow(c, keys);
     },
     PORT_SPACING},
    {"playback time bases: trajectory ids spaced by the last capacity",
     [](const KeyCase& c)
     {
        std::vector<TrajectoryPlaybackTimeBase> keys(N);
        for (uint32 i = 0; i < N; i++) keys[i].SetTrajectoryID(static_cast<int32>(i * LAST_CAPACITY));
        CheckShallow(c, keys);
     },
     LAST_CAPACITY},
    {"linear normalizer keys: minima solved",
     [](const KeyCase& c)
     {
        std::vector<LinearRangeNormalizerKey> keys;
        for (uint32 max = 0; max < N; max++)
           keys.push_back({7, static_cast<int32>((TARGET - 7 - 71 * max) * InverseOf(13)), static_cast<int32>(max)});
        CheckShallow(c, keys);
     },
     0},
    {"index range sets: range words solved",
     [](const KeyCase& c)
     {
        // [2k, 30000] then [10000 - k, 30000]: first words 2k + 2 (10000 - k) = 20000 whatever k.
        std::vector<IndexRangeSet> keys;
        for (int16 k = 0; k < static_cast<int16>(N); k++)
        {
           keys.emplace_back(static_cast<int16>(2 * k), 30000);
           ASSERT_TRUE(keys.back().AddRange(IndexRange(static_cast<int16>(10000 - k), 30000)).IsOK());
        }
        CheckShallow(c, keys);
     },
     0},
    {"indexed blocks: slot words solved",
     [](const KeyCase& c)
     {
        // Slots [10000 - 2k, 30000] and [k, 30000]: words w0 + 2 w1 alike whatever k.
        std::vector<IndexedBlockAddressSet> keys(N);
        for (uint32 k = 0; k < N; k++)
        {
           ASSERT_TRUE(keys[k].GetSlots().AddTail(IndexRangeSet(static_cast<int16>(10000 - 2 * k), 30000)).IsOK());
           ASSERT_TRUE(keys[k].GetSlots().AddTail(IndexRangeSet(static_cast<int16>(k), 30000)).IsOK());
        }
        CheckShallow(c, keys);
     },
     0},
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
   *os << c.name;
}

class CompositeKeyHashTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(CompositeKeyHashTest, PeerMadeKeysStayShallow)
{
   GetParam().run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, CompositeKeyHashTest, ::testing::ValuesIn(KEY_CASES),
                         [](const ::testing::TestParamInfo<KeyCase>& info)
                         {
                            std::string name;
                            for (const char* p = info.param.name; *p && (*p != ':'); p++)
                               if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                            return name;
                         });

} // namespace composite_key_hash_test
