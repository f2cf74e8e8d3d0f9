/*
 * Extends the base database record with an ordered list of values, carried through archiving,
 * checksum, comparison and display. Archive, checksum and equality handling each run the base
 * version and add the values to it. Separately, the list has an editable one-line text form,
 * written and read back by a pair of static methods that must agree on the separator and its
 * escape.
 */
#include "qorvcommon/db/CoreAlias.h"

#include <cstring>

#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const ALIAS_FIELD_VALUES = "gal_v";

// Stands in for an escaped ';' while a text form is split.
constexpr char ESCAPED_SEPARATOR = 0x01;
} // namespace

status_t CoreAlias::SaveToArchive(Message& archive) const
{
   const status_t ret = CoreDBObject::SaveToArchive(archive);
   if (ret.IsError()) return ret;

   // Repeated adds under one field name keep the order of the list. A failure part way leaves the
   // earlier values in the archive.
   for (uint32 i = 0; i < _values.GetNumItems(); i++)
   {
      const status_t r = archive.AddString(ALIAS_FIELD_VALUES, _values[i]);
      if (r.IsError()) return r;
   }
   return B_NO_ERROR;
}

status_t CoreAlias::SetFromArchive(const Message& archive)
{
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   // Cleared after the base has accepted the archive, so a refusal leaves the old values in place.
   // The loop then ends at the first index without a string.
   _values.Clear();
   const String* value = nullptr;
   for (uint32 i = 0; archive.FindString(ALIAS_FIELD_VALUES, i, &value).IsOK(); i++)
      if (_values.AddTail(*value).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

uint32 CoreAlias::CalculateChecksum() const
{
   uint32 ret = CoreDBObject::CalculateChecksum();
   // A plain sum ignores order: the lists "a", "b" and "b", "a" add the same amount, although
   // IsEqualTo tells them apart.
   for (uint32 i = 0; i < _values.GetNumItems(); i++) ret += HashDBText(_values[i]);
   return ret;
}

bool CoreAlias::IsEqualTo(const CoreDBObject& other) const
{
   // The cast gives null for an object of another class, and that is tested before its values are
   // read.
   const CoreAlias* alias = dynamic_cast<const CoreAlias*>(&other);
   return (alias != nullptr) && CoreDBObject::IsEqualTo(other) && (_values == alias->_values);
}

// Each piece is filled on its own so that a "%N" inside the name or the values stays as it is.
String CoreAlias::ToString() const
{
   String ret("[");
   ret += SanitizeBrackets(GetName());
   ret += "] -> [";
   ret += SanitizeBrackets(GetAliasValuesString(_values));
   ret += ']';
   if (GetComment().HasChars())
   {
      ret += " [";
      ret += SanitizeBrackets(GetComment());
      ret += ']';
   }
   const String perms = GetPermissionsString();
   if (perms.HasChars())
   {
      ret += " (";
      ret += SanitizeBrackets(perms);
      ret += ')';
   }
   return ret;
}

String CoreAlias::ToReportString() const
{
   return CoreDBObject::ToReportString() + "Expands To:\t" + GetAliasValuesString(_values) + "\n";
}

String CoreAlias::GetLikeness(bool /*flag*/) const
{
   return GetName() + "/" + GetAliasValuesString(_values);
}

String CoreAlias::GetAliasValuesString(const Queue<String>& values)
{
   String ret;
   for (uint32 i = 0; i < values.GetNumItems(); i++)
   {
      String item = values[i].Trim();
      // Skipping blanks before the separator is added avoids empty pieces. The values " a;b ", ""
      // and "c" come out as "a\;b; c".
      if (item.IsEmpty()) continue;
      (void)item.Replace(";", "\\;");
      if (ret.HasChars()) ret += "; ";
      ret += item;
   }
   return ret;
}

Queue<String> CoreAlias::GetAliasValuesFromString(const String& text)
{
   Queue<String> ret;
   // Escaped separators are hidden before the split, so that a ';' met in the loop is a real one.
   String copy = text;
   (void)copy.Replace("\\;", String(&ESCAPED_SEPARATOR, 1));

   const char* chars = copy.Cstr();
   const uint32 length = copy.Length();
   uint32 start = 0;
   // Runs one step past the last character so that the final piece is closed without a trailing
   // ';'. The text "a\;b; c" gives "a;b" and "c".
   for (uint32 i = 0; i <= length; i++)
   {
      if ((i < length) && (chars[i] != ';')) continue;

      String item = copy.Substring(start, i).Trim();
      (void)item.Replace(ESCAPED_SEPARATOR, ';');
      if ((item.HasChars()) && (ret.AddTail(item).IsError()))
      {
         CORVID_WARN_OUT_OF_MEMORY;
         // The values read so far are still returned.
         break;
      }
      start = i + 1;
   }
   return ret;
}

int CoreAlias::CompareAliasValues(const Queue<String>& a, const Queue<String>& b)
{
   const uint32 na = a.GetNumItems(), nb = b.GetNumItems();
   for (uint32 i = 0; (i < na) && (i < nb); i++)
   {
      const int c = strcmp(a[i].Cstr(), b[i].Cstr());
      // strcmp promises just a sign, so the result is reduced to -1 or 1.
      if (c != 0) return (c < 0) ? -1 : 1;
   }
   if (na == nb) return 0;
   return (na < nb) ? -1 : 1;
}

} // namespace qorvcommon
