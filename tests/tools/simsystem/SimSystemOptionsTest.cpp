// The simulated system's command line (its bounds and the values checked together), and what the program says
// when it cannot start: no interface for the discovery group, a port another system holds.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SimTestSupport.h"
#include "simsystem/DiscoveryResponderSession.h"
#include "simsystem/SimSystemOptions.h"

using namespace simsystem_test;
using corvid_test::Checks;
using corvid_test::DatagramClient;
using corvid_test::SimSystemFixture;

namespace sim_options_test
{

SimOptionsVerdict Parse(std::vector<const char*> args, SimSystemOptions& options, String& message)
{
   args.insert(args.begin(), "/some/folder/simsystem");
   return ParseSimSystemOptions(static_cast<int>(args.size()), args.data(), options, message);
}

TEST(SimSystemOptionsTest, MistakesAreRefusedNamingTheOptionAndItsBound)
{
   const struct
   {
      std::vector<const char*> args;
      std::vector<const char*> said; // each in the message
   } cases[] = {
       {{"--meter-values", "700"}, {"--meter-values", "1 to 255", "[700]"}},
       {{"--meter-streams", "lots"}, {"--meter-streams", "0 to 254", "[lots]"}},
       {{"--meter-port", "0"}, {"--meter-port", "1 to 65535"}},
       {{"--flood-messages", "20001"}, {"--flood-messages", "1 to 20000", "[20001]"}},
       {{"--serial", "4294967296"}, {"--serial", "0 to 4294967295"}},
       {{"--log-level", "7"}, {"--log-level", "0 to 6"}},
       {{"--meter-values", "0x"}, {"--meter-values", "[0x]"}},
       {{"--meter-values", "12abc"}, {"--meter-values", "[12abc]"}},
       // The delta on its own is a client's: signed 16 bits.
       {{"--port-delta", "65000"}, {"--port-delta", "-32768 to 32767", "[65000]"}},
       // Together: the highest port after the delta, with and without the port key's banks.
       {{"--port-delta", "27534"}, {"--port-delta 27534", "control-point link's port at 65536", "at most 27533"}},
       {{"--port-key", "0x01", "--port-delta", "2034"},
        {"control-point link's port at 65536", "--port-key 0x1", "at most 2033"}},
       {{"--port-delta", "3036", "--port-key", "0xFF000000"}, {"ping-checker port at 65536", "at most 3035"}},
       // Together: the meters of the last stream's last input.
       {{"--meter-streams", "254", "--meter-values", "255"},
        {"--meter-streams 254", "--meter-values 255", "at most 128"}},
       {{"--meter-values", "255", "--meter-streams", "129"}, {"32895", "at most 128"}},
       // Names.
       {{"--system-name", ""}, {"--system-name", "not empty"}},
       {{""}, {"system name must not be empty"}},
       {{"--module-name", ""}, {"--module-name", "not empty"}},
       {{"Alpha", "Beta"}, {"given twice", "[Alpha]", "[Beta]"}},
       {{"--system-name", "Alpha", "Beta"}, {"given twice", "[Alpha]", "[Beta]"}},
       // Options.
       {{"--frob", "1"}, {"unknown option --frob"}},
       {{"-", "x"}, {"unknown option -"}},
       {{"--frob"}, {"unknown option --frob"}},
       {{"--play", "--log-level"}, {"--log-level needs a value"}},
       {{"--interface", "no-such-if0"}, {"--interface", "[no-such-if0]"}},
       {{"--silent-link", "both"}, {"--silent-link", "automation or controlpoints", "[both]"}},
       {{"--listen", "nowhere"}, {"--listen", "[nowhere]"}},
   };
   for (const auto& tc : cases)
   {
      std::string label;
      for (const char* a : tc.args) label += std::string(" [") + a + "]";
      SimSystemOptions options;
      String message;
      if (Parse(tc.args, options, message) != SimOptionsVerdict::Refused)
      {
         ADD_FAILURE() << label << " was taken";
         continue;
      }
      const std::string text = message.Cstr();
      EXPECT_EQ(text.rfind("simsystem: ", 0), 0u) << label << ": " << text;
      for (const char* s : tc.said) EXPECT_NE(text.find(s), std::string::npos) << label << ": " << text;
   }
}

TEST(SimSystemOptionsTest, ValuesAtTheirBoundsAndAPlainNameAreTaken)
{
   const struct
   {
      std::vector<const char*> args;
      const char* name;
      int32 portDelta;
      unsigned meterStreams, meterValues;
   } cases[] = {
       {{"Alpha"}, "Alpha", 0, 1, 16},
       {{"--port-delta", "5", "Alpha"}, "Alpha", 5, 1, 16},
       {{"--system-name", "-dash"}, "-dash", 0, 1, 16},
       {{"--port-delta", "27533"}, "SimSystem", 27533, 1, 16},
       {{"--port-delta", "-32768"}, "SimSystem", -32768, 1, 16},
       {{"--port-key", "0x01", "--port-delta", "2033"}, "SimSystem", 2033, 1, 16},
       {{"--meter-streams", "128", "--meter-values", "255"}, "SimSystem", 0, 128, 255},
       {{"--meter-streams", "254", "--meter-values", "129"}, "SimSystem", 0, 254, 129},
       // Numbers: decimal whatever their leading zeros, hexadecimal after 0x.
       {{"--port-delta", "010", "--meter-values", "08"}, "SimSystem", 10, 1, 8},
       {{"--port-delta", "-0x10", "--meter-streams", "0X0a"}, "SimSystem", -16, 10, 16},
   };
   for (const auto& tc : cases)
   {
      std::string label;
      for (const char* a : tc.args) label += std::string(" [") + a + "]";
      SimSystemOptions options;
      String message;
      EXPECT_EQ(Parse(tc.args, options, message), SimOptionsVerdict::Run) << label << ": " << message.Cstr();
      EXPECT_STREQ(options.config.systemName.Cstr(), tc.name) << label;
      EXPECT_EQ(options.config.portDelta, tc.portDelta) << label;
      EXPECT_EQ(options.config.meterStreams, tc.meterStreams) << label;
      EXPECT_EQ(options.config.valuesPerStream, tc.meterValues) << label;
   }
   SimSystemOptions options;
   String message;
   EXPECT_EQ(Parse({"--help", "--frob"}, options, message), SimOptionsVerdict::Help);
}

TEST(SimSystemOptionsTest, TheHelpGivesTheRangeThatEachNumberIsHeldTo)
{
   // Each option's line in the help names "A to B"; A and B are taken, the numbers just outside refused.
   const std::string help = GetSimSystemHelp("simsystem").Cstr();
   for (const char* option : {"--serial", "--module-type", "--meter-streams", "--meter-values", "--meter-period-us",
                              "--system-key", "--meter-port", "--flood-messages", "--log-level"})
   {
      const size_t line = help.find(std::string("\n  ") + option + " N");
      ASSERT_NE(line, std::string::npos) << option;
      std::smatch range;
      const std::string text = help.substr(line, help.find('\n', line + 1) - line);
      ASSERT_TRUE(std::regex_search(text, range, std::regex("(-?[0-9]+) to (-?[0-9]+)"))) << option << ": " << text;
      const long long low = std::stoll(range[1]), high = std::stoll(range[2]);
      for (const auto& [value, taken] : {std::pair{low, true}, {high, true}, {low - 1, false}, {high + 1, false}})
      {
         SimSystemOptions options;
         String message;
         const std::string number = std::to_string(value);
         EXPECT_EQ(Parse({option, number.c_str()}, options, message),
                   taken ? SimOptionsVerdict::Run : SimOptionsVerdict::Refused)
             << option << " " << number << ": " << message.Cstr();
      }
   }
}

TEST(SimSystemOptionsTest, TheAdvisedDeltaIsTheNearestThatClearsEveryPort)
{
   const struct
   {
      int32 portDelta;
      uint32 portKey;
      bool found;
      int32 advised;
   } cases[] = {
       {0, 0, true, 2},              // 1 would put the automation link on the control-point link's port
       {-40, 0, true, -38},          // from the delta given
       {100, 0x00010000, true, 102}, // the links one bank up: still one port apart
       {27531, 0, true, 27533},      // the highest port reaches 65535 exactly
       {27532, 0, false, 0},         // 27533 collides, and 27534 would pass 65535
       {0, 0x000000FF, true, 2},     // bank 255: the links at 63501 and 63502
   };
   for (const auto& tc : cases)
   {
      SimSystemConfig config;
      config.portDelta = tc.portDelta;
      config.portKey = tc.portKey;
      int32 advised = 0;
      EXPECT_EQ(GetClearPortDelta(config, advised), tc.found) << tc.portDelta << " " << tc.portKey;
      if (tc.found) EXPECT_EQ(advised, tc.advised) << tc.portDelta << " " << tc.portKey;
   }
}

TEST(SimSystemOptionsTest, TheDefaultSerialNumberFollowsTheAutomationLinksPort)
{
   const struct
   {
      int32 portDelta;
      uint32 portKey;
      uint32 serial;
   } cases[] = {
       {0, 0, 1000},               // the default ports: the default serial number
       {2, 0, 1002},               // the advised delta
       {0, 0x01010000, 1100},      // the advised key: the links one bank up
       {0, 0x01000000, 1000},      // a UDP bank alone leaves the links where they are
       {-2, 0, 66534},             // below the base: modulo 65536
       {0, 0x000000FF, 26500},     // bank 255
       {27532, 0x00010000, 28632}, // both at once
   };
   for (const auto& tc : cases)
   {
      SimSystemConfig config;
      config.portDelta = tc.portDelta;
      config.portKey = tc.portKey;
      EXPECT_EQ(GetDefaultSerialNumber(config), tc.serial) << tc.portDelta << " " << tc.portKey;
   }
   // Any two systems whose automation links differ (as two on one host must) differ in their serial numbers.
   SimSystemConfig a, b;
   for (int32 delta = -32768; delta < 27534; delta++)
   {
      a.portDelta = delta;
      b.portDelta = delta + 1;
      ASSERT_NE(GetDefaultSerialNumber(a), GetDefaultSerialNumber(b)) << delta;
   }
}

#ifdef SIMSYSTEM_PROGRAM
/** Runs the program to its end (killed after a minute) with args after its path; its exit status (-1 when it had
 *  to be killed or did not exit) and what it wrote to standard error. */
int RunToEnd(const std::vector<std::string>& args, std::string& retErrors)
{
   std::vector<std::string> all = {SIMSYSTEM_PROGRAM};
   all.insert(all.end(), args.begin(), args.end());
   std::vector<char*> argv;
   for (std::string& a : all) argv.push_back(a.data());
   argv.push_back(nullptr);
   int fds[2];
   if (pipe2(fds, O_CLOEXEC) != 0) return -1;
   const pid_t child = fork();
   if (child == 0)
   {
      (void)dup2(fds[1], STDERR_FILENO);
      const int devNull = open("/dev/null", O_WRONLY);
      (void)dup2(devNull, STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
   }
   (void)close(fds[1]);
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
   char buf[4096];
   while (std::chrono::steady_clock::now() < deadline)
   {
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n <= 0) break;
      retErrors.append(buf, static_cast<size_t>(n));
   }
   (void)close(fds[0]);
   if (child < 0) return -1;
   // Its standard error closes as it exits, a little before it can be waited for.
   int status = 0;
   while (waitpid(child, &status, WNOHANG) != child)
   {
      if (std::chrono::steady_clock::now() >= deadline)
      {
         (void)kill(child, SIGKILL);
         (void)waitpid(child, &status, 0);
         return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
   }
   return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Says(const std::string& text, std::initializer_list<const char*> parts)
{
   for (const char* p : parts)
      if (text.find(p) == std::string::npos) return false;
   return true;
}

TEST(SimSystemOptionsTest, ProgramTakesAPlainNameAndRefusesAMistakeWithStatus2)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          std::string errors;
          c.Expect(RunToEnd({"--meter-values", "700"}, errors) == 2, "a refused value ends with status 2");
          c.Expect(Says(errors, {"--meter-values", "1 to 255"}),
                   "the refusal names the option and its bound: " + errors);

          SimSystemConfig config = MakeTestConfig();
          config.portKey = 0; // as the program's default
          SimSystemFixture sim;
          c.Expect(sim.StartProgram({SIMSYSTEM_PROGRAM, "Alpha", "--interface", "cv0", "--port-delta",
                                     std::to_string(config.portDelta), "--log-level", "2"},
                                    ComputeLinkPort(config, LinkKind::ControlPoints))
                       .IsOK(),
                   "starts with a plain name");
          MessageRef ping = GetMessageFromPool(DISCOVERY_PING);
          (void)ping()->AddInt32("dtype", 1);
          DatagramClient client;
          (void)client.SendMessageTo(*ping(), GroupOnClientSide(qorvcommon::GetDiscoveryMulticastBaseAddress()),
                                     ComputeDiscoveryPort(config));
          const std::vector<MessageRef> replies = client.ReceiveMessages(10000, 1);
          String name;
          c.Expect((replies.size() == 1) && replies[0]()->FindString("systemname", name).IsOK() && (name == "Alpha"),
                   std::string("answers as Alpha: ") + name.Cstr());
          c.Expect(sim.Stop() == 0, "ends cleanly");
       });
}

