// One machine word holding an object pointer and a flag: the flag lives in bit 0, so stored pointers must be even.
#ifndef CORVID_UTIL_POINTERANDBOOL_H
#define CORVID_UTIL_POINTERANDBOOL_H

#include <cstdint>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

template <typename T>
class PointerAndBool
{
public:
   constexpr PointerAndBool() noexcept : _word(0) {}
   PointerAndBool(T* pointer, bool flag) noexcept : _word(MakeWord(pointer, flag)) {}

   T* GetPointer() const noexcept { return reinterpret_cast<T*>(_word & ~static_cast<uintptr_t>(1)); }
   bool GetBool() const noexcept { return (_word & 1) != 0; }

   void SetPointer(T* pointer) noexcept { _word = MakeWord(pointer, GetBool()); }
   void SetBool(bool flag) noexcept { _word = (_word & ~static_cast<uintptr_t>(1)) | (flag ? 1 : 0); }
   void SetPointerAndBool(T* pointer, bool flag) noexcept { _word = MakeWord(pointer, flag); }

   /** The whole word, for code that moves it around without looking inside. */
   uintptr_t GetWord() const noexcept { return _word; }
   void SetWord(uintptr_t word) noexcept { _word = word; }

   void SwapContents(PointerAndBool& other) noexcept
   {
      const uintptr_t t = _word;
      _word = other._word;
      other._word = t;
   }

   bool operator==(const PointerAndBool& rhs) const noexcept { return _word == rhs._word; }

   /** Fatal when the pointer is odd: its low bit would be taken for the flag. */
   static void CheckAlignment(const void* pointer) noexcept
   {
      if ((reinterpret_cast<uintptr_t>(pointer) & 1) != 0)
         CORVID_CRASH("Unaligned pointer detected!  PointerAndBool's bit-stuffing code can't handle that.  Either "
                      "align your pointers to even memory addresses, or recompile with -DCORVID_AVOID_BITSTUFFING.");
   }

private:
   static uintptr_t MakeWord(T* pointer, bool flag) noexcept
   {
      CheckAlignment(pointer);
      return reinterpret_cast<uintptr_t>(pointer) | (flag ? 1 : 0);
   }

   uintptr_t _word;
};

} // namespace corvid

#endif
