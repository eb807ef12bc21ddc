/*
 * Saves a copy task as an XML file and reads it back, while its passwords go to a CredentialStore
 * under keys made from the file's canonical path. Saving builds a DOM, prints it with serialize,
 * writes the file and only then stores the passwords. Loading parses the file, fills a profile,
 * notes the texts it had to replace, and then looks up the passwords the file leaves blank. One
 * mutex-guarded state for the whole process holds the store; once a read or write finds it
 * unavailable, it is skipped until setCredentialStore is called.
 */
#include "profile/ProfileXmlManager.h"

#include "io/AtomicFileWriter.h"
#include "io/BoundedFileReader.h"
#include "io/IsoLocalDateTime.h"
#include "io/XmlText.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "model/ProfileError.h"
#include "profile/CredentialStore.h"
#include "profile/KeychainCredentialStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QXmlStreamWriter>

namespace palvorenth {

namespace {

// ---- credential store state ------------------------------------------------------------------------------

struct StoreState {
    // Guards the fields below. It is held only to read or change them, not during a call to the
    // store or to the notice, since either may take long or come back into this code.
    QMutex mutex;
    // Null until first needed; then the system store is created, unless setCredentialStore has put
    // another one here.
    std::shared_ptr<CredentialStore> store;
    // Once the store has failed, later calls skip it (a dead D-Bus can cost seconds per call) and the user
    // has already been told why.
    bool unavailable = false;
    // Told the reason when the store fails. While it is empty, the warning goes to the console
    // instead.
    std::function<void(const QString &)> notice;
};

// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
StoreState &storeState() {
    static StoreState state;
    return state;
}

// Returns null once the store has been marked unavailable, which callers treat as "no passwords
// kept". The returned shared_ptr keeps the store alive through the caller's call even if
// setCredentialStore replaces it meanwhile.
std::shared_ptr<CredentialStore> usableStore() {
    StoreState &state = storeState();
    QMutexLocker lock(&state.mutex);
    if (state.unavailable) {
        return nullptr;
    }
    if (!state.store) {
        state.store = std::make_shared<KeychainCredentialStore>();
    }
    return state.store;
}

// Takes the store that failed, not just the reason, so that the failure can be matched with the
// store now in use.
void markUnavailable(const std::shared_ptr<CredentialStore> &store, const QString &reason) {
    StoreState &state = storeState();
    {
        QMutexLocker lock(&state.mutex);
        // Two late reports are dropped here: a second failure of the same store, so the user is
        // told once, and the answer of a store that has since been replaced, which must not switch
        // off its successor.
        if (state.unavailable || state.store != store) {
            return;
        }
        state.unavailable = true;
    }
    qCWarning(logProfile).noquote() << "Credential store unavailable:" << reason;
    // Copied under the lock and called after it is released: a notice that calls
    // setCredentialStore or setUnavailableStoreNotice would otherwise deadlock, because QMutex is
    // not recursive.
    std::function<void(const QString &)> notice;
    {
        QMutexLocker lock(&state.mutex);
        notice = state.notice;
    }
    // A notice takes the place of the console warning; the log line above is written either way.
    if (notice) {
        notice(reason);
        return;
    }
    ConsoleLogger::warn(QStringLiteral("Profile passwords cannot be kept: the system credential store is not "
                                       "available (%1). Profiles still save and open without them; enter the "
                                       "passwords on the connection step after opening a profile.")
                            .arg(reason));
}

// Waits for the store's answer. A failure does not reach the caller: the profile file is already
// written by then and stays valid without its password.
void storePassword(const QString &canonicalPath, ProfileXmlManager::Side side, const QString &password) {
    const auto store = usableStore();
    if (!store) {
        return;
    }
    const QString key = ProfileXmlManager::credentialKey(canonicalPath, side);
    // An emptied password must not come back from the store on the next load.
    const CredentialStore::Result result = password.isEmpty() ? store->remove(key) : store->write(key, password);
    // Failing to remove an entry loses no password, so it is not worth a word to the user.
    if (result.status == CredentialStore::Status::Unavailable && !password.isEmpty()) {
        markUnavailable(store, result.error);
    }
}

// Waits for the store's answer. No entry, no store and a failing store all give an empty string,
// so the caller cannot tell them apart; only the failing store is reported, through
// markUnavailable.
QString lookUpPassword(const QString &canonicalPath, ProfileXmlManager::Side side) {
    const auto store = usableStore();
    if (!store) {
        return QStringLiteral("");
    }
    const CredentialStore::Result result = store->read(ProfileXmlManager::credentialKey(canonicalPath, side));
    switch (result.status) {
    case CredentialStore::Status::Ok:
        return result.secret;
    case CredentialStore::Status::NotFound:
        return QStringLiteral("");
    case CredentialStore::Status::Unavailable:
        markUnavailable(store, result.error);
        return QStringLiteral("");
    }
    // Reached only by a status outside the three cases above.
    return QStringLiteral("");
}

// The same without waiting for the store; `done` runs once the store has answered (at once for a store that
// answers at once, otherwise on the application thread).
void storePasswordInBackground(const QString &canonicalPath, ProfileXmlManager::Side side, const QString &password) {
    const auto store = usableStore();
    if (!store) {
        return;
    }
    const QString key = ProfileXmlManager::credentialKey(canonicalPath, side);
    if (password.isEmpty()) {
        // The outcome is dropped on purpose, as in storePassword: a failed removal neither warns
        // the user nor marks the store unavailable.
        store->removeAsync(key, [](const CredentialStore::Result &) {});
        return;
    }
    // The callback holds the store for two reasons: it stays alive until it has answered, and
    // markUnavailable can see whether it is still the current one.
    store->writeAsync(key, password, [store](const CredentialStore::Result &result) {
        if (result.status == CredentialStore::Status::Unavailable) {
            markUnavailable(store, result.error);
        }
    });
}

// Calls done once on each path, with an empty string when there is no password to give.
// readStoredPasswords counts on this, since it waits until every side it asked has answered.
void lookUpPasswordInBackground(const QString &canonicalPath, ProfileXmlManager::Side side,
                                std::function<void(const QString &)> done) {
    const auto store = usableStore();
    if (!store) {
        // Runs before this function returns, so callers must be ready for an answer during the
        // call itself.
        done(QStringLiteral(""));
        return;
    }
    store->readAsync(ProfileXmlManager::credentialKey(canonicalPath, side),
                     [store, done](const CredentialStore::Result &result) {
                         if (result.status == CredentialStore::Status::Unavailable) {
                             markUnavailable(store, result.error);
                         }
                         done(result.status == CredentialStore::Status::Ok ? result.secret : QStringLiteral(""));
                     });
}

// ---- writing ---------------------------------------------------------------------------------------------

QString xmlSafe(const QString &text) {
    return XmlText::stripInvalid(text);
}

// Adds elements to a document in the order of the calls, which becomes their order in the file. It
// keeps only a reference, so the document must outlive it. QDom nodes are handles to shared data,
// which is why parents can be passed by value and still be changed.
class DocumentBuilder {
public:
    explicit DocumentBuilder(QDomDocument &document) : m_document(document) {}

