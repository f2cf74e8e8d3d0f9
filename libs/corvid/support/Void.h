// The empty value type: a Hashtable<K, Void> is a set of keys.
#ifndef CORVID_SUPPORT_VOID_H
#define CORVID_SUPPORT_VOID_H

namespace corvid
{

/** Holds nothing; every Void equals every other. */
class Void
{
public:
   constexpr bool operator==(const Void&) const noexcept { return true; }
   constexpr bool operator<(const Void&) const noexcept { return false; }
};

} // namespace corvid

#endif
