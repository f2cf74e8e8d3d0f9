/*
 * Takes one client's messages from its gateway, answers pings on the spot and passes the rest to
 * the control-point store or the automation tree, picked by the link kind that the factory hands
 * to each session. Both are given the session ID with every message, and the same ID tells them
 * what to forget when the link goes. Silence and the queue limit are applied in
 * AddOutgoingMessage(), which the pongs pass through as well; WriteRaw() goes round both.
 */
#include "simsystem/LinkSession.h"

#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/util/DataIO.h"
#include "corvid/util/SysLog.h"
#include "simsystem/SimSystem.h"

namespace simsystem
{

static const uint32 PING_PLAIN = 0x21506339; // '!Pc9'
static const uint32 PONG_PLAIN = 0x21507235; // '!Pr5'
static const uint32 PING_CORE = 0x4375654E;  // 'CueN'
static const uint32 PONG_CORE = 0x43726583;  // 'Cre' 0x83

MessageRef MakePong(const Message& ping)
{
   uint32 pongWhat;
   if (ping.what == PING_PLAIN)
      pongWhat = PONG_PLAIN;
   else if (ping.what == PING_CORE)
      pongWhat = PONG_CORE;
   else
      return MessageRef();
   // The pong starts as a copy of the ping, so fields this code knows nothing about come back too
   // and the client can match them.
   MessageRef pong = GetMessageFromPool(ping);
   if (pong() == nullptr) return pong;
   pong()->what = pongWhat;
   return pong;
}

AbstractMessageIOGatewayRef LinkSession::CreateGateway()
{
   MessageIOGateway* gw = newnothrow MessageIOGateway();
   if (gw == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return AbstractMessageIOGatewayRef();
   }
   gw->SetMaxIncomingMessageSize(MAX_LINK_MESSAGE_BYTES);
   return AbstractMessageIOGatewayRef(gw);
}

void LinkSession::AboutToDetachFromServer()
{
   // This has to be the same object that MessageReceivedFromGateway() feeds for this kind, or what
   // it holds under this ID would stay behind.
   if (_kind == LinkKind::ControlPoints)
      _system.GetStore().ForgetLink(GetSessionID());
   else
      _system.GetTree().ForgetLink(GetSessionID());
   AbstractReflectSession::AboutToDetachFromServer();
}

status_t LinkSession::AddOutgoingMessage(const MessageRef& msg)
{
   // Reporting success lets the callers carry on as if the message had gone, so the silence shows
   // only at the client's end.
   if (_system.IsLinkSilent(_kind)) return B_NO_ERROR; // a silent link sends nothing
   // With a limit of 100, a message that finds 99 waiting is queued and one that finds 100 is
   // dropped.
   if (GetNumQueuedMessages() >= _system.GetConfig().maxQueuedMessagesPerLink)
   {
      // Only the first drop on a link is logged; later ones just raise the count, so one slow
      // client does not flood the log.
      if (_numDropped++ == 0)
         LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Link %s reads too slowly, dropping messages\n",
                 GetSessionIDString().Cstr());
      return B_BAD_ARGUMENT;
   }
   return AbstractReflectSession::AddOutgoingMessage(msg);
}

uint32 LinkSession::GetNumQueuedMessages() const
{
   // Without a gateway nothing can be waiting, so the count is 0.
   const AbstractMessageIOGateway* gw = GetGateway()();
   return gw ? gw->GetOutgoingMessageQueue().GetNumItems() : 0;
}

void LinkSession::MessageReceivedFromGateway(const MessageRef& msg, void*)
{
   // A silent link ignores its input as well, so what the client sends changes nothing in the
   // store or the tree.
   if ((msg() == nullptr) || _system.IsLinkSilent(_kind)) return;

   // Keepalives ("ccs_kip"), tagged pings, batch-tracking pings and subscription-source tags all come back as
   // they were sent, under the reply's what-code.
   const MessageRef pong = MakePong(*msg());
   if (pong())
   {
      (void)AddOutgoingMessage(pong);
      return;
   }
   const status_t ret = (_kind == LinkKind::ControlPoints) ? _system.GetStore().HandleMessage(GetSessionID(), msg)
                                                           : _system.GetTree().HandleMessage(GetSessionID(), msg);
   // An error is only logged; the link stays open for the next message.
   if (ret.IsError())
      LogTime(LOG_LEVEL_DEBUG, "SimSystem:  %s link %s could not handle message %08x [%s]\n",
              (_kind == LinkKind::ControlPoints) ? "Control-point" : "Automation", GetSessionIDString().Cstr(),
              static_cast<unsigned>(msg()->what), ret());
}

status_t LinkSession::WriteRaw(const uint8* bytes, uint32 numBytes)
{
   DataIO* io = GetDataIO()();
   if (io == nullptr) return B_BAD_OBJECT;
   uint32 done = 0;
   while (done < numBytes)
   {
      // One write may take only a part, say 6 of 10 bytes and then the other 4. When an error is
      // returned, some of the bytes may already have gone out.
      const int32 w = io->Write(bytes + done, numBytes - done);
      if (w <= 0) return B_IO_ERROR;
      done += static_cast<uint32>(w);
   }
   return B_NO_ERROR;
}

AbstractReflectSessionRef LinkSessionFactory::CreateSessionForConnection(const String& clientAddress,
                                                                         const IPAddressAndPort&)
{
   LinkSession* s = newnothrow LinkSession(_system, _kind);
   if (s == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return AbstractReflectSessionRef();
   }
   LogTime(LOG_LEVEL_INFO, "SimSystem:  %s link from [%s]\n",
           (_kind == LinkKind::ControlPoints) ? "Control-point" : "Automation", clientAddress.Cstr());
   return AbstractReflectSessionRef(s);
}

} // namespace simsystem
