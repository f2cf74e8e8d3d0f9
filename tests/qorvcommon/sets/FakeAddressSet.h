// An address set whose size and iteration are set by the test: a size that disagrees with what its iterator yields
// (a stale count), or a size far beyond what could be stored.
#ifndef QORVCOMMON_TESTS_SETS_FAKEADDRESSSET_H
#define QORVCOMMON_TESTS_SETS_FAKEADDRESSSET_H

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

namespace set_test
{

// Yields Nth(0), Nth(1) and so on, up to a number given apart from the size it reports, so that a
// test can make the two disagree. GetSize(), FlattenedSize() and the flat count follow the size,
// while iteration and GetLastAddress() follow the yields. Each iterator keeps its own position, so
// walks do not disturb one another.
class FakeAddressSet : public qorvcommon::IControlPointAddressSet
{
public:
   FakeAddressSet(corvid::uint32 size, corvid::uint32 yields) : _size(size), _yields(yields) {}

   corvid::uint32 GetSize() const override { return _size; }
   const char* GetClassName() const override { return "FakeAddressSet"; }
   qorvcommon::ControlPointAddress GetFirstAddress() const override { return Nth(0); }
   qorvcommon::ControlPointAddress GetLastAddress() const override { return Nth(_yields - 1); }
   qorvcommon::ConstAddressSetIteratorImplementationRef CreateImplementation() const override
   {
      return qorvcommon::ConstAddressSetIteratorImplementationRef(new Iter(_yields, 0));
   }
   corvid::uint32 TypeCode() const override { return qorvcommon::LIST_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override { return 4 + 16 * _size; }
   void Flatten(corvid::uint8* buffer) const override { corvid::StoreLittleEndian(buffer, _size); }
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }

   // The index becomes the second token, so Nth(2) is (0x8018, 2) and a test can name the
   // addresses it expects.
   static qorvcommon::ControlPointAddress Nth(corvid::uint32 i)
   {
      return qorvcommon::ControlPointAddress(0x8018, static_cast<corvid::int32>(i));
   }

private:
   class Iter : public qorvcommon::IControlPointAddressSetIteratorImplementation
   {
   public:
      Iter(corvid::uint32 yields, corvid::uint32 pos) : _yields(yields), _pos(pos) {}
      qorvcommon::ConstAddressSetIteratorImplementationRef Clone() const override
      {
         // The copy takes the position along and goes on from there instead of starting over.
         return qorvcommon::ConstAddressSetIteratorImplementationRef(new Iter(_yields, _pos));
      }
      const qorvcommon::ControlPointAddress* GetNextAddress() override
      {
         if (_pos >= _yields) return nullptr;
         _current = Nth(_pos++);
         // The pointer is to the iterator's own member: the next call overwrites the address, and
         // it goes away with the iterator.
         return &_current;
      }

   private:
      corvid::uint32 _yields;
      corvid::uint32 _pos;
      qorvcommon::ControlPointAddress _current;
   };

   corvid::uint32 _size;
   corvid::uint32 _yields;
};

} // namespace set_test

#endif
