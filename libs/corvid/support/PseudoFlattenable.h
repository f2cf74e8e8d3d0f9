// Marker base of value types that flatten themselves without virtual calls: such a type has its own
// FlattenedSize(), Flatten(uint8 *) and Unflatten(const uint8 *, uint32), found at compile time.
#ifndef CORVID_SUPPORT_PSEUDOFLATTENABLE_H
#define CORVID_SUPPORT_PSEUDOFLATTENABLE_H

namespace corvid
{

class PseudoFlattenable
{
};

} // namespace corvid

#endif
