#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <string>

// The Qt object from which the application object of each program built on the
// application core derives. It also carries the credential digests: every stored,
// compared or sent credential goes through them.
class cApplicationBase : public QObject
{
    Q_OBJECT

public:
    // Base64 text (88 characters) of the Keccak-512 hash of the text's UTF-8
    // bytes, up to the first zero byte.
    static std::string HashPassword(const QString &text);
    // The residue digest of the password's first 16 code units, written as
    // unsigned decimal text and passed through HashPassword.
    static std::string HashPasswordDigest(const QString &password);
    // The digest of the empty password (computed once).
    static std::string GetEmptyPasswordHash();
    // The text hash of the build's built-in credential (computed once), which
    // stands in the user-name place when a login is retried after a token refusal.
    static std::string GetBuiltInCredentialHash();
};
