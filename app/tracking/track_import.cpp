/*
 * Reads recorded tracks from GPX, TCX, CSV and FIT data into one list of points, derives a
 * training's figures from such a list, finds trainings that already hold the same track, and turns
 * a GPX course into a stored race route. readTrackBytes picks the parser by file extension and
 * then drops impossible coordinates, so the parsers themselves only skip points whose position
 * can't be read. Both XML formats and the race route go through walkXml; the route takes its items
 * as they close, the others collect them first. Unusable input is reported by throwing
 * TrackFormatError with a short code, except in readTrackFile, which returns nothing.
 */
#include "tracking/track_import.h"

#include "tracking/recorder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <tuple>

namespace zelvori::tracking {

namespace {

// Codes in use: "parse" for broken XML or a failed read, "empty" for too few usable points,
// "nocols" for a CSV without position columns, "fit" for a bad FIT header, "type" for an
// unsupported extension or a route file that can't be opened, "file" and "size" for a route file
// or stored route that is too large.
[[noreturn]] void fail(const char* code) { throw TrackFormatError(code); }

// isSpace() does not cover U+FEFF, so the byte-order mark is named separately.
bool isTrimmed(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

// Trims white space and a byte-order mark, which spreadsheet exports leave
// at the start of the first cell.
QStringView trimCell(QStringView s) {
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && isTrimmed(s[a])) ++a;
    while (b > a && isTrimmed(s[b - 1])) --b;
    // A view into the caller's text, empty when everything was trimmed.
    return s.sliced(a, b - a);
}

// A decimal number with a decimal point, whatever the user's locale.
std::optional<double> parseDecimal(QStringView text) {
    const QStringView s = trimCell(text);
    // The length limit is what keeps the copy below inside the 65-byte buffer.
    if (s.isEmpty() || s.size() > 64) return std::nullopt;
    std::array<char, 65> buf{};
    qsizetype n = 0;
    for (QChar c : s) {
        // Only ASCII fits the narrowing to char; digits of other scripts make the cell unreadable
        // instead of turning into other characters.
        if (c.unicode() > 0x7F) return std::nullopt;
        buf[n++] = static_cast<char>(c.unicode());
    }
    const char* first = buf.data();
    const char* last = buf.data() + n;
    // from_chars takes a minus but no plus, so one plus is skipped here. Without the second check
    // "+-5" would pass as -5.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return std::nullopt;
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    // The whole cell must be used up, so "12 m" is no number, and the words inf and nan, which
    // from_chars accepts, are refused.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ISO 8601 date or date-time in ms; without a zone designator it is local time.
std::optional<long long> parseIsoMs(QStringView text) {
    const QString s = trimCell(text).toString();
    if (s.isEmpty()) return std::nullopt;
    const QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// One element of interest with two attributes and the texts of the first
// descendants of some names.
struct XmlItem {
    std::size_t kind = 0;  // which of the gathered names
    // In the order of the names asked for, unset when the element lacks the attribute.
    std::array<std::optional<QString>, 2> attrs;
    // One slot for each child name, in the order given to walkXml.
    std::vector<std::optional<QString>> texts;
};

// Walks the document once and hands every element whose local name is one of
// `items` to `take` when it closes, with its place in document order. Declared entities
// are never expanded and nothing outside the text is loaded. Throws "parse"
// unless well-formed (as far as it was read when `take` throws).
template <typename Take>
void walkXml(QXmlStreamReader& r, std::initializer_list<QStringView> items, std::array<QStringView, 2> attrNames,
             std::initializer_list<QStringView> children, Take&& take) {
    const std::vector<QStringView> childNames(children);
    r.setEntityExpansionLimit(0);
    // A stack with the innermost item last, since items may be nested.
    std::vector<std::tuple<XmlItem, int, std::size_t>> open;  // item, depth, place
    // Places are given out at the opening tag, so an outer item comes before the ones inside it
    // although it closes after them.
    std::size_t started = 0;
    int depth = 0;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = r.name();
            // Item names are tried before child names, so a name in both lists would open an item.
            if (const auto kind = std::find(items.begin(), items.end(), name); kind != items.end()) {
                XmlItem item;
                item.kind = static_cast<std::size_t>(kind - items.begin());
                item.texts.resize(childNames.size());
                for (const auto& a : r.attributes()) {
                    // Compares the name with its prefix, so an attribute such as x:lat is not
                    // taken for lat.
                    for (std::size_t i = 0; i < attrNames.size(); ++i)
                        if (!item.attrs[i] && a.qualifiedName() == attrNames[i]) item.attrs[i] = a.value().toString();
                }
                open.emplace_back(std::move(item), depth, started++);
                continue;
            }
            // Texts outside an item are ignored, such as the name of the whole GPX track.
            if (open.empty()) continue;
            const auto it = std::find(childNames.begin(), childNames.end(), name);
            if (it == childNames.end()) continue;
            const auto ci = static_cast<std::size_t>(it - childNames.begin());
            // A text fills every open item still without one; those are always
            // the innermost ones, so the search stops at the first filled item.
            if (std::get<0>(open.back()).texts[ci]) continue;
            // Joins the text of nested elements and reads past the closing tag, so an item inside
            // such an element would not be seen.
            const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;  // the element's end was read with its text
            for (auto o = open.rbegin(); o != open.rend() && !std::get<0>(*o).texts[ci]; ++o) std::get<0>(*o).texts[ci] = value;
        } else if (token == QXmlStreamReader::EndElement) {
            // Depth is compared before it is lowered: the closing tag belongs to the innermost
            // item only when it sits at the depth where that item opened.
            if (!open.empty() && std::get<1>(open.back()) == depth) {
                auto [done, at, place] = std::move(open.back());
                open.pop_back();
                take(std::move(done), place);
            }
            --depth;
        }
    }
    // atEnd() also turns true on an error, so a broken document leaves the loop like a finished
    // one, after some items have already gone to `take`.
    if (r.hasError()) fail("parse");
}

// Every element of interest of the whole text (see walkXml), in document order.
std::vector<XmlItem> collectXml(const QString& text, std::initializer_list<QStringView> items,
                                std::array<QStringView, 2> attrNames, std::initializer_list<QStringView> children) {
    QXmlStreamReader r(text);
    std::vector<XmlItem> found;
    // A nested item arrives first, so place 1 may come before place 0 and the list grows to fit.
    // Each gap is filled when the outer item closes; if it never does, walkXml throws and the list
    // is not returned.
    walkXml(r, items, attrNames, children, [&found](XmlItem&& item, std::size_t place) {
        if (found.size() <= place) found.resize(place + 1);
        found[place] = std::move(item);
    });
    return found;
}

std::optional<double> textNumber(const std::optional<QString>& s) {
    return s ? parseDecimal(*s) : std::nullopt;
}

std::optional<long long> textTime(const std::optional<QString>& s) {
    return s ? parseIsoMs(*s) : std::nullopt;
}

// ---- FIT -------------------------------------------------------------------

struct FitDef {
    // False until a definition message fills the slot.
    bool defined = false;
    // Byte order of the fields in the data messages, not of the definition's own single bytes.
    bool bigEndian = false;
    unsigned global = 0;
    // In the order the values follow each other in a data message, which is how their positions
    // are found.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> fields;  // number, size
    // Together with devBytes the length of one data message after its header byte.
    std::size_t fieldBytes = 0;
    // Developer fields are not read; their size is needed to step over them.
    std::size_t devBytes = 0;
};

// Takes up to 4 bytes, highest first, whichever order they are stored in. The little-endian bytes
// 34 12 (hex) are read as 12, then 34, and give 0x1234.
std::uint32_t fitUint(const std::uint8_t* p, int size, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint32_t b = p[bigEndian ? i : size - 1 - i];
        v = (v << 8) | b;
    }
    return v;
}

constexpr long long kFitEpochMs = 631'065'600'000;  // 1989-12-31T00:00:00Z

// The route point nearest to a position by haversineKm, the earlier one on a
// tie: a k-d tree over the points as unit vectors, whose straight-line
// distance grows with the great-circle distance, so whole parts of the route
// are passed over without measuring each point against each waypoint. The
// straight line finds the nearest distance; only the points within a hair of
// it are measured by haversineKm, so both roundings pick what a full scan would.
class NearestRoutePoint {
public:
    // Keeps a reference to `points`, which must outlive this object and stay unchanged, as the
    // vectors and indexes are worked out once here.
    explicit NearestRoutePoint(const std::vector<TrackPoint>& points) : _points(points), _order(points.size()), _axis(points.size()) {
        _xyz.reserve(points.size());
        double largest = 0;
        for (const auto& p : points) {
            _xyz.push_back(unit(p.lat, p.lon));
            largest = std::max({largest, std::abs(p.lat), std::abs(p.lon)});
        }
        // The margin grows with the size of the coordinates, so even nonsense ones
        // find the point a full scan would.
        _margin = 1e-9 + 1e-14 * largest;
        for (std::size_t i = 0; i < _order.size(); ++i) _order[i] = static_cast<std::uint32_t>(i);
        _build(0, _order.size());
    }

