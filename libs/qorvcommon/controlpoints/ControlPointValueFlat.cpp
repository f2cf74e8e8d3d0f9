// The flat form of one control-point value: a header byte, an optional context and the kind's payload.
#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Turns one value into a run of bytes and back. The header byte holds the kind in its low four
// bits and flags above them; an optional context and the payload follow. FlattenedSize and Flatten
// must branch alike, because the buffer is sized by the first and filled unchecked by the second.
// Unflatten reads the header and context, then passes the remaining bytes to UnflattenPayload,
// which reports how many it used so that values can be read one after another.
constexpr uint8 FLAT_NULL_REFERENCE = 0x10;
constexpr uint8 FLAT_FULL_CONTEXT = 0x20;
// In a list of values, a repeat byte can stand where a header would, told apart by
// VALUE_LIST_REPEAT_FLAG, so no header flag may take that bit.
constexpr uint8 FLAT_HAS_CONTEXT = 0x40;
constexpr uint32 FULL_CONTEXT_SIZE = 12;
// Used for reading only: Flatten always sets FLAT_FULL_CONTEXT, but Unflatten also takes a context
// that holds just the eight bytes of ts.
constexpr uint32 TS_ONLY_CONTEXT_SIZE = 8;

// Sizes are summed in 64 bits and pinned here. A total of 0x100000005 gives 0xFFFFFFFF, where a
// plain cast would give 5 and so a far too small buffer.
uint32 Saturated(uint64 v)
{
   return (v > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(v);
}

} // namespace

// Saves the geometry into a pooled message, the form in which it is flattened. False means there
// is no geometry or no archive could be made; FlattenedSize and Flatten then both treat the value
// as a null reference.
bool ControlPointValue::GetGeometryArchive(MessageRef& retArchive) const
{
   const IValueGeometry* geom = GetValueCoreGeometry()();
   if (geom == nullptr) return false;
   retArchive = GetMessageFromPool();
   const status_t ret = retArchive() ? geom->SaveToArchive(*retArchive()) : B_OUT_OF_MEMORY;
   if (ret.IsError())
   {
      // Written as a null geometry, so that the size reported and the bytes written still agree.
      LogTime(LOG_LEVEL_CRITICAL, "ControlPointValue:  could not determine flattened size for geometry!!! [%s]\n",
              ret());
      retArchive.Reset();
      return false;
   }
   return true;
}

uint32 ControlPointValue::FlattenedSize() const
{
   // The context adds 12 bytes to the header byte, so an int32 takes 5 bytes without a context and
   // 17 with one.
   const uint64 h = HasContextInfo() ? (1 + FULL_CONTEXT_SIZE) : 1;
   switch (GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return h + 1;
   case VALUE_TYPE_FLOAT:
   case VALUE_TYPE_INT32:
      return h + 4;
   case VALUE_TYPE_STRING:
      return Saturated(h + GetValueString().Length() + 1);
   case VALUE_TYPE_POINT:
   case VALUE_TYPE_INT64:
      return h + 8;
   case VALUE_TYPE_ADDRESS:
      return h + ControlPointAddress::FlattenedSize();
   case VALUE_TYPE_MESSAGE:
   {
      const Message* msg = GetValueMessage()();
      return Saturated(msg ? (h + msg->FlattenedSize()) : h);
   }
   case VALUE_TYPE_GEOMETRY:
   {
      MessageRef archive;
      return Saturated(GetGeometryArchive(archive) ? (h + archive()->FlattenedSize()) : h);
   }
   case VALUE_TYPE_VLIST:
   {
      const ListValueSet* list = GetValueVList()();
      return Saturated(list ? (h + 4 + list->FlattenedSize()) : h);
   }
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* bytes = GetValueBytes()();
      return Saturated(bytes ? (h + 4 + bytes->GetNumBytes()) : h);
   }
   case VALUE_TYPE_TPTB:
      return static_cast<uint32>(GetValueTPTB()() ? (h + 4 + TrajectoryPlaybackTimeBase::FLAT_SIZE) : h);
   default:
      return static_cast<uint32>(h);
   }
}

