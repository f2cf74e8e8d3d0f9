/*
 * Cleans up text for display and for DNS names, and reads one system figure, the memory in use.
 * The functions share no state and can be called in any order. Only the DNS pair works together: a
 * path is split at its dots and each part goes through the label cleaner, so the rules for
 * characters and length are kept in one place.
 */
#include "corvid/util/MiscUtilityFunctions.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

void RemoveANSISequences(String& text)
{
   // Each removal restarts the search at the front, so a sequence formed by the two joined halves
   // goes as well. In "a", ESC, "[1;31mb" the start is 1, end runs from 3 to the 'm' at 7 and
   // steps to 8, which leaves "ab".
   while (text.HasChars())
   {
      const int32 start = text.IndexOf("\x1b[");
      if (start < 0) break;

      const char* s = text.Cstr();
      uint32 end = static_cast<uint32>(start) + 2;
      if (s[end] == '=') end++;
      while (((s[end] >= '0') && (s[end] <= '9')) || (s[end] == ';')) end++;
      // Text that stops in the middle of a sequence has no command letter; end then stays on the
      // terminator and the tail is removed.
      if (s[end] != '\0') end++; // the command letter
      text = text.Substring(0, start) + text.Substring(end);
   }
}

String CleanupDNSLabel(const String& text, const String& extraAllowed)
{
   String ret;
   if (ret.EnsureBufferSize(64).IsError()) return ret;

   const uint32 n = (text.Length() < 63) ? text.Length() : 63;
   const char* s = text.Cstr();
   for (uint32 i = 0; i < n; i++)
   {
      const char c = s[i];
      switch (c)
      {
      case '"':
      case '\'':
      case '(':
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
         break;

      default:
         // Dropped quotes and brackets do not break a word, other characters do: "Bob's  Mac (2)"
         // becomes "Bobs-Mac-2". A '-' in the input takes the same path as a space unless
         // extraAllowed holds it.
         if ((IsAsciiAlnum(c)) || ((c != '\0') && (extraAllowed.IndexOf(c) >= 0)))
            ret += c;
         else if ((ret.HasChars()) && (!ret.EndsWith('-')))
            ret += '-';
         break;
      }
   }
   while (ret.EndsWith('-')) ret = ret.Substring(0, ret.Length() - 1);
   return ret.Trim();
}

String CleanupDNSPath(const String& text, const String& extraAllowed)
{
   String ret;
   StringTokenizer tok(text.Cstr(), "", ".");
   for (const char* part; (part = tok.GetNextToken()) != nullptr;)
   {
      const String label = CleanupDNSLabel(part, extraAllowed);
      // A part can clean down to nothing; skipping it here keeps two dots from meeting, so
      // "a.().b" gives "a.b".
      if (label.IsEmpty()) continue;
      if (ret.HasChars()) ret += '.';
      ret += label;
   }
   return ret;
}

String GetHumanReadableProgramNameFromArgv0(const char* argv0)
{
   String ret(argv0);
   // The first ".app/" counts, so "/Apps/Foo.app/Contents/foo" is cut to "/Apps/Foo" and then
   // gives "Foo".
   const int32 bundle = ret.IndexOf(".app/");
   if (bundle >= 0) ret = ret.Substring(0, bundle);
   const int32 slash = ret.LastIndexOf('/');
   return (slash >= 0) ? ret.Substring(slash + 1) : ret;
}

float GetSystemMemoryUsagePercentage()
{
   // Linux reports memory in /proc/meminfo; what is not available to new work counts as used.
   FILE* f = fopen("/proc/meminfo", "r");
   if (f == nullptr) return -1.0f;

   double totalKB = -1.0, availableKB = -1.0;
   char line[512];
   while (fgets(line, sizeof(line), f))
   {
      double value;
      if (sscanf(line, "MemTotal: %lf", &value) == 1) totalKB = value;
      if (sscanf(line, "MemAvailable: %lf", &value) == 1) availableKB = value;
   }
   fclose(f);

   // Both totals start at -1, so a line that was not found ends here too. With 8000 kB in total
   // and 2000 kB available the result is 0.75.
   if ((totalKB <= 0.0) || (availableKB < 0.0) || (availableKB > totalKB)) return -1.0f;
   return static_cast<float>((totalKB - availableKB) / totalKB);
}

} // namespace corvid
