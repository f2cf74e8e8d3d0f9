/*
 * Moves a holder between shared map watchers: the one it has is left before the next is taken from
 * the table or created, and destruction runs the same path with id -1.
 */
#include "qorvcommon/watchers/TesseraWatcherHolder.h"

#include "qorvcommon/watchers/SharedWatcherHolding.h"

namespace qorvcommon
{

using namespace corvid;

TesseraWatcherHolder::TesseraWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* table)
    : IAutomationSubscriber(gateway), watcherTable(table)
{
}

TesseraWatcherHolder::~TesseraWatcherHolder()
{
   SetTesseraID(-1);
}

void TesseraWatcherHolder::SetTesseraID(int32 id)
{
   IAutomationUpdateGateway* gateway = GetAutomationGateway(); // the dummy one when there is none
   // Every negative id counts as -1, so clearing a holder that has no watcher, as the destructor
   // may do, ends here.
   if (GetTesseraID() == ((id < 0) ? -1 : id)) return;

   ITesseraChangeWatcher* self = this;
   (void)LeaveSharedWatcher(heldWatcher, self, true);
   if (id < 0) return;

   const uint32 key = static_cast<uint32>(id);
   // The callback captures key and gateway by value, so it does not refer back to this call's
   // locals.
   TakeSharedWatcher(heldWatcher, watcherTable, key, self,
                     [key, gateway] { return newnothrow RefCountableTesseraWatcher(key, gateway); });
}

const String& TesseraWatcherHolder::GetTrisetNameForPosition(const Point& position, int16 rowKey,
                                                             int32& trisetHint) const
{
   static const String none("none");
   return heldWatcher() ? heldWatcher()->GetTrisetNameForPosition(position, rowKey, trisetHint) : none;
}

} // namespace qorvcommon
