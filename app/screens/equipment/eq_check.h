#pragma once
// The post-run check block of the run screens: one row per vehicle that went
// out, with "in order", "needs repair" or "out of service" and, for a damage,
// a short note. The answers live in the calling screen's check map.

#include "data/doc_list.h"
#include "equipment/eq_check.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string>

class QButtonGroup;
class QLineEdit;
class QVBoxLayout;

namespace zelvori {

class GlyphText;

namespace screens {

class EqCheckBlock : public QWidget {
    Q_OBJECT
public:
    // `checks` belongs to the caller and must outlive the block; missing
    // entries are added as "ok". `onChange` runs after an answer changed
    // (not after a note was typed).
    EqCheckBlock(const DocList& items, equipment::EqChecks& checks, std::function<void()> onChange,
                 QWidget* parent = nullptr);

    // Shows `items` again. Rows of ids still shown are kept, so a note field
    // (named "eqc-" + id) keeps its text, cursor and focus across a redraw.
    void setItems(const DocList& items);

private:
    struct Row {
        QWidget* widget = nullptr;
        GlyphText* name = nullptr;
        QButtonGroup* group = nullptr;
        QLineEdit* note = nullptr;
    };
    Row makeRow(const std::string& id);
    void showState(Row& row, const std::string& id);
    void choose(const std::string& id, const std::string& state);

    equipment::EqChecks& _checks;
    std::function<void()> _onChange;
    QVBoxLayout* _rows = nullptr;
    std::map<std::string, Row> _byId;
};

}  // namespace screens
}  // namespace zelvori
