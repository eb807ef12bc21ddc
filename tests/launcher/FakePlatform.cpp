/*
 * Implements the pretend Windows machine on a few maps. Paths are turned into keys by key() before
 * a lookup, so spelling, relative form and aliases are settled in one place. The set-up methods
 * fill the tree without regard to permissions, while the Platform methods apply the scripted
 * limits, count calls and return scripted results. m_nodes and m_spelling are changed together,
 * because the listing methods expect an original spelling for each node.
 */
#include "FakePlatform.h"

#include "WindowsPath.h"

#include <algorithm>

namespace palvorenth::launcher::test {

// Uses the stored length, so text with a NUL inside is copied whole.
std::u16string str(const WideString &text) {
    return std::u16string(text.data(), text.length());
}

WideString wide(const std::u16string &text) {
    return WideString(text.data(), text.size());
}

FakePlatform::FakePlatform() {
    addDirectory(u"C:\\");
}

std::u16string FakePlatform::upper(const std::u16string &text) {
    std::u16string result = text;
    for (char16_t &c : result) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 32);
        }
    }
    return result;
}

std::u16string FakePlatform::key(const std::u16string &path) const {
    WideString full = wide(path);
    if (!WindowsPath::isAbsolute(full)) {
        full = WindowsPath::join(wide(currentDirectory), full);
    }
    std::u16string result = str(WindowsPath::clean(full));
    for (char16_t &c : result) {
        c = asciiLower(c);
    }
    // The whole path must match an alias, so files below an aliased folder are not redirected. One
    // lookup is enough because addAlias stores a target that is already resolved.
    const auto alias = m_aliases.find(result);
    return alias != m_aliases.end() ? alias->second : result;
}

std::u16string FakePlatform::parentKey(const std::u16string &childKey) const {
    return str(WindowsPath::directory(wide(childKey)));
}

// Expects a key, not a raw path. The check for a backslash after the prefix keeps a read-only
// c:\apps from also blocking c:\apps2, and the folder itself is not covered.
bool FakePlatform::writable(const std::u16string &path) const {
    for (const std::u16string &folder : m_readOnly) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == u'\\') {
            return false;
        }
    }
    return true;
}

void FakePlatform::addDirectory(const std::u16string &path) {
    const std::u16string k = key(path);
    const std::u16string parent = parentKey(k);
    // A drive root is its own parent, which ends the recursion. Other paths create their missing
    // parents first.
    if (parent != k) {
        addDirectory(str(WindowsPath::directory(WindowsPath::clean(wide(path)))));
    }
    // An existing node is left alone, so adding a folder twice keeps its id and its first
    // spelling.
    if (m_nodes.count(k) == 0) {
        m_nodes[k] = Node{true, {}, m_nextId++};
        m_spelling[k] = str(WindowsPath::clean(wide(path)));
    }
}

void FakePlatform::addFile(const std::u16string &path, const std::string &content) {
    addDirectory(str(WindowsPath::directory(wide(path))));
    const std::u16string k = key(path);
    // Replaces an existing file and gives it a new id, so code that compares file identity sees a
    // different file.
    m_nodes[k] = Node{false, content, m_nextId++};
    m_spelling[k] = str(WindowsPath::clean(wide(path)));
}

void FakePlatform::addAlias(const std::u16string &alias, const std::u16string &target) {
    // Resolved first, so an alias of an alias points straight at the real file.
    const std::u16string targetKey = key(target);
    addDirectory(str(WindowsPath::directory(wide(alias))));
    m_aliases[key(alias)] = targetKey;
}

// A missing path and an empty file both give an empty string; exists() tells them apart.
std::string FakePlatform::content(const std::u16string &path) const {
    const auto node = m_nodes.find(key(path));
    return node == m_nodes.end() ? std::string() : node->second.content;
}

std::vector<std::u16string> FakePlatform::filesUnder(const std::u16string &folder) const {
    std::vector<std::u16string> result;
    const std::u16string k = key(folder);
    for (const auto &[nodeKey, node] : m_nodes) {
        // Compares the direct parent, so files in deeper folders are left out.
        if (!node.isDirectory && parentKey(nodeKey) == k) {
            result.push_back(m_spelling.at(nodeKey));
        }
    }
    return result;
}

WideString FakePlatform::commandLine() {
    return wide(launcherCommandLine);
}

bool FakePlatform::executablePath(WideString &path) {
    if (!exePath) {
        return false;
    }
    path = wide(*exePath);
    return true;
}

bool FakePlatform::environmentVariable(const char16_t *name, WideString &value) {
    // setEnv stores names in upper case, so the lookup must convert too. A variable set to empty
    // text still counts as found, unlike one that was removed.
    const auto found = m_env.find(upper(name));
    if (found == m_env.end()) {
        return false;
    }
    value = wide(found->second);
    return true;
}

WideString FakePlatform::temporaryDirectory() {
    return wide(tempDirectory);
}

bool FakePlatform::fileInfo(const WideString &path, FileInfo &info) {
    const auto node = m_nodes.find(key(str(path)));
    if (node == m_nodes.end()) {
        return false;
    }
    info.isDirectory = node->second.isDirectory;
    info.size = node->second.content.size();
    // The volume is constant, so fileIndex alone identifies a file. A path and its alias reach the
    // same node and report the same index, as two names of one file do on Windows.
    info.volume = 1;
    info.fileIndex = node->second.id;
    return true;
}

