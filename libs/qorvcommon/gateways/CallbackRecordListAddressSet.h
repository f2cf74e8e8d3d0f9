// An address set that views the addresses of a queue of records, so that many records' addresses reach a gateway
// without being copied. It archives in the list form and cannot be read back.
#ifndef QORVCOMMON_GATEWAYS_CALLBACKRECORDLISTADDRESSSET_H
#define QORVCOMMON_GATEWAYS_CALLBACKRECORDLISTADDRESSSET_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/gateways/CallbackRecord.h"

namespace qorvcommon
{

class CallbackRecordListAddressSet : public IControlPointAddressSet
{
public:
   /** Views the queue, which the caller keeps alive and unchanged while the set is used; null is an empty set. */
   explicit CallbackRecordListAddressSet(const corvid::Queue<CallbackRecordRef>* records = nullptr) : _records(records)
   {
   }

   corvid::uint32 GetSize() const override { return _records ? _records->GetNumItems() : 0; }
   const char* GetClassName() const override { return "CallbackRecordListAddressSet"; }
   corvid::uint32 CalculateChecksum() const override;
   ControlPointAddress GetFirstAddress() const override;
   ControlPointAddress GetLastAddress() const override;
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;

   corvid::uint32 TypeCode() const override { return LIST_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }
   corvid::status_t SetFromArchive(const corvid::Message&) override { return corvid::B_UNIMPLEMENTED; }

   const corvid::Queue<CallbackRecordRef>* GetRecords() const { return _records; }

private:
   const corvid::Queue<CallbackRecordRef>* _records;
};

/** Walks a CallbackRecordListAddressSet; pooled. */
class CallbackRecordListAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   CallbackRecordListAddressSetIteratorImplementation() = default;
   CallbackRecordListAddressSetIteratorImplementation(const CallbackRecordListAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation(), _records(rhs._records), _position(rhs._position)
   {
   }
   CallbackRecordListAddressSetIteratorImplementation&
   operator=(const CallbackRecordListAddressSetIteratorImplementation& rhs)
   {
      _records = rhs._records;
      _position = rhs._position;
      return *this;
   }

   void SetRecords(const corvid::Queue<CallbackRecordRef>* records) { _records = records; }

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   const corvid::Queue<CallbackRecordRef>* _records = nullptr;
   corvid::uint32 _position = 0;
};

} // namespace qorvcommon

#endif
