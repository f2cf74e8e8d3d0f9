// CommandEntry: one command of a command subcue: a type text, a command text and optional command data (for OSC
// commands one packet), with its wait time inside the cue, an enabled flag, a comment, display settings and the
// database objects it refers to; its archived form ("ce_*", older archives "se_*"), checksum and texts.
#ifndef QORVCOMMON_CUES_COMMANDENTRY_H
#define QORVCOMMON_CUES_COMMANDENTRY_H

#include "corvid/message/Message.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Reference name to ids, kept in ascending order of the names. */
using CommandEntryReferences = corvid::OrderedKeysHashtable<corvid::String, corvid::Queue<corvid::int32>>;

class CommandEntry : public corvid::RefCountable
{
public:
   CommandEntry() = default;

   /** Reads every field (first item only); a missing or mistyped field takes its default. The older "se_" fields
    *  are read only from an archive without "ce_type" and "ce_cmd", and only those present replace what was read.
    *  Always B_NO_ERROR. */
   corvid::status_t SetFromArchive(const corvid::Message& archive);
   /** Adds the fields; those equal to their defaults are left out, but for "ce_type", "ce_cmd" and "ce_gui". Returns
    *  the first error (the others are still attempted). */
   corvid::status_t SaveToArchive(corvid::Message& archive) const;

   corvid::uint32 CalculateChecksum() const;
   /** "[type / command]: enabled=... icon=... waitTime=... waitTimeSubOffset=... Cmt=[...] tttMode=... tttKey=[...]
    *  user=..." */
   corvid::String ToString() const;

   /** Copies every field, the references included (the command data is shared). */
   void SetFrom(const CommandEntry& other);
   /** Every field but the references. */
   bool operator==(const CommandEntry& rhs) const;
   bool operator!=(const CommandEntry& rhs) const { return !(*this == rhs); }

   /** The command data as an OSC dump, as hex bytes, or as an annotated hex dump; empty without command data. */
   corvid::String GetCommandDataAsOSCString() const;
   corvid::String GetCommandDataAsHexString() const;
   corvid::String GetCommandDataAsAnnotatedHexString() const;

   /** True for the type "External_Control", or command data that is an OSC message to one of the track-from-top
    *  breakpoint addresses. */
   bool IsTrackFromTopBreakpointCommand() const;

   /** "1.50s", with the sub-offset as letters: "1.50s (b)", "0.25s (aa)" (at most "zz"). */
   static corvid::String GetWaitTimeString(corvid::uint32 waitTime, corvid::uint16 waitTimeSubOffset);
   /** Reads such a text back; what cannot be read gives 0. The wait is at most 999990 ms. */
   static void ParseWaitTimeFromString(const corvid::String& text, corvid::uint32& waitTime,
                                       corvid::uint16& waitTimeSubOffset);

   bool IsEnabled() const { return _enabled; }
   void SetEnabled(bool enabled) { _enabled = enabled; }
   const corvid::String& GetTypeText() const { return _typeText; }
   void SetTypeText(const corvid::String& text) { _typeText = text; }
   const corvid::String& GetCommandText() const { return _commandText; }
   void SetCommandText(const corvid::String& text) { _commandText = text; }
   const corvid::String& GetComment() const { return _comment; }
   void SetComment(const corvid::String& text) { _comment = text; }
   corvid::int32 GetIcon() const { return _icon; }
   void SetIcon(corvid::int32 icon) { _icon = icon; }
   const corvid::String& GetWarningText() const { return _warningText; }
   void SetWarningText(const corvid::String& text) { _warningText = text; }
   corvid::uint32 GetWaitTime() const { return _waitTime; }
   void SetWaitTime(corvid::uint32 millis) { _waitTime = millis; }
   corvid::uint16 GetWaitTimeSubOffset() const { return _waitTimeSubOffset; }
   void SetWaitTimeSubOffset(corvid::uint16 subOffset) { _waitTimeSubOffset = subOffset; }
   const corvid::Message& GetGUIMessage() const { return _guiMessage; }
   corvid::Message& GetGUIMessage() { return _guiMessage; }
   const corvid::ConstByteBufferRef& GetCommandData() const { return _commandData; }
   void SetCommandData(const corvid::ConstByteBufferRef& data) { _commandData = data; }
   corvid::int32 GetTTTMode() const { return _tttMode; }
   void SetTTTMode(corvid::int32 mode) { _tttMode = mode; }
   const corvid::String& GetTTTKey() const { return _tttKey; }
   void SetTTTKey(const corvid::String& key) { _tttKey = key; }
   bool GetTTTUser() const { return _tttUser; }
   void SetTTTUser(bool user) { _tttUser = user; }
   const CommandEntryReferences& GetReferences() const { return _references; }
   CommandEntryReferences& GetReferences() { return _references; }

private:
   bool _enabled = true;
   corvid::String _typeText;
   corvid::String _commandText;
   corvid::String _comment;
   corvid::int32 _icon = 0;
   corvid::String _warningText;
   corvid::uint32 _waitTime = 0;
   corvid::uint16 _waitTimeSubOffset = 0;
   corvid::Message _guiMessage;
   corvid::ConstByteBufferRef _commandData;
   corvid::int32 _tttMode = 1;
   corvid::String _tttKey;
   bool _tttUser = false;
   CommandEntryReferences _references;
};

using CommandEntryRef = corvid::Ref<CommandEntry>;

} // namespace qorvcommon

#endif
