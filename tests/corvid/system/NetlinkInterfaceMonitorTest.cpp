#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "corvid/system/NetlinkInterfaceMonitor.h"

using namespace corvid;

namespace
{

// Builds a buffer of routing messages as the kernel sends them.
class Batch
{
public:
   void Link(uint16 type, int index, const char* name)
   {
      struct ifinfomsg ifi = {};
      ifi.ifi_index = index;
      std::vector<uint8> body(reinterpret_cast<uint8*>(&ifi), reinterpret_cast<uint8*>(&ifi) + sizeof(ifi));
      if (name)
      {
         const size_t len = strlen(name) + 1;
         struct rtattr rta;
         rta.rta_type = IFLA_IFNAME;
         rta.rta_len = static_cast<unsigned short>(RTA_LENGTH(len));
         body.insert(body.end(), reinterpret_cast<uint8*>(&rta), reinterpret_cast<uint8*>(&rta) + sizeof(rta));
         body.insert(body.end(), name, name + len);
         body.resize(NLMSG_ALIGN(body.size()), 0);
      }
      Add(type, body);
   }

   void Address(uint16 type, uint32 index)
   {
      struct ifaddrmsg ifa = {};
      ifa.ifa_family = AF_INET6;
      ifa.ifa_index = index;
      Add(type, std::vector<uint8>(reinterpret_cast<uint8*>(&ifa), reinterpret_cast<uint8*>(&ifa) + sizeof(ifa)));
   }

   // A header that claims more bytes than the buffer holds.
   void Truncated(uint16 type)
   {
      struct nlmsghdr h = {};
      h.nlmsg_len = 4096;
      h.nlmsg_type = type;
      _bytes.insert(_bytes.end(), reinterpret_cast<uint8*>(&h), reinterpret_cast<uint8*>(&h) + sizeof(h));
   }

   std::vector<std::string> Parse(NetlinkInterfaceMonitor& m, uint32 offset = 0) const
   {
      std::vector<uint8> shifted(offset, 0);
      shifted.insert(shifted.end(), _bytes.begin(), _bytes.end());
      Hashtable<String, Void> names;
      m.ParseMessages(shifted.data() + offset, static_cast<uint32>(_bytes.size()), names);
      std::vector<std::string> ret;
      for (auto it = names.GetIterator(); it.HasCurrent(); it++) ret.push_back(it.CurrentKey().Cstr());
      return ret;
   }

private:
   void Add(uint16 type, const std::vector<uint8>& body)
   {
      struct nlmsghdr h = {};
      h.nlmsg_len = static_cast<uint32>(NLMSG_LENGTH(body.size()));
      h.nlmsg_type = type;
      _bytes.insert(_bytes.end(), reinterpret_cast<uint8*>(&h), reinterpret_cast<uint8*>(&h) + sizeof(h));
      _bytes.insert(_bytes.end(), body.begin(), body.end());
      _bytes.resize(NLMSG_ALIGN(_bytes.size()), 0);
   }

   std::vector<uint8> _bytes;
};

using Names = std::vector<std::string>;

} // namespace

TEST(NetlinkInterfaceMonitorTest, LinkAndAddressMessagesNameTheirInterfacesEvenAfterTheyVanish)
{
   NetlinkInterfaceMonitor m; // not opened: only what the messages teach it is known

   Batch added;
   added.Link(RTM_NEWLINK, 901, "tst0");
   added.Address(RTM_NEWADDR, 901);
   added.Link(RTM_NEWLINK, 902, "tst1");
   EXPECT_EQ(added.Parse(m), (Names{"tst0", "tst1"}));

   // Addresses carry only the index; a vanished link is named from memory and then forgotten.
   Batch removed;
   removed.Address(RTM_DELADDR, 902);
   removed.Link(RTM_DELLINK, 901, nullptr);
   EXPECT_EQ(removed.Parse(m, 1), (Names{"tst1", "tst0"})); // a misaligned buffer decodes the same
   EXPECT_EQ(m.GetKnownInterfaces().Get(901), nullptr);

   // A renamed link: both names changed.
   Batch renamed;
   renamed.Link(RTM_NEWLINK, 902, "tst9");
   EXPECT_EQ(renamed.Parse(m), (Names{"tst1", "tst9"}));
   EXPECT_STREQ(m.GetKnownInterfaces().GetWithDefault(902).Cstr(), "tst9");
}

TEST(NetlinkInterfaceMonitorTest, MalformedMessagesAreSkipped)
{
   NetlinkInterfaceMonitor m;
   Batch bad;
   bad.Link(RTM_NEWLINK, 903, "tst3");
   bad.Link(RTM_GETROUTE, 904, "other"); // not a change of ours
   bad.Truncated(RTM_NEWLINK);           // claims more than there is: ends the walk
   EXPECT_EQ(bad.Parse(m), (Names{"tst3"}));

   // Headers too short for their payload are ignored.
   struct nlmsghdr shortHeader = {};
   shortHeader.nlmsg_len = NLMSG_LENGTH(2);
   shortHeader.nlmsg_type = RTM_NEWADDR;
   uint8 buf[NLMSG_SPACE(2)] = {};
   memcpy(buf, &shortHeader, sizeof(shortHeader));
   Hashtable<String, Void> names;
   m.ParseMessages(buf, sizeof(buf), names);
   m.ParseMessages(buf, 3, names);
   EXPECT_TRUE(names.IsEmpty());
}
