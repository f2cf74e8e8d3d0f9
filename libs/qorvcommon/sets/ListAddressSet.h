// An ordered list of control-point addresses (type code 'csi1'), the plainest address set. It either owns its list
// or refers to a queue that its caller owns and keeps alive for the set's whole life.
#ifndef QORVCOMMON_SETS_LISTADDRESSSET_H
#define QORVCOMMON_SETS_LISTADDRESSSET_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

namespace qorvcommon
{

class ListAddressSet : public IControlPointAddressSet
{
public:
   ListAddressSet() : _inUse(&_own) {}
   ListAddressSet(const ControlPointAddress* addresses, corvid::uint32 count);
   explicit ListAddressSet(const ControlPointAddress& a);
   ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b);
   ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b, const ControlPointAddress& c);
   ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b, const ControlPointAddress& c,
                  const ControlPointAddress& d);
   /** Copies the other set's own list (not a queue it refers to). */
   ListAddressSet(const ListAddressSet& rhs);
   /** Refers to the caller's queue without copying it. */
   explicit ListAddressSet(corvid::Queue<ControlPointAddress>& queue) : _inUse(&queue) {}

   /** Copies the other set's list in use into the own list, which becomes the list in use. */
   ListAddressSet& operator=(const ListAddressSet& rhs);

   /** The list in use, to read or change in place. */
   corvid::Queue<ControlPointAddress>& GetAddresses() { return *_inUse; }
   const corvid::Queue<ControlPointAddress>& GetAddresses() const { return *_inUse; }

   corvid::uint32 GetSize() const override { return _inUse->GetNumItems(); }
   const char* GetClassName() const override { return "ListAddressSet"; }
   corvid::uint32 CalculateChecksum() const override;
   /** The all-zero address for an empty list. */
   ControlPointAddress GetFirstAddress() const override { return _inUse->HeadWithDefault(); }
   ControlPointAddress GetLastAddress() const override { return _inUse->TailWithDefault(); }
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;

   corvid::uint32 TypeCode() const override { return LIST_ADDRESS_SET_TYPE_CODE; }
   /** 4 + 16 per address, saturating at 0xFFFFFFFF. */
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** Fewer than 4 bytes: empty and B_NO_ERROR; a count the bytes cannot hold: empty and B_BAD_DATA. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   corvid::Queue<ControlPointAddress> _own;
   corvid::Queue<ControlPointAddress>* _inUse;
};

/** Walks a list address set; pooled. */
class ListAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   ListAddressSetIteratorImplementation() = default;
   ListAddressSetIteratorImplementation(const ListAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation(), _set(rhs._set), _position(rhs._position)
   {
   }
   ListAddressSetIteratorImplementation& operator=(const ListAddressSetIteratorImplementation& rhs)
   {
      _set = rhs._set;
      _position = rhs._position;
      return *this;
   }

   void SetSet(const ListAddressSet* set) { _set = set; }

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   const ListAddressSet* _set = nullptr;
   corvid::uint32 _position = 0;
};

} // namespace qorvcommon

#endif