    QDomElement element(QDomNode parent, const QString &name) {
        QDomElement child = m_document.createElement(name);
        parent.appendChild(child);
        return child;
    }
    // An empty value gives an element without a text node, which writeNode prints as an empty
    // element. The element itself is still there, so a reader can tell an empty value from a
    // missing one.
    QDomElement text(QDomNode parent, const QString &name, const QString &value) {
        QDomElement child = element(parent, name);
        const QString safe = xmlSafe(value);
        if (!safe.isEmpty()) {
            child.appendChild(m_document.createTextNode(safe));
        }
        return child;
    }
    QDomElement flag(QDomNode parent, const QString &name, bool value) {
        return text(parent, name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Writes one holder element with an item element for each entry. For an empty list,
    // evenWhenEmpty decides between an empty holder and nothing at all.
    void list(QDomElement parent, const QString &listName, const QString &itemName, const QStringList &items,
              bool evenWhenEmpty) {
        if (items.isEmpty() && !evenWhenEmpty) {
            return;
        }
        QDomElement holder = element(parent, listName);
        for (const QString &item : items) {
            text(holder, itemName, item);
        }
    }

private:
    QDomDocument &m_document;
};

// The writing order is free for readConnection, which finds each element by its name.
void writeConnection(DocumentBuilder &b, QDomElement parent, const QString &name, const ConnectionConfig &config,
                     bool includePasswords) {
    QDomElement block = b.element(parent, name);
    b.text(block, QStringLiteral("Host"), config.getHost());
    b.text(block, QStringLiteral("Port"), QString::number(config.getPort()));
    b.text(block, QStringLiteral("Database"), config.getDatabaseName());
    b.text(block, QStringLiteral("Schema"), config.getSchemaName());
    b.text(block, QStringLiteral("Username"), config.getUsername());
    // The element is written even without the password. Its blank text is what makes load ask the
    // credential store for that side.
    b.text(block, QStringLiteral("Password"), includePasswords ? config.getPassword() : QString());
    // Transport security is an element of its own, written only when it differs from the default (prefer,
    // no CA file): older files and older readers know nothing of it and lose nothing.
    if (config.getTlsMode() != TlsMode::PREFER || !config.getTlsCaFile().isEmpty()) {
        QDomElement tls = b.element(block, QStringLiteral("Tls"));
        tls.setAttribute(QStringLiteral("level"), config.getTlsMode().name());
        // A verify-ca connection without a CA file thus gets a level attribute alone, and a CA
        // file set under prefer is kept together with the level.
        if (!config.getTlsCaFile().isEmpty())
            tls.setAttribute(QStringLiteral("caFile"), xmlSafe(config.getTlsCaFile()));
    }
}

// Attributes in the order the format lays them out; a DOM keeps no attribute order of its own.
const QStringList &attributeOrder() {
    // The position in this list is the sort rank used by writeNode. An attribute missing here is
    // still written, after the listed ones and in name order, so a new attribute belongs here only
    // if its place matters.
    static const QStringList order{QStringLiteral("version"), QStringLiteral("column"),   QStringLiteral("operator"),
                                   QStringLiteral("value"),   QStringLiteral("priority"), QStringLiteral("enabled"),
                                   QStringLiteral("level"),   QStringLiteral("caFile")};
    return order;
}

void writeCharacters(QXmlStreamWriter &writer, const QString &text) {
    // A raw carriage return would become a line feed on reading; a character reference keeps it.
    const QStringList pieces = text.split(u'\r');
    // Each gap between two pieces stands for one carriage return. "a\rb" splits into "a" and "b"
    // and is written as a, the reference to character 13, then b; a text that starts with a
    // carriage return has an empty first piece, which is skipped.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            writer.writeEntityReference(QStringLiteral("#13"));
        }
        if (!pieces[i].isEmpty()) {
            writer.writeCharacters(pieces[i]);
        }
    }
}

// Writes a node and everything below it by recursion. Text and CDATA both come out as escaped
// text.
void writeNode(QXmlStreamWriter &writer, const QDomNode &node) {
    if (node.isText() || node.isCDATASection()) {
        writeCharacters(writer, xmlSafe(node.nodeValue()));
        return;
    }
    // Comments and processing instructions are left out. That includes the XML declaration
    // buildXmlDocument puts into the DOM, which would otherwise appear twice, as serialize writes
    // its own.
    if (!node.isElement()) {
        return;
    }
    const QDomElement element = node.toElement();
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i) {
        names.append(attributes.item(i).nodeName());
    }
    // Ranks by position in attributeOrder, with unknown names at 8, the size of that list.
    // "operator" (2) comes before "enabled" (5), and both before an unknown name; two unknown
    // names both have index -1, count as equal here and fall through to the comparison by name.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const qsizetype ia = attributeOrder().indexOf(a);
        const qsizetype ib = attributeOrder().indexOf(b);
        if (ia != ib) {
            return (ia < 0 ? attributeOrder().size() : ia) < (ib < 0 ? attributeOrder().size() : ib);
        }
        return a < b;
    });
    // writeEmptyElement closes itself, so only the other branch is matched by writeEndElement
    // below. The attributes must follow directly in both cases, before any child is written.
    if (!element.hasChildNodes()) {
        writer.writeEmptyElement(element.tagName());
    } else {
        writer.writeStartElement(element.tagName());
    }
    for (const QString &name : names) {
        writer.writeAttribute(name, xmlSafe(element.attribute(name)));
    }
    if (element.hasChildNodes()) {
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            writeNode(writer, child);
        }
        writer.writeEndElement();
    }
}

// ---- reading ---------------------------------------------------------------------------------------------

// The first element of that name anywhere below the parent, in document order.
QDomElement firstBelow(const QDomNode &parent, const QString &name) {
    // A document is not an element, so toElement would turn it into a null node that finds
    // nothing; it needs its own call. The search covers every depth, so where a name occurs more
    // than once below the parent, the first one wins.
    const QDomNodeList found =
        parent.isDocument() ? parent.toDocument().elementsByTagName(name) : parent.toElement().elementsByTagName(name);
    return found.isEmpty() ? QDomElement() : found.item(0).toElement();
}

// Whether blanks around a text are padding to drop or part of the value.
enum class Blanks { Trim, Keep };

