/*
 * Archives and compares a triangle's three corner IDs. Corner order counts for equality, the
 * archive and CompareNodeIDs, but not for the checksum, HashCodeByNodeIDs or
 * GetMatchingPointCount.
 */
#include "qorvcommon/db/CoreTriset.h"

#include <cstdio>

#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const FIELD_NODE_IDS = "ts_n";
} // namespace

status_t CoreTriset::SaveToArchive(Message& archive) const
{
   const status_t ret = CoreDBObject::SaveToArchive(archive);
   if (ret.IsError()) return ret;

   // Corners of -1 are written too, since position is what names a corner: without the -1, {-1, 5,
   // 7} would load as {5, 7, -1}.
   for (int32 id : _nodeIDs)
   {
      const status_t r = archive.AddInt32(FIELD_NODE_IDS, id);
      if (r.IsError()) return r;
   }
   return B_NO_ERROR;
}

status_t CoreTriset::SetFromArchive(const Message& archive)
{
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   for (uint32 i = 0; i < NUM_CORNERS; i++)
      if (archive.FindInt32(FIELD_NODE_IDS, i, _nodeIDs[i]).IsError()) _nodeIDs[i] = -1;
   return B_NO_ERROR;
}

uint32 CoreTriset::CalculateChecksum() const
{
   uint32 ret = CoreDBObject::CalculateChecksum();
   for (int32 id : _nodeIDs) ret += static_cast<uint32>(id);
   return ret;
}

bool CoreTriset::IsEqualTo(const CoreDBObject& other) const
{
   const CoreTriset* t = dynamic_cast<const CoreTriset*>(&other);
   return (t != nullptr) && CoreDBObject::IsEqualTo(other) && (_nodeIDs[0] == t->_nodeIDs[0]) &&
          (_nodeIDs[1] == t->_nodeIDs[1]) && (_nodeIDs[2] == t->_nodeIDs[2]);
}

String CoreTriset::ToString() const
{
   // Three IDs of up to 11 characters, the label, the commas and the terminator need at most 43
   // bytes.
   char buf[64];
   snprintf(buf, sizeof(buf), " nodes=%i,%i,%i", static_cast<int>(_nodeIDs[0]), static_cast<int>(_nodeIDs[1]),
            static_cast<int>(_nodeIDs[2]));
   return CoreDBObject::ToString() + buf;
}

uint32 CoreTriset::HashCodeByNodeIDs() const
{
   uint32 ret = 0;
   // Hashing before adding normally separates sets with equal sums, such as {1, 2, 6} and {2, 3,
   // 4}.
   for (int32 id : _nodeIDs) ret += HashDBUint32(static_cast<uint32>(id));
   return ret;
}

int32 CoreTriset::CompareNodeIDs(const CoreTriset& other) const
{
   for (uint32 i = 0; i < NUM_CORNERS; i++)
   {
      // 32-bit subtraction with wrap-around, as the IDs may lie far apart.
      const uint32 diff = static_cast<uint32>(other._nodeIDs[i]) - static_cast<uint32>(_nodeIDs[i]);
      // For {1, 2, 3} against other {1, 5, 0} this returns 5 - 2 = 3, and the third corner is not
      // looked at.
      if (diff != 0) return static_cast<int32>(diff);
   }
   return 0;
}

uint32 CoreTriset::GetMatchingPointCount(const CoreTriset& other) const
{
   auto occursInOther = [&other](int32 id)
   { return (id == other._nodeIDs[0]) || (id == other._nodeIDs[1]) || (id == other._nodeIDs[2]); };

   const int32 a = _nodeIDs[0], b = _nodeIDs[1], c = _nodeIDs[2];
   uint32 ret = occursInOther(a) ? 1 : 0;
   // Repeated IDs are skipped: {4, 4, 7} against {4, 7, 9} gives 2. An unset corner's -1 counts
   // like any other ID.
   if ((b != a) && (occursInOther(b))) ret++;
   if ((c != a) && (c != b) && (occursInOther(c))) ret++;
   return ret;
}

} // namespace qorvcommon
