/*
 * Shows the data processing agreement, lets an admin accept it, and offers the contract and the
 * receipt as PDFs. The screen is driven by a few fields: _contract, _acceptanceId and _error
 * decide which of three views _rebuild builds, while _busy and the two confirmations steer the
 * reading view through _refreshReading. Data comes in through coroutines that are started and then
 * left to run, so they may outlive their widget and test a QPointer before touching it again. The
 * card reads the kennel's record to choose between its signed and open texts, opens the screen on
 * a tap, and reads again once that screen is destroyed.
 */
#include "screens/startup/dpa_screen.h"

#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dpa.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "screens/shell/page_stack.h"
#include "screens/startup/startup_ui.h"

#include <QCheckBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

namespace {

// Goes through asText rather than str, as the other uses of the version here do. A missing field
// gives an empty string, so callers can join the result into a line without a test.
QString contractText(const Doc& contract, const char* key) {
    const Doc* v = field(contract, key);
    return v ? QString::fromStdString(asText(*v)) : QString();
}

// The agreement's display lines in a card of fixed height with its own scroll bar.
QWidget* contractCard(const Doc& contract, QWidget* parent) {
    // The card itself does not scroll: it holds a scroll area whose inner widget carries one label
    // per line of the contract's text.
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("avv_text"));
    card->setProperty("card", true);
    card->setFixedHeight(340);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(card);
    // The inner widget follows the viewport's width. With the horizontal bar switched off, long
    // lines have to wrap, since nothing could scroll them into view sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The selector reaches the area, its viewport and the inner widget, so the card's own
    // background shows through all three layers.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(14, 8, 14, 12);
    col->setSpacing(0);
    for (const DpaLine& line : contractLines(str(contract, "text"))) {
        // Level 1 gives 18, level 2 and deeper 15.5, and the rest is body text at 14. Headings are
        // bold as well and get 12 px above them instead of 4, which ties them to the text that
        // follows.
        const double size = line.level == 1 ? 18 : line.level >= 2 ? 15.5 : 14;
        auto* l = startup::textLabel(QString(), inner, size, line.level > 0 ? QFont::Bold : -1);
        l->setTextFormat(Qt::RichText);
        // The line height needs rich text, so the contract's own characters have to be escaped
        // first: a "<" or "&" in a clause would otherwise be read as markup and drop out of the
        // displayed agreement.
        l->setText(QStringLiteral("<div style=\"line-height:135%\">%1</div>").arg(QString::fromStdString(line.text).toHtmlEscaped()));
        l->setProperty("dpaLevel", line.level);
        col->addSpacing(line.level > 0 ? 12 : 4);
        col->addWidget(l);
        col->addSpacing(2);
    }
    // Takes up the spare height when the text is shorter than the card, so the lines stay together
    // at the top.
    col->addStretch(1);
    scroll->setWidget(inner);
    cardCol->addWidget(scroll);
    return card;
}

QLabel* headline(const QString& text, QWidget* parent) {
    auto* l = startup::textLabel(text, parent, 24, QFont::DemiBold);
    l->setProperty("heading", true);
    return l;
}

// A checkbox row with a wrapping text; clicking the text toggles the box.
class CheckRow : public QWidget {
public:
    // Box and label are separate widgets because a QCheckBox does not wrap its own text. The box
    // is aligned to the top to stay beside the first line of a long statement.
    CheckRow(const char* name, const QString& text, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        row->addWidget(box, 0, Qt::AlignTop);
        label = startup::textLabel(text, this);
        label->setCursor(Qt::PointingHandCursor);
        row->addWidget(label, 1);
    }
    // Public so that the reading view can keep the box, restore its state and listen to its
    // toggled signal.
    QCheckBox* box = nullptr;
    QLabel* label = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        // toggle() also works on a disabled box, so without this test a click on the text could
        // change a confirmation while the signing request is running.
        if (box->isEnabled()) box->toggle();
    }
};

}  // namespace