// Collects by item name at any depth and ignores the holder element. Items of different lists
// under one parent therefore need different names, as Table, CreatedTable and CopiedTable have.
QStringList allBelow(const QDomElement &parent, const QString &name, Blanks blanks = Blanks::Trim) {
    QStringList texts;
    const QDomNodeList found = parent.elementsByTagName(name);
    texts.reserve(found.size());
    for (int i = 0; i < found.size(); ++i) {
        const QString text = found.item(i).toElement().text();
        texts.append(blanks == Blanks::Trim ? text.trimmed() : text);
    }
    return texts;
}

// The trimmed text of the first such element, or null when there is none.
QString textBelow(const QDomNode &parent, const QString &name) {
    // Callers test the result with isNull to tell a missing element, which takes its default
    // quietly, from one whose text has to be judged.
    const QDomElement element = firstBelow(parent, name);
    return element.isNull() ? QString() : element.text().trimmed();
}

using Substitutions = QList<ProfileXmlManager::Substitution>;

const QStringList &flagTexts() {
    static const QStringList texts{QStringLiteral("true"), QStringLiteral("false")};
    return texts;
}

// "true" or "false" in any case; a missing text keeps the fallback. Any other text ("yes", "1", "flase") is
// noted and also keeps the fallback: guessing a meaning for it could turn a copy into a drop.
bool flagValue(const QString &element, const QString &text, bool fallback, Substitutions &notes) {
    if (text.isNull())
        return fallback;
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // The text is noted as it was passed in, beside the value that is really used, so the message
    // can show both.
    notes.append({element, text, fallback ? QStringLiteral("true") : QStringLiteral("false"), flagTexts()});
    return fallback;
}

// Puts the name in angle brackets for the note, so that the user can find the element in the file.
bool flagBelow(const QDomNode &parent, const QString &name, bool fallback, Substitutions &notes) {
    return flagValue(QStringLiteral("<%1>").arg(name), textBelow(parent, name), fallback, notes);
}

