// Every Windows API call of the launcher lives in this file.
#include "WindowsPlatform.h"

#include "Memory.h"
#include "ResourceIds.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Backs the launcher's platform interface with Win32 calls and turns their results into portable
// values: bools, WideString texts and small structs. Strings that the system sizes itself go
// through readSystemString(), and failures the user should read go through systemErrorText().
// startProcess() must succeed before watchChild(), because it stores the process handle that
// watchChild() waits on; it also keeps the log handle until closeLog() is called. The message box
// and shell functions are looked up on first use and then cached in members.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");

namespace palvorenth::launcher {

namespace {

// Bounded, so that a runaway length from the system cannot make the launcher allocate without end.
constexpr DWORD MAX_SYSTEM_STRING = 32768;

// The newer flag limits the search to the system folder, so that a user32.dll or shell32.dll placed
// beside the launcher (a downloads folder, say) is never loaded. Windows 7 without its loader update
// rejects the flag; there the plain load is all there is.
constexpr DWORD SEARCH_SYSTEM32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32

// The result points into the text's own buffer, so the text must outlive the call that uses it and
// stay unchanged meanwhile.
const wchar_t *w(const WideString &text) {
    return reinterpret_cast<const wchar_t *>(text.data());
}

const wchar_t *w(const char16_t *text) {
    return reinterpret_cast<const wchar_t *>(text);
}

// Takes the length from the caller, so the characters need no terminating zero.
WideString fromWide(const wchar_t *text, size_t length) {
    return WideString(reinterpret_cast<const char16_t *>(text), length);
}

// Reads a string that the system writes into a caller's buffer and that reports the size it needs
// when the buffer is too small. 'call' returns the length written, the size needed, or 0 on error.
template <typename Call> bool readSystemString(WideString &out, Call call) {
    // Counted in characters, not bytes, and including the terminating zero.
    DWORD capacity = 260;
    while (capacity <= MAX_SYSTEM_STRING) {
        // Allocated anew on each round, since nothing from a failed attempt is kept. The first
        // round takes 260 characters, which is 520 bytes.
        auto *buffer = static_cast<wchar_t *>(allocateMemory(capacity * sizeof(wchar_t)));
        if (buffer == nullptr) {
            return false;
        }
        const DWORD length = call(buffer, capacity);
        if (length == 0) {
            releaseMemory(buffer);
            return false;
        }
        // On success the system leaves the terminating zero out of the length, so a complete
        // string is shorter than the buffer: at most 259 characters in the first round.
        if (length < capacity) {
            out = fromWide(buffer, length);
            releaseMemory(buffer);
            return true;
        }
        releaseMemory(buffer);
        // A length above the capacity is the size needed: 300 leads to a buffer of 301. A length
        // equal to the capacity says only that the text did not fit, so the buffer doubles: 260,
        // 520, and so on up to 16640. The next step, 33280, passes the limit and the function
        // gives up.
        capacity = length > capacity ? length + 1 : capacity * 2;
    }
    return false;
}

WideString systemErrorText(DWORD error) {
    wchar_t *buffer = nullptr;
    // With the allocate flag the system creates the buffer and stores its address through the
    // pointer argument, hence the cast of the pointer's own address. Inserts are ignored because
    // no arguments are supplied for placeholders such as %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    WideString text;
    if (length > 0 && buffer != nullptr) {
        text = fromWide(buffer, length);
        // The system's texts end in a line break that would only add an empty line to the box.
        while (!text.isEmpty() && (text[text.length() - 1] == u'\r' || text[text.length() - 1] == u'\n' ||
                                   text[text.length() - 1] == u' ')) {
            text.truncate(text.length() - 1);
        }
    }
    // The system allocated this buffer with LocalAlloc, so it must go back through LocalFree and
    // not releaseMemory().
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // Callers always get something to show: a code without a system text, or one whose text was
    // only blanks, becomes for example "Windows error 5".
    if (text.isEmpty()) {
        text.append(u"Windows error ").appendDecimal(error);
    }
    return text;
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls use null; both mean there
// is nothing to close.
void closeIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

// The one-place queue between the waiting task and the main flow: the task fills the slot once and
// then signals; the main flow reads the slot only after the signal. It is never freed, because the
// task may still be waiting when the launcher ends.
struct WaitSlot {
    HANDLE process;
    // Manual-reset event, signalled once after the fields below have their final values.
    HANDLE filled;
    bool exited;
    // Meaningful only when exited is true; otherwise the error field explains why.
    DWORD exitCode;
    DWORD error;
};

// Thread body that waits without a limit, so the time limit of watchChild() applies to the main
// flow and not to this wait.
DWORD WINAPI waitForChild(LPVOID parameter) {
    auto *slot = static_cast<WaitSlot *>(parameter);
    if (WaitForSingleObject(slot->process, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(slot->process, &slot->exitCode)) {
        slot->exited = true;
    } else {
        // Must directly follow the failed call, because any later system call may overwrite the
        // thread's last error.
        slot->error = GetLastError();
    }
    // Has to stay the last access to the slot: the main flow may read the results as soon as the
    // event is set.
    SetEvent(slot->filled);
    return 0;
}

void fillOutcome(const WaitSlot &slot, ChildOutcome &outcome) {
    outcome.exited = slot.exited;
    outcome.exitCode = slot.exitCode;
    // The error text is left untouched for a child that ended normally.
    if (!slot.exited) {
        outcome.errorText = systemErrorText(slot.error);
    }
}

} // namespace

// A request for zero bytes becomes one byte, so a null result means failure and never an empty
// request. The memory is not cleared.
void *allocateMemory(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
}

// Accepts only memory from allocateMemory(), as both use the process heap; null is ignored.
void releaseMemory(void *memory) {
    if (memory != nullptr) {
        HeapFree(GetProcessHeap(), 0, memory);
    }
}

// Returns the raw line, with the program name and the quotes still in it.
WideString WindowsPlatform::commandLine() {
    const wchar_t *line = GetCommandLineW();
    return line != nullptr ? WideString(reinterpret_cast<const char16_t *>(line)) : WideString();
}

bool WindowsPlatform::executablePath(WideString &path) {
    return readSystemString(path, [](wchar_t *buffer, DWORD capacity) -> DWORD {
        const DWORD length = GetModuleFileNameW(nullptr, buffer, capacity);
        // A full buffer means the path was cut; ask for a larger one.
        return length >= capacity ? capacity : length;
    });
}

bool WindowsPlatform::environmentVariable(const char16_t *name, WideString &value) {
    // A length of 0 can mean an unset variable or an empty one, and only the last error tells them
    // apart. It is cleared first so that an older error is not mistaken for this call's result.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(w(name), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return false;
        }
        value = WideString();
        return true;
    }
    // For a variable that is set but empty the call writes 0 characters, which readSystemString()
    // reports as a failure. The value then becomes empty and the result stays true, because true
    // means that the variable exists.
    if (!readSystemString(value, [name](wchar_t *buffer, DWORD capacity) -> DWORD {
            return GetEnvironmentVariableW(w(name), buffer, capacity);
        })) {
        value = WideString();
    }
    return true;
}

WideString WindowsPlatform::temporaryDirectory() {
    WideString path;
    // The result is not checked, since a failure leaves the path empty and the caller receives
    // that empty path.
    readSystemString(path, [](wchar_t *buffer, DWORD capacity) -> DWORD { return GetTempPathW(capacity, buffer); });
    return path;
}

uint32_t WindowsPlatform::processId() {
    return GetCurrentProcessId();
}

// Fills the info only after the file was opened and queried, so a false result leaves it
// unchanged. Asking for attribute access alone, with full sharing, lets this work on files that
// others hold open.
bool WindowsPlatform::fileInfo(const WideString &path, FileInfo &info) {
    if (path.isEmpty()) {
        return false;
    }
    // Opening the path follows links; the backup flag lets it open folders as well.
    const HANDLE file =
        CreateFileW(w(path), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION data;
    const bool ok = GetFileInformationByHandle(file, &data) != 0;
    CloseHandle(file);
    if (!ok) {
        return false;
    }
    info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The system delivers the size in two 32-bit halves; the cast comes before the shift so that
    // no bits are lost. A high half of 1 and a low half of 0 give 4294967296 bytes.
    info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.volume = data.dwVolumeSerialNumber;
    // The index identifies a file only within its volume, so comparing two files needs the volume
    // number as well.
    info.fileIndex = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    return true;
}

bool WindowsPlatform::listDirectory(const WideString &path, Array<DirectoryEntry> &entries) {
    // Builds the search pattern: "C:\data" becomes "C:\data\*", while "C:\" already ends in a
    // separator and becomes "C:\*". An empty path becomes "*", which lists the current directory.
    WideString pattern(path);
    if (!pattern.isEmpty() && pattern[pattern.length() - 1] != u'\\' && pattern[pattern.length() - 1] != u'/') {
        pattern.append(u'\\');
    }
    pattern.append(u'*');
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(w(pattern), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive root without any entry reports "not found" although it was read.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    // FindFirstFileW has already delivered the first entry, so the body runs before the next one
    // is fetched. The continue below jumps to the loop condition and therefore still advances.
    do {
        const WideString name(reinterpret_cast<const char16_t *>(data.cFileName));
        if (name == u"." || name == u"..") {
            continue;
        }
        DirectoryEntry entry;
        entry.name = name;
        entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push(static_cast<DirectoryEntry &&>(entry));
    } while (FindNextFileW(find, &data));
    // Tells the normal end of the list from a read error, and must be read before FindClose can
    // change it. After an error the entries gathered so far stay in the array, but the result is
    // false.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

bool WindowsPlatform::createDirectory(const WideString &path) {
    if (CreateDirectoryW(w(path), nullptr)) {
        return true;
    }
    FileInfo info;
    // An existing folder counts as success, an existing file of that name does not. The last error
    // is tested first because fileInfo() makes system calls that would overwrite it.
    return GetLastError() == ERROR_ALREADY_EXISTS && fileInfo(path, info) && info.isDirectory;
}

// Creates the file or empties an existing one before writing, so a failure part way leaves a
// partial file behind. A size of 0 gives an empty file.
bool WindowsPlatform::writeFile(const WideString &path, const uint8_t *bytes, size_t size) {
    const HANDLE file =
        CreateFileW(w(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    size_t written = 0;
    while (ok && written < size) {
        const size_t remaining = size - written;
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 MiB: 2.5
        // MiB takes two full pieces and one of half a MiB.
        const DWORD chunk = remaining > (1u << 20) ? (1u << 20) : static_cast<DWORD>(remaining);
        DWORD done = 0;
        // A short write counts as a failure, even when the call itself reports success.
        ok = WriteFile(file, bytes + written, chunk, &done, nullptr) != 0 && done == chunk;
        written += done;
    }
    // Closing can report a failed delayed write, which leaves the file incomplete too.
    return CloseHandle(file) != 0 && ok;
}

// Copying is not allowed by the flags, so a move to another volume fails instead of turning into a
// copy.
bool WindowsPlatform::replaceFile(const WideString &from, const WideString &to) {
    return MoveFileExW(w(from), w(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

void WindowsPlatform::removeFile(const WideString &path) {
    DeleteFileW(w(path));
}

bool WindowsPlatform::readFile(const WideString &path, Array<uint8_t> &bytes) {
    const HANDLE file = CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    // The size is checked before it is narrowed to size_t, which matters on a 32-bit build, where
    // the limit is 2147483647 bytes. The order of the conditions keeps the conversion behind its
    // checks.
    bool ok = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0 &&
              static_cast<uint64_t>(size.QuadPart) <= static_cast<size_t>(-1) / 2 &&
              bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t total = 0;
    while (ok && total < bytes.size()) {
        const size_t remaining = bytes.size() - total;
        const DWORD chunk = remaining > (1u << 20) ? (1u << 20) : static_cast<DWORD>(remaining);
        DWORD done = 0;
        ok = ReadFile(file, &bytes[total], chunk, &done, nullptr) != 0;
        if (done == 0) {
            break; // the file became shorter while it was read
        }
        total += done;
    }
    CloseHandle(file);
    // Cuts the array to the bytes really read. Data appended to the file after its size was taken
    // is not included.
    if (ok) {
        bytes.resize(total);
    }
    return ok;
}

// The returned pointer refers to the resource inside the loaded program, so the caller must not
// free it. Every null result comes with a size of 0.
const uint8_t *WindowsPlatform::carriedArchive(size_t &size) {
    size = 0;
    const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(PALVORENTH_CARRIED_ARCHIVE_ID),
                                         MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (resource == nullptr) {
        return nullptr; // built without an archive
    }
    const HGLOBAL loaded = LoadResource(nullptr, resource);
    const void *data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return nullptr;
    }
    size = SizeofResource(nullptr, resource);
    return static_cast<const uint8_t *>(data);
}

bool WindowsPlatform::startProcess(const WideString &executable, const WideString &commandLine,
                                   const WideString &workingDirectory, const WideString &logPath,
                                   WideString &errorText) {
    // Handles opened with these attributes can be inherited, which the child needs in order to use
    // them as its standard streams.
    SECURITY_ATTRIBUTES inheritable;
    inheritable.nLength = sizeof(inheritable);
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;

    const HANDLE input = CreateFileW(w(u"NUL"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr);
    const HANDLE log = CreateFileW(w(logPath), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the log cannot be opened the child still starts, with its output discarded into NUL.
    HANDLE output = log;
    HANDLE nullOutput = INVALID_HANDLE_VALUE;
    if (log == INVALID_HANDLE_VALUE) {
        nullOutput = CreateFileW(w(u"NUL"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr);
        output = nullOutput;
    }

    STARTUPINFOW startup;
    __builtin_memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;

    // CreateProcessW may write into the command line, so it gets a copy of its own.
    WideString mutableLine(commandLine);
    PROCESS_INFORMATION process;
    __builtin_memset(&process, 0, sizeof(process));
    // The executable is named explicitly, so the system never guesses it from an unquoted line.
    const BOOL created =
        CreateProcessW(w(executable), const_cast<wchar_t *>(w(mutableLine)), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, w(workingDirectory), &startup, &process);
    // Saved at once, because closing the handles below may change the last error.
    const DWORD error = created ? ERROR_SUCCESS : GetLastError();
    // The child owns inherited duplicates by now, so closing these does not affect its streams.
    closeIfOpen(input);
    closeIfOpen(nullOutput);
    if (!created) {
        closeIfOpen(log);
        errorText = systemErrorText(error);
        return false;
    }
    // Closing the thread handle does not stop the child; only the process handle is needed for
    // waiting.
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    // Null stands for "no log", so that closeLog() has nothing to close after the fallback to NUL.
    m_log = log != INVALID_HANDLE_VALUE ? log : nullptr;
    return true;
}

// Waits up to the given time for the child from startProcess(). A helper thread does the waiting
// and reports through a WaitSlot; the outcome is filled only when the result is Ended. Each call
// starts a wait of its own.
WatchResult WindowsPlatform::watchChild(uint32_t milliseconds, ChildOutcome &outcome) {
    auto *slot = static_cast<WaitSlot *>(allocateMemory(sizeof(WaitSlot)));
    const HANDLE filled = slot != nullptr ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    HANDLE task = nullptr;
    if (filled != nullptr) {
        slot->process = static_cast<HANDLE>(m_process);
        slot->filled = filled;
        slot->exited = false;
        slot->exitCode = 0;
        slot->error = ERROR_SUCCESS;
        task = CreateThread(nullptr, 0, waitForChild, slot, 0, nullptr);
    }
    if (task != nullptr) {
        // This gives up the handle, not the thread, which keeps running until the child ends.
        CloseHandle(task);
        // After a timeout the slot and its event must stay alive, as the thread will still write
        // to them.
        if (WaitForSingleObject(filled, milliseconds) != WAIT_OBJECT_0) {
            return WatchResult::StillRunning;
        }
        fillOutcome(*slot, outcome);
        return WatchResult::Ended;
    }

    // Without a waiting task the main flow waits itself; the outcome is the same.
    WaitSlot direct = {static_cast<HANDLE>(m_process), nullptr, false, 0, ERROR_SUCCESS};
    const DWORD waited = WaitForSingleObject(direct.process, milliseconds);
    if (waited == WAIT_TIMEOUT) {
        return WatchResult::StillRunning;
    }
    // Ended is also returned when waiting or reading the exit code failed; the outcome then has
    // exited set to false and carries an error text.
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(direct.process, &direct.exitCode)) {
        direct.exited = true;
    } else {
        direct.error = GetLastError();
    }
    fillOutcome(direct, outcome);
    return WatchResult::Ended;
}

// Closes the launcher's handle only; the child writes through its inherited one. Clearing the
// member makes a second call harmless.
void WindowsPlatform::closeLog() {
    closeIfOpen(static_cast<HANDLE>(m_log));
    m_log = nullptr;
}

// Loads the library on first use and keeps it in the caller's member. It is not unloaded here, so
// function addresses taken from it stay valid. After a failed load the member stays null and the
// next call tries again.
void *WindowsPlatform::systemFunction(void *&module, const char16_t *library, const char *function) {
    if (module == nullptr) {
        HMODULE loaded = LoadLibraryExW(w(library), nullptr, SEARCH_SYSTEM32);
        if (loaded == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
            loaded = LoadLibraryW(w(library));
        }
        module = loaded;
    }
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), function));
}

int WindowsPlatform::showMessage(const char16_t *title, const char16_t *text, uint32_t flags) {
    using MessageBoxFunction = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);
    if (m_messageBox == nullptr) {
        m_messageBox = systemFunction(m_user32, u"user32.dll", "MessageBoxW");
    }
    if (m_messageBox == nullptr) {
        return 0; // no button was pressed
    }
    // MessageBoxW expects the text before the title, the reverse of this method's order.
    return reinterpret_cast<MessageBoxFunction>(m_messageBox)(nullptr, w(text), w(title), flags);
}

void WindowsPlatform::openUrl(const WideString &url) {
    using ShellExecuteFunction = HINSTANCE(WINAPI *)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    if (m_shellExecute == nullptr) {
        m_shellExecute = systemFunction(m_shell32, u"shell32.dll", "ShellExecuteW");
    }
    // Without the shell function the request is dropped silently, and the result of the call is
    // not reported either.
    if (m_shellExecute != nullptr) {
        reinterpret_cast<ShellExecuteFunction>(m_shellExecute)(nullptr, w(u"open"), w(url), nullptr, nullptr,
                                                               SW_SHOWNORMAL);
    }
}

// Ends all threads, including a helper still waiting for the child, without unwinding the stack,
// so destructors of local objects do not run.
void WindowsPlatform::exitProcess(int code) {
    ExitProcess(static_cast<UINT>(code));
}

} // namespace palvorenth::launcher
