/*
 * Builds three small widgets of the breeding screen, all in their constructors. The relationship
 * box asks the kinship code once for the pair's facts, derives one verdict from them and lets that
 * verdict choose both its colour and its first line; every text passes through one helper, which
 * also keeps the plain copy that lines() returns. Box and chip share a tint helper, so a light
 * background follows from the one colour given. The tappable row only holds its texts and runs its
 * callback on a click.
 */
#include "screens/breeding/breeding_widgets.h"

#include "breeding/br_kinship.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "screens/breeding/br_controls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Style sheets take the colour as text, so the channels are written out: red 0, green 128, blue 0
// with alpha 0.12 gives "rgba(0, 128, 0, 0.12)".
QString brTint(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

BrRelBox::BrRelBox(const breeding::BrData& data, const std::string& damId, const breeding::BrSire& sire, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("brRelBox"));
    // Without a complete pair the constructor stops before any layout or label exists, so shown()
    // and clean() stay false and lines() is empty.
    if (damId.empty() || (sire.id.empty() && !sire.isExt())) {
        setVisible(false);
        return;
    }
    _shown = true;
    const breeding::BrRelInfo info = breeding::brRelInfo(data, damId, sire);
    const std::vector<QString> warnings = breeding::brWarnLines(info);
    // An incomplete pedigree alone is enough to lose the green: with no warnings but gaps in the
    // data the box is orange and takes the third text below.
    _clean = warnings.empty() && !info.incomplete;
    _color = _clean ? kBrGreen : kBrOrange;
    // The selector names the object because QLabel is itself a QFrame; a bare QFrame rule would
    // draw the border and background around each line as well.
    setStyleSheet(QStringLiteral("QFrame#brRelBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(brTint(_color, 0.12), _color.name()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(0);

    if (_clean) {
        col->addWidget(_line(zelvori::tr("ui.im_erfassten_stammbau_8", "✓ Im erfassten Stammbaum keine Verwandtschaft erkannt."),
                             false, false));
    } else if (!warnings.empty()) {
        col->addWidget(_line(zelvori::tr("ui.verwandtschaft_erkann_10", "⚠ Verwandtschaft erkannt"), true, false));
        for (const QString& w : warnings) col->addWidget(_line(QStringLiteral("• ") + w, false, false));
    } else {
        col->addWidget(_line(zelvori::tr("ui.keine_verwandtschaft_9",
                                         "⚠ Keine Verwandtschaft erkannt – aber der Stammbaum ist unvollständig."),
                             true, false));
    }
    // The coefficient is optional; without one, both the percentage and the scale that explains it
    // are left out.
    if (info.coi) {
        col->addWidget(_line(zelvori::tr("ux.geschaetzter_inzuchtkoeffizi_22",
                                         "Geschätzter Inzuchtkoeffizient (COI) der Welpen: {p1} %",
                                         Doc{{"p1", breeding::brPct(*info.coi).toStdString()}}),
                             true, false, 4));
        col->addWidget(_line(zelvori::tr("br.coi_scale", "Orientierung: ab 6,25 % erhöht, ab 12,5 % hoch, ab 25 % sehr hoch "
                                                              "(z. B. Eltern × Kind oder Vollgeschwister)."),
                             false, true));
    }
    if (!info.relation.self) col->addWidget(_line(breeding::brComplLine(info), false, true, 4));
    // The fixed lead-in is bold; the caveat is set as plain text after it.
    QLabel* caveat = _line(QString(), false, true, 4);
    // This label alone is rich text, so both translated parts are escaped before they go between
    // the tags.
    caveat->setTextFormat(Qt::RichText);
    const QString rest = breeding::brRelCaveat();
    const QString lead = zelvori::tr("br.no_guarantee", "Keine Garantie:");
    caveat->setText(QStringLiteral("<b>") + lead.toHtmlEscaped() + QStringLiteral(" </b>") + rest.toHtmlEscaped());
    // The helper recorded an empty text for this label; it is replaced by the version without
    // markup. This relies on the caveat being the latest line made.
    _plain.back() = lead + QLatin1Char(' ') + rest;
    col->addWidget(caveat);
}

// Makes a label and records its text in the same step, so calls must come in display order. The
// caller still has to add the label to the layout.
QLabel* BrRelBox::_line(const QString& text, bool bold, bool small, int above) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QStringLiteral("relLine"));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(0, above, 0, 0);
    QFont f = l->font();
    if (bold) f.setBold(true);
    if (small) f.setPixelSize(12);
    l->setFont(f);
    _plain << text;
    return l;
}

QStringList BrRelBox::lines() const { return _plain; }

BrChip::BrChip(const QString& label, const QColor& color, QWidget* parent) : QLabel(label, parent), _color(color) {
    setObjectName(QStringLiteral("brChip"));
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel#brChip { color: %1; background: %2; border: 1px solid %1; border-radius: 10px;"
                                 " padding: 2px 8px; font-size: 12px; font-weight: 600; }")
                      .arg(color.name(), brTint(color, 0.12)));
    // Maximum keeps the chip from growing wider than its text needs when a layout has room to
    // spare.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

BrTapRow::BrTapRow(const QString& label, const QString& detail, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("brTapRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    _label = new QLabel(label, this);
    _label->setObjectName(QStringLiteral("rowLabel"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _detail = new QLabel(detail, this);
    _detail->setObjectName(QStringLiteral("rowDetail"));
    _detail->setTextFormat(Qt::PlainText);
    _detail->setProperty("muted", true);
    _detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _detail->setWordWrap(true);
    // Stretch 3 to 2: of 500 free pixels the label gets about 300 and the detail 200.
    row->addWidget(_label, 3);
    row->addWidget(_detail, 2);
}

void BrTapRow::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Releasing outside the row cancels the click, and an empty callback makes the row inert.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

}  // namespace zelvori::screens
