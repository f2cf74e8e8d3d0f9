/*
 * Keeps gain points in three time-sorted tables, compares and hashes them, turns them into bytes
 * and back, and converts decibels to fader positions. FlattenedSize() and Flatten() ask the same
 * two questions, whether the gain is constant and which table is the last with points, and must
 * keep agreeing, because Flatten() writes without a bounds check into a buffer of that size.
 * Unflatten() accepts both byte forms and rebuilds the tables through a bounded reader. The type
 * byte and the tables are independent: changing or clearing one leaves the other alone.
 */
#include "qorvcommon/cues/ReelbankGainEnvelope.h"

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Written as the second byte of the flat form, after the envelope type, so these values must not
// be renumbered.
enum : uint8
{
   FLAT_FORM_SIMPLE = 0,
   FLAT_FORM_FULL,
};

constexpr uint32 FLAT_HEADER_SIZE = 2;
constexpr uint32 FLAT_SIMPLE_SIZE = FLAT_HEADER_SIZE + sizeof(float);
// A point takes 8 + 4 = 12 bytes. One point in table 0 and two in table 1 give 2 + (4 + 12) + (4 +
// 24) = 46 bytes in the full form.
constexpr uint32 FLAT_POINT_SIZE = sizeof(int64) + sizeof(float);

/** Index of the last table with points, or -1. */
int32 GetLastNonEmptyTable(const ReelbankGainEnvelope& e)
{
   // The index is signed so that the loop can step below 0 and end.
   for (int32 i = NUM_GAIN_ENVELOPE_TABLES - 1; i >= 0; i--)
      if (e.GetPointsTable(i).HasItems()) return i;
   return -1;
}

/** Reads one table's points (count, then time and gain each) at offset. The points go through an unordered table
 *  that is sorted once, so that no input order makes the insertions slow. Those read before a truncation are kept.
 *  B_BAD_ARGUMENT when the bytes end inside the table. */
status_t ReadFlatTable(const uint8* buffer, uint32 size, uint32& offset, ReelbankGainEnvelope::PointsTable& into)
{
   // The subtraction is unsigned, so offset must not exceed size. Unflatten() starts it at 2 after
   // checking the size, and each advance here is bounded by the bytes left.
   if (size - offset < sizeof(uint32)) return B_BAD_ARGUMENT;
   const uint32 count = LoadLittleEndian<uint32>(buffer + offset);
   offset += sizeof(uint32);

   // Never trust the count for sizing: only the points that are really there are read.
   const uint32 available = (size - offset) / FLAT_POINT_SIZE;
   // With a count of 5 and 30 bytes left, 30 / 12 = 2 points are read, and the shortfall is
   // reported at the end.
   const uint32 numToRead = (count < available) ? count : available;

   Hashtable<int64, float> points;
   for (uint32 i = 0; i < numToRead; i++)
   {
      const int64 t = LoadLittleEndian<int64>(buffer + offset);
      const float g = LoadLittleEndian<float>(buffer + offset + sizeof(int64));
      offset += FLAT_POINT_SIZE;
      // A time that occurs twice keeps the gain read last.
      if (points.Put(t, g).IsError()) return B_OUT_OF_MEMORY;
   }
   points.SortEntriesByKey();
   if (into.CopyFrom(points, false).IsError()) return B_OUT_OF_MEMORY;
   return (numToRead < count) ? B_BAD_ARGUMENT : B_NO_ERROR;
}
} // namespace

const ReelbankGainEnvelope::PointsTable& ReelbankGainEnvelope::GetPointsTable(uint32 which) const
{
   CORVID_ASSERT(which < NUM_GAIN_ENVELOPE_TABLES, "ReelbankGainEnvelope: no such points table");
   return _tables[which];
}

ReelbankGainEnvelope::PointsTable& ReelbankGainEnvelope::GetPointsTable(uint32 which)
{
   CORVID_ASSERT(which < NUM_GAIN_ENVELOPE_TABLES, "ReelbankGainEnvelope: no such points table");
   return _tables[which];
}

// Points may arrive in any time order; the table keeps its keys ascending, which the lookups of
// first and last points depend on.
status_t ReelbankGainEnvelope::PutPoint(uint32 whichTable, int64 time, float gain)
{
   return GetPointsTable(whichTable).Put(time, gain);
}

uint32 ReelbankGainEnvelope::GetNumPoints() const
{
   uint32 n = 0;
   for (const PointsTable& t : _tables) n += t.GetNumItems();
   return n;
}

