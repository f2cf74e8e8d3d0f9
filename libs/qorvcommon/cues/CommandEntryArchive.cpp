// The archived form of a command entry: "ce_*" fields, each written only when it differs from its default (the
// type, the command and the GUI message always); older archives carry "se_*" names for some of them.
#include "qorvcommon/cues/CommandEntry.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// These names are the stored format: renaming one makes the field unreadable in archives already
// written, and SetFromArchive would quietly fall back to its default.
const char* const COMMAND_ENTRY_FIELD_REFERENCES = "ce_ref";
const char* const COMMAND_ENTRY_FIELD_ENABLED = "ce_act";
const char* const COMMAND_ENTRY_FIELD_TYPE = "ce_type";
const char* const COMMAND_ENTRY_FIELD_COMMAND = "ce_cmd";
const char* const COMMAND_ENTRY_FIELD_COMMENT = "ce_cmt";
const char* const COMMAND_ENTRY_FIELD_ICON = "ce_icn";
const char* const COMMAND_ENTRY_FIELD_WARNING = "ce_wrn";
const char* const COMMAND_ENTRY_FIELD_GUI = "ce_gui";
const char* const COMMAND_ENTRY_FIELD_WAIT = "ce_wt";
const char* const COMMAND_ENTRY_FIELD_WAIT_SUB_OFFSET = "ce_wtso";
const char* const COMMAND_ENTRY_FIELD_DATA = "ce_dta";
const char* const COMMAND_ENTRY_FIELD_TTT_MODE = "ce_tttm";
const char* const COMMAND_ENTRY_FIELD_TTT_KEY = "ce_tttk";
const char* const COMMAND_ENTRY_FIELD_TTT_USER = "ce_tttu";

// Only these eight fields have an older name. The enabled flag, icon, warning, sub-offset, command
// data and references come from "ce_*" fields alone.
const char* const OLD_FIELD_TYPE = "se_type";
const char* const OLD_FIELD_COMMAND = "se_cmd";
const char* const OLD_FIELD_TTT_MODE = "se_tttm";
const char* const OLD_FIELD_WAIT = "se_wt";
const char* const OLD_FIELD_COMMENT = "se_cmt";
const char* const OLD_FIELD_TTT_KEY = "se_tttk";
const char* const OLD_FIELD_TTT_USER = "se_tttu";
const char* const OLD_FIELD_GUI = "se_gui";

// Readers that change the target only when the field holds a value of the right type.
void ReadString(const Message& msg, const char* name, String& target)
{
   // The lookup goes into a local, so the target keeps its value when the field is missing or of
   // another type. SetFromArchive relies on this both for defaults and for the older names.
   String s;
   if (msg.FindString(name, 0, s).IsOK()) target = s;
}

void ReadBool(const Message& msg, const char* name, bool& target)
{
   bool b;
   if (msg.FindBool(name, 0, b).IsOK()) target = b;
}

void ReadInt32(const Message& msg, const char* name, int32& target)
{
   int32 i;
   if (msg.FindInt32(name, 0, i).IsOK()) target = i;
}

void ReadGUIMessage(const Message& msg, const char* name, Message& target)
{
   MessageRef gui;
   // Assigns the message's contents to the target, so the entry does not hold on to the archive's
   // own message object.
   if ((msg.FindMessage(name, 0, gui).IsOK()) && (gui() != nullptr)) target = *gui();
}
} // namespace

// There are two ways of failing. An id that cannot be added to the references returns at once,
// before the other fields are written; after that, errors are gathered in ret and the remaining
// fields are still tried.
status_t CommandEntry::SaveToArchive(Message& archive) const
{
   if (_references.HasItems())
   {
      // The sub-message goes in first and is filled afterwards; without it the references are left out.
      MessageRef refs = GetMessageFromPool(0);
      if ((refs() != nullptr) && (archive.AddMessage(COMMAND_ENTRY_FIELD_REFERENCES, refs).IsOK()))
         for (auto it = _references.GetIterator(); it.HasCurrent(); it++)
            for (int32 id : it.CurrentValue())
            {
               // Each reference name becomes one int32 field with an item per id. A name with no
               // ids adds no field, so it is gone after reading back.
               const status_t ret = refs()->AddInt32(it.CurrentKey(), id);
               if (ret.IsError()) return ret;
            }
   }

   status_t ret;
   if (!_enabled) ret |= archive.AddBool(COMMAND_ENTRY_FIELD_ENABLED, false);
   ret |= archive.AddString(COMMAND_ENTRY_FIELD_TYPE, _typeText);
   ret |= archive.AddString(COMMAND_ENTRY_FIELD_COMMAND, _commandText);
   if (_comment.HasChars()) ret |= archive.AddString(COMMAND_ENTRY_FIELD_COMMENT, _comment);
   if (_icon != 0) ret |= archive.AddInt32(COMMAND_ENTRY_FIELD_ICON, _icon);
   if (_warningText.HasChars()) ret |= archive.AddString(COMMAND_ENTRY_FIELD_WARNING, _warningText);
   // The message is duplicated because the archive takes a reference, while _guiMessage is a plain
   // member that can change or go away with the entry.
   MessageRef gui = GetMessageFromPool(_guiMessage);
   ret |= (gui() != nullptr) ? archive.AddMessage(COMMAND_ENTRY_FIELD_GUI, gui) : status_t(B_OUT_OF_MEMORY);
   // Stored as the signed number with the same bits, which SetFromArchive casts back: 3000000000
   // is written as -1294967296 and read as 3000000000 again. The sub-offset below does the same in
   // 16 bits, 40000 becoming -25536.
   if (_waitTime != 0) ret |= archive.AddInt32(COMMAND_ENTRY_FIELD_WAIT, static_cast<int32>(_waitTime));
   if (_waitTimeSubOffset != 0)
      ret |= archive.AddInt16(COMMAND_ENTRY_FIELD_WAIT_SUB_OFFSET, static_cast<int16>(_waitTimeSubOffset));
   if (_commandData() != nullptr)
      ret |= archive.AddData(COMMAND_ENTRY_FIELD_DATA, B_RAW_TYPE, _commandData()->GetBuffer(),
                             _commandData()->GetNumBytes());
   // The default is 1, not 0. This test, the member initializer and the reset in SetFromArchive
   // must agree, or a mode left out here would come back as another value.
   if (_tttMode != 1) ret |= archive.AddInt32(COMMAND_ENTRY_FIELD_TTT_MODE, _tttMode);
   if (_tttKey.HasChars()) ret |= archive.AddString(COMMAND_ENTRY_FIELD_TTT_KEY, _tttKey);
   if (_tttUser) ret |= archive.AddBool(COMMAND_ENTRY_FIELD_TTT_USER, true);
   return ret;
}

