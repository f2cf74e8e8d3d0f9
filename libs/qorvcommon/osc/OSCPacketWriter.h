// Writes one OSC packet (a single message, or a bundle of messages and nested bundles) into storage the caller
// owns, optionally checking every argument against the message's type-tag string. Beyond OSC 1.0 it writes this
// system's extra argument types: points ('P'), 64-bit integers ('h'), control-point addresses ('A') and blobs under
// a caller-chosen tag, and it turns a queue of control-point values into type tags and arguments.
//
// Everything on the wire is big-endian and every item a multiple of 4 bytes. Failures are small result codes with
// the text of the last failure in OSC_errorMessage; nothing of a refused item is written unless its function says so.
// The writer allocates nothing (OSC_writeAllData alone builds its type string on the heap). Every write returns its
// result code, which callers must look at: a refused item leaves the packet incomplete.
#ifndef QORVCOMMON_OSC_OSCPACKETWRITER_H
#define QORVCOMMON_OSC_OSCPACKETWRITER_H

#include "corvid/support/Point.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

/** Result codes of the writer's operations. */
enum : corvid::int32
{
   OSC_WRITE_OK = 0,
   OSC_ERROR_BUFFER_OVERFLOW = 1,       ///< not enough room (also: no outermost time tag to change)
   OSC_ERROR_NESTED_TOO_DEEPLY = 2,     ///< a 32nd nested bundle
   OSC_ERROR_BUNDLE_IN_ONE_MESSAGE = 3, ///< a bundle opened after a single message
   OSC_ERROR_FINISHED_NO_BUNDLE = 4,    ///< a bundle opened after the outermost one closed
   OSC_ERROR_NO_BUNDLE_TO_CLOSE = 5,    ///< close without an open bundle
   OSC_ERROR_NO_BUNDLES_TO_CLOSE = 6,   ///< close-all without an open bundle
   OSC_ERROR_NOT_A_BUNDLE = 7,          ///< a second message in a one-message packet
   OSC_ERROR_FINISHED_NO_ADDRESS = 8,   ///< a message after the outermost bundle closed
   OSC_ERROR_TYPE_TAG_MISMATCH = 9,     ///< the argument does not match the type-tag string (or no such type)
};

/** Most bundles open at once. */
inline constexpr corvid::int32 OSC_MAX_BUNDLE_NESTING = 31;

/** The writer's states. */
enum class OSCBufferState : corvid::int32
{
   Empty = 0,       ///< nothing written yet
   SingleMessage,   ///< one message without a bundle; its arguments are being written
   AwaitingElement, ///< inside an open bundle, no message open
   InMessage,       ///< inside an open bundle, a message open (its size word still a placeholder)
   Finished,        ///< the outermost bundle has been closed
};

/** A writer over the caller's storage; plain data, filled by OSC_initBuffer. The position fields point into that
 *  storage (they are byte pointers: the storage need not be aligned). */
struct OSCbuf_struct
{
   corvid::uint8* packetStart;          ///< where the packet begins
   corvid::int32 capacity;              ///< bytes of storage
   corvid::uint8* writeCursor;          ///< next byte to write
   OSCBufferState state;                ///< see OSCBufferState
   corvid::uint8* openMessageSizeField; ///< inside a bundle: the size word in front of the open message
   corvid::uint8* bundleSizeFields[32]; ///< entry d: the size word in front of the bundle opened at depth d (d >= 2)
   corvid::int32 nestingDepth;          ///< open bundles, 0 to 31
   corvid::uint8* outermostTimeTag;     ///< the outermost bundle's time tag, or null
   const char* typeTagCursor;           ///< next tag to check, inside the packet's copy; null when not checking
   corvid::int32 firstArgumentPending;  ///< 1 from OSC_writeAddress until the first argument or other write
};

/** Text of the last failure on this thread (each thread that writes packets has its own). */
extern thread_local const char* OSC_errorMessage;

/** Binds the storage (a negative size or null storage gives no room) and empties the writer. */
void OSC_initBuffer(OSCbuf_struct& buf, corvid::int32 size, corvid::uint8* storage);
/** Empties the writer, keeping its storage. */
void OSC_resetBuffer(OSCbuf_struct& buf);

