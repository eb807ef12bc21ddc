#pragma once

#include <QObject>
#include <QString>

namespace palvorenth::ui {

// The application-wide theme: one of two style sheets plus the application style sheet, installed on the
// QApplication so every window and dialog follows a switch. The flag starts dark and is never saved.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static const QString DARK_THEME_RESOURCE;
    static const QString LIGHT_THEME_RESOURCE;
    static const QString APP_STYLE_RESOURCE;

    static ThemeManager *instance();

    bool isDarkMode() const { return m_dark; }
    // Installs the theme; a missing theme resource is logged and the current theme stays.
    void applyTheme(bool dark);
    void toggleTheme() { applyTheme(!m_dark); }

    // Colours that code needs where a style class cannot reach (inline spans of formatted text).
    QString accentForeground() const { return m_dark ? QStringLiteral("#58a6ff") : QStringLiteral("#0969da"); }
    QString dangerForeground() const { return m_dark ? QStringLiteral("#f85149") : QStringLiteral("#cf222e"); }

    // The application style sheet's text; empty when the resource is missing.
    static QString appStyleSheet();
    // Whether the application-wide style sheet already carries the application style sheet.
    static bool appStyleInstalled();

signals:
    void themeChanged(bool dark);

private:
    ThemeManager() = default;
    bool m_dark = true;
};

} // namespace palvorenth::ui
