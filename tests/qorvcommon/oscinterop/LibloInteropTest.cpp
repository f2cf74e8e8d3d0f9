// Interoperability with liblo, a widely used OSC implementation, as a black-box peer over UDP on loopback: packets
// our writer makes are read by liblo with the same values, and packets liblo makes are read by our parser and
// dispatched by our receiver. Both run inside a private network namespace when one can be had.
#include <gtest/gtest.h>

#ifndef QORVCOMMON_HAVE_LIBLO

// This one test stands in for the two below when QORVCOMMON_HAVE_LIBLO is not defined, so the run
// reports a skip instead of just having fewer tests.
TEST(LibloInteropTest, NeedsLiblo)
{
   GTEST_SKIP() << "liblo is not installed (scripts/install-deps installs liblo-dev): OSC interoperability not tested";
}

#else

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "support/PrivateNetwork.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Events = std::vector<std::string>;

// Copies the bytes out with memcpy because p may be at an address that T's alignment does not
// allow. At least sizeof(T) bytes must be readable at p, and no byte order is changed.
template <typename T>
T Load(const char* p)
{
   T v;
   memcpy(&v, p, sizeof(T));
   return v;
}

// Two lower-case digits a byte with blanks between and none in front: the bytes 00 FF give "00
// ff". No bytes give an empty string.
std::string Hex(const void* data, size_t n)
{
   std::string s;
   // Room for a blank, two digits and the terminator.
   char buf[4];
   for (size_t i = 0; i < n; i++)
   {
      snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", static_cast<const uint8*>(data)[i]);
      s += buf;
   }
   return s;
}

// Seconds and fraction as fixed-width hex, so leading zeros stay visible and tags compare as text:
// 3000000000 seconds with fraction 0x12345678 give "b2d05e00.12345678".
std::string TimeTagText(uint32 sec, uint32 frac)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "%08x.%08x", sec, frac);
   return buf;
}

/** A UDP socket of ours, bound to the loopback address. */
class LoopbackSocket
{
public:
   // Binding to port 0 lets the system choose a free port, which getsockname then reads back.
   // After a failure in any step the port stays 0, and that is how a test can tell the socket is
   // unusable.
   LoopbackSocket()
   {
      _fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a = Address(0);
      if ((_fd < 0) || (bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)) return;
      socklen_t len = sizeof(a);
      if (getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) _port = ntohs(a.sin_port);
   }
   ~LoopbackSocket()
   {
      if (_fd >= 0) close(_fd);
   }

   uint16 GetPort() const { return _port; }

   // True only if the system took the whole datagram. As this is UDP, that says nothing about
   // whether the peer read it.
   bool SendTo(uint16 port, const uint8* data, size_t n) const
   {
      const sockaddr_in a = Address(port);
      return sendto(_fd, data, n, 0, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == static_cast<ssize_t>(n);
   }

   /** One datagram, or nothing after twenty seconds (a busy machine may take seconds). */
   std::vector<uint8> Receive() const
   {
      // A timeout (0) and an error (-1) both end in an empty vector, so callers see one kind of
      // failure.
      pollfd p = {_fd, POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) return {};
      // The extra byte lets a datagram over the packet limit come back longer than the limit,
      // instead of being cut to a size that looks legal.
      std::vector<uint8> buf(OSC_PACKET_BUFFER_SIZE + 1);
      const ssize_t n = recv(_fd, buf.data(), buf.size(), 0);
      buf.resize((n > 0) ? static_cast<size_t>(n) : 0);
      return buf;
   }

private:
   // Port and address go in network byte order. Port 0 is meant for bind only, where it asks for a
   // free port.
   static sockaddr_in Address(uint16 port)
   {
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return a;
   }

   // Negative means no socket is open, and the destructor then has nothing to close.
   int _fd = -1;
   uint16 _port = 0;
};

/** A liblo server that writes what it dispatches as text events. */
class LibloServer
{
public:
   LibloServer()
   {
      // With no port given, liblo picks an unused one, so parallel test runs do not collide;
      // GetPort tells the sender which it was.
      _server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
      if (_server == nullptr) return;
      // A null path and a null type string match any message, so a wrongly read address or tag
      // shows up in the events instead of being dropped. The callbacks get this object as their
      // user pointer, so it must stay in place while the server lives.
      lo_server_add_method(_server, nullptr, nullptr, OnMessage, this);
      lo_server_add_bundle_handlers(_server, OnBundleStart, OnBundleEnd, this);
   }
   ~LibloServer()
   {
      if (_server) lo_server_free(_server);
   }

