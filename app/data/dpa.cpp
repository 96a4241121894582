/*
 * Splits agreement markup into display lines, builds the JSON requests and runs the calls, turning
 * failures into a status. A caller builds a body, awaits getDpa or acceptDpa and checks dpaOk
 * before it reads the reply; on failure, status and reply go to dpaErrorText. The text reply also
 * feeds later steps: dpaIsDraft reads its status, and dpaAcceptBodyFor copies its version, digest
 * and language into the acceptance.
 */
#include "data/dpa.h"

#include "core/firebase_rest.h"
#include "core/settings.h"

#include <QRegularExpression>

namespace zelvori {

namespace {

// Cuts whitespace at the end only, including the \r of CRLF text. Leading blanks must survive
// because they decide the line type: "  # Titel" is body text, not a heading.
QString trimEnd(const QString& s) {
    int n = int(s.size());
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// Must run after a row has been split: unescaping \| earlier would turn a bar inside a cell into a
// border. Single asterisks stay, so "2 * 3" is unchanged.
QString clean(QString s) {
    s.replace(QStringLiteral("\\|"), QStringLiteral("|"));
    s.remove(QStringLiteral("**"));
    s.remove(QChar('`'));
    return s;
}

}  // namespace

std::vector<DpaLine> contractLines(std::string_view text) {
    static const QRegularExpression separator(QStringLiteral(R"(^\|[\s:|-]+\|$)"));
    static const QRegularExpression heading(QStringLiteral(R"(^(#{1,3})\s+(.*)$)"));
    static const QRegularExpression cellBorder(QStringLiteral(R"((?<!\\)\|)"));
    static const QRegularExpression bullet(QStringLiteral(R"(^\s*[-*]\s+)"));

    std::vector<DpaLine> out;
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const QString& raw : all.split(QChar('\n'))) {
        const QString line = trimEnd(raw);
        if (line.trimmed().isEmpty()) continue;
        // Has to come before the row branch, or "|---|" would show as "---". A row of blank cells
        // such as "| | |" matches too and is dropped.
        if (separator.match(line).hasMatch()) continue;
        if (auto h = heading.match(line); h.hasMatch()) {
            out.push_back({int(h.capturedLength(1)), clean(h.captured(2)).toStdString()});
            continue;
        }
        if (line.startsWith(QChar('|'))) {
            QStringList cells = line.split(cellBorder);
            QStringList kept;
            // Splitting "| a | b |" gives "", " a ", " b ", "", so the loop leaves out the first
            // and last piece, which lie outside the border bars.
            for (qsizetype i = 1; i + 1 < cells.size(); ++i) kept << clean(cells[i].trimmed());
            out.push_back({0, kept.join(QStringLiteral(" · ")).toStdString()});
            continue;
        }
        QString body = line;
        // The marker needs whitespace after it, so "**fett**" is no bullet. Indentation before the
        // marker is replaced along with it.
        if (auto b = bullet.match(body); b.hasMatch()) body.replace(b.capturedStart(), b.capturedLength(), QStringLiteral("• "));
        out.push_back({0, clean(body).toStdString()});
    }
    return out;
}

std::string dpaReplyCode(const std::optional<Doc>& reply) {
    if (!reply || !reply->is_object()) return {};
    auto it = reply->find("code");
    return it == reply->end() ? std::string() : asText(*it);
}

// The code counts only with 503; a 500 carrying the same code stays generic.
std::string dpaErrorKey(int status, std::string_view code) {
    if (status == 0) return "avv.err.offline";
    if (status == 403) return "avv.err.forbidden";
    if (status == 409) return "avv.err.version";
    if (status == 503 && code == "nicht_freigegeben") return "avv.err.draft";
    return "avv.err.generic";
}

QString dpaErrorText(int status, const std::optional<Doc>& reply, std::string_view fallback) {
    return tr(dpaErrorKey(status, dpaReplyCode(reply)), fallback);
}

Doc dpaTextBody(const std::string& kennelId, const std::string& language) {
    Doc b = Doc::object();
    b["kennelId"] = kennelId;
    b["kind"] = "text";
    b["language"] = language;
    return b;
}

Doc dpaPdfBody(const std::string& kennelId, const std::string& kind, const std::string& version) {
    Doc b = Doc::object();
    b["kennelId"] = kennelId;
    b["kind"] = kind;
    b["version"] = version;
    return b;
}

Doc dpaAcceptBody(const std::string& kennelId, const std::string& version, const std::string& digest, const std::string& language,
                  bool confirmAuthorized, bool confirmAccepted) {
    // Assignment order is the key order of the JSON, so moving a line changes the body sent.
    Doc b = Doc::object();
    b["kennelId"] = kennelId;
    b["version"] = version;
    b["documentSha256"] = digest;
    b["language"] = language;
    b["confirmAuthorized"] = confirmAuthorized;
    b["confirmAccepted"] = confirmAccepted;
    return b;
}

Doc dpaAcceptBodyFor(const std::string& kennelId, const Doc& contract, bool confirmAuthorized, bool confirmAccepted) {
    // A number becomes text (3 gives "3"); a missing key or a non-object contract gives "".
    // Presence is checked first because a const Doc cannot gain the key on access.
    auto textOf = [&](const char* key) { return contract.is_object() && contract.contains(key) ? asText(contract[key]) : std::string(); };
    return dpaAcceptBody(kennelId, textOf("version"), textOf("sha256"), textOf("language"), confirmAuthorized, confirmAccepted);
}

bool dpaIsDraft(const Doc& contract) {
    if (!contract.is_object()) return true;
    auto it = contract.find("status");
    return it == contract.end() || !it->is_string() || it->get<std::string>() != "final";
}

bool dpaOk(const DpaReply& reply) { return reply.first == 200 && reply.second && reply.second->is_object(); }

// Name and body are held by value so that they live across the co_await; rest is a reference and
// must outlive the task.
QCoro::Task<DpaReply> dpaCall(FirebaseRest& rest, std::string function, Doc body) {
    try {
        const std::string url = rest.functionUrl(function);
        HttpResult r = co_await rest.callFunction(url, std::move(body));
        co_return DpaReply{r.status, std::move(r.body)};
    } catch (const RestException& e) {
        // The reply is lost on this path, so a thrown 503 maps to the generic key; the draft key
        // needs a returned result with its body.
        co_return DpaReply{e.code, std::nullopt};
    } catch (const std::exception&) {
        co_return DpaReply{0, std::nullopt};
    }
}

QCoro::Task<DpaReply> getDpa(FirebaseRest& rest, Doc body) { return dpaCall(rest, "getDpa", std::move(body)); }

QCoro::Task<DpaReply> acceptDpa(FirebaseRest& rest, Doc body) { return dpaCall(rest, "acceptDpa", std::move(body)); }

std::optional<std::pair<QByteArray, QString>> dpaPdf(const Doc& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto b64 = reply.find("base64");
    if (b64 == reply.end() || !b64->is_string()) return std::nullopt;
    // Strict decoding rejects a bad character instead of skipping it, which would yield a damaged
    // file. An empty string still decodes, to empty bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64->get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    auto fn = reply.find("filename");
    // A missing name does not reject the PDF; the caller gets an empty name.
    const QString name = fn != reply.end() && fn->is_string() ? QString::fromStdString(fn->get<std::string>()) : QString();
    return std::make_pair(*decoded, name);
}

}  // namespace zelvori
