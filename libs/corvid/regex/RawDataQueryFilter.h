// RawDataQueryFilter: compares the raw bytes of one item of a message with a byte buffer.
#ifndef CORVID_REGEX_RAWDATAQUERYFILTER_H
#define CORVID_REGEX_RAWDATAQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/util/ByteBuffer.h"

namespace corvid
{

/** Looks up item 0 of the field of the name and type code ('ANYT': any type) as bytes (a fixed-size value's memory
 *  form, a string's characters with the NUL, a raw item's bytes), or takes the default buffer when there is one, and
 *  applies the operator with the value buffer. Without a value buffer holding data the filter never matches. */
class RawDataQueryFilter : public ValueQueryFilter
{
public:
   /** d is the message's data, v the filter's value; bytes compare unsigned, a prefix sorts first. Codes from 12 on
    *  never match. */
   enum : uint8
   {
      OP_EQUAL_TO = 0,             // d equals v
      OP_LESS_THAN,                // d sorts before v
      OP_GREATER_THAN,             // d sorts after v
      OP_LESS_THAN_OR_EQUAL_TO,    // d sorts before v or equals it
      OP_GREATER_THAN_OR_EQUAL_TO, // d sorts after v or equals it
      OP_NOT_EQUAL_TO,             // d differs from v
      OP_STARTS_WITH,              // d starts with v
      OP_ENDS_WITH,                // d ends with v
      OP_CONTAINS,                 // v occurs in d
      OP_START_OF,                 // d is a prefix of v
      OP_END_OF,                   // d is a suffix of v
      OP_SUBSTRING_OF,             // d occurs in v
      NUM_OPERATORS
   };

   RawDataQueryFilter() : _op(OP_EQUAL_TO), _typeCode(B_ANY_TYPE) {}
   RawDataQueryFilter(const String& fieldName, uint8 op, const ConstRef<ByteBuffer>& value,
                      uint32 typeCode = B_ANY_TYPE, uint32 index = 0)
       : ValueQueryFilter(fieldName, index), _value(value), _op(op), _typeCode(typeCode)
   {
   }

   /** The value fields, "op" (always), "type" when not 'ANYT', "val" and "def" when their buffers hold data. */
   status_t SaveToArchive(Message& archive) const override;

   /** "op" is required; the buffers are copied into new pooled buffers. */
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_RAWDATA; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   const ConstRef<ByteBuffer>& GetValue() const { return _value; }
   void SetValue(const ConstRef<ByteBuffer>& value) { _value = value; }
   uint8 GetOperator() const { return _op; }
   void SetOperator(uint8 op) { _op = op; }
   uint32 GetValueTypeCode() const { return _typeCode; }
   void SetValueTypeCode(uint32 typeCode) { _typeCode = typeCode; }
   const ConstRef<ByteBuffer>& GetDefaultValue() const { return _default; }
   void SetDefaultValue(const ConstRef<ByteBuffer>& defaultValue) { _default = defaultValue; }

private:
   ConstRef<ByteBuffer> _value;
   uint8 _op;
   uint32 _typeCode;
   ConstRef<ByteBuffer> _default;
};

} // namespace corvid

#endif
