// Status tables for tests, written as "key=value" pairs in order.
#ifndef QORVCOMMON_TESTS_STATUS_STATUSTESTSUPPORT_H
#define QORVCOMMON_TESTS_STATUS_STATUSTESTSUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace status_test
{

inline corvid::Hashtable<corvid::String, corvid::String>
Table(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
   corvid::Hashtable<corvid::String, corvid::String> t;
   for (const auto& p : pairs) (void)t.Put(p.first, p.second);
   return t;
}

/** "label=message" items in table order, joined by " | ". */
inline std::string Describe(const corvid::Hashtable<corvid::String, corvid::String>& t)
{
   std::string out;
   for (auto it = t.GetIterator(); it.HasCurrent(); it++)
   {
      if (!out.empty()) out += " | ";
      out += std::string(it.CurrentKey().Cstr()) + "=" + it.CurrentValue().Cstr();
   }
   return out;
}

} // namespace status_test

#endif
