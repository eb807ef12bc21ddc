/*
 * Builds the wizard step where one database engine and the source and target connections are
 * entered, and runs their tests, singly or one after the other. The fields are copied into a
 * ConnectionConfig on the UI thread, a background task hands it to ConnectionProbe, and the
 * outcome returns through UiThread::post to applySuccess() or applyFailure(). Cancel tokens tie a
 * result to the test that asked for it, so one that arrives after its token was superseded leaves
 * the badges alone. Changing the engine or loading a configuration supersedes running tests and
 * sets both sides back to not tested.
 */
#include "ui/wizard/ConnectionView.h"

#include "db/ConnectionAddress.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/util/UiSeams.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/ElidingComboBox.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/ConnectionProbe.h"
#include "ui/wizard/SchemaCreationPrompt.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

// The classes setStatus() chooses from. They go to StyleClass::swap() together with the one to
// show, so a class added for a new status belongs in this list as well.
const QStringList STATUS_CLASSES = {QStringLiteral("text-muted"), QStringLiteral("success"), QStringLiteral("danger")};

QFrame *makeCard(QWidget *parent) {
    auto *card = new QFrame(parent);
    StyleClass::add(card, QStringLiteral("card"));
    return card;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    StyleClass::add(line, QStringLiteral("separator"));
    return line;
}

} // namespace

ConnectionView::ConnectionView(QWidget *parent)
    : QWidget(parent), m_tasks(new BackgroundTasks(QStringLiteral("Conn-Test-Thread"), this)) {
    setObjectName(QStringLiteral("connectionView"));
    // The roles come before the cards: buildSideCard() and addTlsRows() make their object names
    // from them, such as source_host and target_tls.
    m_source.role = QStringLiteral("SOURCE");
    m_target.role = QStringLiteral("TARGET");

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(buildEngineCard());
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(10);
    m_cards->addWidget(buildSideCard(m_source, true), 1);
    m_cards->addWidget(buildSideCard(m_target, false), 1);
    column->addLayout(m_cards);
    column->addStretch(1);

    // These write into the badges and previews, and read the engine choice, so they have to wait
    // until all three cards are built.
    resetStatus(m_source);
    resetStatus(m_target);
    updatePreviews();
}

ConnectionView::~ConnectionView() {
    // Results still on their way belong to a view that is gone.
    supersedeTests(m_source);
    supersedeTests(m_target);
    // The combined test has a token of its own, which supersedeTests() does not reach.
    if (m_combinedTest) {
        m_combinedTest->supersede();
    }
}

