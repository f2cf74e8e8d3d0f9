// Inline room for one object that is constructed only when first needed.
#ifndef CORVID_UTIL_DEMANDCONSTRUCTEDOBJECT_H
#define CORVID_UTIL_DEMANDCONSTRUCTEDOBJECT_H

#include <new>

namespace corvid
{

/** Storage for one T inside the holder, plus a pointer that is non-null exactly while a T lives there. */
template <typename T>
class DemandConstructedObject
{
public:
   DemandConstructedObject() noexcept : _object(nullptr) {}

   DemandConstructedObject(const DemandConstructedObject& rhs) : _object(nullptr)
   {
      if (rhs._object) _object = new (_storage) T(*rhs._object);
   }

   ~DemandConstructedObject() { Reset(); }

   /** Mirrors the source: holds a copy of its object, or nothing when it holds nothing. */
   DemandConstructedObject& operator=(const DemandConstructedObject& rhs)
   {
      if (this != &rhs)
      {
         if (rhs._object)
            GetObject() = *rhs._object;
         else
            Reset();
      }
      return *this;
   }

   bool IsObjectConstructed() const noexcept { return _object != nullptr; }

   /** The held object, or null. */
   T* GetObjectPointer() const noexcept { return _object; }

   /** The held object, default-constructed first when there is none. */
   T& GetObject()
   {
      if (_object == nullptr) _object = new (_storage) T();
      return *_object;
   }

   /** Destroys the held object, if any. */
   void Reset()
   {
      if (_object)
      {
         _object->~T();
         _object = nullptr;
      }
   }

private:
   alignas(T) unsigned char _storage[sizeof(T)];
   T* _object;
};

} // namespace corvid

#endif