// Nothing for a text that is not a decimal int: "12.5", an empty text and a number too large for
// int all fail, while " 8 " gives 8. Range checks are left to the callers.
std::optional<int> wholeNumber(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Names of a closed set of values, for the substitution notes.
template <typename T> QStringList namesOf(const QList<T> &values) {
    QStringList names;
    for (const T &value : values)
        names.append(value.name());
    return names;
}

// The value of a named constant: a text the set does not know is noted and replaced by the fallback. A
// missing element takes the fallback silently (older files lack newer elements).
template <typename T, typename Parse>
T namedValue(const QString &element, const QString &text, Parse parse, const T &fallback, const QStringList &accepted,
             const QString &fallbackName, Substitutions &notes) {
    if (text.isNull())
        return fallback;
    // How strictly names match is up to the parse function: TlsMode takes any case, while
    // VarcharSemantics wants the exact name.
    if (const auto value = parse(text))
        return *value;
    notes.append({element, text, fallbackName, accepted});
    return fallback;
}

// Fills a connection from its element. Missing parts get defaults without a note; only a port or
// TLS level that is present but not understood adds one.
ConnectionConfig readConnection(const QDomElement &block, DatabaseType type, Substitutions &notes) {
    ConnectionConfig config;
    config.setDatabaseType(type);
    const QString host = textBelow(block, QStringLiteral("Host"));
    // Only a missing element means localhost. A host that is there but blank is kept as read.
    config.setHost(host.isNull() ? QStringLiteral("localhost") : host);
    const QString port = textBelow(block, QStringLiteral("Port"));
    // A missing port counts as 1521 and passes without a note. A text that is not a number, such
    // as "abc", leaves the port the config already has, and that port goes into the note.
    const std::optional<int> number = wholeNumber(port.isNull() ? QStringLiteral("1521") : port);
    config.setPort(number.value_or(config.getPort()));
    if (!number || *number < 1 || *number > 65535) {
        notes.append({QStringLiteral("<%1><Port>").arg(block.tagName()),
                      port,
                      QString::number(config.getPort()),
                      {QStringLiteral("a port number from 1 to 65535")}});
    }
    // Replaces the null of a missing element by an empty string, so these fields are never null
    // after reading.
    const auto textOrEmpty = [&block](const char *name) {
        const QString text = textBelow(block, QLatin1String(name));
        return text.isNull() ? QStringLiteral("") : text;
    };
    config.setDatabaseName(textOrEmpty("Database"));
    config.setSchemaName(textOrEmpty("Schema"));
    config.setUsername(textOrEmpty("Username"));
    // A password written in the file is taken as it is; load asks the store only for a side left
    // empty here.
    config.setPassword(textOrEmpty("Password"));
    // A file without the element reads as prefer, the default.
    const QDomElement tls = firstBelow(block, QStringLiteral("Tls"));
    if (!tls.isNull()) {
        const QString level = tls.attribute(QStringLiteral("level")).trimmed();
        QStringList accepted;
        for (const TlsMode mode : TlsMode::values())
            accepted.append(mode.name());
        // The block's own tag name goes into the note, so the user can see whether the source or
        // the target connection is meant.
        config.setTlsMode(namedValue<TlsMode>(QStringLiteral("<%1><Tls level>").arg(block.tagName()), level,
                                              TlsMode::fromName, TlsMode::PREFER, accepted,
                                              TlsMode(TlsMode::PREFER).name(), notes));
        config.setTlsCaFile(tls.attribute(QStringLiteral("caFile")).trimmed());
    }
    return config;
}

// Builds the rules from the FilterRules element. Each text that is not understood is noted and
// replaced on its own, so one bad condition does not cost the others.
std::shared_ptr<FilterRuleProfile> readRules(const QDomElement &block, const QString &profileName,
                                             Substitutions &notes) {
    using Logical = FilterRuleProfile::LogicalOperator;
    auto rules = std::make_shared<FilterRuleProfile>();
    rules->setProfileName(profileName);
    const QString combine = textBelow(block, QStringLiteral("CombineOperator"));
    const auto logical = FilterRuleProfile::logicalOperatorFromName(combine);
    // A missing operator and an unknown one both give AND, but only the unknown one is noted
    // below.
    rules->setCombineOperator(logical.value_or(Logical::AND));
    if (!combine.isNull() && !logical) {
        notes.append({QStringLiteral("<CombineOperator>"),
                      combine,
                      FilterRuleProfile::logicalOperatorName(Logical::AND),
                      {FilterRuleProfile::logicalOperatorName(Logical::AND),
                       FilterRuleProfile::logicalOperatorName(Logical::OR)}});
    }
    rules->setFallbackCopyAll(flagBelow(block, QStringLiteral("FallbackCopyAll"), true, notes));
    const QDomNodeList conditions = block.elementsByTagName(QStringLiteral("Condition"));
    for (int i = 0; i < conditions.size(); ++i) {
        const QDomElement element = conditions.item(i).toElement();
        const QString opText = element.attribute(QStringLiteral("operator"));
        const auto parsed = RuleCondition::operatorFromName(opText);
        // There is no separate test for a missing attribute here, so any text operatorFromName
        // does not recognise is noted, and the condition stays in the rules with EQUALS.
        const auto op = parsed.value_or(RuleCondition::Operator::EQUALS);
        if (!parsed) {
            QStringList accepted;
            for (const RuleCondition::Operator known : RuleCondition::operators())
                accepted.append(RuleCondition::operatorName(known));
            notes.append({QStringLiteral("<Condition operator>"), opText,
                          RuleCondition::operatorName(RuleCondition::Operator::EQUALS), accepted});
        }
        const QString priorityText = element.attribute(QStringLiteral("priority"));
        const std::optional<int> priority = wholeNumber(priorityText);
        // A missing or empty priority becomes 1 quietly, while a text such as "high" becomes 1
        // with a note.
        if (!priority && !priorityText.isEmpty()) {
            notes.append({QStringLiteral("<Condition priority>"),
                          priorityText,
                          QStringLiteral("1"),
                          {QStringLiteral("a whole number")}});
        }
        RuleCondition condition(element.attribute(QStringLiteral("column"), QStringLiteral("")), op,
                                element.attribute(QStringLiteral("value"), QStringLiteral("")), priority.value_or(1));
        // A missing attribute means disabled, as the format has it; a text that is neither true nor false is
        // noted (a rule silently switched off copies whole tables).
        const QString enabledText = element.attribute(QStringLiteral("enabled"));
        // An empty text is passed as null because flagValue takes null as "missing": the condition
        // is then disabled without a note. "yes" also leaves it disabled, but is noted.
        condition.setEnabled(flagValue(QStringLiteral("<Condition enabled>"),
                                       enabledText.isEmpty() ? QString() : enabledText, false, notes));
        // Conditions are added in document order, the order buildXmlDocument wrote them in.
        rules->addCondition(condition);
    }
    const QString followKeys = textBelow(block, QStringLiteral("FollowKeys"));
    const auto mode = followKeysModeFromName(followKeys);
    rules->setFollowKeys(mode.value_or(FollowKeysMode::OFF));
    if (!followKeys.isNull() && !mode) {
        notes.append({QStringLiteral("<FollowKeys>"),
                      followKeys,
                      followKeysModeName(FollowKeysMode::OFF),
                      {followKeysModeName(FollowKeysMode::OFF), followKeysModeName(FollowKeysMode::CHILDREN),
                       followKeysModeName(FollowKeysMode::BOTH)}});
    }
    return rules;
}

// Names a profile that has no Name element after its file: "orders.quorel" and "orders.quorel.xml"
// both give "orders". The endings are matched with case and removed wherever they occur in the
// name.
QString defaultName(const QString &filePath) {
    QString name = QFileInfo(filePath).fileName();
    name.remove(QStringLiteral(".quorel"));
    name.remove(QStringLiteral(".xml"));
    return name;
}

// Turns a parsed document into a profile without touching the credential store, so load can also
// use it to look into another profile. Bad values end up in notes instead of exceptions; what the
// document lacks keeps its default. The database type has to be read before the connections and
// the name before the rules, because they are passed on.
FullProfileConfig readDocument(const QDomDocument &document, const QString &filePath, Substitutions &notes) {
    FullProfileConfig profile;
    const QString root = document.documentElement().tagName();
    // A foreign root is noted but does not stop the reading, because everything below is found by
    // element name and not by its path from the root. loadProfileStrict still refuses such a file,
    // as it refuses any note.
    if (root != ProfileXmlManager::ROOT_ELEMENT) {
        notes.append({QStringLiteral("the root element"),
                      root,
                      QStringLiteral("its content"),
                      {ProfileXmlManager::ROOT_ELEMENT}});
    }
    const QString name = textBelow(document, QStringLiteral("Name"));
    profile.setProfileName(name.isNull() ? defaultName(filePath) : name);
    const QString description = textBelow(document, QStringLiteral("Description"));
    profile.setDescription(description.isNull() ? QStringLiteral("") : description);
    const DatabaseType type = namedValue<DatabaseType>(
        QStringLiteral("<DatabaseType>"), textBelow(document, QStringLiteral("DatabaseType")), &DatabaseType::fromName,
        DatabaseType::ORACLE, namesOf(DatabaseType::values()), DatabaseType(DatabaseType::ORACLE).name(), notes);
    // The format has one type for the whole profile, so the same value goes into both connections
    // below.
    profile.setDatabaseType(type);

    const QDomElement source = firstBelow(document, QStringLiteral("SourceConnection"));
    // Without this element the profile keeps its default connection, and load later asks for no
    // password for that side.
    if (!source.isNull()) {
        profile.setSourceConfig(readConnection(source, type, notes));
    }
    const QDomElement target = firstBelow(document, QStringLiteral("TargetConnection"));
    if (!target.isNull()) {
        profile.setTargetConfig(readConnection(target, type, notes));
    }

    const QDomElement schema = firstBelow(document, QStringLiteral("SchemaSettings"));
    // Without this element the defaults of FullProfileConfig stand: drop and recreate, one job,
    // triggers off and nothing selected.
    if (!schema.isNull()) {
        profile.setConflictMode(namedValue<ConflictMode>(
            QStringLiteral("<ConflictMode>"), textBelow(schema, QStringLiteral("ConflictMode")),
            &ConflictMode::fromName, ConflictMode::DROP_AND_RECREATE, namesOf(ConflictMode::values()),
            ConflictMode(ConflictMode::DROP_AND_RECREATE).name(), notes));
        profile.setVarcharSemantics(namedValue<VarcharSemantics>(
            QStringLiteral("<VarcharSemantics>"), textBelow(schema, QStringLiteral("VarcharSemantics")),
            &VarcharSemantics::fromName, VarcharSemantics::CHAR, namesOf(VarcharSemantics::values()),
            VarcharSemantics(VarcharSemantics::CHAR).name(), notes));
        profile.setCopyStructure(flagBelow(schema, QStringLiteral("CopyStructure"), true, notes));
        profile.setAllowDependents(flagBelow(schema, QStringLiteral("AllowDependents"), false, notes));
        profile.setCopyData(flagBelow(schema, QStringLiteral("CopyData"), true, notes));
        profile.setCopyViews(flagBelow(schema, QStringLiteral("CopyViews"), true, notes));
        profile.setCopySequences(flagBelow(schema, QStringLiteral("CopySequences"), true, notes));
        profile.setCopyTriggers(flagBelow(schema, QStringLiteral("CopyTriggers"), false, notes));
        profile.setCopyRoutines(flagBelow(schema, QStringLiteral("CopyRoutines"), true, notes));
        // This may pass a null string; the setter turns it into an empty one.
        profile.setExcludeTablePatterns(textBelow(schema, QStringLiteral("ExcludeTablePatterns")));
        if (!firstBelow(schema, QStringLiteral("OnRowError")).isNull())
            profile.setRowErrorMode(namedValue<RowErrorMode>(
                QStringLiteral("<OnRowError>"), textBelow(schema, QStringLiteral("OnRowError")),
                &RowErrorMode::fromName, RowErrorMode::TABLE, namesOf(RowErrorMode::values()),
                RowErrorMode(RowErrorMode::TABLE).name(), notes));
        const QString jobs = textBelow(schema, QStringLiteral("Jobs"));
        if (!jobs.isNull()) {
            const std::optional<int> value = wholeNumber(jobs);
            // 16 is accepted; "0", "17" and "many" are noted. They leave the job count unset, so
            // the "1" in the note is true only as long as FullProfileConfig starts with 1.
            if (value && *value >= 1 && *value <= FullProfileConfig::MAX_JOBS)
                profile.setJobs(*value);
            else
                notes.append({QStringLiteral("<Jobs>"),
                              jobs,
                              QStringLiteral("1"),
                              {QStringLiteral("1 to %1").arg(FullProfileConfig::MAX_JOBS)}});
        }
        // Table names as written: a table may be named " lead". Where such a name is not in the source, the
        // selection tries it trimmed (a hand-edited file with padded names).
        profile.setSelectedTableNames(allBelow(schema, QStringLiteral("Table"), Blanks::Keep));
        // Unlike the table names, the names in these lists lose the blanks around them.
        profile.setSelectedViews(allBelow(schema, QStringLiteral("View")));
        profile.setSelectedSequences(allBelow(schema, QStringLiteral("Sequence")));
        profile.setSelectedTriggers(allBelow(schema, QStringLiteral("Trigger")));
        profile.setSelectedRoutines(allBelow(schema, QStringLiteral("Routine")));
        profile.setTablesCreatedEarlier(allBelow(schema, QStringLiteral("CreatedTable")));
        profile.setTablesCopiedEarlier(allBelow(schema, QStringLiteral("CopiedTable")));
    }

    const QDomElement rules = firstBelow(document, QStringLiteral("FilterRules"));
    // Without this element the profile keeps the rule profile it was constructed with, so it still
    // has one.
    if (!rules.isNull()) {
        profile.setRuleProfile(readRules(rules, profile.getProfileName(), notes));
    }
    return profile;
}

} // namespace