bool OSC_isBufferEmpty(const OSCbuf_struct& buf);
corvid::int32 OSC_freeSpaceInBuffer(const OSCbuf_struct& buf);
/** True for a one-message packet or a closed outermost bundle: the packet is complete. */
bool OSC_isBufferDone(const OSCbuf_struct& buf);
const corvid::uint8* OSC_getPacket(const OSCbuf_struct& buf);
corvid::int32 OSC_packetSize(const OSCbuf_struct& buf);

/** Opens a bundle with the time tag (outermost or nested). */
[[nodiscard]] corvid::int32 OSC_openBundle(OSCbuf_struct& buf, corvid::uint64 timeTag);
/** Rewrites the outermost bundle's time tag in place (also after it was closed). */
[[nodiscard]] corvid::int32 ChangeOutermostTimestamp(OSCbuf_struct& buf, corvid::uint64 timeTag);
/** Closes the innermost bundle; closing the outermost one finishes the packet. */
[[nodiscard]] corvid::int32 OSC_closeBundle(OSCbuf_struct& buf);
/** Closes every open bundle. */
[[nodiscard]] corvid::int32 OSC_closeAllBundles(OSCbuf_struct& buf);

/** Starts a message without a type-tag string. */
[[nodiscard]] corvid::int32 OSC_writeAddress(OSCbuf_struct& buf, const char* address);
/** Starts a message with a type-tag string (beginning with ',') and checks the arguments against it. */
[[nodiscard]] corvid::int32 OSC_writeAddressAndTypes(OSCbuf_struct& buf, const char* address, const char* types);

/** The text's length plus its NUL, raised to a multiple of 4. */
corvid::int32 OSC_effectiveStringLength(const char* text);

[[nodiscard]] corvid::int32 OSC_writeIntArg(OSCbuf_struct& buf, corvid::int32 value);
[[nodiscard]] corvid::int32 OSC_writeFloatArg(OSCbuf_struct& buf, float value);
/** count 'f' arguments; stops at the first type-tag mismatch, the earlier values staying written. */
[[nodiscard]] corvid::int32 OSC_writeFloatArgs(OSCbuf_struct& buf, corvid::int32 count, const float* values);
[[nodiscard]] corvid::int32 OSC_writeInt64Arg(OSCbuf_struct& buf, corvid::int64 value);
/** A 't' argument: a time tag. */
[[nodiscard]] corvid::int32 OSC_writeTimeTagArg(OSCbuf_struct& buf, corvid::uint64 timeTag);
[[nodiscard]] corvid::int32 OSC_writePointArg(OSCbuf_struct& buf, const corvid::Point& value);
/** An 's' argument. Right after a bare address a text beginning with ',' gets one more ',' in front, so that it
 *  cannot be taken for a type-tag string. */
[[nodiscard]] corvid::int32 OSC_writeStringArg(OSCbuf_struct& buf, const char* text);
/** A blob under the given tag (0: no tag, which passes only where the type-tag string has ended). A negative length
 *  counts as 0 bytes. */
[[nodiscard]] corvid::int32 OSC_writeBlobArg(OSCbuf_struct& buf, corvid::int32 length, const void* data, char tag);
/** One blob made of prefix, data and suffix (pieces with a null pointer are left out). */
[[nodiscard]] corvid::int32 OSC_writeBlobArg(OSCbuf_struct& buf, corvid::int32 length, const void* data, char tag,
                                             corvid::int32 prefixLength, const void* prefix, corvid::int32 suffixLength,
                                             const void* suffix);
[[nodiscard]] corvid::int32 OSC_writeAddressArg(OSCbuf_struct& buf, const ControlPointAddress& address);

/** The arguments of the values in order: floats, int32s, strings, points, addresses, int64s and byte buffers;
 *  values of other kinds write nothing. The first failure ends the call, earlier values staying written. */
[[nodiscard]] corvid::int32 OSC_writeArgsList(OSCbuf_struct& buf, const corvid::Queue<ControlPointValue>& values);

/** A whole message: the address, type tags derived from the values ("N" none, "T"/"F" bools, then f i s P h b),
 *  and the arguments. A value of another kind gives OSC_ERROR_TYPE_TAG_MISMATCH before anything is written. */
[[nodiscard]] corvid::int32 OSC_writeAllData(OSCbuf_struct& buf, const char* address,
                                             const corvid::Queue<ControlPointValue>& values);

} // namespace qorvcommon

#endif
