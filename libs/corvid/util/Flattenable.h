// The interface of every object with a flat binary form, and its reference-counted form.
#ifndef CORVID_UTIL_FLATTENABLE_H
#define CORVID_UTIL_FLATTENABLE_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/RefCount.h"

namespace corvid
{

class ByteBuffer;
class DataIO;

/** Type code of raw bytes ('RAWT'); every flattenable object accepts it. */
inline constexpr uint32 B_RAW_TYPE = 'RAWT';

class Flattenable
{
public:
   virtual ~Flattenable() = default;

   /** Whether every object of the class flattens to the same size. */
   virtual bool IsFixedSize() const = 0;

   /** The four-character type code of the flat form. */
   virtual uint32 TypeCode() const = 0;

   /** Exactly the number of bytes that Flatten() writes. */
   virtual uint32 FlattenedSize() const = 0;

   /** Writes FlattenedSize() bytes to the caller's memory. */
   virtual void Flatten(uint8* buffer) const = 0;

   /** Whether bytes of that type code may be restored into this object: 'RAWT' and the own code by default. */
   virtual bool AllowsTypeCode(uint32 code) const { return (code == B_RAW_TYPE) || (code == TypeCode()); }

   /** Restores the object from size bytes. */
   virtual status_t Unflatten(const uint8* buffer, uint32 size) = 0;

   /** Makes this object a copy of another by flattening it and restoring from its bytes. */
   virtual status_t CopyFromImplementation(const Flattenable& source);

   /** A pooled buffer holding the flattened object, or null on memory failure. */
   Ref<ByteBuffer> FlattenToByteBuffer() const;

   /** Sizes the target to FlattenedSize() and flattens into it. */
   status_t FlattenToByteBuffer(ByteBuffer& target) const;

   /** Unflatten() of the buffer's valid bytes (B_BAD_ARGUMENT for a null reference). */
   status_t UnflattenFromByteBuffer(const ByteBuffer& source);
   status_t UnflattenFromByteBuffer(const ConstRef<ByteBuffer>& source);

   /** Writes the flattened object, after a 4-byte little-endian size header when asked; B_IO_ERROR unless every byte
    *  was written. */
   status_t FlattenToDataIO(DataIO& stream, bool withSizeHeader) const;

   /** Reads size bytes (or, for a negative size, a 4-byte size header first, refused with B_BAD_DATA above maxSize)
    *  and restores the object from them; B_IO_ERROR on a short read. */
   status_t UnflattenFromDataIO(DataIO& stream, int32 size, uint32 maxSize = 0xFFFFFFFF);
};

/** A counted flattenable object: what a Ref in a message field carries. */
class FlatCountable : public RefCountable, public Flattenable
{
};

using FlatCountableRef = Ref<FlatCountable>;
using ConstFlatCountableRef = ConstRef<FlatCountable>;

} // namespace corvid

#endif