// The buffer must hold at least FlattenedSize() bytes. The header is gathered in a local and
// stored only after the null test, which may add a flag to it.
void ControlPointValue::Flatten(uint8* buffer) const
{
   const ValueType type = GetValueType();
   uint8 header = static_cast<uint8>(type | FLAT_FULL_CONTEXT);
   uint8* p = buffer + 1;
   if (HasContextInfo())
   {
      header |= FLAT_HAS_CONTEXT;
      StoreLittleEndian(buffer + 1, _ts);
      StoreLittleEndian(buffer + 9, static_cast<int16>(GetCLP()));
      StoreLittleEndian(buffer + 11, _subcue);
      p = buffer + 1 + FULL_CONTEXT_SIZE;
   }

   MessageRef geometryArchive;
   // Each test runs only for its own kind. The geometry test also fills geometryArchive, which the
   // switch below writes, so it must stay ahead of the switch.
   const bool isNull = ((type == VALUE_TYPE_MESSAGE) && (GetValueMessage()() == nullptr)) ||
                       ((type == VALUE_TYPE_GEOMETRY) && (!GetGeometryArchive(geometryArchive))) ||
                       ((type == VALUE_TYPE_VLIST) && (GetValueVList()() == nullptr)) ||
                       ((type == VALUE_TYPE_BYTES) && (GetValueBytes()() == nullptr)) ||
                       ((type == VALUE_TYPE_TPTB) && (GetValueTPTB()() == nullptr));
   if (isNull) header |= FLAT_NULL_REFERENCE;
   buffer[0] = header;
   if (isNull) return;

   switch (type)
   {
   case VALUE_TYPE_BOOL:
      *p = GetValueBool() ? 1 : 0;
      break;
   case VALUE_TYPE_FLOAT:
      StoreLittleEndian(p, Payload<float32>());
      break;
   case VALUE_TYPE_INT32:
      StoreLittleEndian(p, Payload<int32>());
      break;
   case VALUE_TYPE_STRING:
   {
      const String& s = Payload<String>();
      memcpy(p, s.Cstr(), s.Length());
      p[s.Length()] = '\0';
      break;
   }
   case VALUE_TYPE_POINT:
      StoreLittleEndian(p, Payload<Point>().x());
      StoreLittleEndian(p + 4, Payload<Point>().y());
      break;
   case VALUE_TYPE_MESSAGE:
      GetValueMessage()()->Flatten(p);
      break;
   case VALUE_TYPE_GEOMETRY:
      geometryArchive()->Flatten(p);
      break;
   case VALUE_TYPE_ADDRESS:
      Payload<ControlPointAddress>().Flatten(p);
      break;
   case VALUE_TYPE_INT64:
      StoreLittleEndian(p, Payload<int64>());
      break;
   case VALUE_TYPE_VLIST:
   {
      const ListValueSet* list = GetValueVList()();
      StoreLittleEndian(p, list->FlattenedSize());
      list->Flatten(p + 4);
      break;
   }
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* bytes = GetValueBytes()();
      StoreLittleEndian(p, bytes->GetNumBytes());
      // An empty buffer may have no storage, and memcpy must not be given a null pointer even for
      // a length of 0.
      if (bytes->GetNumBytes() > 0) memcpy(p + 4, bytes->GetBuffer(), bytes->GetNumBytes());
      break;
   }
   case VALUE_TYPE_TPTB:
      StoreLittleEndian(p, TrajectoryPlaybackTimeBase::FLAT_SIZE);
      GetValueTPTB()()->Flatten(p + 4);
      break;
   default:
      break;
   }
}

