#include "corvid/regex/ExtendedExpressionTranslation.h"

#include <algorithm>
#include <cstring>

#include "corvid/regex/ExpressionCharacterSet.h"
#include "corvid/regex/ExpressionText.h"
#include "corvid/regex/MatchCharacters.h"
#include "corvid/util/AsciiCharacters.h"

namespace corvid
{

namespace
{

// The reader follows regcomp()'s own reading of REG_EXTENDED (the C library's tokenizer and recursive descent), so
// that what it refused stays refused and what it accepted means the same texts, read by characters (see
// MatchCharacters.h) where regcomp() read bytes. Its output uses only what the engine reads the same way in every
// mode: bytes as "\xHH" (letters and digits as themselves), bracket expressions of such bytes and ranges, "(", ")",
// "|", "*", "+", "?", "^", "$", "\b" and "\B". A character is written as the bytes of its canonical form; a set of
// characters ("." or a bracket expression) as the byte sequences that its members take there. Counted repetitions
// are written out, so the engine's limits on counts never apply and its program is what the text says.

constexpr int32 ERE_DUP_MAX = 0x7FFF;       // the largest count regcomp() takes ({m,n} beyond it is refused)
constexpr int32 ERE_NUMBER_MISSING = -1;    // no digits before "," or "}"
constexpr int32 ERE_NUMBER_MALFORMED = -2;  // anything but digits, or the end of the text
constexpr uint32 ERE_CLASS_NAME_LIMIT = 32; // regcomp()'s buffer for the name in "[:name:]"

// The engine merges a run of copies of one atom ("a?a?a?...") into one repetition, which it then takes time that
// grows with the square of the run to build (a second for 32 000 "a?"). An empty group after every this many parts
// of a branch, and copies of a repetition, keeps the runs short, and changes neither what is matched nor the
// program.
constexpr uint32 ERE_RUN_BREAK_INTERVAL = 64;

enum class EreTokenType : uint8
{
   End,
   Char,
   Alt,
   Star,
   Plus,
   Question,
   OpenInterval,
   CloseInterval,
   OpenGroup,
   CloseGroup,
   OpenBracket,
   Period,
   BeginAnchor,
   EndAnchor,
   WordBoundary,
   NotWordBoundary,
   WordStart,
   WordEnd,
   WordChar,
   NotWordChar,
   SpaceChar,
   NotSpaceChar,
   BackReference,
   TrailingBackslash,
};

struct EreToken
{
   EreTokenType type = EreTokenType::End;
   uint32 c = 0;     // the character a Char token stands for (see MatchCharacters.h)
   uint8 length = 0; // bytes of expression text it takes
};

// The character that starts at p (a NUL-terminated text, p not at its end), and its length in bytes.
uint32 ReadEreCharacter(const char* p, uint8& length)
{
   const uint8* q = reinterpret_cast<const uint8*>(p);
   const uint32 ch = ReadCharacter(q, q + 4); // stops at the NUL: no sequence holds one
   length = static_cast<uint8>(q - reinterpret_cast<const uint8*>(p));
   return ch;
}

/** A byte that stands for a token of the given type. */
template <typename TokenType>
struct EreSpelling
{
   char c;
   TokenType type;
};

// The token that the byte stands for in the table, or otherwise.
template <typename TokenType, size_t N>
TokenType LookUpEreSpelling(const EreSpelling<TokenType> (&table)[N], uint8 c, TokenType otherwise)
{
   for (const EreSpelling<TokenType>& s : table)
      if (static_cast<uint8>(s.c) == c) return s.type;
   return otherwise;
}

// The operators, and after a backslash the GNU classes and anchors; any other byte stands for itself.
constexpr EreSpelling<EreTokenType> ERE_OPERATORS[] = {
    {'|', EreTokenType::Alt},       {'*', EreTokenType::Star},         {'+', EreTokenType::Plus},
    {'?', EreTokenType::Question},  {'{', EreTokenType::OpenInterval}, {'}', EreTokenType::CloseInterval},
    {'(', EreTokenType::OpenGroup}, {')', EreTokenType::CloseGroup},   {'[', EreTokenType::OpenBracket},
    {'.', EreTokenType::Period},    {'^', EreTokenType::BeginAnchor},  {'$', EreTokenType::EndAnchor},
};
constexpr EreSpelling<EreTokenType> ERE_ESCAPES[] = {
    {'<', EreTokenType::WordStart},       {'>', EreTokenType::WordEnd},      {'b', EreTokenType::WordBoundary},
    {'B', EreTokenType::NotWordBoundary}, {'w', EreTokenType::WordChar},     {'W', EreTokenType::NotWordChar},
    {'s', EreTokenType::SpaceChar},       {'S', EreTokenType::NotSpaceChar}, {'`', EreTokenType::BeginAnchor},
    {'\'', EreTokenType::EndAnchor},
};

EreToken PeekEreToken(const char* p)
{
   EreToken t;
   const uint8 c = static_cast<uint8>(*p);
   if (c == 0) return t;
   if (c != '\\')
   {
      t.c = ReadEreCharacter(p, t.length);
      t.type = (c < 0x80) ? LookUpEreSpelling(ERE_OPERATORS, c, EreTokenType::Char) : EreTokenType::Char;
      return t;
   }
   const uint8 next = static_cast<uint8>(p[1]);
   if (next == 0)
   {
      t.c = c;
      t.type = EreTokenType::TrailingBackslash;
      t.length = 1;
      return t;
   }
   t.c = ReadEreCharacter(p + 1, t.length);
   t.length++;
   t.type = ((next >= '1') && (next <= '9')) ? EreTokenType::BackReference
            : (next < 0x80)                  ? LookUpEreSpelling(ERE_ESCAPES, next, EreTokenType::Char)
                                             : EreTokenType::Char;
   return t;
}

// The classes of the C locale, ASCII only (regcomp() asked <ctype.h>, which in that locale knows no more).
bool AddEreNamedClass(const char* name, ExpressionCharacterSet& set)
{
   struct NamedClass
   {
      const char* name;
      const char* ranges; // pairs of inclusive bounds
   };
   static const NamedClass classes[] = {
       {"alnum", "09AZaz"},   {"alpha", "AZaz"},
       {"blank", "\t\t  "},   {"cntrl", "\x01\x1f\x7f\x7f"}, // and NUL, added below
       {"digit", "09"},       {"graph", "!~"},
       {"lower", "az"},       {"print", " ~"},
       {"punct", "!/:@[`{~"}, {"space", "\t\r  "},
       {"upper", "AZ"},       {"xdigit", "09AFaf"},
   };
   for (const NamedClass& nc : classes)
      if (strcmp(nc.name, name) == 0)
      {
         for (const char* r = nc.ranges; *r; r += 2)
            (void)set.AddRange(static_cast<uint8>(r[0]), static_cast<uint8>(r[1])); // ASCII: nothing to allocate
         if (strcmp(name, "cntrl") == 0) (void)set.Add(0);
         return true;
      }
   return false;
}

/** A translated part of the expression: its engine text (empty: it matches the empty text only), whether a
 *  repetition operator may follow it as it stands, and whether it is any one character (".", or a bracket
 *  expression that holds every character). */
struct ErePiece
{
   String text;
   bool single = false;
   bool anyCharacter = false;
};

// "(" inner ")".
bool AppendEreGroup(String& to, const String& inner)
{
   return (AppendExpressionText(to, "(", 1)) && (AppendExpressionText(to, inner.Cstr(), inner.Length())) &&
          (AppendExpressionText(to, ")", 1));
}

// One character standing for itself: its canonical bytes (an ASCII letter in either case when case is ignored).
bool AppendEreLiteral(ErePiece& out, uint32 ch, bool ignoreCase)
{
   out.single = true;
   const bool letter = (ch < 0x80) && (IsAsciiAlpha(static_cast<char>(ch)));
   if ((ignoreCase) && (letter))
   {
      const char both[4] = {'[', static_cast<char>(ch | 0x20), static_cast<char>(ch & ~0x20), ']'};
      return AppendExpressionText(out.text, both, 4);
   }
   uint8 bytes[4];
   const uint32 n = WriteCanonicalCharacter(ch, bytes);
   out.single = (n == 1);
   for (uint32 i = 0; i < n; i++)
      if (!AppendExpressionByte(out.text, bytes[i])) return false;
   return true;
}

enum class EreBracketTokenType : uint8
{
   End,
   Char,
   Range,
   Close,
   NonMatch,
   OpenCollating,
   OpenEquivalence,
   OpenClass,
};

struct EreBracketToken
{
   EreBracketTokenType type = EreBracketTokenType::End;
   uint32 c = 0; // the character a Char token stands for
   uint8 length = 0;
};

// Inside a bracket expression: "-", "]" and "^", and "[" before ".", "=" or ":"; any other character stands for
// itself.
constexpr EreSpelling<EreBracketTokenType> ERE_BRACKET_OPERATORS[] = {
    {'-', EreBracketTokenType::Range},
    {']', EreBracketTokenType::Close},
    {'^', EreBracketTokenType::NonMatch},
};
constexpr EreSpelling<EreBracketTokenType> ERE_BRACKET_SYMBOLS[] = {
    {'.', EreBracketTokenType::OpenCollating},
    {'=', EreBracketTokenType::OpenEquivalence},
    {':', EreBracketTokenType::OpenClass},
};

EreBracketToken PeekEreBracketToken(const char* p)
{
   EreBracketToken t;
   const uint8 c = static_cast<uint8>(*p);
   if (c == 0) return t;
   t.c = ReadEreCharacter(p, t.length);
   t.type =
       (c < 0x80) ? LookUpEreSpelling(ERE_BRACKET_OPERATORS, c, EreBracketTokenType::Char) : EreBracketTokenType::Char;
   if (c == '[')
   {
      t.type = LookUpEreSpelling(ERE_BRACKET_SYMBOLS, static_cast<uint8>(p[1]), EreBracketTokenType::Char);
      if (t.type != EreBracketTokenType::Char) t.length = 2; // else "[" stands for itself
   }
   return t;
}

class ExtendedExpressionReader
{
public:
   ExtendedExpressionReader(const char* expression, bool ignoreCase)
       : _start(expression), _p(expression), _ignoreCase(ignoreCase),
         _exactCharacters(strstr(expression, "\\B") != nullptr)
   {
      Fetch();
   }

