/*
 * Builds the titled cards of a dog's training tab from computed blocks of label and value rows. A
 * repository change leads to rebuild(), which computes the blocks from all trainings and replaces
 * the content widget as a whole. Blocks without rows add neither a card nor a gap.
 */
#include "screens/dogs/dog_training_tab.h"

#include "core/ui/colors.h"
#include "data/clock.h"
#include "data/dog_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvori::screens {

ProfileSection::ProfileSection(const dogs::StatBlock& block, QWidget* parent) : QFrame(parent), _block(block) {
    setObjectName(QStringLiteral("profileSection"));
    auto* col = new QVBoxLayout(this);
    // An empty block leaves a hidden frame without margins, so a card placed directly in a layout
    // leaves no hole.
    if (_block.rows.empty()) {
        col->setContentsMargins(0, 0, 0, 0);
        hide();
        return;
    }
    const ZelvColors& c = ZelvColors::of(this);
    // The selector names this frame, because a plain QFrame rule would also give the labels inside
    // a border, QLabel being a QFrame.
    setStyleSheet(QStringLiteral("QFrame#profileSection { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(c.surface.name(), c.border.name()));
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* title = new QLabel(_block.title);
    title->setObjectName(QStringLiteral("sectionTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    col->addWidget(title);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.border.name()));
    col->addWidget(line);
    for (const auto& r : _block.rows) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sectionRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 1, 0, 1);
        h->setSpacing(8);
        auto* label = new QLabel(r.label);
        label->setObjectName(QStringLiteral("rowLabel"));
        label->setFixedWidth(140);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
        auto* value = new QLabel(r.value);
        value->setObjectName(QStringLiteral("rowValue"));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(label, 0, Qt::AlignTop);
        // The stretch gives the value all the width beside the fixed label column.
        h->addWidget(value, 1);
        col->addWidget(row);
    }
}

void addProfileSections(QVBoxLayout* col, const std::vector<dogs::StatBlock>& blocks) {
    for (const auto& b : blocks) {
        // Skipped before the spacing is added; otherwise each empty block would still leave 16 px
        // behind.
        if (b.rows.empty()) continue;
        col->addSpacing(16);
        col->addWidget(new ProfileSection(b));
    }
}

DogTrainingTab::DogTrainingTab(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("dogTrainingTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    connect(&repo, &DogRepository::changed, this, &DogTrainingTab::rebuild);
    rebuild();
}

void DogTrainingTab::rebuild() {
    // The pointer clears itself when the repository is destroyed, so a late call does nothing.
    if (!_repo) return;
    // The current time goes in as an argument, so the result depends on the moment of the rebuild.
    _blocks = dogs::dogTrainingBlocks(_repo->collection("trainings"), _dogId, now());
    if (_content) {
        // Hidden at once, since deleteLater only acts when control is back in the event loop and
        // the old cards would show beside the new ones until then.
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    addProfileSections(col, _blocks);
    layout()->addWidget(_content);
}

}  // namespace zelvori::screens
