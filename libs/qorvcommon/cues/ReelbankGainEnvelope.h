// ReelbankGainEnvelope: the gain points of a multitrack deck track in three tables (before the loop, in the loop,
// after the loop), with its flat form 'RBge', its text form, ordering, checksum and the fader law that gains are
// interpolated in. Evaluation along a track is in ReelbankGainEnvelopeIterator.h.
#ifndef QORVCOMMON_CUES_REELBANKGAINENVELOPE_H
#define QORVCOMMON_CUES_REELBANKGAINENVELOPE_H

#include "corvid/util/Flattenable.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

class ReelbankDeckEntry;
class ReelbankGainEnvelopeIterator;

/** Type code of the flat form. */
inline constexpr corvid::uint32 REELBANK_GAIN_ENVELOPE_TYPE_CODE = 0x52426765; // 'RBge'

/** Envelope types. */
enum : corvid::uint8
{
   GAIN_ENVELOPE_TYPE_WHOLE_TRACK = 0,   ///< table 0 spans the whole play time
   GAIN_ENVELOPE_TYPE_LOOP_RELATIVE = 1, ///< tables before, in and after the loop; the default
   NUM_GAIN_ENVELOPE_TYPES
};

/** The three point tables. */
enum : corvid::uint32
{
   GAIN_ENVELOPE_TABLE_BEFORE_LOOP = 0,
   GAIN_ENVELOPE_TABLE_LOOP,
   GAIN_ENVELOPE_TABLE_AFTER_LOOP,
   NUM_GAIN_ENVELOPE_TABLES
};

/** Gains at or below this many decibels print as "-inf". */
inline constexpr float GAIN_ENVELOPE_MINUS_INFINITY_DB = -90.0f;

class ReelbankGainEnvelope : public corvid::FlatCountable
{
public:
   /** Time in nanoseconds to gain in decibels, ascending by time. */
   using PointsTable = corvid::OrderedKeysHashtable<corvid::int64, float>;

   ReelbankGainEnvelope() = default;
   explicit ReelbankGainEnvelope(corvid::uint8 type) : _type(type) {}
   ReelbankGainEnvelope(const ReelbankGainEnvelope& rhs) = default;
   ReelbankGainEnvelope& operator=(const ReelbankGainEnvelope& rhs) = default;
   ~ReelbankGainEnvelope() override = default;

   corvid::uint8 GetEnvelopeType() const { return _type; }
   void SetEnvelopeType(corvid::uint8 type) { _type = type; }

   /** Table 0, 1 or 2 (a higher index is a broken invariant). */
   const PointsTable& GetPointsTable(corvid::uint32 which) const;
   PointsTable& GetPointsTable(corvid::uint32 which);

   /** Puts (or replaces) the point at that time; B_OUT_OF_MEMORY when it cannot be stored. */
   corvid::status_t PutPoint(corvid::uint32 whichTable, corvid::int64 time, float gain);

   corvid::uint32 GetNumPoints() const;

   /** True when the envelope is one constant gain: table 0 empty or one point at time 0, tables 1 and 2 empty
    *  (ignored when typeAware and the type is not 1). The constant (0.0 for no point) goes to optRetGain. */
   bool IsSimpleGain(bool typeAware, float* optRetGain) const;

   /** The gain of table 0's first point when it lies at time 0, else 0.0. */
   float GetInitialGain() const;

   /** 0 when table 2 has points, 1 when table 1 is the last with points, 2 when only table 0 has, 3 when none. */
   corvid::uint32 GetNumTrailingEmptySegments() const;

   /** Type 1 and no point. */
   bool IsDefault() const;

   /** Empties the tables; the type stays. */
   void Clear();

   bool operator==(const ReelbankGainEnvelope& rhs) const;
   bool operator!=(const ReelbankGainEnvelope& rhs) const { return !(*this == rhs); }

   /** -1, 0 or +1 by the gains alone, table by table in time order (times and types take no part). */
   int Compare(const ReelbankGainEnvelope& other) const;

   /** The type plus, per point, the hashes of its time and of its gain; independent of the points' order. */
   corvid::uint32 CalculateChecksum() const;

   /** A new copy, or null (reported) when memory runs out. */
   corvid::Ref<ReelbankGainEnvelope> Clone() const;

