/*
 * Decodes byte sequences by running the system's iconv command, which gives tests a reference for
 * code-page conversion. DecodeEach joins the sequences into one batch, hands it to RunIconv, then
 * uses the character count and the reported error position to deal the output back out. RunIconv
 * passes input, output and messages through temporary files, so the child can write at any length
 * while the parent simply waits for it to end. Each run has its own files, and nothing is kept
 * between calls.
 */
#include "tests/platform/codepage_reference.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace codepage_reference {
namespace {

// A temporary file that is gone again when this goes out of scope.
class TempFile {
  public:
    TempFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/codepage-reference-XXXXXX";
        fd_ = mkstemp(path_.data());
        if (fd_ < 0) throw std::runtime_error("mkstemp failed");
        // The open descriptor keeps the file alive without its name, so the space is freed when
        // the descriptor closes, even after a crash.
        unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { close(fd_); }
    int fd() const { return fd_; }
    void Write(const std::string& data) {
        for (size_t done = 0; done < data.size();) {
            ssize_t n = write(fd_, data.data() + done, data.size() - done);
            if (n <= 0) throw std::runtime_error("write failed");
            done += size_t(n);
        }
        // The spawned child shares this file offset; without the rewind iconv would start at the
        // end and see empty input.
        lseek(fd_, 0, SEEK_SET);
    }
    std::string ReadAll() {
        std::string data;
        lseek(fd_, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) data.append(buffer, size_t(n));
        return data;
    }

  private:
    std::string path_;
    int fd_;
};

// Joins the two bytes at i, low byte first: AC 20 gives 0x20AC. The casts stop a signed char from
// spreading its sign into the upper bits. i + 1 must lie inside the string.
unsigned UnitAt(const std::string& utf16le, size_t i) {
    return static_cast<unsigned char>(utf16le[i]) | (static_cast<unsigned char>(utf16le[i + 1]) << 8);
}

size_t CodePoints(const std::string& utf16le) {
    size_t count = 0;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        unsigned unit = UnitAt(utf16le, i);
        // Low surrogates are not counted, so a pair such as D83D DE00 is one code point.
        if (unit < 0xDC00 || unit > 0xDFFF) ++count;
    }
    return count;
}

std::u16string ToWide(const std::string& utf16le) {
    std::u16string text;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) text.push_back(char16_t(UnitAt(utf16le, i)));
    return text;
}

}  // namespace

IconvRun RunIconv(const std::string& from, const std::string& to, const std::string& input) {
    TempFile in, out, err;
    in.Write(input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd(), 2);
    std::string fromArg = from, toArg = to;
    char program[] = "iconv", f[] = "-f", t[] = "-t";
    char* argv[] = {program, f, fromArg.data(), t, toArg.data(), nullptr};
    // The searches for message text below match English wording, so the locale is fixed whatever
    // the user's own is.
    char locale[] = "LC_ALL=C", path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {locale, path, nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run iconv");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    IconvRun run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.output = out.ReadAll();
    std::string message = err.ReadAll();
    const char kIllegal[] = "illegal input sequence at position ";
    if (size_t at = message.find(kIllegal); at != std::string::npos)
        run.errorOffset = std::strtoull(message.c_str() + at + sizeof kIllegal - 1, nullptr, 10);
    run.incomplete = message.find("incomplete character") != std::string::npos;
    // A failure that points at no bad input says nothing about the sequences, so it throws instead
    // of passing for a rejection.
    if (!run.ok && !run.errorOffset && !run.incomplete)
        throw std::runtime_error("iconv -f " + from + " -t " + to + ": " + message);
    return run;
}

std::vector<std::optional<std::u16string>> DecodeEach(const std::string& name,
                                                      const std::vector<std::string>& sequences,
                                                      bool stateful) {
    std::vector<std::optional<std::u16string>> results(sequences.size());
    auto decodeAlone = [&](size_t i) {
        IconvRun single = RunIconv(name, "UTF-16LE", sequences[i]);
        if (single.ok) results[i] = ToWide(single.output);
    };
    size_t start = 0;
    while (start < sequences.size() && !stateful) {
        std::string batch;
        std::vector<size_t> offsets;
        for (size_t i = start; i < sequences.size(); ++i) {
            offsets.push_back(batch.size());
            batch += sequences[i];
        }
        IconvRun run = RunIconv(name, "UTF-16LE", batch);
        size_t produced = CodePoints(run.output);
        // The sequence the batch stopped at (one past the end when it did not stop).
        size_t stop = sequences.size();
        // With start 0 and lengths 1, 2, 1 the offsets are 0, 1, 3. An error at byte 1 moves stop
        // to 1, because offsets[1] is 1 but offsets[2] is already 3.
        if (run.errorOffset) {
            stop = start;
            while (stop + 1 < sequences.size() && offsets[stop + 1 - start] <= *run.errorOffset) ++stop;
        } else if (run.incomplete) {
            stop = sequences.size() - 1;  // every earlier sequence was complete or invalid
        }
        // The output can be dealt out in order only if it holds one character for each sequence
        // before the stop. Otherwise one sequence is decoded alone and the rest are batched again,
        // so start grows on every pass and the loop ends.
        if (produced == stop - start) {
            std::u16string wide = ToWide(run.output);
            size_t pos = 0;
            for (size_t i = start; i < stop; ++i) {
                size_t len = (wide[pos] >= 0xD800 && wide[pos] <= 0xDBFF) ? 2 : 1;
                results[i] = wide.substr(pos, len);
                pos += len;
            }
            // A batch that ran to its end leaves start one past the size, which both loops accept
            // because they test with <.
            start = stop + 1;  // results[stop] stays nullopt: iconv rejected it
            continue;
        }
        // A sequence that combined with its neighbours (composition in 1255 and 1258): alone.
        decodeAlone(start++);
    }
    // Does all the work for a stateful code page, where a shift in one sequence would change the
    // meaning of the next.
    for (; start < sequences.size(); ++start) decodeAlone(start);
    return results;
}

}  // namespace codepage_reference
