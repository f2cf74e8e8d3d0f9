// Whether an alias resolver logged a refusal by its budget (a line, a text or a script-variables call past its
// steps), for the alias benchmarks and the differential, which tell a refusal from an answer that is null for other
// reasons (a line of more commands than a packet holds).
#ifndef BENCH_ALIASREFUSALWATCH_H
#define BENCH_ALIASREFUSALWATCH_H

#include "support/LogCapture.h"

/** Registered with the log while it lives. */
class AliasRefusalWatch : public LogCapture
{
public:
   /** Whether a refusal was logged since the last call (what was logged is dropped). */
   bool Take()
   {
      const bool refused = Contains("; refused") || Contains("no variables given");
      text.clear();
      events.clear();
      return refused;
   }
};

#endif
