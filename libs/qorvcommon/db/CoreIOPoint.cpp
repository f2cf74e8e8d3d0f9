/*
 * Gives an I/O point its archived form, checksum, equality and texts, and derives module names and
 * a control-point address from it. Saving, loading, checksum and equality each call the base class
 * version and add the five members kept here, so a new member has to be handled in all four and in
 * Reset(). Loading relies on saving to leave out zeros. Module names and the suggested label come
 * from the locations, the address from type and index alone.
 */
#include "qorvcommon/db/CoreIOPoint.h"

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/db/AVBLocation.h"
#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Saving and loading share these names. After a rename, numbers in archives already saved would
// read as 0 and their locations as an empty list.
const char* const IO_POINT_FIELD_TYPE = "io_type";
const char* const IO_POINT_FIELD_LOGICAL_INDEX = "io_lidx";
const char* const IO_POINT_FIELD_SIDE = "io_side";
const char* const IO_POINT_FIELD_MODE = "io_mode";
const char* const IO_POINT_FIELD_LOCATIONS = "io_ploc";

// The first token of each type's control-point addresses; 0 for the types that have none.
int16 GetBaseToken(uint32 type)
{
   // Matrix rows fall to the default, as do type 0 and unknown numbers. The side plays no part, so
   // mono, left and right aux points share one token. The casts turn these values negative (0x800A
   // becomes -32758), so "no token" has to be tested as 0, not by sign.
   switch (type)
   {
   case IO_TYPE_INPUT:
      return static_cast<int16>(0x800A); // Input
   case IO_TYPE_OUTPUT:
      return static_cast<int16>(0x800B); // Output
   case IO_TYPE_AUX:
      return static_cast<int16>(0x800C); // Aux
   case IO_TYPE_LISTEN:
      return static_cast<int16>(0x802A); // Listen
   default:
      return 0;
   }
}

// Absent or mistyped: 0.
int32 FindInt32Or0(const Message& archive, const char* field)
{
   int32 v = 0;
   return archive.FindInt32(field, v).IsOK() ? v : 0;
}

} // namespace

void CoreIOPoint::Reset()
{
   _ioType = IO_TYPE_NONE;
   _logicalIndex = -1;
   _side = IO_SIDE_MONO;
   _mode = IO_INPUT_MODE_NONE;
   _locations.Clear(false);
}

status_t CoreIOPoint::SaveToArchive(Message& archive) const
{
   status_t ret = CoreDBObject::SaveToArchive(archive);
   if (ret.IsError()) return ret;

   for (uint32 i = 0; i < _locations.GetNumItems(); i++)
   {
      ret = archive.AddString(IO_POINT_FIELD_LOCATIONS, _locations[i]);
      if (ret.IsError()) return ret;
   }

   const struct
   {
      const char* field;
      int32 value;
   } numbers[] = {{IO_POINT_FIELD_TYPE, static_cast<int32>(_ioType)},
                  {IO_POINT_FIELD_LOGICAL_INDEX, _logicalIndex},
                  {IO_POINT_FIELD_SIDE, static_cast<int32>(_side)},
                  {IO_POINT_FIELD_MODE, static_cast<int32>(_mode)}};
   // An error does not end the loop: the remaining numbers are still tried and the first failure
   // is returned. Zeros can be skipped because an absent field loads as 0; an unset logical index
   // is -1, so it is written and survives the round trip.
   status_t first;
   for (const auto& n : numbers)
   {
      if (n.value == 0) continue;
      const status_t r = archive.AddInt32(n.field, n.value);
      if (first.IsOK()) first = r;
   }
   return first;
}