    // Runs in two passes: _closest finds the smallest straight-line distance, then _within offers
    // every point inside that distance plus the margin to haversineKm. Needs at least one route
    // point, since the answer is 0 when there are none.
    std::size_t nearest(double lat, double lon) const {
        const Vec q = unit(lat, lon);
        double best2 = std::numeric_limits<double>::infinity();
        _closest(0, _order.size(), q, best2);
        const double reach = std::sqrt(best2) + _margin + 1e-14 * std::max(std::abs(lat), std::abs(lon));
        std::size_t index = 0;
        double km = std::numeric_limits<double>::infinity();
        _within(0, _order.size(), q, reach, [&](std::size_t i) {
            const double d = haversineKm(lat, lon, _points[i].lat, _points[i].lon);
            // The tree visits points out of route order, so a tie has to be settled by index.
            if (d < km || (d == km && i < index)) km = d, index = i;
        });
        return index;
    }

private:
    using Vec = std::array<double, 3>;

    // Latitude and longitude in degrees as a point on a sphere of radius 1. Longitudes 179 and
    // -179 come out close together, which comparing the degrees would miss.
    static Vec unit(double lat, double lon) {
        constexpr double rad = std::numbers::pi / 180.0;
        const double cl = std::cos(lat * rad);
        return {cl * std::cos(lon * rad), cl * std::sin(lon * rad), std::sin(lat * rad)};
    }
    double _dist2(std::size_t i, const Vec& q) const {
        const Vec& p = _xyz[i];
        const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        return dx * dx + dy * dy + dz * dz;
    }

