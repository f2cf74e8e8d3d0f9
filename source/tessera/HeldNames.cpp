/*
 * Keeps a bounded map of display names by record id. Names pass through shownName before they are
 * stored, and a full map makes room only for a followed id.
 */
#include "tessera/HeldNames.h"

#include <algorithm>
#include <string>

#include "util/LogText.h"

juce::String HeldNames::shownName(std::string_view utf8)
{
   std::string held;
   std::size_t at = 0;
   // The limit counts characters while the position moves in bytes, so the cut never splits a
   // character.
   for (std::size_t characters = 0; at < utf8.size() && characters < maxNameLength; ++characters)
   {
      const std::size_t length = LogText::characterLength(utf8, at);
      if (length == 0)
      {
         held += "\xef\xbf\xbd"; // U+FFFD: the text shown must be UTF-8
         ++at;
         continue;
      }
      held.append(utf8.substr(at, length));
      at += length;
   }
   return juce::String::fromUTF8(held.data(), static_cast<int>(held.size()));
}

bool HeldNames::put(int id, std::string_view utf8Name, std::initializer_list<int> followed)
{
   const auto isFollowed = [&followed](int other)
   { return std::find(followed.begin(), followed.end(), other) != followed.end(); };
   // Replacing a held name adds no entry, so it works in a full map and for an unfollowed id.
   if (const auto held = names.find(id); held != names.end())
   {
      held->second = shownName(utf8Name);
      return true;
   }
   if (names.size() >= maxNames)
   {
      // The map is ordered by id, so the lowest unfollowed id gives way.
      const auto unfollowed =
          std::find_if(names.begin(), names.end(), [&](const auto& entry) { return !isFollowed(entry.first); });
      // Even a followed id is refused when all the held ones are followed.
      if (!isFollowed(id) || unfollowed == names.end())
      {
         ++numLeftOut;
         return false;
      }
      names.erase(unfollowed);
   }
   names.emplace(id, shownName(utf8Name));
   return true;
}

const juce::String* HeldNames::find(int id) const
{
   const auto held = names.find(id);
   return held == names.end() ? nullptr : &held->second;
}
