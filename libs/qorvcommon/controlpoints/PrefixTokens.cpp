#include "qorvcommon/controlpoints/PrefixTokens.h"

namespace qorvcommon
{

using namespace corvid;

static Hashtable<int16, Void> MakePrefixTokens()
{
   // Minimum, Maximum, ASCII, Normalized, Info, Set, System, Average, Master, WaitTime, FadeTime, TimeBase
   static const uint16 tokens[] = {0x8000, 0x8001, 0x8090, 0x80B6, 0x8004, 0x8005,
                                   0x8009, 0x8002, 0x8006, 0x8007, 0x8008, 0x8034};
   Hashtable<int16, Void> ret;
   for (uint16 t : tokens)
      if (ret.Put(static_cast<int16>(t), Void()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

const Hashtable<int16, Void>& GetPrefixTokens()
{
   // Built and filled inside the one guarded initialisation, so no thread can see it half filled.
   static const Hashtable<int16, Void> _prefixTokens = MakePrefixTokens();
   return _prefixTokens;
}

} // namespace qorvcommon
