// The object-table message: a table of database objects keyed by integer ID, as "drg_key" (the IDs) beside
// "drg_obj" (the objects' archives, value i belonging to key i), with an optional description "drg_desc".
#ifndef QORVCOMMON_DB_DBOBJECTTABLE_H
#define QORVCOMMON_DB_DBOBJECTTABLE_H

#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

/** The table as one message whose what code is the type code of the table's last object. Null for an empty
 *  table and on any failure (a null object, an archive that cannot be made, no memory): all or nothing. */
corvid::MessageRef MakeDBObjectMessage(const corvid::Hashtable<corvid::int32, corvid::Ref<CoreDBObject>>& table);

/** Adds the message's ID/archive pairs to the table (not cleared first; the archives are shared, not copied; a
 *  key already present keeps its place and takes the new archive). Stops at the first "drg_obj" value that is
 *  missing, null or not a message. B_DATA_NOT_FOUND for an archive without its key, B_OUT_OF_MEMORY when the
 *  table cannot grow; the pairs stored before stay. */
corvid::status_t ParseDBObjectMessage(const corvid::Message& message,
                                      corvid::Hashtable<corvid::int32, corvid::MessageRef>& table);

/** Adds "drg_desc": the singular text when the message holds exactly one "drg_obj" value, else the plural. */
corvid::status_t AddDBObjectDescription(corvid::Message& message, const corvid::String& singular,
                                        const corvid::String& plural);

/** Copies "drg_desc" into out; B_DATA_NOT_FOUND when there is none. */
corvid::status_t ParseDBObjectDescription(const corvid::Message& message, corvid::String& out);

} // namespace qorvcommon

#endif
