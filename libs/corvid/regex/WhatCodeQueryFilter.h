// WhatCodeQueryFilter: matches messages whose what code lies in a range.
#ifndef CORVID_REGEX_WHATCODEQUERYFILTER_H
#define CORVID_REGEX_WHATCODEQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"

namespace corvid
{

/** Matches when minimum <= what <= maximum, all unsigned. */
class WhatCodeQueryFilter : public QueryFilter
{
public:
   WhatCodeQueryFilter() : _minWhatCode(0), _maxWhatCode(0) {}
   explicit WhatCodeQueryFilter(uint32 whatCode) : _minWhatCode(whatCode), _maxWhatCode(whatCode) {}
   WhatCodeQueryFilter(uint32 minWhatCode, uint32 maxWhatCode) : _minWhatCode(minWhatCode), _maxWhatCode(maxWhatCode) {}

   /** "min" when not 0; "max" when it differs from the minimum. */
   status_t SaveToArchive(Message& archive) const override;

   /** "min" defaults to 0, "max" to the minimum read. */
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_WHATCODE; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   uint32 GetMinimumWhatCode() const { return _minWhatCode; }
   uint32 GetMaximumWhatCode() const { return _maxWhatCode; }
   void SetWhatCodeRange(uint32 minWhatCode, uint32 maxWhatCode)
   {
      _minWhatCode = minWhatCode;
      _maxWhatCode = maxWhatCode;
   }

private:
   uint32 _minWhatCode;
   uint32 _maxWhatCode;
};

} // namespace corvid

#endif
