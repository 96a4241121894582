/*
 * Builds a card with the number of dogs in the kennel and a row of chips that break this number
 * down. Everything is computed once in the constructor, so new counts or another expanded state
 * need a new card. A tap on the header or a chip first sets the shared dog list filter and then
 * calls onDogs, so the list opens with the right selection. Expanding and collapsing is only
 * reported to the caller through setExpanded.
 */
#include "screens/dashboard/dog_count_card.h"

#include "core/settings.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "dogs/dog_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Uses a plain callback instead of a signal, so this local class needs no Q_OBJECT.
class CountHeader : public QFrame {
public:
    std::function<void()> onTap;
    explicit CountHeader(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    // A tap counts on release and only inside the frame, so dragging off the header before letting
    // go cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
        QFrame::mouseReleaseEvent(e);
    }
};

}  // namespace

// onDogs may be empty; setExpanded is called unchecked and must be set whenever there are more
// than kCollapsedChips chips.
DogCountCard::DogCountCard(const DogRepository& repo, std::function<void()> onDogs, bool expanded,
                           std::function<void(bool)> setExpanded, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("dogCountCard"));
    setProperty("card", true);
    const DocMap& dogs = repo.dogs();
    // Dogs that are out do not count: of 5 dogs with 2 out, the card shows 3.
    const int total = static_cast<int>(std::count_if(dogs.begin(), dogs.end(), [](const auto& d) { return !dogs::isOut(d.second); }));
    const auto chips = dogs::dogCountChips(dogs, repo.collection("pens"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 14);
    col->setSpacing(8);
    auto* header = new CountHeader(this);
    header->setObjectName(QStringLiteral("dogCountHeader"));
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(10);
    _total = new QLabel(QString::number(total), header);
    _total->setObjectName(QStringLiteral("dogCountTotal"));
    QFont big = _total->font();
    big.setPixelSize(40);
    big.setWeight(QFont::Bold);
    _total->setFont(big);
    hr->addWidget(_total);
    auto* title = new QLabel(zelvori::trCount("dogcount.title", static_cast<long long>(total), "Hunde im Kennel"), header);
    title->setObjectName(QStringLiteral("dogCountTitle"));
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    hr->addWidget(title, 1, Qt::AlignVCenter);
    header->onTap = [onDogs] {
        // Clears a filter left by an earlier chip, so the header leads to the whole list.
        dogs::dogListFilter().set(std::nullopt);
        if (onDogs) onDogs();
    };
    col->addWidget(header);
    _header = header;

    auto* chipBox = new QWidget(this);
    chipBox->setObjectName(QStringLiteral("dogCountChips"));
    auto* flow = new FlowLayout(chipBox, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Never more than chips.size(), so the unsigned subtraction for the "+" button cannot wrap.
    // With 6 chips and a limit of 4 it would read "+2".
    const std::size_t shown = expanded ? chips.size() : std::min<std::size_t>(chips.size(), kCollapsedChips);
    for (std::size_t i = 0; i < shown; ++i) {
        const dogs::DogChip& chip = chips[i];
        const QString& label = chip.count == 1 && !chip.one.isEmpty() ? chip.one : chip.label;
        auto* b = styledButton(qs(chip.icon) + QLatin1Char(' ') + QString::number(chip.count) + QLatin1Char(' ') + label, kChip);
        b->setObjectName(QStringLiteral("dogChip"));
        // Copied because chip refers into a local vector that is gone by the time of a click.
        const dogs::DogFilter filter = chip.filter;
        connect(b, &QPushButton::clicked, b, [filter, onDogs] {
            dogs::dogListFilter().set(filter);
            if (onDogs) onDogs();
        });
        flow->addWidget(b);
        _chips.push_back(b);
    }
    if (shown < chips.size()) {
        auto* more = styledButton(QStringLiteral("+") + QString::number(chips.size() - shown) + QLatin1Char(' ') +
                                      zelvori::tr("dogcount.more", "weitere") + QStringLiteral(" ›"),
                                  kChip);
        more->setObjectName(QStringLiteral("dogChipMore"));
        connect(more, &QPushButton::clicked, more, [setExpanded] { setExpanded(true); });
        flow->addWidget(more);
        // _chips holds this button too, so its size is not the number of dog groups.
        _chips.push_back(more);
    } else if (expanded && chips.size() > kCollapsedChips) {
        // Offered only if collapsing would hide something.
        auto* less = styledButton(QStringLiteral("‹ ") + zelvori::tr("dogcount.less", "weniger"), kChip);
        less->setObjectName(QStringLiteral("dogChipLess"));
        connect(less, &QPushButton::clicked, less, [setExpanded] { setExpanded(false); });
        flow->addWidget(less);
        _chips.push_back(less);
    }
    col->addWidget(chipBox);
}

}  // namespace zelvori::screens
