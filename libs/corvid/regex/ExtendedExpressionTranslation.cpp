#include "corvid/regex/ExtendedExpressionTranslation.h"

#include <algorithm>
#include <cstring>

#include "corvid/util/AsciiCharacters.h"

namespace corvid
{

namespace
{

// The reader follows regcomp()'s own reading of REG_EXTENDED (the C library's tokenizer and recursive descent), so
// that what it refused stays refused and what it accepted means the same texts. Its output uses only what the engine
// reads the same way in every mode: bytes as "\xHH" (letters and digits as themselves), bracket expressions of such
// bytes and ranges, ".", "(", ")", "|", "*", "+", "?", "^", "$", "\b" and "\B". Counted repetitions are written out,
// so the engine's limits on counts never apply and its program is what the text says.

constexpr int32 ERE_DUP_MAX = 0x7FFF;       // the largest count regcomp() takes ({m,n} beyond it is refused)
constexpr int32 ERE_NUMBER_MISSING = -1;    // no digits before "," or "}"
constexpr int32 ERE_NUMBER_MALFORMED = -2;  // anything but digits, or the end of the text
constexpr uint32 ERE_CLASS_NAME_LIMIT = 32; // regcomp()'s buffer for the name in "[:name:]"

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
   uint8 c = 0;      // the byte a Char token stands for
   uint8 length = 0; // bytes of expression text it takes
};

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
      t.c = c;
      t.length = 1;
      t.type = LookUpEreSpelling(ERE_OPERATORS, c, EreTokenType::Char);
      return t;
   }
   t.c = static_cast<uint8>(p[1]);
   if (t.c == 0)
   {
      t.type = EreTokenType::TrailingBackslash;
      t.length = 1;
      return t;
   }
   t.length = 2;
   t.type = ((t.c >= '1') && (t.c <= '9')) ? EreTokenType::BackReference
                                           : LookUpEreSpelling(ERE_ESCAPES, t.c, EreTokenType::Char);
   return t;
}

/** A set of bytes (a bracket expression or a class). */
class EreByteSet
{
public:
   void Add(uint8 b) { _bits[b >> 6] |= (1ULL << (b & 63)); }
   void AddRange(uint32 lo, uint32 hi)
   {
      for (uint32 b = lo; b <= hi; b++) Add(static_cast<uint8>(b));
   }
   bool Has(uint32 b) const { return (_bits[b >> 6] >> (b & 63)) & 1; }
   void Invert()
   {
      for (uint64& w : _bits) w = ~w;
   }

private:
   uint64 _bits[4] = {0, 0, 0, 0};
};

// The classes of the C locale (regcomp() asks <ctype.h>, which in that locale knows ASCII only).
bool AddEreNamedClass(const char* name, EreByteSet& set)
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
         for (const char* r = nc.ranges; *r; r += 2) set.AddRange(static_cast<uint8>(r[0]), static_cast<uint8>(r[1]));
         if (strcmp(name, "cntrl") == 0) set.Add(0);
         return true;
      }
   return false;
}

/** A translated part of the expression: its engine text (empty: it matches the empty text only), and whether a
 *  repetition operator may follow it as it stands. */
struct ErePiece
{
   String text;
   bool single = false;
};

bool AppendEreText(String& to, const String& s)
{
   const uint32 n = s.Length(), before = to.Length();
   if (n == 0) return true;
   if ((n >= to.GetBufferSize() - before) && (to.EnsureBufferSize(before + n + 1 + before / 2).IsError())) return false;
   to += s;
   return to.Length() == before + n;
}

bool AppendEreText(String& to, const char* s, uint32 n)
{
   return AppendEreText(to, String(s, n));
}

// "(" inner ")".
bool AppendEreGroup(String& to, const String& inner)
{
   return (AppendEreText(to, "(", 1)) && (AppendEreText(to, inner)) && (AppendEreText(to, ")", 1));
}

