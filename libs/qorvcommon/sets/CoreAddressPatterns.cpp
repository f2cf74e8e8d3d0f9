/*
 * Expands a catalogue of rows written in words into one process-wide table from address patterns
 * to their index categories, and fills a separate queue of index categories. A row passes from
 * BuildPatternTable(), which reads its substitution words and tests its condition, through
 * AddRow(), which parses its texts, to AddSingleSet(), which puts one entry. The table and the
 * queue are filled under separate once flags when their getters are first called, so settings are
 * read at that time and later changes go unseen. The channel types are gathered anew from the
 * table on each call.
 */
#include "qorvcommon/sets/CoreAddressPatterns.h"

#include <cstring>
#include <mutex>

#include "corvid/util/DefaultObject.h"
#include "qorvcommon/controlpoints/AddressTokenWords.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

namespace
{

/** When a group of rows is put. */
enum class RowCondition
{
   Always,
   ChannelTestFeature, // feature 15649
   MatrixDelays,       // unless "disable_matrix_delays"
   Nyrel3Feature,      // feature 14191
   Prax,               // "enable_core_prax"
   NameRow,            // the substitution list of the name row grows with "enable_core_prax"
};

/** One row of the catalogue, written in vocabulary words: "(s)" is the substitution placeholder and "*" an index
 *  wildcard. Key templates and index categories are separated by ';'; a row without a substitution list is built
 *  once per template with the placeholder itself as its substitution. */
struct PatternRow
{
   const char* substitutions; // blank-separated words, or null
   const char* templates;
   const char* values; // null: no index category
   RowCondition condition;
};

constexpr RowCondition A = RowCondition::Always;
constexpr RowCondition PX = RowCondition::Prax;

// A row yields one entry per template and substitution word: the first has seven templates and
// three words, so it makes 21 entries. In a template with wildcards, the number of "*" equals the
// number of index categories, at most three; the channel test row has a category but no wildcard.
// A template's words and wildcards together must fit the tokens of one address. Do not end a
// template list with a ';' and a blank, since the rest would be parsed as one more, empty
// template.
const PatternRow _rows[] = {
    {"Input Output VGroup",
     "(s) Level *; (s) Mute *; (s) Isolate *; (s) Touched *; (s) Solo *; (s) Solo Safe *; (s) Trim *", "(s)", A},
    {nullptr, "Scratch Isolate *", "Scratch", A},
    {nullptr, "Input Mode *", "Input", A},
    {"Input Output", "(s) VGroup * *", "(s); VGroup Index", A},
    {"Input Output", "(s) Active Channel Set *", "(s)", A},
    {nullptr, "Output Invert *", "Output", A},
    {"Input Output",
     "(s) Delay *; (s) Delay Bypass *; (s) Delay Trim Bypass *; (s) EQ Bypass *; (s) Parametric Bypass *; "
     "(s) Parametric Status *; (s) Trough Bypass *",
     "(s)", A},
    {"Input Output", "(s) Delay * *; (s) Delay Trim * *", "(s); (s) Delay", A},
    {"Input Output",
     "(s) Parametric BandBypass * *; (s) Parametric Frequency * *; (s) Parametric Level * *; (s) Parametric Q * *; "
     "(s) Parametric Type * *; (s) Parametric Name * *",
     "(s); (s) Parametric", A},
    {"Input Output", "(s) Trough Level * *", "(s); (s) Trough Level", A},
    {"Input Output", "(s) Trough Frequency * *; (s) Trough Slope * *", "(s); (s) Trough Frequency", A},
    {"Output",
     "(s) AllPass Bypass *; (s) LowPass Bypass *; (s) LowPass Frequency *; (s) LowPass Type *; (s) HighPass Bypass *; "
     "(s) HighPass Frequency *; (s) HighPass Type *",
     "(s)", A},
    {"Output", "(s) AllPass BandBypass * *; (s) AllPass Frequency * *; (s) AllPass Q * *", "(s); (s) AllPass", A},
    {"Input Output",
     "(s) Channel Test Channel Set; (s) Channel Test Merge Enable; (s) Channel Test Level; (s) Channel Test Type; "
     "(s) Channel Test Status; (s) Channel Test WaitTime; (s) Channel Test Active Index; (s) Channel Test Active "
     "Offset",
     "(s)", RowCondition::ChannelTestFeature},
    {nullptr,
     "CueListPlayer Active Cue ID *; CueListPlayer Active Cue Name *; CueListPlayer Next Cue ID *; "
     "CueListPlayer Next Cue Name *; CueListPlayer Active CueEntry Index *; CueListPlayer Next CueEntry Index *; "
     "CueListPlayer Active CueEntry ID *; CueListPlayer Next CueEntry ID *; CueListPlayer Active CueList ID *; "
     "CueListPlayer TimeCode Enable *; CueListPlayer Enable *",
     "CueListPlayer", A},
    {"Isolate Enable", "CueListPlayer (s) Subcue Type; CueListPlayer (s) Address", nullptr, A},
    {nullptr, "CueListPlayer Reelbank Next Media * *", "CueListPlayer; Reelbank Deck", A},
    {nullptr, "MatrixRow Output Level * *", "MatrixRow; Output", A},
    {nullptr, "MatrixRow Output Delay * *; MatrixRow Output Delay Bypass * *; MatrixRow Output Delay Trim * *",
     "MatrixRow; Output", RowCondition::MatrixDelays},
    {nullptr, "MatrixRow Output VGroup * * *", "MatrixRow; Output; VGroup Index", A},
    {nullptr, "MatrixRow Output Isolate *", "MatrixRow", A},
    {nullptr, "Output Output Isolate *", "Output", A},
    {nullptr, "Input AES ASRC Enable *", "Input", A},
    {nullptr, "Output System Enable *", "Output", A},
    {"Type", "Output DelayIntegration (s) *", "Output", A},
    {"Bypass Gain Distance", "Output Atmospheric (s) *", "Output", A},
    {nullptr, "MatrixRow Position *", "Tessera MatrixRow", A},
    {"X Y", "MatrixRow Position (s) *", "Tessera MatrixRow", A},
    {"Spread Hold Isolate ID Level Crossfade Position PositionPercent Rate Repetitions Rotation Status TimeBase",
     "MatrixRow Trajectory (s) *", "Tessera MatrixRow", A},
    {"Scale Offset Minimum Maximum", "MatrixRow Trajectory (s) X *; MatrixRow Trajectory (s) Y *", "Tessera MatrixRow",
     A},
    {"A B", "MatrixRow Tessera ID (s) *", "Tessera MatrixRow", A},
    {"Scale Offset", "MatrixRow MapFrom (s) X *; MatrixRow MapFrom (s) Y *", "Tessera MatrixRow", A},
    {"MatrixRow Rotation", "MatrixRow MapFrom (s) *", "Tessera MatrixRow", A},
    {nullptr, "MatrixRow Trajectory TimeCode Enable *", "Tessera MatrixRow", A},
    {"Command Info Status Location", "Script (s) *", "Script", A},
    {nullptr, "Script Module Filter *", "Script", A},
    {nullptr, "Talvex Active Preset ID *", "Talvex", A},
    {"Phantom Pad Preamp", "Ostrel Analog Input (s) Enable * *", "Ostrel; Ostrel Analog Input", A},
    {nullptr, "Ostrel Analog Input Preamp Gain * *", "Ostrel; Ostrel Analog Input", A},
    {nullptr, "Ostrel Analog Output Scale * *", "Ostrel; Ostrel Analog Output", A},
    {"Console Processor", "Pellion Nyrel3 (s) Probe Point *; Pellion Nyrel3 (s) Probe Channel *", "Pellion",
     RowCondition::Nyrel3Feature},
    {nullptr, "Pellion Nyrel3 Bus Address *", "Pellion", RowCondition::Nyrel3Feature},
    {nullptr, "Pellion Isolate *; Pellion Output AES ASRC Enable *; Pellion Analog Scale *", "Pellion", A},
    {nullptr, "Pellion Display Name * *", "Pellion; Pellion Display", A},
    {"Lock Color Level", "Pellion Display (s) *", "Pellion", A},
    {"Altitude Humidity Temperature", "Pellion Atmospheric (s) *", "Pellion", A},
    {nullptr, "Pellion Active Crosspoint Count *", "Pellion", A},
    {"Splay Bypass Name", "Pellion Kevaspan (s) * *", "Pellion; Kevaspan", A},
    {"Count Location", "Pellion Kevaspan Element (s) * *", "Pellion; Kevaspan", A},
    {"Control Product", "Pellion Kevaspan (s) Type * *", "Pellion; Kevaspan", A},
    {"Index Size", "Pellion Kevaspan Output (s) * *", "Pellion; Kevaspan", A},
    {nullptr, "Pellion Talker PresentationTime * *", "Pellion; Pellion Talker", A},
    {nullptr, "Row Column Button Settings * *", "Row; Column", A},
    {"Level Trim Type TimeBase Mute Hold Isolate Touched", "System (s)", nullptr, A},
    {nullptr, "System External Clock Source; System Taper Type; System Active Channel Test Type", nullptr, A},
    {"System", "(s) TimeCode Enable", nullptr, A},
    {nullptr, "System TimeCode Hint; System TimeCode Freewheel Duration", nullptr, A},
    {"Command Reply", "ASCII (s) Log Filter; OSC (s) Log Filter", nullptr, A},
    {nullptr, "OSC TimeCode Input Enable; OSC UDP Output Rate; System Subcue Log Level", nullptr, A},
    {"Position Size Minimum Maximum", "PageGroup (s) * *", "PageGroup; PageGroup Index", A},
    {"Name Level Touched Type Enable", "Scratch (s) *", "Scratch", A},
    {nullptr, "PRAX Type *", "PRAX", PX},
    {"Attenuation Frequency", "PRAX EarlyReflection (s) *", "PRAX", PX},
    {"Input Output", "PRAX EarlyReflection (s) Geometry *", "PRAX", PX},
    {nullptr,
     "PRAX EarlyReflection Channel Delay * *; PRAX EarlyReflection Channel Level * *; "
     "PRAX EarlyReflection Channel Mute * *; PRAX Channel Sink Index * *; PRAX Channel Mute * *; "
     "PRAX Channel Isolate * *",
     "PRAX; PRAX Channel", PX},
    {nullptr, "PRAX Channel VGroup * * *", "PRAX; PRAX Channel; VGroup Index", PX},
    {nullptr, "PRAX Channel Level * *", "PRAX; PRAX Channel", PX},
    {"Duration Level", "PRAX Reverb (s) *", "PRAX", PX},
    {"DeltaMax ShapeFactor", "PRAX Reverb (s) * *", "PRAX; PRAX Reverb Type", PX},
    {"Frequency Level", "PRAX Reverb Damping (s) * *", "PRAX; PRAX Reverb Type", PX},
    {nullptr,
     "PRAX Reverb Damping Type *; PRAX Reverb Input Geometry *; PRAX Reverb Channel Offset *; "
     "PRAX Reverb Diffusion Count *; PRAX Reverb Diffusion Enable *",
     "PRAX", PX},
    {nullptr, "PRAX Reverb Delay Bypass * *", "PRAX; PRAX Reverb", PX},
    {nullptr, "PRAX Reverb Delay * * *", "PRAX; PRAX Reverb; PRAX Reverb Delay", PX},
    {nullptr, "PRAX Reverb Delay Trim Bypass * *", "PRAX; PRAX Reverb", PX},
    {nullptr, "PRAX Reverb Delay Trim * * *", "PRAX; PRAX Reverb; PRAX Reverb Delay", PX},
    {nullptr, "PRAX Reverb Dynamics Bypass * *; PRAX Reverb Dynamics MakeupGain * *", "PRAX; PRAX Reverb", PX},
    // One row per dynamics type, the type written into the templates.
    {nullptr,
     "PRAX Reverb Dynamics NoiseGate Bypass * *; PRAX Reverb Dynamics NoiseGate Threshold * *; "
     "PRAX Reverb Dynamics NoiseGate Attack * *; PRAX Reverb Dynamics NoiseGate Hold * *; "
     "PRAX Reverb Dynamics NoiseGate Release * *; PRAX Reverb Dynamics NoiseGate Range * *",
     "PRAX; PRAX Reverb", PX},
    {nullptr,
     "PRAX Reverb Dynamics Compressor Bypass * *; PRAX Reverb Dynamics Compressor Threshold * *; "
     "PRAX Reverb Dynamics Compressor Attack * *; PRAX Reverb Dynamics Compressor Hold * *; "
     "PRAX Reverb Dynamics Compressor Release * *; PRAX Reverb Dynamics Compressor Ratio * *",
     "PRAX; PRAX Reverb", PX},
    {nullptr,
     "PRAX Reverb Dynamics Limiter Bypass * *; PRAX Reverb Dynamics Limiter Threshold * *; "
     "PRAX Reverb Dynamics Limiter Attack * *; PRAX Reverb Dynamics Limiter Hold * *; "
     "PRAX Reverb Dynamics Limiter Release * *; PRAX Reverb Dynamics Limiter Ratio * *",
     "PRAX; PRAX Reverb", PX},
    {nullptr,
     "PRAX Reverb Dynamics Expander Bypass * *; PRAX Reverb Dynamics Expander Threshold * *; "
     "PRAX Reverb Dynamics Expander Attack * *; PRAX Reverb Dynamics Expander Hold * *; "
     "PRAX Reverb Dynamics Expander Release * *; PRAX Reverb Dynamics Expander Ratio * *",
     "PRAX; PRAX Reverb", PX},
    {nullptr, "PRAX Reverb Parametric Bypass * *", "PRAX; PRAX Reverb", PX},
    {nullptr,
     "PRAX Reverb Parametric BandBypass * * *; PRAX Reverb Parametric Frequency * * *; "
     "PRAX Reverb Parametric Level * * *; PRAX Reverb Parametric Q * * *; PRAX Reverb Parametric Type * * *; "
     "PRAX Reverb Parametric Name * * *",
     "PRAX; PRAX Reverb; PRAX Reverb Parametric", PX},
    {nullptr, "PRAX Reverb Parametric Status * *", "PRAX; PRAX Reverb", PX},
    {nullptr,
     "Reelbank Media Path *; Reelbank Recording Path *; Reelbank TimeCode Enable *; Reelbank TimeCode Settings *",
     "Reelbank", A},
    {"Media Status Position Hold Isolate TimeBase", "Reelbank Deck (s) * *", "Reelbank; Reelbank Deck", A},
    {nullptr, "System Name; System Color", nullptr, A},
    {"Input Output VGroup MatrixRow", "(s) Color *", "(s)", A},
    {"Input Output VGroup MatrixRow", "(s) Name *", "(s)", RowCondition::NameRow},
};

/** The token of a vocabulary word (case-sensitive), "(s)" for the placeholder, "*" for the wildcard; 0 when
 *  unknown. */
int16 TokenOfWord(const char* word, size_t len)
{
   if ((len == 1) && (word[0] == '*')) return PATTERN_ANY_INDEX_TOKEN;
   if ((len == 3) && (strncmp(word, "(s)", 3) == 0)) return PATTERN_SUBSTITUTION_TOKEN;
   // The length is compared first because strncmp alone would accept a longer vocabulary word:
   // "Delay" would also match the start of "DelayIntegration".
   for (uint32 i = 0; i < NUM_ADDRESS_TOKEN_WORDS; i++)
      if ((strlen(_lxtokens[i]) == len) && (strncmp(_lxtokens[i], word, len) == 0))
         return static_cast<int16>(FIRST_WORD_TOKEN + static_cast<int32>(i));
   // The callers do not stop at a zero. ParseWords() stores it at the word's position, and
   // AddSingleSet() leaves out an index category whose first token is zero, so a catalogue word
   // has to match its vocabulary word exactly, case included.
   return 0;
}

/** Reads the blank-separated words from text up to the end or a ';'; returns where it stopped. */
const char* ParseWords(const char* text, ControlPointAddress& out)
{
   // Clearing first lets callers reuse one address for several texts; without it, a short text
   // would keep the tail of a longer one before it.
   out = ControlPointAddress();
   uint32 n = 0;
   while ((*text != '\0') && (*text != ';'))
   {
      while (*text == ' ') text++;
      // The word is a slice of the text from start to text, without a terminating NUL, which is
      // why its length goes along to TokenOfWord().
      const char* start = text;
      while ((*text != '\0') && (*text != ';') && (*text != ' ')) text++;
      // Blanks before a ';' or at the end of the text leave an empty slice, which must not use up
      // a token position.
      if (text > start) out.SetToken(n++, TokenOfWord(start, static_cast<size_t>(text - start)));
   }
   // Stepping over the ';' lets the caller loop until it sees the NUL. From "(s) Mute *; (s) Solo
   // *" the first call reads placeholder, Mute and wildcard and returns " (s) Solo *"; the blank
   // in front is skipped by the next call.
   return (*text == ';') ? text + 1 : text;
}

/** The texts compared byte by byte as NUL-terminated strings. */
int CompareTexts(const String& a, const String& b)
{
   // Byte order puts capitals before small letters, so "PRAX" comes before "Pellion": 'R' is 0x52
   // and 'e' is 0x65.
   const int c = strcmp(a.Cstr(), b.Cstr());
   // strcmp promises just the sign of its result, so it is reduced to -1, 0 or 1.
   return (c < 0) ? -1 : ((c > 0) ? 1 : 0);
}

// The bare table, possibly still empty: this function does not fill it. Readers go through
// GetAllValidSubcuePatterns(), while the code that builds the table comes here.
SubcuePatternTable& PatternTable()
{
   // The table resets its entries, and they their items, to default objects when it is torn down at exit: make
   // those first, so that they are destroyed after it.
   (void)corvid::GetDefaultObjectForType<ControlPointAddress>();
   (void)corvid::GetDefaultObjectForType<IndexRange>();
   (void)corvid::GetDefaultObjectForType<IndexRangeSet>();
   (void)corvid::GetDefaultObjectForType<IndexedBlockAddressSet>();
   (void)corvid::GetDefaultObjectForType<corvid::Queue<ControlPointAddress>>();
   static SubcuePatternTable _addressPatterns;
   return _addressPatterns;
}

// The bare queue, filled by GetAllIndexCategories(). As in PatternTable(), the default address is
// made first so that it is destroyed after the queue that may still need it.
Queue<ControlPointAddress>& IndexCategories()
{
   (void)corvid::GetDefaultObjectForType<ControlPointAddress>();
   static Queue<ControlPointAddress> _indexCategories;
   return _indexCategories;
}

/** Adds one row for each template of the row, with the given substitution token. */
void AddRow(const PatternRow& row, int16 substitution)
{
   // Parsed once and used for all templates of the row. AddSingleSet() substitutes in its own
   // copies, so the placeholders here survive from one template to the next.
   ControlPointAddress values[3];
   uint32 numValues = 0;
   // A null or empty text leaves numValues at 0 and values[0] empty, which gives the entry no
   // categories. The bound of three protects the array; a fourth category would be ignored.
   for (const char* v = row.values; (v != nullptr) && (*v != '\0') && (numValues < 3);)
      v = ParseWords(v, values[numValues++]);

   for (const char* t = row.templates; *t != '\0';)
   {
      ControlPointAddress tmpl;
      t = ParseWords(t, tmpl);
      // The first category is passed even when it is empty, since it is taken by reference; a
      // missing second or third is passed as null.
      AddSingleSet(tmpl, values[0], substitution, (numValues > 1) ? &values[1] : nullptr,
                   (numValues > 2) ? &values[2] : nullptr);
   }
}

/** Adds the row once per substitution word, from the last word to the first; once when it has none. */
void AddRowForEach(const PatternRow& row, const int16* subs, uint32 numSubs)
{
   // Passing the placeholder as its own substitution makes the replacement in AddSingleSet()
   // change nothing. With words, "Input Output VGroup" is added as VGroup, Output, Input; the
   // order in which the finished table is read comes from the sort in BuildPatternTable().
   if (numSubs == 0)
      AddRow(row, PATTERN_SUBSTITUTION_TOKEN);
   else
      for (uint32 i = numSubs; i > 0; i--) AddRow(row, subs[i - 1]);
}

// Runs inside the once flag of GetAllValidSubcuePatterns(). The parameter is the same table that
// AddSingleSet() reaches through PatternTable(), and it is used directly here just for the final
// sort.
void BuildPatternTable(SubcuePatternTable& table)
{
   static const ConditionalFeature _fb15649(0, 15649, false, 0xFFFFFFFFFFFFFFFFULL);
   bool praxAsked = false, praxOn = false, nyrelAsked = false, nyrelOn = false;

   for (const PatternRow& row : _rows)
   {
      int16 subs[ControlPointAddress::NUM_TOKENS * 2];
      uint32 numSubs = 0;
      if (row.substitutions != nullptr)
      {
         // The longest substitution list has thirteen words, and the name row adds two to its four.
         const char* s = row.substitutions;
         while ((*s != '\0') && (numSubs < (sizeof(subs) / sizeof(subs[0]))))
         {
            while (*s == ' ') s++;
            const char* start = s;
            while ((*s != '\0') && (*s != ' ')) s++;
            // Blanks at the end of the list give an empty slice, which is not counted as a
            // substitution.
            if (s > start) subs[numSubs++] = TokenOfWord(start, static_cast<size_t>(s - start));
         }
      }

      // A continue in these cases goes on to the next row of the catalogue and so drops the
      // current one; a break leaves the switch and lets the row be added.
      switch (row.condition)
      {
      case RowCondition::Always:
         break;
      case RowCondition::ChannelTestFeature:
         if (!_fb15649.IsEnabled()) continue;
         break;
      case RowCondition::MatrixDelays:
         if (IsDebugFlagEnabled("disable_matrix_delays")) continue;
         break;
      case RowCondition::Nyrel3Feature:
         // Asked at the first row that needs it and then remembered, so the rows of this group are
         // all put or all left out.
         if (!nyrelAsked)
         {
            nyrelOn = ConditionalFeature(0, 14191, false, 0xFFFFFFFFFFFFFFFFULL).IsEnabled();
            nyrelAsked = true;
         }
         if (!nyrelOn) continue;
         break;
      case RowCondition::Prax:
         // Many rows share this condition. One remembered answer keeps them together even if the
         // flag were to change during the build.
         if (!praxAsked)
         {
            praxOn = IsDebugFlagEnabled("enable_core_prax");
            praxAsked = true;
         }
         if (!praxOn) continue;
         break;
      case RowCondition::NameRow:
         // These appends do not test the array's bound, so a list with this condition must leave
         // two entries free. The four words of the name row grow to six with the flag set, or to
         // five without it.
         if (IsDebugFlagEnabled("enable_core_prax")) subs[numSubs++] = TokenOfWord("PRAX", 4);
         subs[numSubs++] = TokenOfWord("Reelbank", 8);
         break;
      }
      AddRowForEach(row, subs, numSubs);
   }

   // Sorting waits until the last row is in. It replaces the order of the catalogue and of the
   // substitutions with the order of the keys' texts, so moving a row within the catalogue does
   // not move its entries among keys whose texts differ.
   const SortBlocksFunctor sorter;
   table.SortByEntry(corvid::ByKeyEntryCompareFunctor<SortBlocksFunctor>(sorter));
}

// The fixed part of the index categories, in the order in which they are queued. Unlike the
// pattern table, this list is not sorted, so a change of order here shows in the result.
const char* const _indexCategoryTexts[] = {
    "Input",
    "Output",
    "VGroup",
    "MatrixRow",
    "Assign",
    "CueListPlayer",
    "Reelbank",
    "Reelbank Channel",
    "Reelbank Deck",
    "Input Parametric",
    "Output Parametric",
    "Input Dynamics",
    "Output Dynamics",
    "Input Delay",
    "Output Delay",
    "Tessera MatrixRow",
};

} // namespace

