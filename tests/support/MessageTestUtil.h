// Helpers shared by the message tests: byte builders, hex parsing and a compact description of a message's fields.
#ifndef TESTS_SUPPORT_MESSAGETESTUTIL_H
#define TESTS_SUPPORT_MESSAGETESTUTIL_H

#include <cstdio>
#include <string>
#include <vector>

#include "corvid/message/Message.h"

namespace corvid_test
{

using Bytes = std::vector<corvid::uint8>;

/** Parses "30 30 4D 50" (spaces optional) into bytes. */
inline Bytes Hex(const char* text)
{
   Bytes ret;
   int hi = -1;
   for (const char* p = text; *p; p++)
   {
      int v;
      if ((*p >= '0') && (*p <= '9'))
         v = *p - '0';
      else if ((*p >= 'a') && (*p <= 'f'))
         v = *p - 'a' + 10;
      else if ((*p >= 'A') && (*p <= 'F'))
         v = *p - 'A' + 10;
      else
         continue;
      if (hi < 0)
         hi = v;
      else
      {
         ret.push_back(static_cast<corvid::uint8>((hi << 4) | v));
         hi = -1;
      }
   }
   return ret;
}

/** Builds flat bytes record by record. */
class FlatBuilder
{
public:
   FlatBuilder& Word(corvid::uint32 v)
   {
      for (int i = 0; i < 4; i++) _bytes.push_back(static_cast<corvid::uint8>(v >> (8 * i)));
      return *this;
   }
   FlatBuilder& Raw(const Bytes& b)
   {
      _bytes.insert(_bytes.end(), b.begin(), b.end());
      return *this;
   }
   FlatBuilder& Text(const char* s, bool withNul = true)
   {
      for (const char* p = s; *p; p++) _bytes.push_back(static_cast<corvid::uint8>(*p));
      if (withNul) _bytes.push_back(0);
      return *this;
   }
   /** The 12-byte header. */
   FlatBuilder& Header(corvid::uint32 what, corvid::uint32 numFields)
   {
      return Word(corvid::CURRENT_PROTOCOL_VERSION).Word(what).Word(numFields);
   }
   /** One field record with a well-formed name. */
   FlatBuilder& Record(const char* name, corvid::uint32 typeCode, const Bytes& payload)
   {
      Word(static_cast<corvid::uint32>(strlen(name) + 1)).Text(name).Word(typeCode);
      return Word(static_cast<corvid::uint32>(payload.size())).Raw(payload);
   }
   const Bytes& Get() const { return _bytes; }

private:
   Bytes _bytes;
};

/** The message's flat form, written into a buffer of exactly FlattenedSize() bytes. */
inline Bytes Flat(const corvid::Message& msg)
{
   Bytes ret(msg.FlattenedSize());
   msg.Flatten(ret.data());
   return ret;
}

/** "name:CODE:count" for every field in order, comma-separated. */
inline std::string Describe(const corvid::Message& msg)
{
   std::string ret;
   for (corvid::MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
   {
      corvid::uint32 tc = 0, count = 0;
      (void)msg.GetInfo(it.GetFieldName(), &tc, &count);
      char code[5];
      corvid::corvid_message_imp::TypeCodeToText(tc, code);
      char buf[64];
      snprintf(buf, sizeof(buf), "%s%s:%s:%u", ret.empty() ? "" : ",", it.GetFieldName().Cstr(), code, count);
      ret += buf;
   }
   return ret;
}

} // namespace corvid_test

#endif
