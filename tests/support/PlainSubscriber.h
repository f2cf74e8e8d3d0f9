// A control-point subscriber that overrides nothing, for tests that only need one to exist or to attach.
#ifndef TESTS_SUPPORT_PLAINSUBSCRIBER_H
#define TESTS_SUPPORT_PLAINSUBSCRIBER_H

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon_test
{

class PlainSubscriber : public qorvcommon::IControlPointValueSubscriber
{
public:
   using IControlPointValueSubscriber::IControlPointValueSubscriber;
};

} // namespace qorvcommon_test

#endif
