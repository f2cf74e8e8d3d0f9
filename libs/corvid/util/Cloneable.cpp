/*
 * Copies an object through its own virtual CloneImp() and compares the run-time types, which
 * catches a subclass that inherited its parent's CloneImp().
 */
#include "corvid/util/Cloneable.h"

#include <typeinfo>

#include "corvid/util/SysLog.h"

namespace corvid
{

Cloneable* Cloneable::Clone() const
{
   Cloneable* copy = CloneImp();
   // A null copy goes back to the caller as it is.
   if ((copy) && (typeid(*copy) != typeid(*this)))
   {
      LogTime(
          LOG_LEVEL_CRITICAL,
          "Class [%s]'s CloneImp() method erroneously returned an object of type [%s], check to see if it forgot to "
          "include a DECLARE_STANDARD_CLONE_METHOD() invocation!\n",
          typeid(*this).name(), typeid(*copy).name());
      CORVID_CRASH("Clone() detected a malformed Cloneable subclass-implementation");
   }
   return copy;
}

} // namespace corvid