// Every field is reset before it is read, since the readers leave their target alone on failure;
// without the resets a reused entry would keep values from its earlier contents.
status_t CommandEntry::SetFromArchive(const Message& archive)
{
   _references.Clear();
   MessageRef refs;
   if ((archive.FindMessage(COMMAND_ENTRY_FIELD_REFERENCES, 0, refs).IsOK()) && (refs() != nullptr))
      for (auto it = refs()->GetFieldNameIterator(); it.HasData(); it++)
      {
         // The name is entered before its ids are read, so a field that holds no int32 items still
         // yields a name with an empty queue.
         Queue<int32>* ids = _references.GetOrPut(it.GetFieldName());
         if (ids == nullptr) break; // out of memory: the references read so far stay
         int32 id;
         // The index runs until FindInt32 fails, which is how the end of the field is found. If
         // the queue cannot grow, the ids already added stay and the next name is tried.
         for (uint32 i = 0; refs()->FindInt32(it.GetFieldName(), i, id).IsOK(); i++)
            if (ids->AddTail(id).IsError()) break;
      }

   _enabled = true;
   ReadBool(archive, COMMAND_ENTRY_FIELD_ENABLED, _enabled);
   _tttUser = false;
   ReadBool(archive, COMMAND_ENTRY_FIELD_TTT_USER, _tttUser);
   _typeText.Clear();
   ReadString(archive, COMMAND_ENTRY_FIELD_TYPE, _typeText);
   _commandText.Clear();
   ReadString(archive, COMMAND_ENTRY_FIELD_COMMAND, _commandText);
   _comment.Clear();
   ReadString(archive, COMMAND_ENTRY_FIELD_COMMENT, _comment);
   _warningText.Clear();
   ReadString(archive, COMMAND_ENTRY_FIELD_WARNING, _warningText);
   _tttKey.Clear();
   ReadString(archive, COMMAND_ENTRY_FIELD_TTT_KEY, _tttKey);
   _icon = 0;
   ReadInt32(archive, COMMAND_ENTRY_FIELD_ICON, _icon);
   int32 wait = 0;
   ReadInt32(archive, COMMAND_ENTRY_FIELD_WAIT, wait);
   _waitTime = static_cast<uint32>(wait);
   int16 subOffset = 0;
   (void)archive.FindInt16(COMMAND_ENTRY_FIELD_WAIT_SUB_OFFSET, 0, subOffset);
   _waitTimeSubOffset = static_cast<uint16>(subOffset);
   _tttMode = 1;
   ReadInt32(archive, COMMAND_ENTRY_FIELD_TTT_MODE, _tttMode);

   // The what-code is put back after Clear, so an archive without a GUI message leaves an empty
   // message with the what-code this entry had before.
   const uint32 what = _guiMessage.what;
   _guiMessage.Clear();
   _guiMessage.what = what;
   ReadGUIMessage(archive, COMMAND_ENTRY_FIELD_GUI, _guiMessage);

   // The type is checked before the data is fetched, so a field of the same name but another type
   // gives a null reference, the same as a missing field.
   uint32 dataType = 0;
   _commandData = (archive.GetInfo(COMMAND_ENTRY_FIELD_DATA, &dataType).IsOK() && (dataType == B_RAW_TYPE))
                      ? ConstByteBufferRef(archive.GetFlat(COMMAND_ENTRY_FIELD_DATA))
                      : ConstByteBufferRef();

   // Older archives name some fields "se_*". They are read whenever the type and command texts are both still
   // empty, and an older field that is missing leaves the value read above (an entry written with empty texts
   // keeps its wait time and comment).
   if ((_typeText.IsEmpty()) && (_commandText.IsEmpty()))
   {
      ReadString(archive, OLD_FIELD_TYPE, _typeText);
      ReadString(archive, OLD_FIELD_COMMAND, _commandText);
      ReadInt32(archive, OLD_FIELD_TTT_MODE, _tttMode);
      // Seeded with the wait already read, so a missing "se_wt" writes the same number back. With
      // empty texts, a "ce_wt" of 1500 and no "se_wt", the wait stays 1500.
      wait = static_cast<int32>(_waitTime);
      ReadInt32(archive, OLD_FIELD_WAIT, wait);
      _waitTime = static_cast<uint32>(wait);
      ReadString(archive, OLD_FIELD_COMMENT, _comment);
      ReadString(archive, OLD_FIELD_TTT_KEY, _tttKey);
      ReadBool(archive, OLD_FIELD_TTT_USER, _tttUser);
      ReadGUIMessage(archive, OLD_FIELD_GUI, _guiMessage);
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
