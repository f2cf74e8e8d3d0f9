#include "qorvcommon/derived/DerivedRecordCatalogue.h"

#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/derived/DBObjectAttributeCallbackRecords.h"
#include "qorvcommon/derived/DeckPositionCallbackRecord.h"
#include "qorvcommon/derived/EffectiveCallbackRecords.h"
#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/derived/InputlessCallbackRecords.h"
#include "qorvcommon/derived/MatrixLevelCallbackRecord.h"
#include "qorvcommon/derived/MatrixRowNameOrCommentCallbackRecord.h"
#include "qorvcommon/derived/MatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PointDetailCallbackRecord.h"
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PollingCallbackRecord.h"
#include "qorvcommon/derived/RBEnvelopeCallbackRecord.h"
#include "qorvcommon/derived/SystemTimeBaseCallbackRecord.h"
#include "qorvcommon/derived/TesseraMapCallbackRecords.h"
#include "qorvcommon/derived/TestIndexCallbackRecord.h"
#include "qorvcommon/derived/TimeCountCallbackRecords.h"
#include "qorvcommon/derived/TrajectoryMovingCallbackRecords.h"
#include "qorvcommon/derived/TrajectoryPlaybackCallbackRecords.h"
#include "qorvcommon/derived/WrapperCallbackRecords.h"
#include "qorvcommon/util/LinkAnchor.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Puts the new record into a reference, then sets it up with setUp(record); null (after the warning) for no
 *  record. */
template <class R, class SetUp>
CallbackRecordRef FinishRecord(R* record, SetUp setUp)
{
   if (record == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return CallbackRecordRef();
   }
   CallbackRecordRef ret(record);
   setUp(*record);
   return ret;
}

/** The plain set-up on the hub. */
template <class R>
CallbackRecordRef SetUpRecord(R* record, BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address)
{
   return FinishRecord(record, [&](R& r) { r.SetupCallback(hub, address); });
}

/** A record from its class's process-wide pool, which keeps up to spares free records; null (the pool has warned)
 *  when it has none. */
template <class R, uint32 spares>
R* ObtainPooled()
{
   static ProcessWide<ObjectPool<R, 4096>> pool(spares);
   return pool->ObtainObject();
}

/** A pooled record with the plain set-up. */
template <class R, uint32 spares>
CallbackRecordRef MakePooled(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                             IAutomationUpdateGateway* automationGateway)
{
   (void)automationGateway;
   R* record = ObtainPooled<R, spares>();
   return record ? SetUpRecord(record, hub, address) : CallbackRecordRef();
}

/** A default-constructed record of its own. */
template <class R>
CallbackRecordRef NewRecord(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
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

/** A record that reads a field of a database node through the automation gateway. */
template <class R>
CallbackRecordRef MakeDBAttribute(R* record, const ControlPointAddress& address,
                                  BasicControlPointValueUpdateGateway* hub, IAutomationUpdateGateway* automationGateway)
{
   return FinishRecord(record, [&](R& r) { r.SetupCallbackEx(hub, address, automationGateway); });
}

template <class R>
CallbackRecordRef MakeNewDBAttribute(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                                     IAutomationUpdateGateway* automationGateway)
{
   return MakeDBAttribute(newnothrow R, address, hub, automationGateway);
}

template <class R, uint32 spares>
CallbackRecordRef MakePooledDBAttribute(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                                        IAutomationUpdateGateway* automationGateway)
{
   R* record = ObtainPooled<R, spares>();
   return record ? MakeDBAttribute(record, address, hub, automationGateway) : CallbackRecordRef();
}

/** [Reelbank, Dropout, Status, unit]: true for two seconds after each dropout of the unit. */
CallbackRecordRef MakeAfterEvent(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                                 IAutomationUpdateGateway*)
{
   return FinishRecord(newnothrow AfterEventCallbackRecord,
                       [&](AfterEventCallbackRecord& r)
                       {
                          r.SetupCallbackEx(hub, address, AfterEventCallbackRecord::GetDropoutEventAddress(address), 0,
                                            RECENT_DROPOUT_WINDOW_NANOS);
                       });
}

/** The active channel sets, asked for at most every half second. */
CallbackRecordRef MakePolling(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                              IAutomationUpdateGateway*)
{
   return FinishRecord(newnothrow PollingCallbackRecord, [&](PollingCallbackRecord& r)
                       { r.SetupCallbackEx(hub, address, CHANNEL_SET_POLL_PERIOD_NANOS); });
}

/** A deck track's gain, on the hub's deck watchers. */
CallbackRecordRef MakeEnvelope(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* hub,
                               IAutomationUpdateGateway*)
{
   return SetUpRecord(newnothrow RBEnvelopeCallbackRecord(hub ? &hub->GetReelbankDeckWatchers() : nullptr), hub,
                      address);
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
    {4, &NewRecord<DeckPositionCallbackRecord>},
    {5, &MakeWithTrajectoryWatchers<MatrixRowPositionCallbackRecord>},
    {6, &MakeWithTrajectoryWatchers<EffectiveTrajectoryParameterCallbackRecord>},
    {8, &NewRecord<AutomationActiveDurationCallbackRecord>},
    {9, &MakeWithTrajectoryWatchers<MatrixRowTrajectoryPositionCallbackRecord>},
    {10, &NewRecord<AddressInfoCallbackRecord>},
    {12, &NewRecord<SystemTimeBaseCallbackRecord>},
    {13, &MakeAfterEvent},
    {14, &MakePolling},
    {15, &NewRecord<TestIndexCallbackRecord>},
    {16, &MakeNewDBAttribute<NetworkSettingsCallbackRecord>},
    {17, &MakeWithTesseraWatchers<TrisetNameCallbackRecord>},
    {18, &NewRecord<MTCCountCallbackRecord>},
    {20, &NewRecord<PointDetailCallbackRecord>},
    {21, &MakeEnvelope},
    {22, &MakePooled<EffectiveLevelCallbackRecord, 1000>},
    {23, &MakePooled<EffectiveSoloCallbackRecord, 500>},
    {24, &MakePooledDBAttribute<NameOrCommentCallbackRecord, 100>},
    {25, &MakePooled<EffectiveDelayCallbackRecord, 500>},
    {26, &MakePooled<StringWrapperCallbackRecord, 100>},
    {27, &MakePooled<NormalizedWrapperCallbackRecord, 100>},
    {28, &NewRecord<MatrixRowTrajectoryMovingCallbackRecord>},
    {29, &NewRecord<UDPPanicCallbackRecord>},
    {30, &MakeNewDBAttribute<AVBFailoverCallbackRecord>},
    {32, &MakeWithTesseraWatchers<TesseraStatusCallbackRecord>},
    {33, &NewRecord<IntroDurationCallbackRecord>},
    {34, &MakeNewDBAttribute<AVBPresentationTimeCallbackRecord>},
    {35, &MakePooled<MatrixRowNameOrCommentCallbackRecord, 100>},
    {36, &NewRecord<SystemTimeBaseDevianceCallbackRecord>},
    {37, &NewRecord<PolarMatrixRowPositionCallbackRecord>},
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
