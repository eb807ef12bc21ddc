#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;

namespace palvorenth::ui {

class GlyphButton;
class ProfileStatusBadge;
class RecentProfilesMenu;

// The main window's header: the brand group with the profile status badge, then eleven items (new, open
// with its recent menu, save, save as, theme, support, update check, About, exit). The profile actions are
// handed to whoever assembles the window through the hooks; theme, support, update and About work here.
class HeaderToolbar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderToolbar(QWidget *parent = nullptr);

    ProfileStatusBadge *statusBadge() const { return m_badge; }
    RecentProfilesMenu *recentMenu() const { return m_recentMenu; }
    GlyphButton *themeButton() const { return m_theme; }

    // The buttons in order, by object name, for tests and the window that assembles the header.
    static const QStringList ITEM_NAMES;

    void setOnNewProfile(std::function<void()> action) { m_onNew = std::move(action); }
    void setOnOpenProfileManager(std::function<void()> action) { m_onOpen = std::move(action); }
    void setOnSave(std::function<void()> action) { m_onSave = std::move(action); }
    void setOnSaveAs(std::function<void()> action) { m_onSaveAs = std::move(action); }
    void setOnExit(std::function<void()> action) { m_onExit = std::move(action); }

    // Flips the theme, logs it and swaps the icon (sun in the dark theme, moon in the light one).
    void toggleTheme();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GlyphButton *addItem(const QString &objectName, int icon, const QString &tooltipKey, const QStringList &classes);
    void updateThemeIcon();
    static void run(const std::function<void()> &action);

    ProfileStatusBadge *m_badge = nullptr;
    RecentProfilesMenu *m_recentMenu = nullptr;
    GlyphButton *m_theme = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_tech = nullptr;
    std::function<void()> m_onNew;
    std::function<void()> m_onOpen;
    std::function<void()> m_onSave;
    std::function<void()> m_onSaveAs;
    std::function<void()> m_onExit;
};

} // namespace palvorenth::ui
