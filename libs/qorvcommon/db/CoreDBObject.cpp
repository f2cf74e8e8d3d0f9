/*
 * Holds what database objects have in common: name, comment, icon, extra value, permissions and,
 * for types that support it, creation and modification details. Saving leaves out fields at their
 * default and reading puts those defaults back, so the two must change together. Derived types
 * supply the type code and the answer on creation dates, which steer archiving, checksum and
 * equality. The text methods present the same members for display, with free helpers for dates and
 * bracket balancing.
 */
#include "qorvcommon/db/CoreDBObject.h"

#include <cstdio>

#include "corvid/util/HumanReadableTime.h"
#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Archive field names of the base members.
const char* const DB_OBJECT_FIELD_CREATION_TIME = "o_cdate";
const char* const DB_OBJECT_FIELD_MODIFICATION_TIME = "o_mdate";
const char* const DB_OBJECT_FIELD_CREATOR = "o_cname";
const char* const DB_OBJECT_FIELD_MODIFIER = "o_mname";
const char* const DB_OBJECT_FIELD_NAME = "o_name";
const char* const DB_OBJECT_FIELD_COMMENT = "o_cmt";
const char* const DB_OBJECT_FIELD_EXTRA_VALUE = "o_uc";
const char* const DB_OBJECT_FIELD_ICON = "o_ic";
const char* const DB_OBJECT_FIELD_PERMISSIONS = "o_per";

// The words shown for the named permission bits when they are clear, by bit number.
const char* const PERMISSION_WORDS[NUM_NAMED_DB_PERMISSION_BITS] = {"NoRead",   "Locked",   "Disabled",
                                                                    "NoDelete", "NoUnlock", "Hidden"};

// A missing field reads as empty text, so an object that is read into again does not keep its old
// value.
String FindStringOr(const Message& archive, const char* field, uint32 index)
{
   String ret;
   if (archive.FindString(field, index, ret).IsError()) ret.Clear();
   return ret;
}

} // namespace

CoreDBObject::CoreDBObject()
{
   // A set bit means no restriction; the permission words stand for clear bits, so a new object
   // shows none.
   _permissions.SetAllBits();
}

status_t CoreDBObject::SaveToArchive(Message& archive) const
{
   archive.what = TypeCode();

   status_t ret;
   // These four fields are written even when zero or empty, unlike the optional ones below.
   if (SupportsCreationDate())
   {
      ret |= archive.AddInt64(DB_OBJECT_FIELD_CREATION_TIME, static_cast<int64>(_creationTime));
      ret |= archive.AddInt64(DB_OBJECT_FIELD_MODIFICATION_TIME, static_cast<int64>(_modificationTime));
      ret |= archive.AddString(DB_OBJECT_FIELD_CREATOR, _creator);
      ret |= archive.AddString(DB_OBJECT_FIELD_MODIFIER, _modifier);
      if (ret.IsError()) return ret;
   }

   // A field left out here must read back as the same default in SetFromArchive: empty text, 0, or
   // DB_ALL_PERMISSIONS.
   if (_name.HasChars()) ret |= archive.AddString(DB_OBJECT_FIELD_NAME, _name);
   if (_comment.HasChars()) ret |= archive.AddString(DB_OBJECT_FIELD_COMMENT, _comment);
   if (_extraValue != 0) ret |= archive.AddInt32(DB_OBJECT_FIELD_EXTRA_VALUE, _extraValue);
   if (_icon != 0) ret |= archive.AddInt32(DB_OBJECT_FIELD_ICON, static_cast<int32>(_icon));
   if (GetPermissionWord() != DB_ALL_PERMISSIONS)
      ret |= archive.AddInt32(DB_OBJECT_FIELD_PERMISSIONS, static_cast<int32>(GetPermissionWord()));
   return ret;
}

