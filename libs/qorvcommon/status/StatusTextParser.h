// A module's status table (status keys with text values) made into levels: every value may carry a level prefix
// ("/" and the first letter of a level keyword) and is then judged by the rules of its key; the values and levels
// are kept and written out as CSV rows for a status log, as a report message filtered by level, and as a warnings
// table of prefixed messages. Also the names and value texts of the keys as people read them.
#ifndef QORVCOMMON_STATUS_STATUSTEXTPARSER_H
#define QORVCOMMON_STATUS_STATUSTEXTPARSER_H

#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/status/StatusKeys.h"

namespace qorvcommon
{

class StatusTextParser
{
public:
   StatusTextParser() = default;
   virtual ~StatusTextParser();

   /** Parses a whole table (after Reset): each value's prefix is read and its key judged by Evaluate. Warnings go
    *  into optRetWarnings when given. evaluationMode 1 enables the process-count rule. B_OUT_OF_MEMORY stops the
    *  parse, the pairs before staying stored. */
   corvid::status_t ParseStatusValues(const corvid::Hashtable<corvid::String, corvid::String>& values,
                                      corvid::Hashtable<corvid::String, corvid::String>* optRetWarnings,
                                      corvid::uint32 evaluationMode);

   void Reset();

   /** The level of one value (its prefix already removed; defaultLevel is the prefix's level, 4 without one). Keys
    *  without a rule keep defaultLevel. */
   virtual corvid::int32 Evaluate(const corvid::String& key, const corvid::String& value,
                                  corvid::Hashtable<corvid::String, corvid::String>* optRetWarnings,
                                  corvid::int32 defaultLevel, corvid::uint32 evaluationMode,
                                  corvid::uint32 moduleType) const;

   /** "Time,Level,modulename,temperature,voltage,xps,cpu,ram,processes,reg," (no line end). */
   static corvid::String GetStatusCSVHeaderText();
   /** One row: the UTC time, the most severe level's keyword, then the 21 columns of the keys (no line end). */
   corvid::String GetStatusCSVText(corvid::uint64 timestamp) const;
   /** The stored value as one CSV field: quoted (quotes doubled) when it holds '"', ',', CR or LF. */
   corvid::String GetCSVFieldText(const corvid::String& key) const;

   /** The keys at maxLevel or more severe as string fields named after them, sorted by name; null when none. */
   corvid::MessageRef GenerateReport(corvid::int32 maxLevel) const;
   corvid::status_t GenerateReportAux(corvid::Message& report, const corvid::String& key) const;

   const corvid::Hashtable<corvid::String, corvid::String>& GetStatusValues() const { return _statusValues; }
   const corvid::Hashtable<corvid::String, corvid::int32>& GetStatusLevels() const { return _statusLevels; }
   corvid::int32 GetMostSevereLevel() const { return _mostSevereLevel; }

private:
   corvid::Hashtable<corvid::String, corvid::String> _statusValues;
   corvid::Hashtable<corvid::String, corvid::int32> _statusLevels;
   corvid::int32 _mostSevereLevel = STATUS_LEVEL_UNSEEN;
};

/** The name people read for a key: empty for "acfgerr", "iott", "gptp" and "gflags", "Log Partition" for "logp",
 *  "User Partition", "Hardware Status", "Drive Status", "Matrix Crosspoints"; other keys as they are. */
corvid::String GetUserVisibleParameterName(const corvid::String& key);

/** The value as people read it: an interval for "uptime", lock, audio-network, partition-fill and drive texts;
 *  other values unchanged. */
corvid::String GetUserVisibleParameterValue(const corvid::String& key, const corvid::String& value);

/** The fill of a "used/total" text in percent, 0 to 100 (100 for a total of 0); used and total are stored through
 *  the pointers that are given. */
corvid::uint32 ParsePartitionUsageString(const corvid::String& text, corvid::uint64* optRetUsed,
                                         corvid::uint64* optRetTotal);

/** What bits 0 (left) and 1 (right) of the read-only drive value say; empty when neither is set. */
corvid::String GetReadOnlyDriveString(const corvid::String& text);

/** One-line summaries of a value (each "OK" when it has nothing to report). */
corvid::String GetUserReadableVoltageErrorString(const corvid::String& value);
corvid::String GetUserReadableTemperatureErrorString(const corvid::String& value);
corvid::String GetUserReadableFanStalledErrorString(const corvid::String& value);

} // namespace qorvcommon

#endif
