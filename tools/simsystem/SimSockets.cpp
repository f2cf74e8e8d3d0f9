#include "simsystem/SimSockets.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace simsystem
{

Queue<uint32> GetSimInterfaceIndices(uint32 interfaceIndex)
{
   if (interfaceIndex == 0) return qorvcommon::GetAppropriateMulticastInterfaceIndices(true);
   Queue<uint32> ret;
   (void)ret.AddTail(interfaceIndex);
   return ret;
}

ConstSocketRef CreateSimUDPSocket(uint16 port, const char* what)
{
   ConstSocketRef s = CreateUDPSocket();
   if (s() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to create the %s socket!\n", what);
      return ConstSocketRef();
   }
   status_t ret;
   if ((ret = BindUDPSocket(s, port, nullptr, invalidIP, true)).IsError() ||
       (ret = SetSocketBlockingEnabled(s, false)).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to bind the %s socket to port %u [%s]\n", what, port, ret());
      return ConstSocketRef();
   }
   return s;
}

ConstSocketRef CreateSimMulticastSocket(const IPAddress& base, uint16 port, uint32 interfaceIndex, const char* what)
{
   ConstSocketRef s = CreateSimUDPSocket(port, what);
   if (s() == nullptr) return s;
   Queue<IPAddress> groups;
   if (qorvcommon::MakeIPv6MulticastAddresses(base, GetSimInterfaceIndices(interfaceIndex), groups).IsError())
      return ConstSocketRef();
   uint32 joined = 0;
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      const status_t ret = AddSocketToMulticastGroup(s, groups[i]);
      if (ret.IsOK())
         joined++;
      else
         LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Unable to join the %s group [%s] [%s]\n", what,
                 groups[i].ToString().Cstr(), ret());
   }
   if (joined == 0)
   {
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  The %s socket joined no group!\n", what);
      return ConstSocketRef();
   }
   return s;
}

} // namespace simsystem
