/*
 * Checks the secret store that seals texts with a key kept in a file: what it seals it can open
 * again, also from a second store on the same file, and what it cannot verify it refuses with an
 * empty result. Each case works in its own temporary home, where the first protect call creates
 * the key file.
 */
#include "core/platform/secret_store.h"

#include "support/fixtures.h"

#include <QtTest>

class TstSecretStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripNeverInClear() {
        support::TempHome home;
        const QString keyPath = home.file(QStringLiteral("keys/token.key"));
        auto store = platform::keyFileSecrets(keyPath);
        // The non-ASCII letter at the end makes the round trip check the text encoding too.
        const QString secret = QStringLiteral("eyJhbGciOi.secret-token-Ω");
        const auto sealed = store->protect(secret);
        QVERIFY(sealed);
        QVERIFY(!sealed->contains(QStringLiteral("secret-token")));
        QVERIFY(store->isProtected(*sealed));
        QVERIFY(!store->isProtected(secret));
        QCOMPARE(store->unprotect(*sealed), std::optional<QString>(secret));
        // Two seals of the same secret differ (fresh nonce).
        QVERIFY(*store->protect(secret) != *sealed);
        // The key is readable by its owner only.
        QCOMPARE(QFile::permissions(keyPath) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A later run with the same key file opens it.
        QCOMPARE(platform::keyFileSecrets(keyPath)->unprotect(*sealed), std::optional<QString>(secret));
    }

    void damagedOrForeignIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not base64") << "junk";
        QTest::newRow("other user's key") << "otherKey";
        QTest::newRow("plain text") << "plain";
    }
    void damagedOrForeignIsRefused() {
        QFETCH(QString, kind);
        support::TempHome home;
        auto store = platform::keyFileSecrets(home.file(QStringLiteral("k/a.key")));
        QString sealed = *store->protect(QStringLiteral("tok"));
        if (kind == "flip") {
            // The first five characters are kept as they are and the rest is decoded, so the
            // damage lands in the sealed bytes and not in the marker before them.
            QByteArray raw = QByteArray::fromBase64(sealed.mid(5).toLatin1());
            // Flipping one bit of the last byte is the smallest possible damage; it must lead to a
            // refusal and not to a slightly different text.
            raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
            sealed = sealed.left(5) + QString::fromLatin1(raw.toBase64());
        } else if (kind == "cut") {
            sealed = sealed.left(12);
        } else if (kind == "junk") {
            sealed = sealed.left(5) + QStringLiteral("!!!*");
        } else if (kind == "otherKey") {
            store = platform::keyFileSecrets(home.file(QStringLiteral("k/b.key")));
            // With b.key in place, the refusal comes from a wrong key and not from a missing one.
            QVERIFY(store->protect(QStringLiteral("x")));  // creates b.key
        } else {
            sealed = QStringLiteral("tok");
        }
        QCOMPARE(store->unprotect(sealed), std::nullopt);
    }

    void damagedKeyFileRefusesInsteadOfReplacing() {
        support::TempHome home;
        const QString keyPath = home.file(QStringLiteral("k/t.key"));
        const QString sealed = *platform::keyFileSecrets(keyPath)->protect(QStringLiteral("tok"));
        {
            // The inner block closes the file, so the five bytes are on disk before the next store
            // reads it.
            QFile f(keyPath);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("short");
        }
        auto store = platform::keyFileSecrets(keyPath);
        // Making a new key here would leave earlier secrets sealed with a key that no longer
        // exists, so both directions fail instead.
        QCOMPARE(store->unprotect(sealed), std::nullopt);
        QCOMPARE(store->protect(QStringLiteral("tok")), std::nullopt);  // no clear-text fallback
    }
};

QTEST_GUILESS_MAIN(TstSecretStore)
#include "tst_secret_store.moc"