   bool IsValid() const { return _server != nullptr; }
   // Asks liblo about the server, so IsValid must be checked first.
   uint16 GetPort() const { return static_cast<uint16>(lo_server_get_port(_server)); }

   /** Receives until nothing more arrives within half a second. */
   void Drain()
   {
      // The callbacks run inside this call on the calling thread, so the events can be read
      // without a lock once the loop ends. The half second is counted anew for each packet.
      while (lo_server_recv_noblock(_server, 500) > 0)
      {
      }
   }

   // Messages, bundle starts and bundle ends share one list in the order liblo reports them, which
   // makes the nesting of bundles checkable.
   Events events;

private:
   // Builds "path types" and then one item per argument. The types come without the leading comma.
   // ValuesText must keep to the same format, since both are compared with ALL_TYPES_EVENT.
   static int OnMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user)
   {
      std::string e = std::string(path) + " " + types;
      for (int i = 0; i < argc; i++)
      {
         // liblo's arguments need not be aligned for lo_arg: read them byte-wise, in host order.
         const char* p = reinterpret_cast<const char*>(argv[i]);
         // Longer text is cut at 63 characters, leaving 60 for a string after " s:". Test values
         // should stay shorter than that, or differences past the cut go unseen.
         char buf[64];
         switch (types[i])
         {
         case 'i':
            snprintf(buf, sizeof(buf), " i:%d", Load<int32_t>(p));
            break;
         case 'f':
            snprintf(buf, sizeof(buf), " f:%g", static_cast<double>(Load<float>(p)));
            break;
         case 'h':
            snprintf(buf, sizeof(buf), " h:%lld", static_cast<long long>(Load<int64_t>(p)));
            break;
         case 't':
            // Seconds come first and the fraction four bytes later, both already in host order.
            snprintf(buf, sizeof(buf), " t:%s", TimeTagText(Load<uint32_t>(p), Load<uint32_t>(p + 4)).c_str());
            break;
         case 's':
            snprintf(buf, sizeof(buf), " s:%s", p);
            break;
         case 'b':
            // A blob starts with its four-byte length, and the data follows it.
            snprintf(buf, sizeof(buf), " b:%s", Hex(p + 4, static_cast<size_t>(Load<int32_t>(p))).c_str());
            break;
         default:
            snprintf(buf, sizeof(buf), " %c", types[i]);
            break;
         }
         e += buf;
      }
      static_cast<LibloServer*>(user)->events.push_back(e);
      // Zero tells liblo that the message has been handled.
      return 0;
   }
   static int OnBundleStart(lo_timetag tt, void* user)
   {
      static_cast<LibloServer*>(user)->events.push_back("begin " + TimeTagText(tt.sec, tt.frac));
      return 0;
   }
   static int OnBundleEnd(void* user)
   {
      static_cast<LibloServer*>(user)->events.push_back("end");
      return 0;
   }

   lo_server _server = nullptr;
};

/** The text form the liblo server gives, made from our parsed values. */
std::string ValuesText(const char* path, const char* types, const ListValueSet& values)
{
   // The types are expected without the comma, as liblo gives them, so that both sides produce the
   // same text.
   std::string e = std::string(path) + " " + types;
   const Queue<ControlPointValue>& v = values.GetValues();
   // Value i belongs to tag i, so the parser has to yield a value for tags without data too. If it
   // yields too few, the text ends early and the comparison fails.
   for (uint32 i = 0; (types[i] != '\0') && (i < v.GetNumItems()); i++)
   {
      char buf[64];
      switch (types[i])
      {
      case 'i':
         snprintf(buf, sizeof(buf), " i:%d", v[i].GetValueInt32());
         break;
      case 'f':
         snprintf(buf, sizeof(buf), " f:%g", static_cast<double>(v[i].GetValueFloat()));
         break;
      case 'h':
         snprintf(buf, sizeof(buf), " h:%lld", static_cast<long long>(v[i].GetValueInt64()));
         break;
      case 't':
      {
         // The parsed tag is held as a signed 64-bit value. It is made unsigned before the shift,
         // so that the upper half gives the seconds without sign extension.
         const uint64 tt = static_cast<uint64>(v[i].GetValueInt64());
         snprintf(buf, sizeof(buf), " t:%s",
                  TimeTagText(static_cast<uint32>(tt >> 32), static_cast<uint32>(tt)).c_str());
         break;
      }
      case 's':
         snprintf(buf, sizeof(buf), " s:%s", v[i].GetValueString().Cstr());
         break;
      case 'b':
      {
         const ByteBuffer* b = v[i].GetValueBytes()();
         snprintf(buf, sizeof(buf), " b:%s", b ? Hex(b->GetBuffer(), b->GetNumBytes()).c_str() : "(null)");
         break;
      }
      case 'T':
      case 'F':
         // The letter comes from the parsed value and not from the tag, so a T read as false
         // prints F and is noticed.
         snprintf(buf, sizeof(buf), " %c", v[i].GetValueBool() ? 'T' : 'F');
         break;
      default:
         snprintf(buf, sizeof(buf), " %c", (v[i].GetValueType() == VALUE_TYPE_UNSET) ? types[i] : '?');
         break;
      }
      e += buf;
   }
   return e;
}