status_t CoreIOPoint::SetFromArchive(const Message& archive)
{
   Reset();
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   _ioType = static_cast<uint32>(FindInt32Or0(archive, IO_POINT_FIELD_TYPE));
   _logicalIndex = FindInt32Or0(archive, IO_POINT_FIELD_LOGICAL_INDEX);
   _side = static_cast<uint32>(FindInt32Or0(archive, IO_POINT_FIELD_SIDE));
   _mode = static_cast<uint32>(FindInt32Or0(archive, IO_POINT_FIELD_MODE));

   const String* location = nullptr;
   for (uint32 i = 0; archive.FindString(IO_POINT_FIELD_LOCATIONS, i, &location).IsOK(); i++)
      if (_locations.AddTail(*location).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

uint32 CoreIOPoint::CalculateChecksum() const
{
   // The sum wraps, so an index of -1 adds 0xFFFFFFFF. Each location's hash is multiplied by its
   // position from 1, which makes order count: A, B adds A + 2B, but B, A adds B + 2A. Equal
   // checksums do not prove equal points; IsEqualTo() decides that.
   uint32 ret = CoreDBObject::CalculateChecksum() + _ioType + static_cast<uint32>(_logicalIndex) + _side + _mode;
   for (uint32 i = 0; i < _locations.GetNumItems(); i++) ret += (i + 1) * HashDBText(_locations[i]);
   return ret;
}

bool CoreIOPoint::IsEqualTo(const CoreDBObject& other) const
{
   const CoreIOPoint* p = dynamic_cast<const CoreIOPoint*>(&other);
   return (p != nullptr) && CoreDBObject::IsEqualTo(other) && (_ioType == p->_ioType) &&
          (_logicalIndex == p->_logicalIndex) && (_side == p->_side) && (_mode == p->_mode) &&
          (_locations == p->_locations);
}

// Each piece is appended on its own, so that a "%N" inside a label or location stays as it is.
String CoreIOPoint::ToString() const
{
   String ret = GetIOTypeString(_ioType, _side, false);
   ret += ' ';
   ret += GetLogicalIndexString(_logicalIndex);
   ret += ": ProcessingLocations=[";
   // Locations, name and comment are balanced first, so that a stray ']' in one cannot seem to
   // close the field around it.
   ret += SanitizeBrackets(GetProcessingLocationsAsString());
   ret += "] DefaultLabel=[";
   ret += SanitizeBrackets(GetName());
   ret += ']';

   const String mode = GetIOModeString(static_cast<uint32>(GetIOCategoryForIOType(_ioType)), _mode);
   if (mode.HasChars()) ret += String(" Mode=[") + mode + "]";
   if (GetComment().HasChars()) ret += String(" [") + SanitizeBrackets(GetComment()) + "]";
   const String perms = GetPermissionsString();
   if (perms.HasChars()) ret += String(" (") + perms + ")";
   return ret;
}

String CoreIOPoint::ToReportString() const
{
   String ret = CoreDBObject::ToReportString();
   ret += String("Type:\t") + GetIOTypeString(_ioType, _side, false) + "\n";
   ret += String("Index:\t") + GetLogicalIndexString(_logicalIndex) + "\n";
   ret += String("Processing:\t") + GetProcessingLocationsAsString() + "\n";
   const String mode = GetIOModeString(static_cast<uint32>(GetIOCategoryForIOType(_ioType)), _mode);
   if (mode.HasChars()) ret += String("Mode:\t") + mode + "\n";
   return ret;
}

String CoreIOPoint::GetProcessingLocationsAsString() const
{
   String ret;
   for (uint32 i = 0; i < _locations.GetNumItems(); i++)
   {
      if (_locations[i].IsEmpty()) continue;
      // The test is on the text so far, not on i, so skipped empty locations leave no stray
      // separator: "", "a", "", "b" gives "a; b".
      if (ret.HasChars()) ret += "; ";
      ret += _locations[i];
   }
   return ret;
}

void CoreIOPoint::SetProcessingLocationsFromString(const String& text)
{
   _locations.Clear(false);
   StringTokenizer tok(text.Cstr(), ",;", nullptr);
   const char* piece;
   while ((piece = tok.GetNextToken()) != nullptr)
   {
      // "a ; b,,c" gives a, b and c. The output of GetProcessingLocationsAsString() splits back
      // into the same locations unless one holds a ',' or ';' itself. When memory runs out, the
      // pieces already added stay.
      const String location = String(piece).Trim();
      if (location.HasChars() && _locations.AddTail(location).IsError())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
   }
}

String CoreIOPoint::GetSuggestedDefaultLabel() const
{
   const String first = _locations.HasItems() ? _locations.Head() : String();
   String entity, module, channel;
   return ParseAVBChannelPath(first, entity, module, channel).IsOK() ? channel : String();
}

String CoreIOPoint::GetEffectiveModuleNameAux(const String& location) const
{
   String entity, module, channel;
   return ParseAVBChannelPath(location, entity, module, channel).IsOK() ? GetAVBEffectiveModuleName(entity, module)
                                                                        : String();
}

Hashtable<String, Void> CoreIOPoint::GetEffectiveModuleNamesFromProcessingLocations() const
{
   Hashtable<String, Void> ret;
   for (uint32 i = 0; i < _locations.GetNumItems(); i++)
   {
      String entity, module, channel;
      if (ParseAVBChannelPath(_locations[i], entity, module, channel).IsError()) continue;
      // The table serves as a set: channels of one module build the same key and leave one entry.
      // A failed insertion ends the search with the names found so far.
      if (ret.Put(GetAVBLocationString(entity, module), Void()).IsError())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         break;
      }
   }
   return ret;
}

ControlPointAddress CoreIOPoint::GetControlPointAddressBase() const
{
   const int16 token = GetBaseToken(_ioType);
   if (token == 0) return ControlPointAddress();
   // The shift drops the sub-channel: index 33 (channel 3, sub-channel b) gives 33 >> 4 = 2, so
   // all 16 sub-channels of a channel share one address.
   const uint32 channel = (static_cast<uint32>(_logicalIndex) >> 4) & 0xFFFF;
   return ControlPointAddress(token, static_cast<int16>(channel));
}

String CoreIOPoint::GetLikeness(bool /*flag*/) const
{
   // The type starts at bit 20, so it stays readable only while the index lies between 0 and
   // 0xFFFFF. An input with index 1 gives 0x100001, shown as "Input-1b".
   const uint32 key = (_ioType << IO_KEY_TYPE_SHIFT) | static_cast<uint32>(_logicalIndex);
   String ret = GetName();
   ret += '/';
   ret += GetIOTypeString(_ioType, _side, true);
   ret += '/';
   ret += GetProcessingLocationsAsString();
   ret += '/';
   ret += GetLogicalIndexKeyString(key);
   ret += '/';
   ret += GetIOModeString(static_cast<uint32>(GetIOCategoryForIOType(_ioType)), _mode);
   return ret;
}

} // namespace qorvcommon
