/*
 * Gives every address set the same iterator handle and builds the default searches, the archive
 * form and the debug print on it. GetIterator() checks the size first and then takes a state from
 * the concrete set's CreateImplementation(); the walks here start through it, so the size limit
 * covers them too. Saving passes the set through Flatten() into a pooled buffer, and loading hands
 * the stored bytes to Unflatten(). The searches number positions from the caller's offset, so
 * several sets can be searched as one long sequence.
 */
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

#include <cstdio>

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointAddressSetIterator& ControlPointAddressSetIterator::operator=(const ControlPointAddressSetIterator& rhs)
{
   // When Clone() runs out of memory this handle ends up empty, and its walk then looks finished
   // instead of reporting an error.
   if (rhs._imp.IsNull())
      _imp.Reset();
   else
      _imp = rhs._imp()->Clone();
   return *this;
}

const ControlPointAddress* ControlPointAddressSetIterator::GetNextAddress()
{
   // The state is shared only with this handle; advancing it is what the handle is for.
   IControlPointAddressSetIteratorImplementation* imp =
       const_cast<IControlPointAddressSetIteratorImplementation*>(_imp());
   return imp ? imp->GetNextAddress() : nullptr;
}

status_t IControlPointAddressSet::CheckIterableSize() const
{
   const uint32 size = GetSize();
   // The limit itself still passes: 10485760 addresses are accepted and 10485761 refused, as is a
   // count saturated at 0xFFFFFFFF.
   if (size <= MAX_ITERABLE_ADDRESS_SET_SIZE) return B_NO_ERROR;
   LogTime(LOG_LEVEL_ERRORS,
           "%s::GetIterator:  AddressSet size (%u) is too large to iterate over, GetIterator() failing to avoid denial "
           "of service!\n",
           GetClassName(), static_cast<unsigned>(size));
   return B_TIMED_OUT;
}

status_t IControlPointAddressSet::GetIterator(ControlPointAddressSetIterator& iter) const
{
   const status_t ret = CheckIterableSize();
   if (ret.IsError()) return ret;
   ConstAddressSetIteratorImplementationRef imp = CreateImplementation();
   if (imp.IsNull()) return B_OUT_OF_MEMORY;
   iter.SetImplementation(imp);
   return B_NO_ERROR;
}

status_t IControlPointAddressSet::FindWalkPositions(const ControlPointAddress& address, uint32 offset,
                                                    Queue<uint32>& positions, uint32 maxPositions) const
{
   ControlPointAddressSetIterator iter;
   const status_t ret = GetIterator(iter);
   if (ret.IsError()) return ret;
   uint32 position = offset;
   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      if (*a == address)
         if (const status_t r = AddWalkPosition(positions, position, maxPositions); r.IsError()) return r;
      // Misses advance the position too: with offset 100, an address met at steps 0 and 2 is
      // reported as 100 and 102.
      position++;
   }
   return B_NO_ERROR;
}

status_t IControlPointAddressSet::FindWalkPositionGrids(const ControlPointAddress& address, uint32 offset,
                                                        WalkPositionGrids& grids, uint32 maxGrids,
                                                        uint32* walkLength) const
{
   // Cleared first, so an early return never leaves an old length with the caller; the real one is
   // stored only after a full walk.
   if (walkLength) *walkLength = 0;
   ControlPointAddressSetIterator iter;
   const status_t ret = GetIterator(iter);
   if (ret.IsError()) return ret;
   uint32 position = offset;
   // Kept apart from position, which starts at offset: five addresses walked from offset 20 end at
   // position 25 but report a length of 5.
   uint32 length = 0;
   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      if (*a == address)
      {
         // Tested before adding, so grids already at maxGrids refuse the next match, while a walk
         // with no further match still succeeds.
         if (grids.GetNumGrids() >= maxGrids) return B_TOO_MANY_WALK_POSITIONS;
         if (grids.AddPosition(position).IsError()) return B_OUT_OF_MEMORY;
      }
      position++;
      length++;
   }
   if (walkLength) *walkLength = length;
   return B_NO_ERROR;
}

status_t IControlPointAddressSet::SaveToArchive(Message& archive) const
{
   archive.what = TypeCode();
   // Flatten() cannot report failure, so a set it could not write is refused before anything is added.
   const status_t sizeCheck = CheckIterableSize();
   if (sizeCheck.IsError()) return sizeCheck;
   // The check above limits the number of addresses, this one the bytes: 0xFFFFFFFF must not be
   // used as a buffer length.
   if (FlattenedSize() == 0xFFFFFFFF) return B_TIMED_OUT;
   return AddFlatFormToArchive(archive);
}

status_t IControlPointAddressSet::AddFlatFormToArchive(Message& archive) const
{
   // Set here too, because a subclass may call this without going through SaveToArchive().
   archive.what = TypeCode();
   ByteBufferRef buf = GetByteBufferFromPool(FlattenedSize());
   if (buf() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // The buffer is filled only after it was added, so the order relies on the archive holding this
   // same buffer. A failed add returns before any flattening is done.
   const status_t ret = archive.AddFlat(ADDRESS_SET_ARCHIVE_FIELD, Ref<FlatCountable>(buf));
   if (ret.IsError()) return ret;
   Flatten(buf()->GetBuffer());
   return B_NO_ERROR;
}

status_t IControlPointAddressSet::SetFromArchive(const Message& archive)
{
   if (archive.what != TypeCode()) return B_TYPE_MISMATCH;
   Ref<FlatCountable> item;
   if (archive.FindFlat(ADDRESS_SET_ARCHIVE_FIELD, 0, item).IsError()) return Unflatten(nullptr, 0);
   const ByteBuffer* buf = dynamic_cast<const ByteBuffer*>(item());
   // An item of another flattenable type is refused before Unflatten() is reached, so the set
   // stays as it was.
   if (buf == nullptr) return B_TYPE_MISMATCH;
   return Unflatten(buf->GetBuffer(), buf->GetNumBytes());
}

void IControlPointAddressSet::PrintToStream() const
{
   const uint32 size = GetSize();
   printf("%s %s:  contains %u addresses.", GetClassName(), PointerText(this).Cstr(), static_cast<unsigned>(size));
   if (size == 0)
   {
      printf("\n");
      return;
   }
   printf(" Addresses are:\n");
   ControlPointAddressSetIterator iter;
   // A set above the iteration limit still gets its size printed, but none of its addresses.
   if (GetIterator(iter).IsError())
   {
      printf("Error, could not get iterator!\n");
      return;
   }
   while (const ControlPointAddress* a = iter.GetNextAddress()) a->PrintToStream(false, nullptr);
}

} // namespace qorvcommon