// Five bytes, so the blob needs padding to a multiple of four. The zero and the bytes above 0x7F
// would show up handling as a C string or as signed characters.
const uint8 BLOB[] = {0x00, 0xFF, 0x10, 0x7F, 0x80};
const uint64 PAST_TIME_TAG = (3000000000ULL << 32) | 0x12345678; // 1995: liblo dispatches it at once
// The common expectation for both directions. The 64-bit value does not fit in 32 bits, and 2.5 is
// exact in a float, so it prints without rounding.
const char* const ALL_TYPES_EVENT = "/all ifsbhtTFNI i:-123456 f:2.5 s:hello b:00 ff 10 7f 80 h:-9876543210123 "
                                    "t:b2d05e00.12345678 T F N I";

/** Our packet with every standard tag. */
int32 WriteAllTypes(OSCbuf_struct& buf)
{
   int32 r = OSC_writeAddressAndTypes(buf, "/all", ",ifsbhtTFNI");
   if (r == OSC_WRITE_OK) r = OSC_writeIntArg(buf, -123456);
   if (r == OSC_WRITE_OK) r = OSC_writeFloatArg(buf, 2.5f);
   if (r == OSC_WRITE_OK) r = OSC_writeStringArg(buf, "hello");
   if (r == OSC_WRITE_OK) r = OSC_writeBlobArg(buf, sizeof(BLOB), BLOB, 'b');
   if (r == OSC_WRITE_OK) r = OSC_writeInt64Arg(buf, -9876543210123LL);
   if (r == OSC_WRITE_OK) r = OSC_writeTimeTagArg(buf, PAST_TIME_TAG);
   return r;
}

// The same values as WriteAllTypes in the same order; liblo builds the tag string from the order
// of the add calls. The caller frees both the message and the blob.
lo_message LibloAllTypes(lo_blob blob)
{
   lo_message m = lo_message_new();
   lo_timetag tt = {static_cast<uint32_t>(PAST_TIME_TAG >> 32), static_cast<uint32_t>(PAST_TIME_TAG)};
   lo_message_add_int32(m, -123456);
   lo_message_add_float(m, 2.5f);
   lo_message_add_string(m, "hello");
   lo_message_add_blob(m, blob);
   lo_message_add_int64(m, -9876543210123LL);
   lo_message_add_timetag(m, tt);
   lo_message_add_true(m);
   lo_message_add_false(m);
   lo_message_add_nil(m);
   lo_message_add_infinitum(m);
   return m;
}

// Our receiver's side: methods that record the messages they are given.
struct Dispatched
{
   Events events;
};

// The callback of all three test methods. It notes "dispatched" in place of the address, so events
// are told apart by their tags and values.
void RecordDispatch(const OSCMethodCallbackArgs& args)
{
   Dispatched* d = static_cast<Dispatched*>(args.context);
   // The arguments begin with the type-tag string; prepend an empty address to parse them as a message.
   std::vector<uint8> message(4, 0);
   message.insert(message.end(), reinterpret_cast<const uint8*>(args.arguments),
                  reinterpret_cast<const uint8*>(args.arguments) + args.argumentSize);
   const Ref<ListValueSet> values = ParseOSCArgs(message.data(), static_cast<uint32>(message.size()));
   // Skips the four address bytes and the comma: ",i" becomes "i".
   const char* types = reinterpret_cast<const char*>(message.data() + 4) + 1;
   d->events.push_back(values() ? ValuesText("dispatched", types, *values()) : std::string("unparsable"));
}

