// The common base of sessions and session factories: the component knows the event loop it is attached to and
// forwards its requests there.
#ifndef CORVID_REFLECTOR_SERVERCOMPONENT_H
#define CORVID_REFLECTOR_SERVERCOMPONENT_H

#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/PulseNode.h"
#include "corvid/util/Socket.h"

namespace corvid
{

class AbstractReflectSession;
class ReflectServer;
class ReflectSessionFactory;

using AbstractReflectSessionRef = Ref<AbstractReflectSession>;
using ReflectSessionFactoryRef = Ref<ReflectSessionFactory>;

/** The server's session table: ID text to session, in the order the sessions were added. */
using SessionTable = Hashtable<String, AbstractReflectSessionRef>;

/** The server's factory table: local interface address and port to factory. */
using FactoryTable = Hashtable<IPAddressAndPort, ReflectSessionFactoryRef>;

/** Returns the counter's value and increments it, under the global lock. Fatal when no CompleteSetupSystem
 *  lives. */
uint32 GetNextGlobalID(uint32& counter);

/** A session or factory. Attached to one ReflectServer at a time; everything runs on that server's thread.
 *  The operations that need the server are fatal assertions while the component is detached, and so is the
 *  destruction of a component that is still attached. */
class ServerComponent : public RefCountable, public PulseNode
{
public:
   ServerComponent() = default;
   ~ServerComponent() override;

   ServerComponent(const ServerComponent&) = delete;
   ServerComponent& operator=(const ServerComponent&) = delete;

   /** The unqualified class name of this object ("SignalHandlerSession"), cached once attached. */
   virtual const char* GetTypeName() const;

   /** Called once the server has attached this component; an error undoes the attachment. */
   virtual status_t AttachedToServer() { return B_NO_ERROR; }

   /** Called before the server detaches this component. */
   virtual void AboutToDetachFromServer() {}

   /** A message broadcast by a session. */
   virtual void MessageReceivedFromSession(AbstractReflectSession& /*from*/, const MessageRef& /*msg*/,
                                           void* /*userData*/)
   {
   }

   /** A message broadcast by a factory. */
   virtual void MessageReceivedFromFactory(ReflectSessionFactory& /*from*/, const MessageRef& /*msg*/,
                                           void* /*userData*/)
   {
   }

   /** The server this component is attached to, or null. */
   ReflectServer* GetOwner() const { return _owner; }
   bool IsAttachedToServer() const { return _owner != nullptr; }

   /** Set once AttachedToServer() succeeded; cleared before AboutToDetachFromServer(). */
   bool IsFullyAttachedToServer() const { return _fullyAttached; }

   // Forwarders to the owning server.
   Message& GetCentralState() const;
   const SessionTable& GetSessions() const;
   AbstractReflectSessionRef GetSession(uint32 id) const;
   AbstractReflectSessionRef GetSession(const String& idText) const;
   const FactoryTable& GetFactories() const;
   ReflectSessionFactoryRef GetFactory(uint16 port) const;
   status_t AddNewSession(const AbstractReflectSessionRef& session, const ConstSocketRef& socket = ConstSocketRef());
   status_t AddNewConnectSession(const AbstractReflectSessionRef& session, const IPAddress& address, uint16 port,
                                 uint64 autoReconnectDelay = CORVID_TIME_NEVER,
                                 uint64 asyncConnectTimeout = CORVID_TIME_NEVER);
   status_t AddNewDormantConnectSession(const AbstractReflectSessionRef& session, const IPAddress& address, uint16 port,
                                        uint64 autoReconnectDelay = CORVID_TIME_NEVER,
                                        uint64 asyncConnectTimeout = CORVID_TIME_NEVER);
   void EndServer();
   uint64 GetServerStartTime() const;
   uint64 GetServerSessionID() const;
   uint64 GetNumAvailableBytes() const;
   uint64 GetMaxNumBytes() const;
   uint64 GetNumUsedBytes() const;
   status_t PutAcceptFactory(uint16 port, const ReflectSessionFactoryRef& factory,
                             const IPAddress& interfaceAddress = invalidIP, uint16* optRetPort = nullptr);
   status_t RemoveAcceptFactory(uint16 port, const IPAddress& interfaceAddress = invalidIP);

   /** Whether the server's suggested time slice for the current cycle is used up (false while detached): a session
    *  that can read many items in one go stops early when it is, so that the others get their turn. */
   bool IsSuggestedTimeSliceExpired() const;

private:
   friend class ReflectServer;
   friend class ProxySessionFactory;

   void SetOwner(ReflectServer* owner) { _owner = owner; }
   void SetFullyAttached(bool fullyAttached) { _fullyAttached = fullyAttached; }
   ReflectServer& CheckedOwner(const char* failureMessage) const;

   ReflectServer* _owner = nullptr;
   bool _fullyAttached = false;
   mutable String _typeName;
};

} // namespace corvid

#endif