status_t ControlPointValue::Unflatten(const uint8* buffer, uint32 numBytes, uint32* optRetBytesRead)
{
   if (numBytes == 0)
   {
      if (optRetBytesRead) *optRetBytesRead = 0;
      return B_ERROR;
   }

   const uint8 header = buffer[0];
   ValueContextInfo context;
   uint32 pos = 1;
   if ((header & FLAT_HAS_CONTEXT) != 0)
   {
      const bool full = (header & FLAT_FULL_CONTEXT) != 0;
      const uint32 contextSize = full ? FULL_CONTEXT_SIZE : TS_ONLY_CONTEXT_SIZE;
      // numBytes is at least 1 here, so the subtraction cannot wrap. A truncated context returns
      // before this value or optRetBytesRead is written.
      if (numBytes - 1 < contextSize) return B_BAD_DATA;
      context.ts = LoadLittleEndian<int64>(buffer + 1);
      if (full)
      {
         const int32 clp = LoadLittleEndian<int16>(buffer + 9);
         // clpBits holds the CLP plus one, and 0 for a negative CLP: -1 gives 0 and 0 gives 1. The
         // clamp comes before the addition, so the largest result is MAX_VALUE_CLP + 1.
         context.clpBits = static_cast<uint16>((clp < 0) ? 0 : (((clp > MAX_VALUE_CLP) ? MAX_VALUE_CLP : clp) + 1));
         context.subcue = LoadLittleEndian<int16>(buffer + 11);
      }
      pos += contextSize;
   }
   // Done even when the header announces no context, so that the old one is replaced. It comes
   // before the payload is read, so after a payload error the context is already the new one.
   SetContextInfo(context);

   uint32 consumed = 0;
   const status_t ret = UnflattenPayload(static_cast<ValueType>(header & 0x0F), (header & FLAT_NULL_REFERENCE) != 0,
                                         buffer + pos, numBytes - pos, consumed);
   if (optRetBytesRead) *optRetBytesRead = pos + consumed;
   return ret;
}