// Each event gets its own brackets, so a failure text shows where one ends and the next starts. An
// empty list gives an empty string.
std::string Joined(const Events& events)
{
   std::string s;
   for (const std::string& e : events) s += "[" + e + "]";
   return s;
}

/** Records a failure unless the two are equal. */
template <typename T>
void ExpectEqual(corvid_test::Checks& c, const T& actual, const T& expected, const std::string& what)
{
   c.Expect(actual == expected, what);
}

void ExpectEvents(corvid_test::Checks& c, const Events& actual, const Events& expected, const std::string& what)
{
   // Order and number of events count, not just which ones occurred.
   c.Expect(actual == expected, what + ": got " + Joined(actual) + ", expected " + Joined(expected));
}

/** Runs the body inside a private network namespace, so that liblo's server (it listens on every interface) is
 *  reachable from nowhere else; where no namespace can be had (not root), on the machine's loopback. */
void RunOnPrivateLoopback(const std::function<void(corvid_test::Checks&)>& body)
{
   // The body reports through Checks, whose failures come back here as text. An empty text means
   // it passed. A skip reason means the body still has to be run, which is done below with a
   // Checks object of its own.
   std::string skipReason;
   const std::string failures = corvid_test::RunInPrivateNetwork(body, skipReason);
   if (skipReason.empty())
   {
      EXPECT_EQ(failures, "");
      return;
   }
   corvid_test::Checks c;
   body(c);
   EXPECT_EQ(c.GetFailures(), "");
}

} // namespace

TEST(LibloInteropTest, LibloReadsOurPackets)
{
   RunOnPrivateLoopback(
       [](corvid_test::Checks& c)
       {
          LibloServer liblo;
          c.Expect(liblo.IsValid(), "liblo server");
          // Without a server there is no port to ask for or send to.
          if (!liblo.IsValid()) return;
          LoopbackSocket ours;

          uint8 storage[OSC_PACKET_BUFFER_SIZE];
          OSCbuf_struct buf;
          OSC_initBuffer(buf, sizeof(storage), storage);
          ExpectEqual(c, WriteAllTypes(buf), int32(OSC_WRITE_OK), "every standard tag written");
          // The server's socket is already bound, so this datagram and the bundle wait in its
          // queue until Drain reads them.
          c.Expect(ours.SendTo(liblo.GetPort(), OSC_getPacket(buf), static_cast<size_t>(OSC_packetSize(buf))),
                   "message sent");

          // A bundle holding a message and a nested bundle.
          OSC_initBuffer(buf, sizeof(storage), storage);
          int32 r = OSC_openBundle(buf, PAST_TIME_TAG);
          if (r == OSC_WRITE_OK) r = OSC_writeAddressAndTypes(buf, "/one", ",i");
          if (r == OSC_WRITE_OK) r = OSC_writeIntArg(buf, 1);
          // The inner tag is one unit later. OSC wants a nested bundle's time to be no earlier
          // than that of the bundle around it, and the different value shows which start event
          // belongs to which bundle.
          if (r == OSC_WRITE_OK) r = OSC_openBundle(buf, PAST_TIME_TAG + 1);
          if (r == OSC_WRITE_OK) r = OSC_writeAddressAndTypes(buf, "/two", ",sT");
          if (r == OSC_WRITE_OK) r = OSC_writeStringArg(buf, "x");
          // Ends the inner and the outer bundle together.
          if (r == OSC_WRITE_OK) r = OSC_closeAllBundles(buf);
          ExpectEqual(c, r, int32(OSC_WRITE_OK), "bundle written");
          c.Expect(ours.SendTo(liblo.GetPort(), OSC_getPacket(buf), static_cast<size_t>(OSC_packetSize(buf))),
                   "bundle sent");

          liblo.Drain();
          // The two closing "end" events show that "/two" arrived inside the nested bundle, not
          // after it.
          ExpectEvents(c, liblo.events,
                       Events{ALL_TYPES_EVENT, "begin b2d05e00.12345678", "/one i i:1", "begin b2d05e00.12345679",
                              "/two sT s:x T", "end", "end"},
                       "what liblo read");
       });
}

