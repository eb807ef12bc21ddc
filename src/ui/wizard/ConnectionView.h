#pragma once

#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "ui/util/CancelToken.h"
#include "ui/wizard/StepSources.h"

#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace palvorenth::ui {

class BackgroundTasks;

// Step 1 of the wizard: one engine for both sides, the source and target settings, single tests of each
// side and the combined test the wizard runs before leaving the step. The single source of connection
// settings for the rest of the UI. Tests run on background threads; each carries its own token, and a
// result whose settings have changed since (engine switch, applyConfig, a newer test of the side) is
// dropped: not shown and not counted.
class ConnectionView : public QWidget, public ConnectionSource {
    Q_OBJECT
public:
    enum class Side { Source, Target };
    enum class Status { NotTested, Connecting, Tested, Failed };

    explicit ConnectionView(QWidget *parent = nullptr);
    ~ConnectionView() override;

    ConnectionConfig getSourceConfig() const override { return buildConfig(m_source); }
    ConnectionConfig getTargetConfig() const override { return buildConfig(m_target); }
    DatabaseType getSelectedDatabaseType() const override;
    void setSelectedDatabaseType(DatabaseType type);

    void applyConfig(const std::optional<ConnectionConfig> &source, const std::optional<ConnectionConfig> &target,
                     std::optional<DatabaseType> engine);
    bool isConnectionTestedAndValid() const { return m_source.tested.load() && m_target.tested.load(); }
    bool isTested(Side side) const { return sideOf(side).tested.load(); }
    Status status(Side side) const { return sideOf(side).status; }

    // Starts the combined test; both callbacks run on the UI thread.
    void testBothConnections(std::function<void(const QString &)> progress, std::function<void(bool)> finished);
    void cancelActiveTest();
    // Runs the single test of one side, as its Test Connection button does.
    void testSide(Side side);
    // Asks whether to create the target's missing schema; on yes creates it and tests the target again.
    void offerSchemaCreation(const ConnectionConfig &config);
    void setOnHelpRequested(std::function<void()> action) { m_onHelp = std::move(action); }
    // Puts the two cards one above the other, for narrow windows (the frame decides from its free width).
    void setStacked(bool stacked);
    bool isStacked() const;
    // The width the two cards need side by side.
    static constexpr int SIDE_BY_SIDE_WIDTH = 760;
    static constexpr int MAX_BADGE_MESSAGE = 200;

    // The address preview line of a side, as shown ("URI: ...").
    QString previewText(Side side) const;
    QString badgeText(Side side) const;
    QLabel *badge(Side side) const { return sideOf(side).badge; }
    QLineEdit *field(Side side, const QString &name) const;
    QComboBox *engineChoice() const { return m_engine; }
    QPushButton *testButton(Side side) const { return sideOf(side).testButton; }
    // The side's TLS level choice (items carry TlsMode values), its CA file field and that field's chooser.
    QComboBox *tlsChoice(Side side) const { return sideOf(side).tls; }
    QLineEdit *caFileField(Side side) const { return sideOf(side).caFile; }
    QPushButton *caFileButton(Side side) const { return sideOf(side).caBrowse; }

signals:
    void selectedDatabaseTypeChanged(palvorenth::DatabaseType type);
    // A side's status badge changed (tested, failed, connecting or reset).
    void statusChanged();

private:
    struct SideWidgets {
        QString role; // SOURCE or TARGET
        QLineEdit *host = nullptr;
        QLineEdit *port = nullptr;
        QLineEdit *database = nullptr;
        QLineEdit *schema = nullptr;
        QLineEdit *username = nullptr;
        QLineEdit *password = nullptr;
        QComboBox *tls = nullptr;
        QLineEdit *caFile = nullptr;
        QPushButton *caBrowse = nullptr;
        QLabel *badge = nullptr;
        QLabel *preview = nullptr;
        QPushButton *testButton = nullptr;
        std::atomic<bool> tested{false};
        Status status = Status::NotTested;
        // The token of the side's latest single test; a new test or a reset supersedes it.
        CancelTokenPtr singleTest;
    };

    QWidget *buildEngineCard();
    QWidget *buildSideCard(SideWidgets &side, bool source);
    ConnectionConfig buildConfig(const SideWidgets &side) const;
    void addTlsRows(SideWidgets &side, QWidget *card, QGridLayout *grid, int row);
    void updateCaEnabled(SideWidgets &side);
    int portFor(const SideWidgets &side) const;
    const SideWidgets &sideOf(Side side) const { return side == Side::Source ? m_source : m_target; }
    SideWidgets &sideOf(Side side) { return side == Side::Source ? m_source : m_target; }

    void onEngineChanged();
    void updatePreviews();
    void resetStatus(SideWidgets &side);
    void setStatus(SideWidgets &side, Status status, const QString &key, const QVariantList &arguments = {});
    void applySuccess(SideWidgets &side);
    void applyFailure(SideWidgets &side, const QString &message);
    void supersedeTests(SideWidgets &side);

    QComboBox *m_engine = nullptr;
    QBoxLayout *m_cards = nullptr;
    QBoxLayout *m_engineRow = nullptr;
    SideWidgets m_source;
    SideWidgets m_target;
    std::function<void()> m_onHelp;
    CancelTokenPtr m_combinedTest;
    BackgroundTasks *m_tasks = nullptr;
    int m_currentEngineIndex = 0;
};

} // namespace palvorenth::ui
