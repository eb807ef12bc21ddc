#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

namespace palvorenth {

// A text that follows language changes on its own: its value is I18n::get of a fixed key and arguments.
class StringBinding : public QObject {
    Q_OBJECT
public:
    StringBinding(const QString &key, const QVariantList &arguments);
    QString value() const;

signals:
    void changed(const QString &text);

private:
    QString m_key;
    QVariantList m_arguments;
};

// Emits localeChanged after a new bundle has been loaded. Screens that rebuild texts themselves listen here.
class LocaleNotifier : public QObject {
    Q_OBJECT
signals:
    void localeChanged(const QLocale &locale);
};

// The process-wide localisation service: current language, its message bundle and message formatting.
// The language is changed on the UI thread; any thread may call get().
class I18n {
public:
    static const QLocale LOCALE_EN;
    static const QLocale LOCALE_TH;

    // The bundle's text for the key, formatted when arguments are given; "!key!" when the bundle lacks it.
    static QString get(const QString &key, const QVariantList &arguments = {});
    template <typename... Args>
    requires(sizeof...(Args) > 0) static QString get(const QString &key, const Args &...arguments) {
        return get(key, QVariantList{QVariant::fromValue(arguments)...});
    }
    static bool has(const QString &key);

    // Message formatting on its own: {n} placeholders, numbers grouped by the user's regional settings,
    // quoted sections copied verbatim and two single quotes for one.
    static QString format(const QString &pattern, const QVariantList &arguments);

    // Owned by the caller; lives as long as it likes and follows every language change.
    static std::unique_ptr<StringBinding> createStringBinding(const QString &key, const QVariantList &arguments = {});

    static QLocale getLocale();
    static void setLocale(const QLocale &locale);
    static void toggleLanguage();
    static bool isThai();
    static LocaleNotifier *localeProperty();

    // The keys of a language's bundle in file order, for checks that compare the bundles.
    static QStringList bundleKeys(const QLocale &locale);

    // Reads a bundle text in the message-bundle format; exposed for tests.
    struct Bundle {
        QStringList keys;
        QHash<QString, QString> texts;
    };
    static Bundle parseBundle(const QString &content);
};

} // namespace palvorenth