    // The tree has no nodes of its own: the root of the part [lo, hi) is its middle entry in
    // _order, with the halves on either side as subtrees. For 7 entries the root is at 3 and the
    // subtrees are 0 to 2 and 4 to 6. The searches must compute `mid` the same way.
    void _build(std::size_t lo, std::size_t hi) {
        if (hi - lo < 2) return;
        // Split along the widest extent of this part of the route.
        Vec low{1e9, 1e9, 1e9}, high{-1e9, -1e9, -1e9};
        for (std::size_t i = lo; i < hi; ++i)
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], _xyz[_order[i]][a]);
                high[a] = std::max(high[a], _xyz[_order[i]][a]);
            }
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
        const std::size_t mid = lo + (hi - lo) / 2;
        // Only partitions around the middle. Points equal to it on the axis may land on either
        // side, which is why the searches compare with <= and not <.
        std::nth_element(_order.begin() + static_cast<long>(lo), _order.begin() + static_cast<long>(mid),
                         _order.begin() + static_cast<long>(hi),
                         [&](std::uint32_t x, std::uint32_t y) { return _xyz[x][axis] < _xyz[y][axis]; });
        // Stored by position in _order, not by route index. Parts of a single point get no axis,
        // so both searches return before reading one there.
        _axis[mid] = static_cast<std::uint8_t>(axis);
        _build(lo, mid);
        _build(mid + 1, hi);
    }

    // The smallest squared straight-line distance.
    void _closest(std::size_t lo, std::size_t hi, const Vec& q, double& best2) const {
        if (lo >= hi) return;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t i = _order[mid];
        best2 = std::min(best2, _dist2(i, q));
        if (hi - lo == 1) return;
        const double diff = q[_axis[mid]] - _xyz[i][_axis[mid]];
        const bool left = diff < 0;
        // The half holding the position goes first: it tends to shrink best2 early, so the other
        // half can more often be skipped.
        _closest(left ? lo : mid + 1, left ? mid : hi, q, best2);
        // Every point beyond the split plane is at least |diff| away.
        if (diff * diff <= best2) _closest(left ? mid + 1 : lo, left ? hi : mid, q, best2);
    }

    // Every point within `reach` in a straight line.
    template <typename F>
    void _within(std::size_t lo, std::size_t hi, const Vec& q, double reach, F&& take) const {
        if (lo >= hi) return;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t i = _order[mid];
        if (_dist2(i, q) <= reach * reach) take(i);
        if (hi - lo == 1) return;
        const double diff = q[_axis[mid]] - _xyz[i][_axis[mid]];
        // Points in the left half lie at or below the split, so their distance is at least diff.
        // With reach 0.1 and diff 0.3 only the right half is searched.
        if (diff <= reach) _within(lo, mid, q, reach, take);
        if (-diff <= reach) _within(mid + 1, hi, q, reach, take);
    }

    // The caller's list, not a copy.
    const std::vector<TrackPoint>& _points;
    std::vector<Vec> _xyz;
    // Route indexes in tree order, rearranged by _build.
    std::vector<std::uint32_t> _order;
    std::vector<std::uint8_t> _axis;
    // Added to the search reach to absorb the rounding differences between the two distance
    // measures.
    double _margin = 0;
};

}  // namespace

