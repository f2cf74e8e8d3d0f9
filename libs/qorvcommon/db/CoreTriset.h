// CoreTriset: a triangle of a Tessera map, named by the IDs of its three corner nodes.
#ifndef QORVCOMMON_DB_CORETRISET_H
#define QORVCOMMON_DB_CORETRISET_H

#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

class CoreTriset : public CoreDBObject
{
public:
   static constexpr corvid::uint32 NUM_CORNERS = 3;

   CoreTriset() = default;
   CoreTriset(corvid::int32 first, corvid::int32 second, corvid::int32 third) : _nodeIDs{first, second, third} {}
   CoreTriset(const CoreTriset& rhs) = default;
   CoreTriset& operator=(const CoreTriset& rhs) = default;
   ~CoreTriset() override = default;

   /** The base fields (a failure there is returned at once), then the three IDs in "ts_n", always. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** Values 0, 1 and 2 of "ts_n", each -1 when missing. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_TRISET; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return false; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   corvid::String ToString() const override;
   const char* GetClassName() const override { return "CoreTriset"; }

   /** The node ID of a corner (0 to 2); -1 for none or an index out of range. */
   corvid::int32 GetNodeID(corvid::uint32 corner) const { return (corner < NUM_CORNERS) ? _nodeIDs[corner] : -1; }
   void SetNodeID(corvid::uint32 corner, corvid::int32 id)
   {
      if (corner < NUM_CORNERS) _nodeIDs[corner] = id;
   }

   /** A hash of the three IDs that does not depend on their order. */
   corvid::uint32 HashCodeByNodeIDs() const;
   /** Other's IDs minus this one's, corner by corner: the first non-zero difference, else 0. */
   corvid::int32 CompareNodeIDs(const CoreTriset& other) const;
   /** How many of this triset's distinct IDs occur among other's three IDs (0 to 3). */
   corvid::uint32 GetMatchingPointCount(const CoreTriset& other) const;

private:
   corvid::int32 _nodeIDs[NUM_CORNERS] = {-1, -1, -1};
};

} // namespace qorvcommon

#endif
