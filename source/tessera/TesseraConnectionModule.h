// The library's connection module as the channel subscribers see it: the same module, with its two gateways
// handed out through the plug-in's connection-module interface.
#pragma once

#include "qorvcommon/glue/CoreConnectionModule.h"
#include "tessera/ITesseraConnectionModule.h"

class TesseraConnectionModule : public qorvcommon::CoreConnectionModule, public ITesseraConnectionModule
{
public:
   using qorvcommon::CoreConnectionModule::CoreConnectionModule;

   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override
   {
      return qorvcommon::CoreConnectionModule::GetMixerGateway();
   }
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override
   {
      return qorvcommon::CoreConnectionModule::GetAutomationGateway();
   }
};
