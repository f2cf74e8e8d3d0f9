// Small integers and names as text: zero-based indexes shown one-based behind an optional prefix, dotted AVB paths
// shortened to a number of entries and segments, EQ filter types by name, measurement-point locations by name, and
// packed channel positions (frame, slot, channel) in four styles.
#ifndef QORVCOMMON_NORM_INDEXDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_INDEXDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

/** A zero-based int32 index. NORM_FLAG_RELATIVE shows and reads it as it is (a change), NORM_FLAG_MINUS_INFINITY
 *  puts the prefix in front. */
class IndexDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** maxIndex: the largest index a parse gives; NO_MAXIMUM_INDEX for none. The maximum is not archived. */
   explicit IndexDisplayNormalizer(const corvid::String& prefix, corvid::uint32 maxIndex = NO_MAXIMUM_INDEX)
       : _prefix(prefix), _maxIndex(maxIndex)
   {
   }

   /** "id_pf" when the prefix is not empty. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return INDEX_DISPLAY_TYPE_CODE; }

   /** The index + 1 (or the index itself with NORM_FLAG_RELATIVE); the empty text for a negative one. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The number after an optional prefix (any case), one-based; -1 for anything below the first index (a relative
    *  change keeps its sign); limited to the maximum index. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   const corvid::String& GetPrefix() const { return _prefix; }
   corvid::uint32 GetMaxIndex() const { return _maxIndex; }

   static constexpr corvid::uint32 NO_MAXIMUM_INDEX = 0xFFFFFFFF;

   DECLARE_STANDARD_CLONE_METHOD(IndexDisplayNormalizer);

private:
   corvid::String _prefix;
   corvid::uint32 _maxIndex;
};

/** Comma-separated entries of dot-separated segments, of which the first maxEntries entries with their first
 *  maxSegments segments are shown ("Rack A.Unit 3, Rack B.Unit 4"). */
class AVBPathNameDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** NO_LIMIT in either means no limit. */
   AVBPathNameDisplayNormalizer(corvid::uint32 maxEntries, corvid::uint32 maxSegments)
       : _maxEntries(maxEntries), _maxSegments(maxSegments)
   {
   }

   /** "ap_mc" and "ap_ms", each only when it is not NO_LIMIT; a missing one reads as NO_LIMIT. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return AVB_PATH_NAME_DISPLAY_TYPE_CODE; }

   /** The shortened path, segments trimmed; the empty value for a value that is not a string. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The text unchanged. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;

   corvid::uint32 GetMaxEntries() const { return _maxEntries; }
   corvid::uint32 GetMaxSegments() const { return _maxSegments; }

   static constexpr corvid::uint32 NO_LIMIT = 0xFFFFFFFF;

   DECLARE_STANDARD_CLONE_METHOD(AVBPathNameDisplayNormalizer);

private:
   corvid::uint32 _maxEntries;
   corvid::uint32 _maxSegments;
};

/** EQ filter types 0 .. 13 by name at verbosity 0 (the shortest) to 3 (the longest). */
class EQTypeDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   explicit EQTypeDisplayNormalizer(corvid::int32 verbosity) : _verbosity(verbosity) {}

   /** "eqt_v" when the verbosity is not 0. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return EQ_TYPE_DISPLAY_TYPE_CODE; }

   /** The name; the empty value for another type, another kind or a verbosity outside 0 .. 3. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The first type whose name begins with the typed text (any case); -1 for none; the empty text gives the empty
    *  value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The types offered (8, 9, 10, 7, 3, 4, 6) while the queue holds fewer than maxCount items. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   corvid::uint32 CalculateChecksum() const override;

   corvid::int32 GetVerbosity() const { return _verbosity; }

   DECLARE_STANDARD_CLONE_METHOD(EQTypeDisplayNormalizer);

private:
   corvid::int32 _verbosity;
};

/** Measurement-point locations 0 .. 5 by name ("Output Pre Delay"). */
class Nyrel3LocationDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return NYREL3_LOCATION_DISPLAY_TYPE_CODE; }
   /** "???" for a number outside 0 .. 5; the empty value for a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The first location whose name holds the typed text (any case, spaces ignored); -1 for none; the empty text
    *  gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The locations offered (0, 1, 2, 4, 5) while the queue holds fewer than maxCount items. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   DECLARE_STANDARD_CLONE_METHOD(Nyrel3LocationDisplayNormalizer);
};

/** A channel position packed in an int32 (frame bits 16-23, slot 8-15, channel 0-7, zero-based; frames from 32 on
 *  are the plug-in frame): style 0 "2/C/4", style 1 "?/2/C/4", style 2 "Frame 2, Slot C, Chan 4 (?)", style 3 the
 *  same on two lines. It does not parse. */
class ChannelPositionNormalizer : public IControlPointValueNormalizer
{
public:
   /** A style outside 0 .. 3 shows as style 1. */
   explicit ChannelPositionNormalizer(corvid::uint32 style) : _style(style) {}

   /** "cpn_f" when the style is not 0. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return CHANNEL_POSITION_DISPLAY_TYPE_CODE; }
   /** The empty value for a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Always the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;

   corvid::uint32 GetStyle() const { return _style; }

   DECLARE_STANDARD_CLONE_METHOD(ChannelPositionNormalizer);

private:
   corvid::uint32 _style;
};

} // namespace qorvcommon

#endif
