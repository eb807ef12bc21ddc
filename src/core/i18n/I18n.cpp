/*
 * Looks up interface texts by key in the current language's bundle, fills in their arguments and
 * tells listeners when the language changes. One process-wide state holds the locale and a shared,
 * immutable text map, both guarded by a mutex. Readers copy the map's pointer under the lock and
 * search it unlocked, while a language change loads a new map, swaps it in and then notifies.
 * Bundles are parsed from resource files, and a missing one yields an empty map, so lookups show
 * marked keys instead of failing.
 */
#include "i18n/I18n.h"

#include "logging/Log.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace palvorenth {

const QLocale I18n::LOCALE_EN = QLocale(QLocale::English);
const QLocale I18n::LOCALE_TH = QLocale(QLocale::Thai);

namespace {

// The mutex guards locale and texts together, so both must be read or replaced under it.
struct State {
    QMutex mutex;
    // Not I18n::LOCALE_EN: a static elsewhere may ask for a text before that constant is initialised.
    QLocale locale = QLocale(QLocale::English);
    std::shared_ptr<const QHash<QString, QString>> texts;
};

QString bundleResource(const QLocale &locale) {
    const QString language = QLocale::languageToCode(locale.language());
    return QStringLiteral(":/i18n/messages_%1.properties").arg(language);
}

// Returns an empty map, not a null pointer, when the file cannot be opened, so readers can
// dereference the result without a check.
std::shared_ptr<const QHash<QString, QString>> loadBundle(const QLocale &locale) {
    QFile file(bundleResource(locale));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(logI18n) << "Message bundle not found:" << file.fileName();
        return std::make_shared<const QHash<QString, QString>>();
    }
    const QString content = QString::fromUtf8(file.readAll());
    return std::make_shared<const QHash<QString, QString>>(I18n::parseBundle(content).texts);
}

State &state() {
    static State instance;
    // The first caller loads the default bundle; initialisation of a local static makes other
    // threads wait until it is done, so none sees a null map.
    static const bool loaded = [] {
        instance.texts = loadBundle(instance.locale);
        return true;
    }();
    Q_UNUSED(loaded);
    return instance;
}

// The returned pointer keeps its map alive even if the language is switched while the caller is
// still reading from it.
std::shared_ptr<const QHash<QString, QString>> currentTexts() {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.texts;
}

QString formatArgument(const QVariant &argument) {
    // This is the default locale of the application, not the language chosen here, so switching
    // texts to Thai does not change how numbers look.
    const QLocale locale;
    switch (argument.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return locale.toString(argument.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return locale.toString(argument.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Up to three fraction digits, as a general number format shows them.
        QString text = locale.toString(argument.toDouble(), 'f', 3);
        const QChar point = locale.decimalPoint().front();
        // In a locale with a decimal point, 2.5 becomes 2.500 and then 2.5, while 2 becomes 2.000
        // and then 2. The check for a point keeps zeros of a whole number from being cut.
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0'))) {
                text.chop(1);
            }
            if (text.endsWith(point)) {
                text.chop(1);
            }
        }
        return text;
    }
    default:
        return argument.isNull() ? QStringLiteral("null") : argument.toString();
    }
}

// Leading blanks never belong to a key or text; trailing ones do ("Error: " ends in a blank).
QString trimLeading(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    return text.mid(start);
}

QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text[++i];
        switch (next.unicode()) {
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case 'u':
            // Here i stands on the u, so the four hex digits end at i + 4. Each escape gives one
            // UTF-16 unit; a character beyond that range needs two escapes. If the digits do not
            // parse, the u alone is kept and the backslash dropped.
            if (i + 4 < text.size()) {
                bool ok = false;
                const ushort code = text.mid(i + 1, 4).toUShort(&ok, 16);
                if (ok) {
                    out.append(QChar(code));
                    i += 4;
                    break;
                }
            }
            out.append(next);
            break;
        default:
            out.append(next);
        }
    }
    return out;
}

} // namespace

StringBinding::StringBinding(const QString &key, const QVariantList &arguments) : m_key(key), m_arguments(arguments) {
    // Passing this as the context ends the connection when the binding is destroyed. The signal
    // arrives after the new texts are in place, so value() already gives the new language.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { emit changed(value()); });
}

QString StringBinding::value() const {
    return I18n::get(m_key, m_arguments);
}

QString I18n::get(const QString &key, const QVariantList &arguments) {
    const auto texts = currentTexts();
    const auto it = texts->constFind(key);
    if (it == texts->constEnd()) {
        return QLatin1Char('!') + key + QLatin1Char('!');
    }
    // Without arguments the pattern is returned raw: doubled quotes stay doubled and braces stay,
    // because format() is not run.
    return arguments.isEmpty() ? *it : format(*it, arguments);
}

