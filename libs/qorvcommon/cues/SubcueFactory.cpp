#include "qorvcommon/cues/SubcueFactory.h"

#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CommandSubcueData.h"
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
   if (ret == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return SubcueDataRef(ret);
}

SubcueDataRef InstantiateSubcueData(const ConstRef<Message>& archive, bool compact)
{
   if (archive() == nullptr) return SubcueDataRef();
   SubcueDataRef ret = InstantiateSubcueData(archive()->what);
   if (ret() == nullptr) return SubcueDataRef();

   const MessageRef inflated = InflateMessage(MessageRef(const_cast<Message*>(archive()), false));
   if (inflated() == nullptr) return ret; // a deflated archive that cannot be inflated: the empty object
   return ret()->SetFromArchive(*inflated(), compact).IsOK() ? ret : SubcueDataRef();
}

} // namespace qorvcommon
