// The address-info catalogue: the row that describes the control point at any address.
//
// What a test of the rows needs:
//   const ControlPointAddressInfo & GetAddressInfo(const ControlPointAddress &)          (this header)
//   ControlPointAddressInfo getters: GetValueCategory() (ValueCategory, int32), GetWindowType() (uint32, e.g.
//     MakeFourCharCode("qnw2")), GetSetPolicy() (CPSetPolicy), GetSynthesisPolicy() (CPSynthesisPolicy), both int32
//     enumerations compared as numbers, GetFlags() (CPFlags; GetCPFlagsWord() gives the 19-bit word),
//     GetIsolateCategory1() and GetIsolateCategory2() (int16 tokens, ISOLATE_CATEGORY_UNKNOWN for none),
//     GetIsolateIndex() (uint8), GetNumTokens() (uint8), GetDefaultValue() (const ControlPointValue &)
//                                                                  ("qorvcommon/controlpoints/ControlPointAddressInfo.h")
//   GetDefaultValueForCategory(ValueCategory)                    ("qorvcommon/controlpoints/ValueCategoryDefaults.h")
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSINFOCATALOGUE_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSINFOCATALOGUE_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"

namespace qorvcommon
{

/** The row of the address, or the blank row when none matches. Never fails; the same address always gives the same
 *  object. Safe from any thread: the rows and their index are built once, on the first call (a function-local
 *  static), and read-only afterwards. Table rows are found through an index by the tokens that tell the patterns
 *  apart (the first, then the positions where the patterns left differ), so that only the one or two patterns that
 *  accept those tokens are tried, in table order. */
const ControlPointAddressInfo& GetAddressInfo(const ControlPointAddress& address);

/** The same row found without the catalogue's index, by trying every table pattern in table order (the first that
 *  matches wins): the reference that the index is checked against, and the earlier lookup for benchmarks. */
const ControlPointAddressInfo& GetAddressInfoByScan(const ControlPointAddress& address);

/** What the catalogue was built from, for its self-checks. */
struct AddressInfoCatalogueStats
{
   corvid::uint32 numTableRows;    // rows of the tables (a row of two value categories counts twice)
   corvid::uint32 numFamilyRows;   // Select, Info, Normalized, ASCII and Master rows
   corvid::uint32 numPatterns;     // address patterns of the tables
   corvid::uint32 numBuildErrors;  // patterns, isolate words or defaults that could not be read (should be 0)
   corvid::uint32 numIndexNodes;   // nodes of the lookup's index (0: it could not be built, the lookup scans)
   corvid::uint32 maxLeafPatterns; // the most patterns a lookup through the index tries
};
AddressInfoCatalogueStats GetAddressInfoCatalogueStats();

/** Appends every row of the catalogue (the table rows, then the Select and family rows; not the blank row). */
corvid::status_t GetAllAddressInfoRows(corvid::Queue<const ControlPointAddressInfo*>& retRows);

/** How many table patterns match the address (the tables never overlap, so 0 or 1). */
corvid::uint32 CountMatchingAddressInfoPatterns(const ControlPointAddress& address);

} // namespace qorvcommon

#endif
