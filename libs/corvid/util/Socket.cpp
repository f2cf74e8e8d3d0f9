/*
 * Keeps descriptors in counted Socket objects recycled through one process-wide pool. A descriptor
 * enters a pooled Socket together with its ownership flag. It is closed when the Socket takes a
 * different one, is reset or is destroyed, provided the flag was set.
 */
#include "corvid/util/Socket.h"

#include <unistd.h>

#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"

namespace corvid
{

namespace
{
void CloseIfOwned(int fd, bool okayToClose)
{
   if ((fd >= 0) && (okayToClose)) (void)close(fd);
}
} // namespace

Socket::~Socket()
{
   if (_fd != -1)
   {
      CloseIfOwned(_fd, _okayToClose);
      _fd = -1;
   }
   _okayToClose = false;
}

void Socket::SetFileDescriptor(int fd, bool okayToClose)
{
   if (fd != _fd)
   {
      // The held descriptor is closed under its own flag, so the new flag must not be stored
      // before this.
      CloseIfOwned(_fd, _okayToClose);
      _fd = fd;
   }
   _okayToClose = okayToClose;
}

ConstSocketRef GetConstSocketRefFromPool(int fd, bool okayToClose, bool returnNullOnInvalid)
{
   static ProcessWide<ObjectPool<Socket>> _socketPool(100);

   if ((fd < 0) && (returnNullOnInvalid)) return ConstSocketRef();

   Socket* s = _socketPool->ObtainObject();
   if (s == nullptr)
   {
      CloseIfOwned(fd, okayToClose);
      return ConstSocketRef();
   }
   s->SetFileDescriptor(fd, okayToClose);
   return ConstSocketRef(s, true);
}

const ConstSocketRef& GetInvalidSocket()
{
   static ProcessWide<Socket> _invalidSocket;
   static const ProcessWide<ConstSocketRef> _invalidSocketRef(&_invalidSocket.Get(), false);
   return _invalidSocketRef.Get();
}

} // namespace corvid
