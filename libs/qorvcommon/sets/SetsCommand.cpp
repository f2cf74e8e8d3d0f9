#include "qorvcommon/sets/SetsCommand.h"

#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/ListValueSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Every kind registers itself where it is defined, but a static library only links the files something names. A
// receiver of commands names none of the kinds it may be sent, so naming them here keeps them all readable.
[[maybe_unused]] const SetPoolMaker _everyKind[] = {
    MakeSetPool<ListAddressSet>,
    MakeSetPool<BlockAddressSet>,
    MakeSetPool<TableAddressSet<ControlPointValue>>,
    MakeSetPool<MultiAddressSet>,
    MakeSetPool<SingleAddressSet>,
    MakeSetPool<FilterAddressSet>,
    MakeSetPool<ListValueSet>,
    MakeSetPool<TableValueSet<ControlPointAddress>>,
    MakeSetPool<MultiValueSet>,
    MakeSetPool<SingleValueSet>,
    MakeSetPool<FilterValueSet>,
    MakeSetPool<NegateValueSet>,
};

template <typename SetType>
status_t AddArchive(Message& command, const char* fieldName, const SetType* set)
{
   if (set == nullptr) return B_NO_ERROR;
   return command.AddMessage(fieldName, GetArchiveMessageFromPool(*set));
}

} // namespace

MessageRef MakeSetsCommand(uint32 whatCode, const IControlPointAddressSet* addresses,
                           const IControlPointValueSet* values, const MixerFlags& flags)
{
   MessageRef command = GetMessageFromPool(whatCode);
   if (command() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return MessageRef();
   }
   if (AddArchive(*command(), SETS_COMMAND_ADDRESSES_FIELD, addresses).IsError()) return MessageRef();
   if (AddArchive(*command(), SETS_COMMAND_VALUES_FIELD, values).IsError()) return MessageRef();
   const uint32 word = flags.GetWord(0);
   if ((word != 0) && (command()->AddInt32(SETS_COMMAND_FLAGS_FIELD, static_cast<int32>(word)).IsError()))
      return MessageRef();
   return command;
}

ConstAddressSetRef GetAddressSet(const Message& msg, uint32 index, const char* fieldName)
{
   MessageRef archive;
   if (msg.FindMessage(fieldName ? fieldName : SETS_COMMAND_ADDRESSES_FIELD, index, archive).IsError())
      return ConstAddressSetRef();
   if (archive() == nullptr) return ConstAddressSetRef();
   return ConstAddressSetRef(GetDefaultAddressSetFactory()->GetControlPointAddressSet(*archive()));
}

ConstValueSetRef GetValueSet(const Message& msg, uint32 index, const char* fieldName)
{
   MessageRef archive;
   if (msg.FindMessage(fieldName ? fieldName : SETS_COMMAND_VALUES_FIELD, index, archive).IsError())
      return ConstValueSetRef();
   if (archive() == nullptr) return ConstValueSetRef();
   return ConstValueSetRef(GetDefaultValueSetFactory()->GetControlPointValueSet(*archive()));
}

} // namespace qorvcommon
