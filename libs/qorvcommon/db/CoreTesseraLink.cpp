/*
 * Adds a target ID and a weight to the base object's archive, checksum, equality and text. Saving
 * leaves out a member at its default, and loading puts that same default back when the field is
 * absent, so the two methods must agree on -1 and 1.0. Checksum and equality cover both members.
 */
#include "qorvcommon/db/CoreTesseraLink.h"

#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const FIELD_TARGET = "sl_trg";
const char* const FIELD_WEIGHT = "sl_wgt";
} // namespace

status_t CoreTesseraLink::SaveToArchive(Message& archive) const
{
   status_t ret = CoreDBObject::SaveToArchive(archive);
   if (_targetNodeID != -1) ret |= archive.AddInt32(FIELD_TARGET, _targetNodeID);
   if (_weight != 1.0f) ret |= archive.AddFloat(FIELD_WEIGHT, _weight); // NaN is written too
   return ret;
}

status_t CoreTesseraLink::SetFromArchive(const Message& archive)
{
   // A failed base load returns here, before the link's own members change.
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   // The reset matters for a reused object, which would otherwise keep its former target.
   if (archive.FindInt32(FIELD_TARGET, _targetNodeID).IsError()) _targetNodeID = -1;
   if (archive.FindFloat(FIELD_WEIGHT, _weight).IsError()) _weight = 1.0f;
   return B_NO_ERROR;
}

uint32 CoreTesseraLink::CalculateChecksum() const
{
   return CoreDBObject::CalculateChecksum() + static_cast<uint32>(_targetNodeID) + HashDBFloat(_weight);
}

bool CoreTesseraLink::IsEqualTo(const CoreDBObject& other) const
{
   if (&other == this) return true; // also with a NaN weight
   const CoreTesseraLink* link = dynamic_cast<const CoreTesseraLink*>(&other);
   return (link != nullptr) && CoreDBObject::IsEqualTo(other) && (_targetNodeID == link->_targetNodeID) &&
          (_weight == link->_weight);
}

String CoreTesseraLink::ToString() const
{
   // The placeholders are numbered from 2; each Arg() fills the lowest one present.
   return CoreDBObject::ToString() +
          String(" targetSpeaker=[%2] weight=[%3]").Arg(_targetNodeID, "%i").Arg(DBFloatText(_weight));
}

} // namespace qorvcommon
