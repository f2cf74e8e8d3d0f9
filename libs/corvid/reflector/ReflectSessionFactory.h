// Session factories: each listens on one port and creates a session for every accepted connection.
#ifndef CORVID_REFLECTOR_REFLECTSESSIONFACTORY_H
#define CORVID_REFLECTOR_REFLECTSESSIONFACTORY_H

#include "corvid/reflector/ServerComponent.h"

namespace corvid
{

/** The base of factories. */
class ReflectSessionFactory : public ServerComponent
{
public:
   ReflectSessionFactory();

   /** The session for a connection from clientAddress (the peer's address text) that arrived at factoryInfo (the
    *  local interface address and the factory's port); null refuses the connection. */
   virtual AbstractReflectSessionRef CreateSessionForConnection(const String& clientAddress,
                                                                const IPAddressAndPort& factoryInfo) = 0;

   /** Whether the server should accept connections for this factory now. */
   virtual bool IsReadyToAcceptSessions() const { return true; }

   uint32 GetFactoryID() const { return _factoryID; }

   /** Calls MessageReceivedFromFactory(*this, ...) on every session of the server. */
   void BroadcastToAllSessions(const MessageRef& msg, void* userData = nullptr);

   /** Calls MessageReceivedFromFactory(*this, ...) on every factory, skipping this one unless toSelf. */
   void BroadcastToAllFactories(const MessageRef& msg, void* userData = nullptr, bool toSelf = true);

private:
   uint32 _factoryID;
};

/** A factory that hands its attachment and its readiness to a slave factory. */
class ProxySessionFactory : public ReflectSessionFactory
{
public:
   explicit ProxySessionFactory(const ReflectSessionFactoryRef& slave = ReflectSessionFactoryRef()) : _slave(slave) {}

   status_t AttachedToServer() override;
   void AboutToDetachFromServer() override;
   bool IsReadyToAcceptSessions() const override;

   const ReflectSessionFactoryRef& GetSlave() const { return _slave; }

   /** Only while detached. */
   void SetSlave(const ReflectSessionFactoryRef& slave) { _slave = slave; }

private:
   ReflectSessionFactoryRef _slave;
};

/** Factories are told apart by their process-unique ID. */
extern uint32 _factoryIDCounter;

} // namespace corvid

#endif
