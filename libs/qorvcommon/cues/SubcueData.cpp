/*
 * Writes and checks the type code that marks a subcue's archive, and translates between reference
 * names and database node names. Both directions of the translation share one linear search over
 * two index-aligned tables. The index getters let a caller walk the same tables from 0.
 */
#include "qorvcommon/cues/SubcueData.h"

#include <cstring>

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Parallel tables: the same index gives a reference name and the node under which the database keeps such items.
const char* const _commandReferenceNames[NUM_COMMAND_REFERENCE_NAMES + 1] = {
    "subcue",          "cue",        "cuelist", "indexset",   "keymapping", "supportfile",
    "controlpointset", "subcuetype", "tessera", "trajectory", "spacenode",  nullptr};
// A new entry needs its partner at the same index in the table above and a larger
// NUM_COMMAND_REFERENCE_NAMES. The extra slot holds the null that ends the search.
const char* const _dataNodeNames[NUM_COMMAND_REFERENCE_NAMES + 1] = {
    "subcues", "cues", "cuelists", "csets", "kmaps", "sfiles", "psets", "stypes", "maps", "traj", "nodes", nullptr};

// Swapping the two tables reverses the direction. "tessera" is found at index 8 and gives "maps".
const char* Translate(const char* name, const char* const* from, const char* const* to)
{
   // strcmp needs a real string.
   if (name == nullptr) return nullptr;
   for (uint32 i = 0; from[i]; i++)
      if (strcmp(from[i], name) == 0) return to[i];
   return nullptr;
}
} // namespace

status_t SubcueData::SetFromArchive(const Message& archive, bool /*compact*/)
{
   return (archive.what == GetSubcueType()) ? B_NO_ERROR : B_TYPE_MISMATCH;
}

status_t SubcueData::SaveToArchive(Message& archive) const
{
   archive.what = GetSubcueType();
   return B_NO_ERROR;
}

const char* CommandReferenceNameToNodeName(const char* name)
{
   return Translate(name, _commandReferenceNames, _dataNodeNames);
}

const char* NodeNameToCommandReferenceName(const char* name)
{
   return Translate(name, _dataNodeNames, _commandReferenceNames);
}

const char* GetCommandReferenceNameByIndex(uint32 index)
{
   return (index < NUM_COMMAND_REFERENCE_NAMES) ? _commandReferenceNames[index] : nullptr;
}

const char* GetDataNodeNamesByIndex(uint32 index)
{
   return (index < NUM_COMMAND_REFERENCE_NAMES) ? _dataNodeNames[index] : nullptr;
}

} // namespace qorvcommon