   status_t Read(String& out)
   {
      ErePiece whole;
      status_t ret = ReadAlternation(0, whole);
      if (ret.IsError()) return ret;
      if (!_exactCharacters)
      {
         out.SwapContents(whole.text);
         return B_NO_ERROR;
      }
      // "\B" also holds between two bytes of one character, where no match may start: the match is made to start
      // at the text's start, past whole characters.
      String prefix("^");
      if ((ret = WriteAnyCharacter(prefix)).IsError()) return ret;
      prefix += "*";
      if ((ret = AppendPiece(prefix, String("("))).IsError() || (ret = AppendPiece(prefix, whole.text)).IsError() ||
          (ret = AppendPiece(prefix, String(")"))).IsError())
         return ret;
      out.SwapContents(prefix);
      return B_NO_ERROR;
   }

   const char* GetWhy() const { return _why; }
   bool IsMalformed() const { return _malformed; }
   // The characters read, and the longest text the translation reached (itself, or where it was refused).
   uint32 GetWork() const { return static_cast<uint32>(std::min<uint64>(_longest + (_p - _start), UINT32_MAX)); }

private:
   // The current token is _token; _p points just past it.
   void Fetch()
   {
      _token = PeekEreToken(_p);
      _p += _token.length;
   }

   status_t Refuse(const char* why)
   {
      _why = why;
      _malformed = true;
      return B_BAD_ARGUMENT;
   }

