/*
 * Defines the shared field names and one disconnect notice, made on the first call and handed out
 * again on later ones.
 */
#include "qorvcommon/glue/CoreConnectionNotices.h"
#include "corvid/util/ProcessWide.h"

namespace qorvcommon
{

const String WRAPPER_NAME_WRAPPEDMESSAGE("_w");
const String CCS_NAME_DEST("dst");
const String _keepaliveTag("ccs_kip");

const MessageRef& GetCoreDisconnectNotice()
{
   static const ProcessWide<MessageRef> _disconnectMsg(GetMessageFromPool(CONNECTION_COMMAND_DISCONNECTED));
   return _disconnectMsg.Get();
}

} // namespace qorvcommon
