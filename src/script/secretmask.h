#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <bitset>
#include <vector>

// What stands in our text for anything secret.
inline const QString MaskText = QStringLiteral("********");

// The texts that must never show in the clear: secret values given to a run and the values typed
// into password fields. Every text the program shows or prints passes through apply().
class SecretMask
{
public:
    // Empty texts, and texts of white space alone, are ignored: they would mask nothing but the
    // spaces between characters. The secret is masked also as it shows inside a JavaScript string
    // and percent-encoded in a URL.
    void add(const QString &secret);
    // Every secret of `other` too.
    void add(const SecretMask &other);
    void clear();
    bool isEmpty() const { return m_secrets.isEmpty(); }
    // Every text masked, in each form it is masked in.
    const QStringList &secrets() const { return m_secrets; }

    // `text` with every occurrence of a secret, and the password of every URL in it, replaced
    // by MaskText. A secret is found as a page may show it: in any case (Unicode's case folding),
    // each run of white space in it as any run of white space (one or more characters), and
    // without the white space at its ends. Occurrences that overlap are masked as one.
    QString apply(const QString &text) const;

private:
    void addForm(const QString &form);
    qsizetype longestMatchAt(QStringView text, qsizetype at) const;
    int next(int node, char32_t step) const;

    QStringList m_secrets; // as given
    QSet<QString> m_given;
    // Every form of every secret as a tree of steps from the root, node 0: each step a
    // case-folded character (m_steps) or a run of white space (Node::whiteSpace).
    struct Node
    {
        int whiteSpace = -1;
        bool ends = false; // a form ends here
    };
    std::vector<Node> m_nodes;
    QHash<quint64, int> m_steps;    // node << 32 | character: the node it leads to
    std::bitset<128> m_asciiStarts; // ASCII characters a match may start with
};

// `text` with the password of every URL in it (`scheme://user:password@host`) replaced by
// MaskText.
QString maskUrlPasswords(const QString &text);

// The password of every URL in `text`, in each form it takes that SecretMask::add does not derive
// from another: as written and percent-decoded. A text that is one URL counts whole, so that a
// password with a space in it is found too. Empty passwords are left out.
QStringList urlPasswords(const QString &text);