QString safePdfName(const QString& proposed) {
    QString name = proposed;
    // Only what follows the last separator of any system.
    const int cut = std::max({name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':'))});
    // lastIndexOf gives -1 for a separator that does not occur, so cut is negative only when none
    // of the three does and the name is then kept whole.
    if (cut >= 0) name = name.mid(cut + 1);
    QString clean;
    // Besides line breaks and other control characters this drops invisible format characters,
    // such as the direction marks that can make a name read differently from what it is.
    for (const QChar ch : name)
        if (ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format) clean += ch;
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.'))) clean.remove(0, 1);
    // Trimmed a second time because removing the dots can bring a space to the front, as in ".
    // Vertrag".
    clean = clean.trimmed();
    // A proposal of ".pdf" has become "pdf" by now and would end up as "pdf.pdf". It is treated
    // like an empty one, and both become "AVV.pdf".
    if (clean.isEmpty() || clean.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) clean = QStringLiteral("AVV");
    if (!clean.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) clean += QStringLiteral(".pdf");
    return clean;
}

// Shows the start of the digest only: of a SHA-256 in 64 hex digits the first 16 appear, followed
// by an ellipsis. A digest shorter than 16 characters is shown whole and without one.
QString dpaVersionLine(const Doc& contract) {
    const QString sha = contractText(contract, "sha256");
    QString digest = sha.left(16);
    if (sha.size() >= 16) digest += QStringLiteral("…");
    return zelvori::tr("avv.version", "Version") + QLatin1Char(' ') + contractText(contract, "version") + QStringLiteral(" · SHA-256 ") + digest;
}

// ------------------------------------------------------------------ screen

DpaScreen::DpaScreen(Session& session, bool firstRun, bool accepted, QWidget* parent)
    : QWidget(parent), _session(session), _firstRun(firstRun), _accepted(accepted) {
    setObjectName(QStringLiteral("dpaScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    // An ordinary visit can be left with the back button, which reports false. The first run has
    // no way back, only the logout button further down, and the spacing here stands in for the
    // missing button.
    if (!firstRun) {
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("pageBack"));
        back->setAutoRaise(true);
        back->setIcon(zelvIcon("back", ZelvColors::of(this).text, 22));
        back->setIconSize(QSize(22, 22));
        connect(back, &QToolButton::clicked, this, [this] { _close(false); });
        row->addWidget(back);
    } else {
        row->addSpacing(8);
    }
    auto* title = new QLabel(zelvori::tr("avv.title", "Auftragsverarbeitungsvertrag (AVV)"), bar);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setProperty("heading", true);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    title->setFont(f);
    row->addWidget(title, 1);
    if (firstRun) {
        auto* logout = styledButton(zelvori::tr("avv.logout", "Abmelden"), kTextButton, bar);
        logout->setObjectName(QStringLiteral("avv_logout"));
        connect(logout, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _session.logout(false); });
        row->addWidget(logout);
    }
    outer->addWidget(bar);
    outer->addWidget(divider(this));

    QVBoxLayout* col = nullptr;
    outer->addWidget(startup::centeredColumn(this, 720, 20, &col), 1);
    // _rebuild puts its views into this column, so _host must be set before the first call. That
    // call shows the waiting view, which stays until _load has its reply.
    _host = col;
    _rebuild();
    // Dropping the task does not stop the coroutine. It runs on after the constructor returns and
    // may still be waiting when the screen is gone, hence the QPointer in _load.
    [[maybe_unused]] auto t = _load();
}

// Replaces the whole view with the one that fits the state. Call it after changing _contract or
// _acceptanceId; for changes within the reading view _refreshReading is enough and keeps the
// scroll position.
void DpaScreen::_rebuild() {
    if (_view) {
        _host->removeWidget(_view);
        _view->hide();
        // Deleted later rather than at once, because a button of the old view can be what led here
        // and may still be handling its click.
        _view->deleteLater();
    }
    QWidget* box = _host->parentWidget();
    // The order matters: _contract stays set after signing, so the acceptance has to be tested
    // first or the done view would never appear. The loading view takes the rest, a failed load
    // included.
    if (!_acceptanceId.isEmpty()) _view = _doneView();
    else if (_contract) _view = _readingView();
    else _view = _loadingView();
    _view->setParent(box);
    _host->insertWidget(0, _view);
    // The views are built without a parent, and setParent leaves a widget hidden, so it has to be
    // shown explicitly.
    _view->show();
}

