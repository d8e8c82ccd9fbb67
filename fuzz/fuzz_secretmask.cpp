// libFuzzer target: the secret mask must not crash, leak or misbehave on any text and secrets,
// and no secret may show through it.
#include "secretmask.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_secretmask: %s\n", what);
    std::abort();
}

// A secret that masks something: not empty, nor white space alone.
bool masks(const QString &secret)
{
    return !secret.trimmed().isEmpty();
}
} // namespace

// Input: the text, then secrets, each part ended by a zero byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    SecretMask mask;
    QStringList secrets;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        secrets.append(QString::fromUtf8(parts.at(i)));
        mask.add(secrets.last());
    }
    const QString text = QString::fromUtf8(parts.at(0));
    const QString shown = mask.apply(text);
    if (mask.isEmpty() == std::any_of(secrets.cbegin(), secrets.cend(), masks))
        fail("the mask holds secrets it was not given, or lost some");
    for (const QString &secret : secrets) {
        // The mask's own stars could make such a secret anew; every other one must be gone, in
        // any case too.
        if (masks(secret) && !secret.contains(QLatin1Char('*')) &&
            shown.contains(secret, Qt::CaseInsensitive))
            fail("a secret shows through the mask");
    }
    const bool stars = std::any_of(secrets.cbegin(), secrets.cend(),
                                   [](const QString &s) { return s.contains(QLatin1Char('*')); });
    if (!stars && mask.apply(shown) != shown)
        fail("masking twice changes the text again");

    // The passwords of the text's URLs, made secrets, show in none of their forms.
    SecretMask urls;
    const QStringList passwords = urlPasswords(text);
    for (const QString &password : passwords)
        urls.add(password);
    const QString hidden = urls.apply(text);
    for (const QString &password : passwords) {
        if (password.isEmpty())
            fail("an empty URL password was found");
        if (!password.contains(QLatin1Char('*')) && hidden.contains(password))
            fail("a URL's password shows through the mask");
    }
    return 0;
}
