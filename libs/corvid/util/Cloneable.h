// Objects that can make copies of themselves through a virtual call.
#ifndef CORVID_UTIL_CLONEABLE_H
#define CORVID_UTIL_CLONEABLE_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

class Cloneable
{
public:
   virtual ~Cloneable() = default;

   /** A new heap copy of this object (made with newnothrow), or null after WarnOutOfMemory. */
   virtual Cloneable* CloneImp() const = 0;

   /** CloneImp(), checked: a copy of any other run-time type than this object's is fatal. */
   Cloneable* Clone() const;
};

} // namespace corvid

/** Put inside a Cloneable class to implement CloneImp() with the class's copy constructor. */
#define DECLARE_STANDARD_CLONE_METHOD(ClassName)                                                                       \
   corvid::Cloneable* CloneImp() const override                                                                        \
   {                                                                                                                   \
      ClassName* copy = newnothrow ClassName(*this);                                                                   \
      if (copy == nullptr) CORVID_WARN_OUT_OF_MEMORY;                                                                  \
      return copy;                                                                                                     \
   }

#endif
