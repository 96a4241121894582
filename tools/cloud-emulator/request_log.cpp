/*
 * Turns each request into a JSON entry with secret values replaced by ***, and keeps the entries
 * in a bounded list. An add masks the query twice, decoded and raw, and the body by walking its
 * members, then weighs the entry and drops the oldest until the limits hold. The number it returns
 * counts on from first_, so status can find the entry later or pass it over once dropped.
 * entries_, sizes_ and bytes_ must change together.
 */
#include "request_log.h"

namespace zelvori::emulator {

using namespace util;

// Names of query parameters and body members whose values the request log never shows.
bool isSecretName(const std::string& name) {
    // Only letters and digits count, in lower case, so api_key and X-Api-Key both end in apikey.
    std::string n;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto endsWith = [&](std::string_view tail) { return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0; };
    if (n == "key" || endsWith("apikey") || endsWith("authorization")) return true;
    if (endsWith("token") && !endsWith("pagetoken")) return true;  // page tokens only page
    for (const char* word : {"password", "passwd", "secret", "oobcode", "credential"})
        if (n.find(word) != std::string::npos) return true;
    return false;
}

void maskSecrets(Json& value, int depth = 0) {
    // Past the depth limit a whole subtree is masked, so nothing too deep to walk shows its
    // secrets.
    if (depth > kMaxDepth) {
        value = "***";
        return;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretName(it.key()))
                it.value() = "***";
            else
                maskSecrets(it.value(), depth + 1);
        }
    } else if (value.is_array()) {
        for (auto& e : value) maskSecrets(e, depth + 1);
    }
}


std::uint64_t RequestLog::add(const HttpRequest& r) {
    // Texts go in as valid UTF-8 (the log is JSON and printed later), secrets masked wherever they appear.
    auto safe = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).toStdString(); };
    Json e = Json::object();
    e["method"] = safe(r.method);
    e["path"] = r.path.toStdString();
    Json q = Json::array();
    QByteArray raw;
    for (const auto& [k, v] : r.query) {
        const std::string name = k.toStdString();
        q.push_back(Json::array({name, isSecretName(name) ? std::string("***") : v.toStdString()}));
    }
    for (const QByteArray& part : r.rawQuery.split('&')) {
        if (part.isEmpty()) continue;
        if (!raw.isEmpty()) raw += '&';
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        // The name is decoded for the check only, so to%6Ben=x is logged as to%6Ben=***.
        QByteArray decodedName = name;
        decodedName.replace('+', ' ');
        raw += isSecretName(QByteArray::fromPercentEncoding(decodedName).toStdString()) ? name + "=***" : part;
    }
    e["query"] = q;
    e["rawQuery"] = safe(raw);
    e["auth"] = !r.header("authorization").isEmpty();
    if (r.tls) e["tls"] = true;
    if (r.tls || r.path.startsWith(QLatin1String(kTilesPrefix))) e["userAgent"] = safe(r.header("user-agent"));
    // A large body is only counted: parsed it could take many times its size.
    if (r.body.size() > kMaxBodyBytes) {
        e["body"] = "<" + std::to_string(r.body.size()) + " bytes, not kept>";
    } else if (Json body = parseBody(r.body); body.is_discarded()) {
        e["body"] = r.body.isEmpty() ? Json(nullptr) : Json("<" + std::to_string(r.body.size()) + " bytes>");
    } else {
        maskSecrets(body);
        e["body"] = std::move(body);
    }
    const size_t weight = e.dump().size();
    entries_.push_back(std::move(e));
    sizes_.push_back(weight);
    bytes_ += weight;
    // The newest entry stays even when it alone is over kMaxBytes, so the number returned below is
    // valid.
    while (entries_.size() > 1 && (entries_.size() > kMaxEntries || bytes_ > kMaxBytes)) {
        entries_.erase(entries_.begin());
        bytes_ -= sizes_.front();
        sizes_.pop_front();
        ++first_;
    }
    return first_ + entries_.size() - 1;
}

void RequestLog::status(std::uint64_t number, int status) {
    // With first_ at 5 and three entries, numbers 5 to 7 are found; 4 and 8 are ignored.
    if (number < first_ || number - first_ >= entries_.size()) return;
    entries_[size_t(number - first_)]["status"] = status;
}

void RequestLog::clear() {
    // Numbers go on after a clear, so a late status for a cleared entry cannot land on a new one.
    first_ += entries_.size();
    entries_ = Json::array();
    sizes_.clear();
    bytes_ = 0;
}

}  // namespace zelvori::emulator