   // What the expression asks is beyond the engine, or beyond the bounds kept on its size.
   status_t RefuseUnsupported(const char* why)
   {
      _why = why;
      _malformed = false;
      return B_BAD_ARGUMENT;
   }

   status_t OutOfMemory()
   {
      _why = "out of memory";
      return B_OUT_OF_MEMORY;
   }

   status_t AppendPiece(String& to, const String& piece)
   {
      if (static_cast<uint64>(to.Length()) + piece.Length() > MAX_TRANSLATED_EXPRESSION_LENGTH)
         return RefuseUnsupported("its translation is too long");
      NoteLength(to.Length() + piece.Length());
      return AppendExpressionText(to, piece.Cstr(), piece.Length()) ? B_NO_ERROR : OutOfMemory();
   }

   void NoteLength(uint64 n) { _longest = std::max(_longest, n); }

   bool AtBranchEnd(uint32 nest) const
   {
      return (_token.type == EreTokenType::Alt) || (_token.type == EreTokenType::End) ||
             ((nest > 0) && (_token.type == EreTokenType::CloseGroup));
   }

   // The set (its other case added first when case is ignored, so that "[^a]" then takes neither "a" nor "A") as one
   // atom that takes one character. Asked whether it holds every character once written, and so put in order.
   status_t WriteSet(ExpressionCharacterSet& set, bool invert, ErePiece& out)
   {
      if (_ignoreCase) set.FoldAsciiCase();
      if ((invert) && (set.Invert().IsError())) return OutOfMemory();
      out.single = true;
      if (set.Write(out.text).IsError()) return OutOfMemory();
      out.anyCharacter = set.HoldsEveryCharacter();
      if (out.text.Length() > MAX_TRANSLATED_EXPRESSION_LENGTH) return RefuseUnsupported("its translation is too long");
      NoteLength(out.text.Length());
      return B_NO_ERROR;
   }

