#include "qorvcommon/gateways/IUpdateGateway.h"

namespace qorvcommon
{

void IUpdateGateway::BeginGatewayMessageReceivedBatch()
{
   if (_receivedBatchNestCount.Increment())
   {
      if (++_receivedBatchGeneration == 0) _receivedBatchGeneration = 1;
   }
}

void IUpdateGateway::EndGatewayMessageReceivedBatch()
{
   // Reported as the nest counter itself reports it, so that logs read the same whichever side trips it.
   if (_receivedBatchNestCount.GetCount() <= 0)
      corvid::AssertionFailed("submodules/qorvcommon/submodules/corvid/util/NestCount", "Decrement", 24,
                              "NestCount Decremented to below zero!");
   (void)_receivedBatchNestCount.Decrement();
}

} // namespace qorvcommon
