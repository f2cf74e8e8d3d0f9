#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "qorvcommon/controlpoints/AddressInfoRowTables.h"
#include "qorvcommon/controlpoints/AddressPattern.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ValueCategoryDefaults.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

constexpr int16 TOKEN_INFO = static_cast<int16>(0x8004);
constexpr int16 TOKEN_MASTER = static_cast<int16>(0x8006);
constexpr int16 TOKEN_SELECT = static_cast<int16>(0x8027);
constexpr int16 TOKEN_ASCII = static_cast<int16>(0x8090);
constexpr int16 TOKEN_NORMALIZED = static_cast<int16>(0x80B6);

constexpr uint32 NUM_CATEGORY_TOKENS = 0x80D3 - 0x8000;

constexpr uint32 CountTableRows()
{
   uint32 n = 0;
   for (const AddressInfoRowTable& t : _addressInfoRowTables) n += t.numRows;
   return n;
}

constexpr uint32 CountTablePatterns()
{
   uint32 n = 0;
   for (const AddressInfoRowTable& t : _addressInfoRowTables)
      for (uint32 r = 0; r < t.numRows; r++)
      {
         n++;
         for (const char* p = t.rows[r].patterns; *p; p++)
            if (*p == ';') n++;
      }
   return n;
}

constexpr uint32 NUM_TABLE_ROWS = CountTableRows();
constexpr uint32 NUM_TABLE_PATTERNS = CountTablePatterns();
constexpr uint32 FAMILY_SIZE = 8; // rows indexed by their number of tokens, 1 to 8

bool IsCategoryToken(int16 token)
{
   return (token < 0) && (token <= LAST_CATEGORY_TOKEN);
}

uint32 CategorySlot(int16 token)
{
   return static_cast<uint32>(static_cast<uint16>(token)) - 0x8000;
}

// A pattern registered under one possible first token.
struct PatternEntry
{
   const AddressPattern* pattern;
   const ControlPointAddressInfo* row;
};

// The index below the first token: a node either splits the token at one position into intervals whose tokens the
// same patterns accept there (each interval leading to a further node), or, as a leaf, holds the few patterns left
// to try, in table order.
struct IndexNode
{
   int32 position; // LEAF for a leaf
   uint32 first;   // the node's first interval, or a leaf's first candidate
   uint32 count;
};

struct IndexInterval
{
   int16 low; // the interval runs from here up to the next interval's low
   uint32 node;
};

constexpr int32 LEAF = -1;
// A node with this many patterns or fewer is a leaf: trying them is as quick as splitting further.
constexpr uint32 MAX_LEAF_PATTERNS = 2;
// Bound of the index's candidate lists (each pattern appears in every interval it accepts): well above what the
// tables need; beyond it the lookup stays on the first-token entries.
constexpr uint32 MAX_INDEX_CANDIDATES = 1u << 16;

class Catalogue
{
public:
   Catalogue()
   {
      BuildFamily(_infoRows, _infoFamily, 0);
      BuildFamily(_normalizedRows, _normalizedFamily, 0);
      BuildFamily(_asciiRows, _asciiFamily, 0);
      BuildFamily(_masterRows, _masterFamily, 0);
      BuildFamilyRow(_selectRow1, _selectRow1Text, _selectRow1Text.firstNumTokens, 2);
      BuildFamilyRow(_selectRow2, _selectRow2Text, _selectRow2Text.firstNumTokens, 3);

      uint32 rowIndex = 0, patternIndex = 0;
      for (const AddressInfoRowTable& t : _addressInfoRowTables)
         for (uint32 r = 0; r < t.numRows; r++, rowIndex++)
         {
            BuildTableRow(rowIndex, t.rows[r]);
            patternIndex = CompilePatterns(t.rows[r].patterns, &_rows[rowIndex], patternIndex);
         }
      _numPatterns = patternIndex;
      IndexByFirstToken();
      _indexReady = BuildIndex().IsOK();
      // The lookups read the arrays: what the build laid out is no longer needed.
      _nodes.Clear(true);
      _intervals.Clear(true);
      _candidates.Clear(true);
   }