// Serves two states: a busy ring while _error is empty, otherwise the error with a button that
// starts _load again.
QWidget* DpaScreen::_loadingView() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("avv_loading"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 40, 0, 0);
    col->setSpacing(12);
    if (_error.isEmpty()) {
        col->addWidget(new startup::BusyRing(32, 3, w), 0, Qt::AlignHCenter);
    } else {
        auto* err = startup::errorLabel(w);
        startup::setErrorText(err, _error);
        err->setAlignment(Qt::AlignCenter);
        col->addWidget(err);
        auto* retry = styledButton(zelvori::tr("avv.retry", "Erneut versuchen"), kOutlined, w);
        retry->setObjectName(QStringLiteral("avv_retry"));
        connect(retry, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _load(); });
        col->addWidget(retry, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return w;
}

QWidget* DpaScreen::_readingView() {
    // Needs a loaded contract. _rebuild takes this branch only when _contract is set.
    const Doc& contract = *_contract;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("avv_reading"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(startup::textLabel(
        zelvori::tr("avv.intro", "Bevor dein Betrieb freigeschaltet wird, schließt du den AVV für Zelvori elektronisch ab. Bitte lies den Vertrag vollständig."),
        w));
    col->addSpacing(8);
    col->addWidget(startup::textLabel(
        zelvori::tr("avv.binding", "Rechtlich maßgeblich ist die deutsche Fassung. Andere Sprachen sind nur Lesehilfen."), w, 0, QFont::DemiBold));
    if (dpaIsDraft(contract)) {
        col->addSpacing(8);
        auto* draft = startup::textLabel(zelvori::tr("avv.draft", "ENTWURF – noch nicht rechtlich freigegeben (nur Testbetrieb)."), w, 0, QFont::Bold);
        draft->setObjectName(QStringLiteral("avv_draft"));
        draft->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).danger.name()));
        col->addWidget(draft);
    }
    col->addSpacing(12);
    col->addWidget(contractCard(contract, w));
    col->addSpacing(8);
    auto* version = startup::textLabel(dpaVersionLine(contract), w, 12);
    version->setObjectName(QStringLiteral("avv_version"));
    version->setProperty("muted", true);
    col->addWidget(version);
    col->addSpacing(12);
    auto* download = styledButton(zelvori::tr("avv.download", "Vertrag als PDF speichern"), kOutlined, w);
    download->setObjectName(QStringLiteral("avv_download"));
    connect(download, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _save("contract_pdf"); });
    col->addWidget(download, 0, Qt::AlignLeft);
    col->addSpacing(12);
    // An agreement that is already accepted offers its receipt here. The boxes and the sign button
    // are built only for one that is still open.
    if (_accepted) {
        auto* receipt = styledButton(zelvori::tr("avv.receipt", "Abschlussbeleg (PDF) speichern"), kOutlined, w);
        receipt->setObjectName(QStringLiteral("avv_receipt"));
        connect(receipt, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _save("receipt_pdf"); });
        col->addWidget(receipt, 0, Qt::AlignLeft);
        col->addSpacing(8);
        _errorLabel = startup::errorLabel(w);
        col->addWidget(_errorLabel);
    } else {
        auto* auth = new CheckRow("avv_check_auth",
                                  zelvori::tr("avv.check_auth", "Ich bestätige, dass ich berechtigt bin, den Kennelbetreiber (Verantwortlichen) zu vertreten."), w);
        auto* accept = new CheckRow("avv_check_accept",
                                    zelvori::tr("avv.check_accept", "Ich stimme dem AVV (Version {v}) zu.", Doc{{"v", contractText(contract, "version").toStdString()}}), w);
        _auth = auth->box;
        _accept = accept->box;
        // The confirmations live in the screen, so ticks survive a rebuild of the view. They are
        // restored before the signals are connected, as a toggled signal at this point would run
        // _refreshReading before the sign button exists.
        _auth->setChecked(_confirmAuth);
        _accept->setChecked(_confirmAccept);
        connect(_auth, &QCheckBox::toggled, this, [this](bool on) {
            _confirmAuth = on;
            _refreshReading();
        });
        connect(_accept, &QCheckBox::toggled, this, [this](bool on) {
            _confirmAccept = on;
            _refreshReading();
        });
        col->addWidget(auth);
        col->addWidget(accept);
        col->addSpacing(8);
        _errorLabel = startup::errorLabel(w);
        col->addWidget(_errorLabel);
        col->addSpacing(8);
        _signButton = new startup::BusyButton(zelvori::tr("avv.sign", "AVV verbindlich abschließen"), kFilled, 18, w);
        _signButton->button()->setObjectName(QStringLiteral("avv_sign"));
        connect(_signButton->button(), &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _sign(); });
        col->addWidget(_signButton);
    }
    col->addStretch(1);
    _refreshReading();
    return w;
}

