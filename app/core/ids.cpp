#include "core/ids.h"

#include <QRandomGenerator>
#include <cstdio>

namespace zelvori {

std::string toBase36(unsigned long long value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0) return "0";
    std::string out;
    while (value > 0) {
        out.insert(out.begin(), digits[value % 36]);
        value /= 36;
    }
    return out;
}

std::string newId(std::string_view prefix) {
    const auto micros = static_cast<unsigned long long>(QDateTime::currentMSecsSinceEpoch()) * 1000ULL
                        + static_cast<unsigned long long>(QRandomGenerator::system()->bounded(1000));
    // Microseconds beyond the millisecond clock keep two calls in a row apart.
    static unsigned long long last = 0;
    unsigned long long stamp = micros > last ? micros : last + 1;
    last = stamp;
    const quint32 random = QRandomGenerator::system()->generate();
    return std::string(prefix) + toBase36(stamp) + toBase36(random);
}

std::string isoDay(const QDate& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return buf;
}

std::string isoDay(const QDateTime& time) { return isoDay(time.date()); }

QDate dayFromIso(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return {};
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (day[i] < '0' || day[i] > '9') return {};
    auto n = [&](size_t from, size_t len) {
        int v = 0;
        for (size_t i = from; i < from + len; ++i) v = v * 10 + (day[i] - '0');
        return v;
    };
    return QDate(n(0, 4), n(5, 2), n(8, 2));
}

std::string isoInstant(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace zelvori
