// Helpers of the simulated-system tests: the private-network set-up and the messages the clients send.
#ifndef TESTS_TOOLS_SIMSYSTEM_SIMTESTSUPPORT_H
#define TESTS_TOOLS_SIMSYSTEM_SIMTESTSUPPORT_H

#include <net/if.h>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "simsystem/ControlPointStore.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

namespace simsystem_test
{

using namespace corvid;
using namespace simsystem;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

/** A system of two units on cv0 of the private network, with a port delta of its own. */
inline SimSystemConfig MakeTestConfig()
{
   SimSystemConfig config;
   config.systemName = "Studio Rig";
   config.portDelta = 211;
   config.portKey = 0x02010000; // UDP bank 2, TCP bank 1
   config.interfaceIndex = if_nametoindex("cv0");
   config.moduleName = "Engine";
   config.moduleType = 7;
   (void)config.serialNumbers.AddTail(4001);
   (void)config.serialNumbers.AddTail(0x80000002); // negative as int32
   config.meterPeriodMicros = 10000;
   return config;
}

/** The group of base on cv1, the interface the clients use. */
inline IPAddress GroupOnClientSide(const IPAddress& base)
{
   Queue<uint32> idx;
   (void)idx.AddTail(if_nametoindex("cv1"));
   Queue<IPAddress> groups;
   (void)qorvcommon::MakeIPv6MulticastAddresses(base, idx, groups);
   return groups.HeadWithDefault();
}

/** A control-point command or reply with its address and value sets ("a", "v"). */
inline MessageRef MakeSetsMessage(uint32 what, const Queue<ControlPointAddress>& addresses,
                                  const Queue<ControlPointValue>* values = nullptr)
{
   MessageRef msg = GetMessageFromPool(what);
   qorvcommon::ListAddressSet a;
   (void)a.GetAddresses().CopyFrom(addresses);
   MessageRef aArchive = GetMessageFromPool();
   (void)a.SaveToArchive(*aArchive());
   (void)msg()->AddMessage("a", aArchive);
   if (values)
   {
      qorvcommon::ListValueSet v;
      (void)v.GetValues().CopyFrom(*values);
      MessageRef vArchive = GetMessageFromPool();
      (void)v.SaveToArchive(*vArchive());
      (void)msg()->AddMessage("v", vArchive);
   }
   return msg;
}

template <typename T>
Queue<T> QueueOf(std::initializer_list<T> items)
{
   Queue<T> q;
   for (const T& t : items) (void)q.AddTail(t);
   return q;
}

inline ControlPointValue FloatValue(float f)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   return v;
}

/** The addresses and values of a reply. */
inline bool ReadReply(const Message& reply, Queue<ControlPointAddress>& a, Queue<ControlPointValue>& v)
{
   return ReadAddressSet(reply, "a", 0, a).IsOK() && ReadValueSet(reply, "v", 100000, v).IsOK();
}

} // namespace simsystem_test

#endif
