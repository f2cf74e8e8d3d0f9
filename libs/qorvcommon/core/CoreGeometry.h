// Which index values a connected processor system offers behind each key address, and how the indices of one
// slot depend on those of another: what a wildcard stands for on that system.
#ifndef QORVCOMMON_CORE_COREGEOMETRY_H
#define QORVCOMMON_CORE_COREGEOMETRY_H

#include "corvid/message/Message.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/IValueGeometry.h"
#include "qorvcommon/core/DoubleValueRangeMapping.h"
#include "qorvcommon/sets/DoubleMapping.h"
#include "qorvcommon/sets/IWildcardLookup.h"

namespace qorvcommon
{

/** Filled once from an archive, then shared read-only through Ref<CoreGeometry>. Const operations walk the tables
 *  without registering iterators, so any number of threads may read one geometry at once. Control-point values
 *  carry it as their geometry kind (core/CoreGeometryValueKind.cpp installs it for the values read from bytes). */
class CoreGeometry : public IValueGeometry, public IWildcardLookup
{
public:
   using SingleTable = corvid::Hashtable<ControlPointAddress, IndexRangeSet>;
   using DoubleTable = corvid::Hashtable<ControlPointAddress, corvid::Ref<DoubleMapping>>;
   using SingleValueRangeTable = corvid::Hashtable<ControlPointAddress, corvid::MessageRef>;
   using DoubleValueRangeTable = corvid::Hashtable<ControlPointAddress, corvid::Ref<DoubleValueRangeMapping>>;

   CoreGeometry() = default;
   ~CoreGeometry() override;

   /** A reference without a count to the stored set, or null; valid while the geometry keeps that entry. */
   corvid::ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress& key) const override;
   /** A counted reference to the key's mapping, or null; the bool plays no part. */
   corvid::ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress& key, bool forThird) const override;

   /** Tidies the single and double mappings; the value-range tables are left alone. */
   void MergeRedundantRanges();

   /** Writes the four mapping messages ("single", "double", "singlevr", "doublevr"), "c_sn" and "c_p". */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** Replaces everything with the archive's contents; skips what it cannot read, and never fails. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   /** Multi-line text from "Begin CoreGeometry #n" to "End CoreGeometry"; brief leaves out the headers, the
    *  value-range sections and the double mappings of equaliser, dynamics and delay addresses. */
   corvid::String ToString(bool brief) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** Equal tables (in any order), serial number and problematic flag. */
   bool operator==(const CoreGeometry& rhs) const;
   bool operator!=(const CoreGeometry& rhs) const { return !(*this == rhs); }
   /** operator== when rhs is a CoreGeometry too. */
   bool HasSameContentsAs(const IValueGeometry& rhs) const override;

   const SingleTable& GetSingleMappings() const { return _singleMappings; }
   const DoubleTable& GetDoubleMappings() const { return _doubleMappings; }
   const SingleValueRangeTable& GetSingleValueRangeMappings() const { return _singleValueRangeMappings; }
   const DoubleValueRangeTable& GetDoubleValueRangeMappings() const { return _doubleValueRangeMappings; }
   corvid::int64 GetSerialNumber() const { return _serialNumber; }
   bool IsProblematic() const { return _problematic; }

private:
   SingleTable _singleMappings;
   DoubleTable _doubleMappings;
   SingleValueRangeTable _singleValueRangeMappings;
   DoubleValueRangeTable _doubleValueRangeMappings;
   corvid::int64 _serialNumber = 0;
   bool _problematic = false;
};

} // namespace qorvcommon

#endif
