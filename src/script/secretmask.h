#pragma once

#include <QString>
#include <QStringList>

// What stands in our text for anything secret.
inline const QString MaskText = QStringLiteral("********");

// The texts that must never show in the clear: secret values given to a run and the values typed
// into password fields. Every text the program shows or prints passes through apply().
class SecretMask
{
public:
    // Empty texts are ignored: they would mask nothing but spaces between characters. The
    // secret is masked also as it shows inside a JavaScript string and percent-encoded in a URL.
    void add(const QString &secret);
    void clear() { m_secrets.clear(); }
    bool isEmpty() const { return m_secrets.isEmpty(); }
    // Every text masked, in each form it is masked in.
    const QStringList &secrets() const { return m_secrets; }

    // `text` with every occurrence of a secret, and the password of every URL in it, replaced
    // by MaskText.
    QString apply(const QString &text) const;

private:
    QStringList m_secrets; // longest first, so a secret inside another is not left half-shown
};

// `text` with the password of every URL in it (`scheme://user:password@host`) replaced by
// MaskText.
QString maskUrlPasswords(const QString &text);

// The password of every URL in `text`, in each form it takes that SecretMask::add does not derive
// from another: as written and percent-decoded. A text that is one URL counts whole, so that a
// password with a space in it is found too. Empty passwords are left out.
QStringList urlPasswords(const QString &text);