// Builds the DOM used both for files and for the snapshots of toXmlString. Defaults written here
// have to match those of readDocument, or a profile would change by being saved and opened again.
QDomDocument ProfileXmlManager::buildXmlDocument(const FullProfileConfig *profile, bool includeTimestamps,
                                                 bool includePasswords) {
    if (!profile) {
        throw ProfileError(QStringLiteral("Profile cannot be null"));
    }
    QDomDocument document;
    // This node serves those who use the DOM itself. serialize passes it by and lets
    // QXmlStreamWriter write the declaration.
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    DocumentBuilder b(document);
    QDomElement root = b.element(document, ROOT_ELEMENT);
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));

    b.text(root, QStringLiteral("Name"), profile->getProfileName());
    b.text(root, QStringLiteral("Description"), profile->getDescription());
    // Dates differ from one call to the next, so a caller that compares documents leaves them out.
    if (includeTimestamps) {
        const QDateTime now = QDateTime::currentDateTime();
        // An existing creation date is kept, while the modification date is the present moment.
        // Both use the same now, so they are equal in a profile saved for the first time.
        const QDateTime created = profile->getCreatedDate().isValid() ? profile->getCreatedDate() : now;
        b.text(root, QStringLiteral("CreatedDate"), IsoLocalDateTime::format(created));
        b.text(root, QStringLiteral("LastModifiedDate"), IsoLocalDateTime::format(now));
    }
    // An unset type is written as ORACLE, the same value the reader falls back to.
    b.text(root, QStringLiteral("DatabaseType"),
           profile->getDatabaseType() ? profile->getDatabaseType()->name() : QStringLiteral("ORACLE"));
    writeConnection(b, root, QStringLiteral("SourceConnection"), profile->getSourceConfig(), includePasswords);
    writeConnection(b, root, QStringLiteral("TargetConnection"), profile->getTargetConfig(), includePasswords);

    QDomElement schema = b.element(root, QStringLiteral("SchemaSettings"));
    b.text(schema, QStringLiteral("ConflictMode"), profile->getConflictMode().name());
    b.text(schema, QStringLiteral("VarcharSemantics"), profile->getVarcharSemantics().name());
    b.flag(schema, QStringLiteral("CopyStructure"), profile->isCopyStructure());
    b.flag(schema, QStringLiteral("CopyData"), profile->isCopyData());
    b.flag(schema, QStringLiteral("CopyViews"), profile->isCopyViews());
    b.flag(schema, QStringLiteral("CopySequences"), profile->isCopySequences());
    b.flag(schema, QStringLiteral("CopyTriggers"), profile->isCopyTriggers());
    b.flag(schema, QStringLiteral("CopyRoutines"), profile->isCopyRoutines());
    // Written only when set: a profile without it reads as before, and readers that do not know it skip it.
    if (profile->isAllowDependents())
        b.flag(schema, QStringLiteral("AllowDependents"), true);
    b.text(schema, QStringLiteral("ExcludeTablePatterns"), profile->getExcludeTablePatterns());
    // The only list written even when empty: a profile without selected tables still shows an
    // empty SelectedTables element.
    b.list(schema, QStringLiteral("SelectedTables"), QStringLiteral("Table"), profile->getSelectedTableNames(), true);
    b.list(schema, QStringLiteral("SelectedViews"), QStringLiteral("View"), profile->getSelectedViews(), false);
    b.list(schema, QStringLiteral("SelectedSequences"), QStringLiteral("Sequence"), profile->getSelectedSequences(),
           false);
    b.list(schema, QStringLiteral("SelectedTriggers"), QStringLiteral("Trigger"), profile->getSelectedTriggers(),
           false);
    b.list(schema, QStringLiteral("SelectedRoutines"), QStringLiteral("Routine"), profile->getSelectedRoutines(),
           false);
    // Only in rerun profiles; readers that do not know them skip them.
    b.list(schema, QStringLiteral("TablesCreatedEarlier"), QStringLiteral("CreatedTable"),
           profile->getTablesCreatedEarlier(), false);
    b.list(schema, QStringLiteral("TablesCopiedEarlier"), QStringLiteral("CopiedTable"),
           profile->getTablesCopiedEarlier(), false);
    // Last, on its own, and only where it differs from what a reader that does not know it does (stop the
    // table): such a reader passes it by, and the files of the default stay as they were.
    if (profile->getRowErrorMode() != RowErrorMode::TABLE)
        b.text(schema, QStringLiteral("OnRowError"), profile->getRowErrorMode().name());
    // Likewise: one worker is what a reader that does not know the element does.
    if (profile->getJobs() != 1)
        b.text(schema, QStringLiteral("Jobs"), QString::number(profile->getJobs()));

    QDomElement rules = b.element(root, QStringLiteral("FilterRules"));
    if (const auto &ruleProfile = profile->getRuleProfile()) {
        // An unset operator is written as AND, which is also what readRules assumes.
        const auto combine = ruleProfile->getCombineOperator().value_or(FilterRuleProfile::LogicalOperator::AND);
        b.text(rules, QStringLiteral("CombineOperator"), FilterRuleProfile::logicalOperatorName(combine));
        b.flag(rules, QStringLiteral("FallbackCopyAll"), ruleProfile->isFallbackCopyAll());
        QDomElement conditions = b.element(rules, QStringLiteral("Conditions"));
        for (const RuleCondition &condition : ruleProfile->getConditions()) {
            QDomElement element = b.element(conditions, QStringLiteral("Condition"));
            // A null column, and a null value below, becomes an empty attribute, as readRules
            // gives an empty string for both cases.
            element.setAttribute(QStringLiteral("column"),
                                 condition.getColumnName().isNull() ? QStringLiteral("") : condition.getColumnName());
            element.setAttribute(
                QStringLiteral("operator"),
                RuleCondition::operatorName(condition.getOperator().value_or(RuleCondition::Operator::EQUALS)));
            element.setAttribute(QStringLiteral("value"),
                                 condition.getValue().isNull() ? QStringLiteral("") : condition.getValue());
            element.setAttribute(QStringLiteral("priority"), QString::number(condition.getPriority()));
            // Written for each condition, also when it is true: without the attribute the reader
            // would take the condition as disabled.
            element.setAttribute(QStringLiteral("enabled"),
                                 condition.isEnabled() ? QStringLiteral("true") : QStringLiteral("false"));
        }
        // After the conditions and only when on, so files that do not follow keys stay as they were.
        if (ruleProfile->getFollowKeys() != FollowKeysMode::OFF)
            b.text(rules, QStringLiteral("FollowKeys"), followKeysModeName(ruleProfile->getFollowKeys()));
    }
    return document;
}

