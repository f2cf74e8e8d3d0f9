/*
 * Converts index lists to compact text and back, and orders them. Writing folds neighbours one
 * apart, rising or falling, into runs, so 0,1,2,5 becomes "0-2,5"; parsing first turns bracket and
 * colon notation into that form and then expands the runs. The offset is added on writing and
 * subtracted on reading, and a normalizer, when given, replaces the plain decimal numbers.
 */
#include "qorvcommon/controlpoints/IndexSequenceText.h"

#include <cstdlib>
#include <cstring>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

/** Runs can multiply a short text many times over: no parse yields more values than this. */
constexpr uint32 MAX_PARSED_INDICES = 1024 * 1024;

String IndexToString(int16 value, const IControlPointValueNormalizer* normalizer)
{
   if (normalizer == nullptr) return String("%1").Arg(value, "%i");
   ControlPointValue v;
   v.SetValueInt32(value);
   return normalizer->NormalizeValue(v, NormFlags()).GetValueString();
}

int16 IndexFromString(const String& item, const IControlPointValueNormalizer* normalizer, int16 offset)
{
   int32 x;
   // Text without a leading number reads as 0 here, which offset 1 turns into index -1.
   if (normalizer == nullptr)
      x = atoi(item.Cstr());
   else
   {
      ControlPointValue v;
      v.SetValueString(item);
      x = normalizer->DenormalizeValue(v, NormFlags()).GetValueInt32(0);
   }
   // The unsigned subtraction wraps without undefined behaviour, and the result is cut to 16 bits:
   // 40000 with offset 0 becomes -25536, which the next line raises to -1.
   const int16 v = static_cast<int16>(static_cast<uint16>(static_cast<uint32>(x) - static_cast<uint32>(offset)));
   return (v >= -1) ? v : static_cast<int16>(-1);
}

} // namespace

String GetIndexSequenceAsString(const Queue<int16>& indices, int16 offset,
                                const IControlPointValueNormalizer* normalizer)
{
   String ret;
   const uint32 n = indices.GetNumItems();
   if (n == 0) return ret;

   auto text = [&](int16 v) { return IndexToString(static_cast<int16>(v + offset), normalizer); };
   enum
   {
      NONE,
      UP,
      DOWN
   } dir = NONE;

   // The first index is written at once; those inside a run are held back until the run breaks or
   // the list ends.
   ret = text(indices[0]);
   for (uint32 i = 1; i < n; i++)
   {
      const int32 prev = indices[i - 1], cur = indices[i];
      bool inRun = false;
      // Negative indices never join a run: -1,0,1 is written as "-1,0-1", where a run from -1
      // would put a minus sign next to the separator.
      if ((prev < 0) || (cur < 0))
      {
         if (dir != NONE)
            ret += String("-%1,%2").Arg(text(indices[i - 1])).Arg(text(indices[i]));
         else
            ret += String(",%1").Arg(text(indices[i]));
         dir = NONE;
      }
      else if (dir != NONE)
      {
         if (cur == ((dir == UP) ? prev + 1 : prev - 1))
            inRun = true;
         else
         {
            // The index that breaks a run is written in full and may open the next one: 1,2,3,2,1
            // gives "1-3,2-1".
            ret += String("-%1,%2").Arg(text(indices[i - 1])).Arg(text(indices[i]));
            dir = NONE;
         }
      }
      else if (cur == prev + 1)
      {
         dir = UP;
         inRun = true;
      }
      else if (cur == prev - 1)
      {
         dir = DOWN;
         inRun = true;
      }
      else
         ret += String(",%1").Arg(text(indices[i]));

      // A run that reaches the last index has no later index to close it, so its end is written
      // here.
      if (inRun && (i + 1 == n)) ret += String("-%1").Arg(text(indices[i]));
   }
   return ret;
}

Queue<int16> ParseIndexSequenceFromString(const String& text, int16 offset,
                                          const IControlPointValueNormalizer* normalizer)
{
   Queue<int16> ret;
   const String core = ConvertAnyMatlabIndexSyntaxToCoreIndexSyntax(text);
   StringTokenizer items(core.Cstr(), ",", " \t\r\n");
   const char* item;
   while ((item = items.GetNextToken()) != nullptr)
   {
      // The search skips the first character, so a leading minus sign is no separator: "-1" is one
      // index, "3-7" a run.
      const char* dash = (item[0] != '\0') ? strchr(item + 1, '-') : nullptr;
      if (dash == nullptr)
      {
         if ((ret.GetNumItems() >= MAX_PARSED_INDICES) ||
             ret.AddTail(IndexFromString(item, normalizer, offset)).IsError())
            break;
         continue;
      }

      StringTokenizer parts(item, "-", "");
      const char* p = parts.GetNextToken();
      int32 a = IndexFromString(p ? p : "", normalizer, offset);
      bool firstPair = true;
      const char* q;
      while ((q = parts.GetNextToken()) != nullptr)
      {
         const int32 b = IndexFromString(q, normalizer, offset);
         int32 start = a;
         // In a chain the joint was already added by the pair before, so "1-3-1" gives 1,2,3 and
         // then 2,1. An equal bound is added again: "1-3-3" ends in 3,3.
         if (!firstPair) start = (b > a) ? a + 1 : ((b < a) ? a - 1 : a);
         firstPair = false;
         // Counted in 32 bits, so that a run ending at the largest index still ends.
         const int32 step = (b < start) ? -1 : 1;
         for (int32 v = start;; v += step)
         {
            // At the cap or on a failed add, the indices gathered so far are returned without any
            // sign of the cut.
            if ((ret.GetNumItems() >= MAX_PARSED_INDICES) || ret.AddTail(static_cast<int16>(v)).IsError()) return ret;
            // Tested after adding, so the end is included and "4-4" yields one index.
            if (v == b) break;
         }
         a = b;
      }
   }
   return ret;
}

int CompareIndexSequences(const Queue<int16>& a, const Queue<int16>& b)
{
   const uint32 na = a.GetNumItems(), nb = b.GetNumItems();
   // The first difference decides, so 1,5 sorts after 1,2,9; length counts only when one list
   // begins with the whole of the other.
   for (uint32 i = 0; (i < na) && (i < nb); i++)
      if (a[i] != b[i]) return (a[i] > b[i]) ? 1 : -1;
   return (na > nb) ? 1 : ((na < nb) ? -1 : 0);
}

String ConvertAnyMatlabIndexSyntaxToCoreIndexSyntax(const String& text)
{
   String ret;
   for (uint32 i = 0; i < text.Length(); i++)
   {
      const char c = text[i];
      if ((c == '[') || (c == ']')) continue;
      // For example, "[1:3 5]" becomes "1-3,5".
      ret += (c == ':') ? '-' : ((c == ' ') ? ',' : c);
   }
   return ret;
}

} // namespace qorvcommon
