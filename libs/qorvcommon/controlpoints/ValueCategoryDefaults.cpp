/*
 * Answers a category number with a constant default value, driven by a table that gives each
 * category a kind and, where needed, a number or a text. A lookup checks the range, then lets the
 * row's kind decide: two kinds lead straight to the shared empty value, the others to an array of
 * values indexed like the table. That array is filled from the table in one go, on the first
 * request that needs it, and is only read afterwards, so returned references stay valid from call
 * to call.
 */
#include "qorvcommon/controlpoints/ValueCategoryDefaults.h"

#include <cstring>

#include "corvid/util/DefaultObject.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// The kind decides both which object a lookup returns and which setter BuildDefault() uses to fill
// the category's slot.
enum DefaultKind : uint8
{
   // Being 0, this is also the kind of a zero-filled row, which the table would get at its end if
   // it listed fewer rows than NUM_VALUE_CATEGORIES.
   SHARED_EMPTY = 0, // the process-wide empty value
   // Differs from SHARED_EMPTY in identity: the caller gets the category's own slot, whose address
   // is not that of the shared empty value.
   OWN_EMPTY,        // an empty value of the category's own
   SEVERAL,          // several defaults: logged, then the shared empty value
   D_BOOL,
   D_FLOAT,
   D_INT32,
   D_INT64,
   D_STRING,
   D_MESSAGE,  // null message reference
   D_GEOMETRY, // null geometry reference
   D_ADDRESS,  // the all-zero address
   D_TIMEBASE, // the shared default time base
};

struct CategoryDefault
{
   DefaultKind kind;
   // One double serves the bool, float and both integer kinds. It holds whole numbers exactly up
   // to 2^53, far above the largest entry, 2000000000.
   double number;
   // Read for D_STRING only, so those rows need a non-null text; the other rows hold null.
   const char* text;
};

