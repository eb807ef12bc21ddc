#pragma once

#include "profile/FullProfileConfig.h"

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace palvorenth {

class CredentialStore;

// Writes and reads profile files (".quorel"): UTF-8 XML, four-space indentation. Passwords never go into the
// file; they go to the credential store under a key made of the file's canonical path and the side.
// Reading absorbs every defect of a well-formed file with defaults and names each one; only a missing,
// unreadable, oversized or malformed file is an error (ProfileError), and in strict loading also a file with a
// value that is not understood.
class ProfileXmlManager {
public:
    enum class Side { Source, Target };

    // A value of the file the reader did not understand and replaced by its default. Stored files rely on
    // those defaults, so reading goes on; every substitution is said in the console log, and callers with
    // nobody to read that log (the headless runner) refuse the profile instead.
    struct Substitution {
        QString element;      // as written in the file: "<ConflictMode>", "<Condition operator>"
        QString found;        // the text the file held
        QString used;         // what the reader took instead
        QStringList accepted; // the values it understands, or a description of them
        QString describe() const;
    };

    // Whether a call waits for the credential store's answer (the headless runner, worker threads) or leaves
    // the store's work to run in the background (the desktop program's UI thread, which never waits on it).
    enum class StoreAccess { Wait, InBackground };

    // A profile's passwords from the credential store; a side the store is not asked for holds nothing.
    struct StoredPasswords {
        std::optional<QString> source;
        std::optional<QString> target;
    };

    // The name of the document element of every profile file.
    static inline const QString ROOT_ELEMENT = QStringLiteral("PalvorenthProfile");

    // Larger files are refused before parsing: no real profile comes near this size.
    static constexpr qint64 MAX_FILE_SIZE = 16 * 1024 * 1024;

    // Creates missing parent folders and replaces the file as a whole (a failed write leaves the old one).
    // Then stores both passwords (an empty one removes the stored entry). Throws ProfileError.
    static void saveProfile(const FullProfileConfig *profile, const QString &filePath);
    // The same for a profile made from another one (a rerun profile): where the origin's stored passwords
    // are this profile's, the file refers to the origin's entries (a Credentials element naming it) and
    // the store gains no entry; otherwise the passwords are stored under this file as usual. On loading, a
    // reference is followed only when the origin's connections are the same as this file's (engine, host,
    // port, database, schema, user), so a file cannot borrow the passwords of another server's profile.
    static void saveProfile(const FullProfileConfig *profile, const QString &filePath, const QString &originFile);
    // The same; with InBackground the file is written before returning and the passwords are handed to the
    // store without waiting for its answer.
    static void saveProfile(const FullProfileConfig *profile, const QString &filePath, StoreAccess access);
    static void saveProfile(const FullProfileConfig *profile, const QString &filePath, const QString &originFile,
                            StoreAccess access);
    // Removes the stored passwords of the profile file at this path (a deleted profile's).
    static void forgetPasswords(const QString &filePath);
    static void forgetPasswords(const QString &filePath, StoreAccess access);
    // Throws ProfileError. Each value that is not understood is said in the console log.
    static FullProfileConfig loadProfile(const QString &filePath);
    // The same, handing out the values that were not understood instead of logging them: the caller
    // decides whether they are warnings or a refusal.
    static FullProfileConfig loadProfile(const QString &filePath, QList<Substitution> &substitutions);
    // For opening a profile to run it: a file holding any value that is not understood is refused with a
    // ProfileError that names each element, its text and the accepted values, instead of loading with
    // defaults that may mean something else than the file's author wanted.
    static FullProfileConfig loadProfileStrict(const QString &filePath);
    // The same; with InBackground the passwords kept in the credential store are not read (they stay empty):
    // readStoredPasswords gives them without waiting.
    static FullProfileConfig loadProfileStrict(const QString &filePath, StoreAccess access);
    // The passwords the credential store keeps for the profile file, looked up as loading does (following
    // its Credentials reference; only for a side whose password the file leaves to the store). Both sides are
    // asked at once and `done` runs once with both: before returning when the store answers at once,
    // otherwise on the application thread when it has answered or timed out. Nothing waits for the store.
    static void readStoredPasswords(const QString &filePath, std::function<void(const StoredPasswords &)> done);
    // The lines naming each value that is not understood, as loadProfileStrict reports them.
    static QStringList describeRefused(const QList<Substitution> &substitutions);
    // The in-memory snapshot that tells whether a task changed: no time stamps, not indented, and with the
    // passwords, so that a changed password counts as a change. Never write or log it. Empty on failure.
    static QString toXmlString(const FullProfileConfig *profile);
    // The file a path chosen in a save dialog stands for: a doubled ".quorel" is dropped, and a path that
    // ends in neither ".quorel" nor ".xml" (letter case counts) gets ".quorel".
    static QString normaliseSavePath(QString path);
    // The document the writers serialise. Passwords are left empty unless asked for (the snapshot only).
    static QDomDocument buildXmlDocument(const FullProfileConfig *profile, bool includeTimestamps,
                                         bool includePasswords = false);
    // The indented file text of a document, as saveProfile writes it.
    static QByteArray serialize(const QDomDocument &document, bool indent);

    // The store used for passwords; the system store unless replaced (tests). Replacing it also forgets
    // that the previous store was found unavailable.
    static void setCredentialStore(std::shared_ptr<CredentialStore> store);
    static std::shared_ptr<CredentialStore> credentialStore();
    // Who tells the user, once, that the credential store is unavailable (with the store's reason); by
    // default a console-log warning worded for the desktop program. An empty function restores the default.
    static void setUnavailableStoreNotice(std::function<void(const QString &reason)> notice);
    // The key of one side's password for a profile file at this canonical path.
    static QString credentialKey(const QString &canonicalFilePath, Side side);

private:
    // Where a loaded profile's passwords are kept in the credential store, and for which sides.
    struct PasswordHome {
        QString canonicalPath;
        bool source = false;
        bool target = false;
    };
    // Loading itself; with `home` the store is not asked and `home` says where the passwords are.
    static FullProfileConfig load(const QString &filePath, QList<Substitution> &substitutions, PasswordHome *home);
};

} // namespace palvorenth
