/*
 * Turns byte sources into hex text and back. Each public dump call first has a RunsOf() overload
 * reduce its source to a ByteRuns view, which owns nothing and must not outlive the source. Dump()
 * then picks the compact or the annotated layout and feeds the pieces to a DumpSink, so the layout
 * code is written once for files, the log and strings. HexBytesToString() skips the sinks and uses
 * HexPairs() directly. ParseHexBytes() goes the other way, from white-space separated tokens to a
 * pooled buffer.
 */
#include "corvid/util/HexDump.h"

#include <cstdlib>

#include "corvid/util/StringTokenizer.h"

namespace corvid
{

namespace
{

// The bytes to dump, as up to two contiguous runs (a queue may wrap around); null data means a null source.
struct ByteRuns
{
   // The runs are read as one sequence, run0 before run1; a source with a single block leaves run1
   // null and len1 zero.
   const uint8* run0 = nullptr;
   uint32 len0 = 0;
   const uint8* run1 = nullptr;
   uint32 len1 = 0;
   // Kept apart from a zero count, so that an empty buffer prints as "[]" in the compact form
   // while a null one prints "NULL buffer".
   bool isNull = false;

   uint32 Count() const { return len0 + len1; }
   // No bounds check: i must be below Count(). With len0 = 3, index 4 reads run1[1].
   uint8 operator[](uint32 i) const { return (i < len0) ? run0[i] : run1[i - len0]; }
};

ByteRuns RunsOf(const void* bytes, uint32 numBytes)
{
   ByteRuns r;
   r.isNull = (bytes == nullptr);
   r.run0 = static_cast<const uint8*>(bytes);
   // A null pointer drops the caller's count, so no loop over Count() can reach through it.
   r.len0 = r.isNull ? 0 : numBytes;
   return r;
}

ByteRuns RunsOf(const ByteBuffer& bytes)
{
   ByteRuns r;
   r.run0 = bytes.GetBuffer();
   r.len0 = r.run0 ? bytes.GetNumBytes() : 0;
   return r;
}

// A null reference becomes the null-pointer case and so keeps isNull set; a reference to an empty
// buffer does not.
ByteRuns RunsOf(const ConstByteBufferRef& bytes)
{
   return bytes() ? RunsOf(*bytes()) : RunsOf(nullptr, 0);
}

// GetArrayPointer() reports the length of each run through its second argument. The view points
// into the queue's own storage, so the queue must stay unchanged until the dump is done.
ByteRuns RunsOf(const Queue<uint8>& bytes)
{
   ByteRuns r;
   r.run0 = bytes.GetArrayPointer(0, r.len0);
   r.run1 = bytes.GetArrayPointer(1, r.len1);
   return r;
}

// Indexed by a value of 0 to 15; the digits are lower case, as the header promises.
const char _hexDigits[] = "0123456789abcdef";

// Writes byte b as two hex digits at out.
void PutHex(char* out, uint8 b)
{
   out[0] = _hexDigits[b >> 4];
   out[1] = _hexDigits[b & 0x0F];
}

// Where the pieces of a dump go.
class DumpSink
{
public:
   virtual ~DumpSink() = default;

   /** The start of the header, or the description of the compact form. */
   virtual void Header(const char* text) = 0;

   /** Text that continues the current line. */
   virtual void Raw(const char* text) = 0;

   /** One dump line. */
   virtual void Line(uint32 offset, const char* chars, const char* hex) = 0;

