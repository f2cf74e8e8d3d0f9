/*
 * Turns a type code or a stored archive into a subcue object of the matching kind. For an archive,
 * the what code picks the kind, the archive is inflated, and the new object then reads the
 * inflated message itself.
 */
#include "qorvcommon/cues/SubcueFactory.h"

#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CommandSubcueData.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/cues/ReelbankDeckData.h"

using namespace corvid;

namespace qorvcommon
{

SubcueDataRef InstantiateSubcueData(uint32 type)
{
   SubcueData* ret = nullptr;
   switch (type)
   {
   case SUBCUE_TYPE_MIXER_PARAMETERS:
      ret = newnothrow MixerParameterSubcueData;
      break;
   case SUBCUE_TYPE_COMMANDS:
      ret = newnothrow CommandSubcueData;
      break;
   case SUBCUE_TYPE_REELBANK_DECK:
      ret = newnothrow ReelbankDeckData;
      break;
   default:
      return SubcueDataRef();
   }
   // Codes without a kind have already returned in the default case, so a null here means the
   // allocation failed.
   if (ret == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return SubcueDataRef(ret);
}

SubcueDataRef InstantiateSubcueData(const ConstRef<Message>& archive, bool compact)
{
   if (archive() == nullptr) return SubcueDataRef();
   // Creating the object first spares an unknown code the cost of inflating, and leaves an empty
   // object ready for the fallback below.
   SubcueDataRef ret = InstantiateSubcueData(archive()->what);
   if (ret() == nullptr) return SubcueDataRef();

   MessageRef inflated;
   const status_t iret = InflateCueArchive(MessageRef(const_cast<Message*>(archive()), false), inflated);
   // Both limit errors must be handled before the general error test further down, which would
   // otherwise answer them with the empty object instead of null.
   if (iret == B_INFLATED_SIZE_OVER_LIMIT)
   {
      LogTime(LOG_LEVEL_ERRORS,
              "InstantiateSubcueData:  The deflated archive of a subcue of type %u states more than %u bytes; refused "
              "[%s]\n",
              archive()->what, MAX_INFLATED_CUE_ARCHIVE_SIZE, iret());
      return SubcueDataRef();
   }
   if (iret == B_MESSAGE_READ_OVER_BUDGET)
   {
      LogTime(LOG_LEVEL_ERRORS,
              "InstantiateSubcueData:  The deflated archive of a subcue of type %u holds more items than its size "
              "allows; refused [%s]\n",
              archive()->what, iret());
      return SubcueDataRef();
   }
   if (iret.IsError()) return ret; // a deflated archive that cannot be inflated: the empty object
   return ret()->SetFromArchive(*inflated(), compact).IsOK() ? ret : SubcueDataRef();
}

} // namespace qorvcommon