// Collects the nonzero tokens in argument order and keeps duplicates; the list is empty when all
// fifteen are zero.
Queue<short> MakeList(int16 t1, int16 t2, int16 t3, int16 t4, int16 t5, int16 t6, int16 t7, int16 t8, int16 t9,
                      int16 t10, int16 t11, int16 t12, int16 t13, int16 t14, int16 t15)
{
   const int16 all[] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15};
   Queue<short> ret;
   // A zero is skipped and does not end the list: 5, 0, 7 followed by zeros gives 5, 7.
   for (int16 t : all)
      if (t != 0) (void)ret.AddTail(t);
   return ret;
}

// Puts one entry: the key comes from tmpl, and the value holds up to three index categories in
// argument order; second and third may be null. It must use PatternTable() and not
// GetAllValidSubcuePatterns(), because it runs within that getter's call_once, whose flag may not
// be entered again from inside. It does not sort, so an entry added after the build is not moved
// into text order.
void AddSingleSet(const ControlPointAddress& tmpl, const ControlPointAddress& first, int16 substitution,
                  const ControlPointAddress* second, const ControlPointAddress* third)
{
   IndexedBlockAddressSet set;
   const uint32 n = tmpl.GetLength();
   for (uint32 j = 0; j < n; j++)
   {
      const int16 t = tmpl.GetToken(j);
      IndexRangeSet slot;
      // A wildcard adds a slot without any range, which keeps the later tokens at their positions.
      // "(s) Mute *" with Output as substitution gives the slots Output to Output, Mute to Mute,
      // and an empty one.
      if (t != PATTERN_ANY_INDEX_TOKEN)
      {
         // A fixed word becomes a range of one token, with equal ends.
         const int16 v = (t == PATTERN_SUBSTITUTION_TOKEN) ? substitution : t;
         if (slot.AddRange(IndexRange(v, v)).IsError()) continue;
      }
      (void)set.GetSlots().AddTail(slot);
   }

   // Copies, because the arguments are const and AddRow() passes the same categories again for its
   // next template. An absent second or third becomes an empty address, so the loop below can
   // treat the three alike.
   ControlPointAddress a = first, b = second ? *second : ControlPointAddress(),
                       c = third ? *third : ControlPointAddress();
   // The loop covers the length of the first category, so a placeholder in the second or third is
   // replaced just at positions that the first also has. In "(s); (s) Delay" the first has one
   // token and both placeholders stand at position 0, so Input gives "Input" and "Input Delay".
   for (uint32 j = a.GetLength(); j > 0; j--)
      for (ControlPointAddress* x : {&a, &b, &c})
         if (x->GetToken(j - 1) == PATTERN_SUBSTITUTION_TOKEN) x->SetToken(j - 1, substitution);

   // A category whose first token is zero counts as absent. A row without categories, such as the
   // one with "System Name", therefore still puts its key, with an empty queue.
   Queue<ControlPointAddress> values;
   if (a.GetToken(0) != 0) (void)values.AddTail(a);
   if (second && (b.GetToken(0) != 0)) (void)values.AddTail(b);
   if (third && (c.GetToken(0) != 0)) (void)values.AddTail(c);

   (void)PatternTable().Put(set.GetWildcardTemplate(), values);
}

