/*
 * MakeZip writes one text line per ZipMember into a list file beside the archive, runs python3
 * with kScript on it, and then removes the list. The script writes each member with zipfile, then
 * walks the central directory in row order and overwrites the chosen fields in both the central
 * and the local header of each entry. Texts travel hex-encoded and absent values as "-", so each
 * line splits on spaces into fixed columns.
 */
#include "support/ZipFixture.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace QvTest {
namespace {

// One member per line: kind method name content rawName crc size compressed
// flags storedMethod, bytes in hex and "-" for nothing.
constexpr const char* kScript = R"PY(
import struct, sys, zipfile

def field(text):
    return None if text == '-' else text

rows = [line.split() for line in open(sys.argv[2]) if line.strip()]
with zipfile.ZipFile(sys.argv[1], 'w') as archive:
    for kind, method, name, content, *_ in rows:
        info = zipfile.ZipInfo(bytes.fromhex(name).decode('utf-8'), (2020, 1, 2, 3, 4, 6))
        info.compress_type = int(method)
        info.create_system = 3
        info.external_attr = {'file': 0o100644 << 16, 'dir': (0o040755 << 16) | 0x10,
                              'link': 0o120777 << 16}[kind]
        archive.writestr(info, bytes.fromhex(field(content) or ''))

data = bytearray(open(sys.argv[1], 'rb').read())
end = data.rfind(b'PK\x05\x06')
count, _, central = struct.unpack('<HII', data[end + 10:end + 20])
for row in rows:
    raw, crc, size, packed, flags, method = (field(value) for value in row[4:])
    name_length, extra_length, comment_length = struct.unpack('<HHH', data[central + 28:central + 34])
    local = struct.unpack('<I', data[central + 42:central + 46])[0]
    # (central directory offset, local header offset) of each field
    for value, at, fmt in ((flags, (8, 6), '<H'), (method, (10, 8), '<H'), (crc, (16, 14), '<I'), (packed, (20, 18), '<I'),
                           (size, (24, 22), '<I')):
        if value is not None:
            struct.pack_into(fmt, data, central + at[0], int(value))
            struct.pack_into(fmt, data, local + at[1], int(value))
    if raw is not None:
        raw = bytes.fromhex(raw)
        data[central + 46:central + 46 + len(raw)] = raw
        data[local + 30:local + 30 + len(raw)] = raw
    central += 46 + name_length + extra_length + comment_length
open(sys.argv[1], 'wb').write(data)
)PY";

// Lowercase hex, two digits per byte, so names with spaces or any other bytes survive the script's
// split(); unsigned char keeps bytes above 0x7f from indexing below the table. Example: the UTF-8
// bytes c3 84 give "c384"; an empty text gives "-".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

// An absent field becomes "-", which the script's field() turns into None and leaves unpatched.
template <class T> std::string Number(const std::optional<T>& value)
{
    return value ? std::to_string(*value) : "-";
}

} // namespace

bool MakeZip(const std::filesystem::path& archive, const std::vector<ZipMember>& members)
{
    std::string rows;
    for (const ZipMember& m : members) {
        const char* kind = m.kind == ZipMember::Kind::File ? "file" : m.kind == ZipMember::Kind::Directory ? "dir" : "link";
        // Column order must match the script: it unpacks kind, method, name and content, then
        // reads rawName, crc, size, compressed size, flags and stored method from row[4:].
        rows += std::string(kind) + " " + std::to_string(m.method) + " " + Hex(m.name) + " " + Hex(m.content) + " " +
                (m.rawName ? Hex(*m.rawName) : "-") + " " + Number(m.crc32) + " " + Number(m.declaredSize) + " " +
                Number(m.compressedSize) + " " + Number(m.flags) + " " + Number(m.storedMethod) + "\n";
    }
    const std::filesystem::path memberList = archive.string() + ".members";
    WriteFile(memberList, rows);
    std::vector<std::string> args = {"/usr/bin/python3", "-c", kScript, archive.string(), memberList.string()};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    // Success needs the spawn to work, the wait to reap this very child, and a normal exit with
    // status 0; a failed spawn skips the wait.
    const bool ran = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::filesystem::remove(memberList);
    // A non-fatal failure, so the caller decides whether to go on.
    EXPECT_TRUE(ran) << "python3 could not write " << archive;
    return ran;
}

} // namespace QvTest
