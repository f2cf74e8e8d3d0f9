/*
 * Chooses and builds the record for an address from its synthesis policy. Makers sit in a table
 * indexed by policy, which registration fills and each request reads; a policy without a maker
 * falls back to a pooled plain record. The table slots and the history length are atomic, so they
 * may be set and read from different threads. A maker should be registered before its addresses
 * are requested, since plain records already handed out are not replaced.
 */
#include "qorvcommon/gateways/CallbackRecordFactory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/settings/CoreSettings.h"

using namespace corvid;

namespace qorvcommon
{

static constexpr uint32 SYSTEM_TIME_BASE_POLICY = 12;

// Static storage starts every slot at null, meaning no maker. The extra slot makes the last
// synthesized policy a valid index.
static std::atomic<CallbackRecordMaker> _makers[CP_SYNTHESIS_POLICY_LAST_SYNTHESIZED + 1];
static std::atomic<uint32> _maxSystemTimeBaseHistoryLength{200};
static std::once_flag _timeBaseFlagOnce;

static ObjectPool<CallbackRecord, 4096>& GetPlainRecordPool()
{
   static ProcessWide<ObjectPool<CallbackRecord, 4096>> pool(PLAIN_CALLBACK_RECORD_POOL_SPARES);
   return pool.Get();
}

static bool IsPlainPolicy(uint32 policy)
{
   // The range test also guards the index into _makers: with policies 1 to 37 synthesized, 0 and
   // 38 count as plain and never reach the table.
   return (policy < CP_SYNTHESIS_POLICY_FIRST_SYNTHESIZED) || (policy > CP_SYNTHESIS_POLICY_LAST_SYNTHESIZED) ||
          (policy == 7) || (policy == 11) || (policy == 19) || (policy == 31);
}

status_t SetCallbackRecordMaker(uint32 policy, CallbackRecordMaker maker)
{
   if (IsPlainPolicy(policy)) return B_BAD_ARGUMENT;
   _makers[policy].store(maker);
   return B_NO_ERROR;
}

CallbackRecordMaker GetCallbackRecordMaker(uint32 policy)
{
   return IsPlainPolicy(policy) ? nullptr : _makers[policy].load();
}

void SetMaxSystemTimeBaseHistoryLength(uint32 length)
{
   // A length of 0 becomes 1, and 70000 becomes 65536.
   _maxSystemTimeBaseHistoryLength.store(
       (length < 1) ? 1
                    : ((length > MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH) ? MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH : length));
}

uint32 GetMaxSystemTimeBaseHistoryLength()
{
   return _maxSystemTimeBaseHistoryLength.load();
}

void ApplyMaxTimeBaseHistoryLengthText(const String& text)
{
   // Read signed, so that a negative number means "as short as possible" rather than about four billion.
   const long long parsed = strtoll(text.Cstr(), nullptr, 10);
   // The limits are applied before narrowing to 32 bits: 4294967297 gives 65536 here, where a
   // plain cast would give 1. Text without a leading number parses as 0 and so gives 1.
   const uint32 length = (parsed < 1) ? 1u
                         : (parsed > static_cast<long long>(MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH))
                             ? MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH
                             : static_cast<uint32>(parsed);
   LogTime(LOG_LEVEL_WARNINGS, "max_timebase_history_length: CallingSetMaxSystemTimeBaseHistoryLength(%u)\n", length);
   SetMaxSystemTimeBaseHistoryLength(length);
}

CallbackRecordRef GetCallbackRecordFromPool(const ControlPointAddress& address,
                                            BasicControlPointValueUpdateGateway* hub,
                                            IAutomationUpdateGateway* automationGateway, bool allowSynthesis)
{
   const uint32 policy = static_cast<uint32>(GetAddressInfo(address).GetSynthesisPolicy());
   if ((allowSynthesis) && (!IsPlainPolicy(policy)))
   {
      if (policy == SYSTEM_TIME_BASE_POLICY)
      {
         // Threads arriving during the first call wait here, so none makes its record before the
         // flag is applied. A flag that is present replaces a length set earlier; without it that
         // length, or the initial 200, stands.
         std::call_once(_timeBaseFlagOnce,
                        []
                        {
                           String value;
                           if (IsDebugFlagEnabled("max_timebase_history_length", value))
                              ApplyMaxTimeBaseHistoryLengthText(value);
                        });
      }
      // The slot is loaded once, so a maker removed by another thread between the test and the
      // call cannot turn into a call through null.
      const CallbackRecordMaker maker = _makers[policy].load();
      if (maker) return maker(address, hub, automationGateway);
      // Without a maker for this policy (none registered in this program) the address gets a plain record.
   }

   CallbackRecord* record = GetPlainRecordPool().ObtainObject(); // warns on failure
   if (record == nullptr) return CallbackRecordRef();
   record->SetAddress(address);
   return CallbackRecordRef(record);
}

} // namespace qorvcommon
