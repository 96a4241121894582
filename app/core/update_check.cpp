/*
 * Orders version strings, reads an update entry from a manifest and decides which URLs may be
 * used. Comparison goes in stages, each reached only on a tie in the one before: three numeric
 * parts, release against pre-release, then the numbers inside the pre-release tags. Manifest
 * reading and the URL checks are independent of each other, so a caller must run
 * downloadUrlAllowed on the entry's url itself.
 */
#include "core/update_check.h"

#include "core/numbers.h"
#include "core/settings.h"

#include <QHostAddress>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace zelvori {

namespace {

// The numeric parts before the first "-" or "+"; a piece that is no number counts as 0.
std::vector<long long> numericParts(const std::string& v) {
    const std::string head = v.substr(0, v.find_first_of("-+"));
    std::vector<long long> out;
    size_t start = 0;
    while (true) {
        const size_t dot = head.find('.', start);
        const std::string piece = head.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // all_of is true for an empty range, hence the separate empty test. One non-digit makes
        // the whole piece 0, so "v1.0.3" reads as 0, 0, 3.
        bool ok = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c); });
        const long long n = ok ? readInteger(piece).value_or(0) : 0;
        out.push_back(n);
        // Tested after the push, so the last piece is kept and even an empty version yields one 0.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// A "-" before any "+" marks a pre-release; "1.0.3+build-7" is a release with metadata.
bool isPreRelease(const std::string& v) {
    const size_t dash = v.find('-');
    // Without a "+" find returns npos, the largest size_t, so a dash alone passes. In
    // "1.0.2+build-7" the plus comes first and the test fails.
    return dash != std::string::npos && dash < v.find('+');
}

std::vector<long long> preReleaseNumbers(const std::string& v) {
    const size_t dash = v.find('-');
    std::vector<long long> out;
    if (dash == std::string::npos) return out;
    const size_t plus = v.find('+', dash + 1);
    // Stops before the metadata: "1.0.2-rc.1+b.9" leaves "rc.1", which gives just 1.
    const std::string tail = v.substr(dash + 1, plus == std::string::npos ? std::string::npos : plus - dash - 1);
    std::string run;
    // Ends a run of digits; letters and dots only separate, so "beta.10" and "rc10" both give 10.
    auto flush = [&] {
        if (run.empty()) return;
        out.push_back(readInteger(run).value_or(0));
        run.clear();
    };
    for (char c : tail) {
        if (std::isdigit(static_cast<unsigned char>(c))) run += c;
        else flush();
    }
    // A run that reaches the end of the text has no separator after it to store it.
    flush();
    return out;
}

int cmp(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::string textOf(const Doc* v) { return v && !v->is_null() ? asText(*v) : std::string(); }

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
    const auto pa = numericParts(a), pb = numericParts(b);
    for (size_t i = 0; i < 3; ++i) {
        // Missing parts count as 0, so "1.1" against "1.0.2" is settled by 1 > 0 in the second
        // part.
        const long long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (int c = cmp(x, y)) return c;
    }
    const bool preA = isPreRelease(a), preB = isPreRelease(b);
    if (preA != preB) return preA ? -1 : 1;
    // Both are releases with equal numbers here; past this line both are pre-releases.
    if (!preA) return 0;
    const auto na = preReleaseNumbers(a), nb = preReleaseNumbers(b);
    // Runs to the longer list, so "rc.1.1" beats "rc.1" by 1 against 0.
    for (size_t i = 0; i < std::max(na.size(), nb.size()); ++i) {
        const long long x = i < na.size() ? na[i] : 0, y = i < nb.size() ? nb[i] : 0;
        if (int c = cmp(x, y)) return c;
    }
    return 0;
}

std::optional<UpdateInfo> UpdateInfo::from(const Doc& manifest) {
    if (!manifest.is_object()) return std::nullopt;
    const Doc* platform = field(manifest, "windows");
    const Doc& entry = platform && platform->is_object() ? *platform : manifest;
    auto pick = [&](const char* key) {
        const Doc* v = field(entry, key);
        // Only a missing or null field falls back; an empty string in the platform entry stands,
        // and an empty version then means no update.
        if (!v || v->is_null()) v = field(manifest, key);
        return textOf(v);
    };
    UpdateInfo info{pick("version"), pick("url"), pick("notes")};
    if (info.version.empty()) return std::nullopt;
    return info;
}

QString appVersionLabel(const std::string& version, int build) {
    return tr("about.version", "Version") + QLatin1Char(' ') + QString::fromStdString(version) + QStringLiteral(" (") +
           tr("about.build", "Build") + QLatin1Char(' ') + QString::number(build) + QLatin1Char(')');
}

bool appIsBeta(const std::string& version) { return version.find("beta") != std::string::npos; }

bool manifestUrlAllowed(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = u.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress addr(host);
    return !addr.isNull() && addr.isLoopback();
}

bool downloadUrlAllowed(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme().toLower() == QLatin1String("https") && !u.host().isEmpty();
}

}  // namespace zelvori