// One line per category, 0 to 118.
constexpr CategoryDefault _categoryDefaults[NUM_VALUE_CATEGORIES] = {
    {OWN_EMPTY, 0, nullptr},        // 0
    {D_INT32, 0, nullptr},          // 1
    {SHARED_EMPTY, 0, nullptr},     // 2
    {D_BOOL, 0, nullptr},           // 3
    {D_FLOAT, 0.0, nullptr},        // 4
    {D_FLOAT, 1.0, nullptr},        // 5
    {D_FLOAT, 1.0, nullptr},        // 6
    {SEVERAL, 0, nullptr},          // 7
    {D_FLOAT, 1.0, nullptr},        // 8
    {D_FLOAT, 0.0, nullptr},        // 9
    {D_INT32, -1, nullptr},         // 10
    {D_FLOAT, 0.0, nullptr},        // 11
    {D_FLOAT, -90.0, nullptr},      // 12
    {D_BOOL, 0, nullptr},           // 13
    {D_FLOAT, 0.0, nullptr},        // 14
    {D_FLOAT, 0.0, nullptr},        // 15
    {D_STRING, 0, ""},              // 16
    {D_INT32, 0, nullptr},          // 17
    {D_FLOAT, 0.0, nullptr},        // 18
    {D_INT64, 2000000000, nullptr}, // 19
    {SEVERAL, 0, nullptr},          // 20
    {SEVERAL, 0, nullptr},          // 21
    {SEVERAL, 0, nullptr},          // 22
    {D_INT32, -32765, nullptr},     // 23
    {D_INT64, 0, nullptr},          // 24
    {D_INT32, -1, nullptr},         // 25
    {D_FLOAT, 10.0, nullptr},       // 26
    {D_FLOAT, 26.0, nullptr},       // 27
    {D_FLOAT, 1.0, nullptr},        // 28
    {OWN_EMPTY, 0, nullptr},        // 29
    {D_INT64, 0, nullptr},          // 30
    {D_INT32, 0, nullptr},          // 31
    {D_FLOAT, -90.0, nullptr},      // 32
    {D_FLOAT, 0.0, nullptr},        // 33
    {D_INT32, 8, nullptr},          // 34
    {SEVERAL, 0, nullptr},          // 35
    {D_INT32, 0, nullptr},          // 36
    {D_INT32, 0, nullptr},          // 37
    {D_INT32, 0, nullptr},          // 38
    {D_INT64, 0, nullptr},          // 39
    {D_INT32, 0, nullptr},          // 40
    {D_INT32, 0, nullptr},          // 41
    {SHARED_EMPTY, 0, nullptr},     // 42
    {D_FLOAT, 0.0, nullptr},        // 43
    {D_FLOAT, 0.0, nullptr},        // 44
    {D_GEOMETRY, 0, nullptr},       // 45
    {D_INT64, 0, nullptr},          // 46
    {D_INT32, 0, nullptr},          // 47
    {D_FLOAT, 0.0, nullptr},        // 48
    {D_FLOAT, 1.0, nullptr},        // 49
    {D_MESSAGE, 0, nullptr},        // 50
    {D_INT32, 0, nullptr},          // 51
    {D_INT64, 0, nullptr},          // 52
    {D_FLOAT, 1.0, nullptr},        // 53
    {D_INT32, 0, nullptr},          // 54
    {D_INT32, 0, nullptr},          // 55
    {D_ADDRESS, 0, nullptr},        // 56
    {D_FLOAT, 0.0, nullptr},        // 57
    {D_STRING, 0, "38400,8N1,N"},   // 58
    {SHARED_EMPTY, 0, nullptr},     // 59
    {D_INT32, 0, nullptr},          // 60
    {D_INT32, -32765, nullptr},     // 61
    {D_STRING, 0, ""},              // 62
    {D_INT32, 0, nullptr},          // 63
    {D_INT32, 0, nullptr},          // 64
    {SHARED_EMPTY, 0, nullptr},     // 65
    {SHARED_EMPTY, 0, nullptr},     // 66
    {SHARED_EMPTY, 0, nullptr},     // 67
    {D_INT32, -1, nullptr},         // 68
    {SHARED_EMPTY, 0, nullptr},     // 69
    {SHARED_EMPTY, 0, nullptr},     // 70
    {SHARED_EMPTY, 0, nullptr},     // 71
    {SHARED_EMPTY, 0, nullptr},     // 72
    {D_INT32, 96000, nullptr},      // 73
    {D_INT32, 12, nullptr},         // 74
    {SHARED_EMPTY, 0, nullptr},     // 75
    {SHARED_EMPTY, 0, nullptr},     // 76
    {D_MESSAGE, 0, nullptr},        // 77
    {D_INT64, 0, nullptr},          // 78
    {D_INT64, 0, nullptr},          // 79
    {D_FLOAT, 0.0, nullptr},        // 80
    {D_INT32, 1, nullptr},          // 81
    {D_INT32, 1, nullptr},          // 82
    {D_FLOAT, 62.5, nullptr},       // 83
    {D_FLOAT, 250.0, nullptr},      // 84
    {D_FLOAT, 1000.0, nullptr},     // 85
    {D_FLOAT, 4000.0, nullptr},     // 86
    {D_INT64, 0, nullptr},          // 87
    {D_INT64, 0, nullptr},          // 88
    {SHARED_EMPTY, 0, nullptr},     // 89
    {D_INT32, 0, nullptr},          // 90
    {D_INT32, 1, nullptr},          // 91
    {D_INT32, 0, nullptr},          // 92
    {D_MESSAGE, 0, nullptr},        // 93
    {D_INT32, 1, nullptr},          // 94
    {D_INT32, 0, nullptr},          // 95
    {SHARED_EMPTY, 0, nullptr},     // 96
    {SHARED_EMPTY, 0, nullptr},     // 97
    {SHARED_EMPTY, 0, nullptr},     // 98
    {SHARED_EMPTY, 0, nullptr},     // 99
    {SHARED_EMPTY, 0, nullptr},     // 100
    {SHARED_EMPTY, 0, nullptr},     // 101
    {SHARED_EMPTY, 0, nullptr},     // 102
    {D_INT32, 1, nullptr},          // 103
    {D_FLOAT, 10.0, nullptr},       // 104
    {D_INT32, 0, nullptr},          // 105
    {D_INT32, 1, nullptr},          // 106
    {D_INT32, 12, nullptr},         // 107
    {D_INT32, 1, nullptr},          // 108
    {D_INT32, 1, nullptr},          // 109
    {D_INT32, 0, nullptr},          // 110
    {D_FLOAT, -90.0, nullptr},      // 111
    {D_TIMEBASE, 0, nullptr},       // 112
    {D_FLOAT, 1.0, nullptr},        // 113
    {D_INT64, 0, nullptr},          // 114
    {D_INT64, 2000000, nullptr},    // 115
    {D_BOOL, 0, nullptr},           // 116
    {D_FLOAT, 0.0, nullptr},        // 117
    {D_FLOAT, 0.0, nullptr},        // 118
};

