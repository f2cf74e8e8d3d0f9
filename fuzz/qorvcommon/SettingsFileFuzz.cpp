// Reads arbitrary bytes as a settings file (a flat message, plain or as one zlib block). Whatever reads must
// write back, plain and compressed, to files that read back to the same flat form; a file that does not read
// leaves the caller's message untouched.
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "qorvcommon/settings/SettingsFiles.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

const std::string& TempPath()
{
   static const std::string path = "/tmp/qorvcommon_settings_fuzz_" + std::to_string(getpid()) + ".dat";
   return path;
}

WriteSettingsFlags NoBackup()
{
   WriteSettingsFlags f;
   f.SetBit(WRITE_SETTINGS_FLAG_NO_BACKUP);
   return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string& path = TempPath();
   FILE* f = fopen(path.c_str(), "wb");
   if (f == nullptr) return 0;
   const bool written = (fwrite(data, 1, size, f) == size);
   fclose(f);
   if (!written) return 0;

   Message msg(0x6b656570); // 'keep'
   if (ReadSettingsFile(path.c_str(), msg).IsError())
   {
      FUZZ_CHECK((msg.what == 0x6b656570) && (msg.GetNumNames() == 0));
      (void)unlink(path.c_str());
      return 0;
   }

   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
   for (int level : {0, 6})
   {
      FUZZ_CHECK(WriteSettingsFile(path.c_str(), msg, level, NoBackup()).IsOK());
      Message again;
      FUZZ_CHECK(ReadSettingsFile(path.c_str(), again).IsOK());
      FUZZ_CHECK(corvid_fuzz::FlattenChecked(again) == flat);
   }
   (void)unlink(path.c_str());
   return 0;
}
