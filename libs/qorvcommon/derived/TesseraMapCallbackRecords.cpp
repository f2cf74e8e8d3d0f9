/*
 * Derives two values from a shared tessera map: the name of the triset at a matrix row's position,
 * and the map's warning flags. The first record learns its map and position from control points
 * and stays disabled until the map is downloaded and the position is a point. The second takes the
 * map ID straight from its own address and subscribes no control points here. Both give up the map
 * by setting the ID to -1 on reset.
 */
#include "qorvcommon/derived/TesseraMapCallbackRecords.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

// ---- TrisetNameCallbackRecord ----

TrisetNameCallbackRecord::TrisetNameCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                   SharedWatcherTable* tesseraWatchers)
    : _map(automationGateway, tesseraWatchers)
{
   // The holder forwards map changes only to its target, so without this call the record would not
   // hear of them.
   _map.SetTarget(this);
}

void TrisetNameCallbackRecord::ResetCallback()
{
   // Detaching first drops the input subscriptions before the map and position they feed are
   // cleared.
   SyntheticCallbackRecord::ResetCallback();
   _map.SetTesseraID(-1);
   _position = ControlPointValue();
}

void TrisetNameCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                             const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   const int16 side = address.GetToken(4), row = address.GetToken(5);
   // The map ID is looked up by side and row, the position by row alone.
   const ListAddressSet inputs(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, side, row),
                               ControlPointAddress(tok::MatrixRow, tok::Position, row));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void TrisetNameCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
   if (address.GetToken(1) == tok::Position)
      _position = value;
   else if (address.GetToken(1) == tok::Tessera)
      _map.SetTesseraID(value.GetValueInt32(-1));
   ScheduleUpdateSyntheticValue();
}

bool TrisetNameCallbackRecord::IsSynthesisEnabled() const
{
   const RefCountableTesseraWatcher* w = _map.GetTesseraWatcher();
   // The point check also keeps CalculateSyntheticValue() from looking up a name for a position
   // that has not arrived.
   return (w) && (w->downloaded) && (_position.GetValueType() == VALUE_TYPE_POINT);
}

ControlPointValue TrisetNameCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   ret.SetValueString(_map.GetTrisetNameForPosition(_position.GetValuePoint(), GetAddress().GetToken(5), _hint));
   return ret;
}

// ---- TesseraStatusCallbackRecord ----

void TesseraStatusCallbackRecord::ResetCallback()
{
   SetTesseraID(-1);
   SyntheticCallbackRecord::ResetCallback();
}

void TesseraStatusCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   int32 id = -1;
   if (address.GetToken(0) != 0)
   {
      const int16 index = address.GetToken(2);
      // The address holds the map ID less one: token 4 means map 5, and ID 0 has a token of its
      // own. A 0 in token 0 leaves the ID at -1, for no map.
      id = (index == ONE_BASED_ZERO_TOKEN) ? 0 : (static_cast<int32>(index) + 1);
   }
   SetTesseraID(id);
   const RefCountableTesseraWatcher* w = GetTesseraWatcher();
   // The watcher is shared, so its map may be downloaded already; the flags are then published at
   // once.
   if ((w) && (w->downloaded)) UpdateSyntheticValue();
}

ControlPointValue TesseraStatusCallbackRecord::CalculateSyntheticValue() const
{
   const RefCountableTesseraWatcher* w = GetTesseraWatcher();
   ControlPointValue ret;
   // Without a watcher the status is 0, the same as for a map with no flags set.
   ret.SetValueInt32(w ? static_cast<int32>(w->GetTesseraWarningFlags()) : 0);
   return ret;
}

} // namespace qorvcommon
