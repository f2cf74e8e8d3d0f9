/*
 * Connects sessions and factories to the server that holds them. Most methods forward to the
 * owning ReflectServer through CheckedOwner(), which asserts that the component is attached, so
 * they may be called only between SetOwner() with a server and SetOwner(nullptr). The owner must
 * be cleared again before destruction. ID numbering and type names work without an owner.
 */
#include "corvid/reflector/ServerComponent.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "corvid/reflector/ReflectServer.h"
#include "corvid/support/Mutex.h"

namespace corvid
{

// Returns the counter's old value and then raises it: a counter at 0 yields 0 and is left at 1.
// The global lock makes reading and raising one step, so two threads can't get the same ID. The
// numbers repeat once the 32-bit counter wraps.
uint32 GetNextGlobalID(uint32& counter)
{
   Mutex* lock = GetGlobalCorvidLock();
   // The lock exists only after the setup object has been created, so components can't be built as
   // globals that are constructed before main().
   CORVID_ASSERT(lock != nullptr, "Please instantiate a CompleteSetupSystem object on the stack before creating any "
                                  "session or session-factory objects (at beginning of main() is preferred)\n");
   MutexGuard mg(lock);
   return counter++;
}

// Destruction does not detach; the server must already have cleared the owner.
ServerComponent::~ServerComponent()
{
   CORVID_ASSERT(_owner == nullptr,
                 "ServerComponent deleted while still attached to its ReflectServer!  Maybe you did not call Cleanup() "
                 "on the ReflectServer object, or did not forward an AboutToDetachFromServer() call to your "
                 "superclass's implementation?");
}

// The returned pointer belongs to _typeName, so a call made before full attachment may replace the
// text behind an earlier result.
const char* ServerComponent::GetTypeName() const
{
   // The cached name counts only once fully attached. During construction typeid gives the class
   // whose constructor is running, so a name taken then could be that of a base class.
   if ((_fullyAttached) && (_typeName.HasChars())) return _typeName.Cstr();

   int status = -1;
   char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
   // A failed demangling gives an empty name, and free() accepts the null pointer that comes with
   // it.
   String name((status == 0) ? demangled : "");
   free(demangled);
   // Only the first qualifier is cut: in "corvid::Foo" the colons are at 6, so the name starts at
   // 8 and is "Foo", while "a::b::C" becomes "b::C".
   const int32 colons = name.IndexOf("::");
   if (colons >= 0) name = name.Substring(static_cast<uint32>(colons) + 2);
   _typeName = name;
   return _typeName.Cstr();
}

// The message names the forwarding method, so a failed assertion shows which call came too early
// or too late.
ReflectServer& ServerComponent::CheckedOwner(const char* failureMessage) const
{
   CORVID_ASSERT(_owner != nullptr, failureMessage);
   return *_owner;
}

Message& ServerComponent::GetCentralState() const
{
   return CheckedOwner("Can not call GetCentralState() while not attached to the server").GetCentralState();
}

const SessionTable& ServerComponent::GetSessions() const
{
   return CheckedOwner("Can not call GetSessions() while not attached to the server").GetSessions();
}

AbstractReflectSessionRef ServerComponent::GetSession(uint32 id) const
{
   return CheckedOwner("Can not call GetSession() while not attached to the server").GetSession(id);
}

AbstractReflectSessionRef ServerComponent::GetSession(const String& idText) const
{
   return CheckedOwner("Can not call GetSession() while not attached to the server").GetSession(idText);
}

const FactoryTable& ServerComponent::GetFactories() const
{
   return CheckedOwner("Can not call GetFactories() while not attached to the server").GetFactories();
}

ReflectSessionFactoryRef ServerComponent::GetFactory(uint16 port) const
{
   // No interface is passed, so the server's default of invalidIP applies and a factory put on one
   // particular interface is not found.
   return CheckedOwner("Can not call GetFactory() while not attached to the server").GetFactory(port);
}

status_t ServerComponent::AddNewSession(const AbstractReflectSessionRef& session, const ConstSocketRef& socket)
{
   return CheckedOwner("Can not call AddNewSession() while not attached to the server").AddNewSession(session, socket);
}

status_t ServerComponent::AddNewConnectSession(const AbstractReflectSessionRef& session, const IPAddress& address,
                                               uint16 port, uint64 autoReconnectDelay, uint64 asyncConnectTimeout)
{
   return CheckedOwner("Can not call AddNewConnectSession() while not attached to the server")
       .AddNewConnectSession(session, address, port, autoReconnectDelay, asyncConnectTimeout);
}

status_t ServerComponent::AddNewDormantConnectSession(const AbstractReflectSessionRef& session,
                                                      const IPAddress& address, uint16 port, uint64 autoReconnectDelay,
                                                      uint64 asyncConnectTimeout)
{
   return CheckedOwner("Can not call AddNewDormantConnectSession() while not attached to the server")
       .AddNewDormantConnectSession(session, address, port, autoReconnectDelay, asyncConnectTimeout);
}

void ServerComponent::EndServer()
{
   CheckedOwner("Can not call EndServer() while not attached to the server").EndServer();
}

uint64 ServerComponent::GetServerStartTime() const
{
   return CheckedOwner("Can not call GetServerStartTime() while not attached to the server").GetServerStartTime();
}

uint64 ServerComponent::GetServerSessionID() const
{
   return CheckedOwner("Can not call GetServerSessionID() while not attached to the server").GetServerSessionID();
}

uint64 ServerComponent::GetNumAvailableBytes() const
{
   return CheckedOwner("Can not call GetNumAvailableBytes() while not attached to the server").GetNumAvailableBytes();
}

uint64 ServerComponent::GetMaxNumBytes() const
{
   return CheckedOwner("Can not call GetMaxNumBytes() while not attached to the server").GetMaxNumBytes();
}

uint64 ServerComponent::GetNumUsedBytes() const
{
   return CheckedOwner("Can not call GetNumUsedBytes() while not attached to the server").GetNumUsedBytes();
}

status_t ServerComponent::PutAcceptFactory(uint16 port, const ReflectSessionFactoryRef& factory,
                                           const IPAddress& interfaceAddress, uint16* optRetPort)
{
   return CheckedOwner("Can not call PutAcceptFactory() while not attached to the server")
       .PutAcceptFactory(port, factory, interfaceAddress, optRetPort);
}

status_t ServerComponent::RemoveAcceptFactory(uint16 port, const IPAddress& interfaceAddress)
{
   return CheckedOwner("Can not call RemoveAcceptFactory() while not attached to the server")
       .RemoveAcceptFactory(port, interfaceAddress);
}

// Unlike the forwarding methods, this one may be called while detached. Without a server there is
// no slice to use up, and the answer is false.
bool ServerComponent::IsSuggestedTimeSliceExpired() const
{
   return (_owner) && (_owner->IsSuggestedTimeSliceExpired());
}

} // namespace corvid
