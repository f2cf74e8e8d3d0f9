/*
 * Gives factories their IDs, passes messages from one factory to the server's sessions or
 * factories, and lets a proxy factory carry a slave through its own attachment. The slave is not
 * in the server's table itself, so the proxy must set its owner, flag and hooks.
 */
#include "corvid/reflector/ReflectSessionFactory.h"

#include "corvid/reflector/ReflectServer.h"

namespace corvid
{

uint32 _factoryIDCounter = 0;

ReflectSessionFactory::ReflectSessionFactory() : _factoryID(GetNextGlobalID(_factoryIDCounter)) {}

void ReflectSessionFactory::BroadcastToAllSessions(const MessageRef& msg, void* userData)
{
   for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
   {
      if (AbstractReflectSession* s = it.CurrentValue()()) s->MessageReceivedFromFactory(*this, msg, userData);
   }
}

void ReflectSessionFactory::BroadcastToAllFactories(const MessageRef& msg, void* userData, bool toSelf)
{
   for (auto it = GetFactories().GetIterator(); it.HasCurrent(); it++)
   {
      ReflectSessionFactory* f = it.CurrentValue()();
      if ((f) && ((toSelf) || (f != this))) f->MessageReceivedFromFactory(*this, msg, userData);
   }
}

status_t ProxySessionFactory::AttachedToServer()
{
   const status_t ret = ReflectSessionFactory::AttachedToServer();
   if ((ret.IsError()) || (_slave() == nullptr)) return ret;

   // The slave needs its owner before its hook runs; a failure takes the owner away again.
   _slave()->SetOwner(GetOwner());
   const status_t slaveRet = _slave()->AttachedToServer();
   if (slaveRet.IsError())
   {
      _slave()->SetOwner(nullptr);
      return slaveRet;
   }
   _slave()->SetFullyAttached(true);
   return B_NO_ERROR;
}

void ProxySessionFactory::AboutToDetachFromServer()
{
   // Detaching reverses attaching: the slave goes first, while the proxy still has its owner.
   if (_slave())
   {
      _slave()->SetFullyAttached(false);
      _slave()->AboutToDetachFromServer();
      _slave()->SetOwner(nullptr);
   }
   ReflectSessionFactory::AboutToDetachFromServer();
}

bool ProxySessionFactory::IsReadyToAcceptSessions() const
{
   return _slave() ? _slave()->IsReadyToAcceptSessions() : true;
}

} // namespace corvid
