// What an ordinary values-updated message costs the receiver, to count in instructions (callgrind) against the library
// of several trees: a hub behind a network gateway, as a connection chains them, whose subscriber follows 14 addresses.
//   OneAddressUpdateCost message ROUNDS   one-address messages read from their flat bytes and handed to the network
//                                          gateway in a received batch each, inside BenchReceiveMessages
//   OneAddressUpdateCost hub ROUNDS       the hub alone: its ControlPointsUpdated of a one-address set in a received
//                                          batch each, inside BenchHubUpdates
// Built by bench/receivedcost/run against each tree; uses only what the library offered at 0c0051a.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvid/system/SetupSystem.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class CountingSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override { callbacks++; }
   uint64 callbacks = 0;
};

ControlPointAddress Followed(int i)
{
   return ControlPointAddress(1, 9 - (i % 10), 3 * i, 63 - 2 * i);
}

ControlPointValue Int32Value(int32 v)
{
   ControlPointValue ret;
   ret.SetValueInt32(v);
   return ret;
}

} // namespace

/** A hub behind a network gateway (no transmitter: nothing is sent), the subscriber following 14 addresses. */
class Chain
{
public:
   Chain()
   {
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>(&network, false));
      network.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(hub(), false));
      subscriber.SetMixerGateway(hub(), false);
      network.BeginNetworkReceiveBatch(nullptr);
      network.ConnectedToNetwork(nullptr);
      network.EndNetworkReceiveBatch(nullptr);
      ListAddressSet followed;
      for (int i = 0; i < 14; i++) (void)followed.GetAddresses().AddTail(Followed(i));
      (void)hub()->AddMixerSubscription(followed, &subscriber);
   }
   ~Chain()
   {
      subscriber.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>());
   }

   NetworkControlPointValueUpdateGateway network{nullptr, 200};
   Ref<BasicControlPointValueUpdateGateway> hub{
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr)};
   CountingSubscriber subscriber;
};

extern "C" [[gnu::noinline]] void BenchReceiveMessages(Chain& chain, const std::vector<uint8>& bytes, int rounds)
{
   for (int r = 0; r < rounds; r++)
   {
      const MessageRef msg = GetMessageFromPool();
      (void)msg()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
      chain.network.BeginNetworkReceiveBatch(nullptr);
      (void)chain.network.MessageReceivedFromNetwork(msg, nullptr);
      chain.network.EndNetworkReceiveBatch(nullptr);
   }
}

extern "C" [[gnu::noinline]] void BenchHubUpdates(Chain& chain, const IControlPointAddressSet& addresses,
                                                  const IControlPointValueSet& values, int rounds)
{
   for (int r = 0; r < rounds; r++)
   {
      chain.hub()->BeginGatewayMessageReceivedBatch();
      chain.hub()->ControlPointsUpdated(addresses, values);
      chain.hub()->EndGatewayMessageReceivedBatch();
   }
}

int main(int argc, char** argv)
{
   if ((argc < 3) || ((strcmp(argv[1], "message") != 0) && (strcmp(argv[1], "hub") != 0)))
   {
      fprintf(stderr, "usage: %s message|hub ROUNDS\n", argv[0]);
      return 2;
   }
   const int rounds = atoi(argv[2]);
   CompleteSetupSystem setup;
   Chain chain;
   ListAddressSet one;
   (void)one.GetAddresses().AddTail(Followed(0));
   const SingleValueSet value(Int32Value(1));
   // One round before counting: pools and tables are filled once, as in a running program.
   const MessageRef sent = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &one, &value);
   std::vector<uint8> bytes(sent()->FlattenedSize());
   sent()->Flatten(bytes.data());
   BenchReceiveMessages(chain, bytes, 1);
   BenchHubUpdates(chain, one, value, 1);
   if (strcmp(argv[1], "message") == 0)
      BenchReceiveMessages(chain, bytes, rounds);
   else
      BenchHubUpdates(chain, one, value, rounds);
   printf("callbacks %llu\n", static_cast<unsigned long long>(chain.subscriber.callbacks));
   return 0;
}
