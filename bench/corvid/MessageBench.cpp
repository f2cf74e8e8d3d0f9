// Times building, flattening and unflattening messages against protobuf and msgpack-c holding the same content:
// (cmd) a control-point command, a message with two nested messages holding 384 int16 address tokens and 48
// float values, and (mixed) a message of 20 fields of mixed types. Unflattening includes reading every value
// back. Ends with ns and bytes per message and the time ratios (corvid / peer: below 1 means corvid is faster).
#include <msgpack.h>

#include <cstring>
#include <string_view>

#include "BenchMessages.pb.h"
#include "BenchReport.h"
#include "corvid/message/Message.h"

using namespace corvid;

namespace
{

// ---- the content, in plain C++ ----

constexpr uint32 NUM_ADDRESSES = 48;
constexpr uint32 TOKENS_PER_ADDRESS = 8;
// 48 addresses of 8 tokens make 384 tokens, or 768 bytes as int16.
constexpr uint32 NUM_TOKENS = NUM_ADDRESSES * TOKENS_PER_ADDRESS;

// Address a takes the eight tokens from index a * 8 and goes with values[a]. The arrays have no
// initialiser, so their content is undefined until a builder or reader fills them.
struct CommandData
{
   int32 flags = 0;
   int16 tokens[NUM_TOKENS];
   float values[NUM_ADDRESSES];
};

// The source of the twenty fields that the three libraries encode. A new field has to be added to
// TheMixed and to the build and read functions of each library, and to the map count in
// MsgpackPackMixed.
struct MixedData
{
   int32 id, flags, count, color;
   int64 seq, stamp;
   float gain, pan, spread, level;
   double time, rate;
   std::string name, path, label;
   bool muted, solo;
   int16 chan;
   int8 mode;
   uint8 blob[16];
};

// Built once, on the first call, and then shared by reference, so the three libraries encode
// identical content.
const CommandData& TheCommand()
{
   static CommandData d = []
   {
      CommandData c;
      c.flags = 3;
      for (uint32 a = 0; a < NUM_ADDRESSES; a++)
      {
         // For a = 2 this points at token 16, and the copy below fills tokens 16 to 23.
         int16* t = &c.tokens[a * TOKENS_PER_ADDRESS];
         // Input <n> Tessera A Position X: category tokens and indices, trailing zeros, as the system sends them.
         const int16 address[TOKENS_PER_ADDRESS] = {static_cast<int16>(0x800A),
                                                    static_cast<int16>(a),
                                                    static_cast<int16>(0x800F),
                                                    static_cast<int16>(0x8045),
                                                    static_cast<int16>(0x8035),
                                                    0,
                                                    0,
                                                    0};
         memcpy(t, address, sizeof(address));
         // Runs from -3.0 at a = 0 to 8.75 at a = 47 in steps of a quarter, all exact in a float.
         c.values[a] = 0.25f * static_cast<float>(a) - 3.0f;
      }
      return c;
   }();
   return d;
}

const MixedData& TheMixed()
{
   static MixedData d = []
   {
      MixedData m;
      m.id = 12;
      m.flags = 0x40;
      m.count = 1000;
      m.color = 0x00FF8040;
      m.seq = 1234567890123LL;
      m.stamp = 1700000000000000LL;
      m.gain = -6.0f;
      m.pan = 0.5f;
      m.spread = 0.25f;
      m.level = -20.5f;
      m.time = 12.345;
      m.rate = 1.0;
      m.name = "Input 12";
      m.path = "/rb/deck/3/entry/7";
      m.label = "Lead vocal";
      m.muted = false;
      m.solo = true;
      m.chan = 12;
      m.mode = 2;
      // Gives 0, 7, 14 and so on up to 105. The first byte is zero, so the blob must be passed
      // with its length and not as a C string.
      for (uint32 i = 0; i < sizeof(m.blob); i++) m.blob[i] = static_cast<uint8>(i * 7);
      return m;
   }();
   return d;
}

/** Keeps a decoder's reads from being optimised away. */
uint64 Fold(uint64 sum, uint64 v)
{
   // The multiplication makes the order of the inputs count: Fold(1, 2) is 33 and Fold(2, 1) is
   // 63. Overflow just wraps, as the type is unsigned.
   return (sum * 31) + v;
}

// Returns the bytes of a value as an integer, without a numeric conversion. T must be trivially
// copyable and at most eight bytes; for a float, the bytes not copied stay zero because b starts
// at zero.
template <typename T>
uint64 Bits(T v)
{
   uint64 b = 0;
   memcpy(&b, &v, sizeof(v));
   return b;
}

// ---- corvid ----

constexpr uint32 WHAT_COMMAND = MakeTypeCode("cpSV");
constexpr uint32 WHAT_ADDRESSES = MakeTypeCode("cpas");
constexpr uint32 WHAT_VALUES = MakeTypeCode("cpvs");
constexpr uint32 WHAT_MIXED = MakeTypeCode("mixd");

// Puts the tokens and the values in a nested message of their own. AddData is given whole arrays
// with their size in bytes, 768 and 192, so there is no loop over items here.
MessageRef CorvidBuildCommand(const CommandData& d)
{
   MessageRef cmd = GetMessageFromPool(WHAT_COMMAND);
   MessageRef as = GetMessageFromPool(WHAT_ADDRESSES);
   MessageRef vs = GetMessageFromPool(WHAT_VALUES);
   (void)as()->AddData("t", B_INT16_TYPE, d.tokens, sizeof(d.tokens));
   (void)vs()->AddData("v", B_FLOAT_TYPE, d.values, sizeof(d.values));
   (void)cmd()->AddInt32("flags", d.flags);
   (void)cmd()->AddMessage("as", as);
   (void)cmd()->AddMessage("vs", vs);
   return cmd;
}

// Copies the content into out and returns a small digest for the benchmark to consume. Returns 0
// if either nested message is missing, with flags possibly already written.
uint64 CorvidReadCommand(const Message& cmd, CommandData& out)
{
   (void)cmd.FindInt32("flags", out.flags);
   const MessageRef as = cmd.GetMessage("as");
   const MessageRef vs = cmd.GetMessage("vs");
   if ((as() == nullptr) || (vs() == nullptr)) return 0;
   uint32 n = 0;
   const void* tokens = as()->GetPointerToNormalizedFieldData("t", &n, B_INT16_TYPE);
   // n counts items, hence the multiplication to get bytes. The minimum keeps a field longer than
   // expected from overrunning out.
   if (tokens) memcpy(out.tokens, tokens, std::min(n, NUM_TOKENS) * sizeof(int16));
   const void* values = vs()->GetPointerToNormalizedFieldData("v", &n, B_FLOAT_TYPE);
   if (values) memcpy(out.values, values, std::min(n, NUM_ADDRESSES) * sizeof(float));
   // Index 376 is the first token of the last address. The other two command readers return the
   // same expression, so equal content gives equal results.
   return Fold(out.tokens[NUM_TOKENS - 8], Bits(out.values[NUM_ADDRESSES - 1]));
}

// Adds the fields in the same order as ProtoBuildMixed and MsgpackPackMixed.
MessageRef CorvidBuildMixed(const MixedData& d)
{
   MessageRef m = GetMessageFromPool(WHAT_MIXED);
   Message& msg = *m();
   (void)msg.AddInt32("id", d.id);
   (void)msg.AddInt64("seq", d.seq);
   (void)msg.AddInt32("flags", d.flags);
   (void)msg.AddFloat("gain", d.gain);
   (void)msg.AddFloat("pan", d.pan);
   (void)msg.AddFloat("spread", d.spread);
   (void)msg.AddDouble("time", d.time);
   (void)msg.AddDouble("rate", d.rate);
   (void)msg.AddString("name", d.name.c_str());
   (void)msg.AddString("path", d.path.c_str());
   (void)msg.AddString("label", d.label.c_str());
   (void)msg.AddBool("muted", d.muted);
   (void)msg.AddBool("solo", d.solo);
   (void)msg.AddInt16("chan", d.chan);
   (void)msg.AddInt8("mode", d.mode);
   (void)msg.AddInt64("stamp", d.stamp);
   (void)msg.AddInt32("count", d.count);
   (void)msg.AddFloat("level", d.level);
   (void)msg.AddInt32("color", d.color);
   (void)msg.AddData("blob", B_RAW_TYPE, d.blob, sizeof(d.blob));
   return m;
}

// Looks up the fields by name, then folds them into one number so that the reads count as used.
uint64 CorvidReadMixed(const Message& msg)
{
   MixedData d;
   (void)msg.FindInt32("id", d.id);
   (void)msg.FindInt64("seq", d.seq);
   (void)msg.FindInt32("flags", d.flags);
   (void)msg.FindFloat("gain", d.gain);
   (void)msg.FindFloat("pan", d.pan);
   (void)msg.FindFloat("spread", d.spread);
   (void)msg.FindDouble("time", d.time);
   (void)msg.FindDouble("rate", d.rate);
   // Starting from empty strings keeps the [0] reads below valid if a lookup leaves a pointer
   // unchanged.
   const char *name = "", *path = "", *label = "";
   (void)msg.FindString("name", 0, name);
   (void)msg.FindString("path", 0, path);
   (void)msg.FindString("label", 0, label);
   (void)msg.FindBool("muted", d.muted);
   (void)msg.FindBool("solo", d.solo);
   (void)msg.FindInt16("chan", d.chan);
   (void)msg.FindInt8("mode", d.mode);
   (void)msg.FindInt64("stamp", d.stamp);
   (void)msg.FindInt32("count", d.count);
   (void)msg.FindFloat("level", d.level);
   (void)msg.FindInt32("color", d.color);
   const void* blob = nullptr;
   uint32 blobSize = 0;
   (void)msg.FindData("blob", B_RAW_TYPE, &blob, &blobSize);
   uint64 sum = Fold(d.id + d.flags + d.count + d.color, d.seq + d.stamp);
   sum = Fold(sum, Bits(d.gain) + Bits(d.pan) + Bits(d.spread) + Bits(d.level) + Bits(d.time) + Bits(d.rate));
   // One character per string is enough to use the result. With the content of TheMixed this adds
   // 73 + 47 + 76 for the characters, then 0, 1, 12 and 2, which makes 211.
   sum = Fold(sum, name[0] + path[0] + label[0] + d.muted + d.solo + d.chan + d.mode);
   // The blob contributes its size, 16, and not its bytes.
   return Fold(sum, blobSize);
}

// ---- protobuf ----

void ProtoBuildCommand(const CommandData& d, corvidbench::ControlCommand& cmd)
{
   // Add appends to a repeated field, so without Clear a message that is used again would collect
   // the tokens of earlier builds.
   cmd.Clear();
   cmd.set_flags(d.flags);
   // mutable_addresses creates the nested message on first use and marks it as present. The range
   // form of Add converts the tokens one by one to the element type of the field.
   cmd.mutable_addresses()->mutable_tokens()->Add(d.tokens, d.tokens + NUM_TOKENS);
   cmd.mutable_values()->mutable_values()->Add(d.values, d.values + NUM_ADDRESSES);
}

uint64 ProtoReadCommand(const corvidbench::ControlCommand& cmd, CommandData& out)
{
   out.flags = cmd.flags();
   // An unset nested message reads as an empty default instance, so no presence check is needed
   // and the count is then 0.
   const auto& tokens = cmd.addresses().tokens();
   const uint32 nt = std::min(static_cast<uint32>(tokens.size()), NUM_TOKENS);
   // Tokens are narrowed back to int16 one at a time, whereas the floats below are copied as one
   // block.
   for (uint32 i = 0; i < nt; i++) out.tokens[i] = static_cast<int16>(tokens[i]);
   const auto& values = cmd.values().values();
   const uint32 nv = std::min(static_cast<uint32>(values.size()), NUM_ADDRESSES);
   // An empty repeated field may have no storage, and memcpy needs valid pointers even for zero
   // bytes.
   if (nv > 0) memcpy(out.values, values.data(), nv * sizeof(float));
   return Fold(out.tokens[NUM_TOKENS - 8], Bits(out.values[NUM_ADDRESSES - 1]));
}

void ProtoBuildMixed(const MixedData& d, corvidbench::MixedRecord& m)
{
   m.Clear();
   m.set_id(d.id);
   m.set_seq(d.seq);
   m.set_flags(d.flags);
   m.set_gain(d.gain);
   m.set_pan(d.pan);
   m.set_spread(d.spread);
   m.set_time(d.time);
   m.set_rate(d.rate);
   m.set_name(d.name);
   m.set_path(d.path);
   m.set_label(d.label);
   m.set_muted(d.muted);
   m.set_solo(d.solo);
   m.set_chan(d.chan);
   m.set_mode(d.mode);
   m.set_stamp(d.stamp);
   m.set_count(d.count);
   m.set_level(d.level);
   m.set_color(d.color);
   m.set_blob(d.blob, sizeof(d.blob));
}

// Folds in the same order and with the same types as CorvidReadMixed. A field that is not set
// reads as its default, so a missing string gives a zero character.
uint64 ProtoReadMixed(const corvidbench::MixedRecord& m)
{
   uint64 sum = Fold(m.id() + m.flags() + m.count() + m.color(), m.seq() + m.stamp());
   sum =
       Fold(sum, Bits(m.gain()) + Bits(m.pan()) + Bits(m.spread()) + Bits(m.level()) + Bits(m.time()) + Bits(m.rate()));
   sum = Fold(sum, m.name()[0] + m.path()[0] + m.label()[0] + m.muted() + m.solo() + m.chan() + m.mode());
   return Fold(sum, m.blob().size());
}

// ---- msgpack-c ----

void PackKey(msgpack_packer& pk, std::string_view key)
{
   // The header announces the length and the body must supply exactly that many bytes. The key
   // flags, for example, takes one header byte and five characters. MsgpackPackMixed uses this for
   // string values too.
   msgpack_pack_str(&pk, key.size());
   msgpack_pack_str_body(&pk, key.data(), key.size());
}

void MsgpackPackCommand(const CommandData& d, msgpack_packer& pk)
{
   // The count must equal the number of key and value pairs that follow, here flags, as and vs.
   // The packer does not check it, and a wrong count would make the bytes decode differently.
   msgpack_pack_map(&pk, 3);
   PackKey(pk, "flags");
   msgpack_pack_int32(&pk, d.flags);
   PackKey(pk, "as");
   msgpack_pack_map(&pk, 1);
   PackKey(pk, "t");
   msgpack_pack_array(&pk, NUM_TOKENS);
   // The packer picks the shortest form for the number: 0 takes one byte, and 0x800A, which is
   // -32758 as int16, takes three. An address has four such large tokens and four small ones, so
   // it takes 16 bytes.
   for (int16 t : d.tokens) msgpack_pack_int16(&pk, t);
   PackKey(pk, "vs");
   msgpack_pack_map(&pk, 1);
   PackKey(pk, "v");
   msgpack_pack_array(&pk, NUM_ADDRESSES);
   for (float v : d.values) msgpack_pack_float(&pk, v);
}

// Views the key in place without copying, so the result must not outlive the unpacked object. A
// key that is not a string gives an empty view, which matches none of the names looked up here.
std::string_view Key(const msgpack_object_kv& kv)
{
   return (kv.key.type == MSGPACK_OBJECT_STR) ? std::string_view(kv.key.via.str.ptr, kv.key.via.str.size)
                                              : std::string_view();
}

/** The value of the key in a map object, or null. */
const msgpack_object* Find(const msgpack_object& map, std::string_view key)
{
   if (map.type != MSGPACK_OBJECT_MAP) return nullptr;
   // A linear search in packing order, where the first match wins. In the mixed message, id is
   // found at once and blob after twenty comparisons, and this cost is part of the msgpack
   // unflatten time.
   for (uint32 i = 0; i < map.via.map.size; i++)
      if (Key(map.via.map.ptr[i]) == key) return &map.via.map.ptr[i].val;
   return nullptr;
}

// msgpack-c unpacks integers into two types by sign, held in different union members: 12 arrives
// as u64 and -32758 as i64. Null or another type gives 0, so the result of Find can be passed in
// unchecked.
int64 AsInt(const msgpack_object* o)
{
   if (o == nullptr) return 0;
   if (o->type == MSGPACK_OBJECT_POSITIVE_INTEGER) return static_cast<int64>(o->via.u64);
   return (o->type == MSGPACK_OBJECT_NEGATIVE_INTEGER) ? o->via.i64 : 0;
}

double AsDouble(const msgpack_object* o)
{
   // msgpack-c widens a 32-bit float to double when unpacking, so f64 is the right member for both
   // types.
   return (o && ((o->type == MSGPACK_OBJECT_FLOAT32) || (o->type == MSGPACK_OBJECT_FLOAT64))) ? o->via.f64 : 0.0;
}

std::string_view AsBytes(const msgpack_object* o)
{
   if (o && (o->type == MSGPACK_OBJECT_STR)) return std::string_view(o->via.str.ptr, o->via.str.size);
   if (o && (o->type == MSGPACK_OBJECT_BIN)) return std::string_view(o->via.bin.ptr, o->via.bin.size);
   // The fallback is one space and not an empty view, so that a caller can read [0] for a missing
   // string. A missing blob therefore counts as size 1.
   return std::string_view(" ", 1);
}

// Walks the object tree by key and converts the array elements one at a time. If a nested map or
// array is missing or has another type, that part of out is left as it was.
uint64 MsgpackReadCommand(const msgpack_object& root, CommandData& out)
{
   out.flags = static_cast<int32>(AsInt(Find(root, "flags")));
   const msgpack_object* as = Find(root, "as");
   const msgpack_object* tokens = as ? Find(*as, "t") : nullptr;
   // The type must be checked before via.array is read, because via is a union.
   if (tokens && (tokens->type == MSGPACK_OBJECT_ARRAY))
   {
      const uint32 n = std::min(tokens->via.array.size, NUM_TOKENS);
      for (uint32 i = 0; i < n; i++) out.tokens[i] = static_cast<int16>(AsInt(&tokens->via.array.ptr[i]));
   }
   const msgpack_object* vs = Find(root, "vs");
   const msgpack_object* values = vs ? Find(*vs, "v") : nullptr;
   if (values && (values->type == MSGPACK_OBJECT_ARRAY))
   {
      const uint32 n = std::min(values->via.array.size, NUM_ADDRESSES);
      // The value was packed as a float, so going through double and back is exact.
      for (uint32 i = 0; i < n; i++) out.values[i] = static_cast<float>(AsDouble(&values->via.array.ptr[i]));
   }
   return Fold(out.tokens[NUM_TOKENS - 8], Bits(out.values[NUM_ADDRESSES - 1]));
}

void MsgpackPackMixed(const MixedData& d, msgpack_packer& pk)
{
   // Must match the number of pairs packed below; adding a field means raising it.
   msgpack_pack_map(&pk, 20);
   PackKey(pk, "id");
   msgpack_pack_int32(&pk, d.id);
   PackKey(pk, "seq");
   msgpack_pack_int64(&pk, d.seq);
   PackKey(pk, "flags");
   msgpack_pack_int32(&pk, d.flags);
   PackKey(pk, "gain");
   msgpack_pack_float(&pk, d.gain);
   PackKey(pk, "pan");
   msgpack_pack_float(&pk, d.pan);
   PackKey(pk, "spread");
   msgpack_pack_float(&pk, d.spread);
   PackKey(pk, "time");
   msgpack_pack_double(&pk, d.time);
   PackKey(pk, "rate");
   msgpack_pack_double(&pk, d.rate);
   PackKey(pk, "name");
   // A string value has the same encoding as a key, so the helper serves for both.
   PackKey(pk, d.name);
   PackKey(pk, "path");
   PackKey(pk, d.path);
   PackKey(pk, "label");
   PackKey(pk, d.label);
   PackKey(pk, "muted");
   d.muted ? msgpack_pack_true(&pk) : msgpack_pack_false(&pk);
   PackKey(pk, "solo");
   d.solo ? msgpack_pack_true(&pk) : msgpack_pack_false(&pk);
   PackKey(pk, "chan");
   msgpack_pack_int16(&pk, d.chan);
   PackKey(pk, "mode");
   msgpack_pack_int8(&pk, d.mode);
   PackKey(pk, "stamp");
   msgpack_pack_int64(&pk, d.stamp);
   PackKey(pk, "count");
   msgpack_pack_int32(&pk, d.count);
   PackKey(pk, "level");
   msgpack_pack_float(&pk, d.level);
   PackKey(pk, "color");
   msgpack_pack_int32(&pk, d.color);
   PackKey(pk, "blob");
   // Packed as binary and not as a string, so it comes back as the BIN type that AsBytes also
   // accepts. Header and body must be given the same size.
   msgpack_pack_bin(&pk, sizeof(d.blob));
   msgpack_pack_bin_body(&pk, d.blob, sizeof(d.blob));
}

// Calls Find for each field, so the map is searched from its start twenty times.
uint64 MsgpackReadMixed(const msgpack_object& root)
{
   uint64 sum = Fold(AsInt(Find(root, "id")) + AsInt(Find(root, "flags")) + AsInt(Find(root, "count")) +
                         AsInt(Find(root, "color")),
                     AsInt(Find(root, "seq")) + AsInt(Find(root, "stamp")));
   // These bits are those of doubles, even for gain, pan, spread and level. The digest therefore
   // need not equal the one from the corvid or protobuf reader, and is not compared with it.
   sum = Fold(sum, Bits(AsDouble(Find(root, "gain"))) + Bits(AsDouble(Find(root, "pan"))) +
                       Bits(AsDouble(Find(root, "spread"))) + Bits(AsDouble(Find(root, "level"))) +
                       Bits(AsDouble(Find(root, "time"))) + Bits(AsDouble(Find(root, "rate"))));
   // Kept as pointers because a boolean has no helper: null and type are tested before the union
   // is read, and anything else counts as false.
   const msgpack_object* muted = Find(root, "muted");
   const msgpack_object* solo = Find(root, "solo");
   sum = Fold(sum, AsBytes(Find(root, "name"))[0] + AsBytes(Find(root, "path"))[0] + AsBytes(Find(root, "label"))[0] +
                       (muted && muted->type == MSGPACK_OBJECT_BOOLEAN && muted->via.boolean) +
                       (solo && solo->type == MSGPACK_OBJECT_BOOLEAN && solo->via.boolean) + AsInt(Find(root, "chan")) +
                       AsInt(Find(root, "mode")));
   return Fold(sum, AsBytes(Find(root, "blob")).size());
}

/** A reusable msgpack-c output buffer and packer. */
struct MsgpackWriter
{
   // The packer keeps the address of buf and appends through it, so a writer has to stay where it
   // was constructed and must not be copied.
   MsgpackWriter()
   {
      msgpack_sbuffer_init(&buf);
      msgpack_packer_init(&pk, &buf, msgpack_sbuffer_write);
   }
   ~MsgpackWriter() { msgpack_sbuffer_destroy(&buf); }
   msgpack_sbuffer buf;
   msgpack_packer pk;
};

// ---- the benchmarks: one template per step, one specialisation per library ----

enum class Content
{
   Command,
   Mixed
};

// Stores the encoded size under the name that PrintSummary asks for in its last row.
void SetBytes(benchmark::State& state, size_t bytes)
{
   state.counters["bytes"] = static_cast<double>(bytes);
}

template <Content C>
MessageRef CorvidBuild()
{
   // Both builders return a MessageRef, so an ordinary conditional compiles for either content.
   // The protobuf side has a type per content and needs if constexpr.
   return (C == Content::Command) ? CorvidBuildCommand(TheCommand()) : CorvidBuildMixed(TheMixed());
}

template <Content C>
void BM_CorvidBuild(benchmark::State& state)
{
   for (auto _ : state)
   {
      // The reference goes out of scope in each iteration, so giving the message up is timed along
      // with building it.
      MessageRef m = CorvidBuild<C>();
      benchmark::DoNotOptimize(m());
   }
}

template <Content C>
void BM_CorvidFlatten(benchmark::State& state)
{
   const MessageRef m = CorvidBuild<C>();
   std::vector<uint8> buf(m()->FlattenedSize());
   for (auto _ : state)
   {
      // The size is computed again in the loop to count as part of flattening, as ByteSizeLong
      // does for protobuf. Since the message does not change, the buffer keeps its first size.
      const uint32 size = m()->FlattenedSize();
      if (size > buf.size()) buf.resize(size);
      m()->Flatten(buf.data());
      benchmark::DoNotOptimize(buf.data());
   }
   SetBytes(state, m()->FlattenedSize());
}

template <Content C>
void BM_CorvidBuildFlatten(benchmark::State& state)
{
   // Kept across iterations, so even content above 64 KB would make it grow just once.
   std::vector<uint8> buf(64 * 1024);
   for (auto _ : state)
   {
      const MessageRef m = CorvidBuild<C>();
      const uint32 size = m()->FlattenedSize();
      if (size > buf.size()) buf.resize(size);
      m()->Flatten(buf.data());
      benchmark::DoNotOptimize(buf.data());
   }
}

template <Content C>
void BM_CorvidUnflatten(benchmark::State& state)
{
   const MessageRef src = CorvidBuild<C>();
   std::vector<uint8> buf(src()->FlattenedSize());
   src()->Flatten(buf.data());
   // One Message and one CommandData serve all iterations, so their construction is not timed.
   Message msg;
   CommandData out;
   for (auto _ : state)
   {
      if (msg.Unflatten(buf.data(), static_cast<uint32>(buf.size())).IsError()) state.SkipWithError("unflatten");
      // C is known at compile time, so one reader runs. Its cost belongs in the figure, because a
      // decoder may leave work until values are read.
      benchmark::DoNotOptimize((C == Content::Command) ? CorvidReadCommand(msg, out) : CorvidReadMixed(msg));
   }
}

// Maps a content to its generated class, so that the protobuf benchmarks can be written once.
template <Content C>
using ProtoType = std::conditional_t<C == Content::Command, corvidbench::ControlCommand, corvidbench::MixedRecord>;

template <Content C>
void ProtoBuild(ProtoType<C>& m)
{
   // The builders take different message classes, so the branch not chosen must be discarded at
   // compile time or the template would not compile.
   if constexpr (C == Content::Command)
      ProtoBuildCommand(TheCommand(), m);
   else
      ProtoBuildMixed(TheMixed(), m);
}

template <Content C>
void BM_ProtoBuild(benchmark::State& state)
{
   for (auto _ : state)
   {
      // A new message in each iteration, so construction, allocation and destruction are timed as
      // they are for corvid.
      ProtoType<C> m;
      ProtoBuild<C>(m);
      benchmark::DoNotOptimize(&m);
   }
}

template <Content C>
void BM_ProtoFlatten(benchmark::State& state)
{
   ProtoType<C> m;
   ProtoBuild<C>(m);
   std::vector<uint8> buf(m.ByteSizeLong());
   for (auto _ : state)
   {
      // Must come before the serialisation: ByteSizeLong also caches the sizes of nested messages,
      // which SerializeWithCachedSizesToArray then uses. That call does no bounds check, so the
      // buffer must already be large enough.
      const size_t size = m.ByteSizeLong();
      if (size > buf.size()) buf.resize(size);
      m.SerializeWithCachedSizesToArray(buf.data());
      benchmark::DoNotOptimize(buf.data());
   }
   SetBytes(state, m.ByteSizeLong());
}

template <Content C>
void BM_ProtoBuildFlatten(benchmark::State& state)
{
   std::vector<uint8> buf(64 * 1024);
   for (auto _ : state)
   {
      ProtoType<C> m;
      ProtoBuild<C>(m);
      const size_t size = m.ByteSizeLong();
      if (size > buf.size()) buf.resize(size);
      m.SerializeWithCachedSizesToArray(buf.data());
      benchmark::DoNotOptimize(buf.data());
   }
}

template <Content C>
void BM_ProtoUnflatten(benchmark::State& state)
{
   ProtoType<C> src;
   ProtoBuild<C>(src);
   const std::string bytes = src.SerializeAsString();
   ProtoType<C> m;
   CommandData out;
   for (auto _ : state)
   {
      // ParseFromArray clears the message first, so reusing m does not pile up repeated values.
      if (!m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("parse");
      if constexpr (C == Content::Command)
         benchmark::DoNotOptimize(ProtoReadCommand(m, out));
      else
         benchmark::DoNotOptimize(ProtoReadMixed(m));
   }
}

template <Content C>
void MsgpackPack(msgpack_packer& pk)
{
   if constexpr (C == Content::Command)
      MsgpackPackCommand(TheCommand(), pk);
   else
      MsgpackPackMixed(TheMixed(), pk);
}

// Packing writes straight from the plain data to bytes, with no message object in between, which
// is why msgpack has a single step for building and flattening.
template <Content C>
void BM_MsgpackBuildFlatten(benchmark::State& state)
{
   MsgpackWriter w;
   for (auto _ : state)
   {
      // Sets the size back to zero but keeps the memory. Without it the packed messages would pile
      // up, and the size reported after the loop would cover all of them and not one.
      msgpack_sbuffer_clear(&w.buf);
      MsgpackPack<C>(w.pk);
      benchmark::DoNotOptimize(w.buf.data);
   }
   SetBytes(state, w.buf.size);
}

template <Content C>
void BM_MsgpackUnflatten(benchmark::State& state)
{
   MsgpackWriter w;
   MsgpackPack<C>(w.pk);
   msgpack_zone zone;
   // The zone owns the arrays and maps of the unpacked tree. 8192 is its chunk size, not a limit.
   msgpack_zone_init(&zone, 8192);
   CommandData out;
   for (auto _ : state)
   {
      msgpack_object root;
      // msgpack_unpack starts at the offset and moves it forward, so it must be zero again for
      // each pass over the same buffer.
      size_t offset = 0;
      if (msgpack_unpack(w.buf.data, w.buf.size, &offset, &zone, &root) != MSGPACK_UNPACK_SUCCESS)
         state.SkipWithError("unpack");
      if constexpr (C == Content::Command)
         benchmark::DoNotOptimize(MsgpackReadCommand(root, out));
      else
         benchmark::DoNotOptimize(MsgpackReadMixed(root));
      // Invalidates the nested objects under root, so it has to follow the reading. Without it the
      // zone would grow with each iteration.
      msgpack_zone_clear(&zone);
   }
   msgpack_zone_destroy(&zone);
}

using Fn = void (*)(benchmark::State&);

struct Step
{
   const char* name;
   // The order is that of LIBRARIES, and the braces in Steps fill the members by position.
   Fn corvid, protobuf, msgpack; // null where the library has no such step
};

// Lists the steps for one content. main calls it for registering and again for printing, so the
// names agree both times.
template <Content C>
std::vector<Step> Steps()
{
   return {{"build", BM_CorvidBuild<C>, BM_ProtoBuild<C>, nullptr},
           {"flatten", BM_CorvidFlatten<C>, BM_ProtoFlatten<C>, nullptr},
           {"build+flatten", BM_CorvidBuildFlatten<C>, BM_ProtoBuildFlatten<C>, BM_MsgpackBuildFlatten<C>},
           {"unflatten", BM_CorvidUnflatten<C>, BM_ProtoUnflatten<C>, BM_MsgpackUnflatten<C>}};
}

// Used as the last part of a benchmark name and as the column order of the summary, whose headings
// are written out separately.
const char* const LIBRARIES[] = {"corvid", "protobuf", "msgpack"};

void Register(const char* content, const std::vector<Step>& steps)
{
   for (const Step& s : steps)
   {
      // Index i pairs a function with its library name. A null entry is skipped, so
      // cmd/build/msgpack, for instance, is not registered.
      const Fn fns[] = {s.corvid, s.protobuf, s.msgpack};
      for (int i = 0; i < 3; i++)
         if (fns[i])
            benchmark::RegisterBenchmark((std::string(content) + "/" + s.name + "/" + LIBRARIES[i]).c_str(), fns[i])
                ->Unit(benchmark::kNanosecond);
   }
}

void PrintSummary(const corvid_bench::RecordingReporter& r, const char* content, const std::vector<Step>& steps)
{
   printf("\n%s: ns per message (bytes per message)\n", content);
   printf("%-14s %10s %10s %10s   %12s %12s\n", "step", "corvid", "protobuf", "msgpack", "corvid/proto",
          "corvid/msgpk");
   for (const Step& s : steps)
   {
      // Must be put together exactly as in Register, since results are found by name, such as
      // cmd/flatten/corvid.
      const std::string base = std::string(content) + "/" + s.name + "/";
      printf("%-14s", s.name);
      // This also asks for steps that a library does not have, so Time, Ratio and PrintCell must
      // cope with a name that has no result.
      for (const char* lib : LIBRARIES) corvid_bench::PrintCell(r.Time(base + lib), " %10.0f");
      printf("  ");
      corvid_bench::PrintCell(r.Ratio(base + "corvid", base + "protobuf"), "   %10.2f");
      corvid_bench::PrintCell(r.Ratio(base + "corvid", base + "msgpack"), "   %10.2f");
      printf("\n");
   }
   printf("%-14s", "bytes");
   corvid_bench::PrintCell(r.Counter(std::string(content) + "/flatten/corvid", "bytes"), " %10.0f");
   corvid_bench::PrintCell(r.Counter(std::string(content) + "/flatten/protobuf", "bytes"), " %10.0f");
   // msgpack has no flatten step, so its size comes from the benchmark that sets the counter for
   // it.
   corvid_bench::PrintCell(r.Counter(std::string(content) + "/build+flatten/msgpack", "bytes"), " %10.0f");
   printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
   // Stops the program if the protobuf headers and the linked library do not fit together, so it
   // comes before any message is used.
   GOOGLE_PROTOBUF_VERIFY_VERSION;
   Register("cmd", Steps<Content::Command>());
   Register("mixed", Steps<Content::Mixed>());

   corvid_bench::RecordingReporter reporter;
   // The benchmarks must be registered by now. If RunAll reports failure, the summary is left out
   // and the exit code is 1.
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;
   PrintSummary(reporter, "cmd", Steps<Content::Command>());
   PrintSummary(reporter, "mixed", Steps<Content::Mixed>());
   // Frees the global objects of the library, so no protobuf message may be used after this point.
   google::protobuf::ShutdownProtobufLibrary();
   return 0;
}
