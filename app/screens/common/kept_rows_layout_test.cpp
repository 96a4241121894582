#include "screens/common/kept_rows_layout.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvori::screens;

namespace {

// A wrapped text that counts how often a layout measures it.
class CountedLabel : public QLabel {
public:
    explicit CountedLabel(const QString& text) : QLabel(text) { setWordWrap(true); }
    int heightForWidth(int w) const override {
        ++measured;
        return QLabel::heightForWidth(w);
    }
    mutable int measured = 0;
};

QString words(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("Futter%1").arg(i);
    return out.join(QLatin1Char(' '));
}

// A row as the pages make them: a frame with a wrapped text in a layout of its own.
struct Row {
    QFrame* frame = nullptr;
    CountedLabel* text = nullptr;
    explicit Row(const QString& t) : frame(new QFrame), text(new CountedLabel(t)) {
        auto* lay = new QHBoxLayout(frame);
        lay->setContentsMargins(6, 5, 6, 5);
        lay->addWidget(text);
    }
};

// The same rows in a kept-rows column and in a plain one, which is what the kept one must lay out like.
struct Columns {
    std::unique_ptr<QWidget> kept{new QWidget}, plain{new QWidget};
    KeptRowsLayout* keptLayout = new KeptRowsLayout(kept.get());
    QVBoxLayout* plainLayout = new QVBoxLayout(plain.get());
    std::vector<Row> keptRows, plainRows;

    explicit Columns(int n) {
        for (int i = 0; i < n; ++i) add(words(3 + 4 * i));
        for (QWidget* w : {kept.get(), plain.get()}) {
            w->setAttribute(Qt::WA_DontShowOnScreen);
            w->resize(260, 800);
            w->show();
        }
        settle();
    }
    void add(const QString& text) {
        keptRows.emplace_back(text);
        plainRows.emplace_back(text);
        keptLayout->addRow(keptRows.back().frame);
        plainLayout->addWidget(plainRows.back().frame);
    }
    // Both columns changed alike.
    void change(const std::function<void(Row&)>& f, std::size_t i) {
        f(keptRows[i]);
        f(plainRows[i]);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // What the levels above ask: the column's height at several widths.
    std::vector<int> heights(QWidget* column) const {
        std::vector<int> out;
        for (int w : {260, 200, 140, 330}) out.push_back(column->heightForWidth(w));
        return out;
    }
    std::vector<QRect> places(const std::vector<Row>& rows) const {
        std::vector<QRect> out;
        for (const Row& r : rows) out.push_back(r.frame->geometry());
        return out;
    }
    void expectAlike() const {

        EXPECT_EQ(heights(kept.get()), heights(plain.get()));
        EXPECT_EQ(places(keptRows), places(plainRows));
    }
    std::vector<int> measured() const {
        std::vector<int> out;
        for (const Row& r : keptRows) out.push_back(r.text->measured);
        return out;
    }
};

TEST(KeptRowsLayout, AnUnchangedRowIsNotMeasuredAgain) {
    Columns c(4);
    c.expectAlike();
    const auto before = c.measured();
    // Asked again at the same widths, as every change elsewhere on a page asks.
    for (int i = 0; i < 3; ++i) c.heights(c.kept.get());
    EXPECT_EQ(c.measured(), before);

    // A new row and a new order: the rows that were there are not measured again.
    c.add(words(9));
    std::vector<QWidget*> order;
    for (auto it = c.keptRows.rbegin(); it != c.keptRows.rend(); ++it) order.push_back(it->frame);
    c.keptLayout->setRows(order);
    for (auto it = c.plainRows.rbegin(); it != c.plainRows.rend(); ++it) {
        c.plainLayout->removeWidget(it->frame);
        c.plainLayout->addWidget(it->frame);
    }
    Columns::settle();
    c.heights(c.kept.get());
    const auto now = c.measured();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(now[i], before[i]) << "row " << i;
    EXPECT_GT(now.back(), 0);
    c.expectAlike();
}

TEST(KeptRowsLayout, ARowThatChangesIsMeasuredAnew) {
    struct Case {
        const char* what;
        std::function<void(Row&)> change;
    };
    const Case cases[] = {
        {"longer text", [](Row& r) { r.text->setText(words(30)); }},
        {"shorter text", [](Row& r) { r.text->setText(QStringLiteral("Futter")); }},
        {"bigger font", [](Row& r) {
             QFont f = r.frame->font();
             f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() * 2 : 26);
             r.frame->setFont(f);
         }},
        {"style sheet", [](Row& r) { r.frame->setStyleSheet(QStringLiteral("QLabel { font-size: 24px; }")); }},
        {"fixed height", [](Row& r) { r.frame->setFixedHeight(90); }},
        {"hidden", [](Row& r) { r.frame->hide(); }},
        {"wider margins", [](Row& r) { r.frame->layout()->setContentsMargins(40, 20, 40, 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Columns cols(4);
        cols.heights(cols.kept.get());  // remembered at every width first
        cols.change(c.change, 1);
        cols.expectAlike();
    }
}

}  // namespace
