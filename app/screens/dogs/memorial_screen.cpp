/*
 * Lists the deceased dogs as cards that open a manager's view of the dog, and offers managers a
 * bar for adding back-dated care and weight entries to one such dog. The screen and the bar keep
 * dog ids between rebuilds, not pointers, and read the repository afresh after its changed signal.
 * A late weight runs from the dialog through lateWeightText and withLateWeight into a patch of the
 * dog's weightLog. Dates travel as yyyy-MM-dd text, so comparing the strings compares the days;
 * the sorting and the check against the day of death rest on that.
 */
#include "screens/dogs/memorial_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_filter.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/common/page_stack.h"
#include "screens/dogs/dog_detail.h"
#include "screens/health/care_entry.h"
#include "screens/health/health_report_screen.h"
#include "core/lang_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvori::screens {

namespace {


// The first four characters count as the year once the text has at least 8: "2025-03-07" gives
// "2025", while an empty text or a bare "2025" gives "?".
QString yearOf(const Doc& dog, std::string_view key) {
    const std::string t = textOf(dog, key);
    return t.size() >= 8 ? qs(t.substr(0, 4)) : QStringLiteral("?");
}

// One memorial card; a tap reports itself.
class MemorialCard : public QFrame {
public:
    // The card itself holds on to the callback and not to the document, so a later change of the
    // dog leaves no dangling reference in it.
    MemorialCard(const Doc& dog, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("memorialCard"));
        const ZelvColors& c = ZelvColors::of();
        // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would
        // draw the border and background around the labels inside as well.
        setStyleSheet(QStringLiteral("QFrame#memorialCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(c.surface.name(), c.border.name()));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        h->addWidget(new DogAvatar(dog, 20));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* title = new QLabel(qs(textOf(dog, "name")) + QStringLiteral(" ✝"));
        title->setObjectName(QStringLiteral("cardTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* sub = new QLabel(memorialSubtitle(dog));
        sub->setObjectName(QStringLiteral("cardSubtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
        col->addWidget(title);
        col->addWidget(sub);
        h->addLayout(col, 1);
        auto* chevron = new QLabel;
        chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18));
        h->addWidget(chevron);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The tap counts on release and inside the card, so a press dragged off the card and let go
    // elsewhere opens nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

// The pointers lead into the map passed in. They hold as long as its entries do, so use the result
// at once and don't keep it across a change of the dogs.
std::vector<std::pair<std::string, const Doc*>> memorialDogs(const DocMap& dogs) {
    std::vector<std::pair<std::string, const Doc*>> out;
    for (const auto& [id, d] : dogs)
        if (dogs::isDeceased(d)) out.emplace_back(id, &d);
    // Latest death first: "2025-03-07" comes before "2024-12-31", and an empty date sinks to the
    // end. The stable sort leaves dogs with the same date in map order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return textOf(*a.second, "death") > textOf(*b.second, "death"); });
    return out;
}

// Gives "2012 – 2024 · Krebs" for a dog with both dates and a cause. Without a cause the separator
// goes too, and an unusable date shows as "?".
QString memorialSubtitle(const Doc& dog) {
    QString s = yearOf(dog, "birth") + QStringLiteral(" – ") + yearOf(dog, "death");
    if (const std::string cause = textOf(dog, "deathCause"); !cause.empty()) s += QStringLiteral(" · ") + qs(cause);
    return s;
}

// Rounds to two decimals and drops trailing zeros: 12.5 goes from "12.50" to "12.5", and 20 from
// "20.00" over "20." to "20". The fixed two decimals matter, since the loop then stops at the
// point and can't eat zeros of the whole number. QString::number writes a point in every locale.
std::string lateWeightText(double kg) {
    QString t = QString::number(std::round(kg * 100.0) / 100.0, 'f', 2);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t.toStdString();
}

// Returns a new log and leaves the one passed in as it was. A log that isn't an array counts as
// empty, so the result then holds the new entry alone.
Doc withLateWeight(const Doc& weightLog, const std::string& date, const std::string& value, const std::string& uid) {
    std::vector<Doc> entries;
    if (weightLog.is_array())
        for (const Doc& e : weightLog) entries.push_back(e);
    Doc entry = Doc::object();
    entry["id"] = newId("w");
    entry["date"] = date;
    entry["value"] = value;
    entry["by"] = uid;
    // Marks the entry as added later, which the hint in NachtragBar promises the user.
    entry["nachtrag"] = true;
    entries.push_back(std::move(entry));
    // Oldest first. The new entry was appended before the stable sort, so it lands behind entries
    // already there for the same day.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Doc& a, const Doc& b) { return textOf(a, "date") < textOf(b, "date"); });
    Doc out = Doc::array();
    for (auto& e : entries) out.push_back(std::move(e));
    return out;
}

// ---------------------------------------------------------------- memorial

MemorialScreen::MemorialScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(&repo) {
    setObjectName(QStringLiteral("memorialScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The rebuild waits for the next turn of the event loop, so the repository finishes its signal
    // before widgets are replaced. With this as context, a pending rebuild is dropped if the
    // screen is destroyed first.
    connect(&repo, &DogRepository::changed, this, [this] {
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

// Builds a whole new scroll area each time, so the scroll position starts at the top again. The
// constructor must have set the outer layout before the first call.
void MemorialScreen::rebuild() {
    if (_content) {
        // Deletion is put off because an event handler of a child may still be running. Until then
        // the old area stays in the layout, and hiding it keeps it from taking up space beside the
        // new one.
        _content->hide();
        _content->deleteLater();
    }
    _listed.clear();
    // The label belonged to the old content and goes with it, so the pointer must not outlive this
    // rebuild.
    _empty = nullptr;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // From here on card() searches the new area and can't return a card of the old one that still
    // awaits deletion.
    _content = scroll;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(10);
    const ZelvColors& c = ZelvColors::of(this);

    auto* heading = new QLabel(QStringLiteral("🕊 ") + zelvori::tr("mem.title", "Gedenkbereich & Archiv"));
    heading->setObjectName(QStringLiteral("memorialTitle"));
    QFont hf = heading->font();
    hf.setPixelSize(24);
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    heading->setWordWrap(true);
    col->addWidget(heading);
    // Two lookups in a row: the text found here, or its German default, becomes the fallback for
    // "mem.hint".
    const QString hintFallback = zelvori::tr(
        "ux.s055", "Hier werden verstorbene Hunde dauerhaft archiviert. Alle Stammdaten, Gesundheitsdaten, Trainings "
                   "und der Stammbaum bleiben erhalten.");
    auto* hint = new QLabel(zelvori::tr("mem.hint", hintFallback.toStdString()));
    hint->setObjectName(QStringLiteral("memorialHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
    col->addWidget(hint);

    // Without a repository the list is empty, so the loop below may use _repo unchecked.
    const auto dogs = _repo ? memorialDogs(_repo->dogs()) : std::vector<std::pair<std::string, const Doc*>>{};
    if (dogs.empty()) {
        _empty = new QLabel(zelvori::tr("mem.empty", "Keine verstorbenen Hunde."));
        _empty->setObjectName(QStringLiteral("memorialEmpty"));
        _empty->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        col->addWidget(_empty);
    }
    for (const auto& [id, d] : dogs) {
        _listed.push_back(id);
        // The tap comes long after this list is gone, so the callback needs its own copy of the
        // id.
        const std::string dogId = id;
        auto* card = new MemorialCard(*d, [this, dogId] { openDog(dogId); });
        // card() finds a card again by this property.
        card->setProperty("dogId", qs(id));
        // openDog() refuses anyone but managers, so the pointing hand would promise a tap that
        // does nothing.
        if (!isManager(_repo->membership().role)) card->setCursor(Qt::ArrowCursor);
        col->addWidget(card);
    }
    col->addStretch(1);
    scroll->setWidget(body);
    layout()->addWidget(scroll);
}

// Searches for QFrame by object name, as MemorialCard declares no Q_OBJECT of its own to search
// by. Returns null for a dog that has no card.
QWidget* MemorialScreen::card(const std::string& dogId) const {
    if (!_content) return nullptr;
    for (auto* w : _content->findChildren<QFrame*>(QStringLiteral("memorialCard")))
        if (w->property("dogId").toString().toStdString() == dogId) return w;
    return nullptr;
}

// The role is checked at the time of the tap, not when the card was built. False means nothing was
// opened; true means the page was requested.
bool MemorialScreen::openDog(const std::string& dogId) {
    if (!_repo || !isManager(_repo->membership().role)) return false;
    Doc args = Doc::object();
    args["dogId"] = dogId;
    openPage(this, "DogDetailScreen", *_repo, args, zelvori::tr("ui.hundeprofil_19", "Hundeprofil"));
    return true;
}

// ---------------------------------------------------------------- late-entry bar

NachtragBar::NachtragBar(DogRepository& repo, std::string dogId, QWidget* parent)
    : QFrame(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("nachtragBar"));
    // rebuild() casts layout() to QVBoxLayout without a check, so this must come first and the
    // type must stay the same.
    new QVBoxLayout(this);
    connect(&repo, &DogRepository::changed, this, [this] {
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

std::string NachtragBar::isoToday() { return now().date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// Decides anew each time whether the bar applies: the dog must exist, be deceased, and the member
// must be a manager. If one of these stops being true, the next change empties and hides the bar.
void NachtragBar::rebuild() {
    auto* col = static_cast<QVBoxLayout*>(layout());
    clearLayout(col);
    const Doc* dog = nullptr;
    if (_repo)
        if (auto it = _repo->dogs().find(_dogId); it != _repo->dogs().end()) dog = &it->second;
    _active = dog && dogs::isDeceased(*dog) && isManager(_repo->membership().role);
    setVisible(_active);
    if (!_active) {
        col->setContentsMargins(0, 0, 0, 0);
        setStyleSheet(QString());
        return;
    }
    const ZelvColors& c = ZelvColors::of(this);
    setStyleSheet(QStringLiteral("QFrame#nachtragBar { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(c.surface.name(), c.border.name()));
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* hint = new QLabel(zelvori::tr("nachtrag.hint",
                                        "Nachträge sind nur bis zum Sterbedatum möglich und werden als „Nachtrag“ markiert."));
    hint->setObjectName(QStringLiteral("nachtragHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
    col->addWidget(hint);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* care = styledButton(zelvori::tr("nachtrag.btn", "+ Nachtrag (alter Eintrag)"), kOutlined);
    care->setObjectName(QStringLiteral("lateCareButton"));
    connect(care, &QPushButton::clicked, this, &NachtragBar::openLateCare);
    auto* weight = styledButton(QStringLiteral("⚖️ ") + zelvori::tr("nachtrag.weight", "Gewicht nachtragen"), kOutlined);
    weight->setObjectName(QStringLiteral("lateWeightButton"));
    // A QCoro task starts at once and runs on after its handle is gone, so dropping it here
    // doesn't end the dialog. The window is passed as context rather than the bar.
    connect(weight, &QPushButton::clicked, this, [this] {
        auto task = _weight(window());
        Q_UNUSED(task);
    });
    h->addWidget(care, 1);
    h->addWidget(weight, 1);
    col->addWidget(row);
}

// Starts the entry page on the day of death, or on today when none is recorded. The dog is looked
// up again, since it may have gone since the bar was built.
void NachtragBar::openLateCare() {
    if (!_repo) return;
    auto it = _repo->dogs().find(_dogId);
    if (it == _repo->dogs().end()) return;
    std::string death = textOf(it->second, "death");
    if (death.empty()) death = isoToday();
    auto* page = new CareEntryScreen(*_repo, {_dogId}, death);
    connect(page, &CareEntryScreen::finished, page, [page] { closePage(page); });
    pushPage(this, page);
}

QCoro::Task<> NachtragBar::_weight(QWidget* context) {
    // The coroutine is suspended while the dialog is open, and the bar or the repository may be
    // destroyed meanwhile. Hence the guarded pointers and the copied id, which the handlers below
    // use instead of members.
    QPointer<NachtragBar> self = this;
    QPointer<DogRepository> repo = _repo;
    const std::string dogId = _dogId;
    if (!repo || !repo->dogs().count(dogId)) co_return;
    const std::string death = textOf(repo->dogs().at(dogId), "death");
    // Kept while the dialog is open.
    auto date = std::make_shared<std::string>(death.empty() ? isoToday() : death);

    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("lateWeightDialog"));
    // The dialog deletes itself on closing, which is why it is held through a QPointer.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("nachtrag.weight", "Gewicht nachtragen"));
    d->setScrollable(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* dateRow = new QPushButton;
    dateRow->setObjectName(QStringLiteral("dateRow"));
    dateRow->setFlat(true);
    dateRow->setIcon(zelvIcon("event", ZelvColors::of(context).text, 18));
    dateRow->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 2px;"));
    // Shares the date with the picker and the save handler, so each call shows the current choice.
    // Text that isn't a full valid day, such as "2019", appears as it is.
    auto showDate = [dateRow, date] {
        const QDate dd = QDate::fromString(qs(*date), QStringLiteral("yyyy-MM-dd"));
        dateRow->setText(date->size() == 10 && dd.isValid() ? showDay(dd) : qs(*date));
    };
    showDate();
    col->addWidget(dateRow);
    auto* input = new QLineEdit;
    input->setObjectName(QStringLiteral("weightField"));
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    input->setPlaceholderText(units::unitLabel("weight"));
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(input, 1);
    inputRow->addWidget(new QLabel(units::unitLabel("weight")));
    col->addLayout(inputRow);
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("errorText"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #E0715A;"));
    error->hide();
    col->addWidget(error);
    d->setContent(body);

    QObject::connect(dateRow, &QPushButton::clicked, d, [d, date, death, showDate] {
        const QDate today = now().date();
        // The day of death is the last one on offer, or today if it can't be read. The picker
        // opens on the earlier of the two: with a death on 2025-03-01 and today 2025-03-07, it
        // opens on 2025-03-01.
        QDate last = QDate::fromString(qs(death), QStringLiteral("yyyy-MM-dd"));
        if (!last.isValid()) last = today;
        const QDate start = today.isValid() && today <= last ? today : last;
        // Everything comes in as a parameter and nothing as a capture: parameters are copied into
        // the coroutine's frame, while captures would die with this lambda object at the first
        // suspension.
        auto pick = [](QPointer<ZelvDialog> dlg, std::shared_ptr<std::string> day, QDate initial, QDate lastDay,
                       std::function<void()> refresh) -> QCoro::Task<> {
            const auto picked = co_await pickDay(dlg, initial, QDate(2000, 1, 1), lastDay);
            // After a cancelled choice the old date stays. If the dialog has gone, the date button
            // has gone with it, and refresh() must not touch it.
            if (!picked || !dlg) co_return;
            *day = picked->toString(QStringLiteral("yyyy-MM-dd")).toStdString();
            refresh();
        };
        auto task = pick(d, date, start, last, showDate);
        Q_UNUSED(task);
    });

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, d, [d, repo, dogId, date, input, error] {
        auto fail = [error](const QString& t) {
            error->setText(t);
            error->show();
        };
        // The dog may have been removed while the dialog was open; there is nothing left to write
        // to, so the dialog closes as if cancelled.
        if (!repo || !repo->dogs().count(dogId)) {
            d->reject();
            return;
        }
        const Doc& dog = repo->dogs().at(dogId);
        const std::optional<double> kg = units::unitParse("weight", input->text());
        if (date->empty() || !kg || *kg <= 0) {
            fail(zelvori::tr("nachtrag.no_date", "Bitte Datum und Wert eingeben."));
            return;
        }
        // Reads the day of death again, so a correction made since the dialog opened counts. The
        // day itself is allowed: with "2025-03-01", that date passes and "2025-03-02" is refused.
        // With no date recorded, this check lets every day through.
        const std::string deathDay = textOf(dog, "death");
        if (!deathDay.empty() && *date > deathDay) {
            fail(zelvori::tr("nachtrag.date_after_death", "Das Datum darf nicht nach dem Sterbedatum liegen."));
            return;
        }
        // The log is taken from the dog as it is now, so weights added while the dialog was open
        // are kept in the list that replaces it.
        const Doc* log = field(dog, "weightLog");
        Doc fields = Doc::object();
        fields["weightLog"] = withLateWeight(log ? *log : Doc::array(), *date, lateWeightText(*kg), repo->uid());
        repo->patch("dogs", dogId, fields);
        d->accept();
    });
    d->addAction(cancel);
    d->addAction(save);
    // Keeps the coroutine waiting until the dialog closes. The result isn't needed, as the save
    // handler has already done the writing.
    co_await ZelvDialog::openAndWait(d);
    Q_UNUSED(self);
}

}  // namespace zelvori::screens