   status_t WriteAnyCharacter(String& to)
   {
      ExpressionCharacterSet any;
      return ((any.AddRange(0, MAX_CODE_POINT).IsOK()) && (any.Write(to).IsOK())) ? B_NO_ERROR : OutOfMemory();
   }

   // Branches separated by "|"; a branch may be empty.
   status_t ReadAlternation(uint32 nest, ErePiece& out)
   {
      status_t ret = ReadBranch(nest, out);
      if (ret.IsError()) return ret;
      while (_token.type == EreTokenType::Alt)
      {
         Fetch();
         ErePiece branch;
         if (!AtBranchEnd(nest))
         {
            ret = ReadBranch(nest, branch);
            if (ret.IsError()) return ret;
         }
         if (((ret = AppendPiece(out.text, String("|"))).IsError()) ||
             ((ret = AppendPiece(out.text, branch.text)).IsError()))
            return ret;
         out.single = false;
         out.anyCharacter = false;
      }
      return B_NO_ERROR;
   }

   status_t ReadBranch(uint32 nest, ErePiece& out)
   {
      uint32 pieces = 0;
      status_t ret = ReadExpression(nest, out);
      if (ret.IsError()) return ret;
      while (!AtBranchEnd(nest))
      {
         ErePiece next;
         if ((ret = ReadExpression(nest, next)).IsError()) return ret;
         if (next.text.IsEmpty()) continue;
         if (out.text.IsEmpty())
            out = std::move(next);
         else
         {
            if ((++pieces % ERE_RUN_BREAK_INTERVAL == 0) && ((ret = AppendPiece(out.text, String("()"))).IsError()))
               return ret;
            if ((ret = AppendPiece(out.text, next.text)).IsError()) return ret;
            out.single = false;
            out.anyCharacter = false;
         }
      }
      return B_NO_ERROR;
   }

