// NumericQueryFilter: compares one (optionally masked) number, point or rectangle of a message with a value;
// ChildCountQueryFilter: the same comparison over a data node's number of children.
#ifndef CORVID_REGEX_NUMERICQUERYFILTER_H
#define CORVID_REGEX_NUMERICQUERYFILTER_H

#include <cstring>
#include <type_traits>

#include "corvid/regex/QueryFilter.h"

namespace corvid
{

/** Looks up item *index* of the field of the name with exactly DataTypeCode, applies the mask operation and compares
 *  the result with the filter's value. A missing item is replaced by the default value when the filter has one;
 *  otherwise the filter does not match. */
template <typename T, uint32 DataTypeCode, uint32 FilterTypeCode>
class NumericQueryFilter : public ValueQueryFilter
{
public:
   /** Comparison of the message's (masked) value with the filter's value; other codes never match. */
   enum : uint8
   {
      OP_EQUAL_TO = 0,
      OP_LESS_THAN,
      OP_GREATER_THAN,
      OP_LESS_THAN_OR_EQUAL_TO,
      OP_GREATER_THAN_OR_EQUAL_TO,
      OP_NOT_EQUAL_TO,
      NUM_OPERATORS
   };

   /** What is done to the message's value with the mask before comparing. Floating kinds (float, double, Point,
    *  Rect) use zero for every code but MASK_OP_NONE; integer kinds use the value unchanged for unknown codes. */
   enum : uint8
   {
      MASK_OP_NONE = 0,
      MASK_OP_AND,
      MASK_OP_OR,
      MASK_OP_XOR,
      MASK_OP_NAND,
      MASK_OP_NOR,
      MASK_OP_XNOR,
      NUM_MASK_OPERATORS
   };

   NumericQueryFilter()
       : _value(Zero()), _mask(Zero()), _op(OP_EQUAL_TO), _maskOp(MASK_OP_NONE), _hasDefault(false), _default(Zero())
   {
   }

   NumericQueryFilter(const String& fieldName, uint8 op, const T& value, uint32 index = 0)
       : ValueQueryFilter(fieldName, index), _value(value), _mask(Zero()), _op(op), _maskOp(MASK_OP_NONE),
         _hasDefault(false), _default(Zero())
   {
   }

   /** The value fields, "op" and "mop" when not 0, "val" (the value), "msk" (the mask), and a second "val" item (the
    *  default) when the filter has one. */
   status_t SaveToArchive(Message& archive) const override
   {
      status_t ret = ValueQueryFilter::SaveToArchive(archive);
      if ((ret.IsOK()) && (_op != 0)) ret = archive.AddInt8("op", static_cast<int8>(_op));
      if ((ret.IsOK()) && (_maskOp != 0)) ret = archive.AddInt8("mop", static_cast<int8>(_maskOp));
      if (ret.IsOK()) ret = archive.AddData("val", DataTypeCode, &_value, sizeof(T));
      if (ret.IsOK()) ret = archive.AddData("msk", DataTypeCode, &_mask, sizeof(T));
      if ((ret.IsOK()) && (_hasDefault)) ret = archive.AddData("val", DataTypeCode, &_default, sizeof(T));
      return ret;
   }

   /** "val" is required and must hold items of DataTypeCode (B_BAD_DATA otherwise); the rest is optional. */
   status_t SetFromArchive(const Message& archive) override
   {
      _hasDefault = false;
      status_t ret = ValueQueryFilter::SetFromArchive(archive);
      if (ret.IsError()) return ret;

      int8 code;
      _op = archive.FindInt8("op", code).IsOK() ? static_cast<uint8>(code) : 0;
      _maskOp = archive.FindInt8("mop", code).IsOK() ? static_cast<uint8>(code) : 0;

      const void* data = nullptr;
      uint32 numBytes = 0;
      ret = archive.FindData("val", B_ANY_TYPE, 0, &data, &numBytes);
      if (ret.IsError()) return ret;
      if ((archive.GetFieldTypeForName("val") != DataTypeCode) || (numBytes != sizeof(T))) return B_BAD_DATA;
      _value = Load(data);

      if (!ReadItem(archive, "msk", 0, _mask)) _mask = Zero();
      _hasDefault = ReadItem(archive, "val", 1, _default);
      if (!_hasDefault) _default = Zero();
      return B_NO_ERROR;
   }

   uint32 TypeCode() const override { return FilterTypeCode; }

   bool Matches(ConstRef<Message>& msg, const DataNode* /*optNode*/) const override
   {
      T item;
      return MatchesItem(ReadItem(*msg(), GetFieldName(), GetIndex(), item) ? &item : nullptr);
   }

   const T& GetValue() const { return _value; }
   void SetValue(const T& value) { _value = value; }
   uint8 GetOperator() const { return _op; }
   void SetOperator(uint8 op) { _op = op; }

   const T& GetMask() const { return _mask; }
   uint8 GetMaskOperator() const { return _maskOp; }
   void SetMask(uint8 maskOp, const T& mask)
   {
      _maskOp = maskOp;
      _mask = mask;
   }