// Brings the reading view in line with _error, _busy and the confirmations without rebuilding it.
// Each widget is tested because the accepted form has neither boxes nor a sign button.
void DpaScreen::_refreshReading() {
    if (_errorLabel) startup::setErrorText(_errorLabel, _error);
    if (_auth) _auth->setEnabled(!_busy);
    if (_accept) _accept->setEnabled(!_busy);
    if (_signButton) {
        _signButton->setBusy(_busy);
        // Set after setBusy so that this condition has the last word: signing takes both ticks and
        // no request under way.
        _signButton->button()->setEnabled(_confirmAuth && _confirmAccept && !_busy);
    }
}

QWidget* DpaScreen::_doneView() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("avv_done"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(headline(zelvori::tr("avv.done", "AVV abgeschlossen"), w));
    col->addSpacing(12);
    auto* body = startup::textLabel(zelvori::tr("avv.done_body", "Abschluss-ID: {id}. Vertrag und Beleg kannst du jederzeit unter Einstellungen abrufen.",
                                                Doc{{"id", _acceptanceId.toStdString()}}),
                                    w);
    body->setObjectName(QStringLiteral("avv_done_body"));
    // Lets the user select and copy the acceptance ID.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(body);
    col->addSpacing(16);
    auto* receipt = styledButton(zelvori::tr("avv.receipt", "Abschlussbeleg (PDF) speichern"), kOutlined, w);
    receipt->setObjectName(QStringLiteral("avv_receipt"));
    connect(receipt, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _save("receipt_pdf"); });
    col->addWidget(receipt, 0, Qt::AlignLeft);
    col->addSpacing(8);
    // _save writes its failures straight to this label while the done view is showing.
    _errorLabel = startup::errorLabel(w);
    startup::setErrorText(_errorLabel, _error);
    col->addWidget(_errorLabel);
    col->addSpacing(8);
    auto* next = styledButton(zelvori::tr("avv.continue", "Weiter"), kFilled, w);
    next->setObjectName(QStringLiteral("avv_continue"));
    connect(next, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _finish(); });
    col->addWidget(next, 0, Qt::AlignLeft);
    col->addStretch(1);
    return w;
}

QCoro::Task<> DpaScreen::_load() {
    QPointer<DpaScreen> self(this);
    Doc body = dpaTextBody(kennelId(), AppSettings::instance().lang());
    const DpaReply reply = co_await getDpa(_session.rest(), std::move(body));
    // The screen may have been closed during the request. No member may be touched before this
    // test.
    if (!self) co_return;
    if (dpaOk(reply)) {
        // Copied out of the reply, which ends with this coroutine, while the views keep reading
        // the contract.
        _contract = *reply.second;
        _error.clear();
    } else {
        _error = dpaErrorText(reply.first, reply.second, kDpaLoadFailed);
    }
    // A reply that arrives after signing must not replace the done view or its acceptance ID.
    if (_acceptanceId.isEmpty()) _rebuild();
}

QCoro::Task<> DpaScreen::_sign() {
    // _busy is set before the first wait, so a second click during the request ends here and one
    // acceptance is sent at a time.
    if (!_contract || _busy) co_return;
    QPointer<DpaScreen> self(this);
    _busy = true;
    _error.clear();
    _refreshReading();
    // Built from the loaded contract that the reading view displays, together with the two ticks
    // as they stand at the click.
    Doc body = dpaAcceptBodyFor(kennelId(), *_contract, _confirmAuth, _confirmAccept);
    const DpaReply reply = co_await acceptDpa(_session.rest(), std::move(body));
    if (!self) co_return;
    _busy = false;
    if (dpaOk(reply)) {
        _acceptanceId = QString::fromStdString(str(*reply.second, "acceptanceId"));
        if (!_acceptanceId.isEmpty()) {
            _rebuild();
            // Leaves at once, as _refreshReading is meant for the reading view, which _rebuild has
            // just replaced.
            co_return;
        }
    } else {
        _error = dpaErrorText(reply.first, reply.second, kDpaSignFailed);
    }
    _refreshReading();
}

