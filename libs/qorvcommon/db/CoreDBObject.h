// CoreDBObject: the common base of the automation database's records (name, comment, creation and modification
// data, permission bits, icon and an opaque extra value) with their archived form, checksum, equality and texts.
#ifndef QORVCOMMON_DB_COREDBOBJECT_H
#define QORVCOMMON_DB_COREDBOBJECT_H

#include "corvid/message/Message.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Type codes of the database object classes: 'dbo' and a class byte (two of them above 0x7F). */
enum : corvid::uint32
{
   DB_OBJECT_TYPE_IO_POINT = 0x64626F80,
   DB_OBJECT_TYPE_ALIAS = 0x64626F82,
   DB_OBJECT_TYPE_TESSERA_NODE = 0x64626F68,    // 'dboh'
   DB_OBJECT_TYPE_TRISET = 0x64626F69,          // 'dboi'
   DB_OBJECT_TYPE_TRAJECTORY_NODE = 0x64626F6B, // 'dbok'
   DB_OBJECT_TYPE_TESSERA_LINK = 0x64626F6F,    // 'dboo'
   DB_OBJECT_TYPE_STUB = 0x64626F70,            // 'dbop'
};

/** Permission bits: a set bit grants, a clear bit withdraws. Bits 6 to 31 are only carried along. */
enum : corvid::uint32
{
   DB_PERMISSION_BIT_READ = 0, // clear: "NoRead"
   DB_PERMISSION_BIT_UNLOCKED, // clear: "Locked"
   DB_PERMISSION_BIT_ENABLED,  // clear: "Disabled"
   DB_PERMISSION_BIT_DELETE,   // clear: "NoDelete"
   DB_PERMISSION_BIT_UNLOCK,   // clear: "NoUnlock"
   DB_PERMISSION_BIT_VISIBLE,  // clear: "Hidden"
   NUM_NAMED_DB_PERMISSION_BITS,
   NUM_DB_PERMISSION_BITS = 32
};

class DBPermissionBitsTag;
using DBPermissionBits = corvid::BitChord<NUM_DB_PERMISSION_BITS, DBPermissionBitsTag>;

/** The permission bits as one 32-bit word: every bit set. */
inline constexpr corvid::uint32 DB_ALL_PERMISSIONS = 0xFFFFFFFF;

/** Abstract base of every database object; subclasses call the base first when they archive, read, checksum
 *  and compare. Times are microseconds since 1970-01-01 UTC, 0 meaning not set. */
class CoreDBObject : public corvid::RefCountable
{
public:
   CoreDBObject();
   CoreDBObject(const CoreDBObject& rhs) = default;
   CoreDBObject& operator=(const CoreDBObject& rhs) = default;
   ~CoreDBObject() override = default;

   /** Sets the what code to TypeCode() and writes the base fields; returns the first failure. */
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const;

   /** B_TYPE_MISMATCH (object unchanged) when the what code is neither 0 nor accepted; else every base member
    *  is read, a missing or mistyped field giving the default. */
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive);

   virtual corvid::uint32 TypeCode() const = 0;
   virtual corvid::uint32 CalculateChecksum() const;
   virtual bool AcceptsTypeCode(corvid::uint32 typeCode) const { return typeCode == TypeCode(); }

   /** Whether the creation and modification data take part in the archive, the checksum and equality. */
   virtual bool SupportsCreationDate() const = 0;

   virtual bool IsEqualTo(const CoreDBObject& other) const;

   /** A bit number of 32 or more is a fatal assertion. */
   virtual void SetPermissionBit(corvid::uint32 whichBit) { _permissions.SetBit(whichBit); }
   virtual void ClearPermissionBit(corvid::uint32 whichBit) { _permissions.ClearBit(whichBit); }

   /** One line: the class name, the name and whatever else is not at its default. */
   virtual corvid::String ToString() const;
   /** Several lines, one per member that is set. */
   virtual corvid::String ToReportString() const;
   /** Writes ToString() and a line feed to standard output. */
   virtual void PrintToStream() const;

   virtual const char* GetClassName() const = 0;

   /** The words of the clear named permission bits, separated by blanks; empty when all are set. */
   corvid::String GetPermissionsString() const;

   /** With true the modification time and modifier, with false the creation time and creator. */
   corvid::String GetDateAndAttributionString(bool modification) const;

   const corvid::String& GetName() const { return _name; }
   void SetName(const corvid::String& name) { _name = name; }
   const corvid::String& GetComment() const { return _comment; }
   void SetComment(const corvid::String& comment) { _comment = comment; }
   corvid::uint64 GetCreationTime() const { return _creationTime; }
   void SetCreationTime(corvid::uint64 t) { _creationTime = t; }
   corvid::uint64 GetModificationTime() const { return _modificationTime; }
   void SetModificationTime(corvid::uint64 t) { _modificationTime = t; }
   const corvid::String& GetCreatorName() const { return _creator; }
   void SetCreatorName(const corvid::String& who) { _creator = who; }
   const corvid::String& GetModifierName() const { return _modifier; }
   void SetModifierName(const corvid::String& who) { _modifier = who; }
   const DBPermissionBits& GetPermissionBits() const { return _permissions; }
   corvid::uint32 GetPermissionWord() const { return _permissions.GetWord(0); }
   void SetPermissionWord(corvid::uint32 bits) { _permissions.SetWord(0, bits); }
   bool IsPermissionBitSet(corvid::uint32 whichBit) const { return _permissions.IsBitSet(whichBit); }
   corvid::int32 GetExtraValue() const { return _extraValue; }
   void SetExtraValue(corvid::int32 v) { _extraValue = v; }
   corvid::uint32 GetIcon() const { return _icon; }
   void SetIcon(corvid::uint32 icon) { _icon = icon; }

private:
   corvid::String _name;
   corvid::String _comment;
   corvid::uint64 _creationTime = 0;
   corvid::uint64 _modificationTime = 0;
   corvid::String _creator;
   corvid::String _modifier;
   DBPermissionBits _permissions;
   corvid::int32 _extraValue = 0;
   corvid::uint32 _icon = 0;
};

using CoreDBObjectRef = corvid::Ref<CoreDBObject>;
using ConstCoreDBObjectRef = corvid::ConstRef<CoreDBObject>;

/** Empty for time 0, else the time broken down as it stands ("YYYY/MM/DD hh:mm:ss"); then " by " and who when
 *  who is not empty (who alone after an empty date). */
corvid::String GetDateAndAttributionString(corvid::uint64 timeUS, const corvid::String& who);

/** Balances the square brackets of a text: as many '[' put in front as the text dips below depth 0, and as
 *  many ']' appended as are then still open. A balanced text comes back unchanged. */
corvid::String SanitizeBrackets(const corvid::String& s);

} // namespace qorvcommon

#endif