// Prints the DOM through writeNode instead of QDom's own output, because that is where attribute
// order, carriage returns and invalid characters are taken care of.
QByteArray ProfileXmlManager::serialize(const QDomDocument &document, bool indent) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    // Indentation goes only between elements and not into those that hold text, so a table name
    // such as " lead" keeps exactly its own blanks.
    writer.setAutoFormatting(indent);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument(QStringLiteral("1.0"));
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        writeNode(writer, node);
    }
    writer.writeEndDocument();
    // The stream writer does not throw but remembers a failure, so one test at the end covers the
    // whole document and keeps a partial one from being returned.
    if (writer.hasError()) {
        throw ProfileError(QStringLiteral("The profile document could not be written as XML"));
    }
    return bytes;
}

// The short forms fill in what the caller leaves out, which is no origin file and
// StoreAccess::Wait, and end in the form with four arguments.
void ProfileXmlManager::saveProfile(const FullProfileConfig *profile, const QString &filePath) {
    saveProfile(profile, filePath, QString());
}

void ProfileXmlManager::saveProfile(const FullProfileConfig *profile, const QString &filePath, StoreAccess access) {
    saveProfile(profile, filePath, QString(), access);
}

void ProfileXmlManager::saveProfile(const FullProfileConfig *profile, const QString &filePath,
                                    const QString &originFile) {
    saveProfile(profile, filePath, originFile, StoreAccess::Wait);
}

namespace {

// The origin's canonical path when both of its stored passwords are the profile's own; empty otherwise.
QString sharedOrigin(const FullProfileConfig &profile, const QString &originFile) {
    if (originFile.isEmpty())
        return QString();
    // Empty when the file does not exist, so an origin that is gone is not referred to.
    const QString canonical = QFileInfo(originFile).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // Both sides must match, because a reference stands for both at once: load takes the two
    // passwords from the same place. If only the target password was changed, the new profile gets
    // entries of its own.
    if (lookUpPassword(canonical, ProfileXmlManager::Side::Source) != profile.getSourceConfig().getPassword() ||
        lookUpPassword(canonical, ProfileXmlManager::Side::Target) != profile.getTargetConfig().getPassword())
        return QString();
    return canonical;
}

} // namespace

// Writes the file first and touches the credential store only afterwards, so a write that throws
// leaves the stored passwords as they were. With an origin whose stored passwords are the same,
// the file gets a reference to it instead of entries of its own.
void ProfileXmlManager::saveProfile(const FullProfileConfig *profile, const QString &filePath,
                                    const QString &originFile, StoreAccess access) {
    if (!profile) {
        throw ProfileError(QStringLiteral("Profile cannot be null"));
    }
    if (filePath.isEmpty()) {
        throw ProfileError(QStringLiteral("Target file cannot be null"));
    }
    // With dates and without passwords: the Password elements in the file stay blank.
    QDomDocument document = buildXmlDocument(profile, true, false);
    const QString origin = sharedOrigin(*profile, originFile);
    if (!origin.isEmpty()) {
        // Added to the finished document, since buildXmlDocument knows nothing of origins. load
        // finds it by name and checks the origin again before using its passwords.
        QDomElement reference = document.createElement(QStringLiteral("Credentials"));
        reference.setAttribute(QStringLiteral("profile"), xmlSafe(origin));
        document.documentElement().appendChild(reference);
    }
    const QByteArray content = serialize(document, true);
    const QFileInfo info(filePath);
    AtomicFileWriter::write(info.absoluteFilePath(), content, AtomicFileWriter::Access::OwnerOnly);
    // Asked for only now and from a fresh QFileInfo, because a file that does not exist yet has no
    // canonical path. load makes its keys from the canonical path too, so both arrive at the same
    // entries even through a symbolic link.
    const QString canonical = QFileInfo(info.absoluteFilePath()).canonicalFilePath();
    // Both functions have the same signature and differ only in whether they wait for the store.
    const auto store = access == StoreAccess::Wait ? &storePassword : &storePasswordInBackground;
    if (origin.isEmpty()) {
        // An empty password removes the entry, so saving also clears what an earlier version of
        // this profile had stored.
        store(canonical, Side::Source, profile->getSourceConfig().getPassword());
        store(canonical, Side::Target, profile->getTargetConfig().getPassword());
    } else {
        // Entries a file of this name held before now belong to nobody.
        store(canonical, Side::Source, QString());
        store(canonical, Side::Target, QString());
    }
    qCInfo(logProfile).noquote() << "Saved Full Profile to XML:" << info.absoluteFilePath();
}

