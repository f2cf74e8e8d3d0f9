// File descriptors wrapped in pooled, counted Socket objects and handed around as ConstSocketRef.
#ifndef CORVID_UTIL_SOCKET_H
#define CORVID_UTIL_SOCKET_H

#include "corvid/util/RefCount.h"

namespace corvid
{

/** Holds one descriptor (-1 for none) and closes it on release when it owns it. */
class Socket : public RefCountable
{
public:
   Socket() noexcept = default;
   ~Socket() override;

   Socket(const Socket&) = delete;
   Socket& operator=(const Socket&) = delete;

   /** Stores the descriptor, first closing the held one when it differs and is valid and owned; the ownership flag
    *  is stored in every case. */
   void SetFileDescriptor(int fd, bool okayToClose);

   int GetFileDescriptor() const noexcept { return _fd; }
   bool IsOkayToClose() const noexcept { return _okayToClose; }

   /** Back to no descriptor (closing an owned one): what a pool does to a returned Socket. */
   void ResetToDefaultState() { SetFileDescriptor(-1, false); }

private:
   int _fd = -1;
   bool _okayToClose = false;
};

/** The library's socket handle: null means no socket. */
class ConstSocketRef : public ConstRef<Socket>
{
public:
   using ConstRef<Socket>::ConstRef;
   ConstSocketRef() noexcept = default;
   ConstSocketRef(const ConstRef<Socket>& rhs) noexcept : ConstRef<Socket>(rhs) {}

   /** The socket's descriptor, or -1 for a null handle. */
   int GetFileDescriptor() const noexcept
   {
      const Socket* s = GetItemPointer();
      return s ? s->GetFileDescriptor() : -1;
   }
};

/** A pooled Socket holding fd. With returnNullOnInvalid a negative fd gives a null handle. When no Socket can be
 *  had, an owned valid fd is closed (so that it does not leak) and the handle is null. */
ConstSocketRef GetConstSocketRefFromPool(int fd, bool okayToClose = true, bool returnNullOnInvalid = true);

/** The same non-counting handle on every call, to a Socket that holds -1 and is never closed or recycled. */
const ConstSocketRef& GetInvalidSocket();

} // namespace corvid

#endif
