/*
 * Supplies what value sets have in common: reading and skipping through an iterator handle, the
 * archive form and a debug print. GetIterator() takes a state from the concrete set's
 * CreateImplementation(), and the handle passes reads and skips on to it. Nothing here limits the
 * length of a walk, so a reader brings its own bound, as PrintToStream() does with GetNumValues().
 */
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

#include <cstdio>

#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValueSetIterator& ControlPointValueSetIterator::operator=(const ControlPointValueSetIterator& rhs)
{
   // The state is cloned because with a shared one, a read through either handle would move both.
   if (rhs._imp.IsNull())
      _imp.Reset();
   else
      _imp = rhs._imp()->Clone();
   return *this;
}

const ControlPointValue* ControlPointValueSetIterator::GetNextValue()
{
   // The handle refers to its state as const, yet reading moves that state, hence the cast.
   IControlPointValueSetIteratorImplementation* imp = const_cast<IControlPointValueSetIteratorImplementation*>(_imp());
   return imp ? imp->GetNextValue() : nullptr;
}

uint32 IControlPointValueSetIteratorImplementation::SkipValues(uint32 count)
{
   // The count is tested before each read, so no value beyond it is consumed. Skipping 5 with 3
   // values left returns 3.
   uint32 skipped = 0;
   while ((skipped < count) && (GetNextValue() != nullptr)) skipped++;
   return skipped;
}

uint32 ControlPointValueSetIterator::SkipValues(uint32 count)
{
   IControlPointValueSetIteratorImplementation* imp = const_cast<IControlPointValueSetIteratorImplementation*>(_imp());
   return imp ? imp->SkipValues(count) : 0;
}

status_t IControlPointValueSet::GetIterator(ControlPointValueSetIterator& iter) const
{
   ConstValueSetIteratorImplementationRef imp = CreateImplementation();
   if (imp.IsNull())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   iter.SetImplementation(imp);
   return B_NO_ERROR;
}

status_t IControlPointValueSet::SaveToArchive(Message& archive) const
{
   archive.what = TypeCode();
   const uint32 numBytes = FlattenedSize();
   if (numBytes == 0xFFFFFFFF) return B_TIMED_OUT; // saturated: too large to write
   ByteBufferRef buf = GetByteBufferFromPool(numBytes);
   if (buf() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // Adding comes before flattening, so a refused add leaves nothing to undo; the bytes then go
   // into the buffer the archive was given.
   const status_t ret = archive.AddFlat(VALUE_SET_ARCHIVE_FIELD, Ref<FlatCountable>(buf));
   if (ret.IsError()) return ret;
   Flatten(buf()->GetBuffer());
   return B_NO_ERROR;
}

status_t IControlPointValueSet::SetFromArchive(const Message& archive)
{
   if (archive.what != TypeCode()) return B_TYPE_MISMATCH;
   Ref<FlatCountable> item;
   if (archive.FindFlat(VALUE_SET_ARCHIVE_FIELD, 0, item).IsError()) return Unflatten(nullptr, 0);
   const ByteBuffer* buf = dynamic_cast<const ByteBuffer*>(item());
   if (buf == nullptr) return B_BAD_DATA;
   return Unflatten(buf->GetBuffer(), buf->GetNumBytes());
}

void IControlPointValueSet::PrintToStream() const
{
   printf("%s %s: ", GetClassName(), PointerText(this).Cstr());
   // Starts at 0, so a set that fails without storing a count prints no values.
   uint32 count = 0;
   if (GetNumValues(count).IsError())
      printf("Contains an unknown number of values\n");
   else
      printf("Contains %u values:\n", static_cast<unsigned>(count));

   ControlPointValueSetIterator iter;
   if (GetIterator(iter).IsError())
   {
      printf("Could not iterate over the values!\n");
      return;
   }
   for (uint32 i = 0; i < count; i++)
   {
      const ControlPointValue* v = iter.GetNextValue();
      // The count bounds walks that never end; this ends the loop for a walk that yields fewer
      // values than were counted.
      if (v == nullptr) break;
      printf("Value %u/%u: ", static_cast<unsigned>(i), static_cast<unsigned>(count));
      v->PrintToStream();
   }
}

} // namespace qorvcommon
