// The private temporary file: every byte back as written, a new file each
// time, nothing left behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/files.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zet::io {
namespace {

using namespace std::string_literals;

// The rewind also serves as the positioning call that C requires between writing and reading on
// one stream, so this may follow a write directly. A read error ends the loop just as the end of
// the file does, and then shows as missing bytes in the caller's comparison.
std::string read_back(std::FILE* file) {
    std::rewind(file);
    std::string bytes;
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, got);
    return bytes;
}

// Every byte value in order, rounds times.
std::string every_byte(int rounds) {
    std::string bytes;
    for (int round = 0; round < rounds; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(PrivateTempFile, GivesBackEveryByteAsWritten) {
    // CR LF and byte 26 are what a file in text mode would change or stop at.
    std::string bytes = "line\r\nbare\n\x1a after 26\0 nul\r"s + every_byte(100);
    std::FILE* file = open_private_temp_file();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // In text mode on Windows each LF would go out as CR LF, and the position would run ahead of
    // the count of bytes handed in.
    EXPECT_EQ(std::ftell(file), static_cast<long>(bytes.size()));
    EXPECT_TRUE(read_back(file) == bytes);
    std::fclose(file);
}

TEST(PrivateTempFile, CallsOnTheDescriptorGiveBackEveryByte) {
    // Written in pieces and read back in blocks, as the footnote list is; the
    // short-I/O build makes every call stop short.
    std::string bytes = "\r\n\x1a\0"s + every_byte(300);
    std::FILE* file = open_private_temp_file();
    ASSERT_NE(file, nullptr);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // 4 + 300 * 256 = 76804 bytes, so 38402 go in each call. The second size is taken as the rest,
    // which would keep the last byte of an odd length too.
    std::size_t half = bytes.size() / 2;
    ASSERT_TRUE(write_temp_file(file, data, half));
    ASSERT_TRUE(write_temp_file(file, data + half, bytes.size() - half));
    ASSERT_TRUE(rewind_temp_file(file));
    std::string back;
    std::uint8_t block[4096];
    // Zero is the end of the file. A negative result has to stop the test before the cast to
    // size_t below turns it into a huge length.
    for (std::ptrdiff_t got; (got = read_temp_file(file, block, sizeof block)) != 0;) {
        ASSERT_GT(got, 0);
        back.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
    }
    EXPECT_TRUE(back == bytes) << "read back " << back.size() << " of " << bytes.size() << " bytes";
    close_temp_file(file);
}

TEST(PrivateTempFile, EachOpenIsANewFile) {
    std::FILE* first = open_private_temp_file();
    std::FILE* second = open_private_temp_file();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::fputs("first", first);
    std::fputs("second", second);
    EXPECT_EQ(read_back(first), "first");
    EXPECT_EQ(read_back(second), "second");
    std::fclose(first);
    std::fclose(second);
}

// The file has no name in $TMPDIR: /proc shows the descriptor's file there,
// deleted, while the folder lists nothing.
TEST(PrivateTempFile, GoesIntoTmpdirWithoutAName) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: TMPDIR and /proc";
#else
    // mkdtemp writes the real name over the six X's in place, so folder names the new directory
    // from here on.
    std::string folder = (std::filesystem::temp_directory_path() / "zet-tmpdir-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const char* before = std::getenv("TMPDIR");
    // setenv may invalidate the pointer getenv gave, so the text is copied first. Afterwards
    // before only tells an unset variable from an empty one.
    std::string saved = before ? before : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    std::FILE* file = open_private_temp_file();
    // The environment is put back before any assertion can return, or the tests after this one
    // would run with the changed TMPDIR.
    if (before) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_NE(file, nullptr);
    std::fputs("footnotes", file);
    std::error_code error;
    // This has to be read while the descriptor is open. Taking an error code keeps a system
    // without /proc from throwing, and the result is looked at only after the cleanup.
    auto where = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(::fileno(file)), error);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(read_back(file), "footnotes");
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove(folder);
    if (error) GTEST_SKIP() << "no /proc to show where the file went";
    // The " (deleted)" mark is appended to the file name, so the parent path is still the plain
    // folder.
    EXPECT_EQ(where.parent_path().string(), folder);
    EXPECT_TRUE(where.string().ends_with(" (deleted)")) << where;
#endif
}

TEST(PrivateTempFile, SharedWithNobodyAndGoneWhenClosed) {
#ifndef _WIN32
    GTEST_SKIP() << "Windows only: tmpfile() files have no name to look for";
#else
    std::FILE* file = open_private_temp_file();
    ASSERT_NE(file, nullptr);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    wchar_t name[4 * MAX_PATH];
    DWORD length = GetFinalPathNameByHandleW(handle, name, std::size(name), FILE_NAME_NORMALIZED);
    // The call gives 0 on failure, and the size it needs when the buffer is too small. Only a
    // length between the two means that name was filled in.
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, std::size(name));
    // This open asks for reading alone and grants every kind of sharing, so a sharing refusal can
    // only come from how the first handle was opened.
    HANDLE other = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "a second open of the file succeeded";
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    std::fclose(file);
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES) << "the file is still there";
#endif
}

}  // namespace
}  // namespace zet::io
