/*
 * Turns command lines and configuration texts into messages or queues of strings, and messages
 * back into text. A file is read line by line through a line source; begin and end lines open and
 * close nested messages, and other lines are split into tokens, joined into name=value arguments
 * and handed to ParseArg(). The unparse functions go the other way, quoting with the rules the
 * parser undoes. The public overloads mostly just choose the target and the input for shared
 * helpers. The rest reads single values, such as host and port or a boolean word, and gathers
 * messages into batches.
 */
#include "corvid/system/ArgumentParsing.h"

#include <cctype>
#include <cstdlib>

#include "corvid/util/DottedQuad.h"
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

namespace
{

// Marks a message as a batch. AssembleBatchMessage() tells by this code whether to add to a
// message or to wrap it.
constexpr uint32 BATCH_MESSAGE_CODE = 0x2150633D; // '!Pc='
const char* const BATCH_FIELD_NAME = "!SnKy";

// Limits how many sections may be open at once; one more begin is refused with B_BAD_DATA.
constexpr uint32 MAX_SECTION_DEPTH = 256;
constexpr char QUOTED_SPACE = 0x01; // stands in for a space inside quotes while a line is split into tokens
constexpr uint32 INDENT_PER_LEVEL = 3;

// Where parsed arguments go: a message or a queue.
struct ArgTarget
{
   // Exactly one of the two pointers is set. The initializers below depend on the order of the
   // members.
   Message* msg;
   Queue<String>* queue;
};

status_t ParseArgInto(const String& arg, const ArgTarget& target, bool caseSensitive)
{
   return target.msg ? ParseArg(arg, *target.msg, caseSensitive) : ParseArg(arg, *target.queue, caseSensitive);
}

// Splits a line into its arguments (joining the spaced forms of name=value) and parses each.
status_t ParseArgsAux(const String& line, const ArgTarget& target, bool caseSensitive)
{
   const String trimmed = line.Trim();
   String work;
   // The result is never longer than the trimmed line, so one reservation made here covers all the
   // appends in the loop.
   if (work.EnsureBufferSize(trimmed.Length() + 1).IsError()) return B_OUT_OF_MEMORY;

   bool inQuotes = false, afterBackslash = false;
   // Drops the quotes that group words and marks the spaces inside them. From name="John Smith" #
   // note, the text name=John Smith remains with its inner space replaced by the marker, and the
   // comment is cut off. A quote after a backslash does not group: both characters are kept, and a
   // '#' inside quotes is ordinary text.
   for (const char* p = trimmed.Cstr(); *p; p++)
   {
      const char c = *p;
      if ((c == '"') && (!afterBackslash))
         inQuotes = !inQuotes;
      else if ((c == '#') && (!inQuotes))
         break;
      else
         work += ((c == ' ') && inQuotes) ? QUOTED_SPACE : c;
      afterBackslash = (c == '\\');
   }

   Queue<String> tokens;
   StringTokenizer tok(work.Cstr(), "", " \t\r\n");
   for (const char* t; (t = tok.GetNextToken()) != nullptr;)
   {
      String s(t);
      // The line has been split by now, so the marked spaces can become real ones again.
      s.Replace(QUOTED_SPACE, ' ');
      if (tokens.AddTail(std::move(s)).IsError()) return B_OUT_OF_MEMORY;
   }

   const uint32 n = tokens.GetNumItems();
   // Each pass uses up one to three tokens and builds one argument. The tokens "a", "=", "b" give
   // "a=b" and move i on by 3; "a", "=b" and "a=", "b" give the same argument and move it by 2.
   for (uint32 i = 0; i < n;)
   {
      const String& t = tokens[i];
      const String* u = (i + 1 < n) ? &tokens[i + 1] : nullptr;
      String arg;
      // A lone "=" is left to the next case, where the value is a token of its own.
      if ((u) && (u->StartsWith('=')) && (u->Length() > 1))
      {
         arg = t + *u; // "key =value"
         i += 2;
      }
      else if ((u) && (*u == "="))
      {
         if (i + 2 < n)
         {
            arg = t + "=" + tokens[i + 2]; // "key = value"
            i += 3;
         }
         else
         {
            arg = t; // "key =" at the end of the line
            i = n;
         }
      }
      else if (t.EndsWith('='))
      {
         arg = u ? (t + *u) : t; // "key= value"
         i += u ? 2 : 1;
      }
      else
      {
         arg = t;
         i++;
      }
      const status_t ret = ParseArgInto(arg, target, caseSensitive);
      // Arguments parsed before the failing one stay in the target.
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

// The lines of a configuration file, from a stream or from a text.
class LineSource
{
public:
   virtual ~LineSource() = default;
   /** The next line, or false at the end of the input. */
   virtual bool GetNextLine(String& line) = 0;
};

// Borrows the stream and the buffer, which must both outlive it. fgets() leaves the newline on the
// line; the parser trims it away.
class FileLineSource : public LineSource
{
public:
   FileLineSource(FILE* file, char* buffer, int bufferSize) : _file(file), _buffer(buffer), _bufferSize(bufferSize) {}
   bool GetNextLine(String& line) override
   {
      if (fgets(_buffer, _bufferSize, _file) == nullptr) return false;
      line = _buffer;
      return true;
   }

private:
   FILE* _file;
   char* _buffer;
   int _bufferSize;
};

class TextLineSource : public LineSource
{
public:
   // Splitting at both '\r' and '\n' handles either style of line ending.
   explicit TextLineSource(const String& text) : _tok(text.Cstr(), "", "\r\n") {}
   bool GetNextLine(String& line) override
   {
      const char* t = _tok.GetNextToken();
      if (t == nullptr) return false;
      line = t;
      return true;
   }

private:
   StringTokenizer _tok;
};

// The keyword must be the whole line or be followed by a space: "begin" and "begin net" match,
// "beginning=1" does not. The length passed in must be that of the keyword.
bool IsKeywordLine(const String& check, const char* keyword, uint32 keywordLength)
{
   return (check == keyword) ||
          ((check.StartsWith(keyword)) && (check.Length() > keywordLength) && (check[keywordLength] == ' '));
}

// Reads begin/end sections with an explicit stack, so that deep nesting in the input cannot exhaust the call stack.
status_t ParseFileAux(LineSource& lines, const ArgTarget& target, bool caseSensitive)
{
   Queue<MessageRef> sections; // the open sections, innermost at the tail
   String line;
   while (lines.GetNextLine(line))
   {
      Message* current = target.msg;
      // Lines go to the innermost open section, or to the target itself when none is open.
      if (current && sections.HasItems()) current = sections.Tail()();

      String check;
      // For a queue target, check stays empty, so begin and end lines are not recognized there and
      // are parsed like any other line. This also guarantees that current is not null in the begin
      // branch.
      if (current)
      {
         check = line.Trim();
         // This lowers the section's name together with the keyword: "Begin Net" opens the section
         // "net".
         if (!caseSensitive) check = check.ToLowerCase();
      }

      if (IsKeywordLine(check, "begin", 5))
      {
         if (sections.GetNumItems() >= MAX_SECTION_DEPTH) return B_BAD_DATA;
         // Skips "begin " (six characters) and then cuts a comment: "begin net # office" gives
         // "net # office" and then "net".
         String name = check.Substring(6).Trim();
         const int32 hash = name.IndexOf('#');
         if (hash >= 0) name = name.Substring(0, hash).Trim();

         uint32 type;
         // A field has a single type, so an earlier field of this name that holds something else
         // makes way. Earlier sections of the same name stay, and this one is added after them.
         if ((current->GetInfo(name, &type).IsOK()) && (type != B_MESSAGE_TYPE)) (void)current->RemoveName(name);
         MessageRef sub = GetMessageFromPool();
         if (!sub)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
         // The section is added to its parent while still empty; the lines that follow fill it
         // through the reference kept on the stack.
         status_t ret = current->AddMessage(name, sub);
         if (ret.IsOK()) ret = sections.AddTail(std::move(sub));
         if (ret.IsError()) return ret;
      }
      else if (IsKeywordLine(check, "end", 3))
      {
         if (sections.IsEmpty()) return B_NO_ERROR; // a top-level end ends the whole file
         (void)sections.RemoveTail();
      }
      else
      {
         const ArgTarget lineTarget = {current, target.queue};
         const status_t ret = ParseArgsAux(line, lineTarget, caseSensitive);
         if (ret.IsError()) return ret;
      }
   }
   // Sections still open at the end of the input are accepted as they are, without an error.
   return B_NO_ERROR;
}

// Reads from the stream's current position and does not close it; the stream still belongs to the
// caller.
status_t ParseFileStream(FILE* file, const ArgTarget& target, bool caseSensitive)
{
   if (file == nullptr) return B_BAD_ARGUMENT;
   const int bufferSize = 2048;
   char* buffer = newnothrow char[bufferSize];
   if (buffer == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   FileLineSource lines(file, buffer, bufferSize);
   const status_t ret = ParseFileAux(lines, target, caseSensitive);
   // Freed only after the parsing, as the line source reads into this buffer. The status is kept
   // first, so success and failure both pass through here.
   delete[] buffer;
   return ret;
}

status_t ParseFileText(const String& text, const ArgTarget& target, bool caseSensitive)
{
   // A text without a single line is refused.
   if (StringTokenizer(text.Cstr(), "", "\r\n").GetNextToken() == nullptr) return B_BAD_ARGUMENT;
   TextLineSource lines(text);
   return ParseFileAux(lines, target, caseSensitive);
}

String EscapeQuotes(const String& s)
{
   return (s.IndexOf('"') >= 0) ? s.WithReplacements("\"", "\\\"") : s;
}

// The name alone, or name=value, each quoted where needed.
String UnparseOneArg(const String& name, const String& value)
{
   // An empty value gives the name alone. ParseArg() reads that back as the same name with an
   // empty string, so nothing is lost by leaving out the '='.
   String ret = QuoteAndEscapeStringIfNecessary(name);
   if (value.HasChars())
   {
      ret += '=';
      ret += QuoteAndEscapeStringIfNecessary(value);
   }
   return ret;
}

// Where the lines of an unparsed file go.
class LineSink
{
public:
   virtual ~LineSink() = default;
   virtual status_t PutLine(const String& indent, const String& text) = 0;
};

class FileLineSink : public LineSink
{
public:
   explicit FileLineSink(FILE* file) : _file(file) {}
   status_t PutLine(const String& indent, const String& text) override
   {
      // fprintf() returns a negative number on failure, which ends the whole unparse.
      return (fprintf(_file, "%s%s%s", indent.Cstr(), text.Cstr(), "\n") < 0) ? B_IO_ERROR : B_NO_ERROR;
   }

private:
   FILE* _file;
};

class StringLineSink : public LineSink
{
public:
   status_t PutLine(const String& indent, const String& text) override
   {
      const uint32 oldLength = _text.Length();
      _text += indent;
      _text += text;
      _text += '\n';
      // Appending reports no status here, so the length is checked instead: 10 characters before,
      // an indent of 3 and a text of 5 must give 19 with the newline. Anything else means that
      // memory ran out.
      return (_text.Length() == oldLength + indent.Length() + text.Length() + 1) ? B_NO_ERROR : B_OUT_OF_MEMORY;
   }
   String& GetText() { return _text; }

private:
   String _text;
};

// Writes one line per string value and a begin/end block per sub-message, calling itself for the
// contents with a deeper indent. A message "net" holding port=80 becomes "begin net", then
// "port=80" indented by three spaces, then "end". Fields of other types are left out. The indent
// is for readers only, as the parser trims each line.
status_t UnparseFileAux(const Message& msg, LineSink& sink, uint32 indentSize)
{
   const String indent = String().Pad(indentSize);
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
   {
      const String& name = it.GetFieldName();
      uint32 type = 0, count = 0;
      if (msg.GetInfo(name, &type, &count).IsError()) continue;
      if (type == B_STRING_TYPE)
      {
         for (uint32 i = 0; i < count; i++)
         {
            const String* value = nullptr;
            if (msg.FindString(name, i, &value).IsError()) break;
            const status_t ret = sink.PutLine(indent, UnparseOneArg(name, *value));
            if (ret.IsError()) return ret;
         }
      }
      else if (type == B_MESSAGE_TYPE)
      {
         for (uint32 i = 0; i < count; i++)
         {
            MessageRef sub;
            status_t ret = msg.FindMessage(name, i, sub);
            if (ret.IsOK()) ret = sink.PutLine(indent, String("begin %1").Arg(name));
            if (ret.IsOK()) ret = UnparseFileAux(*sub(), sink, indentSize + INDENT_PER_LEVEL);
            if (ret.IsOK()) ret = sink.PutLine(indent, "end");
            // The first error stops the output, leaving the lines written so far in the sink.
            if (ret.IsError()) return ret;
         }
      }
   }
   return B_NO_ERROR;
}

// Each element of a command line as one argument, into a message or a queue.
template <typename Target>
status_t ParseArgv(int argc, char** argv, Target& addTo, bool caseSensitive)
{
   // Starts at argv[0], so a caller who does not want the program's name parsed passes argc - 1
   // and argv + 1.
   for (int i = 0; i < argc; i++)
   {
      const status_t ret = ParseArg(String(argv[i]), addTo, caseSensitive);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace

// Splits at the first '=', so "a=b=c" gives the name "a" and the value "b=c". An argument without
// '=' is stored as a name with an empty value, and one without a name, such as "=5", is ignored
// without an error. Repeating a name adds another value to its field.
status_t ParseArg(const String& arg, Message& addTo, bool caseSensitive)
{
   const String trimmed = arg.Trim();
   String name, value;
   const int32 eq = trimmed.IndexOf('=');
   if (eq >= 0)
   {
      name = trimmed.Substring(0, eq).Trim();
      value = trimmed.Substring(eq + 1).Trim();
      if (!caseSensitive) name = name.ToLowerCase();
   }
   else
      name = trimmed;
   if (name.IsEmpty()) return B_NO_ERROR;

   // Escaped quotes have survived the splitting of the line and become plain ones here. A negative
   // result from Replace() is treated as lack of memory.
   if (name.Replace("\\\"", "\"") < 0) return B_OUT_OF_MEMORY;
   if (value.Replace("\\\"", "\"") < 0) return B_OUT_OF_MEMORY;

   uint32 type;
   // A field of this name with another type is removed, since a string cannot be added to it.
   if ((addTo.GetInfo(name, &type).IsOK()) && (type != B_STRING_TYPE)) (void)addTo.RemoveName(name);
   return addTo.AddString(name, value);
}

status_t ParseArg(const String& arg, Queue<String>& addTo, bool /*caseSensitive*/)
{
   // The argument is stored whole, with its '=' if it has one; names and values are not separated
   // for a queue.
   return addTo.AddTail(arg.Trim()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t ParseArgs(const String& line, Message& addTo, bool caseSensitive)
{
   return ParseArgsAux(line, ArgTarget{&addTo, nullptr}, caseSensitive);
}

status_t ParseArgs(const String& line, Queue<String>& addTo, bool caseSensitive)
{
   return ParseArgsAux(line, ArgTarget{nullptr, &addTo}, caseSensitive);
}

status_t ParseArgs(int argc, char** argv, Message& addTo, bool caseSensitive)
{
   return ParseArgv(argc, argv, addTo, caseSensitive);
}

status_t ParseArgs(int argc, char** argv, Queue<String>& addTo, bool caseSensitive)
{
   return ParseArgv(argc, argv, addTo, caseSensitive);
}

status_t ParseArgs(const Queue<String>& args, Message& addTo, bool caseSensitive)
{
   for (const String& arg : args)
   {
      const status_t ret = ParseArg(arg, addTo, caseSensitive);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t ParseFile(FILE* file, Message& addTo, bool caseSensitive)
{
   return ParseFileStream(file, ArgTarget{&addTo, nullptr}, caseSensitive);
}

status_t ParseFile(FILE* file, Queue<String>& addTo, bool caseSensitive)
{
   return ParseFileStream(file, ArgTarget{nullptr, &addTo}, caseSensitive);
}

status_t ParseFile(const String& text, Message& addTo, bool caseSensitive)
{
   return ParseFileText(text, ArgTarget{&addTo, nullptr}, caseSensitive);
}

status_t ParseFile(const String& text, Queue<String>& addTo, bool caseSensitive)
{
   return ParseFileText(text, ArgTarget{nullptr, &addTo}, caseSensitive);
}

String UnparseArgs(const Message& args)
{
   String ret;
   for (MessageFieldNameIterator it = args.GetFieldNameIterator(B_STRING_TYPE); it.HasData(); it++)
   {
      const String& name = it.GetFieldName();
      const String* value = nullptr;
      // The count of values is not asked for: the loop ends at the first index that FindString()
      // cannot find.
      for (uint32 i = 0; args.FindString(name, i, &value).IsOK(); i++)
      {
         const String arg = UnparseOneArg(name, *value);
         if (arg.IsEmpty()) continue;
         if (ret.HasChars()) ret += ' ';
         ret += arg;
      }
   }
   return ret;
}

String UnparseArgs(const Queue<String>& args, uint32 startIndex, uint32 endIndex)
{
   String ret;
   // Clamping lets a caller pass any large end index to mean "to the end". A start at or beyond
   // the end gives an empty string.
   if (endIndex > args.GetNumItems()) endIndex = args.GetNumItems();
   for (uint32 i = startIndex; i < endIndex; i++)
   {
      // Quotes inside the item are escaped before the outer ones are added; in the other order the
      // outer ones would be escaped as well.
      String item = EscapeQuotes(args[i]);
      if (item.IndexOf(' ') >= 0) item = String("\"") + item + "\"";
      if (ret.HasChars()) ret += ' ';
      ret += item;
   }
   return ret;
}

status_t UnparseFile(const Message& msg, FILE* file)
{
   if (file == nullptr) return B_BAD_ARGUMENT;
   FileLineSink sink(file);
   return UnparseFileAux(msg, sink, 0);
}

String UnparseFile(const Message& msg)
{
   StringLineSink sink;
   // On an error the caller gets an empty string, not a partial text.
   if (UnparseFileAux(msg, sink, 0).IsError()) return String();
   // The sink is about to go out of scope, so its text is moved out rather than copied.
   return std::move(sink.GetText());
}

String QuoteAndEscapeStringIfNecessary(const String& s)
{
   // A '#' is quoted as well: unquoted, the parser would read it as the start of a comment.
   String ret = EscapeQuotes(s);
   // One such character is enough to need quotes. The loop must stop after adding them, because
   // the assignment to ret leaves p pointing into the old text. For example, say "hi" becomes "say
   // \"hi\"".
   for (const char* p = ret.Cstr(); *p; p++)
   {
      if ((*p == ' ') || (*p == '\t') || (*p == '\r') || (*p == '\n') || (*p == '#'))
      {
         ret = String("\"") + ret + "\"";
         break;
      }
   }
   return ret;
}

// Accepts "host", "host:port", "[IPv6]", "[IPv6]:port" and a bare IPv6 address. Without a port,
// outPort keeps its value, so the caller can preset a default. outHost is set before the port is
// checked, so it may have changed even when an error is returned.
status_t ParseConnectArg(const String& text, String& outHost, uint16& outPort, bool portRequired)
{
   const char* s = text.Cstr();
   const char* afterHost = nullptr; // where the ":port" may follow, or null when there can be none
   const int32 closeBracket = text.StartsWith('[') ? text.IndexOf(']') : -1;
   if (closeBracket >= 0)
   {
      // The end index is exclusive. In "[::1]:80" the bracket closes at 4, so characters 1 to 3
      // give "::1", and the port is looked for from index 5.
      outHost = text.Substring(1, closeBracket);
      if (static_cast<uint32>(closeBracket + 1) < text.Length()) afterHost = s + closeBracket + 1;
   }
   else if (text.GetNumInstancesOf(':') != 1)
      outHost = text; // a host alone, or a bare IPv6 address
   else
   {
      // With exactly one colon the text must be host:port. An address such as "::1" has more and
      // was taken whole above, as its last group could not be told from a port.
      const int32 colon = text.IndexOf(':');
      outHost = text.Substring(0, colon);
      afterHost = s + colon;
   }

   const char* colon = afterHost ? strchr(afterHost, ':') : nullptr;
   // The cast is needed because isdigit() is undefined for negative char values. A colon without a
   // digit after it counts as no port.
   if ((colon) && (isdigit(static_cast<unsigned char>(colon[1]))))
   {
      const uint32 port = LeadingDecimal(colon + 1);
      if (port > 65535) return B_BAD_ARGUMENT;
      // Port 0 is accepted but leaves outPort as it was, so "host:0" keeps the caller's default.
      if (port > 0) outPort = static_cast<uint16>(port);
      return B_NO_ERROR;
   }
   return portRequired ? B_BAD_ARGUMENT : B_NO_ERROR;
}

status_t ParseConnectArg(const Message& args, const String& fieldName, String& outHost, uint16& outPort,
                         bool portRequired, uint32 argIndex)
{
   const String* text = nullptr;
   const status_t ret = args.FindString(fieldName, argIndex, &text);
   if (ret.IsError()) return ret;
   return ParseConnectArg(*text, outHost, outPort, portRequired);
}

status_t ParsePortArg(const Message& args, const String& fieldName, uint16& outPort, uint32 argIndex)
{
   const char* text = nullptr;
   const status_t ret = args.FindString(fieldName, argIndex, text);
   if (ret.IsError()) return ret;

   const long port = strtol(text, nullptr, 10); // LONG_MAX/LONG_MIN on overflow: refused below either way
   // A text that does not start with a number gives 0 and is refused here too. outPort is written
   // only on success.
   if ((port < 1) || (port > 65535)) return B_BAD_ARGUMENT;
   outPort = static_cast<uint16>(port);
   return B_NO_ERROR;
}

bool ParseBool(const String& word, bool defaultValue)
{
   static const char* const trueWords[] = {"on", "enable", "enabled", "true", "t", "y", "yes", "1"};
   static const char* const falseWords[] = {"off", "disable", "disabled", "false", "f", "n", "no", "0"};
   // Case and surrounding spaces do not matter: " YES " is compared as "yes". A word in neither
   // list, including an empty one, gives the default.
   const String w = word.Trim().ToLowerCase();
   for (const char* t : trueWords)
      if (w == t) return true;
   for (const char* f : falseWords)
      if (w == f) return false;
   return defaultValue;
}

status_t AssembleBatchMessage(MessageRef& batch, const MessageRef& newMessage, bool prepend)
{
   if (!batch)
   {
      // A single message is not wrapped; it becomes the batch itself, and a wrapper is made only
      // when a second one arrives.
      batch = newMessage;
      return B_NO_ERROR;
   }
   if (batch()->what == BATCH_MESSAGE_CODE)
   {
      return prepend ? batch()->PrependMessage(BATCH_FIELD_NAME, newMessage)
                     : batch()->AddMessage(BATCH_FIELD_NAME, newMessage);
   }

   MessageRef newBatch = GetMessageFromPool(BATCH_MESSAGE_CODE);
   if (!newBatch)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // These are references, so batch must not be replaced until both messages have been added. With
   // A in batch and B prepended, the wrapper holds B, A; appending C later gives B, A, C.
   const MessageRef& first = prepend ? newMessage : batch;
   const MessageRef& second = prepend ? batch : newMessage;
   status_t ret = newBatch()->AddMessage(BATCH_FIELD_NAME, first);
   if (ret.IsOK()) ret = newBatch()->AddMessage(BATCH_FIELD_NAME, second);
   // On failure the new wrapper is dropped and the caller's batch is still the message it was.
   if (ret.IsError()) return ret;
   batch = std::move(newBatch);
   return B_NO_ERROR;
}

} // namespace corvid
