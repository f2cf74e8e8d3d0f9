// The empty value type: a hash table whose value type is Void serves as a set of keys.
#ifndef CORVID_UTIL_VOID_H
#define CORVID_UTIL_VOID_H

namespace corvid
{

/** Holds nothing; every Void equals every other, and none orders before another. */
class Void
{
public:
   constexpr bool operator==(const Void&) const noexcept { return true; }
   constexpr bool operator<(const Void&) const noexcept { return false; }
};

} // namespace corvid

#endif
