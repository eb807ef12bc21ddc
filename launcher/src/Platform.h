#pragma once

#include "Array.h"
#include "WideString.h"

#include <stddef.h>
#include <stdint.h>

namespace palvorenth::launcher {

// What a path's metadata says, links followed.
struct FileInfo {
    bool isDirectory = false;
    uint64_t size = 0;
    // Identifies the file itself, so two paths can be told to name the same file.
    uint64_t volume = 0;
    uint64_t fileIndex = 0;
};

struct DirectoryEntry {
    WideString name;
    bool isDirectory = false;
};

// How the watched child process ended.
struct ChildOutcome {
    // False when waiting for the child failed; errorText then holds the system's reason.
    bool exited = false;
    uint32_t exitCode = 0;
    WideString errorText;
};

enum class WatchResult { StillRunning, Ended };

// Everything the launcher needs from the operating system. The decisions live in portable code
// over this interface, so they can be tested on any host with a scripted stand-in; the Windows
// implementation is a thin layer of system calls.
class Platform {
public:
    virtual ~Platform() = default;

    // The raw command line the launcher was started with, program name included.
    virtual WideString commandLine() = 0;
    // The full path of the launcher's own executable; false when the system cannot report it.
    virtual bool executablePath(WideString &path) = 0;
    // False when the variable is not set; true with an empty value when it is set but empty.
    virtual bool environmentVariable(const char16_t *name, WideString &value) = 0;
    virtual WideString temporaryDirectory() = 0;
    virtual uint32_t processId() = 0;

    // False on any error (missing path, no access, ...).
    virtual bool fileInfo(const WideString &path, FileInfo &info) = 0;
    // All entries but "." and "..", in whatever order the system gives; false when unreadable.
    virtual bool listDirectory(const WideString &path, Array<DirectoryEntry> &entries) = 0;
    // Creates one folder; true when it was created or already is a folder.
    virtual bool createDirectory(const WideString &path) = 0;
    // Creates or truncates an ordinary writable file and writes all bytes; false if any step failed.
    virtual bool writeFile(const WideString &path, const uint8_t *bytes, size_t size) = 0;
    // Moves a file onto another name, replacing a file of that name.
    virtual bool replaceFile(const WideString &from, const WideString &to) = 0;
    virtual void removeFile(const WideString &path) = 0;
    // Reads a whole file; false on any error, including a file too large to hold in memory.
    virtual bool readFile(const WideString &path, Array<uint8_t> &bytes) = 0;

    // The application archive built into the launcher; size 0 when it carries none.
    virtual const uint8_t *carriedArchive(size_t &size) = 0;

    // Starts the runtime without a console window: standard input from the null device, standard
    // output and error into the log file (or the null device when the log cannot be opened).
    // On failure errorText holds the system's reason.
    virtual bool startProcess(const WideString &executable, const WideString &commandLine,
                              const WideString &workingDirectory, const WideString &logPath, WideString &errorText) = 0;
    // Waits at most the given time for the started child to end.
    virtual WatchResult watchChild(uint32_t milliseconds, ChildOutcome &outcome) = 0;
    virtual void closeLog() = 0;

    // A modal message box without owner window; null title or text lets the system show its default.
    // Returns the id of the pressed button.
    virtual int showMessage(const char16_t *title, const char16_t *text, uint32_t flags) = 0;
    virtual void openUrl(const WideString &url) = 0;

    // Creates a folder and any missing parents; true when the folder exists afterwards.
    bool createDirectories(const WideString &path);
};

} // namespace palvorenth::launcher