// Fetches one PDF, "contract_pdf" or "receipt_pdf", and stores it where the user chooses. The kind
// is taken by value because the coroutine needs it again after its first wait, when a caller's
// string could be gone.
QCoro::Task<> DpaScreen::_save(std::string kind) {
    QPointer<DpaScreen> self(this);
    const std::string version = _contract ? asText(_contract->value("version", Doc())) : std::string();
    // Without a contract, or with one that has no version, an empty string is passed, whatever
    // asText makes of a null value.
    Doc body = dpaPdfBody(kennelId(), kind, _contract && _contract->contains("version") ? version : std::string());
    const DpaReply reply = co_await getDpa(_session.rest(), std::move(body));
    if (!dpaOk(reply)) {
        if (self) {
            _error = dpaErrorText(reply.first, reply.second, kDpaDownloadFailed);
            // In the reading view the error goes through _refreshReading. The done view has only
            // its label to update.
            if (_acceptanceId.isEmpty()) _refreshReading();
            else if (_errorLabel) startup::setErrorText(_errorLabel, _error);
        }
        co_return;
    }
    // Holds the file's bytes first and the proposed name second. From here on the coroutine uses
    // locals only, which is what lets it continue without the screen.
    const auto pdf = dpaPdf(*reply.second);
    if (!pdf) co_return;
    // The save dialog opens even when the screen has gone meanwhile.
    engine::Value filters = engine::Value::array();
    filters.push_back("PDF (*.pdf)");
    engine::Value args = engine::Value::object();
    args["title"] = zelvori::tr(kind == "receipt_pdf" ? "avv.receipt" : "avv.download",
                                kind == "receipt_pdf" ? "Abschlussbeleg (PDF) speichern" : "Vertrag als PDF speichern")
                        .toStdString();
    args["suggestedName"] = safePdfName(pdf->second).toStdString();
    args["filters"] = filters;
    args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const PlatformResult chosen = co_await callPlatform(engine::kFileSelectorChannel, "saveFile", args);
    // A failed call, an answer that is not a string and an empty path all end here with nothing
    // written.
    if (!chosen.ok() || !chosen.value.is_string() || chosen.value.get<std::string>().empty()) co_return;
    QSaveFile file(QString::fromStdString(chosen.value.get<std::string>()));
    // QSaveFile writes to a temporary file and replaces the target on commit. If opening or
    // writing fails or falls short, commit is skipped and a file already at that path keeps its
    // content.
    if (file.open(QIODevice::WriteOnly) && file.write(pdf->first) == pdf->first.size()) file.commit();
}

QCoro::Task<> DpaScreen::_finish() {
    // On the first run the session takes over and finished is not emitted. Nothing of the screen
    // is used after the wait, so it may be gone by then.
    if (_firstRun) {
        co_await _session.dpaDone();
        co_return;
    }
    _close(true);
}

void DpaScreen::_close(bool result) {
    // Listeners get the result while the screen is still in place, before its page is popped or
    // its window closed.
    emit finished(result);
    // Pops only when the top page is this screen or contains it, so a page lying above it is not
    // removed by mistake.
    if (auto* stack = PageStack::of(this); stack && stack->top() && (stack->top() == this || stack->top()->isAncestorOf(this))) {
        stack->pop();
    } else if (isWindow()) {
        close();
    }
}

// ------------------------------------------------------------------ card

DpaCard::DpaCard(Session& session, bool hideWhenDone, QWidget* parent) : QWidget(parent), _session(session), _hideWhenDone(hideWhenDone) {
    setObjectName(QStringLiteral("dpaCard"));
    _host = new QVBoxLayout(this);
    _host->setContentsMargins(0, 0, 0, 0);
    // Sets the card's visibility before anything has been read, so it does not appear with an open
    // text that the read may prove wrong.
    _rebuild();
    [[maybe_unused]] auto t = _read();
}