std::vector<TrackPoint> parseGpxPoints(const QString& text) {
    // Track and route points end up in one list, in document order. The indexes below follow the
    // order of these names.
    const auto items = collectXml(text, {u"trkpt", u"rtept"}, {u"lat", u"lon"}, {u"ele", u"time"});
    std::vector<TrackPoint> out;
    out.reserve(items.size());
    for (const auto& it : items) {
        const auto lat = textNumber(it.attrs[0]);
        const auto lon = textNumber(it.attrs[1]);
        // A point without a readable position is skipped, while a missing elevation or time only
        // leaves that value unset.
        if (!lat || !lon) continue;
        out.push_back({*lat, *lon, textNumber(it.texts[0]), textTime(it.texts[1])});
    }
    if (out.empty()) fail("empty");
    return out;
}

std::vector<TrackPoint> parseTcxPoints(const QString& text) {
    // TCX keeps positions in elements and not in attributes, and empty attribute names match
    // nothing. The latitude and longitude may sit deeper inside the point, as walkXml looks at all
    // descendants.
    const auto items = collectXml(text, {u"Trackpoint"}, {u"", u""},
                                  {u"LatitudeDegrees", u"LongitudeDegrees", u"AltitudeMeters", u"Time"});
    std::vector<TrackPoint> out;
    out.reserve(items.size());
    for (const auto& it : items) {
        const auto lat = textNumber(it.texts[0]);
        const auto lon = textNumber(it.texts[1]);
        if (!lat || !lon) continue;
        out.push_back({*lat, *lon, textNumber(it.texts[2]), textTime(it.texts[3])});
    }
    if (out.empty()) fail("empty");
    return out;
}

// The first line that isn't blank is the header; columns are found by name, so their order is free
// and extra ones do no harm.
std::vector<TrackPoint> parseCsvPoints(const QString& text) {
    std::vector<QStringView> lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Lines are split at \n, so Windows line ends leave a \r on the last cell.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        lines.push_back(line);
    }
    // A header alone holds no points.
    if (lines.size() < 2) fail("empty");

    const QStringView header = lines.front();
    // The semicolon is used only when the header has no comma: "lat;lon" splits at the semicolon,
    // "lat,lon;note" at the comma.
    const QChar sep = header.contains(u';') && !header.contains(u',') ? u';' : u',';
    std::vector<QString> head;
    for (QStringView cell : header.split(sep)) head.push_back(trimCell(cell).toString().toLower());
    // The order of the aliases decides, not that of the columns: with both "latitude" and "lat"
    // present, "lat" is taken. Gives -1 when no alias is found.
    const auto column = [&](std::initializer_list<const char16_t*> aliases) -> std::ptrdiff_t {
        for (const char16_t* alias : aliases) {
            const auto it = std::find(head.begin(), head.end(), QStringView(alias));
            if (it != head.end()) return it - head.begin();
        }
        return -1;
    };
    const auto latCol = column({u"lat", u"latitude"});
    const auto lonCol = column({u"lon", u"lng", u"longitude"});
    const auto eleCol = column({u"ele", u"elevation", u"altitude", u"alt"});
    const auto timeCol = column({u"time", u"timestamp", u"datetime", u"date"});
    if (latCol < 0 || lonCol < 0) fail("nocols");

    std::vector<TrackPoint> out;
    // With latitude in column 2 and longitude in column 3, counted from 0, a row needs at least 4
    // cells.
    const auto need = std::max(latCol, lonCol);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto cells = lines[i].split(sep);
        const auto size = static_cast<std::ptrdiff_t>(cells.size());
        if (size <= need) continue;
        const auto lat = parseDecimal(cells[latCol]);
        const auto lon = parseDecimal(cells[lonCol]);
        if (!lat || !lon) continue;
        TrackPoint p{*lat, *lon, std::nullopt, std::nullopt};
        // Rows may stop early; a row without these cells still gives its position.
        if (eleCol >= 0 && eleCol < size) p.ele = parseDecimal(cells[eleCol]);
        if (timeCol >= 0 && timeCol < size) p.t = parseIsoMs(cells[timeCol]);
        out.push_back(p);
    }
    if (out.empty()) fail("empty");
    return out;
}

