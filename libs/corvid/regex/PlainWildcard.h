// PlainWildcard: a simple-mode wildcard body of texts, "*" and "?" only (with "," between alternatives and "\"
// before punctuation), matched without the expression engine, character by character over canonical texts (see
// MatchCharacters.h).
#ifndef CORVID_REGEX_PLAINWILDCARD_H
#define CORVID_REGEX_PLAINWILDCARD_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace corvid
{

/** Bounds within which a plain body costs no more to match than the engine's program for it would: each starred
 *  alternative is one pass over the text, and each piece of "?" or escapes between two "*" is tried at each place,
 *  at a cost of the text times its length. */
inline constexpr uint32 MAX_PLAIN_WILDCARD_STARRED_ALTERNATIVES = 64;
inline constexpr uint32 MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES = 256; // the pieces tried at each place, summed

class PlainWildcard
{
public:
   /** Whether the body (after any "~") is plain: texts separated by commas, with "*" and "?" as wildcards and
    *  backslashes only before punctuation that the engine reads as itself ("\<", "\>", "\`" and "\'" are word and
    *  text anchors there, "\" before a letter or digit a class or a back-reference). retWithinBounds tells whether
    *  it also keeps within the bounds above. */
   static bool IsPlainBody(const char* body, bool& retWithinBounds);

   /** Compiles a plain body; with foldCase, ASCII letters match in either case (the texts then come folded, see
    *  CanonicalText). B_OUT_OF_MEMORY when memory ran out. */
   status_t SetBody(const char* body, bool foldCase);

   /** Whether the canonical text matches one alternative. Adds the steps it took to steps: bytes compared, scanned or
    *  stepped over, and one per alternative. */
   bool Match(const char* text, size_t length, uint64& steps) const;

   /** The most steps Match() takes per byte of text, and per text whatever its length: a text of n bytes costs at
    *  most (n + 1) times this. */
   uint32 GetMatchWork() const { return _matchWork; }

private:
   struct Piece
   {
      uint32 offset;        // into _bytes
      uint32 length;        // bytes
      uint32 numCharacters; // characters it takes
      bool hasAny;          // holds "?"
   };
   struct Alternative
   {
      uint32 firstPiece;
      uint32 numPieces; // one without "*"; else the first, the looked-for middle ones, the last
      bool starred;
   };

   const char* MatchPieceAt(const Piece& piece, const char* t, const char* limit, uint64& steps) const;
   const char* FindPiece(const Piece& piece, const char* from, const char* limit, const char*& retAfter,
                         uint64& steps) const;
   bool MatchAlternative(const Alternative& alt, const char* text, const char* end, uint64& steps) const;

   String _bytes; // the pieces' canonical characters, "?" as ANY_CHARACTER_BYTE, escapes resolved
   Queue<Piece> _pieces;
   Queue<Alternative> _alternatives;
   uint32 _matchWork = 0;
};

} // namespace corvid

#endif
