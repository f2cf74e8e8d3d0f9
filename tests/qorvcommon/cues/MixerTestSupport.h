// Small builders and readers for the mixer-parameter subcue tests: sets from slot texts, entries, subcues, and the
// expanded table as text.
#ifndef QORVCOMMON_TESTS_CUES_MIXERTESTSUPPORT_H
#define QORVCOMMON_TESTS_CUES_MIXERTESTSUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qorvcommon/cues/MixerParameterSubcueData.h"

namespace mixer_test
{

using namespace corvid;
using namespace qorvcommon;

/** A set from one-based slot texts in canonical order ("Input Level 1-4"). */
inline IndexedBlockAddressSet Set(const char* text)
{
   IndexedBlockAddressSet s;
   EXPECT_TRUE(s.FromString(text, true).IsOK()) << text;
   return s;
}

inline ControlPointAddress Address(const char* text)
{
   ControlPointAddress a;
   EXPECT_TRUE(a.FromString(text, true).IsOK()) << text;
   return a;
}

inline ControlPointValue Float(float f)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   return v;
}

/** A value's text, and a float value's. */
inline std::string ValueText(const ControlPointValue& v)
{
   return v.ToString().Cstr();
}

inline std::string ValueText(float f)
{
   return ValueText(Float(f));
}

inline ControlPointValue Int32(int32 i)
{
   ControlPointValue v;
   v.SetValueInt32(i);
   return v;
}

inline MixerParameterValueTarget Target(const ControlPointValue& v, uint32 wait = 0, uint32 fade = 0,
                                        uint8 op = MIXER_PARAMETER_OPERATION_SET, bool enabled = true)
{
   MixerParameterValueTarget t;
   t.SetValue(v);
   t.SetWaitTime(wait);
   t.SetFadeTime(fade);
   t.SetOperation(op);
   t.SetEnabled(enabled);
   return t;
}

inline MixerParameterAddressesEntryRef Entry(const char* setText, const MixerParameterValueTarget& target)
{
   return MixerParameterAddressesEntryRef(new MixerParameterAddressesEntry(Set(setText), target));
}

inline void Add(MixerParameterSubcueData& s, const char* setText, const MixerParameterValueTarget& target)
{
   ASSERT_TRUE(s.GetEntries().AddTail(Entry(setText, target)).IsOK());
}

/** The subcue's archive read back (compact or not) into a new subcue. */
inline MixerParameterSubcueDataRef Reread(const MixerParameterSubcueData& s, bool compact)
{
   Message msg;
   EXPECT_TRUE(s.SaveToArchive(msg).IsOK());
   MixerParameterSubcueDataRef ret(new MixerParameterSubcueData);
   EXPECT_TRUE(ret()->SetFromArchive(msg, compact).IsOK());
   return ret;
}

/** An address's key in Expanded(). */
inline std::string Key(const char* text)
{
   return Address(text).ToString(true).Cstr();
}

/** The expanded value table as "address (one-based) -> value" lines in address order. */
inline std::map<std::string, std::string> Expanded(const MixerParameterSubcueData& s, bool includeTimes = false)
{
   MixerParameterValueTable table;
   EXPECT_TRUE(s.SaveToExpandedTable(table, nullptr, includeTimes).IsOK());
   std::map<std::string, std::string> out;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      out[it.CurrentKey().ToString(true).Cstr()] = it.CurrentValue().ToString().Cstr();
   return out;
}

/** The entries' sets as one-based slot texts, in list order, joined by " | ". */
inline std::string SetsText(const MixerParameterSubcueData& s)
{
   std::string out;
   for (const MixerParameterAddressesEntryRef& e : s.GetEntries())
   {
      if (!out.empty()) out += " | ";
      out += e()->GetAddressSet().ToString(true, true).Cstr();
   }
   return out;
}

} // namespace mixer_test

#endif
