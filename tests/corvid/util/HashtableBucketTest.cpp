// The bucket of a hash is exactly the hash modulo the capacity, for the capacities tables grow through and for
// hashes at the edges of the 32-bit range.
#include <gtest/gtest.h>

#include <random>

#include "corvid/util/Hashtable.h"

using namespace corvid;

namespace
{

class BucketProbe : public Hashtable<uint32, int>
{
public:
   static uint32 Bucket(uint32 capacity, uint32 hash)
   {
      BucketProbe t;
      t.SetCapacity(capacity);
      return t.BucketOf(hash);
   }
};

} // namespace

TEST(HashtableBucketTest, BucketIsTheRemainderOfTheHash)
{
   std::mt19937 rng(11);
   for (const uint32 c : {1u, 2u, 3u, 7u, 14u, 28u, 224u, 448u, 57344u, 114688u, 1000003u, 0x7FFFFFFFu, 0xFFFFFFFEu})
   {
      std::vector<uint32> hashes = {0, 1, c - 1, c, c + 1, 2 * c - 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
      for (int i = 0; i < 1000; i++) hashes.push_back(static_cast<uint32>(rng()));
      for (const uint32 h : hashes) ASSERT_EQ(BucketProbe::Bucket(c, h), h % c) << "capacity " << c << " hash " << h;
   }
}