   // One atom with the repetitions that follow it, or one anchor.
   status_t ReadExpression(uint32 nest, ErePiece& out)
   {
      out.text.Clear();
      out.single = true;
      out.anyCharacter = false;
      ExpressionCharacterSet set;
      bool isSet = false, invert = false;
      status_t ret;
      switch (_token.type)
      {
      case EreTokenType::Char:
      case EreTokenType::CloseGroup:    // only here when no group is open: a ")" of its own stands for itself
      case EreTokenType::CloseInterval: // a "}" of its own stands for itself
         if (!AppendEreLiteral(out, _token.c, _ignoreCase)) return OutOfMemory();
         break;
      case EreTokenType::OpenGroup:
         if ((ret = ReadGroup(nest + 1, out)).IsError()) return ret;
         break;
      case EreTokenType::OpenBracket:
         if ((ret = ReadBracket(set, invert)).IsError()) return ret;
         isSet = true;
         break;
      case EreTokenType::Period:
         if (set.AddRange(0, MAX_CODE_POINT).IsError()) return OutOfMemory();
         isSet = true;
         break;
      case EreTokenType::WordChar:
      case EreTokenType::NotWordChar:
         (void)AddEreNamedClass("alnum", set);
         (void)set.Add('_');
         invert = (_token.type == EreTokenType::NotWordChar);
         isSet = true;
         break;
      case EreTokenType::SpaceChar:
      case EreTokenType::NotSpaceChar:
         (void)AddEreNamedClass("space", set);
         invert = (_token.type == EreTokenType::NotSpaceChar);
         isSet = true;
         break;
      case EreTokenType::BeginAnchor:
      case EreTokenType::EndAnchor:
      case EreTokenType::WordBoundary:
      case EreTokenType::NotWordBoundary:
      {
         // No repetition may follow an anchor: the next expression then starts with one, which is refused there.
         static const char* const anchors[] = {"^", "$", "\\b", "\\B"};
         const char* a = anchors[static_cast<uint32>(_token.type) - static_cast<uint32>(EreTokenType::BeginAnchor)];
         if (!AppendExpressionText(out.text, a, static_cast<uint32>(strlen(a)))) return OutOfMemory();
         out.single = false;
         Fetch();
         return B_NO_ERROR;
      }
      case EreTokenType::WordStart:
      case EreTokenType::WordEnd:
         return RefuseUnsupported("the word anchors \\< and \\> are not supported");
      case EreTokenType::BackReference:
         return RefuseUnsupported("back-references are not supported");
      case EreTokenType::Star:
      case EreTokenType::Plus:
      case EreTokenType::Question:
      case EreTokenType::OpenInterval:
         return Refuse("a repetition operator has nothing to repeat");
      case EreTokenType::TrailingBackslash:
         return Refuse("it ends in a backslash");
      case EreTokenType::Alt:
      case EreTokenType::End:
         return B_NO_ERROR; // an empty branch
      }
      if ((isSet) && ((ret = WriteSet(set, invert, out)).IsError())) return ret;
      Fetch();

      char loop = 0; // the "*", "+" or "?" that the piece, as a whole, ends in
      while ((_token.type == EreTokenType::Star) || (_token.type == EreTokenType::Plus) ||
             (_token.type == EreTokenType::Question) || (_token.type == EreTokenType::OpenInterval))
         if ((ret = ReadRepetition(out, loop)).IsError()) return ret;
      return B_NO_ERROR;
   }

