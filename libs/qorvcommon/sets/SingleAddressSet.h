// Sets of exactly one address (type code 'csi6'): SingleReferenceAddressSet points at an address its caller keeps
// alive and cannot be read from flat data; SingleAddressSet holds its own copy.
#ifndef QORVCOMMON_SETS_SINGLEADDRESSSET_H
#define QORVCOMMON_SETS_SINGLEADDRESSSET_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

namespace qorvcommon
{

class SingleReferenceAddressSet : public IControlPointAddressSet
{
public:
   /** Refers to the caller's address, which must outlive the set and stay unchanged while it is used. */
   explicit SingleReferenceAddressSet(const ControlPointAddress& address) : _address(&address) {}

   const ControlPointAddress& GetAddress() const { return *_address; }

   corvid::uint32 GetSize() const override { return 1; }
   const char* GetClassName() const override { return "SingleReferenceAddressSet"; }
   corvid::uint32 CalculateChecksum() const override { return TypeCode() + _address->CalculateChecksum(); }
   ControlPointAddress GetFirstAddress() const override { return *_address; }
   ControlPointAddress GetLastAddress() const override { return *_address; }
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;

   corvid::uint32 TypeCode() const override { return SINGLE_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override { return 4 + ControlPointAddress::FlattenedSize(); }
   void Flatten(corvid::uint8* buffer) const override;
   /** B_UNIMPLEMENTED: a reference set is never read from flat data. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

protected:
   SingleReferenceAddressSet() : _address(&GetNullAddress()) {}
   void SetAddressPointer(const ControlPointAddress* address) { _address = address; }

private:
   const ControlPointAddress* _address;
};

class SingleAddressSet : public SingleReferenceAddressSet
{
public:
   /** Holds the all-zero address. */
   SingleAddressSet() { SetAddressPointer(&_own); }
   explicit SingleAddressSet(const ControlPointAddress& address) : _own(address) { SetAddressPointer(&_own); }
   SingleAddressSet(const SingleAddressSet& rhs) : SingleReferenceAddressSet(), _own(rhs._own)
   {
      SetAddressPointer(&_own);
   }
   SingleAddressSet& operator=(const SingleAddressSet& rhs)
   {
      _own = rhs._own;
      return *this;
   }

   void SetAddress(const ControlPointAddress& address) { _own = address; }

   const char* GetClassName() const override { return "SingleAddressSet"; }
   /** The first address of a flat address list; the all-zero address for bad data or an empty list. Never fails. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   ControlPointAddress _own;
};

/** Yields the one address once; pooled. */
class SingleAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   SingleAddressSetIteratorImplementation() = default;
   SingleAddressSetIteratorImplementation(const SingleAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation(), _next(rhs._next)
   {
   }
   SingleAddressSetIteratorImplementation& operator=(const SingleAddressSetIteratorImplementation& rhs)
   {
      _next = rhs._next;
      return *this;
   }

   void SetAddress(const ControlPointAddress* address) { _next = address; }

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override
   {
      const ControlPointAddress* ret = _next;
      _next = nullptr;
      return ret;
   }

private:
   const ControlPointAddress* _next = nullptr;
};

} // namespace qorvcommon

#endif
