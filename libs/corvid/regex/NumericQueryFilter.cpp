/*
 * Holds the one explicit instantiation of each numeric filter that the header declares extern,
 * plus the child-count match, which takes its number from the data node instead of the message.
 */
#include "corvid/regex/NumericQueryFilter.h"

namespace corvid
{

template class NumericQueryFilter<bool, B_BOOL_TYPE, QUERY_FILTER_TYPE_BOOL>;
template class NumericQueryFilter<double, B_DOUBLE_TYPE, QUERY_FILTER_TYPE_DOUBLE>;
template class NumericQueryFilter<float, B_FLOAT_TYPE, QUERY_FILTER_TYPE_FLOAT>;
template class NumericQueryFilter<int64, B_INT64_TYPE, QUERY_FILTER_TYPE_INT64>;
template class NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_INT32>;
template class NumericQueryFilter<int16, B_INT16_TYPE, QUERY_FILTER_TYPE_INT16>;
template class NumericQueryFilter<int8, B_INT8_TYPE, QUERY_FILTER_TYPE_INT8>;
template class NumericQueryFilter<Point, B_POINT_TYPE, QUERY_FILTER_TYPE_POINT>;
template class NumericQueryFilter<Rect, B_RECT_TYPE, QUERY_FILTER_TYPE_RECT>;
// Differs from the int32 filter only in its filter code, which makes it a separate class for
// ChildCountQueryFilter to derive from.
template class NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_CHILDCOUNT>;

bool ChildCountQueryFilter::Matches(ConstRef<Message>& /*msg*/, const DataNode* optNode) const
{
   const int32 count = optNode ? static_cast<int32>(optNode->GetNumChildren()) : 0;
   // Null makes MatchesItem() use the default value, or fail without one.
   return MatchesItem(((GetFieldName().IsEmpty()) && (GetIndex() == 0)) ? &count : nullptr);
}

} // namespace corvid
