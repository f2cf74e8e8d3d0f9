// An automation subscriber for the harnesses that checks the batch brackets: every update arrives between a
// beginning and an ending, and batches do not nest.
#ifndef FUZZ_QORVCOMMON_BATCHCHECKINGSUBSCRIBER_H
#define FUZZ_QORVCOMMON_BATCHCHECKINGSUBSCRIBER_H

#include "FuzzSupport.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

class BatchCheckingSubscriber : public qorvcommon::IAutomationSubscriber
{
public:
   void AutomationUpdateBatchBeginning() override
   {
      FUZZ_CHECK(!inBatch);
      inBatch = true;
   }
   void AutomationUpdateBatchEnding() override
   {
      FUZZ_CHECK(inBatch);
      inBatch = false;
   }
   void AutomationEntryUpdated(const corvid::String&, const corvid::MessageRef&) override { FUZZ_CHECK(inBatch); }

   bool inBatch = false;
};

#endif