TEST(LibloInteropTest, WeReadAndDispatchLibloPackets)
{
   RunOnPrivateLoopback(
       [](corvid_test::Checks& c)
       {
          LoopbackSocket ours;
          c.Expect(ours.GetPort() != 0, "our socket");
          // Enough for the five digits of the highest port, 65535.
          char port[8];
          snprintf(port, sizeof(port), "%u", ours.GetPort());
          lo_address toUs = lo_address_new("127.0.0.1", port);
          c.Expect(toUs != nullptr, "liblo address");
          if ((toUs == nullptr) || (ours.GetPort() == 0)) return;

          OSCContainer root;
          Dispatched dispatched;
          // The three methods record into one object, so the order of calls across methods is
          // kept.
          for (const char* name : {"/all", "/one", "/two"})
             c.Expect(root.AddMethod(Ref<OSCMethod>(new OSCMethod(RecordDispatch, &dispatched, name))).IsOK(), name);
          OSCReceiveState state;
          // Copies a datagram into one of the receiver's packet buffers and hands it over. The
          // state is shared by the calls and by OSCInvokeAllMessagesThatAreReady below, because a
          // waiting bundle is kept there.
          const auto accept = [&](const std::vector<uint8>& bytes)
          {
             OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(bytes.size()));
             c.Expect(packet() != nullptr, "packet buffer");
             if (packet() == nullptr) return;
             memcpy(packet()->packetData, bytes.data(), bytes.size());
             OSCAcceptPacket(state, root, packet);
          };

          // One message with every standard tag: the parser reads the values liblo wrote.
          lo_blob blob = lo_blob_new(sizeof(BLOB), BLOB);
          lo_message all = LibloAllTypes(blob);
          // liblo returns the number of bytes sent, which must equal the encoded length of the
          // message including its path.
          c.Expect(lo_send_message(toUs, "/all", all) == static_cast<int>(lo_message_length(all, "/all")),
                   "liblo sent every standard tag");
          // The datagram is already in our socket's queue, so the message can go before Receive is
          // called.
          lo_message_free(all);
          lo_blob_free(blob);
          const std::vector<uint8> allBytes = ours.Receive();
          c.Expect(!allBytes.empty(), "message received");
          // Parsed directly first, so that a fault in reading can be told from one in dispatching,
          // which the next step tests with the same bytes.
          const Ref<ListValueSet> values = ParseOSCArgs(allBytes.data(), static_cast<uint32>(allBytes.size()));
          c.Expect(values() != nullptr, "message parsed");
          if (values())
             ExpectEqual(c, ValuesText("/all", "ifsbhtTFNI", *values()), std::string(ALL_TYPES_EVENT), "values parsed");
          accept(allBytes);
          // A message outside a bundle has no time tag to wait for, so it must be recorded by now.
          // The four characters "/all" are replaced because RecordDispatch does not note the
          // address.
          ExpectEvents(c, dispatched.events, Events{std::string(ALL_TYPES_EVENT).replace(0, 4, "dispatched")},
                       "reached our \"/all\" method");

          // A bundle due later waits in our receiver until its time tag.
          dispatched.events.clear();
          // The fraction 0x80000000 is half a second. Being non-zero, it makes the comparison
          // below cover the lower half of the tag too.
          const uint64 later = (4000000000ULL << 32) | 0x80000000u;
          lo_bundle bundle =
              lo_bundle_new(lo_timetag{static_cast<uint32_t>(later >> 32), static_cast<uint32_t>(later)});
          lo_message one = lo_message_new();
          lo_message_add_int32(one, 1);
          lo_message two = lo_message_new();
          lo_message_add_string(two, "x");
          lo_message_add_true(two);
          lo_bundle_add_message(bundle, "/one", one);
          lo_bundle_add_message(bundle, "/two", two);
          c.Expect(lo_send_bundle(toUs, bundle) > 0, "liblo sent a bundle");
          // Frees the two messages along with the bundle, so they must not be freed on their own.
          lo_bundle_free_recursive(bundle);
          accept(ours.Receive());
          ExpectEvents(c, dispatched.events, Events{}, "nothing runs before the bundle's time");
          ExpectEqual(c, OSCGetNextEventTime(state), later, "the bundle waits for its time tag");
          // The time passed in equals the tag, so this also checks that a bundle is due at its
          // exact time and not only after it.
          OSCInvokeAllMessagesThatAreReady(state, root, later);
          ExpectEvents(c, dispatched.events, Events{"dispatched i i:1", "dispatched sT s:x T"}, "bundle dispatched");

          lo_address_free(toUs);
       });
}

#endif