// Reads the payload of the given kind from the r bytes at p. Strings, addresses and referenced
// objects are completed in a local before they are stored, so a failure leaves the old payload in
// place. isNull is looked at only for the kinds held by reference.
status_t ControlPointValue::UnflattenPayload(ValueType type, bool isNull, const uint8* p, uint32 r, uint32& retConsumed)
{
   retConsumed = 0;
   switch (type)
   {
   case VALUE_TYPE_UNSET:
      ChangeType(VALUE_TYPE_UNSET);
      return B_NO_ERROR;

   case VALUE_TYPE_BOOL:
      if (r < 1) return B_ERROR;
      SetValueBool(p[0] != 0);
      retConsumed = 1;
      return B_NO_ERROR;

   case VALUE_TYPE_FLOAT:
   case VALUE_TYPE_INT32:
      if (r < 4) return B_ERROR;
      if (type == VALUE_TYPE_FLOAT)
         SetValueFloat(LoadLittleEndian<float32>(p));
      else
         SetValueInt32(LoadLittleEndian<int32>(p));
      retConsumed = 4;
      return B_NO_ERROR;

   case VALUE_TYPE_POINT:
   case VALUE_TYPE_INT64:
      if (r < 8) return B_ERROR;
      if (type == VALUE_TYPE_POINT)
         SetValuePoint(Point(LoadLittleEndian<float32>(p), LoadLittleEndian<float32>(p + 4)));
      else
         SetValueInt64(LoadLittleEndian<int64>(p));
      retConsumed = 8;
      return B_NO_ERROR;

   case VALUE_TYPE_ADDRESS:
   {
      ControlPointAddress a;
      if (a.Unflatten(p, r).IsError()) return B_ERROR;
      SetValueAddress(a);
      retConsumed = ControlPointAddress::FlattenedSize();
      return B_NO_ERROR;
   }

   case VALUE_TYPE_STRING:
   {
      const void* nul = (r > 0) ? memchr(p, 0, r) : nullptr;
      if (nul == nullptr) return B_BAD_DATA; // no terminator inside the bytes: truncated
      const uint32 len = static_cast<uint32>(static_cast<const uint8*>(nul) - p);
      String s;
      if (s.SetCstr(reinterpret_cast<const char*>(p), len).IsError()) return B_ERROR;
      // The kind must be changed before Payload<String>() is used as a string. The text was built
      // in s beforehand, so a failed allocation changes nothing, and the swap avoids a second
      // copy.
      ChangeType(VALUE_TYPE_STRING);
      Payload<String>().SwapContents(s);
      retConsumed = len + 1;
      return B_NO_ERROR;
   }

   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
   {
      if ((isNull) || (r == 0))
      {
         if (type == VALUE_TYPE_MESSAGE)
            SetValueMessage(Ref<Message>());
         else
            SetValueCoreGeometry(Ref<IValueGeometry>());
         return B_NO_ERROR;
      }
      // Declared ahead of the nested read so that it stays alive until that read has finished.
      NestingDepthGuard guard;
      if (guard.IsTooDeep()) return B_BAD_DATA;
      MessageRef msg = GetMessageFromPool();
      if ((msg() == nullptr) || (msg()->Unflatten(p, r).IsError())) return B_ERROR;
      const uint32 size = msg()->FlattenedSize();
      // A message has no length in front of it, so it is offered all r bytes and its use is worked
      // out by measuring the result. With r at 40, a measured size of 28 consumes 28, and one of
      // 50 is cut to 40.
      const uint32 used = (size < r) ? size : r;
      if (type == VALUE_TYPE_MESSAGE)
      {
         SetValueMessage(msg);
         retConsumed = used;
         return B_NO_ERROR;
      }
      retConsumed = used;
      Ref<IValueGeometry> geom = MakeValueGeometry();
      if (geom() == nullptr)
      {
         LogTime(LOG_LEVEL_ERRORS, "ControlPointValue:  no geometry could be made to read a geometry value into\n");
         return B_ERROR;
      }
      if (geom()->SetFromArchive(*msg()).IsError()) return B_ERROR;
      SetValueCoreGeometry(geom);
      return B_NO_ERROR;
   }

   case VALUE_TYPE_VLIST:
   case VALUE_TYPE_BYTES:
   case VALUE_TYPE_TPTB:
   {
      // Fewer than 4 bytes cannot hold the length, so they are read as a null reference with
      // nothing consumed.
      if ((isNull) || (r < 4))
      {
         if (type == VALUE_TYPE_VLIST)
            SetValueVList(Ref<ListValueSet>());
         else if (type == VALUE_TYPE_BYTES)
            SetValueBytes(ConstRef<ByteBuffer>());
         else
            SetValueTPTB(ConstRef<TrajectoryPlaybackTimeBase>());
         return B_NO_ERROR;
      }
      const uint32 s = LoadLittleEndian<uint32>(p);
      retConsumed = 4;
      // r is at least 4 here, so r - 4 cannot wrap, whereas s + 4 could. With r at 10, a size of 6
      // fits and 7 is refused.
      if (s > r - 4) return B_BAD_DATA; // the declared size runs past the bytes: truncated
      const uint8* body = p + 4;

      if (type == VALUE_TYPE_VLIST)
      {
         NestingDepthGuard guard;
         if (guard.IsTooDeep()) return B_BAD_DATA;
         Ref<ListValueSet> list = GetListValueSetFromPool();
         if (list() == nullptr) return B_ERROR;
         if (list()->Unflatten(body, s).IsError()) return B_ERROR;
         SetValueVList(list);
      }
      else if (type == VALUE_TYPE_BYTES)
      {
         ConstRef<ByteBuffer> bytes = GetByteBufferFromPool(s, body);
         if (bytes() == nullptr) return B_ERROR;
         SetValueBytes(bytes);
      }
      else
      {
         TrajectoryPlaybackTimeBase tb;
         if (tb.Unflatten(body, s).IsError()) return B_ERROR;
         ConstRef<TrajectoryPlaybackTimeBase> shared = GetTrajectoryPlaybackTimeBaseFromPool(tb);
         if (shared() == nullptr) return B_ERROR;
         SetValueTPTB(shared);
      }
      // Counts the declared size, not what the nested reader made use of, so the next value is
      // looked for right after the declared body.
      retConsumed = 4 + s;
      return B_NO_ERROR;
   }

   default:
      return B_ERROR;
   }
}

// Copies by way of bytes, so the source must flatten to the same form that Unflatten reads.
status_t ControlPointValue::CopyFromImplementation(const Flattenable& source)
{
   ByteBufferRef buf = GetFlattenedByteBufferFromPool(source);
   if (buf() == nullptr) return B_OUT_OF_MEMORY;
   return Unflatten(buf()->GetBuffer(), buf()->GetNumBytes());
}

} // namespace qorvcommon
