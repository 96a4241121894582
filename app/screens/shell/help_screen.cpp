/*
 * Shows the manual as a list of foldable cards under a search field. Each change of the query runs
 * _rebuild, which takes the chapters for the session's role, filters them and makes the cards
 * anew. Which cards are open is therefore kept outside the widgets, in _expanded, while _shown
 * mirrors what is on screen for callers.
 */
#include "screens/shell/help_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/field_guard.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/ui/translation_notice.h"
#include "data/session.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/shell_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

// Looks the texts up on each call, so a changed role or breeding right shows in the next list. A
// chapter without a translated title keeps the one from its spec, and one without a body gets an
// empty body rather than the bare key.
std::vector<HelpChapter> helpChapters(Session& session) {
    const bool canBreed = session.membership() && session.membership()->canBreed();
    std::vector<HelpChapter> out;
    for (const auto& spec : shell::helpChapterSpecs(session.role(), canBreed)) {
        const std::string base = "help." + spec.id;
        // `tr` answers with the key when no table has a text and the fallback is empty.
        QString body = zelvori::tr(base + ".b", "");
        if (body == QString::fromStdString(base + ".b")) body.clear();
        out.push_back({spec.id, zelvori::tr(base + ".t", spec.title), body, spec.icon});
    }
    return out;
}

std::vector<HelpChapter> filterHelp(const std::vector<HelpChapter>& chapters, const QString& query) {
    const QString term = query.trimmed().toLower();
    // A query of blanks only counts as no query and gives all chapters; matches keep the order of
    // the input.
    if (term.isEmpty()) return chapters;
    std::vector<HelpChapter> out;
    for (const auto& c : chapters)
        if (c.title.toLower().contains(term) || c.body.toLower().contains(term)) out.push_back(c);
    return out;
}

HelpScreen::HelpScreen(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("helpScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);
    _search = new QLineEdit(content);
    _search->setObjectName(QStringLiteral("helpSearch"));
    _search->setPlaceholderText(zelvori::tr("help.search", "Hilfe durchsuchen"));
    _search->setAccessibleName(zelvori::tr("help.search", "Hilfe durchsuchen"));
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 18), QLineEdit::LeadingPosition);
    col->addWidget(_search);
    col->addSpacing(12);
    _list = new QWidget(content);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    col->addWidget(_list);
    col->addStretch(1);
    scroll->setWidget(content);
    // The field lies outside _list, so it keeps its focus and cursor while the cards below it are
    // replaced.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text;
        _rebuild();
    });
    _rebuild();
}

std::vector<std::pair<std::string, bool>> HelpScreen::shown() const { return _shown; }

void HelpScreen::_rebuild() {
    clearLayout(_listLayout);
    _shown.clear();
    const auto& c = ZelvColors::of(this);
    // Trimmed just as in filterHelp, so both agree on when a search is running.
    const bool browsing = _query.trimmed().isEmpty();
    const auto chapters = filterHelp(helpChapters(_session), _query);
    if (chapters.empty()) {
        auto* none = mutedLabel(zelvori::tr("help.none", "Nichts gefunden."), _list);
        none->setObjectName(QStringLiteral("helpNone"));
        none->setContentsMargins(16, 16, 16, 16);
        _listLayout->addWidget(none);
    }
    for (const auto& ch : chapters) {
        // Browsing and searching remember their state apart: a chapter with id "x" uses
        // "help_x_true" while browsing and "help_x_false" during a search, so folding a hit leaves
        // the full list as it was.
        const std::string stateKey = "help_" + ch.id + "_" + (browsing ? "true" : "false");
        auto it = _expanded.find(stateKey);
        // Until the member toggles a card it is closed while browsing and open in search results,
        // where the matching text should be seen.
        const bool open = it == _expanded.end() ? !browsing : it->second;
        _shown.emplace_back(ch.id, open);

        auto* card = makeCard(_list, 0);
        card->setObjectName(QStringLiteral("help_") + QString::fromStdString(ch.id));
        auto* cl = cardLayout(card);
        auto* header = new QToolButton(card);
        header->setObjectName(QStringLiteral("helpHeader"));
        // A tool button would take a single ampersand as a shortcut mark and not draw it.
        header->setText(literalAmpersands(ch.title));
        header->setIcon(zelvIcon(ch.icon, c.accent2, 22));
        header->setIconSize(QSize(22, 22));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setAutoRaise(true);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header->setStyleSheet(QStringLiteral("QToolButton { font-weight: 600; text-align: left; padding: 12px 14px; border: none; }"));
        header->setCheckable(true);
        // Set before the toggled signal is connected below, so building a card does not write its
        // default into _expanded.
        header->setChecked(open);
        cl->addWidget(header);

        auto* body = new QWidget(card);
        body->setObjectName(QStringLiteral("helpBody"));
        auto* bl = new QVBoxLayout(body);
        bl->setContentsMargins(16, 0, 16, 14);
        bl->setSpacing(8);
        // Each line that is not blank becomes its own label: "A", an empty line and "B" give two
        // labels, spaced by the layout.
        for (const QString& line : ch.body.split(QLatin1Char('\n'))) {
            if (line.trimmed().isEmpty()) continue;
            auto* p = new QLabel(line.trimmed(), body);
            p->setWordWrap(true);
            // Keeps characters such as angle brackets in a text from being read as markup.
            p->setTextFormat(Qt::PlainText);
            bl->addWidget(p);
        }
        body->setVisible(open);
        cl->addWidget(body);
        // Folding changes the card in place, without a rebuild. The key and id are copied because
        // the chapter list ends with _rebuild; the body pointer holds because header and body
        // belong to the same card.
        connect(header, &QToolButton::toggled, this, [this, body, stateKey, id = ch.id](bool on) {
            _expanded[stateKey] = on;
            body->setVisible(on);
            for (auto& [sid, state] : _shown)
                if (sid == id) state = on;
        });
        _listLayout->addWidget(card);
    }
    // The built-in fallback texts are German, so only other languages offer the report button; it
    // also appears when nothing was found.
    if (AppSettings::instance().lang() != "de") {
        auto* report = styledButton(zelvori::tr("lang.report", "Übersetzungsfehler melden"), kTextButton, _list);
        report->setObjectName(QStringLiteral("helpReport"));
        report->setIcon(zelvIcon("translate", c.accent2, 18));
        report->setIconSize(QSize(18, 18));
        connect(report, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = reportTranslation(this); });
        _listLayout->addWidget(report, 0, Qt::AlignLeft);
    }
}

}  // namespace zelvori
