// StringQueryFilter: compares one string of a message with a text, by order, affix, containment or pattern.
#ifndef CORVID_REGEX_STRINGQUERYFILTER_H
#define CORVID_REGEX_STRINGQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/regex/StringMatcher.h"

namespace corvid
{

/** Looks up item *index* of the string field of the name (or takes the default when the filter has one) and applies
 *  the operator with the filter's value. The pattern operators compile the value once, on first use. */
class StringQueryFilter : public ValueQueryFilter
{
public:
   /** s is the message's string, v the filter's value. Codes from 26 on never match. */
   enum : uint8
   {
      OP_EQUAL_TO = 0,             // s equals v
      OP_LESS_THAN,                // s sorts before v (strcmp)
      OP_GREATER_THAN,             // s sorts after v
      OP_LESS_THAN_OR_EQUAL_TO,    // s sorts before v or equals it
      OP_GREATER_THAN_OR_EQUAL_TO, // s sorts after v or equals it
      OP_NOT_EQUAL_TO,             // s differs from v
      OP_STARTS_WITH,              // s starts with v
      OP_ENDS_WITH,                // s ends with v
      OP_CONTAINS,                 // s is not empty and v occurs in s
      OP_START_OF,                 // s is a prefix of v
      OP_END_OF,                   // s is a suffix of v
      OP_SUBSTRING_OF,             // v is not empty and s occurs in v
      OP_EQUAL_TO_IGNORECASE,      // codes 12 to 23: as 0 to 11, ignoring ASCII case
      OP_LESS_THAN_IGNORECASE,
      OP_GREATER_THAN_IGNORECASE,
      OP_LESS_THAN_OR_EQUAL_TO_IGNORECASE,
      OP_GREATER_THAN_OR_EQUAL_TO_IGNORECASE,
      OP_NOT_EQUAL_TO_IGNORECASE,
      OP_STARTS_WITH_IGNORECASE,
      OP_ENDS_WITH_IGNORECASE,
      OP_CONTAINS_IGNORECASE,
      OP_START_OF_IGNORECASE,
      OP_END_OF_IGNORECASE,
      OP_SUBSTRING_OF_IGNORECASE,
      OP_SIMPLE_WILDCARD_MATCH,    // s matches v as a simple-mode pattern
      OP_REGULAR_EXPRESSION_MATCH, // s matches v as an extended regular expression
      NUM_OPERATORS
   };

   StringQueryFilter() : _op(OP_EQUAL_TO), _hasDefault(false) {}
   StringQueryFilter(const String& fieldName, uint8 op, const String& value, uint32 index = 0)
       : ValueQueryFilter(fieldName, index), _value(value), _op(op), _hasDefault(false)
   {
   }

   /** Written: "fn", "idx", "val" (the value, then the default when set), "op" (always). */
   status_t SaveToArchive(Message& archive) const override;

   /** Drops the compiled pattern first; "val" and "op" are required. */
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_STRING; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   const String& GetValue() const { return _value; }
   void SetValue(const String& value)
   {
      _value = value;
      FreeMatcher();
   }
   uint8 GetOperator() const { return _op; }
   void SetOperator(uint8 op)
   {
      _op = op;
      FreeMatcher();
   }

   bool HasDefaultValue() const { return _hasDefault; }
   const String& GetDefaultValue() const { return _default; }
   void SetDefaultValue(const String& defaultValue)
   {
      _default = defaultValue;
      _hasDefault = true;
   }
   void ClearDefaultValue()
   {
      _default.Clear();
      _hasDefault = false;
   }

   /** Drops the compiled pattern; the next pattern match compiles it again. */
   void FreeMatcher() { _matcher.Reset(); }

private:
   bool MatchesPattern(const char* s) const;

   String _value;
   uint8 _op;
   bool _hasDefault;
   String _default;
   mutable Ref<StringMatcher> _matcher; // made on the first pattern match
};

} // namespace corvid

#endif