TEST(SimSystemOptionsTest, ProgramSaysWhyItCannotStart)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          const std::vector<std::string> sameAsConfig = {"--port-delta", std::to_string(config.portDelta),
                                                         "--port-key",   std::to_string(config.portKey),
                                                         "--interface",  "cv0"};

          // A second system on the ports of the first.
          SimSystemFixture first;
          c.Expect(first.StartInProcess(config).IsOK(), "the first system starts");
          std::string errors;
          c.Expect(RunToEnd(sameAsConfig, errors) == 1, "a second one on the same ports ends with status 1");
          const std::string port = std::to_string(ComputeLinkPort(config, LinkKind::Automation));
          c.Expect(Says(errors, {port.c_str(), "is taken", "another simulated system", "--port-delta"}),
                   "says the port is taken and how to choose others: " + errors);
          // The system's own lines about the failure go where its message goes (its standard output is dropped).
          const std::string listenLine = "Unable to listen on port " + port;
          c.Expect(Says(errors, {"[E ", listenLine.c_str()}),
                   "the failed start's error lines are on standard error: " + errors);

          // The delta it advises works, with the first system still on its ports.
          const size_t at = errors.find("--port-delta ");
          const int advised = (at == std::string::npos) ? 0 : atoi(errors.c_str() + at + strlen("--port-delta "));
          c.Expect(advised != 0 && advised != config.portDelta, "a delta is advised: " + errors);
          SimSystemConfig moved = config;
          moved.portDelta = advised;
          SimSystemFixture second;
          c.Expect(second
                       .StartProgram({SIMSYSTEM_PROGRAM, "--port-delta", std::to_string(advised), "--port-key",
                                      std::to_string(config.portKey), "--interface", "cv0", "--log-level", "2"},
                                     ComputeLinkPort(moved, LinkKind::ControlPoints))
                       .IsOK(),
                   "a second system starts with the advised delta " + std::to_string(advised));
          c.Expect(second.Stop() == 0, "and ends cleanly");
          first.Stop();

          // Loopback alone: nothing can carry the discovery group.
          c.Expect(corvid_test::RunCommand("ip link del cv0"), "the veth pair removed");
          errors.clear();
          c.Expect(RunToEnd({"--port-delta", std::to_string(config.portDelta)}, errors) == 1,
                   "without a multicast interface it ends with status 1");
          c.Expect(Says(errors, {"discovery needs a network interface that can carry multicast", "make run",
                                 "ip link add cv0 type veth peer name cv1"}),
                   "says discovery needs a multicast interface, and how make run makes one: " + errors);
       });
}

