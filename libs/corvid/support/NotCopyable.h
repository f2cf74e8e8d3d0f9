// Base class that forbids copying (and so moving) of the classes derived from it.
#ifndef CORVID_SUPPORT_NOTCOPYABLE_H
#define CORVID_SUPPORT_NOTCOPYABLE_H

namespace corvid
{

class NotCopyable
{
public:
   NotCopyable(const NotCopyable&) = delete;
   NotCopyable& operator=(const NotCopyable&) = delete;

protected:
   NotCopyable() = default;
   ~NotCopyable() = default;
};

} // namespace corvid

#endif