QString ProfileXmlManager::Substitution::describe() const {
    // The form of arg with several strings replaces all places in one pass, so a "%2" inside the
    // user's text is not taken for a place to fill. For a Jobs element holding "40" the accepted
    // part reads "1 to 16" and the value used is 1.
    return QStringLiteral("Profile element %1 holds \"%2\", which is not understood (accepted: %3); %4 is used "
                          "instead.")
        .arg(element, found, accepted.join(QStringLiteral(", ")), used);
}

// The tolerant way to open a profile: replaced values become console warnings and the profile is
// returned all the same. loadProfileStrict throws in that case.
FullProfileConfig ProfileXmlManager::loadProfile(const QString &filePath) {
    QList<Substitution> substitutions;
    FullProfileConfig profile = loadProfile(filePath, substitutions);
    for (const Substitution &substitution : std::as_const(substitutions)) {
        ConsoleLogger::warn(QStringLiteral("%1 (%2)").arg(substitution.describe(), QFileInfo(filePath).fileName()));
    }
    return profile;
}

// Leaves out the replacement that describe names, because a refused profile uses none.
QStringList ProfileXmlManager::describeRefused(const QList<Substitution> &substitutions) {
    QStringList lines;
    for (const Substitution &s : substitutions) {
        lines.append(QStringLiteral("%1 holds \"%2\"; accepted: %3")
                         .arg(s.element, s.found, s.accepted.join(QStringLiteral(", "))));
    }
    return lines;
}

FullProfileConfig ProfileXmlManager::loadProfileStrict(const QString &filePath) {
    return loadProfileStrict(filePath, StoreAccess::Wait);
}

FullProfileConfig ProfileXmlManager::loadProfileStrict(const QString &filePath, StoreAccess access) {
    QList<Substitution> substitutions;
    PasswordHome home;
    // Passing home makes load leave the stored passwords out, so the profile comes back with those
    // fields blank and without waiting for the store. home itself is not used here;
    // readStoredPasswords works it out anew.
    FullProfileConfig profile = load(filePath, substitutions, access == StoreAccess::Wait ? nullptr : &home);
    if (!substitutions.isEmpty()) {
        // All refused values go into one message, a line for each, so the user can correct the
        // file in one go.
        QStringList lines{QStringLiteral("%1 holds values this program does not understand; correct them before "
                                         "opening it:")
                              .arg(QFileInfo(filePath).fileName())};
        for (const QString &line : describeRefused(substitutions))
            lines.append(QStringLiteral("  ") + line);
        throw ProfileError(lines.join(QLatin1Char('\n')));
    }
    return profile;
}

FullProfileConfig ProfileXmlManager::loadProfile(const QString &filePath, QList<Substitution> &substitutions) {
    return load(filePath, substitutions, nullptr);
}

// The one loading path behind the public forms. With home null it waits for the store and fills in
// missing passwords; otherwise it only reports where they are kept and which sides need one. It
// throws when the file cannot be read or parsed, while values it cannot interpret go into
// substitutions.
FullProfileConfig ProfileXmlManager::load(const QString &filePath, QList<Substitution> &substitutions,
                                          PasswordHome *home) {
    const QFileInfo info(filePath);
    // Reading stops at a size limit, so a wrongly chosen huge file is not taken into memory and
    // parsed.
    const QByteArray content = BoundedFileReader::read(filePath, MAX_FILE_SIZE, QStringLiteral("a profile"),
                                                       QStringLiteral("File does not exist: "));
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(content, &error, &line, &column)) {
        throw ProfileError(QStringLiteral("Malformed XML in %1 at line %2, column %3: %4")
                               .arg(filePath, QString::number(line), QString::number(column), error));
    }
    // Joins neighbouring text nodes into one before anything is read.
    document.normalize();
    // Emptied only after parsing has succeeded, so that notes the caller has from an earlier load
    // do not mix with those of this one.
    substitutions.clear();
    FullProfileConfig profile = readDocument(document, filePath, substitutions);

    QString canonical = info.canonicalFilePath();
    const QDomElement reference = firstBelow(document, QStringLiteral("Credentials"));
    if (!reference.isNull()) {
        // Followed only to a profile that reaches the same servers as the same users.
        const QString origin = QFileInfo(reference.attribute(QStringLiteral("profile"))).canonicalFilePath();
        bool same = false;
        // An origin that is gone has an empty canonical path, and a reference to the file itself
        // leads nowhere; both leave same false and end in the warning below.
        if (!origin.isEmpty() && origin != canonical) {
            try {
                QDomDocument originDocument;
                if (originDocument.setContent(BoundedFileReader::read(
                        origin, MAX_FILE_SIZE, QStringLiteral("a profile"), QStringLiteral("File does not exist: ")))) {
                    Substitutions ignored;
                    // Read with readDocument and not with load, so a reference inside the origin
                    // is not followed in turn. That rules out endless circles and needs no call to
                    // the store. Notes about the origin's values do not concern the user here and
                    // are dropped.
                    const FullProfileConfig originProfile = readDocument(originDocument, origin, ignored);
                    same = originProfile.getSourceConfig() == profile.getSourceConfig() &&
                           originProfile.getTargetConfig() == profile.getTargetConfig();
                }
            } catch (const std::exception &) {
                // An origin that cannot be read counts as one that does not match: the user gets a
                // warning, but the profile itself still opens.
                same = false;
            }
        }
        // From here on canonical names the file whose entries hold the passwords. Without a match
        // it stays this file's own path, where saveProfile left no entries when it wrote the
        // reference.
        if (same)
            canonical = origin;
        else
            ConsoleLogger::warn(QStringLiteral("%1 refers to the stored passwords of another profile that is gone or "
                                               "reaches other servers; enter the passwords on the connection step")
                                    .arg(info.fileName()));
    }
    // A side needs the store only when its connection element exists and its password is blank. A
    // password in the file therefore wins over a stored one.
    const bool sourceStored = !firstBelow(document, QStringLiteral("SourceConnection")).isNull() &&
                              profile.getSourceConfig().getPassword().isEmpty();
    const bool targetStored = !firstBelow(document, QStringLiteral("TargetConnection")).isNull() &&
                              profile.getTargetConfig().getPassword().isEmpty();
    if (home) {
        *home = PasswordHome{canonical, sourceStored, targetStored};
    } else {
        if (sourceStored) {
            profile.sourceConfig().setPassword(lookUpPassword(canonical, Side::Source));
        }
        // If the lookup for the source found the store unavailable, this one returns at once with
        // an empty password, as usableStore no longer hands the store out. A dead store costs its
        // time-out only once.
        if (targetStored) {
            profile.targetConfig().setPassword(lookUpPassword(canonical, Side::Target));
        }
    }
    qCInfo(logProfile).noquote() << "Loaded Full Profile from XML:" << info.absoluteFilePath();
    return profile;
}

