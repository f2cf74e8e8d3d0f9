// The holder through which a derived record holds a shared Tessera map: it passes the map's change notices on to
// its target (the record).
#ifndef QORVCOMMON_DERIVED_PROXYTESSERAWATCHERHOLDER_H
#define QORVCOMMON_DERIVED_PROXYTESSERAWATCHERHOLDER_H

#include "qorvcommon/watchers/TesseraWatcherHolder.h"

namespace qorvcommon
{

class ProxyTesseraWatcherHolder : public TesseraWatcherHolder
{
public:
   ProxyTesseraWatcherHolder(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* tesseraWatchers)
       : TesseraWatcherHolder(automationGateway, tesseraWatchers)
   {
   }

   /** Who hears of the held map's changes (not owned); null: nobody. */
   void SetTarget(ITesseraChangeWatcher* target) { _target = target; }

   void WatchedTesseraChanged() override
   {
      if (_target) _target->WatchedTesseraChanged();
   }

private:
   ITesseraChangeWatcher* _target = nullptr;
};

} // namespace qorvcommon

#endif
