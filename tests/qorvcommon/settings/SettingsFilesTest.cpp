/*
 * Checks writing and reading of settings files: plain and compressed content, backups of the
 * replaced file, failures part-way, symbolic links and the size limit. A typical test writes a
 * message with a known value, writes again under some condition, then reads the file and lists the
 * folder to see which version survived where. The properties under test are that a failed write
 * leaves the previous file alone and a failed read leaves the caller's message alone. Tests that
 * are not about backups switch them off, so that folder listings and backup counts start from a
 * known state.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "TempHome.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"
#include "qorvcommon/settings/SettingsFiles.h"
#include "support/AllocationMeter.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// The value tells versions of a file apart, and the padding sets the size. Padding bytes add one
// for one to the flattened size, which the limit tests rely on. With 0 the field is left out,
// which also keeps padding - 1 from wrapping round.
Message MakeSettings(int32 value, uint32 padding = 0)
{
   Message m(0x73657474); // 'sett'
   EXPECT_TRUE(m.AddInt32("value", value).IsOK());
   EXPECT_TRUE(m.AddString("name", "Studio A").IsOK());
   if (padding > 0)
   {
      EXPECT_TRUE(m.AddString("padding", String("x").Append("x", padding - 1)).IsOK());
   }
   return m;
}

// A folder that cannot be opened gives an empty list instead of an exception, so a backup folder
// that was not created counts as having no backups. Directory order is unspecified, hence the
// sort.
std::vector<std::string> ListFolder(const std::string& folder)
{
   std::vector<std::string> names;
   std::error_code ec;
   for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
   std::sort(names.begin(), names.end());
   return names;
}

WriteSettingsFlags Flags(bool noBackup, bool backupOnly)
{
   WriteSettingsFlags f;
   f.SetBit(WRITE_SETTINGS_FLAG_NO_BACKUP, noBackup);
   f.SetBit(WRITE_SETTINGS_FLAG_BACKUP_ONLY, backupOnly);
   return f;
}

// Sets a file's modification time (whole seconds since 1970).
void SetModificationTime(const std::string& path, time_t seconds)
{
   struct utimbuf t = {seconds, seconds};
   ASSERT_EQ(utime(path.c_str(), &t), 0);
}

} // namespace

class SettingsFilesTest : public TempHomeTest
{
protected:
   void SetUp() override
   {
      TempHomeTest::SetUp();
      _file = SettingsFolder() + "Settings.dat";
      // No trailing separator here, unlike the settings folder: callers add the slash themselves.
      _backups = SettingsFolder() + "Core_Backups";
   }
   std::string _file;
   std::string _backups;
};

TEST_F(SettingsFilesTest, RoundTripsPlainAndCompressed)
{
   struct Case
   {
      int level;
      bool compressed;
   };
   for (const Case c : {Case{0, false}, Case{6, true}, Case{9, true}})
   {
      // The level doubles as the stored value, so content left over from the previous round would
      // not compare equal. The 4000 repeated letters give the compressor something to shrink.
      const Message written = MakeSettings(c.level, 4000);
      ASSERT_TRUE(WriteSettingsFile(_file.c_str(), written, c.level, Flags(true, false)).IsOK()) << c.level;

      const std::string bytes = TempFolder::ReadFile(_file);
      ASSERT_GE(bytes.size(), 8u);
      const bool startsWithBlockHeader = (bytes.compare(0, 4, "cilz") == 0); // 'zlic' in little-endian order
      EXPECT_EQ(startsWithBlockHeader, c.compressed) << c.level;
      if (c.compressed)
      {
         EXPECT_LT(bytes.size(), written.FlattenedSize()) << c.level;
      }

      Message read;
      ASSERT_TRUE(ReadSettingsFile(_file.c_str(), read).IsOK()) << c.level;
      EXPECT_TRUE(read == written) << c.level;
   }
}

TEST_F(SettingsFilesTest, BackupTakesTheExactNameOfTheReplacedFile)
{
   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(1), 0).IsOK());
   EXPECT_TRUE(ListFolder(_backups).empty()) << "a new file has nothing to back up";

   const time_t modified = 1709658164; // 2024-03-05 17:02:44 UTC (the tests run with TZ=UTC)
   // The backup is named after the modification time of the replaced file, not after the moment of
   // the write, so fixing that time makes the expected name predictable.
   SetModificationTime(_file, modified);
   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(2), 6).IsOK());

   const std::vector<std::string> backups = ListFolder(_backups);
   ASSERT_EQ(backups.size(), 1u);
   EXPECT_EQ(backups[0], "Settings @ 2024-03-05 17h02m44.dat");
   EXPECT_EQ(backups[0], GetBackupFileNameFor(_file.c_str(), static_cast<uint64>(modified) * 1000000).Cstr());

   Message old, current;
   ASSERT_TRUE(ReadSettingsFile((_backups + "/" + backups[0]).c_str(), old).IsOK());
   ASSERT_TRUE(ReadSettingsFile(_file.c_str(), current).IsOK());
   EXPECT_TRUE(old == MakeSettings(1));
   EXPECT_TRUE(current == MakeSettings(2));
}

TEST_F(SettingsFilesTest, BackupsInTheSameSecondAreAllKept)
{
   // Value 0 is written first, then three rewrites each replace a file with the same modification
   // time, so the plain backup name would be identical three times. The backups must hold 0, 1 and
   // 2, while 3 stays in the live file.
   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(0), 0).IsOK());
   for (int32 i = 1; i <= 3; i++)
   {
      SetModificationTime(_file, 1709658164);
      ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(i), 0).IsOK());
   }
   const std::vector<std::string> backups = ListFolder(_backups);
   ASSERT_EQ(backups.size(), 3u);
   std::vector<int32> values;
   for (const std::string& name : backups)
   {
      // Names made unique with an extra number must still lead back to the original file name.
      EXPECT_EQ(GetFileNameWithoutBackupInfix(name.c_str()), "Settings.dat") << name;
      Message m;
      ASSERT_TRUE(ReadSettingsFile((_backups + "/" + name).c_str(), m).IsOK());
      int32 v = -1;
      EXPECT_TRUE(m.FindInt32("value", v).IsOK());
      values.push_back(v);
   }
   std::sort(values.begin(), values.end());
   EXPECT_EQ(values, (std::vector<int32>{0, 1, 2}));
}

TEST_F(SettingsFilesTest, FlagsChooseBetweenBackupAndWrite)
{
   struct Case
   {
      const char* what;
      bool noBackup, backupOnly;
      size_t expectedBackups;
      int32 expectedValue;
   };
   // Backup only saves a copy and leaves the value at 1. With both flags neither step happens, yet
   // the call still reports success.
   const Case cases[] = {
       {"no flags", false, false, 1, 2},
       {"no backup", true, false, 0, 2},
       {"backup only", false, true, 1, 1},
       {"both", true, true, 0, 1},
   };
   for (const Case& c : cases)
   {
      // The backup folder is emptied and the first version written without a backup, so a backup
      // counted below can come only from the second write.
      std::filesystem::remove_all(_backups);
      ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(1), 0, Flags(true, false)).IsOK());
      EXPECT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(2), 0, Flags(c.noBackup, c.backupOnly)).IsOK())
          << c.what;
      EXPECT_EQ(ListFolder(_backups).size(), c.expectedBackups) << c.what;
      Message m;
      ASSERT_TRUE(ReadSettingsFile(_file.c_str(), m).IsOK()) << c.what;
      int32 v = -1;
      EXPECT_TRUE(m.FindInt32("value", v).IsOK());
      EXPECT_EQ(v, c.expectedValue) << c.what;
   }
}

TEST_F(SettingsFilesTest, MissingBackupFolderIsLoggedAndTheWriteGoesOn)
{
   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(1), 0, Flags(true, false)).IsOK());
   // A regular file under the folder's name makes creating the folder fail. Losing the backup is
   // logged but must not stop the settings from being saved.
   TempFolder::WriteFile(_backups, "a file where the folder should be");
   LogCapture log;
   EXPECT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(2), 0).IsOK());
   EXPECT_TRUE(log.Contains("WriteSettingsFile:  Could not create backup directory [" + _backups + "]")) << log.text;
   Message m;
   ASSERT_TRUE(ReadSettingsFile(_file.c_str(), m).IsOK());
   EXPECT_TRUE(m == MakeSettings(2));
}

// A write that runs out of room part-way (the file-size limit stands in for a full disk) fails and leaves
// the previous file as it was, with no temporary file behind.
TEST_F(SettingsFilesTest, FailedWriteLeavesThePreviousFileIntact)
{
   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(1), 0, Flags(true, false)).IsOK());
   const std::string before = TempFolder::ReadFile(_file);

   struct rlimit oldLimit;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
   // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. With the
   // signal ignored, the write call fails with an error that the writer can report.
   void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
   struct rlimit small = oldLimit;
   // Lowering just the soft limit allows it to be raised again without privileges. 1024 bytes is
   // far too little for the 100000 bytes of padding below.
   small.rlim_cur = 1024;
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
   const status_t ret = WriteSettingsFile(_file.c_str(), MakeSettings(2, 100000), 0, Flags(true, false));
   // The limit applies to the whole process, test output to a file included, so it is lifted
   // before the result is checked.
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &oldLimit), 0);
   signal(SIGXFSZ, oldHandler);

   EXPECT_EQ(ret, B_IO_ERROR);
   EXPECT_EQ(TempFolder::ReadFile(_file), before);
   EXPECT_EQ(ListFolder(SettingsFolder()), (std::vector<std::string>{"Settings.dat"}));
}

TEST_F(SettingsFilesTest, UnwritableFolderLeavesThePreviousFileIntact)
{
   const std::string folder = SettingsFolder() + "locked";
   ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
   const std::string file = folder + "/Settings.dat";
   ASSERT_TRUE(WriteSettingsFile(file.c_str(), MakeSettings(1), 0, Flags(true, false)).IsOK());
   const std::string before = TempFolder::ReadFile(file);
   // Without write permission on the folder, no entry in it can be created, renamed or removed.
   ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

   if (geteuid() == 0)
   {
      // Root writes into read-only folders: try it as an unprivileged user in a child process.
      ASSERT_EQ(chmod(_home.Path().c_str(), 0755), 0);
      ASSERT_EQ(chmod(SettingsFolder().c_str(), 0755), 0);
      // The fast style forks the child from the current state, so it finds the folder prepared
      // above instead of running the test again from its start.
      GTEST_FLAG_SET(death_test_style, "fast");
      // The group is changed first, because a process that has given up its root user may no
      // longer change it. Exit code 2 means the privileges could not be dropped, 1 that the write
      // gave another result than B_IO_ERROR, and 0 is the expected outcome.
      EXPECT_EXIT(
          {
             if ((setgid(65534) != 0) || (setuid(65534) != 0)) _exit(2);
             _exit((WriteSettingsFile(file.c_str(), MakeSettings(2), 0, Flags(true, false)) == B_IO_ERROR) ? 0 : 1);
          },
          testing::ExitedWithCode(0), "");
   }
   else
      EXPECT_EQ(WriteSettingsFile(file.c_str(), MakeSettings(2), 0, Flags(true, false)), B_IO_ERROR);

   (void)chmod(folder.c_str(), 0777);
   // Write permission is given back first, since a locked folder would keep its entries from being
   // deleted later.
   EXPECT_EQ(TempFolder::ReadFile(file), before);
   EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"Settings.dat"}));
}

TEST_F(SettingsFilesTest, SymbolicLinkStaysALinkToTheNewContent)
{
   const std::string real = SettingsFolder() + "real.dat";
   ASSERT_TRUE(WriteSettingsFile(real.c_str(), MakeSettings(1), 0, Flags(true, false)).IsOK());
   // The relative target is resolved from the link's own folder. The writer has to replace the
   // file behind the link; renaming a new file onto the link's path would turn the link into a
   // regular file and leave real.dat with the old value.
   ASSERT_EQ(symlink("real.dat", _file.c_str()), 0);

   ASSERT_TRUE(WriteSettingsFile(_file.c_str(), MakeSettings(2), 0, Flags(true, false)).IsOK());
   EXPECT_TRUE(std::filesystem::is_symlink(_file));
   Message m;
   ASSERT_TRUE(ReadSettingsFile(real.c_str(), m).IsOK());
   EXPECT_TRUE(m == MakeSettings(2));
}

TEST_F(SettingsFilesTest, ReadRefusesBadFilesAndKeepsTheMessage)
{
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   // A block header that claims far more than a settings file may hold, followed by a little data.
   const std::string hugeClaim = std::string("cilz") + std::string("\xff\xff\xff\x7f", 4) + std::string(16, 'a');
   // The truncated block states 16 bytes and then ends. Its length of 8 is given because the
   // embedded zeros would otherwise cut the string short.
   const Case cases[] = {
       {"empty", ""},
       {"text", "not a message at all"},
       {"huge inflated size", hugeClaim},
       {"truncated block", std::string("cilz\x10\x00\x00\x00", 8)},
   };
   for (const Case& c : cases)
   {
      TempFolder::WriteFile(_file, c.bytes);
      Message m = MakeSettings(7);
      EXPECT_TRUE(ReadSettingsFile(_file.c_str(), m).IsError()) << c.what;
      EXPECT_TRUE(m == MakeSettings(7)) << c.what;
   }

   Message m = MakeSettings(7);
   // A missing file is reported with the system's own error text, so a caller can tell it from a
   // damaged one.
   EXPECT_STREQ(ReadSettingsFile((SettingsFolder() + "missing.dat").c_str(), m)(), strerror(ENOENT));
   EXPECT_TRUE(m == MakeSettings(7));
}

// A settings file holds at most MAX_SETTINGS_FILE_INFLATED_SIZE bytes of flat message, plain or inflated. A small
// compressed file that states more is refused before anything is inflated (it once cost 13 s for 60 MiB), a longer
// plain file unread; the caller's message is kept, the refusal logged, and a message too large to read back is not
// written over the previous file.
TEST_F(SettingsFilesTest, SizeLimitHoldsForPlainCompressedAndWrittenFiles)
{
   const uint32 limit = MAX_SETTINGS_FILE_INFLATED_SIZE;
   // Measures what the message takes besides its padding. If one padding byte gave 80 bytes in
   // total, the overhead would be 79, and a padding of limit - 79 would land exactly on the limit.
   const uint32 overhead = MakeSettings(1, 1).FlattenedSize() - 1;
   const Message atLimit = MakeSettings(1, limit - overhead);
   const Message overLimit = MakeSettings(1, limit - overhead + 1);
   ASSERT_EQ(atLimit.FlattenedSize(), limit);

   for (int level : {0, 9})
   {
      ASSERT_TRUE(WriteSettingsFile(_file.c_str(), atLimit, level, Flags(true, false)).IsOK()) << level;
      Message read;
      ASSERT_TRUE(ReadSettingsFile(_file.c_str(), read).IsOK()) << level;
      EXPECT_TRUE(read == atLimit) << level;

      // The refusal must come before the existing file is touched; reading it again has to give
      // the message at the limit.
      EXPECT_EQ(WriteSettingsFile(_file.c_str(), overLimit, level, Flags(true, false)), B_BAD_ARGUMENT) << level;
      // Cleared so that the comparison below cannot pass on what the previous read left there.
      read.Clear();
      ASSERT_TRUE(ReadSettingsFile(_file.c_str(), read).IsOK()) << level;
      EXPECT_TRUE(read == atLimit) << level;
   }

   // Files made past the writer: the flat form one byte over the limit, plain and deflated, and a deflated one of
   // twice the limit (a few KB on disk).
   auto deflate = [](const Message& msg)
   {
      const ByteBufferRef flat = msg.FlattenToByteBuffer();
      return flat.IsValid() ? DeflateByteBuffer(flat()->GetBuffer(), flat()->GetNumBytes(), 9) : flat;
   };
   const ByteBufferRef flat = overLimit.FlattenToByteBuffer();
   const ByteBufferRef deflated = deflate(overLimit);
   const ByteBufferRef deflatedLarge = deflate(MakeSettings(1, 2 * limit));
   ASSERT_TRUE(flat.IsValid() && deflated.IsValid() && deflatedLarge.IsValid());
   // The long run of one letter deflates to very little, so this file is refused for the size it
   // states rather than for its length on disk.
   ASSERT_LT(deflatedLarge()->GetNumBytes(), 128u * 1024);
   const struct
   {
      const char* what;
      const ByteBufferRef& bytes;
      status_t expected;
   } cases[] = {
       {"plain", flat, B_BAD_DATA},
       {"compressed", deflated, B_INFLATED_SIZE_OVER_LIMIT},
       {"compressed, twice the limit", deflatedLarge, B_INFLATED_SIZE_OVER_LIMIT},
   };
   for (const auto& c : cases)
   {
      TempFolder::WriteFile(
          _file, std::string(reinterpret_cast<const char*>(c.bytes()->GetBuffer()), c.bytes()->GetNumBytes()));
      Message m = MakeSettings(7);
      LogCapture log;
      status_t ret;
      int64_t peak = 0;
      {
         // The inner scope keeps the meter on the read alone; the message and the log capture are
         // set up before it starts.
         test_support::AllocationMeter meter;
         ret = ReadSettingsFile(_file.c_str(), m);
         peak = meter.GetPeakBytes();
      }
      EXPECT_EQ(ret, c.expected) << c.what;
      EXPECT_TRUE(m == MakeSettings(7)) << c.what;
      EXPECT_TRUE(log.Contains("ReadSettingsFile:  [" + _file + "] refused")) << c.what << ": " << log.text;
      // The peak stays 0 where measuring is not possible, so the bound is checked only when the
      // meter works. It leaves room for loading the compressed file, which is under 128 KiB, but
      // not for inflating it.
      if ((test_support::AllocationMeter::IsAvailable()) && (c.expected == B_INFLATED_SIZE_OVER_LIMIT))
      {
         EXPECT_LT(peak, 512 * 1024) << c.what; // nothing inflated
      }
   }
}

// Content that does not compress (already compressed data, say) comes out of deflate a little longer than it went
// in: a message at the limit, written compressed, must still read back.
TEST_F(SettingsFilesTest, AnIncompressibleMessageAtTheLimitReadsBackWhenWrittenCompressed)
{
   const uint32 limit = MAX_SETTINGS_FILE_INFLATED_SIZE;
   Message probe(0x73657474);
   ASSERT_TRUE(probe.AddData("blob", B_RAW_TYPE, "x", 1).IsOK());
   // The one-byte probe gives the overhead of the message, and the blob fills the rest up to the
   // limit.
   std::vector<uint8> blob(limit - (probe.FlattenedSize() - 1));
   // A fixed seed gives the same bytes in every run, while their randomness leaves deflate nothing
   // to shorten.
   std::mt19937 rng(3);
   for (uint8& b : blob) b = static_cast<uint8>(rng());
   Message atLimit(0x73657474);
   ASSERT_TRUE(atLimit.AddData("blob", B_RAW_TYPE, blob.data(), static_cast<uint32>(blob.size())).IsOK());
   ASSERT_EQ(atLimit.FlattenedSize(), limit);

   for (int level : {1, 9})
   {
      ASSERT_TRUE(WriteSettingsFile(_file.c_str(), atLimit, level, Flags(true, false)).IsOK()) << level;
      // Confirms the premise: the file on disk is longer than the limit, so a reader that held the
      // compressed length to the plain limit would refuse a file its own writer had made.
      ASSERT_GT(std::filesystem::file_size(_file), uintmax_t(limit) + 1024) << level; // deflate added its blocks
      Message read;
      EXPECT_EQ(ReadSettingsFile(_file.c_str(), read), B_NO_ERROR) << level;
      EXPECT_TRUE(read == atLimit) << level;
   }
}

TEST(BackupNameTest, BackupNamesAndInfixRemoval)
{
   const uint64 t = 1709658164ULL * 1000000; // 2024-03-05 17:02:44 UTC
   struct Case
   {
      const char* path;
      const char* expectedBackupName;
   };
   // The stamp goes before the last dot, so my.file.dat keeps my.file together. A name that
   // already carries a stamp gets the new one in its place rather than a second one. The result is
   // a bare file name without the folder.
   const Case cases[] = {
       {"/x/Settings.dat", "Settings @ 2024-03-05 17h02m44.dat"},
       {"Settings", "Settings @ 2024-03-05 17h02m44"},
       {"/x/my.file.dat", "my.file @ 2024-03-05 17h02m44.dat"},
       {"/x/Settings @ 2023-01-02 03h04m05.dat", "Settings @ 2024-03-05 17h02m44.dat"},
   };
   for (const Case& c : cases) EXPECT_STREQ(GetBackupFileNameFor(c.path, t).Cstr(), c.expectedBackupName) << c.path;
   EXPECT_STREQ(GetBackupFileNameFor("a.dat", CORVID_TIME_NEVER).Cstr(), "a @ (never).dat");

   // Here the second member holds the stripped path, and the folder is kept. An @ counts as a
   // backup mark only when a stamp follows, so Notes @ home.dat stays as it is, while a number in
   // brackets after the stamp is removed with it.
   const Case infixCases[] = {
       {"/x/Settings @ 2024-03-05 17h02m44.dat", "/x/Settings.dat"},
       {"Settings @ 2024-03-05 17h02m44", "Settings"},
       {"Settings @ 2024-03-05 17h02m44 (3).dat", "Settings.dat"},
       {"/x/Notes @ home.dat", "/x/Notes @ home.dat"},
       {"/x/Settings.dat", "/x/Settings.dat"},
       {"/x/", "/x/"},
   };
   for (const Case& c : infixCases)
      EXPECT_STREQ(GetFileNameWithoutBackupInfix(c.path).Cstr(), c.expectedBackupName) << c.path;
}
