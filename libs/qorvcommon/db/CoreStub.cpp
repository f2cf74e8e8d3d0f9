/*
 * Compares stubs by their base fields; another class is never equal.
 */
#include "qorvcommon/db/CoreStub.h"

namespace qorvcommon
{

bool CoreStub::IsEqualTo(const CoreDBObject& other) const
{
   return (dynamic_cast<const CoreStub*>(&other) != nullptr) && CoreDBObject::IsEqualTo(other);
}

} // namespace qorvcommon
