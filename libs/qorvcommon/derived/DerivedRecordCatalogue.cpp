#include "qorvcommon/derived/DerivedRecordCatalogue.h"

#include "corvid/util/ObjectPool.h"
#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/derived/MatrixLevelCallbackRecord.h"
#include "qorvcommon/derived/MatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/SystemTimeBaseCallbackRecord.h"
#include "qorvcommon/derived/TrajectoryMovingCallbackRecords.h"
#include "qorvcommon/derived/TrajectoryPlaybackCallbackRecords.h"
#include "qorvcommon/util/LinkAnchor.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Puts the new record into a reference, then sets it up on the hub; null (after the warning) for no record. */
template <class R>
CallbackRecordRef SetUpRecord(R* record, BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address)
{
   if (record == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return CallbackRecordRef();
   }
   CallbackRecordRef ret(record);
   record->SetupCallback(hub, address);
   return ret;
}

/** A record from its class's process-wide pool, which keeps up to spares free records. */
template <class R, uint32 spares>
CallbackRecordRef MakePooled(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                             IAutomationUpdateGateway* automationGateway)
{
   (void)automationGateway;
   static ObjectPool<R, 4096> pool(spares);
   R* record = pool.ObtainObject();
   if (record == nullptr) return CallbackRecordRef(); // the pool has warned
   return SetUpRecord(record, hub, address);
}

/** A default-constructed record of its own. */
template <class R>
CallbackRecordRef MakeNew(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                          IAutomationUpdateGateway* automationGateway)
{
   (void)automationGateway;
   return SetUpRecord(newnothrow R, hub, address);
}

/** A record that holds a trajectory watcher, on the automation gateway and the hub's trajectory watchers. */
template <class R>
CallbackRecordRef MakeWithTrajectoryWatchers(const ControlPointAddress& address,
                                             BasicControlPointValueUpdateGateway* hub,
                                             IAutomationUpdateGateway* automationGateway)
{
   return SetUpRecord(newnothrow R(automationGateway, hub ? &hub->GetTrajectoryWatchers() : nullptr), hub, address);
}

/** A record that holds Tessera maps, on the automation gateway and the hub's map watchers. */
template <class R>
CallbackRecordRef MakeWithTesseraWatchers(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                                          IAutomationUpdateGateway* automationGateway)
{
   return SetUpRecord(newnothrow R(automationGateway, hub ? &hub->GetTesseraWatchers() : nullptr), hub, address);
}

struct CatalogueEntry
{
   uint32 policy;
   CallbackRecordMaker maker;
};

const CatalogueEntry _catalogue[] = {
    {1, &MakePooled<FadingValueCallbackRecord, 250>},
    {2, &MakePooled<FadingDecibelValueCallbackRecord, 250>},
    {3, &MakeWithTesseraWatchers<MatrixLevelCallbackRecord>},
    {5, &MakeWithTrajectoryWatchers<MatrixRowPositionCallbackRecord>},
    {6, &MakeWithTrajectoryWatchers<EffectiveTrajectoryParameterCallbackRecord>},
    {9, &MakeWithTrajectoryWatchers<MatrixRowTrajectoryPositionCallbackRecord>},
    {12, &MakeNew<SystemTimeBaseCallbackRecord>},
    {28, &MakeNew<MatrixRowTrajectoryMovingCallbackRecord>},
    {33, &MakeNew<IntroDurationCallbackRecord>},
    {36, &MakeNew<SystemTimeBaseDevianceCallbackRecord>},
    {37, &MakeNew<PolarMatrixRowPositionCallbackRecord>},
};

} // namespace

void RegisterDerivedCallbackRecordMakers()
{
   for (const CatalogueEntry& e : _catalogue) (void)SetCallbackRecordMaker(e.policy, e.maker);
}

const Queue<uint32>& GetDerivedCallbackRecordPolicies()
{
   static const Queue<uint32> policies = []
   {
      Queue<uint32> q;
      for (const CatalogueEntry& e : _catalogue) (void)q.AddTail(e.policy);
      return q;
   }();
   return policies;
}

// Registered when the program starts, before any hub can make a record.
[[maybe_unused]] static const bool _derivedMakersRegistered = (RegisterDerivedCallbackRecordMakers(), true);

} // namespace qorvcommon

// Every program that links the library gets the registration above, also one that only uses the hub.
QORVCOMMON_LINK_ANCHOR(DerivedRecordCatalogue)