status_t CoreDBObject::SetFromArchive(const Message& archive)
{
   // A what code of 0 is accepted for any type. The test comes before the first assignment, so a
   // refused archive leaves the object unchanged.
   if ((archive.what != 0) && (!AcceptsTypeCode(archive.what))) return B_TYPE_MISMATCH;

   _name = FindStringOr(archive, DB_OBJECT_FIELD_NAME, 0);
   _comment = FindStringOr(archive, DB_OBJECT_FIELD_COMMENT, 0);

   int32 i32 = 0;
   // The archive stores a signed 32-bit value; casting back restores the same bits, so 0xFFFFFFFE
   // travels as -2.
   _icon = archive.FindInt32(DB_OBJECT_FIELD_ICON, i32).IsOK() ? static_cast<uint32>(i32) : 0;
   SetPermissionWord(archive.FindInt32(DB_OBJECT_FIELD_PERMISSIONS, i32).IsOK() ? static_cast<uint32>(i32)
                                                                                : DB_ALL_PERMISSIONS);
   _extraValue = archive.FindInt32(DB_OBJECT_FIELD_EXTRA_VALUE, i32).IsOK() ? i32 : 0;

   if (SupportsCreationDate())
   {
      int64 i64 = 0;
      _creationTime = archive.FindInt64(DB_OBJECT_FIELD_CREATION_TIME, 0, i64).IsOK() ? static_cast<uint64>(i64) : 0;
      // The separate field wins; without it, the second value under the creation field is tried,
      // and 0 means no time was found.
      if (archive.FindInt64(DB_OBJECT_FIELD_MODIFICATION_TIME, 0, i64).IsOK())
         _modificationTime = static_cast<uint64>(i64);
      else if (archive.FindInt64(DB_OBJECT_FIELD_CREATION_TIME, 1, i64).IsOK())
         _modificationTime = static_cast<uint64>(i64); // the older two-value form
      else
         _modificationTime = 0;

      _creator = FindStringOr(archive, DB_OBJECT_FIELD_CREATOR, 0);
      if (archive.FindString(DB_OBJECT_FIELD_MODIFIER, 0, _modifier).IsError())
         _modifier = FindStringOr(archive, DB_OBJECT_FIELD_CREATOR, 1); // the older two-value form
   }
   else
   {
      // Clears what an earlier use of the object may have left, since this type does not archive
      // these members.
      _creationTime = _modificationTime = 0;
      _creator.Clear();
      _modifier.Clear();
   }
   return B_NO_ERROR;
}

uint32 CoreDBObject::CalculateChecksum() const
{
   // The terms are added with 32-bit wraparound, so swapping name and comment gives the same sum.
   // Equal checksums therefore do not prove equal objects; IsEqualTo compares the fields
   // themselves.
   uint32 ret =
       HashDBText(_name) + HashDBText(_comment) + GetPermissionWord() + static_cast<uint32>(_extraValue) + _icon;
   if (SupportsCreationDate())
      ret +=
          HashDBUint64(_creationTime) + HashDBUint64(_modificationTime) + HashDBText(_creator) + HashDBText(_modifier);
   return ret;
}

bool CoreDBObject::IsEqualTo(const CoreDBObject& other) const
{
   if (&other == this) return true;
   // Compared before the rest because the SupportsCreationDate() call below asks this object alone
   // and lets the answer stand for both.
   if (TypeCode() != other.TypeCode()) return false;
   if ((_name != other._name) || (_comment != other._comment)) return false;
   if ((_icon != other._icon) || (_extraValue != other._extraValue)) return false;
   if (!(_permissions == other._permissions)) return false;
   if (SupportsCreationDate())
   {
      if ((_creationTime != other._creationTime) || (_modificationTime != other._modificationTime)) return false;
      if ((_creator != other._creator) || (_modifier != other._modifier)) return false;
   }
   return true;
}

String CoreDBObject::GetPermissionsString() const
{
   String ret;
   // Words appear in bit order: with bits 0 and 3 clear the result is "NoRead NoDelete". Bits
   // beyond the named ones add no word.
   for (uint32 bit = 0; bit < NUM_NAMED_DB_PERMISSION_BITS; bit++)
      if (!_permissions.IsBitSet(bit)) ret = ret.AppendWord(PERMISSION_WORDS[bit], " ");
   return ret;
}

String CoreDBObject::GetDateAndAttributionString(bool modification) const
{
   // The namespace must be spelled out, because inside the class the member of the same name hides
   // the free function.
   return modification ? qorvcommon::GetDateAndAttributionString(_modificationTime, _modifier)
                       : qorvcommon::GetDateAndAttributionString(_creationTime, _creator);
}

