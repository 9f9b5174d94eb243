/*
 * Builds, once, a synthetic ZIP archive of a million tiny stored entries. It then times the
 * engine's list, test and extract of that archive, each in a child process of this same
 * executable. The archive is assembled in memory as three strings (local entries, central
 * directory, end records) and written in that order. Each child's peak resident memory comes from
 * runCommand and is checked against a 300 MB goal.
 */
#include "million.h"

#include "runner.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

namespace {

// This is far over 65,535 entries, which is why the end records must take the ZIP64 form.
constexpr int kEntries = 1000000;

// ZIP fields are little-endian, so put16(s, 0x1234) appends 0x34 then 0x12. put32 and put64 are
// built from two halves, low half first.
void put16(std::string &s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void put32(std::string &s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
void put64(std::string &s, std::uint64_t v) {
    put32(s, std::uint32_t(v));
    put32(s, std::uint32_t(v >> 32));
}

/// One stored entry "dNNN/eNNNNNNN" of a few bytes each; ZIP64 end records (the count needs
/// them).
void writeArchive(const fs::path &path) {
    std::string body;
    std::string cd;
    // A local entry is 30 header bytes, a 13-byte name and at most 7 data bytes (50 in all). A
    // central entry is 46 bytes plus the name (59). Both reservations therefore cover the whole
    // string.
    body.reserve(60u * kEntries);
    cd.reserve(62u * kEntries);
    // Every entry gets the same DOS time and date fields.
    const unsigned time = (10 << 11), date = ((2021 - 1980) << 9) | (6 << 5) | 1;
    char name[32];
    char data[16];
    for (int i = 0; i < kEntries; ++i) {
        // Entry 1234 is named d001/e0001234 and holds "1234" and a newline (5 bytes), so each
        // folder holds 1,000 entries.
        const int n = std::snprintf(name, sizeof name, "d%03d/e%07d", i / 1000, i);
        const int d = std::snprintf(data, sizeof data, "%d\n", i);
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data), uInt(d)));
        // The body stays near 50 MB, so a 32-bit offset holds every entry's position.
        const std::uint32_t offset = std::uint32_t(body.size());
        // Local file header with version 10, no flags and method 0 (stored), which is why the
        // compressed and uncompressed sizes are both d.
        put32(body, 0x04034b50);
        put16(body, 10);
        put16(body, 0);
        put16(body, 0);
        put16(body, time);
        put16(body, date);
        put32(body, crc);
        put32(body, std::uint32_t(d));
        put32(body, std::uint32_t(d));
        put16(body, unsigned(n));
        put16(body, 0);
        body.append(name, std::size_t(n));
        body.append(data, std::size_t(d));
        put32(cd, 0x02014b50);
        // Made by Unix, version 3.0. The external attributes carry the Unix mode of a regular file
        // with permissions 644 in their upper 16 bits.
        put16(cd, (3 << 8) | 30);
        put16(cd, 10);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, time);
        put16(cd, date);
        put32(cd, crc);
        put32(cd, std::uint32_t(d));
        put32(cd, std::uint32_t(d));
        put16(cd, unsigned(n));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, 0100644u << 16);
        put32(cd, offset);
        cd.append(name, std::size_t(n));
    }
    std::string end;
    const std::uint64_t cdOffset = body.size();
    const std::uint64_t zip64At = cdOffset + cd.size();
    // ZIP64 end of central directory record. Its size field, 44, counts the bytes that follow it.
    put32(end, 0x06064b50);
    put64(end, 44);
    put16(end, 45);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    put64(end, kEntries);
    put64(end, kEntries);
    put64(end, cd.size());
    put64(end, cdOffset);
    // ZIP64 locator, pointing at the record above on disk 0 of 1 disk.
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, zip64At);
    put32(end, 1);
    // Classic end record, with both entry counts set to 0xffff so readers take them from the ZIP64
    // record. The 32-bit size and offset still fit.
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, 0xffff);
    put16(end, 0xffff);
    put32(end, std::uint32_t(cd.size()));
    put32(end, std::uint32_t(cdOffset));
    put16(end, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << body << cd << end;
}

} // namespace

int runMillion(const fs::path &work) {
    const fs::path dir = work / "million";
    const fs::path zip = dir / "million.zip";
    fs::create_directories(dir);
    // The archive is written only when absent, so after a change to writeArchive the old file must
    // be removed first.
    if (!fs::exists(zip)) {
        std::fprintf(stderr, "writing %s ...\n", zip.c_str());
        writeArchive(zip);
    }
    const fs::path prefix = work / "prefix";
    fs::create_directories(prefix);
    ::setenv("BRANNOWAY_PREFIX", prefix.c_str(), 1);
    const std::string self = selfPath().string();
    std::printf("An archive of %d entries (%.1f MB), warm cache\n", kEntries,
                double(fs::file_size(zip)) / 1e6);
    std::printf("%-9s %10s %14s %8s\n", "op", "seconds", "peak RSS MB", "goal");
    int failures = 0;
    const fs::path out = dir / "out";
    for (const char *op : {"list", "test", "extract"}) {
        std::error_code ec;
        // Removed before each operation, so extract always starts from an empty target folder.
        fs::remove_all(out, ec);
        std::vector<std::string> argv{self, "op", op, "--archive", zip.string()};
        if (std::string(op) == "extract") {
            argv.insert(argv.end(), {"--target", out.string()});
        }
        const RunResult r = runCommand(argv);
        const double mb = double(r.maxRssKb) / 1024.0;
        // A failed run never meets the goal, however little memory it used. maxRssKb is in
        // kilobytes, so the 300 MB goal is 307,200 KB.
        const bool met = r.ok() && mb < 300;
        failures += met ? 0 : 1;
        std::printf("%-9s %10.2f %14.1f %8s%s\n", op, r.seconds, mb, met ? "met" : "MISSED",
                    r.ok() ? "" : " (failed)");
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    return failures ? 1 : 0;
}

} // namespace bench