   const ControlPointAddressInfo& Blank() const { return _blank; }
   const ControlPointAddressInfo& SelectRow1() const { return _selectRow1; }
   const ControlPointAddressInfo& SelectRow2() const { return _selectRow2; }
   const ControlPointAddressInfo* InfoRow(uint32 nt) const { return FamilyRow(_infoRows, _infoFamily, nt); }
   const ControlPointAddressInfo* NormalizedRow(uint32 nt) const
   {
      return FamilyRow(_normalizedRows, _normalizedFamily, nt);
   }
   const ControlPointAddressInfo* AsciiRow(uint32 nt) const { return FamilyRow(_asciiRows, _asciiFamily, nt); }
   const ControlPointAddressInfo* MasterRow(uint32 nt) const { return FamilyRow(_masterRows, _masterFamily, nt); }

   /** The row of the first table pattern that matches, or null: the index leads from the first token through the
    *  tokens that tell the patterns apart to the few patterns that can match, which are tried in table order. */
   const ControlPointAddressInfo* FindTableRow(const ControlPointAddress& a) const
   {
      const int16 t0 = a.GetToken(0);
      if (IsCategoryToken(t0) == false) return nullptr;
      const uint32 slot = CategorySlot(t0);
      if (!_indexReady) return FindAmongFirstTokenEntries(a, slot);

      const IndexNode* node = &_nodeArray[_rootNodes[slot]];
      while (node->position != LEAF)
      {
         // The last interval that starts at or below the token (the first starts at the lowest token).
         const int16 t = a.GetToken(static_cast<uint32>(node->position));
         uint32 lo = node->first, hi = node->first + node->count;
         while (hi - lo > 1)
         {
            const uint32 mid = lo + (hi - lo) / 2;
            if (_intervalArray[mid].low <= t)
               lo = mid;
            else
               hi = mid;
         }
         node = &_nodeArray[_intervalArray[lo].node];
      }
      for (uint32 i = node->first; i < node->first + node->count; i++)
         if (_candidateArray[i].pattern->Matches(a)) return _candidateArray[i].row;
      return nullptr;
   }

   /** The same answer by trying every table pattern in table order: the reference of the index. */
   const ControlPointAddressInfo* FindTableRowByScan(const ControlPointAddress& a) const
   {
      for (uint32 i = 0; i < _numPatterns; i++)
         if (_patterns[i].Matches(a)) return _patternRows[i];
      return nullptr;
   }

   uint32 CountMatches(const ControlPointAddress& a) const
   {
      uint32 n = 0;
      for (uint32 i = 0; i < _numPatterns; i++)
         if (_patterns[i].Matches(a)) n++;
      return n;
   }

   status_t GetAllRows(Queue<const ControlPointAddressInfo*>& ret) const
   {
      status_t err;
      for (const ControlPointAddressInfo& r : _rows)
         if ((err = ret.AddTail(&r)).IsError()) return err;
      if ((err = ret.AddTail(&_selectRow1)).IsError()) return err;
      if ((err = ret.AddTail(&_selectRow2)).IsError()) return err;
      const struct
      {
         const ControlPointAddressInfo* rows;
         const AddressInfoFamilyText* text;
      } families[] = {{_infoRows, &_infoFamily},
                      {_normalizedRows, &_normalizedFamily},
                      {_asciiRows, &_asciiFamily},
                      {_masterRows, &_masterFamily}};
      for (const auto& f : families)
         for (uint32 nt = f.text->firstNumTokens; nt <= f.text->lastNumTokens; nt++)
            if ((err = ret.AddTail(&f.rows[nt - 1])).IsError()) return err;
      return B_NO_ERROR;
   }

   AddressInfoCatalogueStats GetStats() const
   {
      const uint32 numNodes = _indexReady ? _numNodes : 0u;
      uint32 maxLeaf = 0;
      for (uint32 i = 0; i < numNodes; i++)
         if (_nodeArray[i].position == LEAF) maxLeaf = std::max(maxLeaf, _nodeArray[i].count);
      return AddressInfoCatalogueStats{NUM_TABLE_ROWS, 2 + 3 * 7 + 8, _numPatterns, _numBuildErrors, numNodes, maxLeaf};
   }

private:
   static constexpr AddressInfoFamilyText _selectRow1Text = qorvcommon::_selectRow1;
   static constexpr AddressInfoFamilyText _selectRow2Text = qorvcommon::_selectRow2;

   static const ControlPointAddressInfo* FamilyRow(const ControlPointAddressInfo (&rows)[FAMILY_SIZE],
                                                   const AddressInfoFamilyText& f, uint32 nt)
   {
      return ((nt >= f.firstNumTokens) && (nt <= f.lastNumTokens)) ? &rows[nt - 1] : nullptr;
   }

