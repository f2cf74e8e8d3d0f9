// One row of the address-info catalogue: how the control point at an address behaves (its value category, the
// window that shows it, how it may be set, whether it is synthesized locally, its flags, its isolation family, the
// number of tokens of a complete address and its default value). Catalogue rows are shared and read-only.
#ifndef QORVCOMMON_CONTROLPOINTS_CONTROLPOINTADDRESSINFO_H
#define QORVCOMMON_CONTROLPOINTS_CONTROLPOINTADDRESSINFO_H

#include "corvid/message/Message.h"
#include "corvid/support/NotCopyable.h"
#include "qorvcommon/controlpoints/CPFlags.h"

namespace qorvcommon
{

class ControlPointValue;

/** What kind of quantity a control point holds, 0 to 118; selects its default value and its normalizer. */
typedef corvid::int32 ValueCategory;

inline constexpr ValueCategory NUM_VALUE_CATEGORIES = 119;

/** How a control point may be set; catalogue rows hold 0, 1 or 2, the blank row 3. Carried only. */
enum CPSetPolicy : corvid::int32
{
   CP_SET_POLICY_0 = 0,
   CP_SET_POLICY_1,
   CP_SET_POLICY_2,
   CP_SET_POLICY_BLANK, // the blank row
};

/** 0: the connected system serves the control point; 1 to 37: it is synthesized locally and the number selects the
 *  kind of callback record; 38: the blank row. */
enum CPSynthesisPolicy : corvid::int32
{
   CP_SYNTHESIS_POLICY_NONE = 0,
   CP_SYNTHESIS_POLICY_FIRST_SYNTHESIZED = 1,
   CP_SYNTHESIS_POLICY_LAST_SYNTHESIZED = 37,
   CP_SYNTHESIS_POLICY_BLANK = 38, // the blank row
};

/** The category token Unknown: the isolate category of a control point outside every channel family. */
inline constexpr corvid::int16 ISOLATE_CATEGORY_UNKNOWN = static_cast<corvid::int16>(0x8003);

/** The one process-wide empty value (kind VALUE_TYPE_UNSET), built on first use. */
const ControlPointValue& GetSharedEmptyControlPointValue();

/** The four-character code of a text such as "qnw2", most significant byte first. */
constexpr corvid::uint32 MakeFourCharCode(const char* code) noexcept
{
   return (static_cast<corvid::uint32>(static_cast<unsigned char>(code[0])) << 24) |
          (static_cast<corvid::uint32>(static_cast<unsigned char>(code[1])) << 16) |
          (static_cast<corvid::uint32>(static_cast<unsigned char>(code[2])) << 8) |
          static_cast<corvid::uint32>(static_cast<unsigned char>(code[3]));
}

class ControlPointAddressInfo
{
public:
   /** The blank row: window 0, set policy 3, synthesis policy 38, no flags, isolate Unknown/Unknown at 0, no tokens,
    *  value category 0 and the shared empty default. */
   ControlPointAddressInfo() noexcept;

   /** The given fields; the default value is not owned. */
   ControlPointAddressInfo(corvid::uint32 windowType, CPSetPolicy setPolicy, CPSynthesisPolicy synthesisPolicy,
                           const CPFlags& flags, corvid::int16 isolateCategory1, corvid::int16 isolateCategory2,
                           corvid::uint8 isolateIndex, ValueCategory valueCategory, int numTokens,
                           const ControlPointValue* defaultValue) noexcept;

   /** Deletes the default value when owned. */
   ~ControlPointAddressInfo();

   // A record may own its default value: a copy would delete it twice.
   ControlPointAddressInfo(const ControlPointAddressInfo&) = delete;
   ControlPointAddressInfo& operator=(const ControlPointAddressInfo&) = delete;

   /** Takes the fields and the ownership of rhs's default; rhs becomes the blank row. */
   ControlPointAddressInfo(ControlPointAddressInfo&& rhs) noexcept;
   ControlPointAddressInfo& operator=(ControlPointAddressInfo&& rhs) noexcept;

   corvid::uint32 GetWindowType() const { return _windowType; }
   CPSetPolicy GetSetPolicy() const { return _setPolicy; }
   CPSynthesisPolicy GetSynthesisPolicy() const { return _synthesisPolicy; }
   const CPFlags& GetFlags() const { return _flags; }
   corvid::int16 GetIsolateCategory1() const { return _isolateCategory1; }
   corvid::int16 GetIsolateCategory2() const { return _isolateCategory2; }
   corvid::uint8 GetIsolateIndex() const { return _isolateIndex; }
   corvid::uint8 GetNumTokens() const { return _numTokens; }
   ValueCategory GetValueCategory() const { return _valueCategory; }

   /** The default value, or the shared empty value when there is none. Never null. */
   const ControlPointValue& GetDefaultValue() const;
   /** The stored pointer, which may be null. */
   const ControlPointValue* GetDefaultValuePointer() const { return _defaultValue; }
   bool OwnsDefaultValue() const { return _ownsDefault; }

   /** Deletes the current default when it was owned, then stores value and owned. */
   void SetDefaultValue(const ControlPointValue* value, bool owned);

   /** Adds "i_win", "i_setp", "i_synp", "i_vc", "i_flag", "i_icat", "i_iidx", "i_nt" and "i_vals" in this order;
    *  the first failing add ends it. "i_vals" holds the default, then the raw minimum and maximum of the
    *  category's normalizer when there is one. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const;

   /** Reads the fields back (missing ones as 0, flags cut to 19 bits) and takes the first value of "i_vals" as an
    *  owned default. Always B_NO_ERROR. */
   corvid::status_t SetFromArchive(const corvid::Message& archive);

   /** Wrapping sum of the fields and the default's checksum; isolate category 2 does not enter it. */
   corvid::uint32 CalculateChecksum() const;

   /** One line of text, "(WinType=... setP=%i synP=%i)". */
   corvid::String ToString() const;

   /** Not supported: logs a warning and returns B_UNIMPLEMENTED; the record is unchanged. */
   corvid::status_t SetFromString(const corvid::String& text);

private:
   void ReleaseDefault();

   corvid::uint32 _windowType;
   CPSetPolicy _setPolicy;
   CPSynthesisPolicy _synthesisPolicy;
   CPFlags _flags;
   corvid::int16 _isolateCategory1;
   corvid::int16 _isolateCategory2;
   corvid::uint8 _isolateIndex;
   corvid::uint8 _numTokens;
   ValueCategory _valueCategory;
   const ControlPointValue* _defaultValue;
   bool _ownsDefault;
};

} // namespace qorvcommon

#endif
