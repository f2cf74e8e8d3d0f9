// CoreIOPoint: the database record of one audio I/O point (an input, matrix row, output, aux output or listen
// point) with its logical index, side, mode and processing locations, and the texts of its enumerations.
#ifndef QORVCOMMON_DB_COREIOPOINT_H
#define QORVCOMMON_DB_COREIOPOINT_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

/** I/O types. */
enum : corvid::uint32
{
   IO_TYPE_NONE = 0,
   IO_TYPE_INPUT,
   IO_TYPE_MATRIX_ROW,
   IO_TYPE_OUTPUT,
   IO_TYPE_AUX,
   IO_TYPE_LISTEN,
   NUM_IO_TYPES
};

/** Sides of an aux point. */
enum : corvid::uint32
{
   IO_SIDE_MONO = 0,
   IO_SIDE_LEFT,
   IO_SIDE_RIGHT,
};

/** I/O categories; -1 stands for none. */
enum : corvid::int32
{
   IO_CATEGORY_NONE = -1,
   IO_CATEGORY_INPUT = 0,
   IO_CATEGORY_MATRIX_ROW,
   IO_CATEGORY_OUTPUT,
   IO_CATEGORY_UNKNOWN, // what an unreadable category text gives
};

/** Modes of an input point. */
enum : corvid::uint32
{
   IO_INPUT_MODE_NONE = 0,
   IO_INPUT_MODE_ANALOG,
   IO_INPUT_MODE_AES3_LEFT,
   IO_INPUT_MODE_AES3_RIGHT,
   IO_INPUT_MODE_AVB,
   NUM_IO_INPUT_MODES
};

/** Logical indices count sub-channels: channel × 16 + sub-channel (0 to 15); -1 is none. */
inline constexpr corvid::uint32 IO_SUB_CHANNELS_PER_CHANNEL = 16;
/** The I/O type's place in a logical-index key: type × 2^20, or-ed with the logical index. */
inline constexpr corvid::uint32 IO_KEY_TYPE_SHIFT = 20;

class CoreIOPoint : public CoreDBObject
{
public:
   CoreIOPoint() { Reset(); }
   CoreIOPoint(const CoreIOPoint& rhs) = default;
   CoreIOPoint& operator=(const CoreIOPoint& rhs) = default;
   ~CoreIOPoint() override = default;

   /** The base fields, every location (empty ones too) in "io_ploc", then "io_type", "io_lidx", "io_side" and
    *  "io_mode" where they are not 0. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** Resets, then reads; an absent field reads as 0 (a logical index too) and the locations stop at the first
    *  missing value. A refused archive leaves the base part as it was and this point reset. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_IO_POINT; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return true; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   /** "Input 1b: ProcessingLocations=[...] DefaultLabel=[...] Mode=[...]", then the comment and permissions. */
   corvid::String ToString() const override;
   corvid::String ToReportString() const override;
   const char* GetClassName() const override { return "CoreIOPoint"; }

   /** Type 0, logical index -1, side 0, mode 0, no locations. */
   void Reset();

   corvid::uint32 GetIOType() const { return _ioType; }
   void SetIOType(corvid::uint32 type) { _ioType = type; }
   corvid::int32 GetLogicalIndex() const { return _logicalIndex; }
   void SetLogicalIndex(corvid::int32 index) { _logicalIndex = index; }
   corvid::uint32 GetSide() const { return _side; }
   void SetSide(corvid::uint32 side) { _side = side; }
   corvid::uint32 GetMode() const { return _mode; }
   void SetMode(corvid::uint32 mode) { _mode = mode; }
   const corvid::Queue<corvid::String>& GetProcessingLocations() const { return _locations; }
   corvid::Queue<corvid::String>& GetProcessingLocations() { return _locations; }

   /** The non-empty locations joined with "; ". */
   corvid::String GetProcessingLocationsAsString() const;
   /** Replaces the locations with the trimmed, non-empty pieces of the text split at every ',' and ';'. */
   void SetProcessingLocationsFromString(const corvid::String& text);

   /** The channel part of the first location, or empty. */
   corvid::String GetSuggestedDefaultLabel() const;
   /** The entity and module of one location, or empty when it does not parse. */
   corvid::String GetEffectiveModuleNameAux(const corvid::String& location) const;
   /** The distinct module names of all locations, in first-seen order. */
   corvid::Hashtable<corvid::String, corvid::Void> GetEffectiveModuleNamesFromProcessingLocations() const;

   /** The point's type token and zero-based channel; the zero address for types without one. */
   ControlPointAddress GetControlPointAddressBase() const;

   /** name/short type/locations/key/mode (the flag changes nothing). */
   corvid::String GetLikeness(bool flag) const;

   static corvid::String GetIOTypeString(corvid::uint32 type, corvid::uint32 side, bool shortForm);
   static corvid::uint32 GetIOTypeFromString(const corvid::String& text, corvid::uint32& side);
   static corvid::int32 GetIOCategoryForIOType(corvid::uint32 type);
   static corvid::String GetIOCategoryString(corvid::uint32 category);
   static corvid::int32 GetIOCategoryFromString(const corvid::String& text);
   static const char* GetNodeNameForIOCategory(corvid::uint32 category);
   static corvid::uint32 GetDefaultIOTypeForIOCategory(corvid::uint32 category);
   static corvid::String GetIOModeString(corvid::uint32 category, corvid::uint32 mode);
   static corvid::uint32 GetIOModeFromString(corvid::uint32 category, const corvid::String& text);
   /** "1" for index 0, "1b" for 1, "2" for 16; empty for a negative index. */
   static corvid::String GetLogicalIndexString(corvid::int32 index);
   /** The leading channel number (1 to 576, clamped) and the first letter a to p; -1 for an empty text. */
   static corvid::int32 GetLogicalIndexFromString(const corvid::String& text);
   /** "Input-1b" for (IO_TYPE_INPUT << 20) | 1: the type's word, the channel and the sub-channel letter. */
   static corvid::String GetLogicalIndexKeyString(corvid::uint32 key);
   /** "Row-N" for a matrix row; else the name's first four characters without "-", then "-iN" or "-oN". */
   static corvid::String GetSuggestedDefaultLabel(const corvid::String& name, corvid::uint32 category,
                                                  corvid::uint32 channel);

private:
   corvid::uint32 _ioType = IO_TYPE_NONE;
   corvid::int32 _logicalIndex = -1;
   corvid::uint32 _side = IO_SIDE_MONO;
   corvid::uint32 _mode = IO_INPUT_MODE_NONE;
   corvid::Queue<corvid::String> _locations;
};

using CoreIOPointRef = corvid::Ref<CoreIOPoint>;

/** The type and side of standard pair index (0 to 7); B_BAD_ARGUMENT, outputs untouched, above 7. */
corvid::status_t GetStandardIOTypeAndSide(corvid::uint32 index, corvid::uint32& type, corvid::uint32& side);

/** 5 for inputs, 1 for every other category. */
corvid::uint32 GetNumIOModesForIOCategory(corvid::uint32 category);

} // namespace qorvcommon

#endif
