// Reads arbitrary bytes as a database path and parses the id after its last '/'. The answer must agree with a
// digit-by-digit reading of the same text: accepted exactly when, after white space and one sign, at least one
// digit follows and the number fits an int, and then with that number; a refused path leaves the value alone.
#include <climits>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tessera/DatabasePathId.h"

namespace
{

bool isCSpace(char c)
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** The same reading, written out: returns false when the path names no int id. */
bool referenceParse(const char* path, long long& out)
{
   const char* slash = std::strrchr(path, '/');
   if (slash == nullptr) return false;
   const char* p = slash + 1;
   while (isCSpace(*p)) ++p;
   bool negative = false;
   if (*p == '+' || *p == '-') negative = (*p++ == '-');
   if (*p < '0' || *p > '9') return false;
   long long n = 0;
   for (; *p >= '0' && *p <= '9'; ++p)
   {
      n = n * 10 + (*p - '0');
      if (n > 1LL + INT_MAX) n = 2LL + INT_MAX; // beyond any int either way; stop growing
   }
   out = negative ? -n : n;
   return out >= INT_MIN && out <= INT_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string text(reinterpret_cast<const char*>(data), size); // stops at the first NUL as C text does

   int value = 12345;
   const bool ok = DatabasePathId::parse(text.c_str(), value);
   long long expected = 0;
   const bool expectedOk = referenceParse(text.c_str(), expected);
   FUZZ_CHECK(ok == expectedOk);
   FUZZ_CHECK(ok ? (value == expected) : (value == 12345));
   return 0;
}
