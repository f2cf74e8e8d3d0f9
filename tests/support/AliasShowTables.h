// Alias tables as shows hold them, for the alias tests, benchmarks and the differential (bench/aliasdiff), which
// builds them against libraries of other versions too: so plain std:: only, made the same from the same seed by any
// compiler (no two draws of the generator in one expression, whose order is the compiler's).
//   ShortNameShow: names of a word or two, spaces, '_', UTF-8 letters, mixed case and mostly a number ("Bühne_Links
//     12"); values 40 % output paths, 40 % other aliases' names in another case, 20 % short prefix wildcards ("Lin*").
//   Utf8Show: names of accented, Greek and Cyrillic words in either case, some of Latin-1 bytes (not UTF-8); values
//     the same mix, the wildcards beginning with a letter of more than one byte.
//   VenueShow: numbered speakers of a venue ("1" to "512" and "Spk 001"...), numeric ranges ("<1-64>"), wildcard
//     groups of them ("Spk 0*", "Spk 1??") and zones listing groups and other zones.
//   NarrowGroups: a large table of speakers in which 200 groups spk<j>_<j>_* each gather one, and all = g*.
//   WildcardHeavyShow: a ShortNameShow whose values are in good part broad wildcards written in many ways; with
//     ReferencesText(), a short text naming some of its aliases.
#ifndef QORVCOMMON_TEST_SUPPORT_ALIASSHOWTABLES_H
#define QORVCOMMON_TEST_SUPPORT_ALIASSHOWTABLES_H

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace alias_show_tables
{

struct ShowAlias
{
   std::string name;
   std::vector<std::string> values;
};

using ShowTable = std::vector<ShowAlias>;

namespace detail
{
/** The first n characters of a UTF-8 word (a byte of 0x80 or more that starts no sequence counts as one). */
inline std::string FirstCharacters(const std::string& word, int n)
{
   size_t at = 0;
   for (int k = 0; (k < n) && (at < word.size()); k++)
   {
      const unsigned char b = static_cast<unsigned char>(word[at]);
      size_t length = (b < 0xC2) ? 1 : (b < 0xE0) ? 2 : (b < 0xF0) ? 3 : 4;
      for (size_t i = 1; i < length; i++)
         if ((at + i >= word.size()) || ((static_cast<unsigned char>(word[at + i]) & 0xC0) != 0x80)) length = 1;
      at += length;
   }
   return word.substr(0, at);
}

/** ASCII letters in the other case (the only letters the resolver folds). */
inline std::string OtherCase(std::string s)
{
   for (char& c : s)
      if ((c >= 'a') && (c <= 'z'))
         c = static_cast<char>(c - 'a' + 'A');
      else if ((c >= 'A') && (c <= 'Z'))
         c = static_cast<char>(c - 'A' + 'a');
   return s;
}

inline std::string Upper(std::string s)
{
   for (char& c : s)
      if ((c >= 'a') && (c <= 'z')) c = static_cast<char>(c - 'a' + 'A');
   return s;
}

/** size aliases named from the words, with the value mix of a show: 40 % output paths, 40 % other aliases' names in
 *  another case, 20 % wildcards of a word's first two or three characters. */
inline ShowTable WordShow(const std::vector<std::string>& words, int size, unsigned seed)
{
   std::mt19937 rnd(seed);
   const auto pick = [&](size_t n) { return static_cast<size_t>(rnd() % n); };
   static const char* const separators[] = {"_", " ", "", "-"};
   std::set<std::string> used;
   ShowTable table;
   while (static_cast<int>(table.size()) < size)
   {
      std::string name = words[pick(words.size())];
      // Each draw in a statement of its own: the order of a call's operands is the compiler's (gcc's order here).
      if (rnd() % 3 != 0)
      {
         const std::string& second = words[pick(words.size())];
         name += separators[pick(4)] + second;
      }
      if (rnd() % 4 != 0) name += " " + std::to_string(1 + pick(size < 99 ? 99 : static_cast<size_t>(size)));
      switch (rnd() % 8)
      {
      case 0:
         name = Upper(name);
         break;
      case 1:
         name = OtherCase(name);
         break;
      default:
         break;
      }
      if (used.insert(name).second) table.push_back({name, {}});
   }
   for (ShowAlias& alias : table)
   {
      const int count = 1 + static_cast<int>(rnd() % 3);
      for (int v = 0; v < count; v++)
      {
         const unsigned r = rnd() % 10;
         if (r < 4)
            alias.values.push_back("/mixer/out/" + std::to_string(1 + pick(512)) + "/gain");
         else if (r < 8)
            alias.values.push_back(OtherCase(table[pick(table.size())].name));
         else
         {
            const int characters = 2 + static_cast<int>(rnd() % 2);
            std::string prefix = FirstCharacters(words[pick(words.size())], characters);
            if (rnd() % 2) prefix = OtherCase(prefix);
            alias.values.push_back(prefix + "*");
         }
      }
   }
   return table;
}
} // namespace detail

inline ShowTable ShortNameShow(int size, unsigned seed)
{
   static const std::vector<std::string> words = {"B\xc3\xbchne",
                                                  "Links",
                                                  "Rechts",
                                                  "Mitte",
                                                  "Decke",
                                                  "Sub",
                                                  "Front",
                                                  "Fill",
                                                  "Delay",
                                                  "S\xc3\xbc"
                                                  "d",
                                                  "Nord",
                                                  "Empore",
                                                  "Balkon",
                                                  "Line",
                                                  "Lin",
                                                  "Saal",
                                                  "Gr\xc3\xbcn",
                                                  "Au\xc3\x9f"
                                                  "en",
                                                  "Caf\xc3\xa9",
                                                  "Chor",
                                                  "Orgel",
                                                  "Bass",
                                                  "Top",
                                                  "Zone",
                                                  "Rang",
                                                  "Foyer",
                                                  "Proszenium"};
   return detail::WordShow(words, size, seed);
}

inline ShowTable Utf8Show(int size, unsigned seed)
{
   static const std::vector<std::string> words = {"\xc3\x89tage", // Étage
                                                  "\xc3\xa9tage", // étage (not the same name: only ASCII letters fold)
                                                  "Sc\xc3\xa8ne", // Scène
                                                  "\xc3\x9c"
                                                  "ber", // Über
                                                  "\xc3\xbc"
                                                  "ber",                                      // über
                                                  "\xce\xa3\xce\xba\xce\xb7\xce\xbd\xce\xae", // Σκηνή
                                                  "\xd0\xa1\xd1\x86\xd0\xb5\xd0\xbd\xd0\xb0", // Сцена
                                                  "\xd0\x97\xd0\xb0\xd0\xbb",                 // Зал
                                                  "Sch\xf6n",   // Latin-1 ö: a byte that starts no sequence
                                                  "Gr\xfc\xdf", // Latin-1 üß
                                                  "Fa\xc3\xa7"
                                                  "ade",             // Façade
                                                  "\xe2\x86\x92Out", // →Out
                                                  "\xf0\x9f\x94\x8a"
                                                  "Box", // 🔊Box
                                                  "Mitte",
                                                  "Front"};
   return detail::WordShow(words, size, seed);
}

/** A venue of size aliases; speakers numbered speakers (two fifths of size unless given), then groups and zones. */
inline ShowTable VenueShow(int size, unsigned seed, int numberedSpeakers = 0)
{
   std::mt19937 rnd(seed);
   ShowTable table;
   const int speakers = (numberedSpeakers > 0) ? numberedSpeakers : (size * 2 / 5 < 16) ? 16 : size * 2 / 5;
   char buf[64];
   for (int n = 1; n <= speakers; n++)
   {
      table.push_back({std::to_string(n), {"/speaker/" + std::to_string(n) + "/level"}});
      snprintf(buf, sizeof(buf), "Spk %03d", n);
      table.push_back({buf, {std::to_string(n)}});
   }
   int groups = 0;
   for (int from = 1; static_cast<int>(table.size()) < size; from += 16, groups++)
   {
      const int lo = 1 + (from - 1) % speakers, hi = lo + 15;
      switch (groups % 4)
      {
      case 0:
         table.push_back(
             {"Range " + std::to_string(groups), {"<" + std::to_string(lo) + "-" + std::to_string(hi) + ">"}});
         break;
      case 1:
         snprintf(buf, sizeof(buf), "spk %02d*", (lo / 10) % 100);
         table.push_back({"Group " + std::to_string(groups), {buf}});
         break;
      case 2:
         snprintf(buf, sizeof(buf), "SPK %d??", (lo / 100) % 10);
         table.push_back({"Wide " + std::to_string(groups), {buf, "Range " + std::to_string(groups - 2)}});
         break;
      default:
      {
         // Four of the groups before it, named in another case, and now and then a zone before it.
         std::vector<std::string> members;
         const size_t first = 2 * static_cast<size_t>(speakers);
         for (int m = 0; m < 4; m++)
            members.push_back(detail::OtherCase(table[first + rnd() % (table.size() - first)].name));
         if (groups > 8) members.push_back("Zone " + std::to_string(groups - 8 - (groups - 8) % 4 + 3));
         table.push_back({"Zone " + std::to_string(groups), members});
         break;
      }
      }
   }
   return table;
}

/** 200 groups g<j> = spk<j>_<j>_* that each gather the one speaker named so, among size speakers spk<j>_<k>, and
 *  all = g*: the answer is 200 names however large the table. */
inline ShowTable NarrowGroups(int size)
{
   // Texts are made by append (gcc 12 warns falsely of overlapping copies in "x" + std::to_string()).
   const auto group = [](int j) { return std::string("spk").append(std::to_string(j)).append("_"); };
   ShowTable table;
   const int perGroup = (size / 200 < 2) ? 2 : size / 200;
   for (int j = 0; j < 200; j++)
      for (int k = 0; k < perGroup; k++)
      {
         const std::string name =
             group(j).append((k == j % perGroup) ? std::to_string(j) + "_main" : std::to_string(k));
         table.push_back({name, {std::string("out").append(std::to_string(j * perGroup + k))}});
      }
   for (int j = 0; j < 200; j++)
      table.push_back({std::string("g").append(std::to_string(j)), {group(j).append(std::to_string(j)).append("_*")}});
   table.push_back({"all", {"g*"}});
   return table;
}

/** A ShortNameShow whose values are wildcard-heavy: percent in a hundred of them are replaced by a broad wildcard, a
 *  byte from the middle of another alias's name between runs of one to eight stars ("**e***"), which matches a good
 *  part of the table and comes in so many spellings that a call cannot keep what all of them matched
 *  (AliasPatternCache): a text's references compare them with the table again and again. */
inline ShowTable WildcardHeavyShow(int size, unsigned seed, int percent)
{
   ShowTable table = ShortNameShow(size, seed);
   std::mt19937 rnd(seed + 100);
   for (ShowAlias& alias : table)
      for (std::string& value : alias.values)
         if (static_cast<int>(rnd() % 100) < percent)
         {
            const std::string& other = table[rnd() % table.size()].name;
            const std::string before(1 + rnd() % 8, '*');
            value = before + other.substr(other.size() / 2, 1) + std::string(1 + rnd() % 8, '*');
         }
   return table;
}

/** "$<name> " for every every-th alias of the table, as many as fit in maxBytes. */
inline std::string ReferencesText(const ShowTable& table, size_t every, size_t maxBytes)
{
   std::string text;
   for (size_t i = 0; i < table.size(); i += every)
   {
      const std::string reference = "$" + table[i].name + " ";
      if (text.size() + reference.size() > maxBytes) break;
      text += reference;
   }
   return text;
}

} // namespace alias_show_tables

#endif
