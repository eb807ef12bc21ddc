#pragma once

#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace palvorenth::ui::test {

// A private home (the recent list lives there) and an in-memory credential store for profile files.
class ProfileHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        previousHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        ASSERT_EQ(QDir::homePath(), home.path());
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    }
    void TearDown() override {
        ProfileXmlManager::setCredentialStore(nullptr);
        qputenv("HOME", previousHome);
    }

    QString path(const QString &name) const { return home.filePath(name); }

    // Saves a small profile and returns its absolute path.
    QString saveProfile(const QString &fileName, const QString &profileName,
                        std::optional<DatabaseType> engine = DatabaseType::POSTGRESQL) const {
        FullProfileConfig profile;
        profile.setProfileName(profileName);
        profile.setDatabaseType(engine);
        ProfileXmlManager::saveProfile(&profile, path(fileName));
        return path(fileName);
    }

    QTemporaryDir home;
    QByteArray previousHome;
};

} // namespace palvorenth::ui::test
