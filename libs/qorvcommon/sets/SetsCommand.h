// The sets command: a Message whose what-code names an operation and which carries an archived address set ("a"),
// an archived value set ("v") and the mixer flags ("flags", only when any is set), added in that order.
#ifndef QORVCOMMON_SETS_SETSCOMMAND_H
#define QORVCOMMON_SETS_SETSCOMMAND_H

#include "corvid/message/Message.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"
#include "qorvcommon/sets/MixerFlags.h"

namespace qorvcommon
{

/** Field names of the sets command. */
inline constexpr const char* SETS_COMMAND_ADDRESSES_FIELD = "a";
inline constexpr const char* SETS_COMMAND_VALUES_FIELD = "v";
inline constexpr const char* SETS_COMMAND_FLAGS_FIELD = "flags";

/** A new command; either set may be null (its field is then left out). All or nothing: null when anything
 *  failed, for instance a set that cannot be archived. */
corvid::MessageRef MakeSetsCommand(corvid::uint32 whatCode, const IControlPointAddressSet* addresses,
                                   const IControlPointValueSet* values, const MixerFlags& flags = MixerFlags());

/** A new address set rebuilt from item index of the field (null: "a"); null when there is none, the code is
 *  unknown (logged by the factory) or the data do not restore, and why (if given) then says which. */
ConstAddressSetRef GetAddressSet(const corvid::Message& msg, corvid::uint32 index = 0, const char* fieldName = nullptr,
                                 corvid::status_t* why = nullptr);

/** The same for value sets (null field name: "v"). */
ConstValueSetRef GetValueSet(const corvid::Message& msg, corvid::uint32 index = 0, const char* fieldName = nullptr,
                             corvid::status_t* why = nullptr);

} // namespace qorvcommon

#endif
