#include "screens/history/history_screen.h"

#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_fields.h"
#include "export/training_csv.h"
#include "handover/handover.h"
#include "screens/common/page_registry.h"
#include "screens/handover/handover_screen.h"
#include "training/tour_members.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr int kHistoryPage = 100;

// Runs `fn` on a left click of the widget it is installed on.
class HistTap : public QObject {
public:
    HistTap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) {
        w->installEventFilter(this);
        w->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// One style sheet on the list by property: a sheet per row makes a page of
// a hundred rows slow to build.
QString histStyle(const ZelvColors& c) {
    return QStringLiteral("QFrame[histCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 10px; }"
                          "QLabel[histHeading=\"true\"] { font-weight: bold; padding-top: 6px; }")
        .arg(c.surface.name(), c.border.name());
}

QLabel* histLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A colour emoji drawn anew in every row costs a font decode each time, so
// each icon is drawn once and shown as a picture.
QPixmap histIconPixmap(const QString& icon, const QFont& base, qreal dpr, int pointSize = 20) {
    static std::map<std::pair<QString, int>, QPixmap> cache;
    const int key = qRound(dpr * 100) * 1000 + pointSize;
    auto it = cache.find({icon, key});
    if (it != cache.end()) return it->second;
    QFont f = base;
    f.setPointSize(pointSize);
    const QFontMetrics fm(f);
    const QSize size(std::max(fm.horizontalAdvance(icon), fm.height()), fm.height());
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(f);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, icon);
    p.end();
    cache.emplace(std::make_pair(icon, key), pm);
    return pm;
}

std::vector<PickItem> histDogItems(const DogRepository& repo) {
    std::vector<PickItem> items;
    for (const auto& [id, d] : repo.sorted()) items.push_back({id, qs(str(d, "name")), qs(asText(d.value("chip", Doc())))});
    return items;
}

}  // namespace

