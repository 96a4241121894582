#pragma once
// Rows that survive an update of a list: each row has a key (unique in the
// list) and a signature, everything the row shows written out. When the list
// is updated, a row whose key and signature are the same as last time keeps
// its widget; only the others are made, by `make`, right away.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zelvori::screens {

class KeptRows {
public:
    using Kept = std::map<std::string, std::pair<std::string, QWidget*>>;  // key -> (signature, widget)

    explicit KeptRows(Kept previous = {}) : _previous(std::move(previous)) {}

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
class RowSig {
public:
    RowSig& operator<<(const std::string& s) { _s += s; _s += '\x1f'; return *this; }
    RowSig& operator<<(const char* s) { return *this << std::string(s); }
    RowSig& operator<<(const QString& s) { return *this << s.toStdString(); }
    RowSig& operator<<(long long n) { return *this << std::to_string(n); }
    RowSig& operator<<(int n) { return *this << std::to_string(n); }
    RowSig& operator<<(std::size_t n) { return *this << std::to_string(n); }
    RowSig& operator<<(bool b) { return *this << (b ? "1" : "0"); }
    RowSig& operator<<(const Doc& d) { return *this << d.dump(); }
    RowSig& operator<<(const Doc* d) { return *this << (d ? d->dump() : std::string("null")); }
    std::string str() && { return std::move(_s); }
    operator std::string() && { return std::move(_s); }

private:
    std::string _s;
};

}  // namespace zelvori::screens