   /** Whether the last line of the dump ends in a newline. */
   virtual bool EndsWithNewline() const { return true; }
};

class FileSink : public DumpSink
{
public:
   // The file stays the caller's: the sink neither flushes nor closes it.
   explicit FileSink(FILE* file) : _file(file ? file : stdout) {}
   void Header(const char* text) override { fputs(text, _file); }
   void Raw(const char* text) override { fputs(text, _file); }
   void Line(uint32 offset, const char* chars, const char* hex) override
   {
      // The offset is decimal and at least four digits wide: with 16 columns the second line
      // starts with "0016".
      fprintf(_file, "%04i: %s [%s]\n", static_cast<int>(offset), chars, hex);
   }

private:
   FILE* _file;
};

class LogSink : public DumpSink
{
public:
   explicit LogSink(int logLevel) : _logLevel(logLevel) {}
   // Text goes through "%s" so that a percent sign in a description is not taken for a format
   // directive.
   void Header(const char* text) override { LogTime(_logLevel, "%s", text); }
   // Uses Log() rather than LogTime(), since this text continues a line that a header may have
   // begun and must not start a new event in the middle of it.
   void Raw(const char* text) override { Log(_logLevel, "%s", text); }
   void Line(uint32 offset, const char* chars, const char* hex) override
   {
      LogTime(_logLevel, "%04i: %s [%s]\n", static_cast<int>(offset), chars, hex);
   }

private:
   int _logLevel;
};

class StringSink : public DumpSink
{
public:
   void Header(const char* text) override { _text += text; }
   void Raw(const char* text) override { _text += text; }
   void Line(uint32 offset, const char* chars, const char* hex) override
   {
      // Only the offset goes through the fixed buffer. The two columns are appended directly,
      // because their length grows with the caller's column count.
      char buf[32];
      snprintf(buf, sizeof(buf), "%04i: ", static_cast<int>(offset));
      _text += buf;
      _text += chars;
      _text += " [";
      _text += hex;
      _text += "]\n";
   }
   // Affects the compact form and the "NULL buffer" line only; Line() ends each row in a newline
   // here as well.
   bool EndsWithNewline() const override { return false; }

   // Gives out the member itself, which lets RunsToAnnotatedString() move the text out instead of
   // copying it.
   String& GetText() { return _text; }

private:
   String _text;
};

// Returns an empty string both for no bytes and when the buffer can't be had, so callers can't
// tell the two apart.
String HexPairs(const ByteRuns& bytes)
{
   String ret;
   const uint32 n = bytes.Count();
   if (n == 0) return ret;
   // Each byte takes two digits and a separator, plus one for the terminator: 3 bytes reserve 10.
   // The sum is done in 64 bits because 3 * n can exceed a uint32.
   const uint64 size = (3 * static_cast<uint64>(n)) + 1;
   if ((size > 0xFFFFFFFF) || ret.EnsureBufferSize(static_cast<uint32>(size)).IsError()) return ret;
   // A space, two digits and a terminator. The first byte is appended from pair + 1, which leaves
   // out the leading space, so "00 ff" has no space at either end.
   char pair[4] = {' ', 0, 0, 0};
   for (uint32 i = 0; i < n; i++)
   {
      PutHex(pair + 1, bytes[i]);
      ret += (i == 0) ? (pair + 1) : pair;
   }
   return ret;
}

void CompactDump(DumpSink& sink, const ByteRuns& bytes, const char* description)
{
   // Without a description Header() is not called at all, so a log sink writes the body with no
   // preamble.
   if (description)
   {
      String d(description);
      d += ": ";
      sink.Header(d.Cstr());
   }
   String body("[");
   body += bytes.isNull ? String("NULL buffer") : HexPairs(bytes);
   body += sink.EndsWithNewline() ? "]\n" : "]";
   sink.Raw(body.Cstr());
}

void AnnotatedDump(DumpSink& sink, const ByteRuns& bytes, const char* description, uint32 columns)
{
   const uint32 n = bytes.Count();
   // The limit keeps the header inside its 256 characters: 199 of description, at most 10 digits
   // of count and 15 of fixed text make 224.
   if ((description == nullptr) || (strlen(description) >= 200)) description = "";

   char header[256];
   snprintf(header, sizeof(header), "--- %s (%u bytes): ", description, n);
   sink.Header(header);

   // A dump line is 6 characters of offset, the text column, " [", 3 * columns - 1 of hex and "]",
   // which adds up to 4 * columns + 8. For 16 columns that is 72.
   const uint64 lineWidth = (4 * static_cast<uint64>(columns)) + 8;
   const uint64 headerLen = strlen(header);
   String dashes;
   // The test comes first because the subtraction is unsigned: a header longer than a dump line
   // gets no dashes instead of a huge count.
   if (lineWidth > headerLen) dashes = String().Pad(static_cast<uint32>(lineWidth - headerLen), false, '-');
   dashes += '\n';
   sink.Raw(dashes.Cstr());

   if (bytes.isNull)
   {
      sink.Raw(sink.EndsWithNewline() ? "NULL buffer\n" : "NULL buffer");
      return;
   }

   // One pair of row buffers serves all lines; each sink uses up the text before Line() returns.
   char* chars = newnothrow char[static_cast<size_t>(columns) + 1];
   char* hex = newnothrow char[(8 * static_cast<size_t>(columns)) + 1];
   if ((chars == nullptr) || (hex == nullptr))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      // Either allocation may have succeeded alone; delete[] on a null pointer does nothing, so
      // both are released without asking which.
      delete[] chars;
      delete[] hex;
      return;
   }