   // Flattenable
   bool IsFixedSize() const override { return false; }
   corvid::uint32 TypeCode() const override { return REELBANK_GAIN_ENVELOPE_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 size) override;
   corvid::status_t CopyFromImplementation(const corvid::Flattenable& source) override;

   /** The text form: a bare gain for a simple type-1 envelope, else points "gain@time" ("@L+" loop, "@O+" after
    *  the loop) in brackets, square for type 1 and round otherwise. */
   corvid::String ToString(corvid::int32 timeFormat) const;

   /** Reads the text form; no text is refused (unreadable parts count as 0). B_OUT_OF_MEMORY only. */
   corvid::status_t FromString(const corvid::String& text, corvid::int32 timeFormat);

   static const corvid::String& GetLeftGroupingCharForEnvelopeType(corvid::uint8 type);
   static const corvid::String& GetRightGroupingCharForEnvelopeType(corvid::uint8 type);

   /** The fader law: decibels to a position on the 0 .. 1000 scale, and back (clamped to -100 .. +10 dB). */
   static float ConvertDBtoMM(float decibels);
   static float ConvertMMtoDB(float position);

   // Evaluation along a track (ReelbankGainEnvelopeIterator.cpp).

   /** Sets the iterator's gain to the value at its position, and its neighbouring points and slope. */
   void FindGainAt(ReelbankGainEnvelopeIterator& iterator) const;

   /** The first point played after the iterator's position. With fromPoint, the position is on a point (else
    *  time becomes INT64_MAX); without, it lies before every point of its segment. B_DATA_NOT_FOUND (time
    *  INT64_MAX) when no point follows. */
   corvid::status_t FindNextGain(const ReelbankGainEnvelopeIterator& iterator, bool fromPoint, corvid::int64& time,
                                 float& gain) const;

   /** The last point played before the iterator's position. B_DATA_NOT_FOUND (time 0, the initial gain) when
    *  none does. */
   corvid::status_t FindPrevGain(const ReelbankGainEnvelopeIterator& iterator, bool fromPoint, corvid::int64& time,
                                 float& gain) const;

   /** FindNextGain() into the iterator's next point, then its slope. */
   void FindNextGainAux(ReelbankGainEnvelopeIterator& iterator, bool fromPoint) const;

   /** FindPrevGain() into the iterator's position and gain, then its slope. */
   void FindPrevGainAux(ReelbankGainEnvelopeIterator& iterator, bool fromPoint) const;

   /** Steps the iterator forward onto the next point (nothing at INT64_MAX). */
   void FindNextGain(ReelbankGainEnvelopeIterator& iterator) const;

   /** Steps the iterator back onto the previous point (nothing before time 1). */
   void FindPrevGain(ReelbankGainEnvelopeIterator& iterator) const;

   /** The points in absolute track time (loop points once, for the first pass). */
   corvid::status_t SaveToAbsolutePointsTable(corvid::Hashtable<corvid::int64, float>& table,
                                              const ReelbankDeckEntry& entry, corvid::int64 lengthHint) const;

   /** Rebuilds the tables, keeping the type, from points in absolute track time. */
   corvid::status_t SetFromAbsolutePointsTable(const corvid::Hashtable<corvid::int64, float>& table,
                                               const ReelbankDeckEntry& entry, corvid::int64 lengthHint);

   /** Changes the type, keeping the points where they play; going to type 0 on a repeated loop replicates the
    *  later passes' loop points, up to 200 points in all. */
   void AdjustEnvelopeType(corvid::uint8 type, corvid::int64 lengthHint, const ReelbankDeckEntry& entry);

private:
   corvid::uint8 _type = GAIN_ENVELOPE_TYPE_LOOP_RELATIVE;
   PointsTable _tables[NUM_GAIN_ENVELOPE_TABLES];
};

using ReelbankGainEnvelopeRef = corvid::Ref<ReelbankGainEnvelope>;
using ConstReelbankGainEnvelopeRef = corvid::ConstRef<ReelbankGainEnvelope>;

/** Most points an envelope reaches through loop replication. */
inline constexpr corvid::int64 MAX_REPLICATED_GAIN_ENVELOPE_POINTS = 200;

} // namespace qorvcommon

#endif
