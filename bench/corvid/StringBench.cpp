// Times String against std::string: building (from C strings, by appending, substrings, case changes,
// replacements) and comparing (equality, ordering, hashing, searching). Ends with the time ratios
// (String / std::string: below 1 means String is faster).
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "BenchReport.h"
#include "corvid/util/String.h"

using namespace corvid;

namespace
{

const char* const SHORT_TEXT = "Input 12"; // 8 characters: one more than String keeps inside the object
const char* const TINY_TEXT = "Input 1";   // 7: the most String keeps inside the object
// Seven pieces make 219 characters: the number in each is the length before it (0, 30, 61, 92,
// 123, 155, 187), and the loop ends at the first length of 200 or more. The text is built once, on
// the first call, and stays unchanged, so pointers from c_str() remain valid in the benchmarks.
const std::string& LongText()
{
   static const std::string s = []
   {
      std::string t;
      while (t.size() < 200) t += "/Tessera/Map A/Node " + std::to_string(t.size()) + "/Position";
      return t;
   }();
   return s;
}

// The filler reaches exactly 1000 characters after i = 184 (10 words of 4, 90 of 5, 85 of 6), so
// "needle" starts at index 1000, and no earlier match can end a search.
const std::string& Haystack()
{
   static const std::string s = []
   {
      std::string t;
      for (int i = 0; t.size() < 1000; i++) t += "ab" + std::to_string(i) + " ";
      return t + "needle";
   }();
   return s;
}

// ---- one adapter per string class, so that each benchmark is written once ----

struct CorvidS
{
   using Type = String;
   static void Append(String& s, const char* t) { s += t; }
   static bool Equal(const String& a, const String& b) { return a == b; }
   static bool Less(const String& a, const String& b) { return a < b; }
   static uint64 Hash(const String& s) { return s.HashCode(); }
   static int64 Find(const String& s, const char* t) { return s.IndexOf(t); }
   // Callers give a start and a count, Substring takes a start and an end: (10, 40) becomes
   // Substring(10, 50).
   static String Sub(const String& s, uint32 a, uint32 n) { return s.Substring(a, a + n); }
   static String Lower(const String& s) { return s.ToLowerCase(); }
   static uint32 ReplaceAll(String& s, const char* from, const char* to)
   {
      return static_cast<uint32>(s.Replace(from, to));
   }
   static uint32 Size(const String& s) { return s.Length(); }
};

// The benchmarks reach a string only through these names, so an operation they use must exist in
// both adapters with matching parameters and result types.
struct StdS
{
   using Type = std::string;
   static void Append(std::string& s, const char* t) { s += t; }
   static bool Equal(const std::string& a, const std::string& b) { return a == b; }
   static bool Less(const std::string& a, const std::string& b) { return a < b; }
   static uint64 Hash(const std::string& s) { return std::hash<std::string>()(s); }
   static int64 Find(const std::string& s, const char* t)
   {
      const size_t at = s.find(t);
      return (at == std::string::npos) ? -1 : static_cast<int64>(at);
   }
   static std::string Sub(const std::string& s, uint32 a, uint32 n) { return s.substr(a, n); }
   static std::string Lower(const std::string& s)
   {
      std::string r(s);
      // tolower is defined only for EOF and unsigned char values; taking the character as unsigned
      // char keeps a negative char from reaching it.
      std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
      return r;
   }
   static uint32 ReplaceAll(std::string& s, const char* from, const char* to)
   {
      const size_t fromLen = strlen(from), toLen = strlen(to);
      uint32 n = 0;
      // The search resumes behind the inserted text, so a replacement that contains `from` is not
      // replaced again. `from` must not be empty, as an empty one matches at every position and
      // the loop would not end.
      for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + toLen), n++)
         s.replace(at, fromLen, to);
      return n;
   }
   static uint32 Size(const std::string& s) { return static_cast<uint32>(s.size()); }
};

/** Builds a string from a short text known only at run time, as field names and values are. */
template <class S, const char* const& Text>
void BM_FromRuntimeText(benchmark::State& state)
{
   const char* text = Text;
   for (auto _ : state)
   {
      // Makes the compiler treat the pointer as changed in each round, so it cannot work out the
      // length of the constant text in advance.
      benchmark::DoNotOptimize(text);
      typename S::Type s(text);
      benchmark::DoNotOptimize(S::Size(s));
   }
}

template <class S>
void BM_FromLong(benchmark::State& state)
{
   // Fetched before the loop, so that building the shared text is not timed.
   const char* text = LongText().c_str();
   for (auto _ : state)
   {
      typename S::Type s(text);
      benchmark::DoNotOptimize(S::Size(s));
   }
}

