/*
 * Tests a message's what code against an inclusive range, and archives that range in a short form
 * that leaves out what reading can restore.
 */
#include "corvid/regex/WhatCodeQueryFilter.h"

namespace corvid
{

status_t WhatCodeQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = QueryFilter::SaveToArchive(archive);
   if ((ret.IsOK()) && (_minWhatCode != 0)) ret = archive.AddInt32("min", static_cast<int32>(_minWhatCode));
   // The range 7 to 7 writes only "min"; 0 to 5 writes only "max".
   if ((ret.IsOK()) && (_maxWhatCode != _minWhatCode)) ret = archive.AddInt32("max", static_cast<int32>(_maxWhatCode));
   return ret;
}

status_t WhatCodeQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = QueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int32 v;
   _minWhatCode = archive.FindInt32("min", v).IsOK() ? static_cast<uint32>(v) : 0;
   // Must follow the read of "min", which is the fallback here.
   _maxWhatCode = archive.FindInt32("max", v).IsOK() ? static_cast<uint32>(v) : _minWhatCode;
   return B_NO_ERROR;
}

bool WhatCodeQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* /*optNode*/) const
{
   const uint32 what = msg()->what;
   // A minimum above the maximum matches nothing.
   return (what >= _minWhatCode) && (what <= _maxWhatCode);
}

} // namespace corvid
