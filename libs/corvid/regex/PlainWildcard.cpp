#include "corvid/regex/PlainWildcard.h"

#include <algorithm>
#include <cstring>

#include "corvid/regex/MatchCharacters.h"

namespace corvid
{

namespace
{

// "?" in a compiled piece: a byte that no canonical text holds.
constexpr uint8 ANY_CHARACTER_BYTE = 0xFF;

bool IsAsciiPunctuation(char c)
{
   return ((c >= '!') && (c <= '/')) || ((c >= ':') && (c <= '@')) || ((c >= '[') && (c <= '`')) ||
          ((c >= '{') && (c <= '~'));
}

// Whether the piece [p, end) of a body (no unescaped "*") holds no "?": literal characters alone.
bool IsLiteralBodyPiece(const char* p, const char* end)
{
   for (; p < end; p++)
   {
      if (*p == '?') return false;
      if ((*p == '\\') && (p + 1 < end)) p++;
   }
   return true;
}

} // namespace

bool PlainWildcard::IsPlainBody(const char* body, bool& retWithinBounds)
{
   uint32 starredAlternatives = 0, triedPieceBytes = 0;
   const char* piece = body;        // the piece being read
   const char* firstStar = nullptr; // in the alternative being read
   for (const char* p = body;; p++)
   {
      const char c = *p;
      if ((c == '*') || (c == ',') || (c == '\0'))
      {
         // A piece between two "*" is looked for; one of literal characters costs a linear search only.
         if ((c == '*') && (firstStar) && (!IsLiteralBodyPiece(piece, p)))
            triedPieceBytes +=
                static_cast<uint32>(std::min<size_t>(p - piece, MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES + 1));
         triedPieceBytes = std::min(triedPieceBytes, MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES + 1);
         if (c == '*')
         {
            if (firstStar == nullptr) firstStar = p;
            piece = p + 1;
            continue;
         }
         if (firstStar) starredAlternatives = std::min(starredAlternatives + 1, UINT32_MAX - 1);
         if (c == '\0')
         {
            retWithinBounds = (starredAlternatives <= MAX_PLAIN_WILDCARD_STARRED_ALTERNATIVES) &&
                              (triedPieceBytes <= MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES);
            return true;
         }
         piece = p + 1;
         firstStar = nullptr;
         continue;
      }
      if (strchr("[](){}^$|", c)) return false;
      if (c == '\\')
      {
         const char next = p[1];
         if (next == '\0') continue;                                // a trailing backslash stands for itself
         const bool leadingLessThan = (p == body) && (next == '<'); // dropped by the translation
         if ((!leadingLessThan) && ((!IsAsciiPunctuation(next)) || (strchr("<>`'", next)))) return false;
         p++;
      }
   }
}

status_t PlainWildcard::SetBody(const char* body, bool foldCase)
{
   _bytes.Clear();
   _pieces.Clear();
   _alternatives.Clear();
   _matchWork = 0;
   const uint32 bodyLength = static_cast<uint32>(strlen(body));
   if (_bytes.EnsureBufferSize(2 * bodyLength + 1).IsError()) return B_OUT_OF_MEMORY; // a stray byte takes two

   uint64 work = 1;
   Alternative alt{0, 0, false};
   Piece piece{0, 0, 0, false};
   // Ends the piece being read. A middle one (between two "*") is looked for, and dropped when empty (it matches
   // anywhere); the first and the last are matched where the text starts and ends.
   auto endPiece = [&](bool middle) -> status_t
   {
      piece.length = _bytes.Length() - piece.offset;
      if ((!middle) || (piece.length > 0))
      {
         if (_pieces.AddTail(piece).IsError()) return B_OUT_OF_MEMORY;
         alt.numPieces++;
         work += 1 + (((middle) && (piece.hasAny)) ? piece.length : 0);
      }
      piece = Piece{_bytes.Length(), 0, 0, false};
      return B_NO_ERROR;
   };
   for (const char* p = body;; p++)
   {
      const char c = *p;
      if ((c == '\0') || (c == ','))
      {
         if ((endPiece(false).IsError()) || (_alternatives.AddTail(alt).IsError())) return B_OUT_OF_MEMORY;
         work++;
         if (c == '\0') break;
         alt = Alternative{_pieces.GetNumItems(), 0, false};
         continue;
      }
      if (c == '*')
      {
         if (endPiece(alt.starred).IsError()) return B_OUT_OF_MEMORY;
         alt.starred = true;
         continue;
      }
      piece.numCharacters++;
      if (c == '?')
      {
         _bytes += static_cast<char>(ANY_CHARACTER_BYTE);
         piece.hasAny = true;
         continue;
      }
      if ((c == '\\') && (p[1] != '\0'))
      {
         _bytes += *++p; // escaped punctuation: itself
         continue;
      }
      const uint8* q = reinterpret_cast<const uint8*>(p);
      uint32 ch = ReadCharacter(q, q + 4); // stops at the NUL: no sequence holds one
      p = reinterpret_cast<const char*>(q) - 1;
      if ((foldCase) && (ch >= 'A') && (ch <= 'Z')) ch += 'a' - 'A';
      uint8 bytes[4];
      const uint32 n = WriteCanonicalCharacter(ch, bytes);
      for (uint32 i = 0; i < n; i++) _bytes += static_cast<char>(bytes[i]);
   }
   _matchWork = static_cast<uint32>(std::min<uint64>(work, UINT32_MAX));
   return B_NO_ERROR;
}

const char* PlainWildcard::MatchPieceAt(const Piece& piece, const char* t, const char* limit, uint64& steps) const
{
   const uint8* p = reinterpret_cast<const uint8*>(_bytes.Cstr()) + piece.offset;
   const uint8* const end = p + piece.length;
   for (; p < end; p++)
   {
      steps++;
      if (t >= limit) return nullptr;
      if (*p == ANY_CHARACTER_BYTE)
      {
         const uint32 n = GetCanonicalCharacterLength(static_cast<uint8>(*t));
         if (static_cast<size_t>(limit - t) < n) return nullptr;
         t += n;
      }
      else if (static_cast<uint8>(*t++) != *p)
         return nullptr;
   }
   return t;
}

// A character of the piece can start only where a character of the text does (see MatchCharacters.h), so a piece
// of literal characters is found by a plain search, and one with "?" is tried where each character starts.
const char* PlainWildcard::FindPiece(const Piece& piece, const char* from, const char* limit, const char*& retAfter,
                                     uint64& steps) const
{
   if (!piece.hasAny)
   {
      const char* found = (static_cast<size_t>(limit - from) < piece.length)
                              ? nullptr
                              : static_cast<const char*>(memmem(from, static_cast<size_t>(limit - from),
                                                                _bytes.Cstr() + piece.offset, piece.length));
      steps += static_cast<uint64>((found ? found + piece.length : limit) - from) + 1;
      retAfter = found ? found + piece.length : nullptr;
      return found;
   }
   for (const char* t = from; t < limit;)
   {
      retAfter = MatchPieceAt(piece, t, limit, steps);
      if (retAfter) return t;
      t += GetCanonicalCharacterLength(static_cast<uint8>(*t));
   }
   return nullptr;
}

// Taking each piece at its first place leaves the most text to the pieces after it, so no place is tried twice.
bool PlainWildcard::MatchAlternative(const Alternative& alt, const char* text, const char* end, uint64& steps) const
{
   const Piece* const pieces = &_pieces[alt.firstPiece];
   if (!alt.starred) return MatchPieceAt(pieces[0], text, end, steps) == end;

   const Piece& first = pieces[0];
   const Piece& last = pieces[alt.numPieces - 1];
   if (static_cast<size_t>(end - text) < first.numCharacters + last.numCharacters) return false;
   const char* t = MatchPieceAt(first, text, end, steps);
   if (t == nullptr) return false;

   // The last piece takes the text's last characters, after the first piece.
   const char* lastStart = end;
   for (uint32 i = 0; i < last.numCharacters; i++)
   {
      if (lastStart == t) return false;
      do {
         lastStart--;
         steps++;
      } while ((lastStart > t) && (IsContinuationByte(static_cast<uint8>(*lastStart))));
   }
   if (MatchPieceAt(last, lastStart, end, steps) != end) return false;

   for (uint32 i = 1; i + 1 < alt.numPieces; i++)
   {
      const char* after;
      if (FindPiece(pieces[i], t, lastStart, after, steps) == nullptr) return false;
      t = after;
   }
   return true;
}

bool PlainWildcard::Match(const char* text, size_t length, uint64& steps) const
{
   for (const Alternative& alt : _alternatives)
   {
      steps++;
      if (MatchAlternative(alt, text, text + length, steps)) return true;
   }
   return false;
}

} // namespace corvid