// Reads the messages one after another. A definition message describes the layout for one of 16
// local numbers, and later data messages with that number are cut up by it. Only data messages
// with global number 20 and both coordinates become points, but times are followed through all of
// them.
std::vector<TrackPoint> parseFitPoints(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t len = static_cast<std::size_t>(bytes.size());
    if (len < 14) fail("fit");
    const std::size_t headerSize = data[0];
    if (headerSize < 12 || len < headerSize + 2) fail("fit");
    if (data[8] != '.' || data[9] != 'F' || data[10] != 'I' || data[11] != 'T') fail("fit");
    // The sum is made in 64 bits, so a huge declared size can't wrap around before it is limited
    // to the real length.
    const std::uint64_t dataSize = fitUint(data + 4, 4, false);
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(headerSize + dataSize, len));

    std::array<FitDef, 16> defs;
    std::optional<std::uint64_t> lastTs;
    std::vector<TrackPoint> out;
    // Moves only over bytes already known to be there, so it never passes len.
    std::size_t pos = headerSize;
    // Every read is checked against the file's end; a cut or damaged file
    // ends here with the points read so far.
    const auto has = [&](std::size_t n) { return pos <= len && len - pos >= n; };

    while (pos < end) {
        const std::uint8_t head = data[pos++];
        // With the top bit set this is a data message with a compressed time, where 0x40 belongs
        // to the local number instead of marking a definition.
        if (head & 0x40 && !(head & 0x80)) {
            FitDef d;
            d.defined = true;
            const bool dev = head & 0x20;
            // Of these five bytes the first is unused, then come the byte order, two bytes of
            // global number and the field count.
            if (!has(5)) break;
            d.bigEndian = data[pos + 1] != 0;
            d.global = fitUint(data + pos + 2, 2, d.bigEndian);
            const std::size_t count = data[pos + 4];
            pos += 5;
            // Each field takes three bytes; number and size are used, the third is passed over.
            if (!has(count * 3)) break;
            for (std::size_t i = 0; i < count; ++i) {
                d.fields.emplace_back(data[pos], data[pos + 1]);
                d.fieldBytes += data[pos + 1];
                pos += 3;
            }
            if (dev) {
                if (!has(1)) break;
                const std::size_t devCount = data[pos++];
                if (!has(devCount * 3)) break;
                for (std::size_t i = 0; i < devCount; ++i) {
                    d.devBytes += data[pos + 1];
                    pos += 3;
                }
            }
            // Stored only once read completely. A later definition for the same local number
            // replaces the earlier one.
            defs[head & 0x0F] = std::move(d);
            continue;
        }

        const bool compressed = head & 0x80;
        // A header of 0xA5 is compressed: bits 5 and 6 give local number 1, the low five bits
        // offset 5.
        const unsigned local = compressed ? (head >> 5) & 0x03 : head & 0x0F;
        const unsigned offset = head & 0x1F;
        const FitDef& d = defs[local];
        // Without a definition the message length is unknown, so the next message can't be found.
        if (!d.defined) break;
        // Checks the whole message at once, so the field loop needs no checks of its own.
        if (!has(d.fieldBytes + d.devBytes)) break;

        std::optional<std::int32_t> lat, lon;
        std::optional<std::uint32_t> alt, enhancedAlt, ts;
        const std::uint8_t* f = data + pos;
        for (const auto& [number, size] : d.fields) {
            // Number and size must both fit; a field of another size is stepped over like an
            // unknown one.
            if (size == 4 && (number == 0 || number == 1)) {
                const std::uint32_t v = fitUint(f, 4, d.bigEndian);
                // The largest value marks a missing coordinate. The others are signed, so the cast
                // restores south and west.
                if (v != 0x7FFFFFFF) (number == 0 ? lat : lon) = static_cast<std::int32_t>(v);
            } else if (size == 2 && number == 2) {
                const std::uint32_t v = fitUint(f, 2, d.bigEndian);
                if (v != 0xFFFF) alt = v;
            } else if (size == 4 && (number == 78 || number == 253)) {
                const std::uint32_t v = fitUint(f, 4, d.bigEndian);
                if (v != 0xFFFFFFFF) (number == 78 ? enhancedAlt : ts) = v;
            }
            // Also for fields not used, or every later value would be read from the wrong place.
            f += size;
        }
        pos += d.fieldBytes + d.devBytes;

        std::optional<std::uint64_t> msgTs;
        // A full time in the message wins over the compressed one.
        if (ts) {
            msgTs = *ts;
        } else if (compressed && lastTs) {
            // The offset replaces the low five bits of the last time, and an offset below them
            // means the 32 s count has wrapped. After 1000, whose low bits are 8, offset 10 gives
            // 1002 and offset 5 gives 997 + 32 = 1029.
            const std::uint64_t low = *lastTs & 0x1F;
            std::uint64_t v = (*lastTs & ~std::uint64_t{0x1F}) + offset;
            if (offset < low) v += 32;
            msgTs = v;
        }
        // Messages that yield no point also move the time on, as later offsets build on it.
        if (msgTs) lastTs = msgTs;

        if (d.global == 20 && lat && lon) {
            TrackPoint p;
            // A half circle is 2^31 units, so 2^30 is 90 degrees.
            p.lat = *lat * 180.0 / 2147483648.0;
            p.lon = *lon * 180.0 / 2147483648.0;
            // Stored in fifths of a metre, raised by 500 m: 3000 stands for 100 m. The enhanced
            // value is preferred when both are there.
            if (enhancedAlt) p.ele = *enhancedAlt / 5.0 - 500.0;
            else if (alt) p.ele = *alt / 5.0 - 500.0;
            if (msgTs) p.t = kFitEpochMs + static_cast<long long>(*msgTs) * 1000;
            out.push_back(p);
        }
    }
    if (out.empty()) fail("empty");
    return out;
}

