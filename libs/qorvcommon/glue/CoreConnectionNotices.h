// The internal notices of a connection, which never leave the process, and the field names that go with them.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONNOTICES_H
#define QORVCOMMON_GLUE_CORECONNECTIONNOTICES_H

#include "corvid/message/Message.h"

namespace qorvcommon
{

using namespace corvid;

enum : uint32
{
   CONNECTION_COMMAND_CONNECTED = 0x63636363,    // 'cccc': a link connected; "dst" names where
   CONNECTION_COMMAND_DISCONNECTED = 0x63636364, // 'cccd': a link was cut
   CONNECTION_COMMAND_WRAPPED = 0x63636365,      // 'ccce': one message for the automation link, in "_w"
   CONNECTION_COMMAND_PULSE_DEMAND = 0x63636366, // 'cccf': the owner started needing the local pulse
};

inline constexpr uint32 CORE_KEEPALIVE_WHAT = 0x21506339;      // '!Pc9'
inline constexpr uint32 CORE_KEEPALIVE_ECHO_WHAT = 0x21507235; // '!Pr5'

extern const String WRAPPER_NAME_WRAPPEDMESSAGE; // "_w"
extern const String CCS_NAME_DEST;               // "dst"
extern const String _keepaliveTag;               // "ccs_kip"

/** The process-wide 'cccd' notice. */
const MessageRef& GetCoreDisconnectNotice();

/** The thread side of a connection, as its sessions see it. */
class ICoreConnectionThreadPort
{
public:
   virtual ~ICoreConnectionThreadPort() = default;

   /** A message from a link (or a link notice) for the owner's thread. */
   virtual void EnqueueReplyMessage(bool automationLink, const MessageRef& msg) = 0;

   /** Whether so much from the link waits for the owner's thread that the link must not be read for now; the
    *  thread is woken once the owner has caught up. */
   virtual bool IsReplyQueueFull(bool automationLink) = 0;

   /** Takes the next message the owner queued for the thread, without waiting; a negative result when none is
    *  left. A null message asks the thread to end. */
   virtual int32 TakeNextOwnerMessage(MessageRef& retMsg) = 0;

   /** Asks the owner's thread for its local pulse. */
   virtual void RequestLocalPulse() = 0;

   /** Any thread: whether the owner needs the local pulse now. While it does not, the thread sleeps through it;
    *  when the owner starts needing it, a CONNECTION_COMMAND_PULSE_DEMAND message comes in. */
   virtual bool IsLocalPulseWanted() const { return true; }
};

} // namespace qorvcommon

#endif
