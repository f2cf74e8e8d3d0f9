// Reading text-command packets back for tests: a message as "address tags arg arg ..." and a bundle as
// "#bundle(tag) { message | message }", so that expectations read like the commands.
#ifndef QORVCOMMON_TESTS_OSC_TEXTCOMMANDTESTSUPPORT_H
#define QORVCOMMON_TESTS_OSC_TEXTCOMMANDTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"
#include "qorvcommon/osc/TextCommandPackets.h"

namespace textcmd_test
{

using namespace corvid;
using namespace qorvcommon;

inline std::string DescribeValue(const ControlPointValue& v)
{
   char buf[64];
   switch (v.GetValueType())
   {
   case VALUE_TYPE_INT32:
      return std::to_string(v.GetValueInt32(0));
   case VALUE_TYPE_INT64:
      return std::to_string(v.GetValueInt64(0)) + "h";
   case VALUE_TYPE_FLOAT:
      snprintf(buf, sizeof(buf), "%gf", static_cast<double>(v.GetValueFloat(0.0f)));
      return buf;
   case VALUE_TYPE_STRING:
      return "[" + std::string(v.GetValueString().Cstr()) + "]";
   case VALUE_TYPE_BOOL:
      return v.GetValueBool() ? "T" : "F";
   case VALUE_TYPE_UNSET:
      return "N";
   case VALUE_TYPE_POINT:
      snprintf(buf, sizeof(buf), "(%g,%g)", static_cast<double>(v.GetValuePoint().x()),
               static_cast<double>(v.GetValuePoint().y()));
      return buf;
   case VALUE_TYPE_ADDRESS:
   {
      std::string s = "A(";
      for (uint32 i = 0; i < 3; i++)
      {
         snprintf(buf, sizeof(buf), "%s%x", i ? "," : "",
                  static_cast<unsigned>(static_cast<uint16>(v.GetValueAddress().GetToken(i))));
         s += buf;
      }
      return s + ")";
   }
   case VALUE_TYPE_BYTES:
      return "b" + std::to_string(v.GetValueBytes()() ? v.GetValueBytes()()->GetNumBytes() : 0);
   default:
      return "?";
   }
}

/** One message: its address, its type tags and its arguments, separated by blanks. */
inline std::string DescribeMessage(const uint8* data, uint32 size)
{
   const std::string address(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
   const uint32 tagsAt = (static_cast<uint32>(address.size()) + 4) & ~3u;
   std::string out = address;
   if (tagsAt < size)
      out += " " + std::string(reinterpret_cast<const char*>(data + tagsAt),
                               strnlen(reinterpret_cast<const char*>(data + tagsAt), size - tagsAt));
   const Ref<ListValueSet> args = ParseOSCArgs(data, size);
   if (args() == nullptr) return out + " <unparsable>";
   for (const ControlPointValue& v : args()->GetValues()) out += " " + DescribeValue(v);
   return out;
}

/** A packet: a message, or a bundle with its time tag and its elements (empty elements as "()"). */
inline std::string DescribePacket(const uint8* data, uint32 size)
{
   if ((size >= 16) && (memcmp(data, "#bundle", 8) == 0))
   {
      std::string out = "#bundle(" + std::to_string(LoadBigEndian<uint64>(data + 8)) + ") {";
      uint32 at = 16;
      bool first = true;
      while (at + 4 <= size)
      {
         const uint32 n = LoadBigEndian<uint32>(data + at);
         if (n > size - at - 4) return out + " <truncated>";
         out += first ? " " : " | ";
         out += (n > 0) ? DescribePacket(data + at + 4, n) : "()";
         first = false;
         at += 4 + n;
      }
      return out + " }";
   }
   if (size == 0) return "()";
   return DescribeMessage(data, size);
}

inline std::string DescribePacket(const ConstRef<OSCPacketBuffer>& p)
{
   if (p() == nullptr) return "null";
   return DescribePacket(p()->packetData, p()->dataSize);
}

/** The packet a text-command line gives, described ("null" when the line is refused). */
inline std::string DescribeLine(const std::string& line, bool* hasWait = nullptr)
{
   return DescribePacket(GenerateOSCPacketForTextCommand(line.c_str(), nullptr, hasWait));
}

/** A command's words, as the line splitter hands them on. */
inline Queue<String> Words(std::initializer_list<const char*> words)
{
   Queue<String> q;
   for (const char* w : words) (void)q.AddTail(w);
   return q;
}

/** Counts the resolver's change notices. */
class CountingTarget : public IAliasesChangedTarget
{
public:
   void AliasesChanged() override { count++; }
   int count = 0;
};

/** Gives the resolver the alias as the automation database would: enabled, at the entry numbered id. */
inline void PutAlias(AliasResolver& resolver, int id, const std::string& name, const std::vector<std::string>& values)
{
   CoreAlias a;
   a.SetName(name.c_str());
   for (const std::string& v : values) (void)a.GetValues().AddTail(v.c_str());
   a.SetPermissionWord(0x3F);
   MessageRef msg = GetMessageFromPool();
   ASSERT_TRUE(a.SaveToArchive(*msg()).IsOK());
   resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id), msg);
}

/** A name of random '0' and '1' (no wildcard matches it by a letter, and a word that ends in '2' matches none). */
inline std::string RandomBinaryName(std::mt19937& bits, int length)
{
   std::string name;
   for (int k = 0; k < length; k++) name += (bits() & 1) ? '0' : '1';
   return name;
}

} // namespace textcmd_test

#endif
