// What the channel subscribers need of a connection module: the two gateways of its connection, valid for the
// module's whole life.
#pragma once

namespace qorvcommon
{
class IAutomationUpdateGateway;
class IControlPointValueUpdateGateway;
} // namespace qorvcommon

class ITesseraConnectionModule
{
public:
   virtual ~ITesseraConnectionModule() = default;

   /** The connection's full control-point gateway; null only for a module without one. */
   virtual qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() = 0;

   /** The connection's automation-database gateway; null only for a module without one. */
   virtual qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() = 0;
};
