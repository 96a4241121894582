#pragma once
// Small view elements of the breeding screen: the relationship box of a
// planned pair, the status chip and a tappable row.

#include "breeding/br_store.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>
#include <string>

namespace zelvori::screens {

// Whether the pair is related, the pups' estimated inbreeding and how
// complete both pedigrees are. Hidden without a dam, or without a sire
// (none chosen, or an outside sire without a name).
class BrRelBox : public QFrame {
    Q_OBJECT
public:
    BrRelBox(const breeding::BrData& data, const std::string& damId, const breeding::BrSire& sire, QWidget* parent = nullptr);
    bool shown() const { return _shown; }
    // No relationship found and both pedigrees complete: green, else orange.
    bool clean() const { return _clean; }
    QColor color() const { return _color; }
    // The texts of its lines, without markup, top to bottom.
    QStringList lines() const;

private:
    QLabel* _line(const QString& text, bool bold, bool small, int above = 0);
    bool _shown = false;
    bool _clean = false;
    QColor _color;
    QStringList _plain;
};

// A small rounded status label in its colour, on a light tint of it.
class BrChip : public QLabel {
    Q_OBJECT
public:
    BrChip(const QString& label, const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return _color; }

private:
    QColor _color;
};

// A row with a label at the left and a muted detail at the right; a left
// click runs the action.
class BrTapRow : public QFrame {
    Q_OBJECT
public:
    BrTapRow(const QString& label, const QString& detail, std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const { return _label->text(); }
    QString detail() const { return _detail->text(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _label = nullptr;
    QLabel* _detail = nullptr;
    std::function<void()> _onTap;
};

}  // namespace zelvori::screens
