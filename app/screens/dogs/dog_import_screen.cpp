#include "screens/dogs/dog_import_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "dogs/dog_fields.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/file_pick.h"
#include "screens/shell/page_stack.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

namespace zelvori::screens {

namespace {


// A round mark: a tick for rows that will be created, a minus for the rest.
QPixmap stateMark(bool create, const QColor& color, qreal dpr) {
    const int size = 28;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QRectF(3, 3, 22, 22));
    if (create) p.drawPolyline(QPolygonF({QPointF(9, 14.5), QPointF(12.5, 18), QPointF(19, 10.5)}));
    else p.drawLine(QPointF(9, 14), QPointF(19, 14));
    return pm;
}

QIcon uploadIcon(const QColor& color) {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(8, 4), QPointF(21, 4), QPointF(28, 11), QPointF(28, 32), QPointF(8, 32), QPointF(8, 4)}));
    p.drawLine(QPointF(18, 27), QPointF(18, 15));
    p.drawPolyline(QPolygonF({QPointF(13, 19), QPointF(18, 14), QPointF(23, 19)}));
    return QIcon(pm);
}

std::string fieldText(const Doc& fields, const char* key) {
    return fields.is_object() && fields.contains(key) ? asText(fields[key]) : std::string();
}

}  // namespace

DogImportScreen::DogImportScreen(Session& session, QWidget* parent) : DogImportScreen(session.repo(), parent) {}

DogImportScreen::DogImportScreen(DogRepository* repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("DogImportScreen"));
    const ZelvColors& c = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = new QPushButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setIcon(zelvIcon("back", c.text, 22));
    back->setIconSize(QSize(22, 22));
    connect(back, &QPushButton::clicked, this, &DogImportScreen::closePage);
    auto* title = new QLabel(zelvori::tr("dimp.title", "Hunde importieren"));
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(16, 8, 16, 16);
    lay->setSpacing(12);
    auto* intro = new QLabel(zelvori::tr("dimp.intro", "Wähle eine CSV-Datei. Du siehst zuerst eine Vorschau, es wird "
                                                       "nichts ohne deine Bestätigung angelegt."));
    intro->setWordWrap(true);
    lay->addWidget(intro);
    _pickButton = styledButton(zelvori::tr("dimp.pick", "Datei wählen"), kOutlined);
    _pickButton->setObjectName(QStringLiteral("pickFile"));
    _pickButton->setIcon(uploadIcon(c.accent));
    connect(_pickButton, &QPushButton::clicked, this, [this] {
        auto t = _pick();
        Q_UNUSED(t);
    });
    lay->addWidget(_pickButton, 0, Qt::AlignLeft);
    _errorLabel = new QLabel;
    _errorLabel->setObjectName(QStringLiteral("importError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.danger.name()));
    lay->addWidget(_errorLabel);

    _preview = new QWidget;
    auto* pv = new QVBoxLayout(_preview);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    _summary = new QLabel;
    _summary->setObjectName(QStringLiteral("importSummary"));
    _summary->setWordWrap(true);
    QFont sf = _summary->font();
    sf.setWeight(QFont::DemiBold);
    _summary->setFont(sf);
    pv->addWidget(_summary);
    _ignoredLabel = new QLabel;
    _ignoredLabel->setObjectName(QStringLiteral("importIgnored"));
    _ignoredLabel->setWordWrap(true);
    _ignoredLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.warn.name()));
    pv->addWidget(_ignoredLabel);
    _cards = new QVBoxLayout;
    _cards->setSpacing(6);
    pv->addLayout(_cards);
    _goButton = styledButton(QString(), kFilled);
    _goButton->setObjectName(QStringLiteral("importGo"));
    _goButton->setIcon(zelvIcon("check", c.onAccent(), 18));
    connect(_goButton, &QPushButton::clicked, this, [this] {
        auto t = _go();
        Q_UNUSED(t);
    });
    pv->addWidget(_goButton, 0, Qt::AlignLeft);
    lay->addWidget(_preview);
    lay->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    refresh();
}

