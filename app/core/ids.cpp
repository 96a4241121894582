/*
 * Generated ids, checks on document ids and the text forms of days and instants are produced here.
 * New ids join a prefix, a rising time stamp and a random number, both in base 36; the last stamp
 * is kept between calls. Path checking splits at slashes and applies the id check to each segment.
 * Id checking and id display read text through the same UTF-8 decoder, so they agree on what is
 * malformed.
 */
#include "core/ids.h"

#include "core/doc_id.h"

#include <QRandomGenerator>
#include <cstdio>

namespace zelvori {

// Digits come out lowest first and are inserted at the front: 71 gives z (35), then 1, so "1z".
std::string toBase36(unsigned long long value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The loop below would leave an empty text for zero.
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
    // The stamp also rises when the clock is set back: with last at 5000 and a reading of 4700 it
    // becomes 5001.
    unsigned long long stamp = micros > last ? micros : last + 1;
    last = stamp;
    const quint32 random = QRandomGenerator::system()->generate();
    return std::string(prefix) + toBase36(stamp) + toBase36(random);
}

namespace {

// Length of the UTF-8 sequence at `i` and its code point; 0 when it is not valid UTF-8.
std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass
    // for ASCII.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no later range
    // check.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 BC gives 3, then 3 * 64 + 0x3C = 0xFC.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

InvalidDocId::InvalidDocId(const std::string& id) : std::invalid_argument("Ung\u00FCltige Dokument-ID: \"" + shownDocId(id) + "\"") {}

bool isValidDocId(std::string_view id) {
    // The limit counts bytes, not characters.
    if (id.empty() || id.size() > kMaxDocIdBytes || id == "." || id == "..") return false;
    for (std::size_t i = 0; i < id.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8At(id, i, cp);
        if (n == 0 || cp == U'/' || isControl(cp)) return false;
        i += n;
    }
    return true;
}

bool isValidDocPath(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        // A leading, trailing or doubled slash yields an empty segment, which the id check
        // refuses; so does an empty path.
        const std::size_t slash = path.find('/', start);
        const std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isValidDocId(seg)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string shownDocId(std::string_view id) {
    std::string out;
    std::size_t shown = 0;
    // The limit counts characters, not bytes, so the cut never falls inside a sequence.
    for (std::size_t i = 0; i < id.size() && shown < 80; ++shown) {
        char32_t cp = 0;
        const std::size_t n = utf8At(id, i, cp);
        if (n == 0 || isControl(cp)) {
            out += '?';
            // After a malformed byte, reading resumes at the very next one, so valid text behind
            // it still shows.
            i += n == 0 ? 1 : n;
        } else {
            out.append(id.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string isoDay(const QDate& date) {
    // One calendar conversion instead of three, written by hand: the readiness
    // rules write a day text for every occurrence of years of medication.
    int y = 0, m = 0, d = 0;
    // An invalid date sets all three to 0 and becomes "0000-00-00", which dayFromIso turns back
    // into an invalid date.
    date.getDate(&y, &m, &d);
    if (y < 0 || y > 9999) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        return buf;
    }
    std::string out(10, '-');
    out[0] = static_cast<char>('0' + y / 1000);
    out[1] = static_cast<char>('0' + y / 100 % 10);
    out[2] = static_cast<char>('0' + y / 10 % 10);
    out[3] = static_cast<char>('0' + y % 10);
    out[5] = static_cast<char>('0' + m / 10);
    out[6] = static_cast<char>('0' + m % 10);
    out[8] = static_cast<char>('0' + d / 10);
    out[9] = static_cast<char>('0' + d % 10);
    return out;
}

// The day is taken in the time's own zone, unlike isoInstant: 00:30 on 1 March at UTC+1 gives 1
// March here but 23:30 on 28 February there.
std::string isoDay(const QDateTime& time) { return isoDay(time.date()); }

QDate dayFromIso(std::string_view day) {
    // The length is tested first, so the fixed positions below exist.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return {};
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (day[i] < '0' || day[i] > '9') return {};
    auto n = [&](size_t from, size_t len) {
        int v = 0;
        for (size_t i = from; i < from + len; ++i) v = v * 10 + (day[i] - '0');
        return v;
    };
    // Well-formed but impossible days such as 2025-02-30 give an invalid QDate.
    return QDate(n(0, 4), n(5, 2), n(8, 2));
}

std::string isoInstant(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace zelvori