// Fills a freshly constructed v from one table row. It runs while the static array is being
// initialised, so nothing called here may ask GetDefaultValueForCategory() for a category served
// from that array: re-entering the initialisation is undefined behaviour.
void BuildDefault(const CategoryDefault& d, ControlPointValue& v)
{
   switch (d.kind)
   {
   case D_BOOL:
      v.SetValueBool(d.number != 0.0);
      break;
   case D_FLOAT:
      v.SetValueFloat(static_cast<float32>(d.number));
      break;
   case D_INT32:
      // The cast drops a fraction and is undefined outside the target's range, so integer rows
      // need whole numbers that fit, as -32765 and 96000 do.
      v.SetValueInt32(static_cast<int32>(d.number));
      break;
   case D_INT64:
      v.SetValueInt64(static_cast<int64>(d.number));
      break;
   case D_STRING:
      v.SetValueString(d.text);
      break;
   case D_MESSAGE:
      v.SetToDefaultForValueType(VALUE_TYPE_MESSAGE);
      break;
   case D_GEOMETRY:
      v.SetToDefaultForValueType(VALUE_TYPE_GEOMETRY);
      break;
   case D_ADDRESS:
      v.SetValueAddress(ControlPointAddress());
      break;
   case D_TIMEBASE:
      // Wraps the address of the process-wide default object, so no object is taken from the
      // time-base pool for it.
      v.SetValueTPTB(
          ConstRef<TrajectoryPlaybackTimeBase>(&GetDefaultObjectForType<TrajectoryPlaybackTimeBase>(), false));
      break;
   // SHARED_EMPTY, OWN_EMPTY and SEVERAL end here and leave v as its constructor made it.
   default:
      break; // empty
   }
}

// Every category's value, built in one guarded initialisation; those of the shared-empty kinds stay unused.
struct CategoryDefaultValues
{
   CategoryDefaultValues()
   {
      // Row c fills slot c, which lets the lookup use one index for both arrays: row 12, {D_FLOAT,
      // -90.0}, makes values[12] the float -90.
      for (ValueCategory c = 0; c < NUM_VALUE_CATEGORIES; c++) BuildDefault(_categoryDefaults[c], values[c]);
   }
   ControlPointValue values[NUM_VALUE_CATEGORIES];
};

} // namespace

const ControlPointValue& GetDefaultValueForCategory(ValueCategory category)
{
   // Has to come before the table is indexed; -1 and 119, for example, both leave here.
   if ((category < 0) || (category >= NUM_VALUE_CATEGORIES)) return GetSharedEmptyControlPointValue();

   // The shared kinds return before the static below is reached, so asking for them never triggers
   // the building of the array.
   switch (_categoryDefaults[category].kind)
   {
   case SHARED_EMPTY:
      return GetSharedEmptyControlPointValue();
   case SEVERAL:
      // Logged on every such call, not just the first; the caller still gets a valid reference.
      LogTime(LOG_LEVEL_ERRORS, "GetDefaultValueForCategory:  This category has multiple defaults.  Please call the "
                                "appropriate custom function instead.\n");
      return GetSharedEmptyControlPointValue();
   default:
      break;
   }

   // Callers arriving during the first initialisation wait until the constructor has finished, so
   // none sees a half-filled array.
   static const CategoryDefaultValues _values;
   return _values.values[category];
}

} // namespace qorvcommon
