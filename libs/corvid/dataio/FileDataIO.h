// A seekable stream over a C-library FILE.
#ifndef CORVID_DATAIO_FILEDATAIO_H
#define CORVID_DATAIO_FILEDATAIO_H

#include <cstdio>

#include "corvid/util/DataIO.h"

namespace corvid
{

/** Reads and writes an open FILE, which it owns and closes. Without a file transfers return -1 and Seek()
 *  returns B_BAD_OBJECT. The select sockets watch the file's descriptor (without ever closing it). */
class FileDataIO : public SeekableDataIO
{
public:
   explicit FileDataIO(FILE* file = nullptr);
   ~FileDataIO() override;

   /** fread(); the end of the file and errors give -1. */
   int32 Read(void* buffer, uint32 size) override;

   /** fwrite(); errors give -1. */
   int32 Write(const void* buffer, uint32 size) override;

   void FlushOutput() override;

   /** Closes the file. */
   void Shutdown() override;

   const ConstSocketRef& GetReadSelectSocket() const override { return _selectSocketRef; }
   const ConstSocketRef& GetWriteSelectSocket() const override { return _selectSocketRef; }

   /** whence: IO_SEEK_SET, IO_SEEK_CUR or IO_SEEK_END (anything else is B_BAD_ARGUMENT). */
   status_t Seek(int64 offset, int whence) override;
   int64 GetPosition() const override;

   /** The file, or null. */
   FILE* GetFile() const { return _file; }

   /** Forgets the file without closing it: the caller takes it over. */
   void ReleaseFile();

   /** Closes the current file (through Shutdown()) and adopts file. */
   void SetFile(FILE* file);

private:
   void SetSocketsFromFile();

   FILE* _file;
   ConstSocketRef _selectSocketRef;
   Socket _socket; // the file's descriptor, never owned
};

using FileDataIORef = Ref<FileDataIO>;

} // namespace corvid

#endif