   void BuildFamily(ControlPointAddressInfo (&rows)[FAMILY_SIZE], const AddressInfoFamilyText& f, uint8 isolateIndex)
   {
      for (uint32 nt = f.firstNumTokens; nt <= f.lastNumTokens; nt++) BuildFamilyRow(rows[nt - 1], f, nt, isolateIndex);
   }

   static void BuildFamilyRow(ControlPointAddressInfo& row, const AddressInfoFamilyText& f, uint32 nt,
                              uint8 isolateIndex)
   {
      row = ControlPointAddressInfo(MakeFourCharCode("qnw0"), static_cast<CPSetPolicy>(f.setPolicy),
                                    static_cast<CPSynthesisPolicy>(f.synthesisPolicy), MakeCPFlags(f.flags),
                                    ISOLATE_CATEGORY_UNKNOWN, ISOLATE_CATEGORY_UNKNOWN, isolateIndex, f.valueCategory,
                                    static_cast<int>(nt), &GetDefaultValueForCategory(f.valueCategory));
   }

   void BuildTableRow(uint32 rowIndex, const AddressInfoRowText& t)
   {
      int16 iso1 = ISOLATE_CATEGORY_UNKNOWN, iso2 = ISOLATE_CATEGORY_UNKNOWN;
      if (ParseIsolate(t.isolate, iso1, iso2).IsError()) _numBuildErrors++;

      // rows of the categories with several defaults carry their own, so the category default is asked only here
      const ControlPointValue* dflt = &GetSharedEmptyControlPointValue();
      if (strcmp(t.defaultValue, "category") == 0)
         dflt = &GetDefaultValueForCategory(t.valueCategory);
      else
      {
         if (ParseOwnDefault(t.defaultValue, _ownDefaults[rowIndex]).IsOK())
            dflt = &_ownDefaults[rowIndex];
         else
            _numBuildErrors++;
      }

      _rows[rowIndex] = ControlPointAddressInfo(MakeFourCharCode(t.windowType), static_cast<CPSetPolicy>(t.setPolicy),
                                                static_cast<CPSynthesisPolicy>(t.synthesisPolicy), MakeCPFlags(t.flags),
                                                iso1, iso2, t.isolateIndex, t.valueCategory, t.numTokens, dflt);
      if (strlen(t.windowType) != 4) _numBuildErrors++;
   }

   // "-" or "Word/Word".
   static status_t ParseIsolate(const char* text, int16& iso1, int16& iso2)
   {
      if (strcmp(text, "-") == 0) return B_NO_ERROR;
      const char* slash = strchr(text, '/');
      if (slash == nullptr) return B_BAD_ARGUMENT;
      if (GetTokenForAddressWord(text, static_cast<uint32>(slash - text), iso1).IsError()) return B_BAD_ARGUMENT;
      return GetTokenForAddressWord(slash + 1, static_cast<uint32>(strlen(slash + 1)), iso2);
   }

   // "bool true", "float -30.0", "int32 250", "int64 0x20000005000000FA", "string \"*\"", "message empty".
   static status_t ParseOwnDefault(const char* text, ControlPointValue& v)
   {
      const char* arg = strchr(text, ' ');
      if (arg == nullptr) return B_BAD_ARGUMENT;
      const uint32 kindLength = static_cast<uint32>(arg - text);
      arg++;
      char* end = nullptr;
      errno = 0;
      if (strncmp(text, "bool", kindLength) == 0)
      {
         if (strcmp(arg, "true") == 0)
            v.SetValueBool(true);
         else if (strcmp(arg, "false") == 0)
            v.SetValueBool(false);
         else
            return B_BAD_ARGUMENT;
         return B_NO_ERROR;
      }
      if (strncmp(text, "float", kindLength) == 0)
      {
         const float32 f = strtof(arg, &end);
         if ((*end != '\0') || (errno != 0)) return B_BAD_ARGUMENT;
         v.SetValueFloat(f);
         return B_NO_ERROR;
      }
      if (strncmp(text, "int32", kindLength) == 0)
      {
         const long long i = strtoll(arg, &end, 0);
         if ((*end != '\0') || (errno != 0) || (i < INT32_MIN) || (i > INT32_MAX)) return B_BAD_ARGUMENT;
         v.SetValueInt32(static_cast<int32>(i));
         return B_NO_ERROR;
      }
      if (strncmp(text, "int64", kindLength) == 0)
      {
         const long long i = strtoll(arg, &end, 0);
         if ((*end != '\0') || (errno != 0)) return B_BAD_ARGUMENT;
         v.SetValueInt64(static_cast<int64>(i));
         return B_NO_ERROR;
      }
      if (strncmp(text, "string", kindLength) == 0)
      {
         const uint32 n = static_cast<uint32>(strlen(arg));
         if ((n < 2) || (arg[0] != '"') || (arg[n - 1] != '"')) return B_BAD_ARGUMENT;
         v.SetValueString(String(arg + 1, n - 2));
         return B_NO_ERROR;
      }
      if ((strncmp(text, "message", kindLength) == 0) && (strcmp(arg, "empty") == 0))
      {
         // the shared empty message, held by a reference that is not counted
         v.SetValueMessage(Ref<Message>(const_cast<Message*>(GetEmptyMessageRef()()), false));
         return B_NO_ERROR;
      }
      return B_BAD_ARGUMENT;
   }

