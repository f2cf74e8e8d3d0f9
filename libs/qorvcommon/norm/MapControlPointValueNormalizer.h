// A two-way table of value pairs (type code 'norq'): raw values map to normalized ones and back. Text keys can be
// folded to upper case, values without an entry go to an optional fallback normalizer, and typed text that finds
// nothing resolves to the closest text key.
#ifndef QORVCOMMON_NORM_MAPCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_MAPCONTROLPOINTVALUENORMALIZER_H

#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class MapControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   using Table = corvid::Hashtable<ControlPointValue, ControlPointValue>;

   MapControlPointValueNormalizer() = default;
   /** Both tables, the case flag and the data type key; the fallback normalizer is shared, not copied. */
   MapControlPointValueNormalizer(const MapControlPointValueNormalizer&) = default;

   corvid::uint32 TypeCode() const override { return MAP_NORMALIZER_TYPE_CODE; }

   /** Writes forward[raw] = normalized and reverse[normalized] = raw (text keys upper-cased when case-insensitive;
    *  the stored values keep their case). B_OUT_OF_MEMORY leaves neither entry. */
   corvid::status_t PutMapping(const ControlPointValue& raw, const ControlPointValue& normalized);
   /** Removes the pair whose raw value is given; B_DATA_NOT_FOUND when either entry is missing. */
   corvid::status_t RemoveMapping(const ControlPointValue& raw);

   /** Set-up only, before the map is shared. */
   void SetSubNormalizer(const ConstControlPointValueNormalizerRef& sub) { _subNormalizer = sub; }
   void SetCaseSensitive(bool caseSensitive) { _caseSensitive = caseSensitive; }
   const ConstControlPointValueNormalizerRef& GetSubNormalizer() const { return _subNormalizer; }
   bool IsCaseSensitive() const { return _caseSensitive; }
   const Table& GetForwardTable() const { return _forward; }
   const Table& GetReverseTable() const { return _reverse; }

   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   /** The fallback normalizer's answer; B_BAD_OBJECT without one. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   /** The raw values in table order, stopping once out holds maxCount items (at least one is appended). */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   corvid::uint32 CalculateChecksum() const override;

   /** "m_v": the forward table (item 0) and the reverse table (item 1) as key, value, key, value...; "m_cs" true
    *  only when case-sensitive. The fallback normalizer is not archived. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** A table whose item cannot be read stays empty; a missing "m_cs" reads as case-insensitive. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   static corvid::status_t SaveTableToMessage(const Table& table, corvid::Message& archive);
   /** Item index of "m_v" as pairs, in list order; an unpaired last item is ignored. */
   static corvid::status_t SetTableFromMessage(Table& table, const corvid::Message& archive, corvid::uint32 index);

   DECLARE_STANDARD_CLONE_METHOD(MapControlPointValueNormalizer);

private:
   ControlPointValue GetKey(const ControlPointValue& value) const;
   ControlPointValue DoMappingAux(const ControlPointValue& value, NormFlags flags, const Table& table,
                                  bool normalizeDirection, bool allowRetry) const;

   Table _forward;
   Table _reverse;
   ConstControlPointValueNormalizerRef _subNormalizer;
   bool _caseSensitive = true;
};

} // namespace qorvcommon

#endif