QString DogImportScreen::_stateText(dogs::ImportState state) {
    switch (state) {
    case dogs::ImportState::create: return zelvori::tr("dimp.s_create", "wird angelegt");
    case dogs::ImportState::duplicate: return zelvori::tr("dimp.s_dup", "schon vorhanden (Name oder Chip)");
    case dogs::ImportState::noName: return zelvori::tr("dimp.s_noname", "ohne Name, wird übersprungen");
    }
    return {};
}

QCoro::Task<> DogImportScreen::_pick() {
    if (_busy) co_return;
    QPointer<DogImportScreen> self(this);
    const std::optional<QString> path = co_await pickFileToOpen(zelvori::tr("dimp.pick", "Datei wählen"));
    if (!self || self->_busy || !path) co_return;
    self->loadFile(*path);
}

void DogImportScreen::loadFile(const QString& path) {
    QFile file(path);
    // The size is checked before anything is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > dogs::kMaxImportBytes) {
        _plan.reset();
        _error = dogs::importErrorText("read");
        refresh();
        return;
    }
    loadBytes(file.readAll());
}

void DogImportScreen::loadBytes(const QByteArray& bytes) {
    if (_busy) return;
    try {
        if (bytes.size() > dogs::kMaxImportBytes) throw std::runtime_error("too large");
        const QString text = dogs::decodeImportBytes(bytes);
        dogs::ImportParse parse = dogs::parseDogCsv(text, zelvori::now());
        _ignored = parse.ignoredColumns;
        if (parse.error) {
            _plan.reset();
            _error = dogs::importErrorText(*parse.error);
        } else if (!_repo) {
            _plan.reset();
            _error = dogs::importErrorText("read");
        } else {
            _plan = dogs::planDogImport(parse.rows, _repo->dogs());
            _error.reset();
        }
    } catch (const std::exception& e) {
        qWarning() << "dog import: file not readable:" << e.what();
        _plan.reset();
        _error = dogs::importErrorText("read");
    }
    refresh();
}

std::vector<std::pair<QString, QString>> DogImportScreen::cardTexts() const {
    std::vector<std::pair<QString, QString>> out;
    if (!_plan) return out;
    for (const auto& e : *_plan) {
        const Doc& f = e.row.fields;
        const std::string name = fieldText(f, "name");
        QStringList lines;
        lines << _stateText(e.state);
        QStringList facts;
        // The sex in the member's language ("Mâle"); breed names stand as they are.
        if (!fieldText(f, "gender").empty()) facts << dogs::genderLabel(f["gender"]);
        for (const char* key : {"breed", "birth", "chip"})
            if (!fieldText(f, key).empty()) facts << qs(fieldText(f, key));
        lines << facts.join(QStringLiteral(" · "));
        if (!e.row.sire.empty() || !e.row.dam.empty())
            lines << (e.row.sire.empty() ? QStringLiteral("?") : qs(e.row.sire)) + QStringLiteral(" × ") +
                         (e.row.dam.empty() ? QStringLiteral("?") : qs(e.row.dam));
        for (const auto& w : e.row.warnings) lines << QStringLiteral("⚠ ") + dogs::importWarnText(w, e.row);
        lines.removeAll(QString());
        out.emplace_back(name.empty() ? QStringLiteral("–") : qs(name), lines.join(QLatin1Char('\n')));
    }
    return out;
}