template <class S>
void BM_Append(benchmark::State& state)
{
   for (auto _ : state)
   {
      // Starts empty in every round, so the time includes each growth of the buffer on the way to
      // 400 characters.
      typename S::Type s;
      for (int i = 0; i < 100; i++) S::Append(s, "abc/");
      benchmark::DoNotOptimize(S::Size(s));
   }
}

template <class S>
void BM_Copy(benchmark::State& state)
{
   const typename S::Type src(LongText().c_str());
   for (auto _ : state)
   {
      typename S::Type s(src);
      benchmark::DoNotOptimize(S::Size(s));
   }
}

template <class S>
void BM_Substring(benchmark::State& state)
{
   const typename S::Type src(LongText().c_str());
   for (auto _ : state) benchmark::DoNotOptimize(S::Size(S::Sub(src, 10, 40)));
}

template <class S>
void BM_Lower(benchmark::State& state)
{
   const typename S::Type src(LongText().c_str());
   for (auto _ : state) benchmark::DoNotOptimize(S::Size(S::Lower(src)));
}

template <class S>
void BM_Replace(benchmark::State& state)
{
   const typename S::Type src(LongText().c_str());
   for (auto _ : state)
   {
      // ReplaceAll edits in place, so each round needs a fresh copy: a second pass would find no
      // "Node" left. The copy is part of the time. Seven replacements, each 3 characters longer,
      // take the text from 219 to 240.
      typename S::Type s(src);
      benchmark::DoNotOptimize(S::ReplaceAll(s, "Node", "Speaker"));
   }
}

template <class S>
void BM_Equal(benchmark::State& state)
{
   // Two separately built strings with the same text: neither a differing length nor an early
   // mismatch can settle the comparison.
   const typename S::Type a(LongText().c_str()), b(LongText().c_str());
   for (auto _ : state)
   {
      // Letting the address escape keeps the compiler from computing the result once and reusing
      // it for all rounds.
      benchmark::DoNotOptimize(&a);
      benchmark::DoNotOptimize(S::Equal(a, b));
   }
}

template <class S>
void BM_Less(benchmark::State& state)
{
   std::string other = LongText();
   // Only the last character differs ('n' against 'z'), so the order is decided at index 218,
   // after the whole common prefix.
   other.back() = 'z';
   const typename S::Type a(LongText().c_str()), b(other.c_str());
   for (auto _ : state)
   {
      benchmark::DoNotOptimize(&a);
      benchmark::DoNotOptimize(S::Less(a, b));
   }
}

template <class S>
void BM_Hash(benchmark::State& state)
{
   const typename S::Type a(LongText().c_str());
   for (auto _ : state)
   {
      benchmark::DoNotOptimize(&a);
      // The two adapters use different hash functions, so this ratio compares the algorithms as
      // well as the classes.
      benchmark::DoNotOptimize(S::Hash(a));
   }
}

template <class S>
void BM_Find(benchmark::State& state)
{
   const typename S::Type a(Haystack().c_str());
   for (auto _ : state)
   {
      benchmark::DoNotOptimize(&a);
      benchmark::DoNotOptimize(S::Find(a, "needle"));
   }
}

} // namespace

int main(int argc, char** argv)
{
   // Each row holds the String benchmark first and the std::string one second, the order in which
   // the two labels are passed below.
   const std::vector<corvid_bench::Pair> pairs = {
       {"build/from-7-chars", BM_FromRuntimeText<CorvidS, TINY_TEXT>, BM_FromRuntimeText<StdS, TINY_TEXT>},
       {"build/from-8-chars", BM_FromRuntimeText<CorvidS, SHORT_TEXT>, BM_FromRuntimeText<StdS, SHORT_TEXT>},
       {"build/from-long", BM_FromLong<CorvidS>, BM_FromLong<StdS>},
       {"build/copy-long", BM_Copy<CorvidS>, BM_Copy<StdS>},
       {"build/append-100", BM_Append<CorvidS>, BM_Append<StdS>},
       {"build/substring", BM_Substring<CorvidS>, BM_Substring<StdS>},
       {"build/lower-case", BM_Lower<CorvidS>, BM_Lower<StdS>},
       {"build/replace-all", BM_Replace<CorvidS>, BM_Replace<StdS>},
       {"compare/equal-long", BM_Equal<CorvidS>, BM_Equal<StdS>},
       {"compare/less-long", BM_Less<CorvidS>, BM_Less<StdS>},
       {"compare/hash-long", BM_Hash<CorvidS>, BM_Hash<StdS>},
       {"compare/find-in-1k", BM_Find<CorvidS>, BM_Find<StdS>},
   };
   corvid_bench::RegisterPairs(pairs, "String", "std::string");

   corvid_bench::RecordingReporter reporter;
   // Benchmarks must be registered before this call, and the reporter has times for the ratios
   // only after it. On failure the program exits with 1 and prints no ratios.
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;
   corvid_bench::PrintPairRatios(reporter, pairs, "String", "std::string");
   return 0;
}
