// Records read from a Tessera map through the hub's shared map watchers: the name of the triset that holds a
// matrix row's position on its map A or B, and a map's warning flags.
#ifndef QORVCOMMON_DERIVED_TESSERAMAPCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_TESSERAMAPCALLBACKRECORDS_H

#include "qorvcommon/derived/ProxyTesseraWatcherHolder.h"
#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

/** [MatrixRow, Active, Triset, Name, A or B, n]: the triset of row n's map A or B that holds the row's position
 *  ("none" outside every triset, "default" for one without a name). Sets pass on to the system. */
class TrisetNameCallbackRecord : public SyntheticCallbackRecord, public ITesseraChangeWatcher
{
public:
   TrisetNameCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* tesseraWatchers);

   /** The synthetic reset; the map is let go and the position forgotten (the hint stays). */
   void ResetCallback() override;
   /** Attaches, then subscribes the row's map id and position. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** Once the whole map is known and the position is a point. */
   bool IsSynthesisEnabled() const override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void WatchedTesseraChanged() override { UpdateSyntheticValue(); }

   corvid::int32 GetTesseraID() const { return _map.GetTesseraID(); }

private:
   mutable corvid::int32 _hint = -1;
   ControlPointValue _position;
   ProxyTesseraWatcherHolder _map;
};

/** [Tessera, Status, n]: the warning flags of map n (its id one-based as the address text writes it). */
class TesseraStatusCallbackRecord : public SyntheticCallbackRecord, public TesseraWatcherHolder
{
public:
   TesseraStatusCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* tesseraWatchers)
       : TesseraWatcherHolder(automationGateway, tesseraWatchers)
   {
   }

   /** Lets the map go, then the synthetic reset. */
   void ResetCallback() override;
   /** Attaches and takes the map's watcher; publishes at once when the map is already known. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void WatchedTesseraChanged() override { UpdateSyntheticValue(); }
};

} // namespace qorvcommon

#endif