bool FakePlatform::listDirectory(const WideString &path, Array<DirectoryEntry> &entries) {
    const std::u16string k = key(str(path));
    const auto node = m_nodes.find(k);
    if (node == m_nodes.end() || !node->second.isDirectory || m_unreadable.count(k) != 0) {
        return false;
    }
    // Handed out in reverse order, so a caller that relies on the listing's order shows up.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        // A drive root is its own parent and would otherwise list itself.
        if (it->first != k && parentKey(it->first) == k) {
            const std::u16string &spelled = m_spelling.at(it->first);
            DirectoryEntry entry;
            // Keeps the part after the last backslash in its original spelling: C:\Apps\Beta.JAR
            // gives Beta.JAR.
            entry.name = wide(spelled.substr(spelled.find_last_of(u'\\') + 1));
            entry.isDirectory = it->second.isDirectory;
            entries.push(static_cast<DirectoryEntry &&>(entry));
        }
    }
    return true;
}

// Creates one level only and needs an existing parent, unlike addDirectory. An existing folder
// counts as success, an existing file as failure.
bool FakePlatform::createDirectory(const WideString &path) {
    const std::u16string k = key(str(path));
    const auto node = m_nodes.find(k);
    if (node != m_nodes.end()) {
        return node->second.isDirectory;
    }
    const auto parent = m_nodes.find(parentKey(k));
    if (parent == m_nodes.end() || !parent->second.isDirectory || !writable(k)) {
        return false;
    }
    m_nodes[k] = Node{true, {}, m_nextId++};
    m_spelling[k] = str(WindowsPath::clean(path));
    return true;
}

bool FakePlatform::writeFile(const WideString &path, const uint8_t *bytes, size_t size) {
    // Counted before the checks, so refused writes show up in the tests as well.
    ++writeFileCalls;
    const std::u16string k = key(str(path));
    const auto parent = m_nodes.find(parentKey(k));
    if (parent == m_nodes.end() || !parent->second.isDirectory || !writable(k)) {
        return false;
    }
    const auto node = m_nodes.find(k);
    if (node != m_nodes.end() && node->second.isDirectory) {
        return false;
    }
    m_nodes[k] = Node{false, std::string(reinterpret_cast<const char *>(bytes), size), m_nextId++};
    m_spelling[k] = str(WindowsPath::clean(path));
    return true;
}

bool FakePlatform::replaceFile(const WideString &from, const WideString &to) {
    if (beforeReplace) {
        // The hook is taken out of the member before it runs. That makes it run once, and it may
        // install a new hook without destroying the function being executed.
        auto hook = std::move(beforeReplace);
        beforeReplace = nullptr;
        hook(*this);
    }
    // Evaluated after the hook, which may have changed the tree or set failNextReplace for this
    // very call.
    const std::u16string fromKey = key(str(from));
    const std::u16string toKey = key(str(to));
    // On refusal the source file stays where it is, so the caller has to remove its temporary
    // file.
    if (failNextReplace || m_nodes.count(fromKey) == 0) {
        failNextReplace = false;
        return false;
    }
    // The target takes over the source's id along with its content, as a moved file keeps its
    // identity.
    m_nodes[toKey] = m_nodes[fromKey];
    m_spelling[toKey] = str(WindowsPath::clean(to));
    m_nodes.erase(fromKey);
    m_spelling.erase(fromKey);
    return true;
}

void FakePlatform::removeFile(const WideString &path) {
    const std::u16string k = key(str(path));
    m_nodes.erase(k);
    m_spelling.erase(k);
}

bool FakePlatform::readFile(const WideString &path, Array<uint8_t> &bytes) {
    const auto node = m_nodes.find(key(str(path)));
    if (node == m_nodes.end() || node->second.isDirectory) {
        return false;
    }
    // Appends to the array without clearing it, so the caller should pass an empty one.
    for (char c : node->second.content) {
        bytes.push(static_cast<uint8_t>(c));
    }
    return true;
}

// The pointer leads into the carried member and holds only until that string is changed. Size 0
// stands for no archive.
const uint8_t *FakePlatform::carriedArchive(size_t &size) {
    size = carried.size();
    return reinterpret_cast<const uint8_t *>(carried.data());
}

bool FakePlatform::startProcess(const WideString &executable, const WideString &commandLine,
                                const WideString &workingDirectory, const WideString &logPath, WideString &errorText) {
    // Recorded before success is decided, so a start that fails appears in starts too.
    starts.push_back({str(executable), str(commandLine), str(workingDirectory), str(logPath)});
    if (!processStarts) {
        errorText = wide(processError);
        return false;
    }
    // Goes through writeFile, so it raises writeFileCalls and takes effect only if the log's
    // folder exists. Without childOutput, a log from an earlier start stays in place.
    if (childOutput) {
        writeFile(logPath, reinterpret_cast<const uint8_t *>(childOutput->data()), childOutput->size());
    }
    return true;
}

// Answers at once from the script and ignores the time limit, so tests never wait.
WatchResult FakePlatform::watchChild(uint32_t, ChildOutcome &outcome) {
    outcome = outcomeScript;
    return watchResult;
}

int FakePlatform::showMessage(const char16_t *title, const char16_t *text, uint32_t flags) {
    // A null pointer is kept as an unset optional, so a test can tell it from an empty text.
    ShownMessage shown;
    if (title != nullptr) {
        shown.title = std::u16string(title);
    }
    if (text != nullptr) {
        shown.text = std::u16string(text);
    }
    shown.flags = flags;
    messages.push_back(shown);
    return messageAnswer;
}

} // namespace palvorenth::launcher::test