/** The serial numbers of the systems that answer a discovery ping on the port, in the order of their replies. */
std::vector<uint32> SerialsAnswering(uint16 discoveryPort, size_t expected)
{
   MessageRef ping = GetMessageFromPool(DISCOVERY_PING);
   (void)ping()->AddInt32("dtype", 1);
   DatagramClient client;
   (void)client.SendMessageTo(*ping(), GroupOnClientSide(qorvcommon::GetDiscoveryMulticastBaseAddress()),
                              discoveryPort);
   std::vector<uint32> serials;
   for (const MessageRef& r : client.ReceiveMessages(10000, expected))
   {
      int32 serial = 0;
      if (r()->FindInt32("sernum", serial).IsOK()) serials.push_back(static_cast<uint32>(serial));
   }
   return serials;
}

TEST(SimSystemOptionsTest, ASecondSystemStartedAsAdvisedIsASystemOfItsOwn)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // Both systems without --serial, as a user starts them: the first one on the default ports of its delta.
          SimSystemConfig config = MakeTestConfig();
          config.portKey = 0;
          config.serialNumbers.Clear();
          const std::string delta = std::to_string(config.portDelta);
          SimSystemFixture first;
          c.Expect(first.StartInProcess(config).IsOK(), "the first system starts");
          const std::vector<uint32> alone = SerialsAnswering(ComputeDiscoveryPort(config), 1);
          c.Expect(alone == std::vector<uint32>{GetDefaultSerialNumber(config)}, "the first answers alone");

          std::string errors;
          c.Expect(RunToEnd({"--port-delta", delta, "--interface", "cv0"}, errors) == 1, "a second one cannot start");
          c.Expect(Says(errors, {"--port-key 0x01010000", "a system of its own", "unless --serial gives one"}),
                   "the advice says the second is a system of its own: " + errors);

          // The key's advice: the same discovery port, so both answer one ping, each with a serial number of its own.
          SimSystemConfig keyed = config;
          keyed.portKey = 0x01010000;
          SimSystemFixture second;
          c.Expect(second
                       .StartProgram({SIMSYSTEM_PROGRAM, "--port-delta", delta, "--port-key", "0x01010000",
                                      "--interface", "cv0", "--log-level", "2"},
                                     ComputeLinkPort(keyed, LinkKind::ControlPoints))
                       .IsOK(),
                   "a second system starts with the advised key");
          std::vector<uint32> both = SerialsAnswering(ComputeDiscoveryPort(config), 2);
          std::sort(both.begin(), both.end());
          c.Expect(both == std::vector<uint32>{GetDefaultSerialNumber(config), GetDefaultSerialNumber(keyed)},
                   "two systems answer, each with its own serial number");
          c.Expect(GetDefaultSerialNumber(config) != GetDefaultSerialNumber(keyed), "and the two differ");
          const std::string keyedSerial = std::to_string(GetDefaultSerialNumber(keyed));
          c.Expect(errors.find(keyedSerial) != std::string::npos, "the advice says its serial number: " + errors);
          c.Expect(second.Stop() == 0, "and ends cleanly");

          // One whose --serial was given is told to give the second another one.
          errors.clear();
          c.Expect(RunToEnd({"--port-delta", delta, "--interface", "cv0", "--serial", "77"}, errors) == 1,
                   "a second one with a serial number given cannot start either");
          c.Expect(Says(errors, {"--port-key 0x01010000", "another --serial"}),
                   "and is told to give another serial number: " + errors);
          first.Stop();
       });
}
#endif

} // namespace sim_options_test
