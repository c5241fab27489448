#pragma once
// How Kovrim talks to the spot database's HTTP front, as the public server takes
// it: the SQL goes in the `query` parameter of a GET and nothing else goes in the
// address (the public front refuses POST and drops other parameters); a refusal
// or a busy server is told plainly, with when to try again; a certificate that
// fails is told by why it failed; a company's own CA can be added; and proxies
// are taken from the environment as other command-line tools take them.

#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kovrim {

/// The address of a query: the server's scheme, host, port and path, with the
/// SQL percent-encoded as the only parameter (every byte but the unreserved
/// ones encoded, so no server reads a '+' as a blank).
QUrl SpotQueryUrl(const QUrl& server, const QString& sql);

/// The longest request line the public front takes.
inline constexpr int MaxRequestLineBytes = 8 * 1024;

/// What an HTTP status of 400 or more means for the user: the sentence that
/// starts the message ("the server refused the request", "the server is busy,
/// try again in N s", "the server failed"), with the status and the server's own
/// text, shortened, after it.
QString HttpRefusalMessage(int status, const QString& serverText, std::optional<int> retryAfterSeconds);

/// The seconds a Retry-After header asks to wait: a number of seconds or an HTTP
/// date (counted from `nowUtc`); nothing when the header is absent or neither.
/// Negative waits count as 0; waits are capped at a day.
std::optional<int> RetryAfterSeconds(const QByteArray& header, qint64 nowUtc);

/// Why a TLS connection to `host` was refused, from the errors of the handshake:
/// the certificate is not trusted, has expired (or is not valid yet), or names
/// another host; other errors by Qt's own words. Empty for no errors.
QString DescribeTlsErrors(const QList<QSslError>& errors, const QString& host);

/// The certificates of a PEM file of CAs, read with the platform's checks (a
/// regular file of at most 1 MB). Throws platform::PlatformError naming the file
/// when it cannot be read or holds no certificate.
QList<QSslCertificate> LoadCaCertificates(const QString& fileName);

/// Reads an environment variable; the tests pass their own.
using EnvironmentLookup = std::function<QByteArray(const char* name)>;
EnvironmentLookup ProcessEnvironment();

/// The proxy for `url` as the environment names it: `https_proxy` for https,
/// `http_proxy` for http (either in capitals too, lower case first), unless
/// `no_proxy` lists the host ("*", a host name, a ".domain" or a domain that
/// covers its sub-domains, an address, each with an optional ":port"). A proxy
/// is given as [http://][user:password@]host[:port] or socks5://…, on port 1080
/// when none is given, as curl takes it. Nothing (no proxy) when none applies;
/// `error` is set when the variable cannot be read as a proxy address.
QNetworkProxy ProxyForUrl(const QUrl& url, const EnvironmentLookup& environment, QString* error);

} // namespace kovrim