   uint32 CompilePatterns(const char* text, const ControlPointAddressInfo* row, uint32 patternIndex)
   {
      const char* p = text;
      while (true)
      {
         const char* semi = strchr(p, ';');
         const uint32 length = semi ? static_cast<uint32>(semi - p) : static_cast<uint32>(strlen(p));
         char buf[128];
         if ((length >= sizeof(buf)) || (patternIndex >= NUM_TABLE_PATTERNS))
            _numBuildErrors++;
         else
         {
            memcpy(buf, p, length);
            buf[length] = '\0';
            if (_patterns[patternIndex].SetFromText(buf).IsOK())
               _patternRows[patternIndex++] = row;
            else
               _numBuildErrors++;
         }
         if (semi == nullptr) break;
         p = semi + 1;
      }
      return patternIndex;
   }

   // Registers each pattern under every category token its first position accepts (a counting sort by token).
   void IndexByFirstToken()
   {
      uint32 counts[NUM_CATEGORY_TOKENS] = {};
      for (uint32 i = 0; i < _numPatterns; i++)
         for (uint32 slot = 0; slot < NUM_CATEGORY_TOKENS; slot++)
            if (FirstAccepts(_patterns[i], slot)) counts[slot]++;

      uint32 total = 0;
      for (uint32 slot = 0; slot < NUM_CATEGORY_TOKENS; slot++)
      {
         _firstEntry[slot] = total;
         total += counts[slot];
      }
      _firstEntry[NUM_CATEGORY_TOKENS] = total;
      if (total > MAX_ENTRIES)
      {
         _numBuildErrors++;
         for (uint32& f : _firstEntry) f = 0;
         return;
      }

      uint32 next[NUM_CATEGORY_TOKENS];
      memcpy(next, _firstEntry, sizeof(next));
      for (uint32 i = 0; i < _numPatterns; i++)
         for (uint32 slot = 0; slot < NUM_CATEGORY_TOKENS; slot++)
            if (FirstAccepts(_patterns[i], slot)) _entries[next[slot]++] = PatternEntry{&_patterns[i], _patternRows[i]};
   }

   static bool FirstAccepts(const AddressPattern& p, uint32 slot)
   {
      return p.GetPosition(0).Matches(static_cast<int16>(static_cast<uint16>(0x8000 + slot)));
   }

   const ControlPointAddressInfo* FindAmongFirstTokenEntries(const ControlPointAddress& a, uint32 slot) const
   {
      for (uint32 i = _firstEntry[slot]; i < _firstEntry[slot + 1]; i++)
         if (_entries[i].pattern->Matches(a)) return _entries[i].row;
      return nullptr;
   }

   // Whether the pattern accepts the token at the position (a pattern shorter than that accepts any).
   static bool AcceptsAt(const AddressPattern& p, uint32 position, int16 token)
   {
      return (p.GetNumPositions() <= position) || (p.GetPosition(position).Matches(token));
   }

   // A root node for each first token, over its entries, splitting from the second token on; then the nodes,
   // intervals and candidates are laid out in plain arrays for the lookups.
   status_t BuildIndex()
   {
      status_t err;
      Queue<PatternEntry> entries;
      for (uint32 slot = 0; slot < NUM_CATEGORY_TOKENS; slot++)
      {
         entries.Clear();
         for (uint32 e = _firstEntry[slot]; e < _firstEntry[slot + 1]; e++)
            if ((err = entries.AddTail(_entries[e])).IsError()) return err;
         if ((err = BuildNode(entries, 1, _rootNodes[slot])).IsError()) return err;
      }
      _numNodes = _nodes.GetNumItems();
      if ((err = ToArray(_nodes, _nodeArray)).IsError()) return err;
      if ((err = ToArray(_intervals, _intervalArray)).IsError()) return err;
      return ToArray(_candidates, _candidateArray);
   }

