/*
 * Captures the calling thread's stack and writes it to a stdio stream, a String or the log. The
 * stream path hands the raw frames straight to the file descriptor, while the other two go through
 * FrameTexts, which allocates the texts and demangles each one as it is requested. CaptureFrames()
 * limits the depth to MAX_STACK_FRAMES, the size of the array that each caller keeps on its own
 * stack.
 */
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>

#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{
constexpr uint32 MAX_STACK_FRAMES = 256;

int CaptureFrames(void** frames, uint32 maxDepth)
{
   return backtrace(frames, static_cast<int>((maxDepth < MAX_STACK_FRAMES) ? maxDepth : MAX_STACK_FRAMES));
}

// Frees the symbolised frame texts of backtrace_symbols() and any demangled copies made of them.
class FrameTexts
{
public:
   FrameTexts(void* const* frames, int count) : _count(count), _raw(backtrace_symbols(frames, count)) {}
   ~FrameTexts()
   {
      // backtrace_symbols() returns the pointers and their texts as one block, so the single texts
      // are not freed.
      free(_raw);
      free(_demangled);
   }
   // A copy would free the same blocks a second time.
   FrameTexts(const FrameTexts&) = delete;
   FrameTexts& operator=(const FrameTexts&) = delete;

   bool IsValid() const { return _raw != nullptr; }
   int GetCount() const { return _count; }

   /** The frame's text with its symbol demangled where possible; valid until the next call. */
   const char* Get(int i)
   {
      free(_demangled);
      _demangled = DemangleStackFrameText(_raw[i]);
      return _demangled ? _demangled : _raw[i];
   }

private:
   int _count;
   char** _raw;
   char* _demangled = nullptr;
};
} // namespace

// Returns a malloc'ed text that the caller must free, or null when there is nothing to demangle or
// memory runs out; FrameTexts::Get() then falls back to the raw text.
char* DemangleStackFrameText(const char* frame)
{
   // Frames read "object(symbol+0xoffset) [0xaddress]"; only the symbol changes.
   const char* open = frame ? strchr(frame, '(') : nullptr;
   if (open == nullptr) return nullptr;
   const char* name = open + 1;
   // In "app(_Z3foov+0x1a) [0x40]" the name is the 7 characters of _Z3foov, and the result is
   // "app(foo()+0x1a) [0x40]".
   const size_t nameLen = strcspn(name, "+)");
   // A frame without a symbol, such as "app(+0x1a)", has an empty name.
   if ((nameLen == 0) || (name[nameLen] == '\0')) return nullptr;

   char* mangled = strndup(name, nameLen);
   if (mangled == nullptr) return nullptr;
   int status = -1;
   char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
   free(mangled);
   // Plain C names such as main end up here, as they are not mangled.
   if ((status != 0) || (demangled == nullptr))
   {
      free(demangled);
      return nullptr;
   }
   const size_t prefixLen = static_cast<size_t>(name - frame);
   // For the example above this is 4 + 5 + 13, plus 1 for the terminator: 23.
   const size_t size = prefixLen + strlen(demangled) + strlen(name + nameLen) + 1;
   char* out = static_cast<char*>(malloc(size));
   if (out) snprintf(out, size, "%.*s%s%s", static_cast<int>(prefixLen), frame, demangled, name + nameLen);
   free(demangled);
   return out;
}

status_t PrintStackTrace(FILE* optFile, uint32 maxDepth)
{
   FILE* f = optFile ? optFile : stdout;
   void* frames[MAX_STACK_FRAMES];
   const int n = CaptureFrames(frames, maxDepth);
   fprintf(f, "--Stack trace follows (%i frames):\n", n);
   // The frames bypass the stream's buffer, so the header must be flushed first or it could appear
   // after them.
   fflush(f);
   backtrace_symbols_fd(frames, n, fileno(f)); // allocation-free: safe on the failure paths that call it
   fprintf(f, "--End Stack trace\n");
   fflush(f);
   return B_NO_ERROR;
}

status_t GetStackTrace(String& text, uint32 maxDepth)
{
   void* frames[MAX_STACK_FRAMES];
   FrameTexts texts(frames, CaptureFrames(frames, maxDepth));
   if (!texts.IsValid()) return B_OUT_OF_MEMORY;
   char header[64];
   snprintf(header, sizeof(header), "--Stack trace follows (%zd frames):", static_cast<ssize_t>(texts.GetCount()));
   // The trace is added behind whatever text already holds.
   text += header;
   for (int i = 0; i < texts.GetCount(); i++)
   {
      text += "\n  ";
      text += texts.Get(i);
   }
   text += "\n--End Stack trace\n";
   return B_NO_ERROR;
}

status_t LogStackTrace(int logLevel, uint32 maxDepth)
{
   void* frames[MAX_STACK_FRAMES];
   FrameTexts texts(frames, CaptureFrames(frames, maxDepth));
   if (!texts.IsValid()) return B_OUT_OF_MEMORY;
   LogTime(logLevel, "--Stack trace follows (%zd frames):\n", static_cast<ssize_t>(texts.GetCount()));
   for (int i = 0; i < texts.GetCount(); i++) LogTime(logLevel, "  %s\n", texts.Get(i));
   LogTime(logLevel, "--End Stack trace\n");
   return B_NO_ERROR;
}

} // namespace corvid
