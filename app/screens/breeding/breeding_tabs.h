#pragma once
// One builder per tab of the breeding screen, each in its own file
// (br_tab_<key>.cpp). A builder gets the screen (for its state, card pieces
// and record actions) and a fresh view of the data, and lists the tab's rows
// top to bottom; the screen puts them into its scrolling area.

#include "breeding/br_store.h"

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zelvori::screens {

class BreedingScreen;

// The rows of one tab as a builder lists them. Each row has a key (unique in
// the tab) and a signature: everything the row shows, written out. When the
// tab is updated, a row whose key and signature are the same as last time
// keeps its widget; only the others are made, by `make`, right away.
class BrRows {
public:
    using Kept = std::map<std::string, std::pair<std::string, QWidget*>>;  // key -> (signature, widget)

    explicit BrRows(Kept previous) : _previous(std::move(previous)) {}

    void setName(const QString& objectName) { _name = objectName; }
    void setSpacing(int spacing) { _spacing = spacing; }
    void add(const std::string& key, std::string signature, const std::function<QWidget*()>& make);

    const QString& name() const { return _name; }
    int spacing() const { return _spacing; }
    // In order: the rows' widgets, and which of them were made now.
    const std::vector<std::pair<QWidget*, bool>>& rows() const { return _rows; }
    // The rows as the next update finds them.
    Kept kept() const { return _next; }
    // Widgets of the previous update that no row took.
    std::vector<QWidget*> unused() const;
    int made() const { return _made; }

private:
    Kept _previous;
    Kept _next;
    std::vector<std::pair<QWidget*, bool>> _rows;
    QString _name;
    int _spacing = 10;
    int _made = 0;
};

// A row's signature from its parts; the separator keeps "a"+"bc" and "ab"+"c" apart.
class BrSig {
public:
    BrSig& operator<<(const std::string& s) { _s += s; _s += '\x1f'; return *this; }
    BrSig& operator<<(const char* s) { return *this << std::string(s); }
    BrSig& operator<<(const QString& s) { return *this << s.toStdString(); }
    BrSig& operator<<(long long n) { return *this << std::to_string(n); }
    BrSig& operator<<(int n) { return *this << std::to_string(n); }
    BrSig& operator<<(std::size_t n) { return *this << std::to_string(n); }
    BrSig& operator<<(bool b) { return *this << (b ? "1" : "0"); }
    BrSig& operator<<(const Doc& d) { return *this << d.dump(); }
    BrSig& operator<<(const Doc* d) { return *this << (d ? d->dump() : std::string("null")); }
    std::string str() && { return std::move(_s); }
    operator std::string() && { return std::move(_s); }

private:
    std::string _s;
};

using BrTabBuilder = void (*)(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);

void brTabOverview(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabPlans(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabDogs(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabHeat(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabMatings(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabPregs(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabLitters(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabPups(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);
void brTabHistory(BreedingScreen& screen, const breeding::BrData& data, BrRows& rows);

// What a tab shows until it is built: nothing, under the name "brTabPlaceholder".
QWidget* brTabPlaceholder();

}  // namespace zelvori::screens
