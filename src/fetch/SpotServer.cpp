/*
 * Helpers around the HTTP exchange with the spot database: the GET address that carries the SQL, a
 * message for a refusing status and its Retry-After, a description of TLS failures, the loading of
 * extra CA certificates, and the choice of a proxy from the http_proxy, https_proxy and no_proxy
 * variables. LoadCaCertificates reads a file and throws platform::PlatformError; the others work
 * on the values given to them. The environment comes in as a lookup function, so ProxyForUrl can
 * be driven by a lookup other than the process's.
 */
#include "SpotServer.h"

#include "fetch/SpotAnswer.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace kovrim {

namespace {

// The longest Retry-After wait taken: a number or date further away is clamped to one day.
constexpr int Day = 24 * 3600;
/// A CA file holds a few certificates; a megabyte is a thousand times that.
constexpr qint64 CaFileLimit = 1024 * 1024;

} // namespace

QUrl SpotQueryUrl(const QUrl& server, const QString& sql)
{
    // The address is rebuilt from the server's scheme, user info, host, port and path, so any
    // query or fragment of the configured server is dropped and the SQL is the only query item.
    QUrl url;
    url.setScheme(server.scheme());
    url.setUserInfo(server.userInfo());
    url.setHost(server.host());
    url.setPort(server.port());
    url.setPath(server.path().isEmpty() ? QStringLiteral("/") : server.path());
    // Every byte outside the unreserved set is percent-encoded, so spaces, quotes, '&' and '=' in
    // the SQL cannot break the query string; StrictMode makes a malformed query invalidate the URL
    // rather than be repaired.
    url.setQuery(QStringLiteral("query=") + QString::fromLatin1(QUrl::toPercentEncoding(sql)), QUrl::StrictMode);
    return url;
}

QString HttpRefusalMessage(int status, const QString& serverText, std::optional<int> retryAfterSeconds)
{
    QString what;
    // 403 is told apart from the other 4xx codes; 429 and 503 are tested before the general 500
    // branch, so a 503 reads as busy, not as failed.
    if (status == 403)
        what = QStringLiteral("the server refused the request");
    else if (status == 429 || status == 503)
        // Without a Retry-After the public server's budget (about 20 requests a
        // minute for everyone) renews within a minute.
        what = QStringLiteral("the server is busy, try again in %1 s").arg(retryAfterSeconds.value_or(60));
    else if (status >= 500)
        what = QStringLiteral("the server failed");
    else
        what = QStringLiteral("the server refused the query");
    // Example: status 429 without Retry-After and with no text gives "The spot database answered
    // HTTP 429: the server is busy, try again in 60 s".
    QString message = QStringLiteral("The spot database answered HTTP %1: %2").arg(status).arg(what);
    const QString text = ShortenedServerText(serverText);
    // When the shortened server text is empty, the message ends without the "It said" part.
    if (!text.isEmpty())
        message += QStringLiteral(". It said: ") + text;
    return message;
}

std::optional<int> RetryAfterSeconds(const QByteArray& header, qint64 nowUtc)
{
    // Both forms HTTP allows are taken, seconds or a date; anything else gives nothing, and
    // HttpRefusalMessage then names 60 s.
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    // Example: "120" gives 120, "-5" gives 0 and "999999" gives 86400.
    if (isNumber)
        return int(std::clamp<qint64>(seconds, 0, Day));
    // An HTTP date, e.g. "Wed, 21 Oct 2026 07:28:00 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The C locale lets the English day and month names match whatever the user's locale is; a
    // text off the format gives an invalid time and so nothing.
    if (!when.isValid())
        return std::nullopt;
    // The parsed fields carry no zone of their own; they are taken as UTC, as the literal GMT
    // says, before the difference to nowUtc. A date already past gives 0.
    when.setTimeZone(QTimeZone::utc());
    return int(std::clamp<qint64>(when.toSecsSinceEpoch() - nowUtc, 0, Day));
}

