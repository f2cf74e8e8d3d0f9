// The resource limits of the process are the host's, and the plug-in never changes them. JUCE's core module changes
// the open-file limit as soon as it is loaded (a static initialiser sets the soft and the hard limit to 8192 where
// the soft one is lower: a host's hard limit of 524288 becomes 8192, for good). Everything linked with the plug-in's
// library has its calls of setrlimit() routed here (the linker's --wrap, source/CMakeLists.txt), where a change of
// the open-file limit is refused as not permitted, as the call allows. Other limits go through: only a sanitizer's
// runtime, linked into test programs, sets them (before anything is set up, hence no instrumentation here).
#include <cerrno>
#include <sys/resource.h>

extern "C" int __real_setrlimit(int resource, const struct rlimit* limit);
extern "C" int __real_setrlimit64(int resource, const struct rlimit64* limit);

#define TESSERIX_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))

extern "C" TESSERIX_UNINSTRUMENTED int __wrap_setrlimit(int resource, const struct rlimit* limit)
{
   if (resource != RLIMIT_NOFILE) return __real_setrlimit(resource, limit);
   errno = EPERM;
   return -1;
}

extern "C" TESSERIX_UNINSTRUMENTED int __wrap_setrlimit64(int resource, const struct rlimit64* limit)
{
   if (resource != RLIMIT_NOFILE) return __real_setrlimit64(resource, limit);
   errno = EPERM;
   return -1;
}