   // Called at "(" (the current token); leaves the current token at its ")".
   status_t ReadGroup(uint32 nest, ErePiece& out)
   {
      if (nest > MAX_EXPRESSION_GROUP_DEPTH) return RefuseUnsupported("its groups nest too deeply");
      Fetch();
      ErePiece inner;
      if (_token.type != EreTokenType::CloseGroup)
      {
         const status_t ret = ReadAlternation(nest, inner);
         if (ret.IsError()) return ret;
         if (_token.type != EreTokenType::CloseGroup) return Refuse("a group is not closed");
      }
      out.text.Clear();
      out.single = true;
      NoteLength(inner.text.Length() + 2);
      if (!AppendEreGroup(out.text, inner.text)) return OutOfMemory();
      return B_NO_ERROR;
   }

   // The digits up to "," or "}", read token by token as regcomp() does ("\0" is a digit too).
   int32 FetchIntervalNumber()
   {
      int32 num = ERE_NUMBER_MISSING;
      while (true)
      {
         Fetch();
         if (_token.type == EreTokenType::End) return ERE_NUMBER_MALFORMED;
         if ((_token.type == EreTokenType::CloseInterval) || (IsIntervalComma())) break;
         if ((_token.type != EreTokenType::Char) || (_token.c < '0') || (_token.c > '9') ||
             (num == ERE_NUMBER_MALFORMED))
            num = ERE_NUMBER_MALFORMED;
         else
         {
            const int32 digit = _token.c - '0';
            num = (num == ERE_NUMBER_MISSING) ? digit : std::min(ERE_DUP_MAX + 1, num * 10 + digit);
         }
      }
      return num;
   }

   bool IsIntervalComma() const { return (_token.type == EreTokenType::Char) && (_token.c == ','); }

   // Applies the repetition operator at the current token to the piece (loop: see Repeat()).
   status_t ReadRepetition(ErePiece& piece, char& loop)
   {
      int32 start, end;
      if (_token.type == EreTokenType::OpenInterval)
      {
         start = FetchIntervalNumber();
         end = 0;
         if (start == ERE_NUMBER_MISSING)
         {
            if (!IsIntervalComma()) return Refuse("an interval has no count");
            start = 0; // "{,m}" is "{0,m}"
         }
         if (start != ERE_NUMBER_MALFORMED)
            end = (_token.type == EreTokenType::CloseInterval) ? start
                  : IsIntervalComma()                          ? FetchIntervalNumber()
                                                               : ERE_NUMBER_MALFORMED;
         if ((start == ERE_NUMBER_MALFORMED) || (end == ERE_NUMBER_MALFORMED))
            return Refuse("an interval is malformed or not closed");
         if (((end != ERE_NUMBER_MISSING) && (start > end)) || (_token.type != EreTokenType::CloseInterval))
            return Refuse("an interval is malformed");
         if (ERE_DUP_MAX < ((end == ERE_NUMBER_MISSING) ? start : end))
            return Refuse("an interval's count is too large");
      }
      else
      {
         start = (_token.type == EreTokenType::Plus) ? 1 : 0;
         end = (_token.type == EreTokenType::Question) ? 1 : ERE_NUMBER_MISSING;
      }
      Fetch();
      return Repeat(piece, static_cast<uint32>(start), (end == ERE_NUMBER_MISSING) ? -1 : end, loop);
   }

