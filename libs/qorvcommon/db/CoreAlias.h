// CoreAlias: the database record of an alias, a name that expands to an ordered list of text values.
#ifndef QORVCOMMON_DB_COREALIAS_H
#define QORVCOMMON_DB_COREALIAS_H

#include "corvid/util/Queue.h"
#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

class CoreAlias : public CoreDBObject
{
public:
   CoreAlias() = default;
   CoreAlias(const CoreAlias& rhs) = default;
   CoreAlias& operator=(const CoreAlias& rhs) = default;
   ~CoreAlias() override = default;

   /** The base fields, then every value (also an empty one) in "gal_v"; no field for an empty list. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** The base fields, then the values of "gal_v"; the list is kept when the base refuses the archive. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_ALIAS; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return true; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   /** "[name] -> [values]", then " [comment]" and " (permissions)" when they are set. */
   corvid::String ToString() const override;
   /** The base report and an "Expands To:" line. */
   corvid::String ToReportString() const override;
   const char* GetClassName() const override { return "CoreAlias"; }

   const corvid::Queue<corvid::String>& GetValues() const { return _values; }
   corvid::Queue<corvid::String>& GetValues() { return _values; }
   void SetValues(const corvid::Queue<corvid::String>& values) { _values = values; }

   /** The name, "/" and the values' text form (the flag changes nothing). */
   corvid::String GetLikeness(bool flag) const;

   /** The values trimmed, blank ones left out, each ';' written as "\;", joined by "; ". */
   static corvid::String GetAliasValuesString(const corvid::Queue<corvid::String>& values);
   /** Reads that text form back: split at every ';' not preceded by '\', trimmed, empty pieces dropped. */
   static corvid::Queue<corvid::String> GetAliasValuesFromString(const corvid::String& text);
   /** -1, 0 or 1: the first differing value in byte order decides, else the shorter list sorts first. */
   static int CompareAliasValues(const corvid::Queue<corvid::String>& a, const corvid::Queue<corvid::String>& b);

private:
   corvid::Queue<corvid::String> _values;
};

} // namespace qorvcommon

#endif
