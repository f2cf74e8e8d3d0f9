// An indexed block set with mapping information: a page and, per slot, a count on side a and on side b. Its text
// gives a mapped index slot a suffix such as "+pg2a*4" (page 2, side a, count 4).
#ifndef QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSETANDMAPPINGINFO_H
#define QORVCOMMON_SETS_INDEXEDBLOCKADDRESSSETANDMAPPINGINFO_H

#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

class IndexedBlockAddressSetAndMappingInfo
{
public:
   /** The bytes that follow the block in the flat form: page, A mapping and B mapping. */
   static constexpr corvid::uint32 MAPPING_BYTES = 1 + 2 * ControlPointAddress::FlattenedSize();

   /** No slots, no page, no mappings. */
   IndexedBlockAddressSetAndMappingInfo() = default;
   /** One single-value slot per token of the address, padded with slots of 0 up to the catalogue's token count. */
   IndexedBlockAddressSetAndMappingInfo(const ControlPointAddress& address, const ControlPointAddress& aMapping,
                                        const ControlPointAddress& bMapping, corvid::int8 page);

   void Reset();

   /** Reads the text with its mapping suffixes; wildcard slots are filled from the lookup when one is given, and the
    *  block is reduced to its first address when asked. */
   corvid::status_t SetFromString(const corvid::String& text, const IWildcardLookup* lookup, bool reduce);
   /** Reads the block from text in display order, without suffixes. */
   corvid::status_t SetFromStringAux(const corvid::String& text, const IWildcardLookup* lookup);
   corvid::String ToString() const;

   corvid::uint32 FlattenedSize() const { return 4 + _block.FlattenedSize() + MAPPING_BYTES; }
   void Flatten(corvid::uint8* buffer) const;
   /** B_BAD_DATA for a truncated form; what was read before the shortage is kept. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes);

   corvid::uint32 CalculateChecksum() const;
   bool operator==(const IndexedBlockAddressSetAndMappingInfo& rhs) const;
   bool operator!=(const IndexedBlockAddressSetAndMappingInfo& rhs) const { return !(*this == rhs); }

   const IndexedBlockAddressSet& GetBlock() const { return _block; }
   IndexedBlockAddressSet& GetBlock() { return _block; }
   /** -1 when no mapping is set, else the page number less one (0 to 127). */
   corvid::int8 GetPage() const { return _page; }
   void SetPage(corvid::int8 page) { _page = page; }
   const ControlPointAddress& GetAMapping() const { return _aMapping; }
   const ControlPointAddress& GetBMapping() const { return _bMapping; }
   void SetAMapping(const ControlPointAddress& m) { _aMapping = m; }
   void SetBMapping(const ControlPointAddress& m) { _bMapping = m; }

private:
   IndexedBlockAddressSet _block;
   corvid::int8 _page = -1;
   ControlPointAddress _aMapping;
   ControlPointAddress _bMapping;
};

} // namespace qorvcommon

#endif
