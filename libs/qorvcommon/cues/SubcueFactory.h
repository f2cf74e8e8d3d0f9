// Building subcue content of the right kind: from a subcue type code, or from a subcue's archive as the automation
// database stores it (plain or deflated into a "_zlib" field).
#ifndef QORVCOMMON_CUES_SUBCUEFACTORY_H
#define QORVCOMMON_CUES_SUBCUEFACTORY_H

#include "qorvcommon/cues/SubcueData.h"

namespace qorvcommon
{

/** A new, empty subcue of the kind of the type code (mixer parameters, commands, deck); null for a code without a
 *  kind (nothing logged) or when memory runs out (logged). */
SubcueDataRef InstantiateSubcueData(corvid::uint32 type);

/** The subcue that the archive holds, its kind chosen by the what code and a deflated archive inflated first.
 *  compact is passed to the kind's SetFromArchive. Null for a null archive, a code without a kind, an archive the
 *  kind rejects, or a deflated archive beyond CUE_ARCHIVE_LIMITS (refused, logged: one that states more than
 *  MAX_INFLATED_CUE_ARCHIVE_SIZE bytes unread, one whose reading would cost more than its budget without reading
 *  the rest); the empty object of the kind when a deflated archive cannot be inflated. The archive is never
 *  changed. */
SubcueDataRef InstantiateSubcueData(const corvid::ConstRef<corvid::Message>& archive, bool compact);

} // namespace qorvcommon

#endif