void DpaCard::_rebuild() {
    if (_card) {
        _host->removeWidget(_card);
        _card->hide();
        _card->deleteLater();
    }
    // Shown only after a successful read and only to an admin. With _hideWhenDone set, a signed
    // agreement hides the card too, leaving it as a mere reminder.
    _shown = _loaded && _session.role() == Role::admin && !(_hideWhenDone && _dpa);
    setVisible(_shown);
    // A hidden card builds no content. A later _rebuild creates it once the conditions hold.
    if (!_shown) return;
    const auto& c = ZelvColors::of(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("avv_card"));
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("avv_card_icon"));
    icon->setProperty("iconName", _dpa ? "verified" : "description");
    icon->setPixmap(zelvIconPixmap(_dpa ? "verified" : "description", _dpa ? c.accent : c.accent2, 24, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(zelvori::tr("avv.card.title", "Auftragsverarbeitungsvertrag (AVV)"), card);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setWordWrap(true);
    texts->addWidget(title);
    QString sub;
    if (_dpa) {
        const Doc* v = field(*_dpa, "version");
        const std::string at = str(*_dpa, "acceptedAtUtc");
        Doc params = Doc::object();
        params["v"] = v ? asText(*v) : std::string();
        // Keeps the day and drops the time after the "T". Without a "T", find gives npos and
        // substr returns the whole text.
        params["at"] = at.substr(0, at.find('T'));
        sub = zelvori::tr("avv.card.ok", "Abgeschlossen: Version {v}, {at}", params);
    } else {
        sub = zelvori::tr("avv.card.open",
                          "Noch nicht abgeschlossen. Bitte als Admin den AVV abschließen. Die App bleibt bis dahin unverändert nutzbar.");
    }
    auto* subtitle = new QLabel(sub, card);
    subtitle->setObjectName(QStringLiteral("avv_card_subtitle"));
    subtitle->setProperty("muted", true);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* open = styledButton(_dpa ? zelvori::tr("avv.card.view", "Ansehen") : zelvori::tr("avv.card.sign", "Abschließen"), kTextButton, card);
    open->setObjectName(QStringLiteral("avv_card_open"));
    connect(open, &QPushButton::clicked, this, &DpaCard::_open);
    row->addWidget(open, 0, Qt::AlignVCenter);
    _card = card;
    _host->addWidget(card);
    card->show();
}

// Reads the kennel's record and redraws the card. It runs from the constructor and again after a
// visit to the screen.
QCoro::Task<> DpaCard::_read() {
    QPointer<DpaCard> self(this);
    try {
        const std::optional<Doc> kennel = co_await _session.rest().getDoc("kennels/" + kennelId());
        if (!self) co_return;
        const Doc* dpa = kennel ? field(*kennel, "dpa") : nullptr;
        // Only an object counts as a signed agreement. A missing kennel, a missing field or a
        // value of another type leaves _dpa empty, and the card shows its open text.
        _dpa = dpa && dpa->is_object() ? std::optional<Doc>(*dpa) : std::nullopt;
        _loaded = true;
        _rebuild();
    } catch (const std::exception&) {
    }
    // Emitted after a failure as well, so a listener waiting for the read is not left hanging. The
    // card is tested again because the exception path arrives here without a test.
    if (self) emit readDone();
}

void DpaCard::_open() {
    auto* screen = new DpaScreen(_session, false, _dpa.has_value());
    QPointer<DpaCard> self(this);
    // Tied to the screen's destruction rather than to its finished signal, so the card reads again
    // however the screen was left, by the back button, after signing or by closing its window.
    connect(screen, &QObject::destroyed, this, [self] {
        if (self) [[maybe_unused]] auto t = self->_read();
    });
    if (PageStack::of(this)) {
        pushPage(this, screen);
    } else {
        // Outside a page stack the screen is a window of its own. Without this attribute closing
        // would only hide it, destroyed would not fire and the card would keep its old text.
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->resize(760, 720);
        screen->show();
    }
}

}  // namespace zelvori
