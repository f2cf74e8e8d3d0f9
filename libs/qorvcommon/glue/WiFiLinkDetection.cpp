#include "qorvcommon/glue/WiFiLinkDetection.h"

namespace qorvcommon
{

namespace
{

// IPv4 addresses come plain (::a.b.c.d) or mapped (::ffff:a.b.c.d); both compare as plain.
IPAddress Normalised(const IPAddress& ip)
{
   if (ip.IsIPv4()) return IPAddress(ip.GetLowBits() & 0xFFFFFFFFULL, 0);
   return IPAddress(ip.GetLowBits(), ip.GetHighBits());
}

bool IsInSubnetOf(const IPAddress& address, const NetworkInterfaceInfo& info)
{
   const IPAddress a = Normalised(address);
   const IPAddress local = Normalised(info.GetLocalAddress());
   if (!local.IsValid()) return false;
   if (a.IsIPv4() != local.IsIPv4()) return false;
   if (a.EqualsIgnoreInterfaceIndex(local)) return true;

   const IPAddress mask = Normalised(info.GetNetmask());
   if (!mask.IsValid()) return false; // no netmask, or /0: that holds nothing in particular
   return ((a.GetLowBits() & mask.GetLowBits()) == (local.GetLowBits() & mask.GetLowBits())) &&
          ((a.GetHighBits() & mask.GetHighBits()) == (local.GetHighBits() & mask.GetHighBits()));
}

} // namespace

const NetworkInterfaceInfo* FindInterfaceOfLinkAddress(const IPAddress& linkAddress,
                                                       const Queue<NetworkInterfaceInfo>& interfaces)
{
   if (!linkAddress.IsValid()) return nullptr;
   if (linkAddress.HasInterfaceIndex())
   {
      for (uint32 i = 0; i < interfaces.GetNumItems(); i++)
         if (interfaces[i].GetLocalAddress().GetInterfaceIndex() == linkAddress.GetInterfaceIndex())
            return &interfaces[i];
      return nullptr;
   }
   // No index: look the interface up by address. An exact match wins over a subnet that merely holds it.
   for (uint32 i = 0; i < interfaces.GetNumItems(); i++)
      if (Normalised(interfaces[i].GetLocalAddress()).EqualsIgnoreInterfaceIndex(Normalised(linkAddress)))
         return &interfaces[i];
   for (uint32 i = 0; i < interfaces.GetNumItems(); i++)
      if (IsInSubnetOf(linkAddress, interfaces[i])) return &interfaces[i];
   return nullptr;
}

bool IsLinkAddressOnWiFi(const IPAddress& linkAddress, const Queue<NetworkInterfaceInfo>& interfaces)
{
   const NetworkInterfaceInfo* info = FindInterfaceOfLinkAddress(linkAddress, interfaces);
   return (info != nullptr) && (info->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_WIFI);
}

} // namespace qorvcommon