void DogImportScreen::refresh() {
    const ZelvColors& c = ZelvColors::of(this);
    _pickButton->setEnabled(!_busy);
    _errorLabel->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _preview->setVisible(_plan.has_value());
    while (QLayoutItem* item = _cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!_plan) return;
    _ignoredLabel->setText(dogs::importIgnoredText(_ignored));
    _ignoredLabel->setVisible(!_ignored.empty());

    int create = 0, dup = 0, noName = 0;
    for (const auto& e : *_plan) {
        if (e.state == dogs::ImportState::create) ++create;
        else if (e.state == dogs::ImportState::duplicate) ++dup;
        else ++noName;
    }
    Doc p = Doc::object();
    p["c"] = create;
    p["d"] = dup;
    p["x"] = noName;
    _summary->setText(zelvori::trCount("dimp.summary", static_cast<long long>(_plan->size()),
                                        "{n} Zeilen gelesen: {c} werden angelegt, {d} schon vorhanden, {x} ohne Name.", p));

    const auto texts = cardTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool isCreate = (*_plan)[i].state == dogs::ImportState::create;
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("importRow"));
        card->setStyleSheet(QStringLiteral("#importRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(c.surface.name(), c.border.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto* mark = new QLabel;
        mark->setObjectName(isCreate ? QStringLiteral("markCreate") : QStringLiteral("markSkip"));
        mark->setPixmap(stateMark(isCreate, isCreate ? c.accent : c.muted, devicePixelRatioF()));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* textBox = new QVBoxLayout;
        textBox->setSpacing(2);
        auto* title = new QLabel(texts[i].first);
        title->setObjectName(QStringLiteral("rowTitle"));
        QFont tf = title->font();
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        auto* sub = new QLabel(texts[i].second);
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        textBox->addWidget(title);
        textBox->addWidget(sub);
        row->addLayout(textBox, 1);
        _cards->addWidget(card);
    }
    _goButton->setText(zelvori::trCount("dimp.go", create, "{n} Hunde anlegen"));
    _goButton->setEnabled(create > 0 && !_busy);
}

QCoro::Task<> DogImportScreen::_go() {
    if (!_plan || _busy || !_repo) co_return;
    _busy = true;
    refresh();
    QPointer<DogImportScreen> self(this);
    const std::vector<dogs::PlanEntry> plan = *_plan;
    dogs::ImportResult result;
    try {
        result = dogs::applyDogImportTo(plan, *_repo);
    } catch (const std::exception& e) {
        // The dogs created so far stay; the page stays busy and says so.
        qWarning() << "dog import failed part way:" << e.what();
        if (self) {
            self->_error = dogs::importErrorText("read");
            self->refresh();
        }
        co_return;
    }
    if (!self || !self->isVisible()) co_return;
    showToast(self, zelvori::trCount("dimp.done", result.created, "{n} Hunde angelegt."));
    if (!result.nameOnlyParents.empty()) {
        QStringList entries;
        for (const auto& e : result.nameOnlyParents) entries << qs(e);
        Doc q = Doc::object();
        q["l"] = entries.join(QStringLiteral("; ")).toStdString();
        QPointer<ZelvDialog> d = new ZelvDialog(self);
        d->setObjectName(QStringLiteral("parentsDialog"));
        d->setAttribute(Qt::WA_DeleteOnClose);
        auto* text = new QLabel(zelvori::tr("dimp.parents", "Eltern, die nur als Name übernommen werden: {l}", q));
        text->setObjectName(QStringLiteral("parentsText"));
        text->setWordWrap(true);
        d->setContent(text);
        auto* ok = styledButton(QStringLiteral("OK"), kTextButton);
        ok->setObjectName(QStringLiteral("okButton"));
        QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
        d->addAction(ok);
        co_await ZelvDialog::openAndWait(d);
    }
    if (self && self->isVisible()) self->closePage();
}

void DogImportScreen::closePage() {
    emit finished();
    if (PageStack* stack = PageStack::of(this); stack && stack->top() == this) {
        stack->pop();
        return;
    }
    // Pushed by the page registry's pusher: the page closes itself.
    if (parentWidget() == nullptr) {
        setAttribute(Qt::WA_DeleteOnClose);
        close();
        return;
    }
    hide();
    deleteLater();
}

}  // namespace zelvori::screens