   template <class T>
   static status_t ToArray(const Queue<T>& q, std::unique_ptr<T[]>& ret)
   {
      ret.reset(new (std::nothrow) T[q.GetNumItems() + 1]); // never empty
      if (ret == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 i = 0; i < q.GetNumItems(); i++) ret[i] = q[i];
      return B_NO_ERROR;
   }

   // The node for the patterns (in table order) from the position on. The bounds of every range at the position
   // cut the token space into intervals within which each pattern accepts all tokens or none; a position where
   // every pattern accepts everything is skipped. Recursion depth is at most the number of positions.
   status_t BuildNode(const Queue<PatternEntry>& patterns, uint32 position, uint32& retNode)
   {
      status_t err;
      Queue<int16> starts;
      for (; position < ControlPointAddress::NUM_TOKENS; position++)
      {
         if (patterns.GetNumItems() <= MAX_LEAF_PATTERNS) break;
         starts.Clear();
         for (uint32 i = 0; i < patterns.GetNumItems(); i++)
         {
            const AddressPattern& p = *patterns[i].pattern;
            if (p.GetNumPositions() <= position) continue;
            const AddressPatternPosition& pos = p.GetPosition(position);
            if (pos.any) continue;
            for (uint32 r = 0; r < pos.numRanges; r++)
            {
               if ((err = starts.AddTail(pos.low[r])).IsError()) return err;
               if ((pos.high[r] < INT16_MAX) && ((err = starts.AddTail(static_cast<int16>(pos.high[r] + 1))).IsError()))
                  return err;
            }
         }
         if (starts.HasItems()) break;
      }

      retNode = _nodes.GetNumItems();
      if ((err = _nodes.AddTail(IndexNode{LEAF, _candidates.GetNumItems(), 0})).IsError()) return err;
      if ((position >= ControlPointAddress::NUM_TOKENS) || (starts.IsEmpty()) ||
          (patterns.GetNumItems() <= MAX_LEAF_PATTERNS))
      {
         if (_candidates.GetNumItems() + patterns.GetNumItems() > MAX_INDEX_CANDIDATES) return B_OUT_OF_MEMORY;
         for (uint32 i = 0; i < patterns.GetNumItems(); i++)
            if ((err = _candidates.AddTail(patterns[i])).IsError()) return err;
         _nodes[retNode].count = patterns.GetNumItems();
         return B_NO_ERROR;
      }

      if ((err = starts.AddTail(INT16_MIN)).IsError()) return err;
      starts.Sort();
      Queue<int16> lows;
      for (uint32 i = 0; i < starts.GetNumItems(); i++)
         if ((i == 0) || (starts[i] != starts[i - 1]))
            if ((err = lows.AddTail(starts[i])).IsError()) return err;

      // The node's intervals are contiguous; their children come after them.
      const uint32 firstInterval = _intervals.GetNumItems();
      for (uint32 i = 0; i < lows.GetNumItems(); i++)
         if ((err = _intervals.AddTail(IndexInterval{lows[i], 0})).IsError()) return err;
      _nodes[retNode] = IndexNode{static_cast<int32>(position), firstInterval, lows.GetNumItems()};

      Queue<PatternEntry> accepting;
      for (uint32 i = 0; i < lows.GetNumItems(); i++)
      {
         accepting.Clear();
         for (uint32 j = 0; j < patterns.GetNumItems(); j++)
            if (AcceptsAt(*patterns[j].pattern, position, lows[i]))
               if ((err = accepting.AddTail(patterns[j])).IsError()) return err;
         uint32 child;
         if ((err = BuildNode(accepting, position + 1, child)).IsError()) return err;
         _intervals[firstInterval + i].node = child;
      }
      return B_NO_ERROR;
   }

   static constexpr uint32 MAX_ENTRIES = 2 * NUM_TABLE_PATTERNS;

   ControlPointAddressInfo _blank;
   ControlPointAddressInfo _selectRow1;
   ControlPointAddressInfo _selectRow2;
   ControlPointAddressInfo _infoRows[FAMILY_SIZE];
   ControlPointAddressInfo _normalizedRows[FAMILY_SIZE];
   ControlPointAddressInfo _asciiRows[FAMILY_SIZE];
   ControlPointAddressInfo _masterRows[FAMILY_SIZE];