bool I18n::has(const QString &key) {
    return currentTexts()->contains(key);
}

QString I18n::format(const QString &pattern, const QVariantList &arguments) {
    QString out;
    out.reserve(pattern.size() + 16);
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A doubled quote gives one quote inside and outside a quoted section; a single one
        // switches quoting. With the argument 5, the pattern '{0}' is {0} becomes {0} is 5.
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                out.append(c);
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (quoted || c != QLatin1Char('{')) {
            out.append(c);
            continue;
        }
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
        bool isNumber = false;
        const int index = close > i ? pattern.mid(i + 1, close - i - 1).trimmed().toInt(&isNumber) : -1;
        if (!isNumber || index < 0 || index >= arguments.size()) {
            // Not a placeholder, or one without an argument: kept as written.
            out.append(c);
            continue;
        }
        out.append(formatArgument(arguments[index]));
        // Jumps to the closing brace. The inserted argument is not scanned again, so braces or
        // quotes in it stay literal.
        i = close;
    }
    return out;
}

std::unique_ptr<StringBinding> I18n::createStringBinding(const QString &key, const QVariantList &arguments) {
    return std::make_unique<StringBinding>(key, arguments);
}

QLocale I18n::getLocale() {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.locale;
}

void I18n::setLocale(const QLocale &locale) {
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        // Only the language counts: going from one English locale to another changes nothing and
        // emits no signal.
        if (s.locale.language() == locale.language()) {
            return;
        }
    }
    // The file is read outside the lock so that get() on other threads is not held up by it.
    auto texts = loadBundle(locale);
    {
        QMutexLocker lock(&s.mutex);
        s.locale = locale;
        s.texts = std::move(texts);
    }
    // Emitted after the lock is released, since listeners call get(), which takes the same
    // non-recursive mutex and would deadlock.
    emit localeProperty()->localeChanged(locale);
}

void I18n::toggleLanguage() {
    setLocale(isThai() ? LOCALE_EN : LOCALE_TH);
}

bool I18n::isThai() {
    return QLocale::languageToCode(getLocale().language()).compare(QLatin1String("th"), Qt::CaseInsensitive) == 0;
}

LocaleNotifier *I18n::localeProperty() {
    static LocaleNotifier notifier;
    return &notifier;
}

QStringList I18n::bundleKeys(const QLocale &locale) {
    QFile file(bundleResource(locale));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parseBundle(QString::fromUtf8(file.readAll())).keys;
}

I18n::Bundle I18n::parseBundle(const QString &content) {
    Bundle bundle;
    QString pending;
    // Editors on Windows like to start UTF-8 files with a byte-order mark; it would otherwise become part of
    // the first key, and that key would show as missing.
    const QStringView text = content.startsWith(QChar(0xFEFF)) ? QStringView(content).mid(1) : QStringView(content);
    for (const QStringView rawView : text.split(QLatin1Char('\n'))) {
        QString line = rawView.toString();
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        // Blank and comment lines are skipped only between entries; within a continued entry a
        // line starting with # is part of the text.
        if (pending.isEmpty()) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char('!'))) {
                continue;
            }
        }
        line = trimLeading(line);
        // A line ending in an odd number of backslashes continues on the next one.
        qsizetype slashes = 0;
        while (slashes < line.size() && line[line.size() - 1 - slashes] == QLatin1Char('\\')) {
            ++slashes;
        }
        // One trailing backslash joins the next line, whose indentation has no effect; two are an
        // escaped backslash and end the entry.
        if (slashes % 2 == 1) {
            pending += line.left(line.size() - 1);
            continue;
        }
        const QString entry = pending + line;
        pending.clear();
        // The first equals sign splits, so a=b=c gives key a and text b=c. Lines without one, or
        // with nothing before it, are skipped.
        const qsizetype separator = entry.indexOf(QLatin1Char('='));
        if (separator <= 0) {
            continue;
        }
        const QString key = entry.left(separator).trimmed();
        // Leading blanks go before unescaping, so a text can begin with a blank if that blank is
        // written as an escape.
        const QString text = unescape(trimLeading(entry.mid(separator + 1)));
        // A repeated key keeps its first position in the list and is listed once, but its last
        // text wins.
        if (!bundle.texts.contains(key)) {
            bundle.keys.append(key);
        }
        bundle.texts.insert(key, text);
    }
    return bundle;
}

} // namespace palvorenth
