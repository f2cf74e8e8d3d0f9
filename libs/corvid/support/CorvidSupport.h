// Base vocabulary of the corvid library: fixed-width types, the status_t result,
// fatal assertions, the allocation-failure report and byte-order helpers.
#ifndef CORVID_SUPPORT_CORVIDSUPPORT_H
#define CORVID_SUPPORT_CORVIDSUPPORT_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace corvid
{

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using float32 = float;
using float64 = double;
using uchar = unsigned char;

static_assert(sizeof(float32) == 4 && sizeof(float64) == 8, "unexpected floating point sizes");

/** Result of a fallible operation: null means success, otherwise a pointer to a constant failure text. */
class status_t
{
public:
   constexpr status_t() noexcept : _desc(nullptr) {}
   constexpr explicit status_t(const char* desc) noexcept : _desc(desc) {}

   constexpr bool IsOK() const noexcept { return _desc == nullptr; }
   constexpr bool IsError() const noexcept { return _desc != nullptr; }

   /** The failure text, or "OK" for success. */
   constexpr const char* GetDescription() const noexcept { return _desc ? _desc : "OK"; }
   constexpr const char* operator()() const noexcept { return GetDescription(); }

   /** Equal when both succeed, or both fail with the same text. */
   bool operator==(const status_t& rhs) const noexcept
   {
      if (_desc == rhs._desc) return true;
      return (_desc != nullptr) && (rhs._desc != nullptr) && (strcmp(_desc, rhs._desc) == 0);
   }
   bool operator!=(const status_t& rhs) const noexcept { return !(*this == rhs); }

   /** The first failure of the two, or success when neither failed. */
   constexpr status_t operator|(const status_t& rhs) const noexcept { return IsError() ? *this : rhs; }
   status_t& operator|=(const status_t& rhs) noexcept
   {
      if (IsOK()) _desc = rhs._desc;
      return *this;
   }

private:
   const char* _desc;
};

inline constexpr status_t B_NO_ERROR;
inline constexpr status_t B_OUT_OF_MEMORY("Out of Memory");
inline constexpr status_t B_UNIMPLEMENTED("Unimplemented");
inline constexpr status_t B_ACCESS_DENIED("Access Denied");
inline constexpr status_t B_DATA_NOT_FOUND("Data not Found");
inline constexpr status_t B_FILE_NOT_FOUND("File not Found");
inline constexpr status_t B_BAD_ARGUMENT("Bad Argument");
inline constexpr status_t B_BAD_DATA("Bad Data");
inline constexpr status_t B_BAD_OBJECT("Bad Object");
inline constexpr status_t B_TIMED_OUT("Timed Out");
inline constexpr status_t B_IO_ERROR("I/O Error");
inline constexpr status_t B_LOCK_FAILED("Lock Failed");
inline constexpr status_t B_TYPE_MISMATCH("Type Mismatch");
inline constexpr status_t B_ZLIB_ERROR("ZLib Error");
inline constexpr status_t B_SSL_ERROR("SSL Error");
inline constexpr status_t B_LOGIC_ERROR("Logic Error");
inline constexpr status_t B_GENERIC_ERROR("Error");
inline constexpr status_t B_ERROR = B_GENERIC_ERROR;

/** The C library's description of the current errno; take it right after the failing system call. */
inline status_t GetErrnoStatus()
{
   return status_t(strerror(errno));
}
#define B_ERRNO (corvid::GetErrnoStatus())

/** The C library's description of the current errno for a log line, or "OK" when none is set. */
inline const char* GetErrnoText()
{
   return (errno != 0) ? strerror(errno) : "OK";
}

/** Ends the process at once with SIGABRT. */
[[noreturn]] void Crash();

/** Ends the process at once with the given code: no exit handlers, no destructors, no stdio flush. */
[[noreturn]] void ExitWithoutCleanup(int exitCode);

/** Logs the assertion line and a stack trace, then crashes. Used by CORVID_ASSERT. */
[[noreturn]] void AssertionFailed(const char* file, const char* function, int line, const char* message);

class NestCount;

/** The number of WarnOutOfMemory calls active on any thread; the log front end stays silent while it is 2 or more. */
extern NestCount _inWarnOutOfMemory;

/** Reports a failed allocation made at file:line. */
void WarnOutOfMemory(const char* file, int line);

/** Records the size of an allocation request that could not be satisfied (reported by the next WarnOutOfMemory). */
void SetFailedMemoryRequestSize(uint32 numBytes);

/** Returns the recorded failed request size (all ones when unknown) and resets it to unknown. */
uint32 GetAndClearFailedMemoryRequestSize();

} // namespace corvid

/** Fatal assertion: logs "ASSERTION FAILED: (file:line) msg", a stack trace, and aborts. */
#define CORVID_ASSERT(cond, msg)                                                                                       \
   do {                                                                                                                \
      if (!(cond)) [[unlikely]]                                                                                        \
         corvid::AssertionFailed(__FILE__, __FUNCTION__, __LINE__, msg);                                               \
   } while (0)

/** Unconditional fatal assertion with the given message. */
#define CORVID_CRASH(msg) corvid::AssertionFailed(__FILE__, __FUNCTION__, __LINE__, msg)

/** Reports an allocation failure at the call site. */
#define CORVID_WARN_OUT_OF_MEMORY corvid::WarnOutOfMemory(__FILE__, __LINE__)

/** Non-throwing new, as every allocation of the library uses. */
#define newnothrow new (std::nothrow)

/** Number of items of a C array. */
#define CORVID_ARRAYITEMS(a) (sizeof(a) / sizeof((a)[0]))

#endif
