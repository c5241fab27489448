#pragma once
// The one exception the platform services throw. Nearly every service throws it,
// so it stands alone: a caller that only catches it needs none of the services.

#include <QString>

#include <stdexcept>

namespace kovrim::platform {

/// A failure of the platform (file cannot be opened or written, text is not an
/// integer). It ends the handler in progress and is shown in the error box.
/// The message is kept as text: it may hold any character, a NUL from a file
/// included, and is shown whole.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message, bool refused = false)
        : std::runtime_error(message.toStdString()), message_(message), refused_(refused)
    {
    }
    QString message() const { return message_; }
    /// The file is there but was refused: it is not a regular file, or it is too
    /// large for its kind. A caller that passes over a missing or damaged file in
    /// silence still tells the user about this one.
    bool refused() const { return refused_; }

private:
    QString message_;
    bool refused_ = false;
};

} // namespace kovrim::platform
