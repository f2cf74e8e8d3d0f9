// CoreTesseraLink: a weighted link from a Tessera map node (named by the link's database path) to a speaker node.
#ifndef QORVCOMMON_DB_CORETESSERALINK_H
#define QORVCOMMON_DB_CORETESSERALINK_H

#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

class CoreTesseraLink : public CoreDBObject
{
public:
   CoreTesseraLink() = default;
   CoreTesseraLink(const CoreTesseraLink& rhs) = default;
   CoreTesseraLink& operator=(const CoreTesseraLink& rhs) = default;
   ~CoreTesseraLink() override = default;

   /** The base fields, then "sl_trg" and "sl_wgt" when not at their defaults; the first failure is returned. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_TESSERA_LINK; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return false; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   corvid::String ToString() const override;
   const char* GetClassName() const override { return "CoreTesseraLink"; }

   /** The target speaker node's ID; -1 for none. */
   corvid::int32 GetTargetNodeID() const { return _targetNodeID; }
   void SetTargetNodeID(corvid::int32 id) { _targetNodeID = id; }
   corvid::float32 GetWeight() const { return _weight; }
   void SetWeight(corvid::float32 w) { _weight = w; }

private:
   corvid::int32 _targetNodeID = -1;
   corvid::float32 _weight = 1.0f;
};

} // namespace qorvcommon

#endif
