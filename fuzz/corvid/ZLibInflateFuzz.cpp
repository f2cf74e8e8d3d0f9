// Reads arbitrary bytes as compressed blocks. The first byte picks the reader: one block straight from memory,
// a stream of blocks through one codec (dependent blocks share history) read in small pieces, or a deflated
// message. Whatever inflates must deflate and inflate back to the same bytes; a message read within limits of exactly
// its read cost, and refused within one unit less.
#include "FuzzSupport.h"
#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/zlib/ZLibCodec.h"
#include "corvid/zlib/ZLibMessageFunctions.h"

using namespace corvid;

namespace
{

// What a link inflates a compressed frame to at most.
constexpr uint32 MAX_INFLATED = corvid_fuzz::MAX_FRAME_BODY;

void CheckReinflates(const ByteBuffer& raw)
{
   if (raw.GetNumBytes() == 0) return; // an empty block reads, but there is nothing to deflate
   static ZLibCodec codec;             // independent blocks: nothing carries over from one input to the next
   ByteBuffer deflated, inflated;
   FUZZ_CHECK(codec.Deflate(raw.GetBuffer(), raw.GetNumBytes(), true, deflated).IsOK());
   FUZZ_CHECK(codec.Inflate(deflated.GetBuffer(), deflated.GetNumBytes(), inflated).IsOK());
   FUZZ_CHECK(inflated.GetNumBytes() == raw.GetNumBytes());
   FUZZ_CHECK(memcmp(inflated.GetBuffer(), raw.GetBuffer(), raw.GetNumBytes()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const uint8 mode = data[0] % 3;
   const uint8* bytes = data + 1;
   const uint32 n = static_cast<uint32>(size - 1);

   switch (mode)
   {
   case 0:
   {
      ZLibCodec codec;
      ByteBuffer out;
      const int32 stated = codec.GetInflatedSize(bytes, n);
      if (codec.Inflate(bytes, n, out, MAX_INFLATED).IsError()) break;
      FUZZ_CHECK(static_cast<int32>(out.GetNumBytes()) == stated);
      CheckReinflates(out);
      break;
   }
   case 1:
   {
      ZLibCodec codec;
      ByteBufferDataIO in(GetByteBufferFromPool(n, bytes));
      in.SetMaxTransferSize(7); // short reads, as a socket gives them
      // Every block of the stream, however many (each read takes at least its header).
      for (int64 at = in.GetPosition(); at < static_cast<int64>(n);)
      {
         ByteBufferDataIO out(GetByteBufferFromPool(0));
         if (codec.ReadAndInflateAndWrite(in, out, MAX_INFLATED).IsError()) break;
         CheckReinflates(*out.GetBuffer()());
         const int64 next = in.GetPosition();
         FUZZ_CHECK(next > at);
         at = next;
      }
      break;
   }
   default:
   {
      MessageRef deflated = GetMessageFromPool(MakeTypeCode("zmsg"));
      if ((deflated() == nullptr) || deflated()->AddData("_zlib", B_RAW_TYPE, bytes, n).IsError()) break;
      const MessageRef inflated = InflateMessage(deflated, MAX_INFLATED);
      if (inflated() == nullptr) break;
      corvid_fuzz::CheckRoundTrip(*inflated());
      const MessageRef again = InflateMessage(DeflateMessage(inflated, 6, true), MAX_INFLATED);
      FUZZ_CHECK(again() != nullptr);
      FUZZ_CHECK(corvid_fuzz::FlattenChecked(*again()) == corvid_fuzz::FlattenChecked(*inflated()));

      // The read cost the writer counts is what the reader charges: within limits of exactly that cost the message
      // is written and read back; within one unit less the reader refuses it.
      const MessageReadCost cost = GetMessageReadCost(*inflated());
      FUZZ_CHECK((cost.units >= MESSAGE_READ_UNITS_PER_MESSAGE) && (cost.units <= UINT32_MAX));
      const uint32 units = static_cast<uint32>(cost.units), flat = inflated()->FlattenedSize();
      const InflatedMessageLimits exact{flat, 0, units, cost.maxFieldsPerMessage};
      const InflatedMessageLimits less{flat, 0, units - 1, cost.maxFieldsPerMessage};
      MessageRef written, read;
      FUZZ_CHECK(DeflateMessage(inflated, 6, exact, written).IsOK());
      FUZZ_CHECK(InflateMessage(written, exact, read).IsOK());
      FUZZ_CHECK(corvid_fuzz::FlattenChecked(*read()) == corvid_fuzz::FlattenChecked(*inflated()));
      FUZZ_CHECK(InflateMessage(written, less, read) == B_MESSAGE_READ_OVER_BUDGET);
      break;
   }
   }
   return 0;
}
