/*
 * Builds the breeding section of a dog's page as one content widget and replaces it whole. The
 * constructor sets up an empty layout, listens to the repository's change signal and runs the
 * first build. A build first drops the old content and then stops early, leaving the card hidden,
 * when the repository is gone, the member may not see it or the dog has no breeding profile.
 * Visibility is kept in a flag and applied once the card has a parent.
 */
#include "screens/breeding/breeding_profile_card.h"

#include "breeding/br_dog_lists.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/common/page_registry.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// An offspring's name, underlined; a click opens its page.
class BrOffspringLink : public QLabel {
public:
    BrOffspringLink(const QString& text, std::function<void()> onTap) : QLabel(text), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("bpcOffspring"));
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and just when the pointer is still inside the label, so a press can be
    // called off by dragging away.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Texts can hold names typed by users, so they are shown as plain text and markup characters stay
// literal. The muted colour is read when the label is made, so a label keeps it until the next
// rebuild.
QLabel* bpcLabel(const QString& text, const char* name, bool muted) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (muted) l->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(ZelvColors::of().muted.name()));
    return l;
}

}  // namespace

BreedingProfileCard::BreedingProfileCard(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("breedingProfileCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The layout must exist before the first rebuild, which adds the content to it.
    connect(&repo, &DogRepository::changed, this, &BreedingProfileCard::rebuild);
    rebuild();
}

void BreedingProfileCard::rebuild() {
    // A change can arrive while a link or button inside the old content is still handling its
    // click. So the content is hidden at once but deleted from the event loop.
    if (QWidget* old = _content) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Reset before the checks, so each early return leaves a hidden card without content.
    _content = nullptr;
    _shown = false;
    if (!_repo) return _applyShown();
    const Membership& m = _repo->membership();
    // A vet passes by role alone, without the right to breed.
    if (!m.canBreed() && m.role != Role::vet) return _applyShown();
    const breeding::BrData data = breeding::brDataOf(*_repo);
    const auto profile = breeding::brProfileOf(data, _dogId);
    if (!profile) return _applyShown();

    auto* outer = new QWidget(this);
    auto* oc = new QVBoxLayout(outer);
    oc->setContentsMargins(0, 14, 0, 0);
    auto* card = new QFrame(outer);
    card->setObjectName(QStringLiteral("bpcCard"));
    card->setProperty("card", true);
    oc->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);

    auto* title = bpcLabel(zelvori::tr("br.t.history", "Zuchthistorie"), "bpcTitle", false);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    col->addWidget(title);

    auto* figures = new QWidget(card);
    auto* flow = new FlowLayout(figures, 14);
    flow->setContentsMargins(0, 0, 0, 0);
    // Fills {p1} of the translated text with the value. Wrapping is turned off again, so a figure
    // stays on one line and the flow layout breaks between figures.
    auto fig = [&](const char* key, const char* fallback, const std::string& value) {
        Doc p = Doc::object();
        p["p1"] = value;
        auto* l = bpcLabel(zelvori::tr(key, fallback, p), "bpcFigure", false);
        l->setWordWrap(false);
        flow->addWidget(l);
    };
    // A status without a label is shown as its raw key.
    fig("ux.zuchtstatus_17", "Zuchtstatus: {p1}",
        breeding::brLabel(breeding::brBreedStatusLabels(), profile->status).value_or(qs(profile->status)).toStdString());
    fig("ux.wuerfe_18", "Würfe: {p1}", std::to_string(profile->stats.litters.size()));
    fig("ux.deckungen_19", "Deckungen: {p1}", std::to_string(profile->stats.matings.size()));
    fig("ux.nachkommen_20", "Nachkommen: {p1}", std::to_string(profile->stats.offspring.size()));
    col->addWidget(figures);

    if (!profile->stats.litters.empty()) {
        QStringList lines;
        // One line for each litter, all in one label, such as "03.05.2025 · Fee × Bolt (North)".
        for (const auto& [id, l] : profile->stats.litters)
            lines << BreedingScreen::_fd(str(*l, "birth")) + QStringLiteral(" · ") + qs(breeding::brPair(data, *l));
        col->addWidget(bpcLabel(lines.join(QLatin1Char('\n')), "bpcLitters", true));
    }
    if (!profile->stats.offspring.empty()) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("bpcOffspringRow"));
        auto* of = new FlowLayout(row, 6);
        of->setContentsMargins(0, 0, 0, 0);
        of->addWidget(bpcLabel(zelvori::tr("ui.nachkommen_7", "Nachkommen:"), "bpcOffspringLabel", true));
        // The tap is a plain function without the context object a signal connection has, so it
        // checks for itself that the card still exists.
        QPointer<BreedingProfileCard> self = this;
        for (const auto& [id, dog] : profile->stats.offspring) {
            // The id is copied because the profile is gone once this build returns.
            const std::string childId = id;
            of->addWidget(new BrOffspringLink(qs(str(*dog, "name")), [self, childId] {
                // Checked at the click, as the dog may have been removed since the link was made.
                if (!self || !self->_repo || !self->_repo->dogs().count(childId)) return;
                Doc args = Doc::object();
                args["dogId"] = childId;
                openPage(self, "DogDetailScreen", *self->_repo, args, qs(self->_repo->nameOf(childId)));
            }));
        }
        col->addWidget(row);
    }
    if (!profile->heats.empty()) {
        auto* caption = bpcLabel(zelvori::tr("br.profile.heats", "Läufigkeitshistorie"), "bpcHeatsTitle", false);
        QFont bf = caption->font();
        bf.setBold(true);
        caption->setFont(bf);
        col->addWidget(caption);
        QStringList lines;
        // Takes the first six in the order of the profile, so which heats are shown rests on how
        // it sorts them.
        for (size_t i = 0; i < profile->heats.size() && i < 6; ++i) {
            const Doc& h = *profile->heats[i].second;
            QString line = BreedingScreen::_fd(str(h, "date"));
            // A heat without an end shows its start alone; with one it reads "10.07.2024 –
            // 28.07.2024".
            if (const std::string end = str(h, "heatEnd"); !end.empty()) line += QStringLiteral(" – ") + BreedingScreen::_fd(end);
            lines << line;
        }
        col->addWidget(bpcLabel(lines.join(QLatin1Char('\n')), "bpcHeats", true));
        // Inside the heats block, so a dog without recorded heats gets no forecast line.
        if (profile->prediction) {
            Doc p = Doc::object();
            p["p1"] = BreedingScreen::_fd(profile->prediction->next).toStdString();
            col->addWidget(bpcLabel(zelvori::tr("ux.erwarteter_naechster_zyklus__21", "Erwarteter nächster Zyklus: {p1} (voraussichtlich)", p),
                                    "bpcNextHeat", true));
        }
    }
    if (!profile->docs.empty()) {
        QStringList titles;
        for (const auto& [id, d] : profile->docs) {
            // A document without a title still takes its place in the list, as an empty text.
            const Doc* t = field(*d, "title");
            titles << qs(t ? asText(*t) : std::string());
        }
        col->addWidget(bpcLabel(QStringLiteral("📎 ") + titles.join(QStringLiteral(", ")), "bpcDocs", true));
    }
    auto* open = styledButton(zelvori::tr("br.profile.open", "Zuchtmanagement öffnen"), kOutlined, card);
    open->setObjectName(QStringLiteral("bpcOpen"));
    QPointer<BreedingProfileCard> self = this;
    connect(open, &QPushButton::clicked, this, [self] {
        if (!self || !self->_repo) return;
        Doc args = Doc::object();
        args["tab"] = "dogs";
        args["filter"] = "all";
        openPage(self, "BreedingScreen", *self->_repo, args, zelvori::tr("nav.breeding", "Zucht"));
    });
    col->addSpacing(6);
    col->addWidget(open, 0, Qt::AlignLeft);

    // Set at the end of a complete build, so the shown flag goes with content that is in the
    // layout.
    _content = outer;
    layout()->addWidget(outer);
    _shown = true;
    _applyShown();
}

// A card without a parent yet is left as it is: showing it would open a window.
void BreedingProfileCard::_applyShown() {
    if (parentWidget()) setVisible(_shown);
}

// Qt hides a widget when its parent changes, so the flag is applied again after the base class has
// handled the event. This is also where a card built without a parent first gets its visibility.
bool BreedingProfileCard::event(QEvent* event) {
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) _applyShown();
    return done;
}

}  // namespace zelvori::screens