   ControlPointValue _ownDefaults[NUM_TABLE_ROWS]; // built before the rows that point at them
   ControlPointAddressInfo _rows[NUM_TABLE_ROWS];

   AddressPattern _patterns[NUM_TABLE_PATTERNS];
   const ControlPointAddressInfo* _patternRows[NUM_TABLE_PATTERNS] = {};
   uint32 _numPatterns = 0;

   PatternEntry _entries[MAX_ENTRIES] = {};
   uint32 _firstEntry[NUM_CATEGORY_TOKENS + 1] = {};

   Queue<IndexNode> _nodes; // while the index is built; the lookups read the arrays
   Queue<IndexInterval> _intervals;
   Queue<PatternEntry> _candidates;
   uint32 _numNodes = 0;
   std::unique_ptr<IndexNode[]> _nodeArray;
   std::unique_ptr<IndexInterval[]> _intervalArray;
   std::unique_ptr<PatternEntry[]> _candidateArray;
   uint32 _rootNodes[NUM_CATEGORY_TOKENS] = {};
   bool _indexReady = false;

   uint32 _numBuildErrors = 0;
};

const Catalogue& GetCatalogue()
{
   static const Catalogue _catalogue;
   return _catalogue;
}

// The address without its first token; token 7 becomes 0.
ControlPointAddress GetRest(const ControlPointAddress& a)
{
   ControlPointAddress rest;
   for (uint32 i = 0; i + 1 < ControlPointAddress::NUM_TOKENS; i++) rest.SetToken(i, a.GetToken(i + 1));
   return rest;
}

// The row of the address, finding table rows through the index or (byScan) by trying every pattern in order.
const ControlPointAddressInfo& LookUpAddressInfo(const ControlPointAddress& address, bool byScan)
{
   const Catalogue& c = GetCatalogue();
   const int16 t0 = address.GetToken(0);

   // The Select rows come first, for every negative first token but Master, whether or not it has a branch.
   if ((t0 < 0) && (t0 != TOKEN_MASTER))
   {
      if (address.GetToken(1) == TOKEN_SELECT) return c.SelectRow1();
      if (address.GetToken(2) == TOKEN_SELECT) return c.SelectRow2();
   }
   if (IsCategoryToken(t0) == false) return c.Blank();

   auto findTableRow = [&c, byScan](const ControlPointAddress& a)
   { return byScan ? c.FindTableRowByScan(a) : c.FindTableRow(a); };
   const ControlPointAddressInfo* ret = nullptr;
   switch (t0)
   {
   case TOKEN_INFO:
      ret = c.InfoRow(LookUpAddressInfo(GetRest(address), byScan).GetNumTokens() + 1u);
      break;
   case TOKEN_NORMALIZED:
      ret = c.NormalizedRow(LookUpAddressInfo(GetRest(address), byScan).GetNumTokens() + 1u);
      break;
   case TOKEN_ASCII:
      ret = findTableRow(address); // the log-filter row
      if (ret == nullptr) ret = c.AsciiRow(LookUpAddressInfo(GetRest(address), byScan).GetNumTokens() + 1u);
      break;
   case TOKEN_MASTER:
   {
      const ControlPointAddressInfo& r = LookUpAddressInfo(GetRest(address), byScan);
      if (r.GetFlags().IsBitSet(CP_FLAG_MASTERABLE))
         ret =
             c.MasterRow(address.GetNumCategoryTokens() + (r.GetFlags().IsBitSet(CP_FLAG_MASTER_EXTRA_TOKEN) ? 1 : 0));
   }
   break;
   default:
      ret = findTableRow(address);
      break;
   }
   return ret ? *ret : c.Blank();
}

} // namespace

const ControlPointAddressInfo& GetAddressInfo(const ControlPointAddress& address)
{
   return LookUpAddressInfo(address, false);
}

const ControlPointAddressInfo& GetAddressInfoByScan(const ControlPointAddress& address)
{
   return LookUpAddressInfo(address, true);
}

AddressInfoCatalogueStats GetAddressInfoCatalogueStats()
{
   return GetCatalogue().GetStats();
}

status_t GetAllAddressInfoRows(Queue<const ControlPointAddressInfo*>& retRows)
{
   return GetCatalogue().GetAllRows(retRows);
}

uint32 CountMatchingAddressInfoPatterns(const ControlPointAddress& address)
{
   return GetCatalogue().CountMatches(address);
}

} // namespace qorvcommon