HistoryScreen::HistoryScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _header = new QWidget(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(16, 8, 8, 8);
    auto* title = histLabel(zelvori::tr("nav.history", "Verlauf"), _header, "pageTitle");
    title->setProperty("heading", true);
    head->addWidget(title, 1);
    _exportButton = new QToolButton(_header);
    _exportButton->setObjectName(QStringLiteral("historyExport"));
    _exportButton->setAutoRaise(true);
    _exportButton->setIcon(zelvIcon("download", ZelvColors::of(this).text, 22));
    _exportButton->setIconSize(QSize(22, 22));
    _exportButton->setToolTip(zelvori::tr("ui.trainingsverlauf_als_c_55", "Trainingsverlauf als CSV"));
    // Each press starts an export of its own; the page stays usable meanwhile.
    connect(_exportButton, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = _exportCsv(); });
    head->addWidget(_exportButton);
    outer->addWidget(_header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setStyleSheet(histStyle(ZelvColors::of(this)));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(8);

    _picker = new SearchPickerField(zelvori::tr("ped.g0", "Hund"), histDogItems(_repo), std::nullopt,
                                    [this](std::optional<std::string> id) { setDog(std::move(id)); }, true, content);
    _picker->setObjectName(QStringLiteral("historyDog"));
    watchSettings(_picker, [p = _picker] { p->setLabel(zelvori::tr("ped.g0", "Hund")); });
    col->addWidget(_picker);

    auto* chipRow = new QWidget(content);
    auto* flow = new FlowLayout(chipRow, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto addChip = [&](std::optional<std::string> key, const QString& text) {
        auto* b = styledButton(text, kChip, chipRow);
        b->setObjectName(QStringLiteral("kindChip_") + qs(key.value_or("all")));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (!key || _kind == key) setKind(std::nullopt);
            else setKind(key);
        });
        flow->addWidget(b);
        _chips.emplace_back(key, b);
    };
    addChip(std::nullopt, zelvori::tr("ui.alle_arten_56", "Alle Arten"));
    for (const auto& [key, label] : history::historyKinds()) addChip(key, label);
    // The chips stay while the list is rebuilt: they follow the language themselves.
    watchSettings(chipRow, [this] {
        for (const auto& [key, button] : _chips) {
            if (!key) button->setText(zelvori::tr("ui.alle_arten_56", "Alle Arten"));
            for (const auto& [kind, label] : history::historyKinds())
                if (key == kind) button->setText(label);
        }
    });
    col->addWidget(chipRow);

    _list = new QWidget(content);
    _list->setObjectName(QStringLiteral("historyList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(6);
    col->addWidget(_list);
    col->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    connect(&_repo, &DogRepository::changed, this, [this] {
        _picker->setItems(histDogItems(_repo));
        rebuild();
    });
    rebuild();
    [[maybe_unused]] auto t = _readDirectory();
}

void HistoryScreen::setDog(std::optional<std::string> dog) {
    _dog = std::move(dog);
    if (_picker->value() != _dog) _picker->setValue(_dog);
    rebuild();
}

void HistoryScreen::setKind(std::optional<std::string> kind) {
    _kind = std::move(kind);
    rebuild();
}

void HistoryScreen::showMore() {
    _limit += kHistoryPage;
    rebuild();
}

void HistoryScreen::_refreshChips() {
    for (const auto& [key, b] : _chips) b->setChecked(key == _kind);
}

void HistoryScreen::rebuild() {
    _refreshChips();
    history::HistoryInput in;
    in.care = &_repo.collection("care");
    auto values = [this](const char* coll) {
        std::vector<Doc> out;
        for (const auto& [id, d] : _repo.collection(coll)) out.push_back(d);
        return out;
    };
    in.observations = values("observations");
    in.medLog = values("medLog");
    in.messages = values("messages");
    in.contacts = values("contacts");
    in.trainings = handover::withIds(_repo.collection("trainings"));
    in.tasks = handover::withIds(_repo.collection("tasks"));
    const std::string uid = _repo.uid();
    for (const auto& [id, n] : _repo.collection("quicknotes"))
        if (!uid.empty() && str(n, "by") == uid) in.quickNotes.push_back(n);
    if (_haveDirectory) in.directory = &_directory;
    std::vector<history::HistEvent> all =
        history::buildHistory(in, _dog, [this](const std::string& id) { return _repo.nameOf(id); });
    _events.clear();
    for (auto& e : all)
        if (!_kind || e.type == *_kind) _events.push_back(std::move(e));

    // Replace the rows; only the shown ones are built.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_events.empty()) {
        auto* none = histLabel(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."), _list, "historyEmpty");
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("muted", true);
        _listLayout->addWidget(none);
        return;
    }
    const std::size_t shown = std::min<std::size_t>(_events.size(), static_cast<std::size_t>(std::max(_limit, 0)));
    const DocMap& dogs = _repo.dogs();
    for (std::size_t i = 0; i < shown; ++i) {
        const history::HistEvent& e = _events[i];
        if (i == 0 || e.date != _events[i - 1].date) {
            auto* heading = histLabel(dogs::formatDate(e.date), _list, "historyDay");
            heading->setProperty("histHeading", true);
            _listLayout->addWidget(heading);
        }
        auto* row = new QFrame(_list);
        row->setObjectName(QStringLiteral("historyRow"));
        row->setProperty("histCard", true);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("historyIcon"));
        icon->setAccessibleName(e.icon);
        icon->setPixmap(histIconPixmap(e.icon, icon->font(), devicePixelRatioF()));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QString title;
        if (!e.time.empty()) title += qs(e.time) + QStringLiteral("  ");
        if (e.dogId) title += qs(_repo.nameOf(*e.dogId)) + QStringLiteral(" · ");
        title += e.title;
        texts->addWidget(histLabel(title, row, "historyTitle"));
        if (!e.detail.isEmpty()) {
            auto* sub = histLabel(e.detail, row, "historySubtitle");
            sub->setProperty("muted", true);
            texts->addWidget(sub);
        }
        if (!e.by.isEmpty()) {
            // The person line's pictogram as a picture: shaping a colour emoji
            // in every wrapped label made a page of rows take a second.
            auto* byRow = new QHBoxLayout();
            byRow->setSpacing(4);
            auto* person = new QLabel(row);
            person->setAccessibleName(QStringLiteral("👤"));
            person->setPixmap(histIconPixmap(QStringLiteral("👤"), person->font(), devicePixelRatioF(), std::max(1, person->font().pointSize())));
            byRow->addWidget(person, 0, Qt::AlignTop);
            auto* by = histLabel(e.by, row, "historyBy");
            by->setProperty("muted", true);
            byRow->addWidget(by, 1);
            texts->addLayout(byRow);
        }
        h->addLayout(texts, 1);
        const bool opensTarget = (e.type == "run" || e.type == "task") && e.id;
        const bool opensDog = !opensTarget && e.dogId && dogs.count(*e.dogId);
        if (opensTarget || opensDog) {
            row->setProperty("tappable", true);
            const history::HistEvent copy = e;
            new HistTap(row, [this, copy] {
                // Queued: the page it opens may change the repository and so rebuild this list.
                QMetaObject::invokeMethod(this, [this, copy] { _open(copy); }, Qt::QueuedConnection);
            });
        }
        _listLayout->addWidget(row);
    }
    if (_events.size() > shown) {
        Doc p = Doc::object();
        p["p1"] = static_cast<long long>(_events.size() - shown);
        auto* more = styledButton(zelvori::tr("ux.mehr_anzeigen_40", "Mehr anzeigen ({p1})", p), kOutlined, _list);
        more->setObjectName(QStringLiteral("historyMore"));
        connect(more, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { showMore(); }, Qt::QueuedConnection); });
        _listLayout->addWidget(more);
    }
}

