#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

using namespace corvid;

namespace qorvcommon
{

status_t IControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   archive.what = TypeCode();
   return (_dataTypeKey >= 0) ? archive.AddInt32(NORMALIZER_DATA_TYPE_KEY_FIELD, _dataTypeKey) : B_NO_ERROR;
}

status_t IControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   if (archive.what != TypeCode()) return B_TYPE_MISMATCH;
   int32 key = -1;
   // Any negative key means "none", which is archived as no field: read it as -1, so it survives a round trip.
   _dataTypeKey = ((archive.FindInt32(NORMALIZER_DATA_TYPE_KEY_FIELD, 0, key).IsOK()) && (key >= 0)) ? key : -1;
   return B_NO_ERROR;
}

status_t IControlPointValueNormalizer::FilterInputCharacter(String&, const String&) const
{
   return B_UNIMPLEMENTED;
}

uint32 IControlPointValueNormalizer::CalculateChecksum() const
{
   return TypeCode() + static_cast<uint32>(_dataTypeKey);
}

status_t IControlPointValueNormalizer::EnumerateDenormalizedValueSequence(uint32, Queue<ControlPointValue>&) const
{
   return B_UNIMPLEMENTED;
}

} // namespace qorvcommon
