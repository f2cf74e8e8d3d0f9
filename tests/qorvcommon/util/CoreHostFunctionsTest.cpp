/*
 * Checks the host helpers against the real operating system: real folders, /proc, a forked child,
 * and text parsers for connection strings. The folder tests build a tree under a TempFolder step
 * by step, so each lookup sees just what earlier steps created. The connection tests run tables of
 * text through the long and short parsers and compare the values written to the output arguments.
 * The short form also depends on a port delta held outside the call, which its test sets for each
 * case and puts back to 0 at the end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../settings/TempHome.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/IPAddress.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/util/CoreHostFunctions.h"
#include "support/TempFolder.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Creates the prefixes of path one slash at a time, then the whole path. For "/a/b" it makes "/a"
// and then "/a/b". Starting at 1 keeps a leading slash from producing an empty name. Results are
// dropped because prefixes such as "/tmp" normally exist already and mkdir then fails harmlessly;
// a folder that could not be made shows up in the expectations that follow.
void MakeFolders(const std::string& path)
{
   for (size_t i = 1; i <= path.size(); i++)
      if ((i == path.size()) || (path[i] == '/')) (void)mkdir(path.substr(0, i).c_str(), 0755);
}

} // namespace

TEST(HostPaths, ApplicationFolderIsTheOneHoldingTheFirstBundle)
{
   // With nested bundles the cut is made at the outer one, so "/a/Outer.app/Contents/Inner.app/x/"
   // gives "/a/". A path with no bundle in it comes back unchanged.
   const std::pair<const char*, const char*> cases[] = {
       {"/Applications/Host.app/Contents/MacOS/", "/Applications/"},
       {"/opt/tools/bin/", "/opt/tools/bin/"},
       {"/a/Outer.app/Contents/Inner.app/x/", "/a/"},
       {"", ""},
   };
   for (const auto& c : cases) EXPECT_STREQ(GetApplicationDirectoryPathFor(c.first).Cstr(), c.second) << c.first;
}

TEST(HostPaths, TemplatesFolderIsFoundBesideTheBundleOrNotAtAll)
{
   TempFolder root;
   const std::string base = root.Path() + "/";
   const std::string exe = base + "Host.app/Contents/MacOS/";
   MakeFolders(exe);

   // Nothing anywhere.
   EXPECT_STREQ(GetTemplatesDirectoryPathFor(exe.c_str(), base.c_str()).Cstr(), "");
   EXPECT_STREQ(GetAudioResourceFilesDirectoryPathFor("").Cstr(), "");

   // Inside the bundle's resources.
   MakeFolders(base + "Host.app/Contents/Resources/templates");
   EXPECT_EQ(std::string(GetTemplatesDirectoryPathFor(exe.c_str(), base.c_str()).Cstr()),
             base + "Host.app/Contents/Resources/templates/");

   // Beside the bundle wins.
   MakeFolders(base + "templates");
   // The result ends in a slash, and the audio lookup below must not double it: with or without
   // that slash the answer ends in "templates/_audio".
   const String found = GetTemplatesDirectoryPathFor(exe.c_str(), base.c_str());
   EXPECT_EQ(std::string(found.Cstr()), base + "templates/");
   EXPECT_EQ(std::string(GetAudioResourceFilesDirectoryPathFor(found).Cstr()), base + "templates/_audio");
   EXPECT_STREQ(GetAudioResourceFilesDirectoryPathFor("/x/templates").Cstr(), "/x/templates/_audio");
   EXPECT_STREQ(GetAudioResourceFilesDirectoryPathFor("/x/templates/").Cstr(), "/x/templates/_audio");

   // Outside any bundle: the executable's own templates folder.
   const std::string plain = base + "bin/";
   MakeFolders(plain + "templates");
   EXPECT_EQ(std::string(GetTemplatesDirectoryPathFor(plain.c_str(), "").Cstr()), plain + "templates/");
}

class MountPoints : public TempHomeTest
{
};

TEST_F(MountPoints, FakeDrivesNeedTheFlagAndTheFolderRealMountsAreSeen)
{
   // These run before the flag file exists, so the drive paths must be refused whatever the
   // folders on this host look like.
   for (const char* p : {"/mnt/rbdrives/left", "/mnt/rbdrives/right/", "/tmp", "/nonexistent/x"})
      EXPECT_FALSE(IsMountPoint(p)) << p;
   const std::string flag = SettingsFolder() + "enable_fake_reelbank_mountpoints";
   const int fd = open(flag.c_str(), O_CREAT | O_WRONLY, 0644);
   ASSERT_GE(fd, 0);
   close(fd);
   // The flag alone is not enough, the folder has to exist too. The check is skipped on a host
   // that really has this folder, where the answer could differ.
   if (!FilePathInfo("/mnt/rbdrives/left").Exists())
   {
      EXPECT_FALSE(IsMountPoint("/mnt/rbdrives/left"));
   }
   EXPECT_TRUE(IsMountPoint("/"));
   EXPECT_TRUE(IsMountPoint("/proc"));
   EXPECT_FALSE(IsMountPoint(nullptr));
   EXPECT_STREQ(GetFileSystemType("/proc").Cstr(), "proc");
   EXPECT_STREQ(GetFileSystemType("/nonexistent/x").Cstr(), "");
}

TEST(HostProcesses, CountIsTheNumberOfProcessFolders)
{
   const int32 n = GetTotalNumProcesses();
   ASSERT_GT(n, 0);
   // Our own process is one of them; a child started now adds one more while it lives.
   EXPECT_TRUE(FilePathInfo(("/proc/" + std::to_string(getpid())).c_str()).Exists());
   // The child must never return into the test runner, or the remaining tests would run twice. It
   // sleeps in pause() and would leave through _exit, which skips the parent's exit handlers.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      pause();
      _exit(0);
   }
   // Counted while the child is still alive. Killing and reaping it comes before the expectations,
   // so neither a process nor a zombie is left behind.
   const int32 withChild = GetTotalNumProcesses();
   kill(child, SIGKILL);
   (void)waitpid(child, nullptr, 0);
   EXPECT_GE(withChild, 2);
   EXPECT_LE(n, withChild + 64); // other processes come and go, but not by the thousand
}

TEST(ConnectInfo, LongFormRoundTripsAndRejectsOtherText)
{
   EXPECT_STREQ(GetCoreConnectInfoString("h", 38002, "Main").Cstr(), "[h]:38002_Main");
   struct Case
   {
      const char* text;
      const char* host;
      uint32 port;
      const char* name;
   };
   // The brackets let a host contain colons, as in "[fe80::1]:9_x". The port ends at the first
   // underscore, so "[h]:1_a_b" keeps "a_b" as the name. Text lacking either bracket yields empty
   // strings and port 0, while "[h]:" still yields its host.
   const Case cases[] = {
       {"[h]:38002_Main", "h", 38002, "Main"},
       {"[h]:1_a_b", "h", 1, "a_b"},
       {"[h]:77", "h", 77, ""},
       {"[fe80::1]:9_x", "fe80::1", 9, "x"},
       {"h:77_x", "", 0, ""},
       {"[h:77_x", "", 0, ""},
       {"", "", 0, ""},
       {"[h]:", "h", 0, ""},
   };
   for (const Case& c : cases)
   {
      // Non-empty starting values prove that rejected text clears the outputs instead of leaving
      // them alone.
      String host("junk"), name("junk");
      uint32 port = 5;
      GetCoreConnectInfoFromString(c.text, host, port, name);
      EXPECT_STREQ(host.Cstr(), c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
      EXPECT_STREQ(name.Cstr(), c.name) << c.text;
   }
}

TEST(ConnectInfo, ShortFormPicksABankOfPorts)
{
   struct Case
   {
      const char* text;
      int delta;
      const char* host;
      uint16 port;
   };
   // A bank is 100 ports wide: "sys:2" gives 38001 + 2 * 100 = 38201, and a delta of 10 makes that
   // 38211. "sys:300" lands 44 banks up, which is 300 modulo 256. In "sys:1:3" the last number
   // picks the bank and the host still ends at the first colon.
   const Case cases[] = {
       {"sys:2", 0, "sys", 38201},   {"sys", 0, "sys", 38001},    {"sys:300", 0, "sys", 38001 + 4400},
       {"sys:1:3", 0, "sys", 38301}, {"sys:2", 10, "sys", 38211}, {"sys:2", -1, "sys", 38200},
       {"", 0, "", 38001},
   };
   for (const Case& c : cases)
   {
      SetCorePortDelta(static_cast<int16>(c.delta));
      String host("junk");
      uint16 port = 0;
      GetCoreConnectInfoFromString(c.text, 38001, host, port);
      EXPECT_STREQ(host.Cstr(), c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text << " delta " << c.delta;
   }
   // The delta outlives this test, so it is put back for whatever runs next in the same process.
   SetCorePortDelta(0);
}

TEST(PrettyAddresses, PlainAddressesComeBackAsText)
{
   const IPAddress v4 = Inet_AtoN("192.168.1.2");
   EXPECT_STREQ(GetPrettyIPAddressString(v4).Cstr(), Inet_NtoA(v4, true).Cstr());
   const IPAddress v6 = Inet_AtoN("fe80::1");
   EXPECT_STREQ(GetPrettyIPAddressString(v6).Cstr(), "fe80::1");
   // An index that no interface carries keeps its numeric form.
   const IPAddress scoped = v6.WithInterfaceIndex(987654);
   EXPECT_STREQ(GetPrettyIPAddressString(scoped).Cstr(), Inet_NtoA(scoped, true).Cstr());
}

TEST(ShellWindows, AreNotOpenedOnThisPlatform)
{
   EXPECT_EQ(OpenShellWindowToModule(1, 2, "t'; touch /tmp/x; '", IPAddress(), "ssh %1"), B_UNIMPLEMENTED);
}
