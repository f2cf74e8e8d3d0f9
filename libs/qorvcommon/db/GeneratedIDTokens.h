// Tokens that stand for database IDs inside command texts: "%lgid=<type>%" for the ID last generated for a type
// within a command batch (each '/' of the type written as '_'), and "^TBD^" for the ID of an object that a
// command is about to create.
#ifndef QORVCOMMON_DB_GENERATEDIDTOKENS_H
#define QORVCOMMON_DB_GENERATEDIDTOKENS_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** "%lgid=" + type + "%", every '/' replaced by '_': "maps/nodes" gives "%lgid=maps_nodes%". */
corvid::String GetLastGeneratedIDTokenForType(const corvid::String& type);

/** Replaces every complete token of the text by the decimal ID that lastIDs holds for its type (the token's
 *  type with '_' read as '/').
 *  - Outside a command batch a complete token is an error: logged, B_BAD_OBJECT, the text unchanged.
 *  - A token whose type has no ID stays as it is, the others are still expanded, and the result is
 *    B_DATA_NOT_FOUND (logged, naming the first such token), so that no literal token goes out unnoticed.
 *  - B_BAD_ARGUMENT when a replacement cannot be made.
 *  A text without a complete token is left unchanged with B_NO_ERROR. */
corvid::status_t ExpandLastGeneratedIDTokens(corvid::String& text,
                                             const corvid::Hashtable<corvid::String, corvid::uint32>& lastIDs,
                                             bool inBatch);

/** The process-wide constant "^TBD^", created on first use. */
const corvid::String& GetCreateObjectMagicIDToken();

} // namespace qorvcommon

#endif
