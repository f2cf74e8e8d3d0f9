/*
 * Turns a type code and flat bytes into a new set: the read is charged to the thread's span, the
 * kind is looked up in the default factory, and the set is filled from the bytes. Multi and negate
 * value sets call back into ReadNestedValueSet() for their inner sets, so each nested value set is
 * charged as well.
 */
#include "qorvcommon/sets/NestedSetReading.h"

#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/EverySetKind.h"
#include "qorvcommon/sets/ReceivedSetSpan.h"
#include "qorvcommon/sets/SetWalkBudget.h"

using namespace corvid;

namespace qorvcommon
{

AddressSetRef ReadNestedAddressSet(uint32 typeCode, const uint8* bytes, uint32 numBytes, status_t& retStatus)
{
   // The charge comes before the set is made, so a refused read creates no set.
   if (!ReceivedSetSpan::ChargeSetRead())
   {
      retStatus = B_SET_WALK_LIMIT;
      return AddressSetRef();
   }
   RegisterEverySetKind();
   AddressSetRef ret = GetDefaultAddressSetFactory()->GetControlPointAddressSet(typeCode);
   if (ret() == nullptr)
   {
      retStatus = B_BAD_DATA;
      return ret;
   }
   retStatus = ret()->Unflatten(bytes, numBytes);
   return retStatus.IsOK() ? ret : AddressSetRef();
}

ValueSetRef ReadNestedValueSet(uint32 typeCode, const uint8* bytes, uint32 numBytes, status_t& retStatus)
{
   if (!ReceivedSetSpan::ChargeSetRead())
   {
      retStatus = B_SET_WALK_LIMIT;
      return ValueSetRef();
   }
   RegisterEverySetKind();
   if (typeCode == NEGATE_VALUE_SET_TYPE_CODE)
   {
      Message archive(typeCode);
      ByteBufferRef buf = GetByteBufferFromPool(numBytes, bytes);
      if (buf() == nullptr)
      {
         retStatus = B_OUT_OF_MEMORY;
         return ValueSetRef();
      }
      if (archive.AddFlat(VALUE_SET_ARCHIVE_FIELD, Ref<FlatCountable>(buf)).IsError())
      {
         retStatus = B_OUT_OF_MEMORY;
         return ValueSetRef();
      }
      ValueSetRef ret = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
      // The factory hands back a set or null without a reason, so a failed archive read is
      // reported as B_BAD_DATA whatever its cause.
      retStatus = ret() ? status_t(B_NO_ERROR) : status_t(B_BAD_DATA);
      return ret;
   }

   ValueSetRef ret = GetDefaultValueSetFactory()->GetControlPointValueSet(typeCode);
   if (ret() == nullptr)
   {
      retStatus = B_BAD_DATA;
      return ret;
   }
   retStatus = ret()->Unflatten(bytes, numBytes);
   return retStatus.IsOK() ? ret : ValueSetRef();
}

} // namespace qorvcommon
