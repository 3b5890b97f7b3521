/*
 * Opens a font file for the text layer. A plain sfnt file is passed through by its own path, while
 * a web font is unpacked into a new temporary file that the object deletes on destruction. Open
 * checks that the path is a regular file, records its version and reads the first four bytes to
 * decide whether the font is wrapped. Only for a wrapped font does it read the rest, unpack it and
 * write the result through mkostemps. IsMadeFrom later compares the recorded version with the file
 * on disk.
 */
#include "Platform/Gfx/FontFile.h"

#include "Platform/Gfx/WebFont.h"
#include "Platform/System/Folders.h"
#include "Platform/Win/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace QvGfx {

namespace {

// Errno is mapped to a Win32 error and then wrapped as an HRESULT, so callers see the same kind of
// codes as for the other failures of Open.
HRESULT FromErrno(int err) { return HRESULT_FROM_WIN32(QvPlatform::Win32ErrorFromErrno(err)); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now; errno of a failed close, else 0.
    int Close()
    {
        const int result = ::close(m_fd);
        // Marking the descriptor closed keeps the destructor from closing the same number a second
        // time.
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Up to `limit` bytes from the current position to the end; errno on failure.
int ReadUpTo(int fd, std::size_t limit, std::string* data)
{
    data->clear();
    char buffer[65536];
    while (data->size() < limit) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - data->size()));
        // A read interrupted by a signal is retried; a zero read is end of file, so a file shorter
        // than the limit returns what it has with no error.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        data->append(buffer, static_cast<std::size_t>(got));
    }
    return 0;
}

int WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // write may accept only part of the buffer, so the loop advances by what it took until
        // everything is written.
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// The usual extension of the sfnt's kind, for whoever looks at the file.
const char* ExtensionOf(const std::string& sfnt)
{
    if (sfnt.compare(0, 4, "OTTO") == 0) return ".otf";
    if (sfnt.compare(0, 4, "ttcf") == 0) return ".ttc";
    return ".ttf";
}

} // namespace

FontFile::~FontFile()
{
    // Only an unpacked temporary form is deleted; for a plain font m_path is the caller's own
    // file.
    if (m_unpacked) ::unlink(m_path.c_str());
}

HRESULT FontFile::Open(const std::string& path, std::shared_ptr<FontFile>* file, std::string* reason)
{
    if (!file) return E_INVALIDARG;
    file->reset();
    // Checked before opening, so that a FIFO never blocks the open.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    FileDescriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.Get() < 0) return FromErrno(errno);
    // The descriptor is checked again, since the path may name a different file by the time it is
    // opened.
    if (::fstat(source.Get(), &info) != 0) return FromErrno(errno);
    if (!S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    std::shared_ptr<FontFile> made(new FontFile);
    made->m_sourcePath = path;
    made->m_path = path;
    // The version comes from the open descriptor, so it describes the same file whose bytes are
    // read below.
    made->m_version = QvPlatform::FileVersion::OfDescriptor(source.Get()).value_or(QvPlatform::FileVersion{});

    std::string data;
    if (const int err = ReadUpTo(source.Get(), 4, &data)) return FromErrno(err);
    if (FontWrapping::None == FontWrappingOf(data)) {
        *file = std::move(made);
        return S_OK;
    }
    // One byte past the cap tells a file that is too large, however its size
    // changes while it is read.
    std::string rest;
    if (const int err = ReadUpTo(source.Get(), kMaxWrappedFontBytes + 1 - data.size(), &rest)) return FromErrno(err);
    data += rest;
    // Assigning a fresh string releases the second buffer's memory before unpacking.
    rest = std::string();
    std::string why;
    const std::optional<std::string> sfnt = UnpackWebFont(data, &why);
    if (!sfnt) {
        if (reason) *reason = why;
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }

    const std::string folder = QvPlatform::TempFolder();
    if (!QvPlatform::EnsureFolder(folder, 0700)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string extension = ExtensionOf(*sfnt);
    std::string name = folder + "/quorvanta-font-XXXXXX" + extension;
    // The suffix length tells mkostemps to replace the six X characters in front of the extension;
    // the file is created new.
    FileDescriptor target(::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC));
    if (target.Get() < 0) return FromErrno(errno);
    int err = WriteAll(target.Get(), *sfnt);
    // A failed close can still lose written data, so its error counts, but only when the writes
    // themselves succeeded.
    if (const int closed = target.Close(); err == 0) err = closed;
    if (err != 0) {
        ::unlink(name.c_str());
        return FromErrno(err);
    }
    // m_unpacked is set only now, so a FontFile dropped on an earlier return never unlinks the
    // source path.
    made->m_path = std::move(name);
    made->m_unpacked = true;
    *file = std::move(made);
    return S_OK;
}

bool FontFile::IsMadeFrom(const std::string& path) const
{
    return path == m_sourcePath && QvPlatform::FileVersion::OfPath(path) == m_version;
}

} // namespace QvGfx
