/*
 * Converts between a packed int32 track number and its text, where NormalizeValue writes what
 * DenormalizeValue reads back for tracks 1 .. 64 and sub-tracks 0 .. 63.
 */
#include "qorvcommon/norm/TrackNumberTextNormalizer.h"

#include <cstdio>

#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr int32 MAX_TRACK_INDEX = 63;
constexpr int32 MAX_SUB_TRACK = 63;

} // namespace

ControlPointValue RBKMTrackStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const int32 v = raw.GetValueInt32(-1);
   if (v < 0) return MakeStringValue("0");
   // Raw 514 is 2 * 256 + 2, so it becomes track 3, sub-track 2: "3.2".
   const int32 track = (v & 0xFF) + 1;
   const int32 sub = v >> 8;
   char buf[32];
   if (sub != 0)
      snprintf(buf, sizeof(buf), "%i.%i", static_cast<int>(track), static_cast<int>(sub));
   else
      snprintf(buf, sizeof(buf), "%i", static_cast<int>(track));
   return MakeStringValue(buf);
}

ControlPointValue RBKMTrackStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& t = text.GetValueString();
   const int32 n = ParseLeadingInt32(t.Cstr());
   const int32 track = (n > MAX_TRACK_INDEX) ? MAX_TRACK_INDEX : ((n < 0) ? -1 : n - 1);
   const int32 dot = t.IndexOf('.');
   // Without a valid track the sub-track is dropped, because adding it to -1 would produce another
   // track's number: "0.5" gives -1.
   if ((n <= 0) || (dot < 0)) return MakeInt32Value(track);

   int32 sub = ParseLeadingInt32(t.Cstr() + dot + 1);
   sub = (sub < 0) ? 0 : ((sub > MAX_SUB_TRACK) ? MAX_SUB_TRACK : sub);
   return MakeInt32Value(track + sub * 256);
}

} // namespace qorvcommon
