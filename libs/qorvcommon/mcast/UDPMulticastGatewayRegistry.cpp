/*
 * Looks up metering gateways in one static table, under a key taken from the meter geometry, and
 * makes, replaces, restarts or drops them. The functions that use the table hold one lock for
 * their whole length, including the calls they make into gateways. The table owns a reference to
 * each gateway, so a gateway without subscribers stays until a flush removes it or a request with
 * a different geometry replaces it. The first request also installs the flush function as the
 * handler for unused gateways.
 */
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"

#include "corvid/support/Mutex.h"
#include "corvid/util/HashtableIterator.h"
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"

namespace qorvcommon
{

// Compares the same five fields that AddHashParts feeds to the hash, so equal keys hash alike. A
// field added to one must be added to the other.
bool IPAddressAndPortAndSystemKey::operator==(const IPAddressAndPortAndSystemKey& rhs) const
{
   const IPAddress& a = _target.GetIPAddress();
   const IPAddress& b = rhs._target.GetIPAddress();
   return (a.GetLowBits() == b.GetLowBits()) && (a.GetHighBits() == b.GetHighBits()) &&
          (a.GetInterfaceIndex() == b.GetInterfaceIndex()) && (_target.GetPort() == rhs._target.GetPort()) &&
          (_systemKey == rhs._systemKey);
}

void IPAddressAndPortAndSystemKey::AddHashParts(HashParts& parts) const
{
   const IPAddress& ip = _target.GetIPAddress();
   parts.LittleEndianBytesOf(ip.GetInterfaceIndex()).LittleEndianBytesOf(ip.GetLowBits());
   parts.LittleEndianBytesOf(ip.GetHighBits()).Number(_target.GetPort()).Number(static_cast<uint32>(_systemKey));
}

String IPAddressAndPortAndSystemKey::ToString() const
{
   char buf[32];
   // A negative key prints as its unsigned form: -1 gives " (sk=4294967295)", 16 characters plus
   // the terminator, which fits the buffer.
   snprintf(buf, sizeof(buf), " (sk=%u)", static_cast<unsigned>(static_cast<uint32>(_systemKey)));
   return _target.ToString(true, true) + buf;
}

namespace
{

using GatewayTable = Hashtable<IPAddressAndPortAndSystemKey, Ref<IControlPointValueUpdateGateway>>;

/** Built on first use and never destroyed before the connections that use it. */
GatewayTable& GetGatewayTable()
{
   static GatewayTable registry;
   return registry;
}

/** Guards the table; recursive, since a gateway's shutdown may call back into the registry on the same thread. */
Mutex& GetRegistryLock()
{
   static Mutex lock;
   return lock;
}

UDPMulticastUpdateGateway* AsMulticastGateway(const Ref<IControlPointValueUpdateGateway>& gw)
{
   // The cast is unchecked. It holds because the only Put into the table stores a
   // UDPMulticastUpdateGateway.
   return static_cast<UDPMulticastUpdateGateway*>(gw());
}

IPAddressAndPortAndSystemKey KeyOf(const MeterGeometry& geometry)
{
   return IPAddressAndPortAndSystemKey(geometry.GetMulticastTarget(), geometry.GetSystemKey());
}

} // namespace

Ref<IControlPointValueUpdateGateway> GetUDPMulticastMeteringReceptionGateway(const MeterGeometry& geometry,
                                                                             IMulticastUDPSocketProvider& provider)
{
   // From now on a hub that goes away releases what it used; before, there is nothing to release.
   static const bool flusherInstalled =
       (SetUnusedMeteringGatewaysFlusher(FlushUnusedUDPMulticastMeteringReceptionGateways), true);
   (void)flusherInstalled;

   // Held from the lookup to the Put, so two threads asking for the same key cannot both make a
   // gateway.
   const MutexGuard guard(GetRegistryLock());
   GatewayTable& registry = GetGatewayTable();
   const IPAddressAndPortAndSystemKey key = KeyOf(geometry);
   // This reference keeps the old gateway alive through its shutdown and its removal from the
   // table.
   const Ref<IControlPointValueUpdateGateway> old = registry.GetWithDefault(key);
   if (old() != nullptr)
   {
      // The key covers only target and system key, so two geometries with the same key can still
      // differ in their blocks.
      if (AsMulticastGateway(old)->GetMeterGeometry() == geometry) return old;
      old()->GatewayShutdown();
      (void)registry.Remove(key);
   }

   UDPMulticastUpdateGateway* gw = newnothrow UDPMulticastUpdateGateway(geometry, provider);
   if (gw == nullptr) return Ref<IControlPointValueUpdateGateway>();
   const Ref<IControlPointValueUpdateGateway> ret(gw);
   // When the Put fails, ret is the only reference, and the new gateway goes away with it.
   if (registry.Put(key, ret).IsError()) return Ref<IControlPointValueUpdateGateway>();
   return ret;
}

void FlushUnusedUDPMulticastMeteringReceptionGateways()
{
   const MutexGuard guard(GetRegistryLock());
   GatewayTable& registry = GetGatewayTable();
   for (HashtableIterator<IPAddressAndPortAndSystemKey, Ref<IControlPointValueUpdateGateway>> iter(registry);
        iter.HasCurrent(); iter++)
   {
      // Removal drops just the table's reference. Someone still holding the gateway keeps it
      // alive, but the next request for the key makes a new one.
      if (!AsMulticastGateway(iter.CurrentValue())->HasRegisteredSubscribers())
         (void)registry.Remove(iter.CurrentKey());
   }
}

void RethinkUDPMulticastInterfaces()
{
   const MutexGuard guard(GetRegistryLock());
   GatewayTable& registry = GetGatewayTable();
   for (HashtableIterator<IPAddressAndPortAndSystemKey, Ref<IControlPointValueUpdateGateway>> iter(registry);
        iter.HasCurrent(); iter++)
   {
      // The copied reference keeps the gateway alive during the rebuild, even if its entry leaves
      // the table meanwhile.
      const Ref<IControlPointValueUpdateGateway> held = iter.CurrentValue();
      UDPMulticastUpdateGateway* gw = AsMulticastGateway(held);
      if (!gw->IsListening()) continue;
      gw->SetListeningAndRebuild(false);
      gw->SetListeningAndRebuild(true);
   }
}

String GetCurrentUDPMulticastInterfacesInfoText()
{
   const MutexGuard guard(GetRegistryLock());
   String ret;
   for (HashtableIterator<IPAddressAndPortAndSystemKey, Ref<IControlPointValueUpdateGateway>> iter(GetGatewayTable());
        iter.HasCurrent(); iter++)
   {
      const UDPMulticastUpdateGateway* gw = AsMulticastGateway(iter.CurrentValue());
      ret += iter.CurrentKey().ToString();
      ret += gw->IsListening() ? " (Active)" : " (Inactive)";
      ret += "\n";
      // The qualified call picks the receiver base's text, whatever the gateway class itself may
      // define.
      ret += gw->UDPPacketReceiver::ToString();
      ret += "\n";
   }
   return ret;
}

void HandOverUDPMulticastSocketProvider(IMulticastUDPSocketProvider& leaving, IMulticastUDPSocketProvider& replacement)
{
   const MutexGuard guard(GetRegistryLock());
   for (HashtableIterator<IPAddressAndPortAndSystemKey, Ref<IControlPointValueUpdateGateway>> iter(GetGatewayTable());
        iter.HasCurrent(); iter++)
   {
      const Ref<IControlPointValueUpdateGateway> held = iter.CurrentValue();
      UDPMulticastUpdateGateway* gw = AsMulticastGateway(held);
      // Providers are compared by identity: only gateways using this very object are moved.
      if (&gw->GetSocketProvider() != &leaving) continue;
      // Set before the listening check, so that an idle gateway also uses the replacement when it
      // starts later.
      gw->SetSocketProvider(replacement);
      if (!gw->IsListening()) continue;
      gw->SetListeningAndRebuild(false);
      gw->SetListeningAndRebuild(true);
   }
}

IMulticastUDPSocketProvider& GetNullUDPMulticastSocketProvider()
{
   class NullProvider : public IMulticastUDPSocketProvider
   {
   public:
      Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver*, const MeterGeometry&, uint8) override
      {
         return Ref<IMulticastUDPSocketObject>();
      }
   };
   // Static, so gateways can keep the reference for as long as they need it.
   static NullProvider provider;
   return provider;
}

uint32 GetNumUDPMulticastMeteringReceptionGateways()
{
   const MutexGuard guard(GetRegistryLock());
   return GetGatewayTable().GetNumItems();
}

} // namespace qorvcommon
