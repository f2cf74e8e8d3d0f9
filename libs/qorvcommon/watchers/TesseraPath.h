// Which object of a Tessera map a database path names: a node, a link under a node, or a triangle set.
#ifndef QORVCOMMON_WATCHERS_TESSERAPATH_H
#define QORVCOMMON_WATCHERS_TESSERAPATH_H

#include "corvid/util/String.h"

namespace qorvcommon
{

enum : corvid::uint32
{
   TESSERA_PATH_NONE = 0,
   TESSERA_PATH_NODE,
   TESSERA_PATH_LINK,
   TESSERA_PATH_TRISET,
};

/** What a path names. For a node or a triset, id is its id; for a link, ownerID and id are the clause-4 and
 *  clause-5 numbers and linkKey combines them (owner in the upper 32 bits, link id in the lower 32 bits). */
struct TesseraPathTarget
{
   corvid::uint32 kind = TESSERA_PATH_NONE;
   corvid::int32 id = 0;
   corvid::int32 ownerID = 0;
   corvid::int64 linkKey = 0;
};

/** The key of link linkID under node ownerID. */
constexpr corvid::int64 MakeTesseraLinkKey(corvid::int32 ownerID, corvid::int32 linkID)
{
   return static_cast<corvid::int64>((static_cast<corvid::uint64>(static_cast<corvid::uint32>(ownerID)) << 32) |
                                     static_cast<corvid::uint64>(static_cast<corvid::uint32>(linkID)));
}

/** The owner node id of a link key (upper half). */
constexpr corvid::int32 GetTesseraLinkOwner(corvid::int64 key)
{
   return static_cast<corvid::int32>(static_cast<corvid::uint32>(static_cast<corvid::uint64>(key) >> 32));
}

/** The link id of a link key (lower half). */
constexpr corvid::int32 GetTesseraLinkID(corvid::int64 key)
{
   return static_cast<corvid::int32>(static_cast<corvid::uint32>(static_cast<corvid::uint64>(key)));
}

/** Reads a signed decimal integer from the start of text up to the first other character (leading blanks
 *  skipped); no digits give 0, and a number beyond the int32 range stops at its nearest end. */
corvid::int32 ParseTesseraPathNumber(const char* text);

/** Classifies a path (without a leading '/'). A path holding "nodes" anywhere is a node with 5 clauses, a link
 *  with 6 and nothing otherwise; a path without "nodes" that holds "sets" is a triset named by the number after
 *  its last '/'; anything else names nothing. The map clause is not checked. */
TesseraPathTarget ParseTesseraPath(const corvid::String& path);

} // namespace qorvcommon

#endif
