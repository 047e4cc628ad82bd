/*
 * Starts programs with CreateProcessW and serves their standard streams with blocking calls, one
 * thread to a stream, the calling thread included. run_program joins the arguments into one
 * command line through append_argument and gets its pipes from make_pipe. Then feed and drain each
 * take over one parent end and close it when done. Text is UTF-8 outside and wide characters at
 * the system calls, with fs::path converting both ways.
 */
#include "e2e/harness_platform.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <windows.h>

#include <gtest/gtest.h>

namespace zet::testing {
namespace fs = std::filesystem;
namespace {

std::wstring wide(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// Appends one argument, quoted so that the C runtime of the child reads it
// back as it was: backslashes double only before a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    // An empty argument takes the quoted way too, since without quotes it would vanish from the
    // line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t ch : argument) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, the pending backslashes double and one more escapes the quote: one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // backslashes stay as they were.
        line.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        line += ch;
        backslashes = 0;
    }
    // The closing quote comes next, so trailing backslashes double as well; otherwise the last one
    // would escape it.
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// A pipe whose child end is inherited and whose parent end is not.
struct Pipe {
    HANDLE parent_end = nullptr;
    HANDLE child_end = nullptr;
};

Pipe make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    Pipe pipe = child_reads ? Pipe{write_end, read_end} : Pipe{read_end, write_end};
    // CreatePipe made both ends inheritable. A child that inherited the parent's end of its input
    // pipe would hold a writer open itself and never see the end of its input.
    SetHandleInformation(pipe.parent_end, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

void drain(HANDLE from, std::string* text, std::size_t limit) {
    char chunk[65536];
    DWORD got;
    while (text->size() < limit) {
        // Asks for no more than is left, so text never passes the limit: with a limit of 100000, a
        // full first read of 65536 bytes leaves 34464 for the next.
        DWORD count = static_cast<DWORD>(std::min(sizeof chunk, limit - text->size()));
        if (!ReadFile(from, chunk, count, &got, nullptr) || got == 0) break;
        text->append(chunk, got);
    }
    // After a stop at the limit, this close makes the child's further writes fail.
    CloseHandle(from);
}

// Stops early, without an error, when the child closes its input.
void feed(HANDLE to, std::string_view input) {
    while (!input.empty()) {
        DWORD put;
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(input.size(), 65536));
        if (!WriteFile(to, input.data(), count, &put, nullptr)) break;
        // WriteFile may take fewer bytes than offered, so only those it reports are dropped. Empty
        // input skips the loop, and the child sees the end at once.
        input.remove_prefix(put);
    }
    CloseHandle(to);
}

}  // namespace

bool hidden_names() { return false; }

fs::path detail::make_private_folder() {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() /
                       ("zet-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(++serial));
        // create_directory returns false when the folder already exists, for instance one left by
        // an earlier process with the same id; the next serial number is then tried.
        if (fs::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no new folder in the temporary folder");
}

// Three pipes and two threads: one feeds the input, one collects the standard
// error, this one the standard output, so that no pipe fills while we wait.
Result detail::run_program(const char* path, std::vector<std::string> argv, std::string_view input,
                           const fs::path& cwd, std::size_t out_limit) {
    // Set in the test process itself: CreateProcessW gets no environment of its own below, so the
    // child inherits this one.
    SetEnvironmentVariableW(L"ZET", wide(ZET_BINARY).c_str());
    std::wstring command_line;
    for (const std::string& argument : argv) append_argument(command_line, wide(argument));

    Pipe in = make_pipe(true), out = make_pipe(false), err = make_pipe(false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.child_end;
    startup.hStdOutput = out.child_end;
    startup.hStdError = err.child_end;
    PROCESS_INFORMATION process{};
    // Under wine, with many tests starting programs at once, a start now and
    // then fails for no reason of ours; a few tries with a pause ride it out.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 1; attempt <= 5 && !started; ++attempt) {
        // CreateProcessW may write to the command line, so it needs a buffer that can change. The
        // program's path is passed separately, which lets argv[0] be plain "zet". Inheritance must
        // be on for the child ends to reach the child.
        started = CreateProcessW(wide(path).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
        if (!started) {
            // Saved right away, because later system calls can overwrite it. Five failed starts
            // pause for 100 + 200 + 300 + 400 + 500 = 1500 ms in all before the exception.
            error = GetLastError();
            Sleep(100 * attempt);
        }
    }
    // Our copies of the child ends must go before any reading: while a write end stays open here,
    // drain would wait forever for the end of the output.
    for (HANDLE child_end : {in.child_end, out.child_end, err.child_end}) CloseHandle(child_end);
    if (!started) {
        for (HANDLE parent_end : {in.parent_end, out.parent_end, err.parent_end}) CloseHandle(parent_end);
        throw std::runtime_error("CreateProcess failed for " + std::string(path) + " (error " +
                                 std::to_string(error) + ")");
    }

    Result result;
    std::thread feeder(feed, in.parent_end, input);
    std::thread error_reader(drain, err.parent_end, &result.err, SIZE_MAX);
    drain(out.parent_end, &result.out, out_limit);
    // Both threads use data of this call, result.err and the caller's input, so they are joined
    // before it returns.
    error_reader.join();
    feeder.join();
    // The streams can end before the process does, and until it has exited the exit code only says
    // that it is still active.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // There are no signal numbers here. A crash code such as 0xC0000005 turns into a negative
    // status.
    result.status = static_cast<int>(status);
    return result;
}

Result run_shell(const std::string& command, std::string_view, const fs::path&) {
    // ADD_FAILURE records the failure but does not stop the test, which goes on with an empty
    // Result whose status is -1.
    ADD_FAILURE() << "run_shell needs bash: mark the test ZET_POSIX_ONLY. Command: " << command;
    return {};
}

std::string because(int, unsigned long windows_code) {
    wchar_t* words = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in words, hence
    // the cast and the LocalFree below.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, windows_code, 0, reinterpret_cast<wchar_t*>(&words), 0,
                                  nullptr);
    std::u8string text = fs::path(std::wstring(words, length)).u8string();
    LocalFree(words);
    // System messages end in a line break, which would upset comparisons: "Access is denied." with
    // CR LF comes back as ": Access is denied."
    while (!text.empty() && (text.back() == u8'\n' || text.back() == u8'\r' || text.back() == u8' '))
        text.pop_back();
    return ": " + std::string(text.begin(), text.end());
}

}  // namespace zet::testing
