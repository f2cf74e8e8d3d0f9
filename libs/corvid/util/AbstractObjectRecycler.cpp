/*
 * Keeps a doubly linked list of recyclers, each joining at the head when built and unlinking
 * itself when destroyed. Joining, unlinking and both global walks hold the global lock, so the
 * links change only under it.
 */
#include "corvid/util/AbstractObjectRecycler.h"

#include "corvid/support/Mutex.h"

namespace corvid
{

namespace
{
// Head of the list of recyclers, newest first; guarded by the global lock when one exists.
AbstractObjectRecycler* _firstRecycler = nullptr;
} // namespace

AbstractObjectRecycler::AbstractObjectRecycler(bool joinList) : _inList(joinList)
{
   if (!_inList) return;
   MutexGuard mg(GetGlobalCorvidLock());
   _nextRecycler = _firstRecycler;
   if (_firstRecycler) _firstRecycler->_prevRecycler = this;
   _firstRecycler = this;
}

AbstractObjectRecycler::~AbstractObjectRecycler()
{
   if (!_inList) return;
   MutexGuard mg(GetGlobalCorvidLock());
   // No predecessor means this recycler is the head, so the head pointer moves on instead.
   if (_prevRecycler)
      _prevRecycler->_nextRecycler = _nextRecycler;
   else
      _firstRecycler = _nextRecycler;
   if (_nextRecycler) _nextRecycler->_prevRecycler = _prevRecycler;
}

void AbstractObjectRecycler::GlobalFlushAllCachedObjects()
{
   MutexGuard mg(GetGlobalCorvidLock());
   // After a flush that freed something, r is not read again, since destroying objects may have
   // changed the list.
   AbstractObjectRecycler* r = _firstRecycler;
   while (r) r = (r->FlushCachedObjects() > 0) ? _firstRecycler : r->_nextRecycler;
}

void AbstractObjectRecycler::GlobalPrintRecyclersToStream()
{
   MutexGuard mg(GetGlobalCorvidLock());
   for (const AbstractObjectRecycler* r = _firstRecycler; r; r = r->_nextRecycler) r->PrintToStream();
}

} // namespace corvid