   // piece{start,end} written out (end -1: no upper bound): the piece start times, then end - start optional copies,
   // or "+" / "*" for no upper bound. loop is the "*", "+" or "?" that the piece, as a whole, ends in (0: none), and
   // is then what the result ends in.
   status_t Repeat(ErePiece& piece, uint32 start, int32 end, char& loop)
   {
      if ((start == 1) && (end == 1)) return B_NO_ERROR;
      if ((piece.text.IsEmpty()) || ((start == 0) && (end == 0)))
      {
         piece.text.Clear();
         piece.single = true;
         piece.anyCharacter = false;
         loop = 0;
         return B_NO_ERROR;
      }

      // A loop on a loop is one loop ("+" twice is "+", "?" twice "?", any other pair "*"): written in place, since
      // a copy of the piece for each operator of a long run ("(a{300})???...") cost its length times the run.
      const char op =
          (end < 0) ? ((start == 0) ? '*' : ((start == 1) ? '+' : 0)) : (((start == 0) && (end == 1)) ? '?' : 0);
      if ((op) && (loop))
      {
         if (op != loop)
         {
            (void)piece.text.Replace(loop, '*', 1, piece.text.Length() - 1);
            loop = '*';
         }
         return B_NO_ERROR;
      }
      loop = op;
      const bool byteLoop = (piece.anyCharacter) && (end < 0) && (!_exactCharacters); // see loopUnit below
      String unit;
      if (piece.single)
         unit.SwapContents(piece.text);
      else if (!AppendEreGroup(unit, piece.text))
         return OutOfMemory();

      // The copy that loops without bound, when it is any character, loops over bytes: whatever follows it starts
      // with a byte that starts a character (or is the text's end), so it can stop only where a character ends.
      // Only "\B", which also holds between two bytes of one character, could tell.
      const String loopUnit = byteLoop ? String("[\\x00-\\xff]") : unit;
      piece.anyCharacter = false;
      const uint64 copies = (end < 0) ? std::max<uint32>(start, 1) : static_cast<uint64>(end);
      const uint64 length = ((end < 0) ? (copies - 1) * unit.Length() + loopUnit.Length() + 1
                                       : copies * unit.Length() + static_cast<uint64>(end) - start) +
                            2 * ((copies - 1) / ERE_RUN_BREAK_INTERVAL);
      if (length > MAX_TRANSLATED_EXPRESSION_LENGTH) return RefuseUnsupported("its translation is too long");
      NoteLength(length);

      String out;
      if (out.EnsureBufferSize(static_cast<uint32>(length) + 1).IsError()) return OutOfMemory();
      auto copy = [&](uint64 i, const String& what)
      {
         if ((i > 0) && (i % ERE_RUN_BREAK_INTERVAL == 0)) out += "()";
         out += what;
      };
      if (end < 0)
      {
         for (uint32 i = 1; i < start; i++) copy(i - 1, unit);
         copy(copies - 1, loopUnit);
         out += (start == 0) ? '*' : '+';
      }
      else
      {
         for (uint32 i = 0; i < start; i++) copy(i, unit);
         for (int32 i = static_cast<int32>(start); i < end; i++)
         {
            copy(static_cast<uint64>(i), unit);
            out += '?';
         }
      }
      if (out.Length() != length) return OutOfMemory();
      piece.text.SwapContents(out);
      piece.single = false;
      return B_NO_ERROR;
   }

   // "[:name:]", "[.x.]" or "[=x=]" after its opening two characters; _p is past them.
   status_t ReadBracketSymbol(EreBracketTokenType type, ExpressionCharacterSet& set)
   {
      const char delimiter = (type == EreBracketTokenType::OpenClass)       ? ':'
                             : (type == EreBracketTokenType::OpenCollating) ? '.'
                                                                            : '=';
      char name[ERE_CLASS_NAME_LIMIT];
      if (*_p == '\0') return Refuse("a bracket expression is not closed");
      uint32 i = 0;
      for (;; i++)
      {
         if (i >= ERE_CLASS_NAME_LIMIT) return Refuse("a bracket expression is not closed");
         const char ch = *_p++;
         if (*_p == '\0') return Refuse("a bracket expression is not closed");
         if ((ch == delimiter) && (*_p == ']')) break;
         name[i] = ch;
      }
      _p++;
      name[i] = '\0';
      if (type == EreBracketTokenType::OpenCollating)
         return RefuseUnsupported("collating symbols ([.x.]) are not supported");
      if (type == EreBracketTokenType::OpenEquivalence)
         return RefuseUnsupported("equivalence classes ([=x=]) are not supported");
      return AddEreNamedClass(name, set) ? B_NO_ERROR : Refuse("it names an unknown character class");
   }

