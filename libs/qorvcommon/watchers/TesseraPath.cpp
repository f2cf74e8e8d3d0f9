/*
 * Turns a database path into the kind and ids of the map object it names. The number of clauses
 * separates nodes from links, and the number parser then reads the ids from the chosen clauses.
 * Neither step reports an error: unusable text gives id 0 or kind NONE.
 */
#include "qorvcommon/watchers/TesseraPath.h"

namespace qorvcommon
{

using namespace corvid;

int32 ParseTesseraPathNumber(const char* text)
{
   if (text == nullptr) return 0;
   while ((*text == ' ') || (*text == '\t')) text++;
   bool negative = false;
   if ((*text == '-') || (*text == '+')) negative = (*text++ == '-');

   // Accumulated in 64 bits and held at the int32 limits, so a long run of digits cannot overflow.
   const int64 limit = negative ? -static_cast<int64>(INT32_MIN) : static_cast<int64>(INT32_MAX);
   int64 value = 0;
   for (; (*text >= '0') && (*text <= '9'); text++)
   {
      value = value * 10 + (*text - '0');
      // The value never exceeds the limit before the next digit, so multiplying by 10 stays far
      // within 64 bits.
      if (value > limit) value = limit;
   }
   return static_cast<int32>(negative ? -value : value);
}

TesseraPathTarget ParseTesseraPath(const String& path)
{
   TesseraPathTarget ret;
   if (path.IsEmpty()) return ret;

   const char* s = path.Cstr();
   const int32 lastSlash = path.LastIndexOf('/');
   const char* afterLastSlash = s + lastSlash + 1; // the whole path when it has no '/'

   if (path.IndexOf("nodes") >= 0)
   {
      // Where each clause begins; only the first six matter.
      const char* clauses[6] = {s, nullptr, nullptr, nullptr, nullptr, nullptr};
      uint32 numClauses = 1;
      for (const char* p = s; *p != '\0'; p++)
         if (*p == '/')
         {
            if (numClauses < 6) clauses[numClauses] = p + 1;
            // Counting goes on past six, so that deeper paths match neither case below.
            numClauses++;
         }

      // "default/maps/3/nodes/7" has five clauses and names node 7; with "/2" appended it names
      // link 2 under node 7.
      if (numClauses == 5)
      {
         ret.kind = TESSERA_PATH_NODE;
         ret.id = ParseTesseraPathNumber(afterLastSlash);
      }
      else if (numClauses == 6)
      {
         ret.kind = TESSERA_PATH_LINK;
         ret.ownerID = ParseTesseraPathNumber(clauses[4]);
         ret.id = ParseTesseraPathNumber(clauses[5]);
         ret.linkKey = MakeTesseraLinkKey(ret.ownerID, ret.id);
      }
   }
   else if (path.IndexOf("sets") >= 0)
   {
      ret.kind = TESSERA_PATH_TRISET;
      ret.id = ParseTesseraPathNumber(afterLastSlash);
   }
   return ret;
}

} // namespace qorvcommon
