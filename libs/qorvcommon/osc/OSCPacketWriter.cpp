// The packet's structure: bundles, addresses, type-tag strings and the type-tag check shared by all writes.
#include "qorvcommon/osc/OSCPacketWriter.h"

#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/osc/OSCPacketWriterSupport.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"

using namespace corvid;

namespace qorvcommon
{

// Text of the last failure on this thread. A successful call does not clear it, so it means
// something only after an error code.
thread_local const char* OSC_errorMessage = "";

namespace
{
// These fill the size words of messages and nested bundles until the real size is known and
// PatchSizeField overwrites them.
constexpr uint32 MESSAGE_SIZE_PLACEHOLDER = 0xBBBBBBBB;
constexpr uint32 BUNDLE_SIZE_PLACEHOLDER = 0xAAAAAAAA;

/** Writes into the size word the number of bytes written after it. */
void PatchSizeField(OSCbuf_struct& buf, uint8* sizeField)
{
   if (sizeField == nullptr) return;
   // The word does not count itself: with the size field at offset 16 and the cursor at 40, the
   // size is 40 - 20 = 20.
   StoreBigEndian<uint32>(sizeField, static_cast<uint32>(buf.writeCursor - (sizeField + 4)));
}

void PatchOpenMessage(OSCbuf_struct& buf)
{
   // Only a message inside a bundle has a size word. The state test matters because
   // openMessageSizeField keeps pointing at a message after its bundle is closed; patching again
   // then would count later bytes into it. Patching twice while the message is open does no harm,
   // as the size is computed afresh.
   if (buf.state == OSCBufferState::InMessage) PatchSizeField(buf, buf.openMessageSizeField);
}

/** The padded copy of text at the cursor (the caller checked the room). */
void WritePaddedString(OSCbuf_struct& buf, const char* text, size_t length)
{
   // The 1 is for the NUL, so there is at least one zero byte: "/ab" takes 4 bytes, "/foo" takes
   // 8.
   const int64 padded = OSCPaddedSize(static_cast<int64>(length) + 1);
   memcpy(buf.writeCursor, text, length);
   memset(buf.writeCursor + length, 0, static_cast<size_t>(padded) - length);
   buf.writeCursor += padded;
}
} // namespace

// Stores the pointer without copying, so text must outlive later reads of OSC_errorMessage; string
// literals do. Returning the code lets callers fail in one statement.
int32 OSCFail(int32 code, const char* text)
{
   OSC_errorMessage = text;
   return code;
}

// Takes 64 bits so that the padded size of a very long string can't wrap and seem to fit.
bool OSCHasRoom(const OSCbuf_struct& buf, int64 numBytes)
{
   return numBytes <= static_cast<int64>(OSC_freeSpaceInBuffer(buf));
}

/** The tags 'F', 'I', 'N' and 'T' carry no data: checks pass over them. */
static const char* SkipDatalessTags(const char* p)
{
   while ((*p == 'F') || (*p == 'I') || (*p == 'N') || (*p == 'T')) p++;
   return p;
}

// Checks one argument against the tags and moves past its tag, so it must be called once per
// argument. With ",iTf", 'i' matches first, then 'f' matches after the 'T' is skipped. A mismatch
// leaves the cursor where it was. A null cursor means the message has no tag string, and nothing
// is checked.
int32 OSCCheckArgumentTag(OSCbuf_struct& buf, char tag)
{
   if (buf.typeTagCursor == nullptr) return OSC_WRITE_OK;
   const char* p = SkipDatalessTags(buf.typeTagCursor);
   if (*p == '\0')
   {
      if (tag == '\0') return OSC_WRITE_OK; // an untagged blob fits where the tags have ended
      return OSCFail(OSC_ERROR_TYPE_TAG_MISMATCH, "According to the type tag I did not expect any more arguments.");
   }
   if (tag == '\0') return OSCFail(OSC_ERROR_TYPE_TAG_MISMATCH, "According to the type tag I expected more arguments.");
   if (*p != tag)
      return OSCFail(OSC_ERROR_TYPE_TAG_MISMATCH,
                     "According to the type tag I expected an argument of a different type.");
   buf.typeTagCursor = p + 1;
   return OSC_WRITE_OK;
}

/** Before a structural step the open message's tags must be used up. */
static int32 CheckTagsUsedUp(const OSCbuf_struct& buf)
{
   if (buf.typeTagCursor == nullptr) return OSC_WRITE_OK;
   if (*SkipDatalessTags(buf.typeTagCursor) != '\0')
      return OSCFail(OSC_ERROR_TYPE_TAG_MISMATCH, "According to the type tag I expected more arguments.");
   return OSC_WRITE_OK;
}

// The buffer writes straight into storage, which stays the caller's and must outlive its use. Null
// storage or a size of 0 or less gives capacity 0, so writes fail for lack of room.
void OSC_initBuffer(OSCbuf_struct& buf, int32 size, uint8* storage)
{
   buf.packetStart = storage;
   buf.capacity = ((storage != nullptr) && (size > 0)) ? size : 0;
   OSC_resetBuffer(buf);
}

void OSC_resetBuffer(OSCbuf_struct& buf)
{
   buf.writeCursor = buf.packetStart;
   buf.state = OSCBufferState::Empty;
   buf.openMessageSizeField = nullptr;
   for (uint8*& f : buf.bundleSizeFields) f = nullptr;
   buf.nestingDepth = 0;
   buf.outermostTimeTag = nullptr;
   buf.typeTagCursor = nullptr;
   buf.firstArgumentPending = 0;
}

bool OSC_isBufferEmpty(const OSCbuf_struct& buf)
{
   return OSC_packetSize(buf) == 0;
}

int32 OSC_freeSpaceInBuffer(const OSCbuf_struct& buf)
{
   return buf.capacity - OSC_packetSize(buf);
}

// A one-message packet is done as soon as its address is written, even if arguments are still to
// follow; a bundle only once the outermost one is closed.
bool OSC_isBufferDone(const OSCbuf_struct& buf)
{
   return (buf.state == OSCBufferState::SingleMessage) || (buf.state == OSCBufferState::Finished);
}

const uint8* OSC_getPacket(const OSCbuf_struct& buf)
{
   return buf.packetStart;
}

int32 OSC_packetSize(const OSCbuf_struct& buf)
{
   return static_cast<int32>(buf.writeCursor - buf.packetStart);
}

int32 OSC_openBundle(OSCbuf_struct& buf, uint64 timeTag)
{
   if (buf.state == OSCBufferState::Finished)
      return OSCFail(OSC_ERROR_FINISHED_NO_BUNDLE, "This packet is finished; can not open a new bundle");
   if (buf.state == OSCBufferState::SingleMessage)
      return OSCFail(OSC_ERROR_BUNDLE_IN_ONE_MESSAGE, "Can not open a bundle in a one-message packet");
   // Also keeps the index nestingDepth + 1 used below from going past OSC_MAX_BUNDLE_NESTING.
   if (buf.nestingDepth >= OSC_MAX_BUNDLE_NESTING)
      return OSCFail(OSC_ERROR_NESTED_TOO_DEEPLY,
                     "Bundles nested too deeply; change MAX_BUNDLE_NESTING in OpenSoundControl");
   const int32 tagCheck = CheckTagsUsedUp(buf);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;

   // Must come before the cursor moves, or the new bundle's bytes would be counted into the
   // message before it.
   PatchOpenMessage(buf);
   const bool outermost = (buf.nestingDepth == 0);
   // 8 bytes of marker and 8 of time tag, plus a size word of 4 for a nested bundle. Checking the
   // sum first means a bundle is never left half written.
   if (!OSCHasRoom(buf, outermost ? 16 : 20)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");

   if (!outermost)
   {
      StoreBigEndian<uint32>(buf.writeCursor, BUNDLE_SIZE_PLACEHOLDER);
      // The slot is the depth the bundle is about to have. The outermost bundle, at depth 1, has
      // no size word, so nested ones start at slot 2.
      buf.bundleSizeFields[buf.nestingDepth + 1] = buf.writeCursor;
      buf.writeCursor += 4;
   }
   memcpy(buf.writeCursor, OSC_BUNDLE_MARKER, sizeof(OSC_BUNDLE_MARKER));
   buf.writeCursor += sizeof(OSC_BUNDLE_MARKER);
   if (outermost) buf.outermostTimeTag = buf.writeCursor;
   StoreBigEndian<uint64>(buf.writeCursor, timeTag);
   buf.writeCursor += 8;

   buf.nestingDepth++;
   buf.state = OSCBufferState::AwaitingElement;
   buf.firstArgumentPending = 0;
   buf.typeTagCursor = nullptr;
   return OSC_WRITE_OK;
}

// Rewrites the time tag in place, which works even after the bundle is closed, because the pointer
// stays set until the buffer is reset. A one-message packet has none and fails.
int32 ChangeOutermostTimestamp(OSCbuf_struct& buf, uint64 timeTag)
{
   if (buf.outermostTimeTag == nullptr) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "No outermost timestamp to change.");
   StoreBigEndian<uint64>(buf.outermostTimeTag, timeTag);
   return OSC_WRITE_OK;
}

/** One close, after the checks. */
static void CloseInnermostBundle(OSCbuf_struct& buf)
{
   // The message's size is fixed first, then the bundle's, both from the same cursor. With a
   // nested bundle's size word at 16 and its message's at 36, a cursor at 48 gives 48 - 40 = 8 for
   // the message and 48 - 20 = 28 for the bundle.
   PatchOpenMessage(buf);
   if (buf.nestingDepth == 1)
   {
      buf.state = OSCBufferState::Finished;
      buf.nestingDepth = 0;
   }
   else
   {
      PatchSizeField(buf, buf.bundleSizeFields[buf.nestingDepth]);
      buf.bundleSizeFields[buf.nestingDepth] = nullptr;
      buf.nestingDepth--;
      // Leaving InMessage keeps later steps from patching the closed message again.
      buf.state = OSCBufferState::AwaitingElement;
   }
   buf.firstArgumentPending = 0;
   buf.typeTagCursor = nullptr;
}

int32 OSC_closeBundle(OSCbuf_struct& buf)
{
   if (buf.nestingDepth == 0) return OSCFail(OSC_ERROR_NO_BUNDLE_TO_CLOSE, "Can not close bundle; no bundle is open!");
   const int32 tagCheck = CheckTagsUsedUp(buf);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   CloseInnermostBundle(buf);
   return OSC_WRITE_OK;
}

int32 OSC_closeAllBundles(OSCbuf_struct& buf)
{
   if (buf.nestingDepth == 0)
      return OSCFail(OSC_ERROR_NO_BUNDLES_TO_CLOSE, "Can not close all bundles; no bundle is open!");
   // One check is enough for all levels: only the innermost bundle can hold the open message, and
   // the first close clears its tag cursor.
   const int32 tagCheck = CheckTagsUsedUp(buf);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   while (buf.nestingDepth > 0) CloseInnermostBundle(buf);
   return OSC_WRITE_OK;
}

int32 OSC_writeAddress(OSCbuf_struct& buf, const char* address)
{
   if (buf.state == OSCBufferState::Finished)
      return OSCFail(OSC_ERROR_FINISHED_NO_ADDRESS, "This packet is finished; can not write another address");
   if (buf.state == OSCBufferState::SingleMessage)
      return OSCFail(OSC_ERROR_NOT_A_BUNDLE, "This packet is not a bundle, so you can not write another address");
   const int32 tagCheck = CheckTagsUsedUp(buf);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;

   if (address == nullptr) address = "";
   const size_t length = strlen(address);
   const int64 padded = OSCPaddedSize(static_cast<int64>(length) + 1);
   // The first address in an empty packet makes it a one-message packet, whose length is the
   // packet's own; inside a bundle each message needs 4 more bytes for its size word. The state
   // changes only after the room check, so a write that doesn't fit leaves it as it was.
   if (buf.state == OSCBufferState::Empty)
   {
      if (!OSCHasRoom(buf, padded)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
      buf.state = OSCBufferState::SingleMessage;
   }
   else
   {
      PatchOpenMessage(buf);
      if (!OSCHasRoom(buf, padded + 4)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
      StoreBigEndian<uint32>(buf.writeCursor, MESSAGE_SIZE_PLACEHOLDER);
      buf.openMessageSizeField = buf.writeCursor;
      buf.writeCursor += 4;
      buf.state = OSCBufferState::InMessage;
   }
   WritePaddedString(buf, address, length);
   // Without a tag string the arguments that follow are not checked; OSC_writeAddressAndTypes sets
   // the cursor after this.
   buf.typeTagCursor = nullptr;
   buf.firstArgumentPending = 1;
   return OSC_WRITE_OK;
}

int32 OSC_writeAddressAndTypes(OSCbuf_struct& buf, const char* address, const char* types)
{
   // Checked ahead of OSC_writeAddress so that unused tags are reported first, even where a second
   // address is not allowed anyway.
   const int32 tagCheck = CheckTagsUsedUp(buf);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   const int32 ret = OSC_writeAddress(buf, address);
   if (ret != OSC_WRITE_OK) return ret;

   if (types == nullptr) types = "";
   const size_t length = strlen(types);
   if (!OSCHasRoom(buf, OSCPaddedSize(static_cast<int64>(length) + 1)))
      return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
   // The checks read the tags from the packet's own copy, so the caller's types string need not
   // outlive this call.
   const uint8* copy = buf.writeCursor;
   WritePaddedString(buf, types, length);
   // The first character is taken to be the ','; the padded copy is at least 4 bytes, so this stays inside it.
   buf.typeTagCursor = reinterpret_cast<const char*>(copy) + 1;
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 OSC_effectiveStringLength(const char* text)
{
   // Null counts as an empty string, which takes 4 bytes; "abcd" takes 8. A result too big for
   // int32 is capped at INT32_MAX rather than turning negative.
   const int64 padded = OSCPaddedSize(static_cast<int64>((text != nullptr) ? strlen(text) : 0) + 1);
   return (padded > INT32_MAX) ? INT32_MAX : static_cast<int32>(padded);
}

} // namespace qorvcommon