void HistoryScreen::_open(const history::HistEvent& e) {
    if ((e.type == "run" || e.type == "task") && e.id) {
        handover::HandoverLine line;
        line.level = 1;
        line.target = e.type == "run" ? "training" : "tasks";
        line.id = e.id;
        openHandoverTarget(this, _repo, line);
        return;
    }
    if (e.dogId && _repo.dogs().count(*e.dogId)) {
        Doc args = Doc::object();
        args["dogId"] = *e.dogId;
        openPage(this, "DogDetailScreen", _repo, args, qs(_repo.nameOf(*e.dogId)));
    }
}

QCoro::Task<> HistoryScreen::_readDirectory() {
    QPointer<HistoryScreen> self(this);
    QPointer<FirebaseRest> rest(_repo.rest());
    if (!rest) co_return;
    DirectoryNames names = co_await memberDirectory(rest.data(), kennelId());
    if (!self || names.empty()) co_return;
    _directory = std::move(names);
    _haveDirectory = true;
    rebuild();
}

QCoro::Task<> HistoryScreen::_exportCsv() {
    QPointer<HistoryScreen> self(this);
    // What is exported is fixed at the press: the dog chosen then, the trainings stored then.
    std::vector<Doc> trainings;
    std::map<std::string, QString> dogNames;
    for (const auto& [id, t] : _repo.collection("trainings")) {
        const Doc& dogIds = list(t, "dogIds");
        bool listed = !_dog;
        for (const Doc& d : dogIds) {
            const std::string dogId = asText(d);
            if (_dog && dogId == *_dog) listed = true;
            dogNames.emplace(dogId, qs(_repo.nameOf(dogId)));
        }
        if (listed) trainings.push_back(t);
    }
    QPointer<FirebaseRest> rest(_repo.rest());
    const std::string kennel = kennelId();

    MemberNames members;
    if (rest) {
        try {
            const std::vector<RemoteDoc> docs = co_await rest->listDocs("kennels/" + kennel + "/members");
            tourMembersAdd(members, docs);
        } catch (const std::exception&) {
            // Offline or refused: the directory names them, or the column stays empty.
        }
    }
    DirectoryNames directory;
    if (rest) directory = co_await memberDirectory(rest.data(), kennel);

    const auto dogName = [&dogNames](const std::string& id) {
        auto it = dogNames.find(id);
        return it != dogNames.end() ? it->second : QString();
    };
    const auto memberName = [&members, &directory](const std::string& uid) { return qs(personName(uid, {}, members, directory)); };
    const QByteArray bytes = exporting::trainingCsv(trainings, dogName, memberName).toUtf8();

    engine::Value filters = engine::Value::array();
    filters.push_back("CSV (*.csv)");
    engine::Value args = engine::Value::object();
    args["title"] = zelvori::tr("ui.trainingsverlauf_als_c_55", "Trainingsverlauf als CSV").toStdString();
    args["suggestedName"] = "vurizaz-log.csv";
    args["filters"] = filters;
    args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    bool saved = false;
    const PlatformResult chosen = co_await callPlatform(engine::kFileSelectorChannel, "saveFile", args);
    if (chosen.ok() && chosen.value.is_string() && !chosen.value.get<std::string>().empty()) {
        const QString path = QString::fromStdString(chosen.value.get<std::string>());
        // Replace a link standing at the path instead of writing through it.
        if (QFileInfo(path).isSymLink()) QFile::remove(path);
        QSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    if (!self) co_return;
    showToast(this, saved ? zelvori::tr("man.353", "CSV gespeichert") : zelvori::tr("man.355", "CSV nicht gespeichert"));
}

}  // namespace zelvori::screens
