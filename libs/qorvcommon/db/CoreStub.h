// CoreStub: the minimal database object. It reads the common fields (above all the name) of any record's
// archive without knowing the record's class.
#ifndef QORVCOMMON_DB_CORESTUB_H
#define QORVCOMMON_DB_CORESTUB_H

#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

class CoreStub : public CoreDBObject
{
public:
   CoreStub() = default;
   CoreStub(const CoreStub& rhs) = default;
   CoreStub& operator=(const CoreStub& rhs) = default;
   ~CoreStub() override = default;

   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_STUB; }
   /** Every class's archive is accepted. */
   bool AcceptsTypeCode(corvid::uint32) const override { return true; }
   bool SupportsCreationDate() const override { return true; }
   /** Only another stub can be equal. */
   bool IsEqualTo(const CoreDBObject& other) const override;
   const char* GetClassName() const override { return "CoreStub"; }
};

} // namespace qorvcommon

#endif