// Nothing comes back when the path is no regular file, the file is larger than maxBytes, or
// opening or reading fails.
std::optional<QByteArray> readTrackFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file may have grown since it was looked at.
    QByteArray bytes = file.read(maxBytes + 1);
    // One byte more than allowed was asked for, so getting it shows that the file is too large.
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

std::vector<TrackPoint> readTrackBytes(const QString& fileName, QByteArrayView bytes) {
    // Only the name counts, not a folder with a dot in it.
    QStringView name(fileName);
    // Either kind of slash may separate folders. lastIndexOf gives -1 when there is none, so the
    // larger value is the last separator.
    const auto slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0) name = name.sliced(slash + 1);
    const auto dot = name.lastIndexOf(u'.');
    // Without a dot the whole name counts as the extension, so a file named just "gpx" is read as
    // GPX.
    const QString ext = (dot < 0 ? name : name.sliced(dot + 1)).toString().toLower();

    std::vector<TrackPoint> points;
    if (ext == u"fit") {
        points = parseFitPoints(bytes);
    } else if (ext == u"gpx" || ext == u"tcx" || ext == u"csv") {
        // Bad byte sequences become replacement characters instead of failing.
        const QString text = QString::fromUtf8(bytes);
        points = ext == u"gpx" ? parseGpxPoints(text) : ext == u"tcx" ? parseTcxPoints(text) : parseCsvPoints(text);
    } else {
        fail("type");
    }
    // Written as a negated range test so that NaN, which fails every comparison, would be removed
    // as well.
    std::erase_if(points, [](const TrackPoint& p) { return !(std::abs(p.lat) <= 90 && std::abs(p.lon) <= 180); });
    // Counted after the removal: a single point makes no track.
    if (points.size() < 2) fail("empty");
    return points;
}