// Builds both texts for each comparison, so a sort costs many string conversions; this is paid
// once, at the end of the table's build.
int SortBlocksFunctor::Compare(const IndexedBlockAddressSet& a, const IndexedBlockAddressSet& b, void*) const
{
   return CompareTexts(a.ToString(true, true), b.ToString(true, true));
}

// Same byte order as for the patterns, applied to the texts of single addresses; it orders the
// channel types.
int AlphabeticSortFunctor::Compare(const ControlPointAddress& a, const ControlPointAddress& b, void*) const
{
   return CompareTexts(a.ToString(true, nullptr), b.ToString(true, nullptr));
}

// The first call builds the table, and threads that arrive meanwhile wait in call_once until it is
// complete and sorted. Later calls return the same table by a reference that is not const: a
// change made through it is seen by all callers, and the once flag does not guard it.
SubcuePatternTable& GetAllValidSubcuePatterns()
{
   SubcuePatternTable& table = PatternTable();
   static std::once_flag _built;
   std::call_once(_built, [&table]() { BuildPatternTable(table); });
   return table;
}

// Gives 19 categories, or 21 when "enable_core_prax" is set at the first call: the sixteen fixed
// texts, then the two PRAX ones, then the last three. The reference stays the same for later
// calls.
const Queue<ControlPointAddress>& GetAllIndexCategories()
{
   Queue<ControlPointAddress>& q = IndexCategories();
   static std::once_flag _filled;
   std::call_once(_filled,
                  [&q]()
                  {
                     // One scratch address serves all the texts. This relies on ParseWords()
                     // clearing it: otherwise "PageGroup", parsed after "VGroup Index", would come
                     // out as "PageGroup Index".
                     ControlPointAddress a;
                     // The comma operator runs the parse first, drops the returned text pointer
                     // and then hands over the filled address.
                     for (const char* text : _indexCategoryTexts) (void)q.AddTail((ParseWords(text, a), a));
                     if (IsDebugFlagEnabled("enable_core_prax"))
                        for (const char* text : {"PRAX", "PRAX EarlyReflection"})
                           (void)q.AddTail((ParseWords(text, a), a));
                     // These come after the optional pair, so their indices in the queue shift by
                     // two when the flag is set; look them up by value and not by a fixed index.
                     for (const char* text : {"VGroup Index", "PageGroup", "Scratch"})
                        (void)q.AddTail((ParseWords(text, a), a));
                  });
   return q;
}

// The distinct index categories found in the pattern table, in text order. The keys are the result
// and the Void values carry nothing. The first use may trigger the build of the pattern table;
// after that, a call still walks the whole table and sorts a new result, which belongs to the
// caller.
Hashtable<ControlPointAddress, Void> GetAllValidChannelTypesFromSubcuePatterns()
{
   Hashtable<ControlPointAddress, Void> ret;
   for (auto iter = GetAllValidSubcuePatterns().GetIterator(); iter.HasCurrent(); iter++)
   {
      const Queue<ControlPointAddress>& values = iter.CurrentValue();
      // Many patterns share a category, "Input" for one, and it is put at its first appearance.
      // Patterns with an empty queue add nothing.
      for (uint32 i = 0; i < values.GetNumItems(); i++)
         if (!ret.ContainsKey(values[i])) (void)ret.Put(values[i], Void());
   }
   // The keys arrive in the order of the patterns that mention them, so they need a sort of their
   // own.
   const AlphabeticSortFunctor sorter;
   ret.SortByEntry(corvid::ByKeyEntryCompareFunctor<AlphabeticSortFunctor>(sorter));
   return ret;
}

} // namespace qorvcommon