QWidget *ConnectionView::buildEngineCard() {
    QFrame *card = makeCard(this);
    card->setObjectName(QStringLiteral("engineCard"));
    // Titles and controls side by side, or one above the other when the step is narrow (setStacked).
    m_engineRow = new QBoxLayout(QBoxLayout::LeftToRight, card);
    m_engineRow->setContentsMargins(16, 12, 16, 12);
    m_engineRow->setSpacing(12);

    auto *titles = new QHBoxLayout;
    titles->setSpacing(10);
    auto *title = new QLabel(card);
    TextBinding::text(title, QStringLiteral("conn.type.title"));
    title->setWordWrap(true);
    StyleClass::add(title, QStringLiteral("title-4"));
    auto *badge = new QLabel(card);
    TextBinding::text(badge, QStringLiteral("conn.badge.protocol"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    StyleClass::add(badge, QStringLiteral("technical-badge"));
    titles->addWidget(title, 1);
    titles->addWidget(badge, 0, Qt::AlignVCenter);
    m_engineRow->addLayout(titles, 1);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_engineRow->addLayout(row);

    m_engine = new QComboBox(card);
    m_engine->setObjectName(QStringLiteral("engineChoice"));
    m_engine->setMinimumWidth(200);
    for (const DatabaseType &type : DatabaseType::values()) {
        // The enum value is stored as item data, and getSelectedDatabaseType() reads it back from
        // there, so the order of the items carries no meaning.
        m_engine->addItem(type.getDisplayName(), static_cast<int>(type.value()));
    }
    m_engine->setCurrentIndex(0);
    // Connected only after the list is filled and the first item chosen. Either would otherwise
    // call onEngineChanged(), which writes to port fields that do not exist yet, since the side
    // cards are built after this one.
    connect(m_engine, &QComboBox::currentIndexChanged, this, [this] { onEngineChanged(); });
    row->addWidget(m_engine);

    // The callback is looked up at the click, so it may be set or replaced after the view is
    // built.
    auto *help = StepHelpButton::create(card, QStringLiteral("connectionHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    row->addWidget(help);
    row->addStretch(1);
    return card;
}

// Creates the widgets of one side and stores them in side. The signal handlers made in
// addTlsRows() keep that struct's address, so it has to be one of the view's own members, not a
// temporary.
QWidget *ConnectionView::buildSideCard(SideWidgets &side, bool source) {
    QFrame *card = makeCard(this);
    card->setObjectName(source ? QStringLiteral("sourceCard") : QStringLiteral("targetCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new QLabel(card);
    TextBinding::text(title, source ? QStringLiteral("conn.source.card") : QStringLiteral("conn.target.card"));
    StyleClass::add(title, QStringLiteral("title-3"));
    titleRow->addWidget(title);
    if (source) {
        // This text is fixed and does not follow a test result; whether the server itself enforces
        // read-only is found out by the probe.
        auto *readOnly = new QLabel(QStringLiteral("✓ READ-ONLY"), card);
        StyleClass::add(readOnly, {QStringLiteral("success"), QStringLiteral("technical-badge")});
        titleRow->addWidget(readOnly);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(separator(card));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnMinimumWidth(1, 160);
    grid->setColumnStretch(1, 1);
    // Lets one loop create all the text inputs: field is the address of the SideWidgets pointer to
    // fill, key names the label's text, start is the first content and name ends the object name.
    struct FieldSpec {
        QLineEdit **field;
        const char *key;
        QString start;
        const char *name;
    };
    const FieldSpec specs[] = {
        {&side.host, "conn.host", QStringLiteral("localhost"), "host"},
        {&side.port, "conn.port", QStringLiteral("1521"), "port"},
        {&side.database, "conn.database", source ? QStringLiteral("ORCL") : QStringLiteral("ORCL_COPY"), "database"},
        {&side.schema, "conn.schema", QString(), "schema"},
        {&side.username, "conn.username", QString(), "username"},
        {&side.password, "conn.password", QString(), "password"},
    };
    int row = 0;
    for (const FieldSpec &spec : specs) {
        auto *label = new QLabel(card);
        TextBinding::text(label, QString::fromLatin1(spec.key));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(120);
        StyleClass::add(label, QStringLiteral("field-label"));
        auto *field = new QLineEdit(spec.start, card);
        field->setObjectName(side.role.toLower() + QLatin1Char('_') + QLatin1String(spec.name));
        // Narrow enough for both cards side by side beside the help panel at the first window size.
        field->setMinimumWidth(160);
        StyleClass::add(field, QStringLiteral("technical-mono"));
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        *spec.field = field;
        ++row;
    }
    // The loop leaves row at 6, one past the last of the six fields, so the TLS mode lands in row
    // 6 and the CA file in row 7.
    addTlsRows(side, card, grid, row);
    side.password->setEchoMode(QLineEdit::Password);
    // Digits only: the address preview and the connection must never disagree on the port.
    side.port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), side.port));
    side.port->setMaxLength(5);
    column->addLayout(grid);

    auto *testRow = new QHBoxLayout;
    testRow->setSpacing(10);
    side.testButton = new GlyphButton(Icon::Plug, {}, card);
    side.testButton->setObjectName(side.role.toLower() + QStringLiteral("_test"));
    TextBinding::text(side.testButton, QStringLiteral("conn.test.btn"));
    StyleClass::add(side.testButton, QStringLiteral("accent"));
    side.badge = new QLabel(card);
    side.badge->setObjectName(side.role.toLower() + QStringLiteral("_status"));
    // The badge shows messages that come from a server or driver. Plain text keeps characters such
    // as < and & as they are instead of letting the label read them as markup.
    side.badge->setTextFormat(Qt::PlainText);
    side.badge->setWordWrap(true);
    side.badge->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleClass::add(side.badge, QStringLiteral("status-badge"));
    testRow->addWidget(side.testButton, 0, Qt::AlignTop);
    testRow->addStretch(1);
    column->addLayout(testRow);
    // The badge takes the card's whole width: a server's failure message needs the room.
    column->addWidget(side.badge);

    side.preview = new QLabel(card);
    side.preview->setObjectName(side.role.toLower() + QStringLiteral("_preview"));
    side.preview->setTextFormat(Qt::PlainText);
    side.preview->setWordWrap(true);
    side.preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleClass::add(side.preview,
                    {QStringLiteral("technical-mono"), QStringLiteral("text-muted"), QStringLiteral("preview")});
    column->addWidget(side.preview);
    column->addStretch(1);

    // These are the typed values that make up the preview address. The engine is its other input,
    // and onEngineChanged() refreshes the preview for that one.
    for (QLineEdit *field : {side.host, side.port, side.database}) {
        connect(field, &QLineEdit::textChanged, this, [this] { updatePreviews(); });
    }
    const Side which = source ? Side::Source : Side::Target;
    connect(side.testButton, &QPushButton::clicked, this, [this, which] { testSide(which); });
    return card;
}

// Adds the TLS mode at the given row and the CA file in the row after it. Whether the CA widgets
// can be used depends on the chosen mode, through updateCaEnabled().
void ConnectionView::addTlsRows(SideWidgets &side, QWidget *card, QGridLayout *grid, int row) {
    const auto label = [&](const char *key, QWidget *buddy) {
        auto *l = new QLabel(card);
        TextBinding::text(l, QString::fromLatin1(key));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(120);
        StyleClass::add(l, QStringLiteral("field-label"));
        l->setBuddy(buddy);
        return l;
    };
    side.tls = new ElidingComboBox(card);
    side.tls->setObjectName(side.role.toLower() + QStringLiteral("_tls"));
    side.tls->setMinimumWidth(160);
    // The longest mode's text would otherwise be the card's least width; a narrow box shows it cut with an
    // ellipsis.
    side.tls->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the size policy above, the width hint follows this number of characters and not the
    // longest item.
    side.tls->setMinimumContentsLength(14);
    for (const TlsMode mode : TlsMode::values()) {
        // The count before the insert is the index of the new item. The item is added first, under
        // its plain mode name, because the binding's callback can only set the text of an index
        // that exists.
        const int index = side.tls->count();
        side.tls->addItem(mode.name(), static_cast<int>(mode.value()));
        QComboBox *combo = side.tls;
        QString key = QStringLiteral("conn.tls.") + mode.name();
        // Text keys use underscores where mode names have hyphens: a mode called a-b would be
        // looked up as conn.tls.a_b.
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        // One combo box carries several translated texts, so each gets its own binding name:
        // item0, item1 and so on.
        TextBinding::bind(combo, QByteArray("item" + QByteArray::number(index)).constData(), key, {},
                          [combo, index](const QString &text) { combo->setItemText(index, text); });
    }
    // Looked up by value, so the default does not depend on the order of the modes.
    side.tls->setCurrentIndex(side.tls->findData(static_cast<int>(TlsMode::PREFER)));
    grid->addWidget(label("conn.tls", side.tls), row, 0);
    grid->addWidget(side.tls, row, 1);

    auto *caRow = new QHBoxLayout;
    caRow->setSpacing(6);
    side.caFile = new QLineEdit(card);
    side.caFile->setObjectName(side.role.toLower() + QStringLiteral("_ca_file"));
    side.caFile->setMinimumWidth(110);
    StyleClass::add(side.caFile, QStringLiteral("technical-mono"));
    TextBinding::placeholder(side.caFile, QStringLiteral("conn.tls.ca.placeholder"));
    side.caBrowse = new GlyphButton(Icon::Folder, {}, card);
    side.caBrowse->setObjectName(side.role.toLower() + QStringLiteral("_ca_browse"));
    TextBinding::toolTip(side.caBrowse, QStringLiteral("conn.tls.ca.browse"));
    caRow->addWidget(side.caFile, 1);
    caRow->addWidget(side.caBrowse);
    grid->addWidget(label("conn.tls.ca", side.caFile), row + 1, 0);
    grid->addLayout(caRow, row + 1, 1);

    // Points to m_source or m_target. As members they live as long as the view, which is also the
    // context of both connections, so the handlers do not outlast what they point to.
    SideWidgets *which = &side;
    connect(side.tls, &QComboBox::currentIndexChanged, this, [this, which] { updateCaEnabled(*which); });
    connect(side.caBrowse, &QPushButton::clicked, this, [this, which] {
        const QString chosen =
            UiSeams::chooseOpenFile(this, I18n::get(QStringLiteral("conn.tls.ca.browse")), which->caFile->text(),
                                    QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
        // An empty choice leaves the present path as it is.
        if (!chosen.isEmpty())
            which->caFile->setText(chosen);
    });
    // The default mode was chosen before the signal was connected, so the first enabled state is
    // set by hand. It has to come last, since it touches both CA widgets.
    updateCaEnabled(side);
}

void ConnectionView::updateCaEnabled(SideWidgets &side) {
    // Only the verifying levels read a CA file.
    const bool verifies = TlsMode(static_cast<TlsMode::Value>(side.tls->currentData().toInt())).verifies();
    // Disabling keeps the text, so the path is still there when a verifying mode is chosen again.
    // buildConfig() copies it whatever the mode.
    side.caFile->setEnabled(verifies);
    side.caBrowse->setEnabled(verifies);
}

DatabaseType ConnectionView::getSelectedDatabaseType() const {
    return DatabaseType(static_cast<DatabaseType::Value>(m_engine->currentData().toInt()));
}

// A type that is not in the list leaves the choice alone. A real change runs onEngineChanged()
// before this returns, and that overwrites both port fields.
void ConnectionView::setSelectedDatabaseType(DatabaseType type) {
    const int index = m_engine->findData(static_cast<int>(type.value()));
    if (index >= 0) {
        m_engine->setCurrentIndex(index);
    }
}

// With 5433 in the field the result is 5433. An empty field fails the conversion and 0 fails the
// range check, so both give the default port of the selected engine.
int ConnectionView::portFor(const SideWidgets &side) const {
    bool ok = false;
    const int port = side.port->text().trimmed().toInt(&ok);
    // The preview and the record agree: a port that is not a whole number means the engine's default.
    return ok && port > 0 ? port : getSelectedDatabaseType().getDefaultPort();
}

// Takes a copy of one side's fields. Tests work on that copy, so the background task does not read
// widgets, and edits made while it runs do not change what is being tested.
ConnectionConfig ConnectionView::buildConfig(const SideWidgets &side) const {
    ConnectionConfig config;
    config.setDatabaseType(getSelectedDatabaseType());
    config.setHost(side.host->text().trimmed());
    config.setPort(portFor(side));
    config.setDatabaseName(side.database->text().trimmed());
    config.setSchemaName(side.schema->text().trimmed());
    config.setUsername(side.username->text().trimmed());
    // Taken exactly as typed, unlike the trimmed fields around it, because spaces at either end
    // can be part of a password.
    config.setPassword(side.password->text());
    config.setTlsMode(TlsMode(static_cast<TlsMode::Value>(side.tls->currentData().toInt())));
    config.setTlsCaFile(side.caFile->text().trimmed());
    return config;
}

// Finds a text input by the name that ends its object name in buildSideCard(). The match is
// case-sensitive, and other names, the TLS and CA widgets' included, give nullptr.
QLineEdit *ConnectionView::field(Side which, const QString &name) const {
    const SideWidgets &side = sideOf(which);
    if (name == QLatin1String("host")) {
        return side.host;
    }
    if (name == QLatin1String("port")) {
        return side.port;
    }
    if (name == QLatin1String("database")) {
        return side.database;
    }
    if (name == QLatin1String("schema")) {
        return side.schema;
    }
    if (name == QLatin1String("username")) {
        return side.username;
    }
    if (name == QLatin1String("password")) {
        return side.password;
    }
    return nullptr;
}

QString ConnectionView::previewText(Side side) const {
    return sideOf(side).preview->text();
}

QString ConnectionView::badgeText(Side side) const {
    return sideOf(side).badge->text();
}

// Rebuilds both addresses, since the two sides share the engine. The username and password fields
// are not passed to the URL, so they do not show in the label.
void ConnectionView::updatePreviews() {
    const DatabaseType engine = getSelectedDatabaseType();
    for (SideWidgets *side : {&m_source, &m_target}) {
        side->preview->setText(QStringLiteral("URI: ") +
                               engine.buildConnectionUrl(side->host->text(), portFor(*side), side->database->text()));
    }
}

void ConnectionView::onEngineChanged() {
    // A repeated signal for the engine already handled stops here; going on would replace port
    // numbers the user has typed and discard test results.
    if (m_engine->currentIndex() == m_currentEngineIndex) {
        return;
    }
    m_currentEngineIndex = m_engine->currentIndex();
    const DatabaseType engine = getSelectedDatabaseType();
    qCInfo(logApp).noquote() << "Database engine switched to" << engine.name();
    ConsoleLogger::info(QStringLiteral("Database Engine switched to: %1 (Default Port: %2)")
                            .arg(engine.getDisplayName())
                            .arg(engine.getDefaultPort()));
    m_source.port->setText(QString::number(engine.getDefaultPort()));
    m_target.port->setText(QString::number(engine.getDefaultPort()));
    // resetStatus() supersedes only the single test of each side. The combined test also ran
    // against the old engine, so its pending results are dropped here.
    if (m_combinedTest) {
        m_combinedTest->supersede();
    }
    resetStatus(m_source);
    resetStatus(m_target);
    // Changing a port text already refreshes the previews, but a port that happens to equal the
    // new default sends no textChanged, while the address may still differ by engine.
    updatePreviews();
    // Sent last, so that listeners find the new ports, statuses and previews in place.
    emit selectedDatabaseTypeChanged(engine);
}

void ConnectionView::applyConfig(const std::optional<ConnectionConfig> &source,
                                 const std::optional<ConnectionConfig> &target, std::optional<DatabaseType> engine) {
    // The engine goes first because switching it puts default ports into both sides. A stored port
    // such as 1522 is filled in afterwards and so survives; the other order would lose it.
    if (engine) {
        setSelectedDatabaseType(*engine);
    }
    auto fill = [&engine](SideWidgets &side, const ConnectionConfig &config) {
        side.host->setText(config.getHost().isNull() ? QString() : config.getHost());
        int port = config.getPort();
        // A stored port of 0 or below counts as not set: the given engine's default takes its
        // place, or 1521 when the call names no engine.
        if (port <= 0) {
            port = engine ? engine->getDefaultPort() : 1521;
        }
        side.port->setText(QString::number(port));
        side.database->setText(config.getDatabaseName());
        side.schema->setText(config.getSchemaName());
        side.username->setText(config.getUsername());
        side.password->setText(config.getPassword());
        side.tls->setCurrentIndex(side.tls->findData(static_cast<int>(config.getTlsMode().value())));
        side.caFile->setText(config.getTlsCaFile());
    };
    if (source) {
        fill(m_source, *source);
    }
    // A side without a configuration keeps its fields, except that an engine change above has
    // already put its port back to the default.
    if (target) {
        fill(m_target, *target);
    }
    // Both sides lose their results, even if only one was filled, and tests still running are
    // superseded so that they cannot mark the new settings as tested.
    if (m_combinedTest) {
        m_combinedTest->supersede();
    }
    resetStatus(m_source);
    resetStatus(m_target);
    updatePreviews();
}

// Covers the side's own test only. The combined test spans both sides, so callers that want it
// dropped supersede m_combinedTest themselves.
void ConnectionView::supersedeTests(SideWidgets &side) {
    if (side.singleTest) {
        side.singleTest->supersede();
        side.singleTest.reset();
    }
}

// Brings the stored status, the badge text and its style class up to date together and then emits
// statusChanged(). It does not touch the tested flag, which resetStatus(), applySuccess() and
// applyFailure() set before calling it, so that a slot reading the flag sees the new value.
void ConnectionView::setStatus(SideWidgets &side, Status status, const QString &key, const QVariantList &arguments) {
    side.status = status;
    // Clears the tool tip of an earlier failure. A caller that wants one has to set it after this
    // call.
    side.badge->setToolTip(QString());
    QLabel *badge = side.badge;
    // The text is bound by key and not set once, and each status binds under the same name,
    // "text". The callback holds the label itself, so it needs nothing from side.
    TextBinding::bind(badge, "text", key, arguments, [badge](const QString &text) { badge->setText(text); });
    const QString cls = status == Status::Tested   ? QStringLiteral("success")
                        : status == Status::Failed ? QStringLiteral("danger")
                                                   : QStringLiteral("text-muted");
    StyleClass::swap(badge, STATUS_CLASSES, cls);
    emit statusChanged();
}

// Superseding comes first, so that a result still on its way cannot overwrite the not-tested
// state.
void ConnectionView::resetStatus(SideWidgets &side) {
    supersedeTests(side);
    side.tested.store(false);
    setStatus(side, Status::NotTested, QStringLiteral("conn.status.not_tested"));
}

void ConnectionView::applySuccess(SideWidgets &side) {
    side.tested.store(true);
    setStatus(side, Status::Tested, QStringLiteral("conn.status.success"));
}

void ConnectionView::applyFailure(SideWidgets &side, const QString &message) {
    side.tested.store(false);
    // Server messages can run to several indented lines; the badge shows them on one flowing line, cut to a
    // readable length, and the whole message is in its tool tip and in the console.
    const QString flat = message.simplified();
    // Drivers put the server's own words last, after the address: the cut keeps both ends.
    const QString shown = flat.size() > MAX_BADGE_MESSAGE
                              ? flat.left(60) + QStringLiteral(" … ") + flat.right(MAX_BADGE_MESSAGE - 63)
                              : flat;
    // In a cut message the start takes 60 characters and the separator 3, which leaves
    // MAX_BADGE_MESSAGE - 63 for the end, so the whole is exactly as long as the limit. With a
    // limit of 160 that would be 60 + 3 + 97. The limit must not go below 63, because right()
    // returns the entire string for a negative count.
    setStatus(side, Status::Failed, QStringLiteral("conn.status.failed"), {shown});
    // Set after setStatus(), which empties the tool tip.
    side.badge->setToolTip(message);
}

// Asks the user, creates the schema in the background and then tests the target again. It opens a
// prompt and changes widgets, so it must be called on the UI thread. The schema is created from
// the configuration that was tested, while the test that follows reads the fields afresh.
void ConnectionView::offerSchemaCreation(const ConnectionConfig &config) {
    const QString schema = config.getSchemaName().trimmed();
    // Declining leaves the badge with the failure that led to the question.
    if (!SchemaCreationPrompt::confirm(this, schema)) {
        return;
    }
    ConsoleLogger::action(QStringLiteral("Creating target schema \"%1\"...").arg(schema));
    setStatus(m_target, Status::Connecting, QStringLiteral("conn.status.connecting"));
    const CancelTokenPtr token = CancelToken::create();
    // The older token must be superseded before the new one is stored; the other way round, this
    // call would supersede the new one.
    supersedeTests(m_target);
    m_target.singleTest = token;
    // The view can be destroyed while the task runs. The QPointer then turns null, and it is
    // tested in the posted call, on the thread that owns the view.
    QPointer<ConnectionView> self(this);
    m_tasks->start([self, config, token](const BackgroundTasks::Task &) {
        const QString error = ConnectionProbe::createSchema(config);
        UiThread::post([self, token, error] {
            if (!self || token->isSuperseded()) {
                return;
            }
            if (error.isEmpty()) {
                // Tested again as it now is, so that the badge tells the truth about the new schema.
                self->testSide(Side::Target);
            } else {
                self->applyFailure(self->m_target, error);
            }
        });
    });
}

void ConnectionView::setStacked(bool stacked) {
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    m_cards->setDirection(direction);
    m_engineRow->setDirection(direction);
}

// setStacked() turns both layouts together, so the direction of the cards answers for the engine
// row too.
bool ConnectionView::isStacked() const {
    return m_cards->direction() == QBoxLayout::TopToBottom;
}

// Tests one side with the values now in its fields. The call returns at once; the badge shows
// connecting until the posted result replaces it.
void ConnectionView::testSide(Side which) {
    SideWidgets &side = sideOf(which);
    const ConnectionConfig config = buildConfig(side);
    const QString role = side.role;
    qCInfo(logApp).noquote() << "Testing" << role << "connection";
    // The console is a log: the address goes through the same redaction as every other logged address.
    ConsoleLogger::action(QStringLiteral("Testing %1 connection: %2")
                              .arg(role, db::ConnectionAddress::redact(config.getEffectiveConnectionUrl())));
    // A newer test of this side makes the older one's result stale.
    supersedeTests(side);
    CancelTokenPtr token = CancelToken::create();
    side.singleTest = token;
    // Only the shown status changes here. The tested flag keeps its last value until a result is
    // applied or the side is reset.
    setStatus(side, Status::Connecting, QStringLiteral("conn.status.connecting"));

    QPointer<ConnectionView> self(this);
    m_tasks->start([self, which, config, role, token](const BackgroundTasks::Task &) {
        // The schema check is asked for on the target only, so a source whose schema is missing
        // does not fail the test for that reason.
        const ConnectionProbe probe = ConnectionProbe::run(config, role, which == Side::Target);
        UiThread::post([self, which, token, probe, config] {
            if (!self || token->isSuperseded()) {
                return;
            }
            SideWidgets &target = self->sideOf(which);
            if (probe.ok) {
                self->applySuccess(target);
            } else {
                // The failure is shown before the offer, so the badge already gives the reason
                // while the prompt is open. schemaCreatable can only be true when the server was
                // reached and the schema is missing.
                self->applyFailure(target, probe.error);
                if (probe.schemaCreatable) {
                    self->offerSchemaCreation(config);
                }
            }
        });
    });
}

// Tests the source and then the target in one background task and stops at the first failure. Both
// callbacks run on the UI thread and may be empty: progress gets a translated line before each
// probe, finished gets the overall result.
void ConnectionView::testBothConnections(std::function<void(const QString &)> progress,
                                         std::function<void(bool)> finished) {
    // The older run's badge and progress updates are dropped from here on, but its finished
    // callback is still called.
    if (m_combinedTest) {
        m_combinedTest->supersede();
    }
    CancelTokenPtr token = CancelToken::create();
    m_combinedTest = token;
    // Both sides are read now, on the UI thread, so the target is tested as it was at the start
    // even if it is edited during the source's probe.
    const ConnectionConfig sourceConfig = getSourceConfig();
    const ConnectionConfig targetConfig = getTargetConfig();
    QPointer<ConnectionView> self(this);

    // Everything the task shows goes through the UI thread, where a superseded token drops it.
    auto post = [self, token](std::function<void(ConnectionView &)> apply) {
        // Tested when the posted call runs and not when it is queued, so a reset that happens in
        // between still drops the update.
        UiThread::post([self, token, apply] {
            if (self && !token->isSuperseded()) {
                apply(*self);
            }
        });
    };
    auto finish = [token, finished](bool ok) {
        // Unlike post(), this looks at neither the view nor supersession, so a waiting caller gets
        // its answer even then. What finished captures must therefore be able to outlast the view.
        UiThread::post([token, finished, ok] {
            if (finished) {
                // Cancellation is read at delivery: a cancel that comes after the last probe
                // passed still turns the result into false.
                finished(ok && !token->isCancelled());
            }
        });
    };
    auto report = [post, progress](const QString &key, Side side) {
        // The progress line and the connecting badge travel in one call, so they appear together
        // or not at all.
        post([progress, key, side](ConnectionView &view) {
            if (progress) {
                progress(I18n::get(key));
            }
            view.setStatus(view.sideOf(side), Status::Connecting, QStringLiteral("conn.status.connecting"));
        });
    };

    // Everything is captured by copy, and the view is reached through post() alone, so the task
    // can outlive it.
    m_tasks->start(token, [=](const BackgroundTasks::Task &task) {
        struct Step {
            Side side;
            ConnectionConfig config;
            QString progressKey;
        };
        const Step steps[] = {
            {Side::Source, sourceConfig, QStringLiteral("conn.test.source.progress")},
            {Side::Target, targetConfig, QStringLiteral("conn.test.target.progress")},
        };
        for (const Step &step : steps) {
            // Looked at between probes only. A probe that is already running goes on to its end
            // before a cancel can stop the rest, and the caller still hears of it through
            // finish(false).
            if (task.stopped()) {
                finish(false);
                return;
            }
            report(step.progressKey, step.side);
            const QString role = step.side == Side::Source ? QStringLiteral("SOURCE") : QStringLiteral("TARGET");
            const ConnectionProbe probe = ConnectionProbe::run(step.config, role, step.side == Side::Target);
            if (probe.ok) {
                // A user's cancel still lets a finished attempt count: the settings have not changed.
                post([side = step.side](ConnectionView &view) { view.applySuccess(view.sideOf(side)); });
            } else {
                if (!token->isCancelled()) {
                    post([side = step.side, error = probe.error](ConnectionView &view) {
                        view.applyFailure(view.sideOf(side), error);
                    });
                }
                finish(false);
                // Offered once the wizard has taken the failed test in.
                if (probe.schemaCreatable && !token->isCancelled()) {
                    // Sent through post() as well, so the offer is dropped if the test has been
                    // superseded by then, for instance by a new run started from the finished
                    // callback.
                    post([config = step.config](ConnectionView &view) { view.offerSchemaCreation(config); });
                }
                return;
            }
        }
        // Reached only when both probes have passed, since a failure returns from inside the loop.
        finish(true);
    });
}

// Cancels the combined test and leaves single tests running. It does not supersede the token,
// because a probe that still passes should be shown on its badge. The console line is written even
// when no test is active.
void ConnectionView::cancelActiveTest() {
    if (m_combinedTest) {
        m_combinedTest->cancel();
    }
    ConsoleLogger::warn(QStringLiteral("Connection test aborted by user"));
}

} // namespace palvorenth::ui