   bool HasDefaultValue() const { return _hasDefault; }
   const T& GetDefaultValue() const { return _default; }
   void SetDefaultValue(const T& defaultValue)
   {
      _default = defaultValue;
      _hasDefault = true;
   }
   void ClearDefaultValue()
   {
      _default = Zero();
      _hasDefault = false;
   }

protected:
   /** The comparison over an item already looked up; null for a missing item. */
   bool MatchesItem(const T* optItem) const
   {
      if ((optItem == nullptr) && (!_hasDefault)) return false;
      const T v = ApplyMask(optItem ? *optItem : _default);
      switch (_op)
      {
      case OP_EQUAL_TO:
         return v == _value;
      case OP_LESS_THAN:
         return v < _value;
      case OP_GREATER_THAN:
         return _value < v;
      case OP_LESS_THAN_OR_EQUAL_TO:
         return (v < _value) || (v == _value);
      case OP_GREATER_THAN_OR_EQUAL_TO:
         return (_value < v) || (v == _value);
      case OP_NOT_EQUAL_TO:
         return !(v == _value);
      default:
         return false;
      }
   }

private:
   static T Zero()
   {
      if constexpr (std::is_same_v<T, Rect>)
         return Rect(0.0f, 0.0f, 0.0f, 0.0f); // the default rectangle is (0, 0, -1, -1)
      else
         return T{};
   }

   static T Load(const void* data)
   {
      if constexpr (std::is_same_v<T, bool>)
         return *static_cast<const uint8*>(data) != 0; // any non-zero byte is true
      else
      {
         T v;
         memcpy(static_cast<void*>(&v), data, sizeof(T));
         return v;
      }
   }

   // Item *index* of the field with exactly DataTypeCode; false when there is none.
   static bool ReadItem(const Message& msg, const String& fieldName, uint32 index, T& out)
   {
      const void* data = nullptr;
      uint32 numBytes = 0;
      if ((msg.FindData(fieldName, DataTypeCode, index, &data, &numBytes).IsError()) || (numBytes != sizeof(T)))
         return false;
      out = Load(data);
      return true;
   }

   T ApplyMask(const T& v) const
   {
      if constexpr (std::is_same_v<T, bool>)
      {
         switch (_maskOp)
         {
         case MASK_OP_AND:
            return v && _mask;
         case MASK_OP_OR:
            return v || _mask;
         case MASK_OP_XOR:
            return v != _mask;
         case MASK_OP_NAND:
            return !(v && _mask);
         case MASK_OP_NOR:
            return !(v || _mask);
         case MASK_OP_XNOR:
            return v == _mask;
         default:
            return v;
         }
      }
      else if constexpr (std::is_integral_v<T>)
      {
         // Computed in int and cut back to the width of T.
         switch (_maskOp)
         {
         case MASK_OP_AND:
            return static_cast<T>(v & _mask);
         case MASK_OP_OR:
            return static_cast<T>(v | _mask);
         case MASK_OP_XOR:
            return static_cast<T>(v ^ _mask);
         case MASK_OP_NAND:
            return static_cast<T>(~(v & _mask));
         case MASK_OP_NOR:
            return static_cast<T>(~(v | _mask));
         case MASK_OP_XNOR:
            return static_cast<T>(~(v ^ _mask));
         default:
            return v;
         }
      }
      else
         return (_maskOp == MASK_OP_NONE) ? v : Zero();
   }

   T _value;
   T _mask;
   uint8 _op;
   uint8 _maskOp;
   bool _hasDefault;
   T _default;
};

using BoolQueryFilter = NumericQueryFilter<bool, B_BOOL_TYPE, QUERY_FILTER_TYPE_BOOL>;
using DoubleQueryFilter = NumericQueryFilter<double, B_DOUBLE_TYPE, QUERY_FILTER_TYPE_DOUBLE>;
using FloatQueryFilter = NumericQueryFilter<float, B_FLOAT_TYPE, QUERY_FILTER_TYPE_FLOAT>;
using Int64QueryFilter = NumericQueryFilter<int64, B_INT64_TYPE, QUERY_FILTER_TYPE_INT64>;
using Int32QueryFilter = NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_INT32>;
using Int16QueryFilter = NumericQueryFilter<int16, B_INT16_TYPE, QUERY_FILTER_TYPE_INT16>;
using Int8QueryFilter = NumericQueryFilter<int8, B_INT8_TYPE, QUERY_FILTER_TYPE_INT8>;
using PointQueryFilter = NumericQueryFilter<Point, B_POINT_TYPE, QUERY_FILTER_TYPE_POINT>;
using RectQueryFilter = NumericQueryFilter<Rect, B_RECT_TYPE, QUERY_FILTER_TYPE_RECT>;

extern template class NumericQueryFilter<bool, B_BOOL_TYPE, QUERY_FILTER_TYPE_BOOL>;
extern template class NumericQueryFilter<double, B_DOUBLE_TYPE, QUERY_FILTER_TYPE_DOUBLE>;
extern template class NumericQueryFilter<float, B_FLOAT_TYPE, QUERY_FILTER_TYPE_FLOAT>;
extern template class NumericQueryFilter<int64, B_INT64_TYPE, QUERY_FILTER_TYPE_INT64>;
extern template class NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_INT32>;
extern template class NumericQueryFilter<int16, B_INT16_TYPE, QUERY_FILTER_TYPE_INT16>;
extern template class NumericQueryFilter<int8, B_INT8_TYPE, QUERY_FILTER_TYPE_INT8>;
extern template class NumericQueryFilter<Point, B_POINT_TYPE, QUERY_FILTER_TYPE_POINT>;
extern template class NumericQueryFilter<Rect, B_RECT_TYPE, QUERY_FILTER_TYPE_RECT>;
extern template class NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_CHILDCOUNT>;

/** Compares the number of children of the data node (0 without one) as an int32 filter would compare an int32 field
 *  named "" at index 0: with any other field name or index the count counts as missing. */
class ChildCountQueryFilter : public NumericQueryFilter<int32, B_INT32_TYPE, QUERY_FILTER_TYPE_CHILDCOUNT>
{
public:
   ChildCountQueryFilter() = default;
   ChildCountQueryFilter(uint8 op, int32 value) : NumericQueryFilter(String(), op, value) {}

   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;
};

} // namespace corvid

#endif