// One byte inside a bracket expression.
bool AppendEreByte(String& to, uint8 b)
{
   if (IsAsciiAlnum(static_cast<char>(b)))
   {
      const char c = static_cast<char>(b);
      return AppendEreText(to, &c, 1);
   }
   static const char hex[] = "0123456789abcdef";
   const char buf[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
   return AppendEreText(to, buf, 4);
}

// One byte standing for itself. A byte above 0x7F is written as a bracket expression of it and NUL, which no text
// holds: the engine reads a lone such byte as a literal, and where alternatives begin with the same such literals
// it takes them out in front in a form that no longer reads them as single bytes ("\xe9|\xe9b" then failed to
// match "\xe9").
bool AppendEreLiteral(String& to, uint8 b)
{
   if (b < 0x80) return AppendEreByte(to, b);
   return (AppendEreText(to, "[\\x00", 5)) && (AppendEreByte(to, b)) && (AppendEreText(to, "]", 1));
}

bool WriteEreByteSet(const EreByteSet& set, ErePiece& out)
{
   out.text.Clear();
   out.single = true;
   uint32 numRanges = 0, numBytes = 0;
   for (uint32 b = 0; b < 256; b++)
      if (set.Has(b))
      {
         numBytes++;
         if ((b == 0) || (!set.Has(b - 1))) numRanges++;
      }
   if (numBytes == 256) return AppendEreText(out.text, ".", 1);
   if (numBytes == 1)
   {
      for (uint32 b = 0; b < 256; b++)
         if (set.Has(b)) return AppendEreLiteral(out.text, static_cast<uint8>(b));
   }
   if (numBytes == 0) return AppendEreText(out.text, "[^\\x00-\\xff]", 12); // not made by any bracket expression
   if (!AppendEreText(out.text, "[", 1)) return false;
   for (uint32 b = 0; b < 256;)
   {
      if (!set.Has(b))
      {
         b++;
         continue;
      }
      uint32 e = b;
      while ((e + 1 < 256) && (set.Has(e + 1))) e++;
      if (!AppendEreByte(out.text, static_cast<uint8>(b))) return false;
      if (e > b)
      {
         if ((e > b + 1) && (!AppendEreText(out.text, "-", 1))) return false;
         if (!AppendEreByte(out.text, static_cast<uint8>(e))) return false;
      }
      b = e + 1;
   }
   return AppendEreText(out.text, "]", 1);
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
   uint8 c = 0;
   uint8 length = 0;
};

// Inside a bracket expression: "-", "]" and "^", and "[" before ".", "=" or ":"; any other byte stands for itself.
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
   t.c = c;
   t.length = 1;
   t.type = LookUpEreSpelling(ERE_BRACKET_OPERATORS, c, EreBracketTokenType::Char);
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
   explicit ExtendedExpressionReader(const char* expression) : _start(expression), _p(expression) { Fetch(); }

   status_t Read(String& out)
   {
      ErePiece whole;
      const status_t ret = ReadAlternation(0, whole);
      if (ret.IsError()) return ret;
      out.SwapContents(whole.text);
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
      return AppendEreText(to, piece) ? B_NO_ERROR : OutOfMemory();
   }

   void NoteLength(uint64 n) { _longest = std::max(_longest, n); }

   bool AtBranchEnd(uint32 nest) const
   {
      return (_token.type == EreTokenType::Alt) || (_token.type == EreTokenType::End) ||
             ((nest > 0) && (_token.type == EreTokenType::CloseGroup));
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
      }
      return B_NO_ERROR;
   }

   status_t ReadBranch(uint32 nest, ErePiece& out)
   {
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
            if ((ret = AppendPiece(out.text, next.text)).IsError()) return ret;
            out.single = false;
         }
      }
      return B_NO_ERROR;
   }

   // One atom with the repetitions that follow it, or one anchor.
   status_t ReadExpression(uint32 nest, ErePiece& out)
   {
      out.text.Clear();
      out.single = true;
      EreByteSet set;
      bool isSet = false;
      status_t ret;
      switch (_token.type)
      {
      case EreTokenType::Char:
      case EreTokenType::CloseGroup:    // only here when no group is open: a ")" of its own stands for itself
      case EreTokenType::CloseInterval: // a "}" of its own stands for itself
         if (!AppendEreLiteral(out.text, _token.c)) return OutOfMemory();
         break;
      case EreTokenType::OpenGroup:
         if ((ret = ReadGroup(nest + 1, out)).IsError()) return ret;
         break;
      case EreTokenType::OpenBracket:
         if ((ret = ReadBracket(set)).IsError()) return ret;
         isSet = true;
         break;
      case EreTokenType::Period:
         if (!AppendEreText(out.text, ".", 1)) return OutOfMemory();
         break;
      case EreTokenType::WordChar:
      case EreTokenType::NotWordChar:
         (void)AddEreNamedClass("alnum", set);
         set.Add('_');
         if (_token.type == EreTokenType::NotWordChar) set.Invert();
         isSet = true;
         break;
      case EreTokenType::SpaceChar:
      case EreTokenType::NotSpaceChar:
         (void)AddEreNamedClass("space", set);
         if (_token.type == EreTokenType::NotSpaceChar) set.Invert();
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
         if (!AppendEreText(out.text, a, static_cast<uint32>(strlen(a)))) return OutOfMemory();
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
      if ((isSet) && (!WriteEreByteSet(set, out))) return OutOfMemory();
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
      String unit;
      if (piece.single)
         unit.SwapContents(piece.text);
      else if (!AppendEreGroup(unit, piece.text))
         return OutOfMemory();

      const uint64 copies = (end < 0) ? std::max<uint32>(start, 1) : static_cast<uint64>(end);
      const uint64 length = copies * unit.Length() + ((end < 0) ? 1 : static_cast<uint64>(end) - start);
      if (length > MAX_TRANSLATED_EXPRESSION_LENGTH) return RefuseUnsupported("its translation is too long");
      NoteLength(length);

      String out;
      if (out.EnsureBufferSize(static_cast<uint32>(length) + 1).IsError()) return OutOfMemory();
      if (end < 0)
      {
         for (uint32 i = 1; i < start; i++) out += unit;
         out += unit;
         out += (start == 0) ? '*' : '+';
      }
      else
      {
         for (uint32 i = 0; i < start; i++) out += unit;
         for (int32 i = static_cast<int32>(start); i < end; i++)
         {
            out += unit;
            out += '?';
         }
      }
      if (out.Length() != length) return OutOfMemory();
      piece.text.SwapContents(out);
      piece.single = false;
      return B_NO_ERROR;
   }

   // "[:name:]", "[.x.]" or "[=x=]" after its opening two characters; _p is past them.
   status_t ReadBracketSymbol(EreBracketTokenType type, EreByteSet& set)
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

   // One element of a bracket expression: a byte, or a class added to classSet. _p is at the token.
   status_t ReadBracketElement(const EreBracketToken& token, bool acceptHyphen, bool& isClass, uint8& byte,
                               EreByteSet& classSet)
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
      byte = token.c;
      return B_NO_ERROR;
   }

   // Called at "[" (the current token, _p past it); leaves _p past its "]".
   status_t ReadBracket(EreByteSet& set)
   {
      EreBracketToken token = PeekEreBracketToken(_p);
      if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
      bool negated = false;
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
         uint8 startByte = 0;
         status_t ret = ReadBracketElement(token, first, startIsClass, startByte, set);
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
            uint8 endByte = 0;
            EreByteSet ignored;
            if ((ret = ReadBracketElement(endToken, true, endIsClass, endByte, ignored)).IsError()) return ret;
            if (endIsClass) return Refuse("a range in a bracket expression ends in a class");
            if (startByte > endByte) return Refuse("a range in a bracket expression runs backwards");
            set.AddRange(startByte, endByte);
            token = PeekEreBracketToken(_p);
         }
         else if (!startIsClass)
            set.Add(startByte);

         if (token.type == EreBracketTokenType::End) return Refuse("a bracket expression is not closed");
         if (token.type == EreBracketTokenType::Close) break;
      }
      _p += token.length; // the "]"; the caller fetches the token after it
      if (negated) set.Invert();
      return B_NO_ERROR;
   }

   const char* const _start;
   const char* _p;
   EreToken _token;
   const char* _why = nullptr;
   bool _malformed = false;
   uint64 _longest = 0; // the longest part of the translation built so far
};

} // namespace

status_t TranslateExtendedExpression(const char* expression, TranslatedExpression& ret)
{
   ExtendedExpressionReader reader(expression);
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
