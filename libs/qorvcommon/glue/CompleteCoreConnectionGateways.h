// The connection's gateway chains as the connection module uses them: the complete automation gateway (with
// batch tracking) and the complete control-point gateway on top of it, chunked at 200 values.
#ifndef QORVCOMMON_GLUE_COMPLETECORECONNECTIONGATEWAYS_H
#define QORVCOMMON_GLUE_COMPLETECORECONNECTIONGATEWAYS_H

#include "qorvcommon/glue/ICoreConnectionGateways.h"

namespace qorvcommon
{

/** The factory that CoreConnectionModule takes for a real connection. */
ICoreConnectionGateways* MakeCompleteCoreConnectionGateways(INetworkTransmitter& transmitter);

} // namespace qorvcommon

#endif
