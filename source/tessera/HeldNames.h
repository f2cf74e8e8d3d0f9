// The names of one kind of the system's database records (its maps, or its trajectories) that a channel subscriber
// keeps to show, by record id. The system may hold any number of records with names of any length, so an instance
// keeps only what its editor can show: each name cut to maxNameLength characters, and at most maxNames names, those
// of the ids the channel follows always and the others as they come while there is room. A followed id whose name is
// not held is asked of the system again (TesseraSingleChannelSubscriber). Message thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>

#include <juce_core/juce_core.h>

class HeldNames
{
public:
   /** Records of one kind whose names are held at once. */
   static constexpr std::size_t maxNames = 256;
   /** Characters of a name that are held: more than any name box of the 800-pixel editor shows (of its narrowest
    *  glyph, squeezed to the smallest scale it fits a name to, fewer than this fit in the widest box). */
   static constexpr std::size_t maxNameLength = 256;

   /** Bytes of a name that are held: maxNameLength characters of UTF-8 at most. */
   static constexpr std::size_t maxNameBytes = 4 * maxNameLength;

   /** The name as it is held: its first maxNameLength characters of UTF-8, a byte that begins no valid character
    *  counted as one and held as U+FFFD (so no more than maxNameBytes of it, whatever it holds). */
   static juce::String shownName(std::string_view utf8);

   /** Holds the record's name in place of the one held, or leaves it out when maxNames are held and the id is none of
    *  the followed ones: a followed id takes the place of one that is not followed. True when it is held. */
   bool put(int id, std::string_view utf8Name, std::initializer_list<int> followed);

   /** The name held for the record, or null. */
   const juce::String* find(int id) const;

   /** Holds no name (the records were another system's). */
   void clear() { names.clear(); }

   std::size_t size() const { return names.size(); }
   /** Names left out since this was made. */
   std::uint64_t getNumLeftOut() const { return numLeftOut; }

private:
   std::map<int, juce::String> names;
   std::uint64_t numLeftOut = 0;
};
