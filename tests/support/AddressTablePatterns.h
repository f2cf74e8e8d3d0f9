// Every pattern of the address-info tables, compiled: what the catalogue's lookups are checked and timed against.
#ifndef TESTS_SUPPORT_ADDRESSTABLEPATTERNS_H
#define TESTS_SUPPORT_ADDRESSTABLEPATTERNS_H

#include <cstring>
#include <string>
#include <vector>

#include "qorvcommon/controlpoints/AddressInfoRowTables.h"
#include "qorvcommon/controlpoints/AddressPattern.h"

namespace test_support
{

/** The patterns of every row of every table, in table order (a row lists them separated by ';'). A pattern that does
 *  not compile is left out and its text added to unparsed, when given. */
inline std::vector<qorvcommon::AddressPattern> CompileTablePatterns(std::vector<std::string>* unparsed = nullptr)
{
   std::vector<qorvcommon::AddressPattern> ret;
   for (const qorvcommon::AddressInfoRowTable& t : qorvcommon::_addressInfoRowTables)
      for (corvid::uint32 r = 0; r < t.numRows; r++)
      {
         const char* p = t.rows[r].patterns;
         while (true)
         {
            const char* semi = strchr(p, ';');
            const std::string text = semi ? std::string(p, semi) : std::string(p);
            qorvcommon::AddressPattern pattern;
            if (pattern.SetFromText(text.c_str()).IsOK())
               ret.push_back(pattern);
            else if (unparsed != nullptr)
               unparsed->push_back(text);
            if (semi == nullptr) break;
            p = semi + 1;
         }
      }
   return ret;
}

} // namespace test_support

#endif