// Each piece is filled on its own before it is appended, so that a "%N" inside a name or comment is shown as it
// stands instead of being taken for a later placeholder.
String CoreDBObject::ToString() const
{
   String ret = String("%1: name=[").Arg(GetClassName());
   ret += SanitizeBrackets(_name);
   ret += ']';
   if (_comment.HasChars())
   {
      ret += " comment=[";
      ret += SanitizeBrackets(_comment);
      ret += ']';
   }
   if (_icon != 0) ret += String(" icon=[%1]").Arg(_icon, "%u");
   if (GetPermissionWord() != DB_ALL_PERMISSIONS)
   {
      ret += " perms=[";
      ret += GetPermissionsString();
      ret += ']';
   }
   return ret;
}

String CoreDBObject::ToReportString() const
{
   // The first line is a heading and is present even for an object without a name; the labelled
   // lines follow just for members that are set.
   String ret = _name.HasChars() ? _name : String("(Unnamed)");
   ret += '\n';
   if (_name.HasChars()) ret += String("Name:\t") + _name + "\n";
   if (_comment.HasChars()) ret += String("Comment:\t") + _comment + "\n";
   if (_icon != 0) ret += String("Icon:\t%1\n").Arg(_icon, "%u");
   // The time decides whether the line appears, so a creator stored without a time is not shown.
   if (_creationTime != 0) ret += String("Created:\t") + GetDateAndAttributionString(false) + "\n";
   if (_modificationTime != 0) ret += String("Modified:\t") + GetDateAndAttributionString(true) + "\n";
   if (GetPermissionWord() != DB_ALL_PERMISSIONS) ret += String("Flags:\t") + GetPermissionsString() + "\n";
   return ret;
}

void CoreDBObject::PrintToStream() const
{
   printf("%s\n", ToString().Cstr());
}

// Time and name are both optional: a time of 0 leaves the name alone without " by ", and both
// missing give an empty string.
String GetDateAndAttributionString(uint64 timeUS, const String& who)
{
   String ret;
   if (timeUS != 0) ret = GetHumanReadableTimeString(timeUS, TIME_TYPE_LOCAL);
   if (who.HasChars()) ret = ret.AppendWord(who, " by ");
   return ret;
}

// Balances square brackets so that text placed between "[" and "]" cannot close the pair early or
// leave it open. Opening brackets are added in front for closers that have no partner, closing
// ones behind for openers left over.
String SanitizeBrackets(const String& s)
{
   // depth is the number of brackets open at this point and goes negative at an unmatched ']';
   // lowest remembers how far below zero it fell. Being 64 bits wide, they cannot overflow on a
   // 32-bit length.
   int64 depth = 0, lowest = 0;
   const char* chars = s.Cstr();
   for (uint32 i = 0; i < s.Length(); i++)
   {
      if (chars[i] == '[')
         depth++;
      else if (chars[i] == ']')
      {
         depth--;
         if (depth < lowest) lowest = depth;
      }
   }
   // A final depth of 0 is not enough: "a]b[" ends at 0 but dips to -1.
   if ((lowest == 0) && (depth == 0)) return s;

   String ret;
   // For "a]b[" lowest is -1 and depth 0, so one bracket goes on each side: "[a]b[]". For "a["
   // they are 0 and 1, which adds one closer: "a[]".
   const uint64 numOpen = static_cast<uint64>(-lowest), numClose = static_cast<uint64>(depth - lowest);
   const uint64 total = s.Length() + numOpen + numClose + 1;
   // The total is kept in 64 bits so that an oversized result is caught here instead of wrapping
   // to a small buffer size. On failure the text is returned unbalanced after the warning.
   if ((total >= UINT32_MAX) || (ret.EnsureBufferSize(static_cast<uint32>(total), false).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return s;
   }
   for (uint64 i = 0; i < numOpen; i++) ret += '[';
   ret += s;
   for (uint64 i = 0; i < numClose; i++) ret += ']';
   return ret;
}

} // namespace qorvcommon
