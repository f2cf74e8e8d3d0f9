/*
 * Packs an address set, a value set and mixer flags into one Message, and rebuilds either set from
 * such a Message. Each set travels as its own archive in a sub-message, so the command needs no
 * knowledge of the set's kind. On the way back, a getter finds the archive and a factory turns it
 * into a new set.
 */
#include "qorvcommon/sets/SetsCommand.h"

#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/EverySetKind.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

template <typename SetType>
status_t AddArchive(Message& command, const char* fieldName, const SetType* set)
{
   // A null set counts as success, so the caller's error checks stop only on a real failure.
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
   // The cast keeps the bits: 0x80000000 is stored as -2147483648 and casts back unchanged.
   if ((word != 0) && (command()->AddInt32(SETS_COMMAND_FLAGS_FIELD, static_cast<int32>(word)).IsError()))
      return MessageRef();
   return command;
}

ConstAddressSetRef GetAddressSet(const Message& msg, uint32 index, const char* fieldName, status_t* why)
{
   // Runs before the factory is asked, since the factory can build only kinds it knows.
   RegisterEverySetKind();
   MessageRef archive;
   if ((msg.FindMessage(fieldName ? fieldName : SETS_COMMAND_ADDRESSES_FIELD, index, archive).IsError()) ||
       (archive() == nullptr))
   {
      // Only a missing archive is reported here; the factory gets the same pointer for later
      // failures.
      if (why) *why = B_DATA_NOT_FOUND;
      return ConstAddressSetRef();
   }
   return ConstAddressSetRef(GetDefaultAddressSetFactory()->GetControlPointAddressSet(*archive(), why));
}

// Works as GetAddressSet() does, but through the value factory. MakeSetsCommand() adds at most one
// item per field, so its commands answer only index 0.
ConstValueSetRef GetValueSet(const Message& msg, uint32 index, const char* fieldName, status_t* why)
{
   RegisterEverySetKind();
   MessageRef archive;
   if ((msg.FindMessage(fieldName ? fieldName : SETS_COMMAND_VALUES_FIELD, index, archive).IsError()) ||
       (archive() == nullptr))
   {
      if (why) *why = B_DATA_NOT_FOUND;
      return ConstValueSetRef();
   }
   return ConstValueSetRef(GetDefaultValueSetFactory()->GetControlPointValueSet(*archive(), why));
}

} // namespace qorvcommon