// optRetGain is written only when the result is true. Flattening asks with typeAware false, so
// points left in tables 1 and 2 of a whole-track envelope block the short form and are not lost.
bool ReelbankGainEnvelope::IsSimpleGain(bool typeAware, float* optRetGain) const
{
   const PointsTable& t0 = _tables[GAIN_ENVELOPE_TABLE_BEFORE_LOOP];
   if (t0.GetNumItems() > 1) return false;
   // A lone point later than time 0 is not constant: evaluation ramps to it from 0.0 dB at the
   // start.
   if ((t0.HasItems()) && (*t0.GetFirstKey() != 0)) return false;
   if (((!typeAware) || (_type == GAIN_ENVELOPE_TYPE_LOOP_RELATIVE)) &&
       ((_tables[GAIN_ENVELOPE_TABLE_LOOP].HasItems()) || (_tables[GAIN_ENVELOPE_TABLE_AFTER_LOOP].HasItems())))
      return false;
   if (optRetGain) *optRetGain = t0.HasItems() ? *t0.GetFirstValue() : 0.0f;
   return true;
}

float ReelbankGainEnvelope::GetInitialGain() const
{
   const PointsTable& t0 = _tables[GAIN_ENVELOPE_TABLE_BEFORE_LOOP];
   return ((t0.HasItems()) && (*t0.GetFirstKey() == 0)) ? *t0.GetFirstValue() : 0.0f;
}

uint32 ReelbankGainEnvelope::GetNumTrailingEmptySegments() const
{
   return static_cast<uint32>(NUM_GAIN_ENVELOPE_TABLES - 1 - GetLastNonEmptyTable(*this));
}

bool ReelbankGainEnvelope::IsDefault() const
{
   return (_type == GAIN_ENVELOPE_TYPE_LOOP_RELATIVE) && (GetNumPoints() == 0);
}

void ReelbankGainEnvelope::Clear()
{
   for (PointsTable& t : _tables) t.Clear();
}

bool ReelbankGainEnvelope::operator==(const ReelbankGainEnvelope& rhs) const
{
   if (_type != rhs._type) return false;
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
      if (!_tables[i].IsEqualTo(rhs._tables[i])) return false;
   return true;
}

// Since times and types are ignored, 0 does not imply operator==. A NaN gain is neither above nor
// below another, so it passes as equal.
int ReelbankGainEnvelope::Compare(const ReelbankGainEnvelope& other) const
{
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
   {
      auto mine = _tables[i].GetIterator();
      auto theirs = other._tables[i].GetIterator();
      while (true)
      {
         const bool haveMine = mine.HasCurrent();
         const bool haveTheirs = theirs.HasCurrent();
         if ((!haveMine) && (!haveTheirs)) break;
         // When one table is the beginning of the other, the one with points left sorts first:
         // gains -3, -6 against -3 give -1.
         if (!haveTheirs) return -1;
         if (!haveMine) return 1;
         const float a = mine.CurrentValue();
         const float b = theirs.CurrentValue();
         if (a > b) return 1;
         if (a < b) return -1;
         mine++;
         theirs++;
      }
   }
   return 0;
}

uint32 ReelbankGainEnvelope::CalculateChecksum() const
{
   // Unsigned addition wraps harmlessly and makes the order irrelevant. The table index takes no
   // part, so a point counts the same in whichever table it lies.
   uint32 sum = _type;
   for (const PointsTable& t : _tables)
      for (auto it = t.GetIterator(); it.HasCurrent(); it++)
         sum += HashDBUint64(static_cast<uint64>(it.CurrentKey())) + HashDBFloat(it.CurrentValue());
   return sum;
}

Ref<ReelbankGainEnvelope> ReelbankGainEnvelope::Clone() const
{
   ReelbankGainEnvelope* copy = newnothrow ReelbankGainEnvelope(*this);
   if (copy == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   // Wraps null after a failed allocation, so callers must test the result.
   return Ref<ReelbankGainEnvelope>(copy);
}

uint32 ReelbankGainEnvelope::FlattenedSize() const
{
   if (IsSimpleGain(false, nullptr)) return FLAT_SIMPLE_SIZE;
   uint32 size = FLAT_HEADER_SIZE;
   const int32 last = GetLastNonEmptyTable(*this);
   // Empty tables after the last filled one are left out, but an empty one before it still costs
   // its four-byte count, because tables are told apart by position. An envelope without points is
   // simple, so last is at least 0 here.
   for (int32 i = 0; i <= last; i++) size += sizeof(uint32) + FLAT_POINT_SIZE * _tables[i].GetNumItems();
   return size;
}

void ReelbankGainEnvelope::Flatten(uint8* buffer) const
{
   buffer[0] = _type;
   float gain;
   if (IsSimpleGain(false, &gain))
   {
      buffer[1] = FLAT_FORM_SIMPLE;
      StoreLittleEndian(buffer + FLAT_HEADER_SIZE, gain);
      return;
   }

   buffer[1] = FLAT_FORM_FULL;
   uint8* p = buffer + FLAT_HEADER_SIZE;
   const int32 last = GetLastNonEmptyTable(*this);
   for (int32 i = 0; i <= last; i++)
   {
      StoreLittleEndian(p, _tables[i].GetNumItems());
      p += sizeof(uint32);
      for (auto it = _tables[i].GetIterator(); it.HasCurrent(); it++)
      {
         StoreLittleEndian(p, it.CurrentKey());
         StoreLittleEndian(p + sizeof(int64), it.CurrentValue());
         p += FLAT_POINT_SIZE;
      }
   }
}

status_t ReelbankGainEnvelope::Unflatten(const uint8* buffer, uint32 size)
{
   // A refusal here leaves the envelope untouched. Once Clear() has run, a later failure leaves it
   // empty or holding the points read so far.
   if ((size < FLAT_HEADER_SIZE) || (buffer[0] >= NUM_GAIN_ENVELOPE_TYPES)) return B_BAD_DATA;

   Clear();
   _type = buffer[0];
   switch (buffer[1])
   {
   case FLAT_FORM_SIMPLE:
   {
      if (size < FLAT_SIMPLE_SIZE) return B_BAD_ARGUMENT;
      const float gain = LoadLittleEndian<float>(buffer + FLAT_HEADER_SIZE);
      // No point and a single point of 0.0 at time 0 share one flat form; both read back as an
      // empty table.
      return (gain == 0.0f) ? B_NO_ERROR : PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, 0, gain);
   }

   case FLAT_FORM_FULL:
   {
      if (size == FLAT_HEADER_SIZE) return B_NO_ERROR;
      uint32 offset = FLAT_HEADER_SIZE;
      for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
      {
         // Flatten() omits trailing empty tables, so running out of bytes at a table boundary is a
         // normal end, while running out inside a table is an error.
         if ((i > 0) && (offset == size)) break; // the bytes end right after a table
         const status_t ret = ReadFlatTable(buffer, size, offset, _tables[i]);
         if (ret.IsError()) return ret;
      }
      return B_NO_ERROR; // bytes after table 2 are not ours
   }

   default:
      return B_BAD_DATA;
   }
}

