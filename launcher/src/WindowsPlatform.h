#pragma once

#include "Platform.h"

namespace palvorenth::launcher {

// The launcher's only contact with Windows. Handles are kept as void pointers so that no
// Windows header leaks into the portable code.
class WindowsPlatform : public Platform {
public:
    WindowsPlatform() = default;
    WindowsPlatform(const WindowsPlatform &) = delete;
    WindowsPlatform &operator=(const WindowsPlatform &) = delete;
    // Nothing is released here: the launcher ends through exitProcess(), and a child that is still
    // running must keep its log handle.
    ~WindowsPlatform() override = default;

    WideString commandLine() override;
    bool executablePath(WideString &path) override;
    bool environmentVariable(const char16_t *name, WideString &value) override;
    WideString temporaryDirectory() override;
    uint32_t processId() override;
    bool fileInfo(const WideString &path, FileInfo &info) override;
    bool listDirectory(const WideString &path, Array<DirectoryEntry> &entries) override;
    bool createDirectory(const WideString &path) override;
    bool writeFile(const WideString &path, const uint8_t *bytes, size_t size) override;
    bool replaceFile(const WideString &from, const WideString &to) override;
    void removeFile(const WideString &path) override;
    bool readFile(const WideString &path, Array<uint8_t> &bytes) override;
    const uint8_t *carriedArchive(size_t &size) override;
    bool startProcess(const WideString &executable, const WideString &commandLine, const WideString &workingDirectory,
                      const WideString &logPath, WideString &errorText) override;
    WatchResult watchChild(uint32_t milliseconds, ChildOutcome &outcome) override;
    void closeLog() override;
    int showMessage(const char16_t *title, const char16_t *text, uint32_t flags) override;
    void openUrl(const WideString &url) override;

    // Ends the process at once; a running child is left alone.
    [[noreturn]] void exitProcess(int code);

private:
    void *systemFunction(void *&module, const char16_t *library, const char *function);

    void *m_log = nullptr;
    void *m_process = nullptr;
    void *m_user32 = nullptr;
    void *m_shell32 = nullptr;
    void *m_messageBox = nullptr;
    void *m_shellExecute = nullptr;
};

} // namespace palvorenth::launcher
