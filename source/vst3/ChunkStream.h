// A state chunk read whole from the host, as the framework's component reads it back: a read-only stream over the
// bytes that tells its size (so the framework takes them in one read) and seeks anywhere within them.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <pluginterfaces/base/ibstream.h>

class ChunkStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
   /** One reference, the caller's. */
   explicit ChunkStream(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
   ChunkStream(const ChunkStream&) = delete;
   ChunkStream& operator=(const ChunkStream&) = delete;

   Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
   Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
   Steinberg::uint32 PLUGIN_API release() override;

   Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
   /** Read-only: nothing is written. */
   Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesWritten) override;
   /** Within the bytes only. */
   Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
   Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
   Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
   /** The size stays. */
   Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;

private:
   ~ChunkStream() = default;

   const std::vector<std::uint8_t> bytes;
   std::size_t position = 0;
   std::atomic<Steinberg::uint32> references{1};
};
