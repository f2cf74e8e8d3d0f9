// A network control-point gateway between a recording transmitter and a recording reverse proxy, with helpers to
// write values and read back what was sent.
#ifndef TESTS_QORVCOMMON_GATEWAYS_NETWORKGATEWAYFIXTURE_H
#define TESTS_QORVCOMMON_GATEWAYS_NETWORKGATEWAYFIXTURE_H

#include <initializer_list>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "support/MessageTestUtil.h"
#include "support/RecordingNetworkTransmitter.h"
#include "support/RecordingReverseProxy.h"

namespace qorvcommon_test
{

// All test addresses share the first argument 0x8018 and differ only in i, so one int is enough to
// name a control point in a test.
inline ControlPointAddress Addr(int i)
{
   return ControlPointAddress(0x8018, i);
}

inline ControlPointValue Val(float f)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   return v;
}

// Turns a plain word into flags, bit i of the word becoming flag i: 0x5 sets flags 0 and 2. Bits
// at or above NUM_MIXER_FLAGS are ignored.
inline MixerFlags Flags(uint32 word)
{
   MixerFlags f;
   for (uint32 i = 0; i < NUM_MIXER_FLAGS; i++)
      if (word & (1u << i)) f.SetBit(i);
   return f;
}

inline ListAddressSet LevelAddrs(std::initializer_list<int> ids)
{
   ListAddressSet s;
   for (int i : ids) (void)s.GetAddresses().AddTail(Addr(i));
   return s;
}

// Keeps the order given, as LevelAddrs does, so the nth value belongs to the nth address when both
// go into one write.
inline ListValueSet FloatVals(std::initializer_list<float> fs)
{
   ListValueSet s;
   for (float f : fs) (void)s.GetValues().AddTail(Val(f));
   return s;
}

/** What a sent command carries in "a" (item index) and "v", as RecordingReverseProxy::Pairs() texts. */
inline std::string SentPairs(const Message& msg)
{
   ConstAddressSetRef a = GetAddressSet(msg);
   ConstValueSetRef v = GetValueSet(msg);
   return ((a()) && (v())) ? RecordingReverseProxy::Pairs(*a(), *v()) : std::string("(missing)");
}

// The flags as the word that Flags() takes, so the two can be compared directly. A message without
// the field reads as 0, the same as one sent with no flag set.
inline uint32 SentFlags(const Message& msg)
{
   int32 f = 0;
   return msg.FindInt32("flags", f).IsOK() ? static_cast<uint32>(f) : 0u;
}

class NetworkGatewayTest : public ::testing::Test
{
protected:
   static constexpr uint32 CHUNK = 200;

   // The gateway gets the addresses of tx and cookie, which are members of the fixture, and an
   // empty reference in between; the reverse proxy is set in the body.
   NetworkGatewayTest()
       : gateway(new NetworkControlPointValueUpdateGateway(&tx, Ref<IControlPointValueUpdateGateway>(), &cookie, CHUNK))
   {
      // The false makes this reference uncounted. The hub is a member of the fixture, so a counted
      // reference must not try to delete it.
      gateway()->SetReverseProxy(Ref<IControlPointValueUpdateGateway>(&hub, false));
   }

   status_t Write(std::initializer_list<int> ids, std::initializer_list<float> values, uint32 flags = 0)
   {
      return gateway()->SetControlPointValues(LevelAddrs(ids), FloatVals(values), nullptr, Flags(flags));
   }

   /** The last message handed to the transmitter. */
   const Message& Last() const { return *tx.sent.back().msg(); }

   int cookie = 0;
   RecordingNetworkTransmitter tx;
   RecordingReverseProxy hub;
   // Declared last and therefore destroyed first, while the transmitter, hub and cookie it was
   // given still exist.
   Ref<NetworkControlPointValueUpdateGateway> gateway;
};

} // namespace qorvcommon_test

#endif