   for (uint32 lineStart = 0; lineStart < n; lineStart += columns)
   {
      const uint32 remaining = n - lineStart;
      const uint32 count = (remaining < columns) ? remaining : columns;
      char* h = hex;
      for (uint32 i = 0; i < count; i++)
      {
         const uint8 b = bytes[lineStart + i];
         // Only printable ASCII is shown as itself, so a newline or control byte can't break the
         // row.
         chars[i] = ((b >= 0x20) && (b <= 0x7E)) ? static_cast<char>(b) : '.';
         if (i > 0) *h++ = ' ';
         PutHex(h, b);
         h += 2;
      }
      // Pads a short last row so that its bracket lines up with those above: 3 bytes in 16 columns
      // get 13 spaces.
      for (uint32 i = count; i < columns; i++) chars[i] = ' ';
      chars[columns] = '\0';
      *h = '\0';
      sink.Line(lineStart, chars, hex);
      if (remaining <= columns) break; // the last line (also keeps lineStart from wrapping)
   }
   delete[] chars;
   delete[] hex;
}

void Dump(DumpSink& sink, const ByteRuns& bytes, const char* description, uint32 columns)
{
   // Zero must not reach AnnotatedDump(), whose loop advances by columns and would never end.
   if (columns == 0)
      CompactDump(sink, bytes, description);
   else
      AnnotatedDump(sink, bytes, description, columns);
}

void PrintRuns(const ByteRuns& bytes, const char* description, uint32 columns, FILE* file)
{
   FileSink sink(file);
   Dump(sink, bytes, description, columns);
}

void LogRuns(int logLevel, const ByteRuns& bytes, const char* description, uint32 columns)
{
   LogSink sink(logLevel);
   Dump(sink, bytes, description, columns);
}

String RunsToAnnotatedString(const ByteRuns& bytes, const char* description, uint32 columns)
{
   StringSink sink;
   Dump(sink, bytes, description, columns);
   return std::move(sink.GetText());
}

// Anything not listed gives 0. That covers "\0" and also a lone backslash, where c is the token's
// terminator.
uint8 EscapedByte(char c)
{
   switch (c)
   {
   case '"':
      return 0x22;
   case '\'':
      return 0x27;
   case '?':
      return 0x3F;
   case '\\':
      return 0x5C;
   case 'a':
      return 0x07;
   case 'b':
      return 0x08;
   case 'f':
      return 0x0C;
   case 'n':
      return 0x0A;
   case 'r':
      return 0x0D;
   case 't':
      return 0x09;
   case 'v':
      return 0x0B;
   default:
      return 0x00;
   }
}

} // namespace

void PrintHexBytes(const void* bytes, uint32 numBytes, const char* description, uint32 columns, FILE* file)
{
   PrintRuns(RunsOf(bytes, numBytes), description, columns, file);
}

void PrintHexBytes(const ByteBuffer& bytes, const char* description, uint32 columns, FILE* file)
{
   PrintRuns(RunsOf(bytes), description, columns, file);
}

