// SubcueData: the shared base of a subcue's content (mixer-parameter snapshot, command list or multitrack deck),
// the references table every kind reports, and the names that tie references to database node names.
#ifndef QORVCOMMON_CUES_SUBCUEDATA_H
#define QORVCOMMON_CUES_SUBCUEDATA_H

#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Subcue type codes; the archive's what code is the type code. There is no kind with code 2. */
enum : corvid::uint32
{
   SUBCUE_TYPE_MIXER_PARAMETERS = 0,
   SUBCUE_TYPE_COMMANDS = 1,
   SUBCUE_TYPE_REELBANK_DECK = 3,
};

/** Reference name ("cue", "subcue", "tessera" ...) to the ids of the referenced database items, insertion-ordered;
 *  the ids of a name in the order they were appended. */
using SubcueReferences = corvid::Hashtable<corvid::String, corvid::Queue<corvid::int32>>;

/** Abstract base of every subcue kind. Kinds call the base first when they archive or read, and stop with its
 *  error. */
class SubcueData : public corvid::RefCountable
{
public:
   SubcueData() = default;
   SubcueData(const SubcueData&) = default;
   SubcueData& operator=(const SubcueData&) = default;
   ~SubcueData() override = default;

   virtual corvid::uint32 GetSubcueType() const = 0;
   virtual corvid::uint32 CalculateChecksum() const = 0;

   /** B_TYPE_MISMATCH when the archive's what code is not GetSubcueType(); changes nothing. */
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive, bool compact);

   /** Sets the archive's what code to GetSubcueType(). */
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const;

   virtual corvid::String ToString() const = 0;

   /** ToString() unless a kind has a report form of its own. */
   virtual corvid::String ToReportString() const { return ToString(); }

   /** Updates a meta-data word the caller owns (each kind says how). */
   virtual void CalculateMetaData(corvid::uint32& metaData) const = 0;

   /** The database items the content refers to. */
   virtual SubcueReferences GetReferences() const = 0;
};

using SubcueDataRef = corvid::Ref<SubcueData>;
using ConstSubcueDataRef = corvid::ConstRef<SubcueData>;

/** Number of reference names (and of node names). */
inline constexpr corvid::uint32 NUM_COMMAND_REFERENCE_NAMES = 11;

/** The node name of the reference name that equals name exactly, or null. */
const char* CommandReferenceNameToNodeName(const char* name);

/** The reference name of the node name that equals name exactly, or null. */
const char* NodeNameToCommandReferenceName(const char* name);

/** The reference name at the index, or null past the last one. */
const char* GetCommandReferenceNameByIndex(corvid::uint32 index);

/** The node name at the index, or null past the last one. */
const char* GetDataNodeNamesByIndex(corvid::uint32 index);

} // namespace qorvcommon

#endif
