// The interface through which a Tessera watcher tells whoever holds it that the map's contents have changed.
#ifndef QORVCOMMON_WATCHERS_ITESSERACHANGEWATCHER_H
#define QORVCOMMON_WATCHERS_ITESSERACHANGEWATCHER_H

namespace qorvcommon
{

class ITesseraChangeWatcher
{
public:
   ITesseraChangeWatcher() = default;
   virtual ~ITesseraChangeWatcher() = default;

   /** Called synchronously after the watched map's nodes, links or triangle sets changed. */
   virtual void WatchedTesseraChanged() = 0;
};

} // namespace qorvcommon

#endif