void PrintHexBytes(const ConstByteBufferRef& bytes, const char* description, uint32 columns, FILE* file)
{
   PrintRuns(RunsOf(bytes), description, columns, file);
}

void PrintHexBytes(const Queue<uint8>& bytes, const char* description, uint32 columns, FILE* file)
{
   PrintRuns(RunsOf(bytes), description, columns, file);
}

void LogHexBytes(int logLevel, const void* bytes, uint32 numBytes, const char* description, uint32 columns)
{
   LogRuns(logLevel, RunsOf(bytes, numBytes), description, columns);
}

void LogHexBytes(int logLevel, const ByteBuffer& bytes, const char* description, uint32 columns)
{
   LogRuns(logLevel, RunsOf(bytes), description, columns);
}

void LogHexBytes(int logLevel, const ConstByteBufferRef& bytes, const char* description, uint32 columns)
{
   LogRuns(logLevel, RunsOf(bytes), description, columns);
}

void LogHexBytes(int logLevel, const Queue<uint8>& bytes, const char* description, uint32 columns)
{
   LogRuns(logLevel, RunsOf(bytes), description, columns);
}

String HexBytesToAnnotatedString(const void* bytes, uint32 numBytes, const char* description, uint32 columns)
{
   return RunsToAnnotatedString(RunsOf(bytes, numBytes), description, columns);
}

String HexBytesToAnnotatedString(const ByteBuffer& bytes, const char* description, uint32 columns)
{
   return RunsToAnnotatedString(RunsOf(bytes), description, columns);
}

String HexBytesToAnnotatedString(const ConstByteBufferRef& bytes, const char* description, uint32 columns)
{
   return RunsToAnnotatedString(RunsOf(bytes), description, columns);
}

String HexBytesToAnnotatedString(const Queue<uint8>& bytes, const char* description, uint32 columns)
{
   return RunsToAnnotatedString(RunsOf(bytes), description, columns);
}

String HexBytesToString(const void* bytes, uint32 numBytes)
{
   return HexPairs(RunsOf(bytes, numBytes));
}

String HexBytesToString(const ByteBuffer& bytes)
{
   return HexPairs(RunsOf(bytes));
}

String HexBytesToString(const ConstByteBufferRef& bytes)
{
   // Handled before RunsOf(), which would turn the null reference into zero bytes and so an empty
   // string.
   return bytes() ? HexPairs(RunsOf(*bytes())) : String("(null)");
}

String HexBytesToString(const Queue<uint8>& bytes)
{
   return HexPairs(RunsOf(bytes));
}

// For example "/a \n 1ff", with the backslash and the n as two characters, gives the bytes 61 0a
// ff: a literal character, an escape, and a number cut to its low 8 bits. Null text is parsed as
// empty text.
ByteBufferRef ParseHexBytes(const char* text)
{
   if (text == nullptr) text = "";
   const size_t len = strlen(text);
   // The pool takes a 32-bit size, so longer text is refused instead of getting a buffer of the
   // truncated length.
   if (len > 0xFFFFFFFF) return ByteBufferRef();
   ByteBufferRef ret = GetByteBufferFromPool(static_cast<uint32>(len));
   if (!ret) return ret;

   uint8* out = ret()->GetBuffer();
   uint32 count = 0;
   // The separators are removed before a token is seen, so a space can't be written as '/' and a
   // space; it has to be given as 20.
   StringTokenizer tok(text, "", " \t\r\n");
   for (const char* t; (t = tok.GetNextToken()) != nullptr;)
   {
      uint8 b;
      if (t[0] == '\\')
         b = EscapedByte(t[1]);
      else if (t[0] == '/')
         b = static_cast<uint8>(t[1]);
      else
         b = static_cast<uint8>(strtol(t, nullptr, 16));
      out[count++] = b; // at most one token per two characters of text, so this stays inside the buffer
   }
   (void)ret()->SetNumBytes(count, true);
   return ret;
}

} // namespace corvid