// Distance uses all points, times and top speed only those with a time, climbing only those with
// an elevation. Figures that can't be worked out are left as TrackSummary starts them.
TrackSummary summarizeTrack(const std::vector<TrackPoint>& points) {
    TrackSummary s;
    const std::size_t n = points.size();
    s.points = static_cast<long long>(n);
    for (std::size_t i = 1; i < n; ++i)
        s.km += haversineKm(points[i - 1].lat, points[i - 1].lon, points[i].lat, points[i].lon);

    std::vector<const TrackPoint*> timed;
    for (const auto& p : points)
        if (p.t) timed.push_back(&p);
    if (timed.size() >= 2) {
        // Searches for the earliest and latest time instead of using the ends, as the points may
        // not be in time order.
        long long lo = *timed.front()->t;
        long long hi = lo;
        for (const auto* p : timed) {
            lo = std::min(lo, *p->t);
            hi = std::max(hi, *p->t);
        }
        s.gpsStart = lo;
        s.gpsEnd = hi;
        // At least one second, so the average never divides by zero when all times are equal.
        s.sec = std::max<long long>(1, std::llround(static_cast<double>(hi - lo) / 1000.0));
        s.avg = s.km / (static_cast<double>(*s.sec) / 3600.0);

        // Top speed over windows of at least 10 s, so one jumpy fix cannot
        // make a record; one forward pass with two indexes.
        std::vector<double> cum(timed.size(), 0.0);
        // Distance from the first timed point up to each one, so the distance of a window is one
        // subtraction.
        for (std::size_t i = 1; i < timed.size(); ++i)
            cum[i] = cum[i - 1] + haversineKm(timed[i - 1]->lat, timed[i - 1]->lon, timed[i]->lat, timed[i]->lon);
        // Start of the window ending at k. It moves on while the next point is still 10 s or more
        // before k, which gives the shortest window allowed. With a fix every 4 s, the window
        // ending at 16 s starts at 4 s, because 8 s would leave only 8 s.
        std::size_t j = 0;
        for (std::size_t k = 1; k < timed.size(); ++k) {
            const long long tk = *timed[k]->t;
            while (j + 1 < k && tk - *timed[j + 1]->t >= 10'000) ++j;
            const double dt = static_cast<double>(tk - *timed[j]->t) / 1000.0;
            // Also keeps zero and negative times out of the division.
            if (dt < 10) continue;
            const double v = (cum[k] - cum[j]) / (dt / 3600.0);
            // Windows of 120 km/h or more are taken for position errors and can't set the maximum.
            if (!std::isfinite(v) || v >= 120) continue;
            if (!s.maxKmh || v > *s.maxKmh) s.maxKmh = v;
        }
    }

    // Elevation from which the next change is measured. It moves only when a change counts, so a
    // slow climb still adds up: 100, 101, 102 gives 2 m, while 100, 101, 100 gives nothing.
    std::optional<double> ref;
    double up = 0;
    double down = 0;
    int withEle = 0;
    for (const auto& p : points) {
        if (!p.ele) continue;
        ++withEle;
        if (!ref) {
            ref = *p.ele;
            continue;
        }
        // Altitude noise of a metre or so is not climbing.
        const double e = *p.ele;
        if (std::abs(e - *ref) < 2) continue;
        if (e > *ref) up += e - *ref;
        else down += *ref - e;
        ref = e;
    }
    // One elevation alone says nothing about climbing.
    if (withEle >= 2) {
        s.ascent = up;
        s.descent = down;
    }

    // Only the stored track is thinned; the figures above used every point.
    const std::size_t step = storeStep(n);
    for (std::size_t i = 0; i < n; i += step) s.track.push_back(storedPoint(points[i].lat, points[i].lon, points[i].t, points[i].ele));
    return s;
}

// Ids of the trainings that start at most 30 m from this track and have nearly the same distance.
// The rest of the route is not compared, and a track without a usable first point matches nothing.
std::vector<std::string> duplicateTrackIds(const DocMap& trainings, const Doc& track, double km) {
    std::vector<std::string> ids;
    if (!track.is_array() || track.empty() || !track.front().is_object()) return ids;
    const auto lat = asNumber(track.front().value("lat", Doc()));
    const auto lon = asNumber(track.front().value("lon", Doc()));
    if (!lat || !lon) return ids;
    // In km: one percent, but at least 50 m. A 3 km run may differ by 0.05, a 10 km run by 0.1.
    const double allowance = std::max(0.05, 0.01 * km);
    for (const auto& [id, doc] : trainings) {
        const Doc& other = list(doc, "track");
        if (other.empty() || !other.front().is_object()) continue;
        const Doc* olat = field(other.front(), "lat");
        const Doc* olon = field(other.front(), "lon");
        const Doc* dist = field(doc, "distKm");
        if (!olat || !olon || !dist || !olat->is_number() || !olon->is_number() || !dist->is_number()) continue;
        // The plain subtraction comes first, so the costlier distance is measured only for runs of
        // similar length.
        if (std::abs(dist->get<double>() - km) > allowance) continue;
        if (haversineKm(*lat, *lon, olat->get<double>(), olon->get<double>()) > 0.03) continue;
        ids.push_back(id);
    }
    return ids;
}

namespace {

struct RouteWaypoint {
    double lat = 0;
    double lon = 0;
    QString name;
};

// Route points and waypoints read from the stream; a waypoint list that alone
// would make the stored route larger than kMaxRouteBytes stops the reading.
Doc gpxRoute(QXmlStreamReader& reader, long long nowMs) {
    // Track and route points form one line, along which the waypoints are placed.
    std::vector<TrackPoint> points;
    std::vector<RouteWaypoint> marks;
    // What the waypoints take in the stored route at the least ({"name":…,"distFromStart":0}).
    std::size_t markBytes = 0;
    // Works on each element as it closes instead of collecting them, so the size check below can
    // stop the reading early.
    walkXml(reader, {u"trkpt", u"rtept", u"wpt"}, {u"lat", u"lon"}, {u"ele", u"name"}, [&](XmlItem&& it, std::size_t) {
        const auto lat = textNumber(it.attrs[0]);
        const auto lon = textNumber(it.attrs[1]);
        if (!lat || !lon) return;
        // Kind 2 is the third name in the list, the waypoint; both others are points of the line.
        if (it.kind != 2) {
            points.push_back({*lat, *lon, textNumber(it.texts[0]), std::nullopt});
            return;
        }
        QString name = it.texts[1] ? it.texts[1]->trimmed() : QStringLiteral("?");
        // dump() counts the name as it will be stored, with quotes and escapes.
        markBytes += Doc(name.toStdString()).dump().size() + 29;
        if (markBytes > kMaxRouteBytes) fail("size");
        marks.push_back({*lat, *lon, std::move(name)});
    });
    if (points.empty()) fail("empty");
    const std::size_t n = points.size();
    // Distance from the start to each point, used for the profile and for placing the waypoints.
    std::vector<double> d(n, 0.0);
    double gain = 0;
    double loss = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        d[i] = d[i - 1] + haversineKm(a.lat, a.lon, b.lat, b.lon);
        // Climbing counts only between neighbours that both have an elevation, and here without
        // the 2 m threshold of summarizeTrack.
        if (a.ele && b.ele) {
            const double diff = *b.ele - *a.ele;
            if (diff > 0) gain += diff;
            else loss += -diff;
        }
    }
    const double total = d[n - 1];
    // A missing elevation is stored as null and not as 0, which would look like sea level.
    const auto eleOf = [](const TrackPoint& p) { return p.ele ? Doc(*p.ele) : Doc(); };

    Doc profile = Doc::array();
    // Below 280 points every one is kept. 1000 points give step 7 and 143 entries, the last at
    // index 994.
    const std::size_t step = std::max<std::size_t>(1, n / 140);
    for (std::size_t i = 0; i < n; i += step) profile.push_back(Doc{{"d", roundTo(d[i], 2)}, {"ele", eleOf(points[i])}});
    const double totalD = roundTo(total, 2);
    // The steps may stop short of the finish, so it is added unless the last entry already shows
    // the same rounded distance.
    if (profile.back()["d"].get<double>() != totalD) profile.push_back(Doc{{"d", totalD}, {"ele", eleOf(points[n - 1])}});

    Doc waypoints = Doc::array();
    // Built at the first waypoint, so a route without any skips the work. `points` no longer
    // changes from here on.
    std::optional<NearestRoutePoint> nearest;
    for (const auto& w : marks) {
        if (!nearest) nearest.emplace(points);
        const std::size_t best = nearest->nearest(w.lat, w.lon);
        // A waypoint gets the distance of its nearest route point, however far from the line it
        // lies.
        waypoints.push_back(Doc{{"name", w.name.toStdString()}, {"distFromStart", roundTo(d[best], 1)}});
    }

    Doc route = Doc::object();
    route["totalDistance"] = roundTo(total, 1);
    route["elevGain"] = static_cast<long long>(std::llround(gain));
    route["elevLoss"] = static_cast<long long>(std::llround(loss));
    route["profile"] = std::move(profile);
    route["waypoints"] = std::move(waypoints);
    route["importedAt"] = nowMs;
    // The route is stored in the race's cloud document, which must keep room
    // for the race itself; thinning would drop named places, so it is refused.
    if (route.dump().size() > kMaxRouteBytes) fail("size");
    return route;
}

}  // namespace

Doc parseGpxRoute(const QString& text, long long nowMs) {
    QXmlStreamReader reader(text);
    return gpxRoute(reader, nowMs);
}

Doc readGpxRouteFile(const QString& path, long long nowMs) {
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) fail("type");
    // Bounds the points kept in memory; a course recorded every metre stays below it.
    if (info.size() > kMaxTrackFileBytes) fail("file");
    // Reads from the open file as it goes, so `file` has to outlive the reader.
    QXmlStreamReader reader(&file);
    Doc route = gpxRoute(reader, nowMs);
    // Checked after parsing, since the reader takes its data piece by piece and a read may fail at
    // any time until then.
    if (file.error() != QFileDevice::NoError) fail("parse");
    return route;
}

}  // namespace zelvori::tracking
