/*
 * Turns kernel notifications about links and addresses into a set of interface names. Open()
 * subscribes and then fills the index-to-name table; ReadChanges() drains the socket and passes
 * each datagram to ParseMessages(), which adds names to the caller's table. The index-to-name
 * table links the steps: address messages are resolved by index alone, and a link that is already
 * gone can no longer be looked up in the system. Link messages keep that table current as they are
 * decoded.
 */
#include "corvid/system/NetlinkInterfaceMonitor.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvid
{

namespace
{

// The name attribute's text: up to its first NUL, never past the attribute.
String AttributeText(const struct rtattr* rta)
{
   const uint32 len = RTA_PAYLOAD(rta);
   return String(static_cast<const char*>(RTA_DATA(rta)), len);
}

} // namespace

status_t NetlinkInterfaceMonitor::Open()
{
   Close();

   // Non-blocking mode is what ends the read loop in ReadChanges(): an empty socket gives EAGAIN
   // there instead of a wait.
   const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
   if (fd < 0) return B_ERRNO;
   ConstSocketRef sock = GetConstSocketRefFromPool(fd);
   if (sock() == nullptr) return B_OUT_OF_MEMORY;

   struct sockaddr_nl addr;
   memset(&addr, 0, sizeof(addr));
   addr.nl_family = AF_NETLINK;
   addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
   if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) return B_ERRNO;

   // Stored only once bind() has succeeded, so a failed Open() leaves the monitor closed.
   _socket = sock;
   LearnPresentInterfaces(); // after subscribing, so no change between the two goes unseen
   return B_NO_ERROR;
}

void NetlinkInterfaceMonitor::Close()
{
   _socket.Reset();
   _indexToName.Clear();
}

void NetlinkInterfaceMonitor::LearnPresentInterfaces()
{
   struct if_nameindex* list = if_nameindex();
   if (list == nullptr) return;
   for (const struct if_nameindex* i = list; i->if_index != 0; i++)
      if (i->if_name) (void)_indexToName.Put(i->if_index, String(i->if_name));
   if_freenameindex(list);
}

// The table answers first, so an interface the kernel has already dropped can still be named.
// Otherwise the system is asked and its answer remembered. A failed lookup gives an empty string
// and is not stored, so a later call asks again.
String NetlinkInterfaceMonitor::NameForIndex(uint32 index)
{
   if (const String* known = _indexToName.Get(index)) return *known;

   char buf[IF_NAMESIZE + 1] = {};
   if (if_indextoname(index, buf) == nullptr) return String();
   const String name(buf);
   (void)_indexToName.Put(index, name);
   return name;
}

status_t NetlinkInterfaceMonitor::ReadChanges(Hashtable<String, Void>& names, bool& allChanged)
{
   const int fd = _socket.GetFileDescriptor();
   if (fd < 0) return B_BAD_OBJECT;

   alignas(struct nlmsghdr) uint8 buf[16384];
   while (true)
   {
      const ssize_t r = recv(fd, buf, sizeof(buf), 0);
      if (r > 0)
         ParseMessages(buf, static_cast<uint32>(r), names);
      else if (r == 0)
         return B_IO_ERROR;
      else if (errno == EINTR)
         continue;
      else if ((errno == EAGAIN) || (errno == EWOULDBLOCK))
         return B_NO_ERROR;
      else if (errno == ENOBUFS)
      {
         // Notifications were lost: anything may have changed, and the names we know may be stale.
         allChanged = true;
         // The loop reads on after this: an overrun does not end the socket, and the messages
         // still queued are then resolved against refreshed names.
         LearnPresentInterfaces();
      }
      else
         return B_ERRNO;
   }
}

void NetlinkInterfaceMonitor::ParseMessages(const void* buffer, uint32 numBytes, Hashtable<String, Void>& names)
{
   // The header macros need aligned headers: a misaligned buffer is decoded from an aligned copy.
   alignas(struct nlmsghdr) uint8 copy[4096];
   const void* aligned = buffer;
   if ((reinterpret_cast<uintptr_t>(buffer) % alignof(struct nlmsghdr)) != 0)
   {
      if (numBytes > sizeof(copy)) numBytes = sizeof(copy);
      memcpy(copy, buffer, numBytes);
      aligned = copy;
   }

   // Signed on purpose: NLMSG_NEXT subtracts the length rounded up to 4, which can pass the end. A
   // last message of 30 bytes with 30 remaining leaves 30 - 32 = -2, and headerFits() then stops
   // the loop; an unsigned count would wrap to a huge value.
   int remaining = static_cast<int>((numBytes > INT32_MAX) ? INT32_MAX : numBytes);
   // NLMSG_OK with the comparison spelled out in one signedness.
   const auto headerFits = [](const struct nlmsghdr* nh, int left)
   {
      return (left >= static_cast<int>(sizeof(struct nlmsghdr))) && (nh->nlmsg_len >= sizeof(struct nlmsghdr)) &&
             (nh->nlmsg_len <= static_cast<uint32>(left));
   };
   for (const struct nlmsghdr* nh = static_cast<const struct nlmsghdr*>(aligned); headerFits(nh, remaining);
        nh = NLMSG_NEXT(nh, remaining))
   {
      switch (nh->nlmsg_type)
      {
      case RTM_NEWLINK:
      case RTM_DELLINK:
      {
         if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg))) break;
         const struct ifinfomsg* ifi = static_cast<const struct ifinfomsg*>(NLMSG_DATA(nh));
         const uint32 index = static_cast<uint32>(ifi->ifi_index);

         String newName;
         int attrLen = static_cast<int>(IFLA_PAYLOAD(nh));
         for (const struct rtattr* rta = IFLA_RTA(ifi); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen))
            if (rta->rta_type == IFLA_IFNAME) newName = AttributeText(rta);

         // This points into the table, so it is used before NameForIndex() or the update below can
         // change that table.
         const String* oldName = _indexToName.Get(index);
         if ((oldName) && (oldName->HasChars())) (void)names.Put(*oldName, Void()); // a renamed link: both names
         if (newName.IsEmpty()) newName = NameForIndex(index);
         if (newName.HasChars()) (void)names.Put(newName, Void());

         // Done after the names are collected. Dropping the index of a deleted link keeps its old
         // name from being given to a later interface with the same index.
         if (nh->nlmsg_type == RTM_DELLINK)
            (void)_indexToName.Remove(index);
         else if (newName.HasChars())
            (void)_indexToName.Put(index, newName);
         break;
      }

      case RTM_NEWADDR:
      case RTM_DELADDR:
      {
         if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifaddrmsg))) break;
         const struct ifaddrmsg* ifa = static_cast<const struct ifaddrmsg*>(NLMSG_DATA(nh));
         const String name = NameForIndex(ifa->ifa_index);
         if (name.HasChars()) (void)names.Put(name, Void());
         break;
      }

      default:
         break;
      }
   }
}

} // namespace corvid