// Null for a null profile and also when building fails, so a snapshot that cannot be made does not
// stop the caller.
QString ProfileXmlManager::toXmlString(const FullProfileConfig *profile) {
    if (!profile) {
        return QString();
    }
    try {
        // Without dates and indentation but with the passwords, so equal settings give equal text
        // and a changed password shows as a difference. The text holds both passwords readably.
        return QString::fromUtf8(serialize(buildXmlDocument(profile, false, true), false));
    } catch (const std::exception &error) {
        qCWarning(logProfile).noquote() << "Failed to generate XML string for profile snapshot:" << error.what();
        return QString();
    }
}

// Clears the unavailable mark, so the new store gets its own chance. Passing null brings the
// system store back on the next use. A late failure of the old store is ignored by
// markUnavailable, which compares the two.
void ProfileXmlManager::setCredentialStore(std::shared_ptr<CredentialStore> store) {
    StoreState &state = storeState();
    QMutexLocker lock(&state.mutex);
    state.store = std::move(store);
    state.unavailable = false;
}

// The notice runs on the thread where the failure was found, which for an asynchronous store can
// differ from the one that asked. It can be called once for each store, and again after
// setCredentialStore.
void ProfileXmlManager::setUnavailableStoreNotice(std::function<void(const QString &reason)> notice) {
    StoreState &state = storeState();
    QMutexLocker lock(&state.mutex);
    state.notice = std::move(notice);
}

// Unlike usableStore, this returns the store even after it has been marked unavailable.
std::shared_ptr<CredentialStore> ProfileXmlManager::credentialStore() {
    StoreState &state = storeState();
    QMutexLocker lock(&state.mutex);
    if (!state.store) {
        state.store = std::make_shared<KeychainCredentialStore>();
    }
    return state.store;
}

void ProfileXmlManager::forgetPasswords(const QString &filePath) {
    forgetPasswords(filePath, StoreAccess::Wait);
}

void ProfileXmlManager::forgetPasswords(const QString &filePath, StoreAccess access) {
    const QFileInfo info(filePath);
    // Entries are kept under the canonical path, which exists only while the file does. For a
    // deleted file the absolute path stands in; it finds the same entries only if no symbolic link
    // is part of the path, so it is better to call this before deleting.
    const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const auto store = access == StoreAccess::Wait ? &storePassword : &storePasswordInBackground;
    // An empty password is the request to remove the entry, in both storing functions.
    store(canonical, Side::Source, QString());
    store(canonical, Side::Target, QString());
}

// Fetches the passwords that loadProfileStrict left out, without waiting for the store. done runs
// once on each path: before this returns if the file cannot be read or no side needs a password,
// otherwise with the last answer.
void ProfileXmlManager::readStoredPasswords(const QString &filePath,
                                            std::function<void(const StoredPasswords &)> done) {
    PasswordHome home;
    try {
        QList<Substitution> ignored;
        // With home given, load does not ask the store; it settles which file's entries apply,
        // also through a Credentials reference, and which sides are blank.
        load(filePath, ignored, &home);
    } catch (const std::exception &error) {
        qCDebug(logProfile).noquote() << "Stored passwords not read: the profile could not be read:" << error.what();
        done(StoredPasswords{});
        return;
    }
    // Shared by the callbacks of both sides, since this function has usually returned by the time
    // they run. The last callback to go frees it.
    struct Gathered {
        StoredPasswords passwords;
        int awaited = 0;
        std::function<void(const StoredPasswords &)> done;
    };
    auto gathered = std::make_shared<Gathered>();
    // Counted in full before the first question: a store that answers at once calls back inside
    // ask, and a count raised step by step would reach zero after the source alone. With both
    // sides it goes from 2 to 1 to 0. It is a plain int, so the answers must come one at a time.
    gathered->awaited = (home.source ? 1 : 0) + (home.target ? 1 : 0);
    gathered->done = std::move(done);
    if (gathered->awaited == 0) {
        gathered->done(gathered->passwords);
        return;
    }
    // Both sides are asked at once: a store that does not answer costs its time-out once, not twice.
    const auto ask = [gathered, &home](Side side, std::optional<QString> StoredPasswords::*slot) {
        // home is captured by reference, which is fine because ask runs only within this function;
        // the inner callback outlives it and takes just gathered and slot.
        lookUpPasswordInBackground(home.canonicalPath, side, [gathered, slot](const QString &password) {
            // A side that was asked has a value from here on, empty if the store had none. A side
            // that was not asked stays unset, so the receiver can tell the two apart.
            gathered->passwords.*slot = password;
            if (--gathered->awaited == 0) {
                gathered->done(gathered->passwords);
            }
        });
    };
    if (home.source) {
        ask(Side::Source, &StoredPasswords::source);
    }
    if (home.target) {
        ask(Side::Target, &StoredPasswords::target);
    }
}

// For the source side of /data/a.quorel this gives "profile:/data/a.quorel#source". Existing
// entries are found by this exact text, so any change to the format would leave stored passwords
// behind unread.
QString ProfileXmlManager::credentialKey(const QString &canonicalFilePath, Side side) {
    return QStringLiteral("profile:") + canonicalFilePath +
           (side == Side::Source ? QStringLiteral("#source") : QStringLiteral("#target"));
}

QString ProfileXmlManager::normaliseSavePath(QString path) {
    static const QString ending = QStringLiteral(".quorel");
    // Takes off one ending at a time until a single one is left: "a.quorel.quorel.quorel" becomes
    // "a.quorel" after two rounds.
    while (path.endsWith(ending + ending)) {
        path.chop(ending.size());
    }
    // "a" becomes "a.quorel", while "a.xml" stays as it is. The comparison minds case, so "A.XML"
    // becomes "A.XML.quorel".
    if (!path.endsWith(ending) && !path.endsWith(QLatin1String(".xml"))) {
        path += ending;
    }
    return path;
}

} // namespace palvorenth
