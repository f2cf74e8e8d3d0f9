// What a control-point value needs of the system geometry it may carry: its archive (which the value's flat form
// holds), its text, its checksum and a comparison of contents. The geometry itself is built higher up, from index
// ranges and mappings; that area installs the maker through which a value read from bytes gets a new one.
#ifndef QORVCOMMON_CONTROLPOINTS_IVALUEGEOMETRY_H
#define QORVCOMMON_CONTROLPOINTS_IVALUEGEOMETRY_H

#include "corvid/message/Message.h"

namespace qorvcommon
{

class IValueGeometry : public corvid::RefCountable
{
public:
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const = 0;
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive) = 0;
   virtual corvid::String ToString(bool brief) const = 0;
   virtual corvid::uint32 CalculateChecksum() const = 0;
   /** True when rhs is a geometry of the same kind with the same contents. */
   virtual bool HasSameContentsAs(const IValueGeometry& rhs) const = 0;
};

/** Makes a new, empty geometry; null (reported) when out of memory. */
using ValueGeometryMaker = corvid::Ref<IValueGeometry> (*)();

/** Installs the maker (null removes it); returns the one installed before. */
ValueGeometryMaker SetValueGeometryMaker(ValueGeometryMaker maker);

/** A new, empty geometry from the installed maker; null when none is installed or out of memory. */
corvid::Ref<IValueGeometry> MakeValueGeometry();

} // namespace qorvcommon

#endif
