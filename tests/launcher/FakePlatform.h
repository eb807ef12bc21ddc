/*
 * Lets the launcher's code run in tests without touching a real file system, process or message
 * box. A test fills the tree and the scripted members, hands the object to the code under test as
 * its Platform, and then reads the recorded calls. Records and counters add up over the object's
 * life, so a test that runs the launcher twice must clear what it compares or use a new object.
 */
#pragma once

#include "Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace palvorenth::launcher::test {

std::u16string str(const WideString &text);
WideString wide(const std::u16string &text);

// An in-memory Windows machine: a case-insensitive file tree, environment variables, a child
// process whose end is scripted, and message boxes that record what they show.
class FakePlatform : public Platform {
public:
    struct Node {
        bool isDirectory = false;
        std::string content;
        // Serves as the file index in fileInfo. Creating or rewriting a file gives a new id, while
        // a move carries the old one along.
        uint64_t id = 0;
    };

    struct ShownMessage {
        // Unset when the launcher passed a null pointer.
        std::optional<std::u16string> title;
        std::optional<std::u16string> text;
        uint32_t flags = 0;
    };

    FakePlatform();

    // Set-up. Paths are full Windows paths; parent folders are created as needed.
    void addFile(const std::u16string &path, const std::string &content = "x");
    void addDirectory(const std::u16string &path);
    // Names are stored in upper case, which makes them independent of case for ASCII letters.
    void setEnv(const std::u16string &name, const std::u16string &value) { m_env[upper(name)] = value; }
    void unsetEnv(const std::u16string &name) { m_env.erase(upper(name)); }
    // Affects listDirectory only; files inside can still be found by their full path.
    void makeUnreadable(const std::u16string &folder) { m_unreadable.insert(key(folder)); }
    // Makes createDirectory and writeFile fail below this folder. The set-up methods still work
    // there.
    void makeReadOnly(const std::u16string &folder) { m_readOnly.insert(key(folder)); }
    // Another path that names the same file, as a second folder on PATH can.
    void addAlias(const std::u16string &alias, const std::u16string &target);

    // True for folders as well as files.
    bool exists(const std::u16string &path) const { return m_nodes.count(key(path)) != 0; }
    std::string content(const std::u16string &path) const;
    std::vector<std::u16string> filesUnder(const std::u16string &folder) const;

    // Inspection of what the launcher did.
    std::vector<ShownMessage> messages;
    std::vector<std::u16string> openedUrls;
    struct Start {
        std::u16string executable;
        std::u16string commandLine;
        std::u16string workingDirectory;
        std::u16string logPath;
    };
    std::vector<Start> starts;
    int closeLogCalls = 0;
    // Includes refused writes and the log that startProcess writes for the child.
    int writeFileCalls = 0;

    // Script.
    std::u16string launcherCommandLine = u"Palvorenth.exe";
    // When reset, executablePath fails and the launcher has to find its folder another way.
    std::optional<std::u16string> exePath = u"C:\\Apps\\Palvorenth\\Palvorenth.exe";
    std::u16string currentDirectory = u"C:\\Users\\me";
    std::u16string tempDirectory = u"C:\\Users\\me\\AppData\\Local\\Temp\\";
    std::string carried;
    uint32_t pid = 4242;
    int messageAnswer = 1; // IDOK
    bool processStarts = true;
    std::u16string processError = u"The system cannot find the file specified.";
    // Returned by watchChild together with outcomeScript, whose content matters to a test when
    // this is Ended.
    WatchResult watchResult = WatchResult::StillRunning;
    ChildOutcome outcomeScript;
    // Unset means that no log is written at all, while an empty string produces an empty log.
    std::optional<std::string> childOutput; // written to the log when the child starts
    // Applies to one call: replaceFile clears it when it refuses.
    bool failNextReplace = false;
    std::function<void(FakePlatform &)> beforeReplace; // runs once, at the next replaceFile

    // Platform
    WideString commandLine() override;
    bool executablePath(WideString &path) override;
    bool environmentVariable(const char16_t *name, WideString &value) override;
    WideString temporaryDirectory() override;
    uint32_t processId() override { return pid; }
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
    void closeLog() override { ++closeLogCalls; }
    int showMessage(const char16_t *title, const char16_t *text, uint32_t flags) override;
    void openUrl(const WideString &url) override { openedUrls.push_back(str(url)); }

private:
    static std::u16string upper(const std::u16string &text);
    std::u16string key(const std::u16string &path) const;
    // Takes a finished key, as does writable below. A raw path must go through key() first or the
    // comparisons miss.
    std::u16string parentKey(const std::u16string &key) const;
    bool writable(const std::u16string &key) const;

    // Has the same set of keys as m_spelling. A node without a spelling would make filesUnder and
    // listDirectory throw.
    std::map<std::u16string, Node> m_nodes;              // by lower-cased full path
    std::map<std::u16string, std::u16string> m_spelling; // key -> path as created
    // Maps the key of the alias to the key of its target. Aliases are not nodes, so they do not
    // appear in listings.
    std::map<std::u16string, std::u16string> m_aliases;
    std::map<std::u16string, std::u16string> m_env;
    std::set<std::u16string> m_unreadable;
    std::set<std::u16string> m_readOnly;
    // Only ever rises, so an id is not used again after its file is removed.
    uint64_t m_nextId = 1;
};

} // namespace palvorenth::launcher::test
