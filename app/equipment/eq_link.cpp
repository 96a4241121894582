/*
 * Builds the link that names one item of one kennel and reads such links back. Reading tries the
 * app's own scheme first and then looks for an "eq" parameter anywhere in the text, which gives
 * the item but no kennel. Both ids are encoded when written, so an id "a/b" travels as "a%2Fb" and
 * comes back whole.
 */
#include "equipment/eq_link.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace zelvori::equipment {

namespace {

// Letters, digits and -_.!~*'() stay, every other UTF-8 byte becomes %XX.
std::string component(std::string_view text) {
    return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), "!*'()")
        .toStdString();
}

std::optional<EqLinkTarget> ownLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("zelvori") ||
        url.host().toLower() != QStringLiteral("equipment"))
        return std::nullopt;
    // Split before decoding, so an encoded "/" stays inside its segment.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    // Exactly two filled segments are accepted; a trailing "/" would make an empty third one and
    // fail.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return std::nullopt;
    const QString kennel = QUrl::fromPercentEncoding(parts[0].toUtf8());
    const QString item = QUrl::fromPercentEncoding(parts[1].toUtf8());
    // The item comes first in the target, although the path names the kennel first.
    return EqLinkTarget{item.toStdString(), kennel.toStdString()};
}

}  // namespace

std::string eqLink(std::string_view kennelId, std::string_view itemId) {
    return "zelvori://equipment/" + component(kennelId) + "/" + component(itemId);
}

std::optional<EqLinkTarget> parseEqLink(std::string_view text) {
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (auto own = ownLink(t)) return own;
    static const QRegularExpression param(QStringLiteral("[#?&]eq=([A-Za-z0-9_-]+)"));
    const auto m = param.match(t);
    if (!m.hasMatch()) return std::nullopt;
    // The empty kennel tells the caller that the link did not name one.
    return EqLinkTarget{m.captured(1).toStdString(), {}};
}

}  // namespace zelvori::equipment