status_t ReelbankGainEnvelope::CopyFromImplementation(const Flattenable& source)
{
   if (const ReelbankGainEnvelope* e = dynamic_cast<const ReelbankGainEnvelope*>(&source))
   {
      if (e == this) return B_NO_ERROR;
      // On a failed table copy the type and the earlier tables have already been taken over.
      _type = e->_type;
      for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
         if (_tables[i].CopyFrom(e->_tables[i]).IsError()) return B_OUT_OF_MEMORY;
      return B_NO_ERROR;
   }
   return FlatCountable::CopyFromImplementation(source);
}

const String& ReelbankGainEnvelope::GetLeftGroupingCharForEnvelopeType(uint8 type)
{
   // Static, because the caller gets a reference that must outlive the call.
   static const String square("[");
   static const String round("(");
   return (type == GAIN_ENVELOPE_TYPE_LOOP_RELATIVE) ? square : round;
}

const String& ReelbankGainEnvelope::GetRightGroupingCharForEnvelopeType(uint8 type)
{
   static const String square("]");
   static const String round(")");
   return (type == GAIN_ENVELOPE_TYPE_LOOP_RELATIVE) ? square : round;
}

float ReelbankGainEnvelope::ConvertDBtoMM(float x)
{
   // Four straight stretches of 24, 12, 6 and 1 positions per decibel; a NaN fails every test and ends at the
   // bottom of the scale. Plain float steps in this order (the library is built without contraction into fused
   // multiply-adds), so every stored position comes out the same on every target.
   float a;
   if (x > -10.0f)
      a = (x - 10.0f) * -2.4f;
   else if (x > -40.0f)
      a = (x + 10.0f) * -1.2f + 48.0f;
   else if (x > -60.0f)
      a = (x + 40.0f) * -0.6f + 84.0f;
   else if (x > -100.0f)
      a = (x + 60.0f) * -0.1f + 96.0f;
   else
      a = 100.0f;

   // Here a is the distance from the top of the scale in percent. 0 dB gives (0 - 10) * -2.4 = 24
   // and so position 760; -10 dB gives 48 and 520. Neighbouring stretches meet at their borders,
   // so the law has no jumps.
   const float position = (100.0f - a) * 10.0f;
   if (position < 0.0f) return 0.0f;
   if (position > 1000.0f) return 1000.0f;
   return position;
}

float ReelbankGainEnvelope::ConvertMMtoDB(float m)
{
   // The inverse stretches, in float steps as above; the factors are the floats nearest -5/12, -5/6 and -5/3.
   const float y = 100.0f - m / 10.0f;
   // Position 760 gives y = 24 and 24 * -0.41666666 + 10, about 0 dB. The borders 48, 84 and 96
   // are the values the forward law reaches at -10, -40 and -60 dB.
   float db;
   if (y <= 0.0f)
      db = 10.0f;
   else if (y < 48.0f)
      db = y * -0.41666666f + 10.0f;
   else if (y < 84.0f)
      db = (y - 48.0f) * -0.8333333f - 10.0f;
   else if (y < 96.0f)
      db = (y - 84.0f) * -1.6666666f - 40.0f;
   else if (y < 100.0f)
      db = (y - 96.0f) * -10.0f - 60.0f;
   else
      db = -100.0f; // also for NaN
   if (db < -100.0f) return -100.0f;
   if (db > 10.0f) return 10.0f;
   return db;
}

} // namespace qorvcommon