QString DescribeTlsErrors(const QList<QSslError>& errors, const QString& host)
{
    QStringList reasons;
    // Several errors can give the same sentence, such as two untrusted certificates of one chain
    // with the same issuer; each sentence is kept once, in the order first met.
    const auto add = [&reasons](const QString& reason) {
        if (!reasons.contains(reason))
            reasons << reason;
    };
    for (const QSslError& error : errors) {
        const QSslCertificate cert = error.certificate();
        switch (error.error()) {
        case QSslError::CertificateExpired:
            add(QStringLiteral("its certificate has expired (valid until %1 UTC)")
                    .arg(cert.expiryDate().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
            break;
        case QSslError::CertificateNotYetValid:
            add(QStringLiteral("its certificate is not valid yet (valid from %1 UTC)")
                    .arg(cert.effectiveDate().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
            break;
        case QSslError::HostNameMismatch: {
            // The DNS names among the subject alternative names are preferred; the common name is
            // used when the certificate lists none.
            QStringList names = cert.subjectAlternativeNames().values(QSsl::DnsEntry);
            if (names.isEmpty())
                names = cert.subjectInfo(QSslCertificate::CommonName);
            add(QStringLiteral("its certificate is for another host name (%1), not %2")
                    .arg(names.join(QStringLiteral(", ")), host));
            break;
        }
        // Every one of these trust failures leads to the same advice: a CA file of one's own.
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected: {
            const QStringList issuer = cert.issuerInfo(QSslCertificate::CommonName);
            add(QStringLiteral("its certificate is not trusted%1; behind a proxy with a CA of its own, add that "
                               "CA's file")
                    .arg(issuer.isEmpty() ? QString() : QStringLiteral(" (issued by %1)").arg(issuer.join(u' '))));
            break;
        }
        default:
            // Any other error keeps Qt's own wording.
            add(error.errorString());
            break;
        }
    }
    // Every error adds a reason, so this is empty only when no error was given.
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("The secure connection to %1 was refused: %2").arg(host, reasons.join(QStringLiteral("; ")));
}

QList<QSslCertificate> LoadCaCertificates(const QString& fileName)
{
    const QByteArray pem = platform::readFileBytes(fileName, CaFileLimit);
    // A file that holds no certificate in PEM form, an empty one included, is refused with a
    // message that names the file.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty())
        throw platform::PlatformError(QStringLiteral("The CA file \"%1\" holds no certificate in PEM form").arg(fileName));
    return certificates;
}

EnvironmentLookup ProcessEnvironment()
{
    // qgetenv runs at each lookup, so the variables are read as they are when ProxyForUrl runs,
    // not when the lookup was made.
    return [](const char* name) { return qgetenv(name); };
}

namespace {

QByteArray variable(const EnvironmentLookup& environment, const char* lower, const char* upper)
{
    // The lower-case name wins; the upper-case one is read only when the lower-case one is unset
    // or empty.
    QByteArray value = environment(lower);
    if (value.isEmpty())
        value = environment(upper);
    return value.trimmed();
}

/// Whether `no_proxy` exempts the host (and port) of `url`.
bool exempted(const QUrl& url, const QByteArray& noProxy)
{
    const QString host = url.host().toLower();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    for (QByteArray entry : noProxy.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        // A lone "*" exempts every host.
        if (entry == "*")
            return true;
        QString pattern = QString::fromUtf8(entry);
        // A port after the name, but not the colons of an IPv6 address.
        const qsizetype colon = pattern.lastIndexOf(u':');
        // Exactly one colon means name and port; an entry whose port is no number or differs from
        // the URL's is skipped, so "db:8080" does not exempt port 443. An IPv6 address has several
        // colons and keeps them all.
        if (colon > 0 && pattern.count(u':') == 1) {
            bool ok = false;
            const int entryPort = pattern.mid(colon + 1).toInt(&ok);
            if (!ok || entryPort != port)
                continue;
            pattern.truncate(colon);
        }
        // Brackets around an IPv6 address are dropped, as the URL's host comes without them.
        if (pattern.startsWith(u'[') && pattern.endsWith(u']'))
            pattern = pattern.mid(1, pattern.size() - 2);
        // A leading dot is ignored, so ".lan" and "lan" both exempt "lan" and "db.lan"; the '.' in
        // the suffix test keeps "dblan" from matching.
        if (pattern.startsWith(u'.'))
            pattern.remove(0, 1);
        if (host == pattern || host.endsWith(u'.' + pattern))
            return true;
        // An address range in CIDR form, such as 10.0.0.0/8.
        if (pattern.contains(u'/')) {
            const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(pattern);
            const QHostAddress address(host);
            // An address matches only a range of its own protocol, and a host given by name, not
            // as an address, matches no range.
            if (!address.isNull() && subnet.first.protocol() == address.protocol() && address.isInSubnet(subnet))
                return true;
        }
    }
    return false;
}

} // namespace

QNetworkProxy ProxyForUrl(const QUrl& url, const EnvironmentLookup& environment, QString* error)
{
    // Only the variable of the URL's scheme is read: https_proxy for https, http_proxy for any
    // other.
    const bool https = url.scheme() == QLatin1String("https");
    const char* name = https ? "https_proxy" : "http_proxy";
    const QByteArray value = https ? variable(environment, "https_proxy", "HTTPS_PROXY")
                                   : variable(environment, "http_proxy", "HTTP_PROXY");
    // An unset variable or an exemption by no_proxy means a direct connection and no error.
    if (value.isEmpty() || exempted(url, variable(environment, "no_proxy", "NO_PROXY")))
        return QNetworkProxy(QNetworkProxy::NoProxy);

    QString text = QString::fromUtf8(value);
    // A value without a scheme, such as "proxy:3128", is read as an http proxy.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl proxyUrl(text, QUrl::StrictMode);
    const QString scheme = proxyUrl.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    // socks5h is taken as SOCKS5 too; DefaultProxy only marks a scheme that cannot be used and is
    // never returned.
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != QLatin1String("http"))
        type = QNetworkProxy::DefaultProxy; // marks a scheme Kovrim cannot speak
    // An invalid or hostless address, or a scheme such as https, gives a direct connection, with
    // the message only when the caller passed a place for it.
    if (!proxyUrl.isValid() || proxyUrl.host().isEmpty() || type == QNetworkProxy::DefaultProxy) {
        if (error) {
            // The password of a proxy address is never shown.
            QUrl shown(text);
            // The message keeps the variable's user name and host but not its password.
            shown.setPassword(QString());
            *error = QStringLiteral("%1 is no proxy address Kovrim can use: \"%2\" (it takes http://host:port or "
                                    "socks5://host:port)")
                         .arg(QString::fromLatin1(name), shown.toString(QUrl::RemovePassword));
        }
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // Port 1080 is taken when the address gives none, for an http proxy as well; user and password
    // are decoded so percent escapes reach the proxy as plain characters.
    return QNetworkProxy(type, proxyUrl.host(), quint16(proxyUrl.port(1080)), proxyUrl.userName(QUrl::FullyDecoded),
                         proxyUrl.password(QUrl::FullyDecoded));
}

} // namespace kovrim
