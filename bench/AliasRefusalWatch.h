// Whether an alias resolver logged a refusal by its budget (a line, a text or a script-variables call past its
// steps), for the alias benchmarks and the differential, which tell a refusal from an answer that is null for other
// reasons (a line of more commands than a packet holds).
#ifndef BENCH_ALIASREFUSALWATCH_H
#define BENCH_ALIASREFUSALWATCH_H

#include <cstdio>
#include <cstring>

#include "corvid/util/SysLog.h"

/** Registered with the log while it lives. */
class AliasRefusalWatch : public corvid::LogCallback
{
public:
   AliasRefusalWatch() { (void)corvid::PutLogCallback(corvid::LogCallbackRef(this, false)); }
   ~AliasRefusalWatch() override { (void)corvid::RemoveLogCallback(corvid::LogCallbackRef(this, false)); }
   AliasRefusalWatch(const AliasRefusalWatch&) = delete;
   AliasRefusalWatch& operator=(const AliasRefusalWatch&) = delete;

   void Log(const corvid::LogCallbackArgs& args) override
   {
      char buf[512];
      vsnprintf(buf, sizeof(buf), args.text, *args.argList);
      if ((strstr(buf, "; refused") != nullptr) || (strstr(buf, "no variables given") != nullptr)) _refused = true;
   }
   void Flush() override {}

   /** Whether a refusal was logged since the last call. */
   bool Take()
   {
      const bool r = _refused;
      _refused = false;
      return r;
   }

private:
   bool _refused = false;
};

#endif
