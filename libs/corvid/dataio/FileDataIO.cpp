/*
 * Wraps a C FILE as a seekable stream and offers its descriptor for select-style waiting. Each
 * change of file goes through SetSocketsFromFile(), which keeps the embedded socket and the
 * reference to it in step with _file.
 */
#include "corvid/dataio/FileDataIO.h"

namespace corvid
{

FileDataIO::FileDataIO(FILE* file) : _file(file)
{
   SetSocketsFromFile();
}

FileDataIO::~FileDataIO()
{
   if (_file) fclose(_file);
   _selectSocketRef.Reset();
   _socket.SetFileDescriptor(-1, false);
}

void FileDataIO::SetSocketsFromFile()
{
   // Both are cleared first, so a null file, or one without a descriptor, leaves no stale
   // descriptor to watch.
   _selectSocketRef.Reset();
   _socket.SetFileDescriptor(-1, false);
   const int fd = _file ? fileno(_file) : -1;
   if (fd >= 0)
   {
      _socket.SetFileDescriptor(fd, false);
      _selectSocketRef.SetRef(&_socket, false); // embedded: not counted
   }
}

int32 FileDataIO::Read(void* buffer, uint32 size)
{
   if (_file == nullptr) return -1;
   const size_t n = fread(buffer, 1, size, _file);
   // A short read returns its partial count; the end or error behind it shows as -1 on the next
   // call that gets nothing.
   return (n > 0) ? static_cast<int32>(n) : -1;
}

int32 FileDataIO::Write(const void* buffer, uint32 size)
{
   if (_file == nullptr) return -1;
   const size_t n = fwrite(buffer, 1, size, _file);
   return (n > 0) ? static_cast<int32>(n) : -1;
}

void FileDataIO::FlushOutput()
{
   if (_file) fflush(_file);
}

void FileDataIO::Shutdown()
{
   if (_file == nullptr) return;
   fclose(_file);
   _file = nullptr;
   SetSocketsFromFile();
}

status_t FileDataIO::Seek(int64 offset, int whence)
{
   if (_file == nullptr) return B_BAD_OBJECT;
   // Indexed by whence, so the order must match the values of the IO_SEEK constants.
   static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
   if ((whence < 0) || (whence > IO_SEEK_END)) return B_BAD_ARGUMENT;
   return (fseeko(_file, static_cast<off_t>(offset), whences[whence]) == 0) ? B_NO_ERROR : B_ERRNO;
}

int64 FileDataIO::GetPosition() const
{
   return _file ? static_cast<int64>(ftello(_file)) : -1;
}

void FileDataIO::ReleaseFile()
{
   // The caller needs GetFile() beforehand, as the pointer is dropped here.
   _file = nullptr;
   SetSocketsFromFile();
}

void FileDataIO::SetFile(FILE* file)
{
   Shutdown();
   _file = file;
   SetSocketsFromFile();
}

} // namespace corvid
