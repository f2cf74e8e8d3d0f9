// Helpers of the address-info tests: addresses written as words and numbers, and expected default values.
#ifndef TESTS_QORVCOMMON_CONTROLPOINTS_ADDRESSINFOTESTSUPPORT_H
#define TESTS_QORVCOMMON_CONTROLPOINTS_ADDRESSINFOTESTSUPPORT_H

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressTokenWords.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace addressinfotest
{

using corvid::int16;
using qorvcommon::ControlPointAddress;

/** The token of a word, looked up in the vocabulary; fails the test for an unknown word. */
inline int16 Token(const std::string& word)
{
   for (corvid::uint32 i = 0; i < qorvcommon::NUM_ADDRESS_TOKEN_WORDS; i++)
      if (word == qorvcommon::_lxtokens[i]) return static_cast<int16>(0x8000 + i);
   ADD_FAILURE() << "no token for the word " << word;
   return 0;
}

/** "Input Level 4" as tokens from position 0 on: words are category tokens, numbers index tokens. */
inline ControlPointAddress Address(const std::string& text)
{
   ControlPointAddress a;
   std::istringstream in(text);
   std::string item;
   corvid::uint32 pos = 0;
   while (in >> item)
   {
      const bool number = (isdigit(static_cast<unsigned char>(item[0])) != 0) || (item[0] == '-');
      a.SetToken(pos++, number ? static_cast<int16>(atoi(item.c_str())) : Token(item));
   }
   return a;
}

/** What a row's default value must be. */
struct ExpectedDefault
{
   enum Kind
   {
      CATEGORY, // the category's shared default object
      BOOL,
      FLOAT,
      INT32,
      INT64,
      STRING,
      EMPTY_MESSAGE, // a message value holding the shared empty message
   } kind;
   double number;
   corvid::int64 int64Value;
   const char* text;
};

inline ExpectedDefault Cat()
{
   return {ExpectedDefault::CATEGORY, 0, 0, nullptr};
}
inline ExpectedDefault Bool(bool b)
{
   return {ExpectedDefault::BOOL, b ? 1.0 : 0.0, 0, nullptr};
}
inline ExpectedDefault F32(double f)
{
   return {ExpectedDefault::FLOAT, f, 0, nullptr};
}
inline ExpectedDefault I32(corvid::int32 i)
{
   return {ExpectedDefault::INT32, static_cast<double>(i), 0, nullptr};
}
inline ExpectedDefault I64(corvid::int64 i)
{
   return {ExpectedDefault::INT64, 0, i, nullptr};
}
inline ExpectedDefault Str(const char* s)
{
   return {ExpectedDefault::STRING, 0, 0, s};
}
inline ExpectedDefault EmptyMessage()
{
   return {ExpectedDefault::EMPTY_MESSAGE, 0, 0, nullptr};
}

/** Checks a value against an expected own default (not CATEGORY). */
inline void ExpectOwnDefault(const qorvcommon::ControlPointValue& v, const ExpectedDefault& e)
{
   using namespace qorvcommon;
   switch (e.kind)
   {
   case ExpectedDefault::BOOL:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_BOOL);
      EXPECT_EQ(v.GetValueBool(), e.number != 0.0);
      break;
   case ExpectedDefault::FLOAT:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_FLOAT);
      EXPECT_EQ(v.GetValueFloat(), static_cast<corvid::float32>(e.number));
      break;
   case ExpectedDefault::INT32:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
      EXPECT_EQ(v.GetValueInt32(), static_cast<corvid::int32>(e.number));
      break;
   case ExpectedDefault::INT64:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_INT64);
      EXPECT_EQ(v.GetValueInt64(), e.int64Value);
      break;
   case ExpectedDefault::STRING:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_STRING);
      EXPECT_STREQ(v.GetValueString().Cstr(), e.text);
      break;
   case ExpectedDefault::EMPTY_MESSAGE:
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_MESSAGE);
      EXPECT_EQ(v.GetValueMessage()(), corvid::GetEmptyMessageRef()());
      break;
   default:
      ADD_FAILURE() << "not an own default";
      break;
   }
   EXPECT_FALSE(v.HasContextInfo());
}

} // namespace addressinfotest

#endif