   // One element of a bracket expression: a character, or a class added to classSet. _p is at the token.
   status_t ReadBracketElement(const EreBracketToken& token, bool acceptHyphen, bool& isClass, uint32& ch,
                               ExpressionCharacterSet& classSet)
   {
      isClass = false;
      _p += token.length;
      if ((token.type == EreBracketTokenType::OpenClass) || (token.type == EreBracketTokenType::OpenCollating) ||
          (token.type == EreBracketTokenType::OpenEquivalence))
      {
         isClass = true;
         return ReadBracketSymbol(token.type, classSet);
      }
      if ((token.type == EreBracketTokenType::Range) && (!acceptHyphen) &&
          (PeekEreBracketToken(_p).type != EreBracketTokenType::Close))
         return Refuse("a range in a bracket expression is malformed");
      ch = token.c;
      return B_NO_ERROR;
   }

   // Called at "[" (the current token, _p past it); leaves _p past its "]". negated: it takes the characters that
   // are not in the set.
   status_t ReadBracket(ExpressionCharacterSet& set, bool& negated)
   {
      EreBracketToken token = PeekEreBracketToken(_p);
      if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
      negated = false;
      if (token.type == EreBracketTokenType::NonMatch)
      {
         negated = true;
         _p += token.length;
         token = PeekEreBracketToken(_p);
         if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
      }
      if (token.type == EreBracketTokenType::Close) token.type = EreBracketTokenType::Char; // a first "]" is itself

      for (bool first = true;; first = false)
      {
         bool startIsClass;
         uint32 startChar = 0;
         status_t ret = ReadBracketElement(token, first, startIsClass, startChar, set);
         if (ret.IsError()) return ret;
         token = PeekEreBracketToken(_p);

         bool isRange = false;
         EreBracketToken endToken;
         if (!startIsClass)
         {
            if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
            if (token.type == EreBracketTokenType::Range)
            {
               endToken = PeekEreBracketToken(_p + token.length);
               if (endToken.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
               if (endToken.type == EreBracketTokenType::Close)
                  token.type = EreBracketTokenType::Char; // a "-" before the closing "]" is itself
               else
               {
                  _p += token.length;
                  isRange = true;
               }
            }
         }

         if (isRange)
         {
            bool endIsClass;
            uint32 endChar = 0;
            ExpressionCharacterSet ignored;
            if ((ret = ReadBracketElement(endToken, true, endIsClass, endChar, ignored)).IsError()) return ret;
            if (endIsClass) return Refuse("a range in a bracket expression ends in a class");
            const uint32 lo = GetCharacterRangeValue(startChar), hi = GetCharacterRangeValue(endChar);
            if (lo > hi) return Refuse("a range in a bracket expression runs backwards");
            if (set.AddRange(lo, hi).IsError()) return OutOfMemory();
            token = PeekEreBracketToken(_p);
         }
         else if ((!startIsClass) && (set.Add(startChar).IsError()))
            return OutOfMemory();

         if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
         if (token.type == EreBracketTokenType::Close) break;
      }
      _p += token.length; // the "]"; the caller fetches the token after it
      return B_NO_ERROR;
   }

   const char* const _start;
   const char* _p;
   const bool _ignoreCase;
   const bool _exactCharacters; // the expression uses "\B" (see Read())
   EreToken _token;
   const char* _why = nullptr;
   bool _malformed = false;
   uint64 _longest = 0; // the longest part of the translation built so far
};

} // namespace

status_t TranslateExtendedExpression(const char* expression, TranslatedExpression& ret, bool ignoreCase)
{
   ExtendedExpressionReader reader(expression, ignoreCase);
   ret.engineText.Clear();
   ret.why = nullptr;
   ret.malformed = false;
   const status_t status = reader.Read(ret.engineText);
   ret.work = reader.GetWork();
   if (status.IsError())
   {
      ret.engineText.Clear();
      ret.why = reader.GetWhy();
      ret.malformed = reader.IsMalformed();
   }
   return status;
}

} // namespace corvid
